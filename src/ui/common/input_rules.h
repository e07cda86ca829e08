// Checking and normalising what the user types: numbers, phone numbers, e-mail addresses,
// yes/no answers. Pure functions, no widgets.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace ui {

struct NumberCheck {
    bool ok = false;
    double value = 0.0;
    QString message;  // empty when ok
};

// The validation message for a key ("required", "number", "positive", "min", "max"; any
// other key gives "{field} is invalid."). min and max fill {min} and {max}.
QString validation_message(const QString& key, const QString& field, const QString& min = {},
                           const QString& max = {});

// Checks value in this order, the first failure winning: empty (the default when given,
// else "required"); a plain decimal number with optional sign, fraction and exponent
// ("number"; infinity, not-a-number and overflowing values are not numbers); zero when
// not allowed ("positive"); below min_value ("min"); above max_value ("max").
NumberCheck parse_number(const QString& value, const QString& field, std::optional<double> default_value = {},
                         bool allow_zero = true, std::optional<double> min_value = {},
                         std::optional<double> max_value = {});

// A bound as a person reads it: 0 -> "0", 2.5 -> "2.5", 1000000 -> "1000000".
QString format_bound(double v);

// The digits of text, in order (any script's digits written as 0-9); the last ten when
// more than ten remain.
QString normalize_phone(const QString& text);
// Trimmed and lower-cased.
QString normalize_email(const QString& text);

// A confirmation's answer: true/false as given; an invalid (absent) answer is false; any
// other value is true when its text, trimmed and lower-cased, is "yes", "true" or "1".
bool is_yes(const QVariant& answer);

}  // namespace ui
