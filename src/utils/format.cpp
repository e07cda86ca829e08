// Amount formatting helpers.
#include "utils/format.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>

namespace utils {

// Turns doubles into text: grouped with commas at a fixed number of decimals for amounts, or the
// shortest digits that read back as the same value for quantities. Non-finite input is shown as
// zero in both.
std::string format_amount(double value) { return format_grouped(value, 2); }

std::string format_grouped(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    decimals = std::clamp(decimals, 0, 20);
    // The largest double has 309 whole digits; with the point, 20 decimals and the terminator that
    // still fits.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
    std::string s(buf);
    const auto dot = std::min(s.find('.'), s.size());
    std::string whole = s.substr(0, dot);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    // The sign follows the rounded text, so -0.001 at two decimals gives "0.00".
    const bool negative = value < 0 && s.find_first_not_of("0.") != std::string::npos;
    return (negative ? "-" : "") + grouped + s.substr(dot);
}

std::string format_decimal(double value) {
    if (!std::isfinite(value)) return "0.0";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    const double mag = std::fabs(value);
    char buf[64];
    // Plain notation between 1e-4 and 1e16, exponent notation outside, shortest digits either way.
    const auto fmt = (mag >= 1e-4 && mag < 1e16) ? std::chars_format::fixed : std::chars_format::scientific;
    const auto res = std::to_chars(buf, buf + sizeof buf, value, fmt);
    // to_chars writes no terminator; res.ptr marks the end.
    std::string s(buf, res.ptr);
    if (fmt == std::chars_format::fixed) {
        if (s.find('.') == std::string::npos) s += ".0";
        return s;
    }
    return s;  // "1e+16", "1.5e-05"
}

}  // namespace utils
