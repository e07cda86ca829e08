// Today's date as every page and the period presets read it. The clock behind it is
// replaceable, so tests fix the date and nothing depends on when they run.
#pragma once

#include <QDate>
#include <QString>
#include <string>

#include "db/dates.h"

namespace ui {

// The local date, or the date given to set_today.
QDate today();
// The same as "YYYY-MM-DD".
QString today_text();
std::string today_iso();
db::Date today_date();

// Fixes the date today() returns (tests); an invalid date returns to the real clock.
void set_today(const QDate& date);

}  // namespace ui
