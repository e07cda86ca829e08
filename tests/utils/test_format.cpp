// Amount formatting.
#include <gtest/gtest.h>

#include "utils/format.h"

TEST(FormatAmount, GroupsThousandsWithTwoDecimals) {
    const std::pair<double, const char*> cases[] = {
        {1234.5, "1,234.50"}, {0, "0.00"}, {-5, "-5.00"}, {999.999, "1,000.00"},
        {1234567.891, "1,234,567.89"}, {-0.001, "0.00"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(utils::format_amount(v), want) << v;
}
