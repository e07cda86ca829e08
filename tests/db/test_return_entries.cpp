// Return entries saved, edited and deleted with their stock move as one store operation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "db/db.h"
#include "docs_seed.h"
#include "support/test_env.h"

using test_support::DbTest;
using test_support::DocsSeed;
using Id = std::int64_t;
using Outcome = db::ReturnSaveOutcome;

namespace {

// Gives each test a seeded business and the helpers around it. Tests build a new return with
// entry() or a change with edit_of(), pass it to the store, then compare batches, stock totals and
// return rows. For refusals and failures they take stock_state() and returns_state() before the
// call and expect equal snapshots after it.
class ReturnEntryTest : public DbTest {
protected:
    // The hook is cleared first so it cannot fire in a later test, and the seed gives up its
    // connection before the base class cleans up.
    void TearDown() override {
        db::set_return_save_hook({});
        seed.reset();
        DbTest::TearDown();
    }

    // Leaves return_id unset, which makes the store create a new return. With the defaults, 2
    // pieces give subtotal 200, tax 36 and total 236.
    db::ReturnEntry entry(Id doc, Id product, double qty, double price = 100, double rate = 18) {
        db::ReturnEntry e;
        e.business_id = biz;
        e.party_name = "Metro Stores";
        e.document_id = doc;
        e.product_id = product;
        e.quantity = qty;
        e.price = price;
        e.tax_rate = rate;
        e.return_date = "2026-05-10";
        e.return_type = "Damage";
        e.reason = "torn";
        e.payment_mode = "Cash";
        return e;
    }
    // Setting return_id turns the entry into an edit. The product is 0 and the document is empty
    // because the store takes both from the saved return. The quantity is the new total of the
    // return, not the difference.
    db::ReturnEntry edit_of(Id return_id, double qty, double price = 100, double rate = 18) {
        db::ReturnEntry e = entry(0, 0, qty, price, rate);
        e.return_id = return_id;
        e.document_id.reset();
        return e;
    }
    // header (subtotal, tax, total) and line (product, quantity) of one return
    db::Row stored(const char* header, const char* items, Id return_id) {
        // Table names cannot be bound as parameters, so they are joined into the text; callers
        // pass literals. A missing return gives an empty row, which fails the comparison instead
        // of dereferencing nothing.
        auto row = seed->connection().query_one(
            std::string("SELECT r.subtotal, r.tax_total, r.total_amount, ri.product_service_id, ri.quantity FROM ") +
                header + " r JOIN " + items + " ri ON ri.return_id = r.id WHERE r.id = ?",
            {return_id});
        return row ? *row : db::Row{};
    }
    // Every batch's remaining quantity and every product's stock total, for "nothing changed".
    db::Rows stock_state() {
        // Ordering by id makes two snapshots comparable row by row.
        auto rows = seed->connection().query("SELECT id, remaining_qty FROM purchase_items ORDER BY id");
        for (auto& r : seed->connection().query("SELECT id, stock_qty FROM products_services ORDER BY id"))
            rows.push_back(r);
        return rows;
    }
    // Takes all columns of the four return tables, so a change to any stored field shows up, not
    // just a change in the number of rows.
    db::Rows returns_state() {
        db::Rows rows;
        for (const char* t : {"sales_returns", "sales_return_items", "purchase_returns", "purchase_return_items"})
            for (auto& r : seed->connection().query(std::string("SELECT * FROM ") + t + " ORDER BY id")) rows.push_back(r);
        return rows;
    }

    // The base class must set up the database before the seed is built on it.
    void SetUp() override {
        DbTest::SetUp();
        seed.emplace();
        biz = seed->business();
    }

    // Optional so that it can be built in SetUp and destroyed in TearDown, not with the fixture
    // object itself.
    std::optional<DocsSeed> seed;
    Id biz = 0;
};

}  // namespace

TEST_F(ReturnEntryTest, SalesReturnRestocksTheNewestBatchAndStoresUnroundedFigures) {
    const Id prod = seed->product(biz, "Kettle", 18);
    const Id old_batch = seed->batch(seed->purchase(biz), prod, 10, "2027-01-01", 4);
    // The newer batch expires earlier and is empty, yet it takes the goods: a return goes by the
    // newest batch, not by the latest expiry or by what is left.
    const Id new_batch = seed->batch(seed->purchase(biz), prod, 10, "2026-01-01", 0);
    const Id inv = seed->invoice(biz);

    const auto r = db::save_sales_return(entry(inv, prod, 2, 100, 18));
    ASSERT_EQ(r.outcome, Outcome::Saved);
    EXPECT_EQ(stored("sales_returns", "sales_return_items", r.return_id), (db::Row{200.0, 36.0, 236.0, prod, 2.0}));
    EXPECT_DOUBLE_EQ(seed->remaining(new_batch), 2);
    EXPECT_DOUBLE_EQ(seed->remaining(old_batch), 4);
    // The total covers both batches: 4 + 2 = 6.
    EXPECT_DOUBLE_EQ(seed->stock_qty(prod), 6);

    // The product has 6 pieces in stock at this point, but on other bills, and those do not count
    // for a return to this one.
    const auto p = db::save_purchase_return(entry(seed->purchase(biz), prod, 3, 12.5, 5));
    ASSERT_EQ(p.outcome, Outcome::ShortStock);  // that bill has no batch of the product
    const Id bill = seed->purchase(biz);
    seed->batch(bill, prod, 10);
    const auto p2 = db::save_purchase_return(entry(bill, prod, 3, 12.5, 5));
    ASSERT_EQ(p2.outcome, Outcome::Saved);
    // 3 at 12.5 is 37.5, and 5 percent of it is 1.875. The tax and the total 39.375 keep their
    // third decimal.
    EXPECT_EQ(stored("purchase_returns", "purchase_return_items", p2.return_id),
              (db::Row{37.5, 1.875, 39.375, prod, 3.0}));
}

TEST_F(ReturnEntryTest, SalesReturnOfANeverPurchasedProductStoresNothing) {
    const Id prod = seed->product(biz, "Ghost");
    // With no batch to put the goods into, the save is refused, and neither a header nor a line
    // may stay behind.
    EXPECT_EQ(db::save_sales_return(entry(seed->invoice(biz), prod, 1)).outcome, Outcome::NoBatch);
    EXPECT_EQ(seed->count("sales_returns"), 0);
    EXPECT_EQ(seed->count("sales_return_items"), 0);
}

TEST_F(ReturnEntryTest, SalesEditMovesTheDifferenceNearestExpiryFirst) {
    const Id prod = seed->product(biz, "Syrup");
    const Id later = seed->batch(seed->purchase(biz), prod, 10, "2028-01-01", 3);
    const Id sooner = seed->batch(seed->purchase(biz), prod, 10, "2027-01-01", 3);  // newest: takes the returns
    const Id inv = seed->invoice(biz);
    const Id r = db::save_sales_return(entry(inv, prod, 2)).return_id;
    EXPECT_DOUBLE_EQ(seed->remaining(sooner), 5);

    // Going from 2 to 5 moves the difference of 3 into the newest batch: 5 + 3 = 8.
    ASSERT_EQ(db::save_sales_return(edit_of(r, 5)).outcome, Outcome::Saved);
    EXPECT_DOUBLE_EQ(seed->remaining(sooner), 8);
    // Going from 5 to 1 takes 4 pieces out again, now chosen by expiry date. The other batch could
    // not have covered this with its 3.
    ASSERT_EQ(db::save_sales_return(edit_of(r, 1)).outcome, Outcome::Saved);
    EXPECT_DOUBLE_EQ(seed->remaining(sooner), 4);  // 4 taken from the batch expiring first
    EXPECT_DOUBLE_EQ(seed->remaining(later), 3);
    EXPECT_DOUBLE_EQ(seed->stock_qty(prod), 7);
    // The edit rewrites the header figures and the one line from the new quantity, 1 at 100 plus
    // 18 percent.
    EXPECT_EQ(stored("sales_returns", "sales_return_items", r), (db::Row{100.0, 18.0, 118.0, prod, 1.0}));
}

TEST_F(ReturnEntryTest, AnEditKeepsTheStoredProductAndDocument) {
    const Id prod = seed->product(biz, "Lamp");
    const Id other = seed->product(biz, "Fan");
    const Id b = seed->batch(seed->purchase(biz), prod, 10, "", 0);
    const Id ob = seed->batch(seed->purchase(biz), other, 10, "", 0);
    const Id inv = seed->invoice(biz);
    const Id r = db::save_sales_return(entry(inv, prod, 2)).return_id;
    auto e = edit_of(r, 3);
    // These four values are wrong on purpose. An edit has to ignore them and work with what the
    // return was saved with.
    e.product_id = other;
    e.document_id = inv + 7;
    e.business_id = biz + 5;
    e.party_name = "Someone Else";
    ASSERT_EQ(db::save_sales_return(e).outcome, Outcome::Saved);
    // 2 from the first save plus 1 from the edit, both in the stored product's batch.
    EXPECT_DOUBLE_EQ(seed->remaining(b), 3);
    EXPECT_DOUBLE_EQ(seed->remaining(ob), 0);
    auto [header, line] = db::fetch_sales_return_detail(r);
    EXPECT_EQ((*header)[db::return_header_col::BUSINESS_ID], db::Value(biz));
    EXPECT_EQ((*header)[db::return_header_col::PARTY_NAME], db::Value("Metro Stores"));
    EXPECT_EQ((*header)[db::return_header_col::DOCUMENT_ID], db::Value(inv));
    EXPECT_EQ((*line)[db::return_line_col::PRODUCT_ID], db::Value(prod));
}

TEST_F(ReturnEntryTest, RefusedSalesMovesChangeNothing) {
    const Id prod = seed->product(biz, "Soap");
    const Id batch = seed->batch(seed->purchase(biz), prod, 10, "", 0);
    const Id r = db::save_sales_return(entry(seed->invoice(biz), prod, 4)).return_id;
    // The returned goods are sold again: only 1 is left.
    seed->connection().exec("UPDATE purchase_items SET remaining_qty = 1 WHERE id = ?", {batch});
    // The raw update above does not touch the stock total, so it is recomputed before the snapshot
    // is taken.
    db::update_stock_qty(prod);
    const auto stock = stock_state();
    const auto returns = returns_state();

    // Deleting the return must take out 4 pieces and lowering it to 2 must take out 2, but 1 is
    // left, so both are short.
    EXPECT_EQ(db::delete_sales_return_entry(r), Outcome::ShortStock);
    EXPECT_EQ(db::save_sales_return(edit_of(r, 2)).outcome, Outcome::ShortStock);
    // Enough in stock, but a draft invoice reserves it.
    seed->connection().exec("UPDATE purchase_items SET remaining_qty = 4 WHERE id = ?", {batch});
    db::update_stock_qty(prod);
    const Id draft = seed->invoice(biz, "DRAFT");
    // The draft reserves 2 of the 4 pieces and leaves 2 free.
    seed->line(draft, prod, 2, 10, 0, batch);
    const auto stock4 = stock_state();
    // All 4 pieces are there, so this is not a shortage. The outcome names the drafts because what
    // they leave free is less than the 4 needed.
    EXPECT_EQ(db::delete_sales_return_entry(r), Outcome::HeldByDrafts);
    EXPECT_EQ(stock_state(), stock4);
    // The snapshot dates from before the first refusal, so this one comparison covers all three.
    EXPECT_EQ(returns_state(), returns);
    // Remaining went from 1 to 4 between the snapshots, which shows that stock_state() does notice
    // a change.
    EXPECT_NE(stock4, stock);

    // What the draft leaves free may go: 4 - 2 = 2.
    EXPECT_EQ(db::save_sales_return(edit_of(r, 2)).outcome, Outcome::Saved);
    EXPECT_DOUBLE_EQ(seed->remaining(batch), 2);
    // The next higher id belongs to no return.
    EXPECT_EQ(db::delete_sales_return_entry(r + 1), Outcome::NotFound);
}

TEST_F(ReturnEntryTest, SalesDeleteTakesTheGoodsBackOut) {
    const Id prod = seed->product(biz, "Rice");
    const Id batch = seed->batch(seed->purchase(biz), prod, 10, "", 5);
    const Id r = db::save_sales_return(entry(seed->invoice(biz), prod, 3)).return_id;
    // 5 + 3 = 8 after the return; deleting it must lead back to exactly 5.
    EXPECT_DOUBLE_EQ(seed->remaining(batch), 8);
    EXPECT_EQ(db::delete_sales_return_entry(r), Outcome::Saved);
    EXPECT_DOUBLE_EQ(seed->remaining(batch), 5);
    EXPECT_DOUBLE_EQ(seed->stock_qty(prod), 5);
    EXPECT_EQ(seed->count("sales_returns"), 0);
    EXPECT_EQ(seed->count("sales_return_items"), 0);
}

TEST_F(ReturnEntryTest, PurchaseReturnTakesOnlyFromItsBillOldestLineFirst) {
    const Id prod = seed->product(biz, "Paracetamol");
    const Id other_bill = seed->purchase(biz);
    const Id elsewhere = seed->batch(other_bill, prod, 50);
    const Id bill = seed->purchase(biz);
    const Id older = seed->batch(bill, prod, 5);
    const Id newer = seed->batch(bill, prod, 5);

    // The bill holds 5 + 5 = 10, and the 50 on the other bill do not help. The request is refused
    // as a whole: the next return still finds all 10 and takes 5 from the older line and 3 from
    // the newer.
    EXPECT_EQ(db::save_purchase_return(entry(bill, prod, 11)).outcome, Outcome::ShortStock);
    const Id r = db::save_purchase_return(entry(bill, prod, 8, 12.5, 5)).return_id;
    // Stops here if the save gave no id, as the edit and the delete below depend on it.
    ASSERT_GT(r, 0);
    EXPECT_DOUBLE_EQ(seed->remaining(older), 0);
    EXPECT_DOUBLE_EQ(seed->remaining(newer), 2);
    EXPECT_DOUBLE_EQ(seed->remaining(elsewhere), 50);
    EXPECT_DOUBLE_EQ(seed->stock_qty(prod), 52);

    // Lowering the return from 8 to 2 gives 6 pieces back. They go to the newest line of the bill,
    // which rises from 2 to 8, above the 5 it was bought with, while the older line stays at 0.
    ASSERT_EQ(db::save_purchase_return(edit_of(r, 2, 12.5, 5)).outcome, Outcome::Saved);
    EXPECT_DOUBLE_EQ(seed->remaining(older), 0);
    EXPECT_DOUBLE_EQ(seed->remaining(newer), 8);  // 6 back into the newer line
    EXPECT_EQ(stored("purchase_returns", "purchase_return_items", r), (db::Row{25.0, 1.25, 26.25, prod, 2.0}));

    EXPECT_EQ(db::delete_purchase_return_entry(r), Outcome::Saved);
    // The last 2 pieces come back to the same line, so the bill holds 10 again and the product 10
    // + 50 = 60.
    EXPECT_DOUBLE_EQ(seed->remaining(newer), 10);
    EXPECT_DOUBLE_EQ(seed->stock_qty(prod), 60);
    EXPECT_EQ(seed->count("purchase_returns"), 0);
}

TEST_F(ReturnEntryTest, PurchaseReturnLeavesWhatDraftsReserveInTheBill) {
    const Id prod = seed->product(biz, "Gel");
    seed->batch(seed->purchase(biz), prod, 50);  // plenty elsewhere does not help
    const Id bill = seed->purchase(biz);
    const Id batch = seed->batch(bill, prod, 10);
    const Id draft = seed->invoice(biz, "DRAFT");
    // 8 of the bill's 10 pieces are reserved, so 2 are free to go back to the vendor.
    seed->line(draft, prod, 8, 10, 0, batch);
    const auto stock = stock_state();
    EXPECT_EQ(db::save_purchase_return(entry(bill, prod, 3)).outcome, Outcome::HeldByDrafts);
    EXPECT_EQ(stock_state(), stock);
    EXPECT_EQ(seed->count("purchase_returns"), 0);
    // Exactly the free amount is accepted, so the limit itself is allowed.
    EXPECT_EQ(db::save_purchase_return(entry(bill, prod, 2)).outcome, Outcome::Saved);
    EXPECT_DOUBLE_EQ(seed->remaining(batch), 8);
}

TEST_F(ReturnEntryTest, PurchaseDeleteIsRefusedWhenTheBillLineIsGone) {
    const Id prod = seed->product(biz, "Tape");
    const Id bill = seed->purchase(biz);
    seed->batch(bill, prod, 10);
    const Id r = db::save_purchase_return(entry(bill, prod, 4)).return_id;
    // Removes the line the goods came from, so there is no batch left on the bill to put them back
    // into.
    seed->connection().exec("DELETE FROM purchase_items WHERE purchase_id = ?", {bill});
    const auto stock = stock_state();
    const auto returns = returns_state();
    EXPECT_EQ(db::delete_purchase_return_entry(r), Outcome::NoBillLine);
    // Lowering the return from 4 to 1 would have to give 3 pieces back, so it fails for the same
    // reason as the delete.
    EXPECT_EQ(db::save_purchase_return(edit_of(r, 1)).outcome, Outcome::NoBillLine);
    EXPECT_EQ(stock_state(), stock);
    EXPECT_EQ(returns_state(), returns);
}

TEST_F(ReturnEntryTest, AFailureAfterTheStockMoveLeavesStockAndReturnsAsTheyWere) {
    const Id prod = seed->product(biz, "Cable");
    const Id bill = seed->purchase(biz);
    seed->batch(bill, prod, 10);
    const Id inv = seed->invoice(biz);
    const Id sr = db::save_sales_return(entry(inv, prod, 2)).return_id;
    // The single batch now stands at 10 + 2 - 3 = 9, and both returns exist for the edit and
    // delete cases to work on.
    const Id pr = db::save_purchase_return(entry(bill, prod, 3)).return_id;
    const auto stock = stock_state();
    const auto returns = returns_state();

    struct Case {
        const char* name;
        // The step name at which the hook is to fail.
        const char* step;
        std::function<void()> run;
    };
    // The cases cover moves in both directions: raising a sales return from 2 to 5 puts goods in,
    // lowering it to 1 takes them out, and lowering the purchase return from 3 to 1 gives goods
    // back.
    const Case cases[] = {
        {"new sales", "stock", [&] { db::save_sales_return(entry(inv, prod, 1)); }},
        {"edit sales", "stock", [&] { db::save_sales_return(edit_of(sr, 5)); }},
        {"edit sales line", "header", [&] { db::save_sales_return(edit_of(sr, 1)); }},
        {"delete sales", "stock", [&] { db::delete_sales_return_entry(sr); }},
        {"new purchase", "stock", [&] { db::save_purchase_return(entry(bill, prod, 1)); }},
        {"new purchase line", "header", [&] { db::save_purchase_return(entry(bill, prod, 1)); }},
        {"edit purchase", "stock", [&] { db::save_purchase_return(edit_of(pr, 1)); }},
        {"delete purchase", "deleted", [&] { db::delete_purchase_return_entry(pr); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string at = k.step;
        // The store reports its steps to this hook by name. Throwing at the chosen one stands for
        // a write that fails halfway. The name is captured by value, so the hook owns its copy.
        db::set_return_save_hook([at](std::string_view step) {
            if (step == at) throw db::Error("disk full");
        });
        // This also proves that the step was reached, since without the hook's error nothing would
        // be thrown.
        EXPECT_THROW(k.run(), db::Error);
        // All cases compare with the same first snapshot, so a change that slipped through in one
        // case would fail the following ones as well.
        EXPECT_EQ(stock_state(), stock);
        EXPECT_EQ(returns_state(), returns);
    }
}

TEST_F(ReturnEntryTest, TheInternalFormJoinsTheCallersTransaction) {
    const Id prod = seed->product(biz, "Ink");
    const Id batch = seed->batch(seed->purchase(biz), prod, 10, "", 0);
    const Id inv = seed->invoice(biz);
    {
        auto c = db::get_connection();
        // Leaving this block without commit undoes the transaction, including what the save wrote
        // on the same connection.
        db::Transaction tx(c);
        // Saved means the store's work went through, not that it is permanent. When the connection
        // is passed in, the commit is left to the caller.
        ASSERT_EQ(db::save_sales_return(c, entry(inv, prod, 2)).outcome, Outcome::Saved);
        // not committed: rolled back with the caller's transaction
    }
    // Stock and return vanish together, so the save did not commit anything on its own.
    EXPECT_DOUBLE_EQ(seed->remaining(batch), 0);
    EXPECT_EQ(seed->count("sales_returns"), 0);
    {
        auto c = db::get_connection();
        db::Transaction tx(c);
        ASSERT_EQ(db::save_sales_return(c, entry(inv, prod, 2)).outcome, Outcome::Saved);
        // The same save becomes lasting once the caller commits: 2 pieces in the batch and one
        // return.
        tx.commit();
    }
    EXPECT_DOUBLE_EQ(seed->remaining(batch), 2);
    EXPECT_EQ(seed->count("sales_returns"), 1);
}
