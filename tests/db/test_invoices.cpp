// Sales invoices store: lines, listings, the print record, statuses, WhatsApp and payment
// columns, deletion, and a whole save composed of internal forms in one transaction.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/db.h"
#include "docs_seed.h"
#include "support/test_env.h"

using test_support::DbTest;
using test_support::DocsSeed;
using Id = std::int64_t;

// add_invoice_item works out both derived columns itself: the discount amount is quantity x rate x
// percent / 100, and the amount is what remains. For 3 x 100 at 10 % that is 30 and 270. No batch
// is passed, so purchase_item_id has to stay NULL.
TEST_F(DbTest, InvoiceLineStoresDiscountAmountAndAmount) {
    struct Case {
        double qty, rate;
        std::optional<double> discount;
        double discount_amount, amount;
    };
    const Case cases[] = {
        {3, 100, 10.0, 30, 270},
        {2, 50, std::nullopt, 0, 100},  // an empty discount counts as 0
        {2, 50, 10.0, 10, 90},
        {1.5, 33.3, 12.5, 1.5 * 33.3 * 12.5 / 100, 1.5 * 33.3 - 1.5 * 33.3 * 12.5 / 100},
    };
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Pen");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.qty * k.rate);
        // Each case gets its own invoice, so the query by invoice_id finds exactly the line just
        // added.
        const Id inv = db::create_invoice(biz, "C", "A", 0);
        db::add_invoice_item(inv, prod, k.qty, k.rate, k.discount);
        auto row = s.connection().query_one(
            "SELECT quantity, price, discount_percent, discount_amount, amount, purchase_item_id FROM invoice_items "
            "WHERE invoice_id = ?",
            {inv});
        // The row is dereferenced right after this, so a missing one has to end the test here.
        ASSERT_TRUE(row);
        EXPECT_DOUBLE_EQ((*row)[2].to_double(), k.discount.value_or(0));
        EXPECT_DOUBLE_EQ((*row)[3].to_double(), k.discount_amount);
        EXPECT_DOUBLE_EQ((*row)[4].to_double(), k.amount);
        EXPECT_TRUE((*row)[5].is_null());
    }
}

TEST_F(DbTest, CreateInvoiceIsDatedTodayAndPaidByDefault) {
    DocsSeed s;
    const Id biz = s.business();
    // Only the business, customer, address, total and GST flag are given. The call itself has to
    // fill in both dates and the PAID status, and leave the payment columns NULL.
    const Id inv = db::create_invoice(biz, "Ravi", "Hill St", 118.5, 0);
    auto row = s.connection().query_one(
        "SELECT business_id, customer_name, customer_address, invoice_date, due_date, total_amount, status, "
        "gst_applicable, payment_mode, bank_account_id FROM invoices WHERE id = ?",
        {inv});
    ASSERT_TRUE(row);
    const std::string today = db::today_iso();
    EXPECT_EQ(*row, (db::Row{biz, "Ravi", "Hill St", today, today, 118.5, "PAID", 0, nullptr, nullptr}));
    EXPECT_EQ(db::fetch_invoice_status(inv), "PAID");
    // An unknown id yields an empty optional, whereas the print record throws for one.
    EXPECT_EQ(db::fetch_invoice_status(9999), std::nullopt);
    db::update_invoice_status(inv, db::INVOICE_CANCELLED);
    EXPECT_EQ(db::fetch_invoice_status(inv), "CANCELLED");
}

// The decision rests on the status in the database. The call returns true only when it changed a
// draft, and a paid or already cancelled invoice keeps its status and gives false.
TEST_F(DbTest, CancelTakesOnlyAnInvoiceStillStoredAsDraft) {
    DocsSeed s;
    const Id biz = s.business("Kirana", "", "");
    const struct {
        const char* stored;
        bool cancelled;
        const char* after;
    } cases[] = {{"DRAFT", true, "CANCELLED"}, {"PAID", false, "PAID"}, {"CANCELLED", false, "CANCELLED"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stored);
        const Id inv = s.invoice(biz, k.stored, "2025-06-01", 1, 0, "Asha");
        EXPECT_EQ(db::cancel_draft_invoice(inv), k.cancelled);
        EXPECT_EQ(db::fetch_invoice_status(inv), k.after);
    }
    // A missing status counts as paid for stock: not a draft either.
    const Id unknown = s.invoice(biz, std::nullopt, "2025-06-01", 1, 0, "Asha");
    EXPECT_FALSE(db::cancel_draft_invoice(unknown));
    // Only "not cancelled" is asserted, which leaves open how a missing status is read back.
    EXPECT_NE(db::fetch_invoice_status(unknown), std::optional<std::string>("CANCELLED"));
    EXPECT_FALSE(db::cancel_draft_invoice(9999));
}

TEST_F(DbTest, PrintRecordFieldsInOrderWithRecomputedTotals) {
    DocsSeed s;
    const Id biz = s.business("Kirana", "29ABCDE1234F1Z5", "");
    const Id soap = s.product(biz, "Soap", 18, "PRODUCT", true, "SP01");
    const Id fix = s.product(biz, "Fixing", 12, "SERVICE");
    const Id gone = s.product(biz, "Gone", 5);
    // The stored total of 9999 is deliberately far from the sum of the lines, so a record that
    // copied it instead of recomputing would be noticed.
    const Id inv = s.invoice(biz, "DRAFT", "2025-06-01 10:30", 1, 9999, "Asha");
    s.line(inv, soap, 2, 50, 10);  // amount 90, discount 10
    s.line(inv, fix, 1, 200);      // amount 200
    s.line(inv, gone, 4, 25, 50);  // left out once its product is deleted
    // Deleted after its line was added, so the invoice refers to a product that no longer exists.
    // Had the line counted, its 50 would raise the subtotal from 290 to 340.
    db::delete_product(gone);
    db::update_payment_details("invoices", inv, "Online", 3);

    const auto rec = db::fetch_invoice_for_print(inv);
    std::vector<std::string> keys;
    for (const auto& f : rec.header.fields()) keys.push_back(f.first);
    // Compares the names as a sequence, so adding, renaming or moving a header field fails here
    // even when its value is right.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "invoice_no", "date", "status", "business_name", "business_address", "business_phone",
                        "logo_path", "signature_path", "gstin", "state", "invoice_template", "thermal_paper_mm",
                        "green_grid_color", "tax_rate", "customer_name", "customer_address", "subtotal",
                        "discount_total", "gst_total", "tax_amount", "total", "payment_mode", "bank_account_id",
                        "due_date", "business_id", "invoice_number", "business_city", "business_pincode",
                        "business_email", "business_state_code", "customer_gstin", "customer_state_code",
                        "place_of_supply", "inter_state", "cgst_total", "sgst_total", "igst_total"}));
    const auto& h = rec.header;
    EXPECT_EQ(h.at("invoice_no").to_int(), inv);
    EXPECT_EQ(h.at("date").to_text(), "2025-06-01 10:30");
    EXPECT_EQ(h.at("status").to_text(), "DRAFT");
    EXPECT_EQ(h.at("business_name").to_text(), "Kirana");
    EXPECT_EQ(h.at("gstin").to_text(), "29ABCDE1234F1Z5");
    EXPECT_EQ(h.at("invoice_template").to_text(), "Classic");
    EXPECT_EQ(h.at("thermal_paper_mm").to_text(), "80mm");
    EXPECT_EQ(h.at("green_grid_color").to_text(), "#1f8b2e");  // stored empty
    EXPECT_EQ(h.at("customer_name").to_text(), "Asha");
    EXPECT_DOUBLE_EQ(h.at("subtotal").to_double(), 290);
    EXPECT_DOUBLE_EQ(h.at("discount_total").to_double(), 10);
    // Tax is taken per line on the discounted amount: 90 at 18 % is 16.2 and 200 at 12 % is 24,
    // together 40.2. The total is then 330.2.
    EXPECT_DOUBLE_EQ(h.at("gst_total").to_double(), 90 * 0.18 + 200 * 0.12);
    EXPECT_DOUBLE_EQ(h.at("total").to_double(), 290 + 16.2 + 24);  // not the stored 9999
    EXPECT_EQ(h.at("tax_rate").to_int(), 0);
    EXPECT_EQ(h.at("tax_amount").to_int(), 0);
    EXPECT_EQ(h.at("payment_mode").to_text(), "Online");
    EXPECT_EQ(h.at("bank_account_id").to_int(), 3);
    EXPECT_EQ(h.at("due_date").to_text(), "2025-06-01 10:30");
    EXPECT_EQ(h.at("business_id").to_int(), biz);
    // Asking for a field the header lacks throws instead of returning an empty value.
    EXPECT_THROW(h.at("nothing"), db::Error);

    ASSERT_EQ(rec.items.size(), 2u);
    EXPECT_EQ(rec.items[0], (db::Row{"Soap", "SP01", 2.0, 50.0, 90.0, 18.0, 10.0, 10.0, db::Value(), db::Value()}));
    // Saved without a number (not through save_invoice): shown by its id.
    EXPECT_EQ(h.at("invoice_number").to_text(), std::to_string(inv));
    // For a sale within one state the tax is split between CGST and SGST, and IGST stays 0.
    EXPECT_EQ(h.at("inter_state").to_int(), 0);
    // Only the sum of the two halves is compared with the GST total, here 40.2.
    EXPECT_DOUBLE_EQ(h.at("cgst_total").to_double() + h.at("sgst_total").to_double(), h.at("gst_total").to_double());
    EXPECT_DOUBLE_EQ(h.at("igst_total").to_double(), 0);
    EXPECT_EQ(rec.items[1][db::print_line_col::PRODUCT_NAME].to_text(), "Fixing");
    EXPECT_TRUE(rec.items[1][db::print_line_col::BARCODE].is_null());

    EXPECT_THROW(db::fetch_invoice_for_print(9999), db::Error);
}

// The flag has three states: 1 and NULL both add GST, and only an explicit 0 leaves it out. For 0
// the printed line rate becomes 0 too, although the product itself carries 18.
TEST_F(DbTest, PrintRecordAddsGstOnlyWhenTheInvoiceIsGstApplicable) {
    struct Case {
        std::optional<int> gst_applicable;
        double gst_total;
        double line_rate;
    };
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Soap", 18);
    for (const Case k : {Case{1, 18, 18}, Case{std::nullopt, 18, 18}, Case{0, 0, 0}}) {
        // A trace of -1 marks the NULL case, since the other two print their own value.
        SCOPED_TRACE(k.gst_applicable.value_or(-1));
        const Id inv = s.invoice(biz, "PAID", "2025-06-01", k.gst_applicable);
        s.line(inv, prod, 1, 100);
        const auto rec = db::fetch_invoice_for_print(inv);
        EXPECT_DOUBLE_EQ(rec.header.at("gst_total").to_double(), k.gst_total);
        EXPECT_DOUBLE_EQ(rec.header.at("total").to_double(), 100 + k.gst_total);
        EXPECT_DOUBLE_EQ(rec.items[0][db::print_line_col::GST_RATE].to_double(), k.line_rate);
    }
}

// The lists use different orders. The full list goes by id, newest first, while the recent list
// goes by date and uses the id to break ties. The dates are chosen so that the two orders
// disagree.
TEST_F(DbTest, InvoiceListings) {
    DocsSeed s;
    const Id biz = s.business("One");
    const Id biz2 = s.business("Two");
    const Id i1 = s.invoice(biz, "PAID", "2025-03-05", 1, 100, "A");
    const Id i2 = s.invoice(biz, "DRAFT", "2025-03-09", 1, 200, "B");
    const Id i3 = s.invoice(biz, "PAID", "2025-03-09", 1, 300, "C");
    const Id i4 = s.invoice(biz2, "PAID", "2025-03-01", 1, 400, "D");
    db::update_invoice_whatsapp(i3, "SENT", "wamid.1", "2025-03-09 11:00:00");

    auto all = db::fetch_invoices();
    ASSERT_EQ(all.size(), 4u);
    // The highest id comes first although its date, 1 March, is the oldest.
    EXPECT_EQ(all[0][db::invoice_list_col::ID].to_int(), i4);
    // i3 has no invoice number, so the last column falls back to its id as text.
    EXPECT_EQ(all[1], (db::Row{i3, "One", "C", 300.0, "2025-03-09", "PAID", "SENT", "2025-03-09 11:00:00",
                               std::to_string(i3)}));

    auto recent = db::fetch_recent_invoices(biz, 2);
    ASSERT_EQ(recent.size(), 2u);
    // i3 and i2 share 9 March, so the higher id leads. The limit of 2 then cuts off i1 from 5
    // March.
    EXPECT_EQ(recent[0], (db::Row{i3, "C", "2025-03-09", 300.0, "PAID", std::to_string(i3)}));
    EXPECT_EQ(recent[1][db::recent_invoice_col::ID].to_int(), i2);
    auto every = db::fetch_recent_invoices();
    ASSERT_EQ(every.size(), 4u);
    // With no business given the list spans both shops, and i4 drops to the end because of its
    // early date.
    EXPECT_EQ(every[3][db::recent_invoice_col::ID].to_int(), i4);
    // A limit above the number of invoices simply returns what there is.
    EXPECT_EQ(db::fetch_recent_invoices(std::nullopt, 10).size(), 4u);

    EXPECT_EQ(db::fetch_latest_invoice_id_for_business(biz), i3);  // two on the latest date: the higher id
    EXPECT_EQ(db::fetch_latest_invoice_id_for_business(9999), std::nullopt);
    (void)i1;

    // An invoice whose business row is gone disappears from the full list, so four become three.
    s.connection().exec("DELETE FROM businesses WHERE id = ?", {biz2});
    EXPECT_EQ(db::fetch_invoices().size(), 3u);
}

// An invoice belongs in this list when at least one of its lines is for a stock product. The
// product type is compared without regard to case, and a missing type counts as PRODUCT. The
// invoice's status plays no part.
TEST_F(DbTest, SalesInvoicesAreThoseWithStockLines) {
    DocsSeed s;
    const Id biz = s.business();
    const Id other = s.business("Other");
    const Id stock = s.product(biz, "Stock");
    const Id lower = s.product(biz, "Lower", 0, "product");
    const Id untyped = s.product(biz, "Untyped");
    s.connection().exec("UPDATE products_services SET product_type = NULL WHERE id = ?", {untyped});
    const Id service = s.product(biz, "Service", 0, "SERVICE");

    // Two stock lines and a service on one invoice must still give a single row.
    const Id two_lines = s.invoice(biz, "PAID", "2025-01-01", 1, 0, "Two");
    s.line(two_lines, stock, 1);
    s.line(two_lines, stock, 2);
    s.line(two_lines, service, 1);
    // Without any stock line the invoice stays out, so its id must not turn up below.
    const Id services_only = s.invoice(biz, "PAID");
    s.line(services_only, service, 1);
    const Id draft_lower = s.invoice(biz, "DRAFT", "2025-01-02", 1, 0, "Lower");
    s.line(draft_lower, lower, 1);
    const Id null_type = s.invoice(biz, "CANCELLED", "2025-01-03", 1, 0, "Null");
    s.line(null_type, untyped, 1);
    // This one has a stock line but belongs to another business, so it tests the filter on the
    // owner.
    s.line(s.invoice(other, "PAID"), stock, 1);

    const auto rows = db::fetch_sales_invoices(biz);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (db::Row{null_type, "Null", "2025-01-03"}));
    EXPECT_EQ(rows[1][db::sales_invoice_col::ID].to_int(), draft_lower);
    EXPECT_EQ(rows[2][db::sales_invoice_col::ID].to_int(), two_lines);
    (void)services_only;
}

// Invoices of several businesses (one gone) with lines stored interleaved: stock, lower-case,
// untyped and service products, a product that was deleted, invoices without lines, numbers
// given to some, long names and WhatsApp columns set on a few. Both lists are, row for row
// and type for type, what one join over the same tables gives.
TEST_F(DbTest, InvoiceListsOnAMixedShopMatchTheJoin) {
    DocsSeed s;
    auto& c = s.connection();
    const Id biz = s.business("Asha General Stores and Medicals");
    const Id branch = s.business("B");
    const Id gone = s.business("Closed");
    const std::vector<Id> products = {s.product(biz, "Stock"), s.product(biz, "Lower", 0, "product"),
                                      s.product(biz, "Untyped"), s.product(biz, "Service", 0, "SERVICE"),
                                      s.product(branch, "Deleted")};
    c.exec("UPDATE products_services SET product_type = NULL WHERE id = ?", {products[2]});
    std::vector<Id> invoices;
    for (int i = 0; i < 40; ++i) {
        // The test for 3 wins over the one for 7, so 0 and 21 go to the branch. The closed
        // business gets i = 7, 14, 28 and 35, four invoices in all.
        const Id owner = i % 3 == 0 ? branch : (i % 7 == 0 ? gone : biz);
        const Id inv = s.invoice(owner, i % 5 == 0 ? "DRAFT" : "PAID", "2025-0" + std::to_string(1 + i % 9) + "-15", 1,
                                 12.5 * i, i % 4 == 0 ? "Customer with a rather long name " + std::to_string(i)
                                                      : "C" + std::to_string(i));
        invoices.push_back(inv);
        // Multiples of 6 receive a number of their own; the others have to be listed under their
        // id.
        if (i % 6 == 0) c.exec("UPDATE invoices SET invoice_number = ? WHERE id = ?", {"SMG/25-26/" + std::to_string(i), inv});
        if (i % 9 == 0) db::update_invoice_whatsapp(inv, "SENT", "wamid." + std::to_string(i), "2025-03-09 11:00:00");
    }
    // A fixed seed with this standard generator gives the same picks on each run, so a failure can
    // be repeated.
    std::minstd_rand pick(11);
    for (int n = 0; n < 120; ++n) {
        const Id inv = invoices[pick() % 34];  // the last six invoices keep no lines
        // The product is picked without regard to the invoice's owner, so the sales list must go
        // by the business of the invoice, not that of the product.
        s.line(inv, products[pick() % products.size()], 1);
    }
    // Both deletions come after the lines are in place, so the lists have to cope with lines whose
    // product is gone and invoices whose business is gone.
    c.exec("DELETE FROM products_services WHERE id = ?", {products[4]});
    c.exec("DELETE FROM businesses WHERE id = ?", {gone});

    // The reference query states the rules in one place: an inner join drops invoices without a
    // business, and COALESCE shows the id where no number was given.
    EXPECT_EQ(db::fetch_invoices(),
              c.query("SELECT i.id, b.name, i.customer_name, i.total_amount, i.invoice_date, i.status, "
                      "i.whatsapp_status, i.whatsapp_sent_at, COALESCE(i.invoice_number, CAST(i.id AS TEXT)) "
                      "FROM invoices i JOIN businesses b ON b.id = i.business_id ORDER BY i.id DESC"));
    for (const Id owner : {biz, branch, gone}) {
        SCOPED_TRACE(owner);
        const db::Rows rows = db::fetch_sales_invoices(owner);
        // EXISTS yields an invoice once however many stock lines it has; a plain join to the lines
        // would repeat it.
        EXPECT_EQ(rows, c.query("SELECT i.id, i.customer_name, i.invoice_date FROM invoices i WHERE i.business_id = ? "
                                "AND EXISTS (SELECT 1 FROM invoice_items ii JOIN products_services ps "
                                "ON ps.id = ii.product_service_id WHERE ii.invoice_id = i.id "
                                "AND UPPER(COALESCE(ps.product_type, 'PRODUCT')) = 'PRODUCT') ORDER BY i.id DESC",
                                {owner}));
        // Two empty results would also compare equal, so the businesses still present must return
        // something.
        if (owner != gone) {
            EXPECT_FALSE(rows.empty());
        }
    }
    // 40 invoices less the four of the closed business leave 36.
    EXPECT_EQ(db::fetch_invoices().size(),
              static_cast<size_t>(c.scalar("SELECT COUNT(*) FROM invoices WHERE business_id <> ?", {gone}).to_int()));
}

TEST_F(DbTest, WhatsappColumnsAreWrittenTogether) {
    DocsSeed s;
    const Id inv = s.invoice(s.business());
    // Reads the four columns afresh on each call, so every check below sees what the update just
    // before it stored.
    auto cols = [&] {
        return *s.connection().query_one(
            "SELECT whatsapp_status, whatsapp_id, whatsapp_sent_at, whatsapp_last_error FROM invoices WHERE id = ?",
            {inv});
    };
    db::update_invoice_whatsapp(inv, "FAILED", std::nullopt, "2025-01-01 10:00:00", "timeout");
    EXPECT_EQ(cols(), (db::Row{"FAILED", nullptr, "2025-01-01 10:00:00", "timeout"}));
    // Arguments left out are written as NULL, not skipped. The earlier time and "timeout" must
    // vanish, or a pending message would still show an old error.
    db::update_invoice_whatsapp(inv, "PENDING");
    EXPECT_EQ(cols(), (db::Row{"PENDING", nullptr, nullptr, nullptr}));
    db::update_invoice_whatsapp(inv, "SENT", "id-7", "2025-01-01 10:05:00");
    EXPECT_EQ(cols(), (db::Row{"SENT", "id-7", "2025-01-01 10:05:00", nullptr}));
}

TEST_F(DbTest, PaymentDetailsOnlyForTheFourDocumentTables) {
    DocsSeed s;
    const Id biz = s.business();
    const Id inv = s.invoice(biz);
    const Id pur = s.purchase(biz);
    const Id sr = db::create_sales_return(biz, "C", "2025-01-01", 1, 0, 1, inv, "Cash", std::nullopt, "Damage", "");
    const Id pr = db::create_purchase_return(biz, "V", "2025-01-01", 1, 0, 1, pur, "Cash", std::nullopt, "Damage", "");
    // Pairs each permitted table with a document of its own, because the same call is made on all
    // four.
    const std::pair<const char*, Id> tables[] = {
        {"invoices", inv}, {"purchases", pur}, {"sales_returns", sr}, {"purchase_returns", pr}};
    for (const auto& [table, id] : tables) {
        SCOPED_TRACE(table);
        db::update_payment_details(table, id, "Online", 9);
        auto row = s.connection().query_one(
            std::string("SELECT payment_mode, bank_account_id FROM ") + table + " WHERE id = ?", {id});
        EXPECT_EQ(*row, (db::Row{"Online", 9}));
        // An empty bank account has to overwrite the 9 with NULL when the document goes back to
        // Cash.
        db::update_payment_details(table, id, "Cash", std::nullopt);
        row = s.connection().query_one(
            std::string("SELECT payment_mode, bank_account_id FROM ") + table + " WHERE id = ?", {id});
        EXPECT_EQ(*row, (db::Row{"Cash", nullptr}));
    }
    // A table name cannot be a bound parameter, so it has to match one of the four exactly.
    // "Invoices" is refused as well, although SQLite itself ignores case in table names.
    for (const char* bad : {"expenses", "Invoices", "invoices SET status = 'X' --", "invoices; DROP TABLE invoices"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(db::update_payment_details(bad, inv, "Online", 1), db::Error);
        auto c = db::get_connection();
        // The form that takes an open connection must refuse the same names as the one that does
        // not.
        EXPECT_THROW(db::update_payment_details(c, bad, inv, "Online", 1), db::Error);
    }
    // The refused calls left the data alone: the invoice is still there and its status is not X.
    EXPECT_EQ(s.count("invoices"), 1);
    EXPECT_EQ(db::fetch_invoice_status(inv), "PAID");
}

TEST_F(DbTest, DeleteInvoiceRemovesItsLinesAndLeavesStock) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Pen");
    const Id b = s.batch(s.purchase(biz), prod, 10);
    const Id draft = s.invoice(biz, "DRAFT");
    const Id keep = s.invoice(biz, "PAID");
    s.line(draft, prod, 3, 10, 0, b);
    s.line(draft, prod, 1, 10, 0, b);
    s.line(keep, prod, 2, 10, 0, b);
    // The draft's lines reserve 3 + 1, so 6 of the 10 are available. The paid invoice's line of 2
    // was added directly, with no stock draw, and does not count as a reservation.
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(b), 6);

    db::delete_invoice(draft);
    EXPECT_EQ(db::fetch_invoice_status(draft), std::nullopt);
    // Both lines of the draft go with it, and the single line of the other invoice stays.
    EXPECT_EQ(s.count("invoice_items"), 1);
    EXPECT_EQ(db::fetch_invoice_status(keep), "PAID");
    // A draft had drawn nothing, so deleting it gives nothing back; only the reservation ends,
    // which lifts the available quantity from 6 to 10.
    EXPECT_DOUBLE_EQ(s.remaining(b), 10);
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(b), 10);
}

TEST_F(DbTest, HeaderAndLinesReadBackForEditing) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Pen", 0, "PRODUCT", true, "P1");
    const Id b = s.batch(s.purchase(biz), prod, 10);
    auto c = db::get_connection();
    // The calls that take the connection do not commit by themselves here; header, line and total
    // become permanent together at commit().
    db::Transaction tx(c);
    const Id inv =
        db::create_invoice_header(c, biz, "Meena", "Lake Rd", "2025-07-01", "DRAFT", "Online", 2, 5, 1, "29");
    // 2 x 10 less 5 % is 19, and the caller stores that same figure as the total in a separate
    // step.
    db::add_invoice_item(c, inv, prod, 2, 10, 5.0, b);
    db::set_invoice_total(c, inv, 19);
    tx.commit();

    const std::string shown = std::to_string(inv);  // no number: created without save_invoice
    EXPECT_EQ(*db::fetch_invoice_header(inv),
              (db::Row{biz, "Meena", "2025-07-01", "DRAFT", "Online", 2, "Lake Rd", "29", shown}));
    const auto lines = db::fetch_invoice_lines(inv);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (db::Row{"Pen", "P1", 2.0, 10.0, 5.0, 19.0, b, prod}));
    // The header used for editing lacks these columns, so they are read directly. The due date
    // equals the invoice date, the one date that was passed.
    auto row = c.query_one("SELECT due_date, total_amount, party_id, gst_applicable FROM invoices WHERE id = ?", {inv});
    EXPECT_EQ(*row, (db::Row{"2025-07-01", 19.0, 5, 1}));

    // tx is still in scope but already committed, so the same connection can begin another
    // transaction.
    db::Transaction tx2(c);
    // The update replaces the whole header: the empty bank account clears the stored 2 instead of
    // keeping it.
    db::update_invoice_header(c, inv, biz, "Meena K", "New Rd", "2025-07-02", "PAID", "Cash", std::nullopt, 5, 0,
                              "27");
    // Removing the lines is a separate step that leaves the header in place, as an edit needs
    // before it adds the new ones.
    db::delete_invoice_items(c, inv);
    tx2.commit();
    EXPECT_EQ(*db::fetch_invoice_header(inv),
              (db::Row{biz, "Meena K", "2025-07-02", "PAID", "Cash", nullptr, "New Rd", "27", shown}));
    EXPECT_TRUE(db::fetch_invoice_lines(inv).empty());
    EXPECT_FALSE(db::fetch_invoice_header(9999));
}

namespace {

// One line of a sale for save_paid_sale(). The batch is named explicitly, and the quantity is
// drawn from that batch alone.
struct SaleLine {
    Id product;
    double qty;
    Id batch;
};

// A paid sale composed of internal forms: header, lines and stock draws commit together or
// not at all. Returns the invoice id; throws when a batch holds too little.
Id save_paid_sale(Id business, const std::vector<SaleLine>& lines) {
    auto c = db::get_connection();
    db::Transaction tx(c);
    // The header goes first because the lines need its id; the total is not known yet and follows
    // after the loop.
    const Id inv = db::create_invoice_header(c, business, "Walk-in", "", "2025-08-01", db::INVOICE_PAID, "Cash",
                                             std::nullopt, std::nullopt, 1);
    double total = 0;
    for (const auto& l : lines) {
        db::add_invoice_item(c, inv, l.product, l.qty, 10, 0.0, l.batch);
        total += l.qty * 10;
        // A shortage comes back as false, not as an exception. Without the throw the loop would
        // carry on and commit a line whose stock was never taken. Leaving before commit() makes tx
        // roll back what was written so far.
        if (!db::allocate_stock_from_batch(c, l.batch, l.qty)) throw db::Error("Unable to allocate stock.");
    }
    db::set_invoice_total(c, inv, total);
    tx.commit();
    return inv;
}

}  // namespace

TEST_F(DbTest, AWholeSaleCommitsTogetherOrRollsBackOnAShortage) {
    DocsSeed s;
    const Id biz = s.business();
    const Id a = s.product(biz, "A");
    const Id b = s.product(biz, "B");
    const Id p = s.purchase(biz);
    const Id ba = s.batch(p, a, 5);
    const Id bb = s.batch(p, b, 2);
    // Sets the products' stored stock figures from their batches before the sale, so that A starts
    // at 5 and a change can be measured.
    db::update_stock_qty(a);
    db::update_stock_qty(b);

    // A's 4 fit into 5 and are drawn first; B then needs 3 and has 2. The failure therefore comes
    // when the header, both lines and one draw are already written.
    EXPECT_THROW(save_paid_sale(biz, {{a, 4, ba}, {b, 3, bb}}), db::Error);
    EXPECT_EQ(s.count("invoices"), 0);
    EXPECT_EQ(s.count("invoice_items"), 0);
    EXPECT_DOUBLE_EQ(s.remaining(ba), 5);  // the first draw was rolled back with the rest
    EXPECT_DOUBLE_EQ(s.stock_qty(a), 5);
    // The product list must agree with the batches after the rollback, so the stored stock figure
    // has to be undone as well.
    EXPECT_DOUBLE_EQ(db::fetch_products(biz)[0][db::product_col::STOCK_QTY].to_double(), 5);

    // The same sale with B lowered to 2 goes through and uses up that batch exactly.
    const Id inv = save_paid_sale(biz, {{a, 4, ba}, {b, 2, bb}});
    EXPECT_EQ(db::fetch_invoice_status(inv), "PAID");
    EXPECT_EQ(db::fetch_invoice_lines(inv).size(), 2u);
    // A keeps 5 - 4 = 1 and B 2 - 2 = 0. The product's stock and the product list must both show
    // A's new figure.
    EXPECT_DOUBLE_EQ(s.remaining(ba), 1);
    EXPECT_DOUBLE_EQ(s.remaining(bb), 0);
    EXPECT_DOUBLE_EQ(s.stock_qty(a), 1);
    EXPECT_DOUBLE_EQ(db::fetch_products(biz)[0][db::product_col::STOCK_QTY].to_double(), 1);
}
