// The purchase save as one store operation: new bills, edits that replace or keep the lines,
// the refusals that write nothing, and a failure at any step leaving nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "db/db.h"
#include "db/purchase_save.h"
#include "docs_seed.h"
#include "support/test_env.h"

using test_support::DbTest;
using test_support::DocsSeed;
using Id = std::int64_t;

namespace {

// Derives the three amounts from quantity, cost and tax rate, so a line is consistent in itself: 4
// at 150 with 18 percent gives 600, 108 and 708. The selling price has no part in them.
db::PurchaseSaveLine line(Id product, double qty, double cost, double sell, const std::string& batch,
                          const std::string& expiry = "", double tax = 18) {
    db::PurchaseSaveLine l;
    l.product_id = product;
    l.quantity = qty;
    l.price = cost;
    l.sell_price = sell;
    l.tax_rate = tax;
    l.amount = qty * cost;
    l.tax_amount = l.amount * tax / 100;
    l.total = l.amount + l.tax_amount;
    l.batch_no = batch;
    l.expiry_date = expiry;
    return l;
}

// Builds the header of a new bill; a test turns it into an edit by setting purchase_id. The totals
// are constants and are not worked out from the lines: 1000 + 180 - 118 = 1062 fits a bill of 4 at
// 150 and 1 at 400, and tests that attach other lines keep the same figures.
db::PurchaseSaveRequest request(Id business, const std::string& vendor = "Fresh Farms") {
    db::PurchaseSaveRequest rq;
    rq.business_id = business;
    rq.vendor_name = vendor;
    rq.purchase_date = "2026-01-15";
    rq.status = "PENDING";
    rq.credit_days = 30;
    rq.due_date = "2026-02-14";
    rq.discount_percent = 10;
    rq.subtotal = 1000;
    rq.tax_total = 180;
    rq.discount_amount = 118;
    rq.total_amount = 1062;
    rq.payment_mode = "Cash";
    return rq;
}

// Everything a failed save must leave as it was.
struct Snapshot {
    // One text per table. For products just the id and the stock quantity are held, so other
    // product columns are outside the comparison.
    std::string purchases, lines, parties, stock;
    // The defaulted comparison takes in a newly added field by itself, but snapshot() has to fill
    // that field too.
    bool operator==(const Snapshot&) const = default;
};

// Ends each value with a bar and each row with a newline, so a value that moves to another column
// or row changes the text. A query that can return several rows needs an ORDER BY, or equal data
// could give different texts.
std::string dump(db::Connection& c, const std::string& sql) {
    std::string out;
    for (const auto& r : c.query(sql)) {
        for (const auto& v : r) out += v.to_text() + "|";
        out += "\n";
    }
    return out;
}

// Reads through the connection it is given. Inside an open transaction that connection sees its
// own uncommitted rows, which the test with a caller's transaction depends on.
Snapshot snapshot(db::Connection& c) {
    return {dump(c, "SELECT * FROM purchases ORDER BY id"), dump(c, "SELECT * FROM purchase_items ORDER BY id"),
            dump(c, "SELECT * FROM parties ORDER BY id"),
            dump(c, "SELECT id, stock_qty FROM products_services ORDER BY id")};
}

Snapshot snapshot(DocsSeed& s) { return snapshot(s.connection()); }

// Clears the hook in the destructor, so it also goes when a failed ASSERT returns early or an
// exception leaves the test. A hook left behind would fire in later tests and refer to local
// variables that no longer exist.
struct HookGuard {
    ~HookGuard() { db::set_purchase_save_hook({}); }
};

}  // namespace

TEST_F(DbTest, NewPurchaseWritesHeaderVendorLinesAndStock) {
    DocsSeed s;
    const Id biz = s.business();
    const Id rice = s.product(biz, "Rice", 18);
    const Id dal = s.product(biz, "Dal", 18);

    // The spaces around the name are deliberate: the party must be found and stored without them.
    auto rq = request(biz, "  Fresh Farms ");
    rq.payment_mode = "Online";
    rq.bank_account_id = 3;
    // The second line has a selling price of 0 and no expiry date, so both must be accepted, and
    // the missing date reads back as empty text.
    rq.lines = {line(rice, 4, 150, 180, "R1", "2026-12-31"), line(dal, 1, 400, 0, "D1")};
    const auto r = db::save_purchase(rq);
    // Fatal on purpose, because everything below reads the bill by the returned id.
    ASSERT_EQ(r.outcome, db::PurchaseSaveOutcome::Saved);

    const auto head = db::fetch_purchase_detail(r.purchase_id);
    ASSERT_TRUE(head);
    EXPECT_EQ((*head)[db::purchase_detail_col::BUSINESS_ID].to_int(), biz);
    EXPECT_EQ((*head)[db::purchase_detail_col::PURCHASE_DATE].to_text(), "2026-01-15");
    EXPECT_EQ((*head)[db::purchase_detail_col::STATUS].to_text(), "PENDING");
    EXPECT_EQ((*head)[db::purchase_detail_col::CREDIT_DAYS].to_int(), 30);
    EXPECT_EQ((*head)[db::purchase_detail_col::DUE_DATE].to_text(), "2026-02-14");
    EXPECT_DOUBLE_EQ((*head)[db::purchase_detail_col::DISCOUNT_PERCENT].to_double(), 10);
    EXPECT_EQ((*head)[db::purchase_detail_col::PAYMENT_MODE].to_text(), "Online");
    EXPECT_EQ((*head)[db::purchase_detail_col::BANK_ACCOUNT_ID].to_int(), 3);
    auto& c = s.connection();
    const auto totals = c.query_one("SELECT subtotal, tax_total, discount_amount, total_amount, party_id FROM "
                                    "purchases WHERE id = ?",
                                    {r.purchase_id});
    EXPECT_DOUBLE_EQ((*totals)[3].to_double(), 1062);
    const auto vendor = db::fetch_party_by_name("VENDOR", "Fresh Farms");
    ASSERT_TRUE(vendor);
    // The bill must point at the very party the name lookup finds, not just carry the same name.
    EXPECT_EQ((*totals)[4].to_int(), (*vendor)[db::party_col::ID].to_int());
    EXPECT_EQ((*vendor)[db::party_col::NAME].to_text(), "Fresh Farms");  // the name alone, trimmed

    const auto items = db::fetch_purchase_items(r.purchase_id);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0][db::purchase_item_col::PRODUCT_NAME].to_text(), "Rice");
    EXPECT_EQ(items[0][db::purchase_item_col::BATCH_NO].to_text(), "R1");
    EXPECT_EQ(items[0][db::purchase_item_col::EXPIRY_DATE].to_text(), "2026-12-31");
    // 4 at 150 is 600, and 18 percent tax adds 108.
    EXPECT_DOUBLE_EQ(items[0][db::purchase_item_col::TOTAL].to_double(), 708);
    EXPECT_EQ(items[1][db::purchase_item_col::EXPIRY_DATE].to_text(), "");
    EXPECT_DOUBLE_EQ(s.stock_qty(rice), 4);
    EXPECT_DOUBLE_EQ(s.stock_qty(dal), 1);
    EXPECT_DOUBLE_EQ(db::fetch_purchase_item_remaining_qty(r.purchase_id, rice), 4);

    // A second bill from the same vendor reuses the party.
    auto again = request(biz, "FRESH FARMS");
    // The name differs from the stored one in letter case alone. A lookup that minded case would
    // create a second vendor and the count below would be 2.
    again.lines = {line(rice, 1, 150, 180, "R2")};
    ASSERT_EQ(db::save_purchase(again).outcome, db::PurchaseSaveOutcome::Saved);
    EXPECT_EQ(db::fetch_parties("VENDOR", false).size(), 1u);
    EXPECT_DOUBLE_EQ(s.stock_qty(rice), 5);
}

TEST_F(DbTest, EditingReplacesUntouchedLinesWithNewBatches) {
    DocsSeed s;
    const Id biz = s.business();
    const Id rice = s.product(biz, "Rice", 18);
    const Id dal = s.product(biz, "Dal", 18);
    auto rq = request(biz);
    rq.lines = {line(rice, 4, 150, 180, "R1"), line(dal, 2, 100, 120, "D1")};
    const Id id = db::save_purchase(rq).purchase_id;
    // Ordered by id, so the second row holds the highest old id. The lowest new id must exceed it,
    // which rules out that either line was kept.
    const auto old_ids = s.connection().query("SELECT id FROM purchase_items ORDER BY id");

    // Only the selling price of the second line changes, yet every line becomes a new batch.
    auto edit = request(biz, "Other Vendor");
    edit.purchase_id = id;
    edit.status = "PAID";
    edit.lines = {line(rice, 4, 150, 180, "R1"), line(dal, 2, 100, 125, "D1")};
    const auto r = db::save_purchase(edit);
    ASSERT_EQ(r.outcome, db::PurchaseSaveOutcome::Saved);
    EXPECT_EQ(r.purchase_id, id);
    // Tells a replacement apart from a save that found the lines unchanged. One changed selling
    // price, 120 to 125, is enough to replace both lines.
    EXPECT_FALSE(r.lines_kept);
    EXPECT_EQ((*db::fetch_purchase_detail(id))[db::purchase_detail_col::VENDOR_NAME].to_text(), "Other Vendor");
    EXPECT_EQ((*db::fetch_purchase_detail(id))[db::purchase_detail_col::STATUS].to_text(), "PAID");
    const auto new_ids = s.connection().query("SELECT id FROM purchase_items ORDER BY id");
    ASSERT_EQ(new_ids.size(), 2u);
    EXPECT_GT(new_ids[0][0].to_int(), old_ids[1][0].to_int());  // new batches
    EXPECT_DOUBLE_EQ(s.stock_qty(rice), 4);  // same quantities: same totals
    EXPECT_DOUBLE_EQ(s.stock_qty(dal), 2);

    // Dropping a product from the bill takes its stock away; a changed quantity follows.
    edit.lines = {line(rice, 6, 150, 180, "R1")};
    ASSERT_EQ(db::save_purchase(edit).outcome, db::PurchaseSaveOutcome::Saved);
    EXPECT_DOUBLE_EQ(s.stock_qty(rice), 6);
    // Dal is no longer in the request, so the save has to rewrite the stock of the products on the
    // removed lines as well as of those on the new ones.
    EXPECT_DOUBLE_EQ(s.stock_qty(dal), 0);
    EXPECT_EQ(db::fetch_purchase_items(id).size(), 1u);
}

TEST_F(DbTest, EditingWithoutReplacingKeepsLinesAndStock) {
    DocsSeed s;
    const Id biz = s.business();
    const Id rice = s.product(biz, "Rice", 18);
    const Id p = s.purchase(biz);
    // With 9 of 10 left, a replacement of this line would be refused as drawn on. The edit goes
    // through because it leaves the lines alone.
    const Id batch = s.batch(p, rice, 10, "", 9);  // one unit sold
    // Brings the stored stock quantity in line with the seeded batch, so that the 9 checked at the
    // end is a value the edit could have disturbed.
    db::update_stock_qty(rice);
    const std::string lines_before = dump(s.connection(), "SELECT * FROM purchase_items");

    auto edit = request(biz, "Renamed");
    edit.purchase_id = p;
    // With this off, the request's lines count for nothing, even though 99 units at a cost of 1
    // differ from the stored line in every number.
    edit.replace_lines = false;
    edit.lines = {line(rice, 99, 1, 1, "X")};  // ignored
    ASSERT_EQ(db::save_purchase(edit).outcome, db::PurchaseSaveOutcome::Saved);
    EXPECT_EQ((*db::fetch_purchase_detail(p))[db::purchase_detail_col::VENDOR_NAME].to_text(), "Renamed");
    EXPECT_EQ(dump(s.connection(), "SELECT * FROM purchase_items"), lines_before);
    EXPECT_DOUBLE_EQ(s.remaining(batch), 9);
    EXPECT_DOUBLE_EQ(s.stock_qty(rice), 9);
}

namespace {

// An edit is read back as the form reads it: every number through to_double, every text
// through to_text, the product by its id.
std::vector<db::PurchaseSaveLine> stored_lines(DocsSeed& s, Id purchase) {
    std::vector<db::PurchaseSaveLine> out;
    // The columns stand in the order of the fields of PurchaseSaveLine, which are filled by
    // position. Two swapped prices would still compile. Ordering by id returns the lines as they
    // were saved, and that matters because a changed order counts as a change.
    for (const auto& r : s.connection().query(
             "SELECT product_service_id, quantity, price, sell_price, tax_rate, amount, tax_amount, total, batch_no, "
             "expiry_date FROM purchase_items WHERE purchase_id = ? ORDER BY id",
             {purchase}))
        out.push_back({r[0].to_int(), r[1].to_double(), r[2].to_double(), r[3].to_double(), r[4].to_double(),
                       r[5].to_double(), r[6].to_double(), r[7].to_double(), r[8].to_text(), r[9].to_text()});
    return out;
}

}  // namespace

TEST_F(DbTest, AnEditWithTheStoredLinesKeepsItsBatchesWhileADraftReservesOne) {
    DocsSeed s;
    const Id biz = s.business();
    const Id rice = s.product(biz, "Rice", 18);
    const Id dal = s.product(biz, "Dal", 12.5);
    // Numbers without a short decimal form, as divided costs and fractional quantities give.
    auto rq = request(biz);
    // 0.1 + 0.2 is stored as the double just above 0.3, and 100.0 / 3 has no exact form. A
    // comparison through rounded text could take different values for equal or equal values for
    // different.
    rq.lines = {line(rice, 4, 100.0 / 3, 180, "R1", "2026-12-31"), line(dal, 2.675, 0.1 + 0.2, 0.7, "D1", "", 12.5)};
    const Id id = db::save_purchase(rq).purchase_id;
    auto& c = s.connection();
    // Lines are written in the order of the request, so the lowest id of the bill is the rice
    // batch.
    const Id rice_batch = c.scalar("SELECT MIN(id) FROM purchase_items WHERE purchase_id = ?", {id}).to_int();
    // A sales return put one unit back into the rice batch, and a draft reserves two of it.
    c.exec("UPDATE purchase_items SET remaining_qty = 5 WHERE id = ?", {rice_batch});
    // The UPDATE above bypasses the store's functions, so the product's stock quantity has to be
    // recalculated here to follow the 5.
    db::update_stock_qty(rice);
    const Id draft = s.invoice(biz, "DRAFT");
    s.line(draft, rice, 2, 200, 0, rice_batch);
    const std::string batches_before = dump(c, "SELECT * FROM purchase_items ORDER BY id");
    // The draft reserves without taking: 5 units remain in the batch, 2 are spoken for, and 3 are
    // available.
    ASSERT_DOUBLE_EQ(db::fetch_batch_available(rice_batch), 3);

    // Paid today with a new due date, vendor and discount; the lines as the form loaded them.
    auto edit = request(biz, "Fresh Farms Ltd");
    edit.purchase_id = id;
    edit.status = "PAID";
    edit.credit_days = 0;
    edit.due_date = "2026-01-20";
    edit.discount_percent = 5;
    // Five percent of 1180 is 59, which leaves 1121.
    edit.discount_amount = 59;
    edit.total_amount = 1121;
    edit.lines = stored_lines(s, id);
    const auto r = db::save_purchase(edit);
    ASSERT_EQ(r.outcome, db::PurchaseSaveOutcome::Saved);
    // Shows that the save took the branch that keeps the rows. That is why the draft does not stop
    // it and no draft ids are returned.
    EXPECT_TRUE(r.lines_kept);
    EXPECT_TRUE(r.draft_invoice_ids.empty());

    const auto head = *db::fetch_purchase_detail(id);
    EXPECT_EQ(head[db::purchase_detail_col::VENDOR_NAME].to_text(), "Fresh Farms Ltd");
    EXPECT_EQ(head[db::purchase_detail_col::STATUS].to_text(), "PAID");
    EXPECT_EQ(head[db::purchase_detail_col::CREDIT_DAYS].to_int(), 0);
    EXPECT_EQ(head[db::purchase_detail_col::DUE_DATE].to_text(), "2026-01-20");
    EXPECT_DOUBLE_EQ(head[db::purchase_detail_col::DISCOUNT_PERCENT].to_double(), 5);
    EXPECT_DOUBLE_EQ(c.scalar("SELECT total_amount FROM purchases WHERE id = ?", {id}).to_double(), 1121);
    // The same rows: ids, remaining quantities (the returned unit too), everything.
    EXPECT_EQ(dump(c, "SELECT * FROM purchase_items ORDER BY id"), batches_before);
    EXPECT_DOUBLE_EQ(s.stock_qty(rice), 5);
    EXPECT_DOUBLE_EQ(s.stock_qty(dal), 2.675);
    // The draft still names its batch and still holds its two units there.
    EXPECT_EQ(c.scalar("SELECT purchase_item_id FROM invoice_items WHERE invoice_id = ?", {draft}).to_int(),
              rice_batch);
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(rice_batch), 3);
    EXPECT_EQ(db::fetch_draft_invoices_using_purchase(id), std::vector<Id>{draft});

    // Any real change to the lines is a replacement, which the draft still refuses.
    struct Change {
        const char* what;
        // Alters a fresh copy of the stored lines in place, so each case differs from the stored
        // bill by its own change alone.
        std::function<void(std::vector<db::PurchaseSaveLine>&)> apply;
    };
    // The comparison has no tolerance: nextafter moves the quantity by the smallest step a double
    // allows, and a cost of 0.3 lies one such step below the stored 0.1 + 0.2. Order and number of
    // lines count too, and an empty list is a replacement, not a request to keep the lines.
    const Change changes[] = {
        {"product", [&](auto& ls) { ls[0].product_id = dal; }},
        {"quantity", [](auto& ls) { ls[1].quantity = std::nextafter(ls[1].quantity, 10.0); }},
        {"cost", [](auto& ls) { ls[1].price = 0.3; }},
        {"sell price", [](auto& ls) { ls[0].sell_price = 180.5; }},
        {"tax rate", [](auto& ls) { ls[1].tax_rate = 12; }},
        {"batch number", [](auto& ls) { ls[0].batch_no = "R2"; }},
        {"expiry date", [](auto& ls) { ls[0].expiry_date = ""; }},
        {"order", [](auto& ls) { std::swap(ls[0], ls[1]); }},
        {"a line dropped", [](auto& ls) { ls.pop_back(); }},
        {"a line added", [&](auto& ls) { ls.push_back(line(dal, 1, 10, 12, "D2")); }},
        {"no lines", [](auto& ls) { ls.clear(); }},
    };
    // Taken once before the loop, since each case must leave the same state behind. A write by one
    // case would also fail the cases after it.
    const Snapshot before = snapshot(s);
    for (const auto& ch : changes) {
        auto changed = edit;
        changed.status = "PENDING";
        // Status and vendor change as well, so a header or party written before the refusal would
        // show in the snapshot.
        changed.vendor_name = "Someone Else";
        changed.lines = stored_lines(s, id);
        ch.apply(changed.lines);
        const auto refused = db::save_purchase(changed);
        EXPECT_EQ(refused.outcome, db::PurchaseSaveOutcome::DraftsUseBatches) << ch.what;
        EXPECT_EQ(refused.draft_invoice_ids, std::vector<Id>{draft}) << ch.what;
        EXPECT_EQ(snapshot(s), before) << ch.what;
    }
}

TEST_F(DbTest, AnEditWithTheStoredLinesSavesEvenAfterStockLeftThem) {
    DocsSeed s;
    const Id biz = s.business();
    const Id rice = s.product(biz, "Rice", 18);
    auto rq = request(biz);
    rq.lines = {line(rice, 10, 40, 50, "R1")};
    const Id id = db::save_purchase(rq).purchase_id;
    const Id batch = s.connection().scalar("SELECT id FROM purchase_items WHERE purchase_id = ?", {id}).to_int();
    // Lowers what remains from 10 to 7 and leaves the bought quantity at 10. The comparison with
    // the stored lines looks at the bought quantity, so the sale does not make them count as
    // changed.
    ASSERT_TRUE(db::allocate_stock_from_batch(batch, 3));
    const std::string lines_before = dump(s.connection(), "SELECT * FROM purchase_items");

    // A form opened before the sale still offers the lines; sent back unchanged they stay.
    auto edit = request(biz);
    edit.purchase_id = id;
    edit.status = "PAID";
    edit.lines = stored_lines(s, id);
    const auto r = db::save_purchase(edit);
    ASSERT_EQ(r.outcome, db::PurchaseSaveOutcome::Saved);
    EXPECT_TRUE(r.lines_kept);
    EXPECT_EQ((*db::fetch_purchase_detail(id))[db::purchase_detail_col::STATUS].to_text(), "PAID");
    EXPECT_EQ(dump(s.connection(), "SELECT * FROM purchase_items"), lines_before);
    EXPECT_DOUBLE_EQ(s.stock_qty(rice), 7);

    // 12 is no longer the stored 10, so this is a replacement, and the 3 units already taken from
    // the batch refuse it.
    edit.lines[0].quantity = 12;
    EXPECT_EQ(db::save_purchase(edit).outcome, db::PurchaseSaveOutcome::LinesDrawnOn);
    EXPECT_EQ(dump(s.connection(), "SELECT * FROM purchase_items"), lines_before);
}

TEST_F(DbTest, RefusedReplacementsWriteNothing) {
    DocsSeed s;
    const Id biz = s.business();
    const Id rice = s.product(biz, "Rice", 18);

    // A line drawn on.
    const Id drawn = s.purchase(biz);
    // Bought 10, 9 left: one unit gone is enough to block a replacement.
    s.batch(drawn, rice, 10, "", 9);
    // A batch a draft invoice reserves.
    const Id reserved = s.purchase(biz);
    // Nothing has been taken from this batch. The draft line below, which names it for 2 units, is
    // the sole obstacle, so the outcome differs from that of the other bill.
    const Id batch = s.batch(reserved, rice, 5);
    const Id draft = s.invoice(biz, "DRAFT");
    s.line(draft, rice, 2, 10, 0, batch);
    db::update_stock_qty(rice);
    const Snapshot before = snapshot(s);

    // This vendor does not exist yet. If the save created the party before checking the lines, the
    // snapshot of parties would differ.
    auto edit = request(biz, "New Vendor Name");
    edit.lines = {line(rice, 1, 1, 1, "X")};

    edit.purchase_id = drawn;
    EXPECT_EQ(db::save_purchase(edit).outcome, db::PurchaseSaveOutcome::LinesDrawnOn);
    edit.purchase_id = reserved;
    const auto r = db::save_purchase(edit);
    EXPECT_EQ(r.outcome, db::PurchaseSaveOutcome::DraftsUseBatches);
    // The refusal hands back the ids of the drafts in the way, so a caller can name them.
    EXPECT_EQ(r.draft_invoice_ids, std::vector<Id>{draft});
    edit.purchase_id = 9999;
    EXPECT_EQ(db::save_purchase(edit).outcome, db::PurchaseSaveOutcome::NotFound);
    EXPECT_EQ(snapshot(s), before);  // not even the vendor party

    // Header-only changes stay possible for both.
    edit.replace_lines = false;
    edit.purchase_id = reserved;
    EXPECT_EQ(db::save_purchase(edit).outcome, db::PurchaseSaveOutcome::Saved);
}

// The save calls the hook with the name of each step, and the hook throws at the chosen one.
// Whatever was written up to then has to be undone, including rows of the other tables.
TEST_F(DbTest, AFailureAtAnyStepOfASaveLeavesNothingWritten) {
    DocsSeed s;
    const Id biz = s.business();
    const Id rice = s.product(biz, "Rice", 18);
    const Id dal = s.product(biz, "Dal", 18);
    auto first = request(biz, "Old Vendor");
    first.lines = {line(rice, 4, 150, 180, "R1"), line(dal, 2, 100, 120, "D1")};
    const Id existing = db::save_purchase(first).purchase_id;
    // Declared before any hook is set, so every way out of the loop below clears it.
    HookGuard guard;

    struct Case {
        const char* step;
        int nth;  // fail at the nth call of that step
        bool edit;
        // The default lets the rows for new bills and replacements leave this out.
        bool same_lines = false;  // an edit that keeps the stored lines
    };
    // A higher nth fails after part of the work is done. In an edit, the third line fails when the
    // old lines are gone and two new ones are in. The steps lines_removed and lines_kept belong to
    // the two kinds of edit, so those cases also show which branch the save took.
    const Case cases[] = {
        // A new bill.
        {"party", 1, false},
        {"header", 1, false},
        {"line", 1, false},
        {"line", 2, false},
        {"commit", 1, false},
        // An edit that replaces the lines.
        {"header", 1, true},
        {"lines_removed", 1, true},
        {"line", 1, true},
        {"line", 3, true},
        {"commit", 1, true},
        // An edit that keeps them.
        {"party", 1, true, true},
        {"header", 1, true, true},
        {"lines_kept", 1, true, true},
        {"commit", 1, true, true},
    };
    for (const auto& c : cases) {
        const Snapshot before = snapshot(s);
        int seen = 0;
        // The lambda holds references to this round's case and counter. It is replaced at the
        // start of the next round and cleared after the loop, before the save function could call
        // it again.
        db::set_purchase_save_hook([&](std::string_view step) {
            // The counter moves only when the step name matches, so nth counts calls of that step
            // and not hook calls in general.
            if (step == c.step && ++seen == c.nth) throw db::Error("injected failure");
        });
        auto rq = request(biz, "Brand New Vendor");
        if (c.edit) rq.purchase_id = existing;
        rq.lines = {line(rice, 7, 150, 180, "N1"), line(dal, 3, 100, 120, "N2"), line(rice, 1, 150, 180, "N3")};
        // The lines of the first save equal the stored ones, so the save keeps them. The three
        // lines above would replace them.
        if (c.same_lines) rq.lines = first.lines;
        EXPECT_THROW(db::save_purchase(rq), db::Error) << c.step << ' ' << c.nth;
        // Proves that the step was reached as often as planned. Without this check, an error from
        // some other place would pass for the injected one.
        EXPECT_EQ(seen, c.nth) << c.step;
        EXPECT_EQ(snapshot(s), before) << c.step << ' ' << c.nth << (c.edit ? " edit" : " new")
                                       << (c.same_lines ? " same lines" : "");
        EXPECT_FALSE(db::fetch_party_by_name("VENDOR", "Brand New Vendor")) << c.step;
    }
    // The stock totals the pages read are the stored ones, not a cached copy of the failed save.
    db::set_purchase_save_hook({});
    // 4 is the rice of the first bill, the single save that succeeded. A stock list cached during
    // a failed save would show another number.
    EXPECT_DOUBLE_EQ(db::fetch_products(biz)[0][db::product_col::STOCK_QTY].to_double(), 4);
}

// Inside a caller's transaction (an import saving many bills) a failed save undoes only
// itself: the caller's earlier work stays and its transaction goes on.
TEST_F(DbTest, AFailedSaveInsideACallersTransactionLeavesTheCallersWork) {
    DocsSeed s;
    const Id biz = s.business();
    const Id rice = s.product(biz, "Rice", 18);
    auto first = request(biz, "Old Vendor");
    first.lines = {line(rice, 4, 150, 180, "R1")};
    const Id existing = db::save_purchase(first).purchase_id;
    HookGuard guard;

    struct Case {
        const char* step;
        int nth;
        bool edit;
    };
    // The new bills have to come before the edits. Their expected stock counts on the 4 units of
    // the stored bill, and an edit that succeeds replaces those units for good.
    const Case cases[] = {{"party", 1, false}, {"line", 2, false}, {"commit", 1, false},
                          {"lines_removed", 1, true}, {"line", 1, true}};
    double quantity = 6;  // each case saves other quantities, so an edit always replaces the lines
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.step) + (k.edit ? " edit" : " new"));
        ++quantity;
        auto c = db::get_connection();
        db::Transaction tx(c);
        // A temporary table belongs to this connection, so its row can stand for the caller's own
        // work without touching the tables in the snapshot.
        c.exec("CREATE TEMP TABLE IF NOT EXISTS caller_work (x)");
        c.exec("INSERT INTO caller_work VALUES (1)");
        // Taken through the caller's connection inside the open transaction, and again after the
        // failure, so both readings see the same uncommitted state.
        const Snapshot before = snapshot(c);
        int seen = 0;
        db::set_purchase_save_hook([&](std::string_view step) {
            if (step == k.step && ++seen == k.nth) throw db::Error("injected failure");
        });
        auto rq = request(biz, "Brand New Vendor");
        if (k.edit) rq.purchase_id = existing;
        rq.lines = {line(rice, quantity, 150, 180, "N1"), line(rice, 1, 150, 180, "N2")};
        // This overload works on the caller's connection, so it may undo its own writes but must
        // not end the transaction it was given.
        EXPECT_THROW(db::save_purchase(c, rq), db::Error);
        // If the failed save had rolled back everything, the transaction would be over and the
        // steps below would run outside it.
        ASSERT_TRUE(c.in_transaction());
        EXPECT_EQ(snapshot(c), before);
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM caller_work").to_int(), 1);

        // The same save then succeeds in the same transaction; with the totals left to the
        // caller it names the product, and the caller's rewrite commits with its own work.
        db::set_purchase_save_hook({});
        // Asks the save to write the bill but leave the stock quantities alone. The products
        // concerned come back in stale_stock, which lets a caller that saves many bills rewrite
        // each total once.
        const auto saved = db::save_purchase(c, rq, db::StockTotals::LeftToCaller);
        ASSERT_EQ(saved.outcome, db::PurchaseSaveOutcome::Saved);
        EXPECT_NE(std::find(saved.stale_stock.begin(), saved.stale_stock.end(), rice), saved.stale_stock.end());
        EXPECT_EQ(snapshot(c).stock, before.stock);  // not rewritten by the save itself
        // Has to run before the commit. Otherwise the bill would be stored with a stock quantity
        // that does not match its batches.
        db::update_stock_qty(c, saved.stale_stock);
        tx.commit();
        const double stock = db::fetch_products(biz)[0][db::product_col::STOCK_QTY].to_double();
        // The first new bill has 7 + 1 units on top of the stored 4, so 12. The first edit saves
        // 10 + 1 and its old 4 are gone, so 11.
        EXPECT_DOUBLE_EQ(stock, (k.edit ? 0 : 4) + quantity + 1);
        // Takes the new bill out again, which brings the stock back to 4 for the next case.
        if (!k.edit) db::delete_purchase(saved.purchase_id);  // back to the one stored bill
    }
}

TEST_F(DbTest, EditingOrDeletingABillKeepsTheUnitsCustomersReturnedIntoIt) {
    // 53 in stock from an older bill; a new bill of 10; a customer returns 2, which go into the
    // product's newest batch, the new bill's: 65 in stock.
    struct Case {
        // More than a label: the text is compared below to choose the operation, so rewording a
        // case here means changing the comparison too.
        const char* change;
        double stock;              // after the change
        double older_batch_holds;  // the older bill's batch
    };
    const Case cases[] = {
        {"correct the cost", 65, 53},  // the new line of the bill takes the 2
        {"drop the product from the bill", 55, 55},
        {"delete the bill", 55, 55},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.change);
        DocsSeed s;
        // The change is part of the names, so the rounds, which share one test, each work on a
        // business and products of their own.
        const Id biz = s.business(k.change);
        const Id syrup = s.product(biz, std::string("Syrup ") + k.change, 12);
        const Id soap = s.product(biz, std::string("Soap ") + k.change, 18);
        const Id older = s.batch(s.purchase(biz, "2025-12-01"), syrup, 60, "2027-01-01", 53);
        db::update_stock_qty(syrup);
        auto rq = request(biz);
        rq.lines = {line(syrup, 10, 100, 150, "S1", "2027-06-30")};
        const Id bill = db::save_purchase(rq).purchase_id;
        // Puts the bill's batch at 12 remaining of 10 bought. A remainder above the bought
        // quantity is a valid state that the save and the deletion have to handle.
        ASSERT_TRUE(db::restock_from_return(syrup, 2));
        ASSERT_DOUBLE_EQ(s.stock_qty(syrup), 65);
        // Returned units on top do not make the batch count as drawn on, so the bill may still be
        // deleted.
        ASSERT_TRUE(db::can_delete_purchase(bill));

        if (std::string(k.change) == "delete the bill") {
            db::delete_purchase(bill);
        } else {
            auto edit = request(biz);
            edit.purchase_id = bill;
            edit.lines = {std::string(k.change) == "correct the cost" ? line(syrup, 10, 95, 150, "S1", "2027-06-30")
                                                                      : line(soap, 4, 20, 30, "P1")};
            ASSERT_EQ(db::save_purchase(edit).outcome, db::PurchaseSaveOutcome::Saved);
        }
        EXPECT_DOUBLE_EQ(s.stock_qty(syrup), k.stock);
        EXPECT_DOUBLE_EQ(s.remaining(older), k.older_batch_holds);
        auto& c = s.connection();
        // The stock quantity of the product and the remainders of its batches record the same
        // units. Checking the sum as well catches a total that was rewritten correctly while the
        // returned units were lost from the batches, or the reverse.
        EXPECT_DOUBLE_EQ(c.scalar("SELECT COALESCE(SUM(remaining_qty), 0) FROM purchase_items "
                                  "WHERE product_service_id = ?",
                                  {syrup})
                             .to_double(),
                         k.stock);
    }
}

TEST_F(DbTest, ReturnedUnitsWithNoOtherBatchToGoToRefuseTheChange) {
    DocsSeed s;
    const Id biz = s.business();
    const Id syrup = s.product(biz, "Syrup", 12);
    const Id soap = s.product(biz, "Soap", 18);
    auto rq = request(biz);
    rq.lines = {line(syrup, 10, 100, 150, "S1")};
    const Id bill = db::save_purchase(rq).purchase_id;
    // The bill's line is the only syrup batch, so it holds all 12 units and the 2 returned ones
    // have nowhere else to go.
    ASSERT_TRUE(db::restock_from_return(syrup, 2));
    const Snapshot before = snapshot(s);

    // Caught by hand because the message is checked too. The failure inside the try block reports
    // a deletion that went through.
    try {
        db::delete_purchase(bill);
        ADD_FAILURE() << "the deletion was not refused";
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(),
                     "This bill holds 2 returned units of Syrup, and there is no other batch of it to keep "
                     "them in.");
    }
    EXPECT_EQ(snapshot(s), before);

    auto edit = request(biz);
    edit.purchase_id = bill;
    edit.lines = {line(soap, 4, 20, 30, "P1")};
    // Replacing the syrup with soap removes the same batch and meets the same obstacle. Here the
    // refusal is an exception, unlike drawn-on lines and drafts, which come back as an outcome.
    EXPECT_THROW(db::save_purchase(edit), db::Error);
    EXPECT_EQ(snapshot(s), before);
    // The 10 bought and the 2 returned are still there after both attempts.
    EXPECT_DOUBLE_EQ(s.stock_qty(syrup), 12);
}
