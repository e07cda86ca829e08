// Amount formatting helpers.
#include "utils/format.h"

#include <cmath>
#include <charconv>
#include <cstdio>

namespace utils {

std::string format_amount(double value) {
    if (!std::isfinite(value)) value = 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(value));
    std::string s(buf);
    const auto dot = s.find('.');
    std::string whole = s.substr(0, dot);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    const bool negative = value < 0 && s != "0.00";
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
    std::string s(buf, res.ptr);
    if (fmt == std::chars_format::fixed) {
        if (s.find('.') == std::string::npos) s += ".0";
        return s;
    }
    return s;  // "1e+16", "1.5e-05"
}

}  // namespace utils
