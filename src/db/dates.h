// Calendar dates as "YYYY-MM-DD" text, the form the store keeps and the pages show.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace db {

using Date = std::chrono::year_month_day;

// Strict "YYYY-MM-DD" (four-digit year, two-digit month and day, a real calendar day).
std::optional<Date> parse_date(const std::string& text);
bool is_valid_date(const std::string& text);
std::string format_date(const Date& d);

// Today's local date.
Date today();
std::string today_iso();

// d plus n days (n may be negative).
Date add_days(const Date& d, int n);
std::string add_days(const std::string& iso, int n);
// d plus n months; a day past the end of the target month becomes its last day.
Date add_months(const Date& d, int n);
// Days from a to b (b - a).
int days_between(const Date& a, const Date& b);

// Local time now as "YYYY-MM-DD HH:MM:SS".
std::string now_timestamp();

}  // namespace db
