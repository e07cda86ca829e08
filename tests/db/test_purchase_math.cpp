// Purchase bill arithmetic: line amounts, the summary with its discount on the amount
// including tax, whole numbers as typed and the proposed due date.
#include <gtest/gtest.h>

#include "db/purchase_math.h"

// Checks the purchase arithmetic with literal inputs against results worked out by hand, without a
// fixture. The line results of the first test are the input of the summary in the second, so a
// fault in the line formula shows up in both. The last two tests run tables of typed text through
// the number parser and the due date proposal, where today's date is an argument and the clock
// plays no part.
TEST(PurchaseMath, LineAmountsAreQuantityTimesCostPlusTax) {
    const auto a = db::compute_purchase_line(10, 100, 18);
    EXPECT_DOUBLE_EQ(a.amount, 1000);
    EXPECT_DOUBLE_EQ(a.tax_amount, 180);
    EXPECT_DOUBLE_EQ(a.total, 1180);
    // Nothing is rounded.
    const auto b = db::compute_purchase_line(3, 0.1, 5);
    EXPECT_DOUBLE_EQ(b.amount, 3 * 0.1);
    EXPECT_DOUBLE_EQ(b.tax_amount, 3 * 0.1 * 5 / 100);
}

TEST(PurchaseMath, DiscountAppliesToTheAmountIncludingTax) {
    // The lines give 600 + 400 = 1000 and tax 108 + 72 = 180, so ten percent of 1180 is 118 and
    // 1062 remains. A discount on the subtotal alone would be 100.
    const auto s = db::compute_purchase_summary({db::compute_purchase_line(4, 150, 18), db::compute_purchase_line(1, 400, 18)}, 10);
    EXPECT_DOUBLE_EQ(s.subtotal, 1000);
    EXPECT_DOUBLE_EQ(s.tax, 180);
    EXPECT_DOUBLE_EQ(s.discount, 118);
    EXPECT_DOUBLE_EQ(s.total, 1062);

    // A bill without lines adds up to zero whatever the percentage, and a discount of 100 brings
    // the total to exactly zero.
    const auto none = db::compute_purchase_summary({}, 50);
    EXPECT_DOUBLE_EQ(none.subtotal, 0);
    EXPECT_DOUBLE_EQ(none.total, 0);
    const auto full = db::compute_purchase_summary({db::compute_purchase_line(1, 50, 0)}, 100);
    EXPECT_DOUBLE_EQ(full.discount, 50);
    EXPECT_DOUBLE_EQ(full.total, 0);
}

TEST(PurchaseMath, WholeNumbersAsTyped) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Surrounding spaces and a single sign are accepted, and zero and negatives come through as
    // values. Decimals, exponents, inner spaces and a number too large for an int give no value.
    const Case cases[] = {
        {"30", 30},       {" 7 ", 7},        {"+5", 5},          {"-2", -2},           {"0", 0},
        {"", std::nullopt}, {"  ", std::nullopt}, {"3.0", std::nullopt}, {"1e2", std::nullopt},
        {"abc", std::nullopt}, {"+-5", std::nullopt}, {"-", std::nullopt}, {"3 0", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(db::parse_whole_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(PurchaseMath, DueDateFollowsStatusDateAndCreditDays) {
    struct Case {
        const char* status;
        const char* date;
        const char* days;
        const char* due;
    };
    // In the first case 16 of the 30 days use up January and the other 14 reach 14 February. With
    // an unreadable date the credit days count from the today argument, 2025-06-01 plus 5.
    const Case cases[] = {
        {"PENDING", "2026-01-15", "30", "2026-02-14"},
        {"PAID", "2026-01-15", "30", "2026-01-15"},        // paid: the purchase date
        {"PENDING", "2024-02-20", "10", "2024-03-01"},     // across a leap day
        {"PENDING", "2026-01-15", "", "2026-01-15"},       // no credit days
        {"PENDING", "2026-01-15", "ten", "2026-01-15"},    // not a whole number: 0
        {"PENDING", "2026-01-15", "2.5", "2026-01-15"},
        {"PENDING", "2026-13-40", "5", "2025-06-06"},      // unreadable date: today
        {"PAID", "", "0", "2025-06-01"},
        {"PENDING", "2026-01-15", "999999999", "2026-01-15"},  // no calendar date that far
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::propose_due_date(c.status, c.date, c.days, "2025-06-01"), c.due)
            << c.status << ' ' << c.date << ' ' << c.days;
}
