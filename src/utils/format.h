// Formatting of amounts and numbers for screens and documents.
#pragma once

#include <string>

namespace utils {

// Two decimals with thousands separators: 1234.5 -> "1,234.50", -5 -> "-5.00".
std::string format_amount(double value);

}  // namespace utils
