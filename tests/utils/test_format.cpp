// Amount formatting.
#include <gtest/gtest.h>

#include <tuple>

#include "utils/format.h"

// Pins the exact text of the number formatters through tables of value and wanted string.
TEST(FormatAmount, GroupsThousandsWithTwoDecimals) {
    const std::pair<double, const char*> cases[] = {
        {1234.5, "1,234.50"}, {0, "0.00"}, {-5, "-5.00"}, {999.999, "1,000.00"},
        {1234567.891, "1,234,567.89"}, {-0.001, "0.00"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(utils::format_amount(v), want) << v;
}

// Rounding comes before grouping and sign: 999.96 turns into 1,000.0, and -0.01 loses its minus as
// 0.0.
TEST(FormatGrouped, GroupsThousandsWithTheGivenDecimals) {
    const std::tuple<double, int, const char*> cases[] = {
        {1234.5, 1, "1,234.5"}, {1234.56, 0, "1,235"}, {-1234567.0, 1, "-1,234,567.0"},
        {-0.01, 1, "0.0"},      {999.96, 1, "1,000.0"}, {0.125, 3, "0.125"},
    };
    for (const auto& [v, decimals, want] : cases) EXPECT_EQ(utils::format_grouped(v, decimals), want) << v;
}

// Uses the fewest digits that read back as the same double, which is why 0.1 + 0.2 keeps its long
// tail. Whole numbers get .0 unless written with an exponent.
TEST(FormatDecimal, ShortestFormWithOneDecimal) {
    const std::pair<double, const char*> cases[] = {
        {2, "2.0"},       {90, "90.0"},   {12.5, "12.5"},        {0, "0.0"},
        {-3, "-3.0"},     {0.1 + 0.2, "0.30000000000000004"},    {1234567.25, "1234567.25"},
        {1e16, "1e+16"},  {1.5e-05, "1.5e-05"},                  {0.0001, "0.0001"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(utils::format_decimal(v), want) << v;
}
