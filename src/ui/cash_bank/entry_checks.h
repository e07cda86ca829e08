// The checks the cash and bank forms share before they write: a positive amount and a date.
#pragma once

#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace ui {

class DateField;

// The amount typed when it is a number above 0; otherwise shows "Invalid Amount", "Enter a
// valid amount." and gives none.
std::optional<double> positive_amount(QWidget* parent, const QString& text);
// The field's date as YYYY-MM-DD; otherwise shows "Invalid Input", "<name> must be a date as
// YYYY-MM-DD." and gives none.
std::optional<std::string> entered_date(QWidget* parent, const DateField* field, const QString& name);

}  // namespace ui
