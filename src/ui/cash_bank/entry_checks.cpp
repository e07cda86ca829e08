// Amount and date checks of the cash and bank forms.
#include "ui/cash_bank/entry_checks.h"

#include "ui/common/kit.h"

namespace ui {

// A number that parses but is 0 or below gets the same message as text that does not parse.
std::optional<double> positive_amount(QWidget* parent, const QString& text) {
    const NumberCheck amount = parse_number(text, "Amount");
    if (amount.ok && amount.value > 0) return amount.value;
    show_error("Invalid Amount", "Enter a valid amount.", parent);
    return std::nullopt;
}

// Validity is tested before formatting, because QDate::toString gives an empty string for an
// invalid date. On nullopt the user has already been told, so callers just return.
std::optional<std::string> entered_date(QWidget* parent, const DateField* field, const QString& name) {
    const QDate date = field->date();
    if (date.isValid()) return s(date.toString("yyyy-MM-dd"));
    show_error("Invalid Input", name + " must be a date as YYYY-MM-DD.", parent);
    return std::nullopt;
}

}  // namespace ui
