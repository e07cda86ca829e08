// Date text parsing and arithmetic.
#include <gtest/gtest.h>

#include "db/dates.h"

TEST(Dates, ParseIsStrict) {
    for (const char* good : {"2024-02-29", "2026-12-31", "2000-01-01"}) EXPECT_TRUE(db::is_valid_date(good)) << good;
    // Covers impossible dates, missing zero padding, wrong separators, empty text and trailing
    // characters.
    for (const char* bad : {"2023-02-29", "2026-13-01", "2026-1-01", "26-01-01", "2026/01/01", "", "2026-01-01x"})
        EXPECT_FALSE(db::is_valid_date(bad)) << bad;
}

TEST(Dates, AddDaysAndMonths) {
    EXPECT_EQ(db::add_days("2026-01-15", 30), "2026-02-14");
    EXPECT_EQ(db::add_days("2024-03-01", -1), "2024-02-29");
    // February has no 31st, so the day is cut to the month's last one instead of running into
    // March.
    EXPECT_EQ(db::format_date(db::add_months(*db::parse_date("2026-01-31"), 1)), "2026-02-28");
    EXPECT_EQ(db::format_date(db::add_months(*db::parse_date("2026-03-15"), -3)), "2025-12-15");
    // 31 days of January plus 28 of February.
    EXPECT_EQ(db::days_between(*db::parse_date("2026-01-01"), *db::parse_date("2026-03-01")), 59);
}
