// Number checks with their messages, phone and e-mail normalisation, yes/no answers.
#include "ui/common/input_rules.h"

#include <QRegularExpression>
#include <cmath>

namespace ui {

// Checks and normalises typed text without touching widgets. parse_number does the main work: it
// stops at its first failed check, takes the wording from validation_message and has format_bound
// write the limit into it. The functions keep no changing state between calls, so they can be
// called in any order.
QString validation_message(const QString& key, const QString& field, const QString& min, const QString& max) {
    if (key == "required") return QStringLiteral("%1 is required.").arg(field);
    if (key == "number") return QStringLiteral("%1 must be a valid number.").arg(field);
    if (key == "positive") return QStringLiteral("%1 must be greater than 0.").arg(field);
    if (key == "min") return QStringLiteral("%1 must be at least %2.").arg(field, min);
    if (key == "max") return QStringLiteral("%1 must be at most %2.").arg(field, max);
    return QStringLiteral("%1 is invalid.").arg(field);
}

QString format_bound(double v) {
    // The 1e15 limit keeps the cast within long long, and -0.0 comes out as "0". Other values get
    // up to 15 significant digits, so 0.1 + 0.2 reads "0.3".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<long long>(v));
    return QString::number(v, 'g', 15);
}

NumberCheck parse_number(const QString& value, const QString& field, std::optional<double> default_value,
                         bool allow_zero, std::optional<double> min_value, std::optional<double> max_value) {
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        // The default is returned as it is, without the zero, minimum and maximum tests.
        if (default_value) return {true, *default_value, {}};
        return {false, 0.0, validation_message("required", field)};
    }
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!decimal.match(text).hasMatch()) return {false, 0.0, validation_message("number", field)};
    // QString::toDouble reads the C form whatever the locale; 1e999 overflows to infinity.
    bool converted = false;
    const double number = text.toDouble(&converted);
    if (!converted || !std::isfinite(number)) return {false, 0.0, validation_message("number", field)};
    // Stops an exact zero only; a negative number goes on to the minimum test.
    if (!allow_zero && number == 0.0) return {false, number, validation_message("positive", field)};
    if (min_value && number < *min_value)
        return {false, number, validation_message("min", field, format_bound(*min_value))};
    if (max_value && number > *max_value)
        return {false, number, validation_message("max", field, {}, format_bound(*max_value))};
    return {true, number, {}};
}

QString normalize_phone(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) digits += QChar(u'0' + c.digitValue());
    }
    // Keeping the last ten drops a country code or leading zero: "+91 98765 43210" has twelve
    // digits and gives "9876543210".
    return digits.size() > 10 ? digits.right(10) : digits;
}

QString normalize_email(const QString& text) { return text.trimmed().toLower(); }

bool is_yes(const QVariant& answer) {
    if (!answer.isValid() || answer.isNull()) return false;
    if (answer.typeId() == QMetaType::Bool) return answer.toBool();
    const QString t = answer.toString().trimmed().toLower();
    return t == "yes" || t == "true" || t == "1";
}

}  // namespace ui
