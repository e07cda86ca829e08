// The invoice save as one transaction: header, lines, batch checks and draws land together
// or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/invoice_save.h"
#include "db/invoices.h"
#include "db/masters.h"
#include "db/purchases.h"
#include "db/stock.h"
#include "support/test_env.h"

namespace {

// Fixture for saves against one business, one product at 18 % GST and one purchase. SetUp creates
// these three, batch() adds stock to the purchase, and request() with line() builds what
// save_invoice receives. A test then states just the status, quantities and batches it is about.
class InvoiceSave : public test_support::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        business = db::add_business("Shop", "", "", "", "", "", 0, "29ABCDE1234F1Z5", "", "", "", "", "", "", "Classic",
                                    "80mm");
        product = db::add_product(business, "Soap", "", 30, 50, std::nullopt, 18);
        purchase = db::create_purchase(business, "Vendor", "2025-01-01", "PAID", 0, std::nullopt, 0, 0, 0, 0, 0);
    }

    // Every batch hangs on the same purchase and product, so tests tell batches apart by the
    // returned id, which is also what a line has to name to draw from one.
    std::int64_t batch(double qty, const std::string& no) {
        return db::add_purchase_item(purchase, product, qty, 30, 50, 0, 0, 0, 0, no, "");
    }

    // Leaves invoice_id, the bank account and the due date at their defaults. The request
    // therefore describes a new invoice until a test sets invoice_id, which turns the same request
    // into an edit.
    db::InvoiceSaveRequest request(const std::string& status, std::vector<db::InvoiceSaveLine> lines) {
        db::InvoiceSaveRequest rq;
        rq.business_id = business;
        rq.customer_name = "Asha";
        rq.mobile = "9876543210";
        rq.invoice_date = "2025-02-01";
        rq.status = status;
        rq.payment_mode = "Cash";
        rq.gst_applicable = true;
        rq.lines = std::move(lines);
        return rq;
    }

    // The discount is 0 and the GST rate 18, so a line at the default rate is worth 50 per unit
    // before tax. Without a batch id the line names no stock to draw from.
    db::InvoiceSaveLine line(std::optional<std::int64_t> b, double qty, double rate = 50) {
        return {product, qty, rate, 0, b, 18};
    }

    // The table name is joined into the SQL text because a bound parameter cannot stand for an
    // identifier; callers pass literals.
    static std::int64_t count(const char* table) {
        auto c = db::get_connection();
        return c.scalar(std::string("SELECT COUNT(*) FROM ") + table).to_int();
    }

    std::int64_t business = 0, product = 0, purchase = 0;
};

}  // namespace

TEST_F(InvoiceSave, ShortageInOneBatchWritesNothingAndDrawsNothing) {
    const auto a = batch(10, "A");
    const auto b = batch(3, "B");
    // Either line on B would fit alone, 2 out of 3, but together they need 4. The check has to add
    // up the lines of a batch before comparing.
    const auto r = db::save_invoice(request("PAID", {line(a, 5), line(b, 2), line(b, 2)}));
    EXPECT_EQ(r.outcome, db::InvoiceSaveOutcome::OutOfStock);
    EXPECT_EQ(r.batch_id, b);
    // The result carries what the batch really holds, 3, not what is left after the first of its
    // two lines.
    EXPECT_DOUBLE_EQ(r.available, 3);
    EXPECT_EQ(count("invoices"), 0);
    EXPECT_EQ(count("invoice_items"), 0);
    // Batch A could have covered its 5, yet it is not drawn either, because one short batch stops
    // the whole save.
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 10);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 3);
    // The customer party was committed before the invoice and stays.
    EXPECT_TRUE(db::fetch_party_by_name("CUSTOMER", "Asha"));
}

TEST_F(InvoiceSave, PaidInvoiceDrawsEveryBatchAndStoresTheTotal) {
    const auto a = batch(10, "A");
    const auto b = batch(3, "B");
    // A is drawn 2 + 1 and keeps 7. B is emptied exactly, which shows that needing the full
    // remainder is not a shortage.
    const auto r = db::save_invoice(request("PAID", {line(a, 2), line(b, 3), line(a, 1)}));
    ASSERT_EQ(r.outcome, db::InvoiceSaveOutcome::Saved);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 7);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 0);
    const auto rec = db::fetch_invoice_for_print(r.invoice_id);
    // Six units at 50 make 300 before tax; 18 % of that is 54, hence the stored total of 354
    // below.
    EXPECT_DOUBLE_EQ(rec.header.at("subtotal").to_double(), 300);
    EXPECT_EQ(rec.items.size(), 3u);
    auto c = db::get_connection();
    EXPECT_DOUBLE_EQ(c.scalar("SELECT total_amount FROM invoices WHERE id = ?", {r.invoice_id}).to_double(), 354);
    // The product's own stock figure has to follow the draws: 7 left in A plus 0 in B.
    EXPECT_DOUBLE_EQ(c.scalar("SELECT stock_qty FROM products_services WHERE id = ?", {product}).to_double(), 7);
}

TEST_F(InvoiceSave, FailureAfterTheHeaderRollsBackAWholeNewInvoice) {
    const auto a = batch(10, "A");
    // A rate SQLite cannot store (NaN becomes NULL in a NOT NULL column) fails the second line.
    const double bad = std::numeric_limits<double>::quiet_NaN();
    // The good line comes first so that the failure strikes after rows have been written. It
    // surfaces as an exception, not as an outcome value.
    EXPECT_THROW(db::save_invoice(request("PAID", {line(a, 2), line(a, 1, bad)})), db::Error);
    EXPECT_EQ(count("invoices"), 0);
    EXPECT_EQ(count("invoice_items"), 0);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 10);
}

TEST_F(InvoiceSave, FailedEditKeepsTheStoredHeaderAndLines) {
    const auto a = batch(10, "A");
    const auto first = db::save_invoice(request("DRAFT", {line(a, 4)}));
    ASSERT_EQ(first.outcome, db::InvoiceSaveOutcome::Saved);

    // The edit differs from the stored draft in status, customer and quantities, so any part of it
    // that survived the failure would show below.
    auto edit = request("PAID", {line(a, 6), line(a, 1, std::numeric_limits<double>::quiet_NaN())});
    edit.invoice_id = first.invoice_id;
    edit.customer_name = "Someone Else";
    EXPECT_THROW(db::save_invoice(edit), db::Error);

    const auto header = db::fetch_invoice_header(first.invoice_id);
    ASSERT_TRUE(header);
    EXPECT_EQ((*header)[db::invoice_header_col::CUSTOMER_NAME].to_text(), "Asha");
    EXPECT_EQ((*header)[db::invoice_header_col::STATUS].to_text(), "DRAFT");
    // The one line of 4 must be back as it was: neither the edit's line of 6 is added nor the old
    // line lost.
    const auto lines = db::fetch_invoice_lines(first.invoice_id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0][db::invoice_line_col::QUANTITY].to_double(), 4);
    // The invoice is still a draft, so nothing is drawn from the 10, but its reservation of 4
    // still counts and leaves 6 available.
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 10);
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(a), 6);
}

TEST_F(InvoiceSave, DraftReservesThenPaidDrawsOnceAndResavingDrawsNothing) {
    const auto a = batch(10, "A");
    auto rq = request("DRAFT", {line(a, 5)});
    const auto draft = db::save_invoice(rq);
    ASSERT_EQ(draft.outcome, db::InvoiceSaveOutcome::Saved);
    // A draft lowers what is available to others, not what the batch holds: 10 remain and 5 can
    // still be sold.
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 10);
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(a), 5);
    // Its own reservation does not count against the invoice being edited.
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(a, draft.invoice_id), 10);

    rq.invoice_id = draft.invoice_id;
    rq.status = "PAID";
    ASSERT_EQ(db::save_invoice(rq).outcome, db::InvoiceSaveOutcome::Saved);
    // Turning the draft into a paid invoice converts the reservation into one draw of 5.
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 5);

    // Another sale empties the batch; saving the paid invoice again neither draws nor is refused.
    ASSERT_EQ(db::save_invoice(request("PAID", {line(a, 5)})).outcome, db::InvoiceSaveOutcome::Saved);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 0);
    rq.payment_mode = "Cash";
    // The batch is now at 0 while this invoice still lists 5. A stock check or draw on an invoice
    // already paid would refuse the save or take the quantity twice.
    EXPECT_EQ(db::save_invoice(rq).outcome, db::InvoiceSaveOutcome::Saved);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 0);
    // An edit replaces the stored lines; appending them would leave three after three saves.
    EXPECT_EQ(db::fetch_invoice_lines(draft.invoice_id).size(), 1u);
}

TEST_F(InvoiceSave, CancelledTakesNoStockAndServicesAreNotChecked) {
    const auto a = batch(2, "A");
    const auto service = db::add_product(business, "Repair", "", 0, 200, std::nullopt, 5, "SERVICE");
    // 50 out of a batch of 2 would be a shortage on a sale; a cancelled invoice saves because it
    // takes no stock.
    auto rq = request("CANCELLED", {line(a, 50)});
    EXPECT_EQ(db::save_invoice(rq).outcome, db::InvoiceSaveOutcome::Saved);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 2);

    // The service line has no batch, so there is nothing to check or draw. Its amount is 3 x 200
    // less 10 %, which is 540.
    rq = request("PAID", {{service, 3, 200, 10, std::nullopt, 5}});
    const auto r = db::save_invoice(rq);
    ASSERT_EQ(r.outcome, db::InvoiceSaveOutcome::Saved);
    const auto lines = db::fetch_invoice_lines(r.invoice_id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0][db::invoice_line_col::PURCHASE_ITEM_ID].is_null());
    EXPECT_DOUBLE_EQ(lines[0][db::invoice_line_col::AMOUNT].to_double(), 540);
}

TEST_F(InvoiceSave, OnlineWithoutBankIsRefusedBeforeAnythingIsWritten) {
    const auto a = batch(10, "A");
    auto rq = request("PAID", {line(a, 1)});
    rq.payment_mode = "Online";
    EXPECT_EQ(db::save_invoice(rq).outcome, db::InvoiceSaveOutcome::MissingBankAccount);
    EXPECT_EQ(count("invoices"), 0);
    // This refusal comes before the customer party is created, unlike a stock shortage, which
    // leaves the party behind.
    EXPECT_FALSE(db::fetch_party_by_name("CUSTOMER", "Asha"));
    // A bank account given with Cash is not stored.
    rq.payment_mode = "Cash";
    rq.bank_account_id = 7;
    const auto r = db::save_invoice(rq);
    ASSERT_EQ(r.outcome, db::InvoiceSaveOutcome::Saved);
    EXPECT_TRUE((*db::fetch_invoice_header(r.invoice_id))[db::invoice_header_col::BANK_ACCOUNT_ID].is_null());
}

TEST_F(InvoiceSave, DiscountClampedAndGstLeftOutWithoutGstin) {
    const auto a = batch(10, "A");
    auto rq = request("DRAFT", {{product, 2, 50, 150, a, 18}, {product, 2, 50, 10, a, 18}});
    rq.gst_applicable = false;
    const auto r = db::save_invoice(rq);
    ASSERT_EQ(r.outcome, db::InvoiceSaveOutcome::Saved);
    const auto lines = db::fetch_invoice_lines(r.invoice_id);
    EXPECT_DOUBLE_EQ(lines[0][db::invoice_line_col::DISCOUNT_PERCENT].to_double(), 100);
    EXPECT_DOUBLE_EQ(lines[0][db::invoice_line_col::AMOUNT].to_double(), 0);
    auto c = db::get_connection();
    const auto row = c.query_one("SELECT total_amount, gst_applicable, due_date FROM invoices WHERE id = ?",
                                 {r.invoice_id});
    // Both lines carry a rate of 18, but with GST switched off the total stays at 90 without tax.
    EXPECT_DOUBLE_EQ((*row)[0].to_double(), 90);
    EXPECT_EQ((*row)[1].to_int(), 0);
    // The request gave no due date, and the invoice date is stored in its place.
    EXPECT_EQ((*row)[2].to_text(), "2025-02-01");
}

TEST_F(InvoiceSave, EditOfAMissingInvoiceWritesNothing) {
    const auto a = batch(10, "A");
    auto rq = request("PAID", {line(a, 2)});
    // No invoice has this id. The save must report that and not fall back to creating a new one.
    rq.invoice_id = 999;
    EXPECT_EQ(db::save_invoice(rq).outcome, db::InvoiceSaveOutcome::NotFound);
    EXPECT_EQ(count("invoices"), 0);
    EXPECT_EQ(count("invoice_items"), 0);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(a), 10);
    // The lookup of the edited invoice comes before the customer party is written, so not even
    // that row is left.
    EXPECT_FALSE(db::fetch_party_by_name("CUSTOMER", "Asha"));
}
