// Formatting of amounts and numbers for screens and documents.
#pragma once

#include <string>

namespace utils {

// Two decimals with thousands separators: 1234.5 -> "1,234.50", -5 -> "-5.00".
std::string format_amount(double value);
// The same with the given number of decimals: format_grouped(1234.5, 1) -> "1,234.5".
std::string format_grouped(double value, int decimals);

// A number in its shortest exact decimal form with at least one decimal, as tables of
// quantities and rates show them: 2 -> "2.0", 90 -> "90.0", 12.5 -> "12.5",
// 0.1 + 0.2 -> "0.30000000000000004"; very large or small values in exponent form
// ("1e+16"). Not-finite values give "0.0".
std::string format_decimal(double value);

}  // namespace utils
