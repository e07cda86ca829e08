// Invoice arithmetic: line amounts, totals with and without GST, quantities per batch.
#include <gtest/gtest.h>

#include "db/invoice_math.h"

// Runs the invoice arithmetic as plain function calls, with no database behind it. A line's
// amounts are worked out first, from quantity, rate and discount percent, and the totals then take
// the finished amount as input. The discount in a total is therefore the gap between quantity x
// rate and that amount, not a percentage applied again.
TEST(InvoiceMath, LineAmountsAfterDiscount) {
    struct Case {
        double qty, rate, disc, discount_amount, amount;
    };
    // In the last case 1.5 x 10 is 15, of which 12.5 % is 1.875, leaving 13.125.
    const Case cases[] = {
        {2, 50, 10, 10, 90},
        {3, 100, 10, 30, 270},
        {1, 99.5, 0, 0, 99.5},
        {4, 25, 100, 100, 0},
        {1.5, 10, 12.5, 1.875, 13.125},
    };
    for (const auto& c : cases) {
        const auto a = db::compute_line(c.qty, c.rate, c.disc);
        EXPECT_DOUBLE_EQ(a.base, c.qty * c.rate);
        EXPECT_DOUBLE_EQ(a.discount_amount, c.discount_amount) << c.qty << " x " << c.rate;
        EXPECT_DOUBLE_EQ(a.amount, c.amount) << c.qty << " x " << c.rate;
    }
}

TEST(InvoiceMath, DiscountClampedForStorage) {
    EXPECT_EQ(db::clamp_discount(-5), 0);
    EXPECT_EQ(db::clamp_discount(150), 100);
    EXPECT_EQ(db::clamp_discount(12.5), 12.5);
}

TEST(InvoiceMath, TotalsWithAndWithoutGst) {
    // 2 x 50 less 10 % at 18 %, and a service of 1 x 200 at 5 % without discount.
    const std::vector<db::TotalsInput> rows = {{2, 50, 90, 18}, {1, 200, 200, 5}};
    const auto with = db::compute_totals(rows, true);
    // GST is charged on the discounted amount: 90 at 18 % gives 16.2, and 200 at 5 % gives 10.
    EXPECT_DOUBLE_EQ(with.line_total, 290);
    EXPECT_DOUBLE_EQ(with.discount, 10);
    EXPECT_DOUBLE_EQ(with.gst, 16.2 + 10);
    EXPECT_DOUBLE_EQ(with.total, 290 + 26.2);

    const auto without = db::compute_totals(rows, false);
    EXPECT_DOUBLE_EQ(without.gst, 0);
    EXPECT_DOUBLE_EQ(without.total, 290);
    EXPECT_DOUBLE_EQ(without.discount, 10);
}

TEST(InvoiceMath, DiscountNeverNegativeAndEmptyInvoiceIsZero) {
    // A stored amount above quantity x rate adds no negative discount.
    const auto t = db::compute_totals({{1, 10, 12, 0}}, true);
    EXPECT_DOUBLE_EQ(t.discount, 0);
    const auto empty = db::compute_totals({}, true);
    EXPECT_EQ(empty.line_total, 0);
    EXPECT_EQ(empty.total, 0);
}

TEST(InvoiceMath, RequiredQuantityPerBatchSkipsServices) {
    // Batch 7 appears twice and is summed to 12, while the line without a batch adds no entry.
    const auto need = db::required_per_batch({{7, 6}, {std::nullopt, 3}, {7, 6}, {2, 1.5}});
    ASSERT_EQ(need.size(), 2u);
    EXPECT_DOUBLE_EQ(need.at(7), 12);
    EXPECT_DOUBLE_EQ(need.at(2), 1.5);
}
