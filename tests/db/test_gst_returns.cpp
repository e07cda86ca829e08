// Reads behind the GST returns: the period by the date part of a document's date, one
// business only, invoices of every status, lines of deleted products left out, the vendor's
// state from its party or GSTIN.
#include <gtest/gtest.h>

#include "db/db.h"
#include "docs_seed.h"
#include "support/test_env.h"

namespace {

class GstReturnRowsTest : public test_support::DbTest {};

}  // namespace

TEST_F(GstReturnRowsTest, ThePeriodTakesWholeDaysOfOneBusiness) {
    test_support::DocsSeed seed;
    const auto biz = seed.business("Shop");
    const auto other = seed.business("Other");
    const auto soap = seed.product(biz, "Soap", 18);
    const auto gone = seed.product(biz, "Gone", 5);
    // The time matters: compared as plain text, "2026-05-31 18:30" sorts after "2026-05-31" and
    // the last day's invoice would be lost.
    const auto in_may = seed.invoice(biz, "PAID", "2026-05-31 18:30", 1, 100);
    seed.line(in_may, soap, 2, 50);
    seed.line(in_may, gone, 1, 10);
    // Lies on the first day, which counts as inside the period. It is seeded second but expected
    // first, since the rows come in date order.
    seed.invoice(biz, "CANCELLED", "2026-05-01", 1, 100);
    // Left out for its date, one day past the end, and not for being a draft.
    seed.invoice(biz, "DRAFT", "2026-06-01", 1, 100);
    seed.invoice(other, "PAID", "2026-05-10", 1, 100);
    // Deleted only after its line was saved: the invoice stays in the result, but the line for
    // this product does not.
    db::delete_product(gone);

    const db::GstReturnRows r = db::fetch_gst_return_rows(biz, "2026-05-01", "2026-05-31");
    namespace col = db::gst_invoice_col;
    ASSERT_EQ(r.invoices.size(), 2u);
    EXPECT_EQ(r.invoices[0][col::STATUS].to_text(), "CANCELLED");
    EXPECT_EQ(r.invoices[1][col::ID].to_int(), in_may);
    // Saved before numbers were given: the id is its number.
    EXPECT_EQ(r.invoices[1][col::NUMBER].to_text(), std::to_string(in_may));
    ASSERT_EQ(r.invoice_lines.size(), 1u);
    EXPECT_EQ(r.invoice_lines[0][db::gst_invoice_line_col::PRODUCT_NAME].to_text(), "Soap");
    EXPECT_EQ(r.invoice_lines[0][db::gst_invoice_line_col::AMOUNT].to_double(), 100);
    EXPECT_EQ(r.invoice_lines[0][db::gst_invoice_line_col::GST_RATE].to_double(), 18);
}

TEST_F(GstReturnRowsTest, BillsCarryTheirTaxAndTheVendorsState) {
    test_support::DocsSeed seed;
    const auto biz = seed.business("Shop");
    const auto soap = seed.product(biz, "Soap", 18);
    // The first two digits of a GSTIN are the state code, here 29. The other vendor has no GSTIN,
    // so its state is expected to be null.
    const auto karnataka = db::get_or_create_party("VENDOR", "Kaveri", "", "", "", "29AAKFK5678N1ZB").value();
    const auto plain = db::get_or_create_party("VENDOR", "Local", "", "", "", "").value();
    const auto bill = db::create_purchase(biz, "Kaveri", "2026-05-03", "PAID", 0, "2026-05-03", 0, 200, 36, 0, 236,
                                          std::string("Cash"), std::nullopt, karnataka);
    db::add_purchase_item(bill, soap, 10, 10, 15, 18, 100, 18, 118, "B1", "");
    db::add_purchase_item(bill, soap, 10, 10, 15, 18, 100, 18, 118, "B2", "");
    const auto local = db::create_purchase(biz, "Local", "2026-05-04", "PENDING", 10, "2026-05-14", 0, 100, 18, 0,
                                           118, std::nullopt, std::nullopt, plain);
    db::add_purchase_item(local, soap, 10, 10, 15, 18, 100, 18, 118, "B3", "");
    // No party id is passed, only the vendor's name and the bill, yet the return's row must still
    // carry state 29. Its tax is 18% of 10, or 1.8.
    const auto ret = db::create_purchase_return(biz, "Kaveri", "2026-05-20", 10, 1.8, 11.8, bill, "Cash",
                                                std::nullopt, "Damage", "");
    db::add_purchase_return_item(ret, soap, 1, 10, 18);

    const db::GstReturnRows r = db::fetch_gst_return_rows(biz, "2026-05-01", "2026-05-31");
    namespace col = db::gst_inward_col;
    ASSERT_EQ(r.purchases.size(), 2u);
    // The bill has two lines of 100 with 18 tax each. Its row must show 200 and 36 once; repeating
    // the header's totals for each line would give two rows or 400 and 72.
    EXPECT_EQ(r.purchases[0][col::TAXABLE].to_double(), 200);
    EXPECT_EQ(r.purchases[0][col::TAX].to_double(), 36);
    EXPECT_EQ(r.purchases[0][col::VENDOR_STATE].to_text(), "29");
    EXPECT_EQ(r.purchases[1][col::STATUS].to_text(), "PENDING");
    EXPECT_TRUE(r.purchases[1][col::VENDOR_STATE].is_null());
    ASSERT_EQ(r.purchase_returns.size(), 1u);
    EXPECT_NEAR(r.purchase_returns[0][col::TAX].to_double(), 1.8, 1e-9);
    EXPECT_EQ(r.purchase_returns[0][col::VENDOR_STATE].to_text(), "29");
}
