// Amount formatting helpers.
#include "utils/format.h"

#include <cmath>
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

}  // namespace utils
