// Purchases store: prices, writing bills and batches, layouts, the deletion rule, the
// draft-batch refusal and the lock retry of the header update.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "db/db.h"
#include "docs_seed.h"
#include "support/test_env.h"

using test_support::DbTest;
using test_support::DocsSeed;
using Id = std::int64_t;
using namespace std::chrono_literals;

namespace {

// Adds one line and returns its id, which tests also use as the batch id. The amounts follow from
// a fixed 12 percent rate: 10 pieces at 10 give amount 100, tax 12 and total 112. The sell price
// does not enter them. Lines that keep the default batch name share "B1", so tell them apart by
// id, not by batch name.
Id add_line(Id purchase, Id product, double qty, double price, double sell, const std::string& batch = "B1",
            const std::string& expiry = "") {
    const double amount = qty * price;
    return db::add_purchase_item(purchase, product, qty, price, sell, 12, amount, amount * 0.12, amount * 1.12,
                                 batch, expiry);
}

// Restores the real retry sleep and the normal busy wait when a test ends.
struct RetryHookGuard {
    // Runs on early exits too, when FAIL or ASSERT leaves the test body. Without the reset, a
    // later test could call a sleeper that still refers to a local vector of a finished test.
    ~RetryHookGuard() {
        db::set_lock_retry_sleeper({});
        db::set_connection_busy_timeout_ms(30000);
    }
};

}  // namespace

TEST_F(DbTest, LatestPricesComeFromTheLatestDateThenHighestLine) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Flour");
    // A product that was never bought has price 0, not an error.
    EXPECT_DOUBLE_EQ(db::fetch_latest_purchase_price(prod), 0);
    EXPECT_DOUBLE_EQ(db::fetch_latest_sell_price(prod), 0);

    const Id march = s.purchase(biz, "2025-03-01");
    const Id feb = s.purchase(biz, "2025-02-01");  // higher purchase id, earlier date
    add_line(march, prod, 1, 40, 50);
    add_line(march, prod, 1, 42, 52);  // same date, higher line id: wins
    add_line(feb, prod, 1, 99, 120);   // highest line id, but an earlier date
    EXPECT_DOUBLE_EQ(db::fetch_latest_purchase_price(prod), 42);
    EXPECT_DOUBLE_EQ(db::fetch_latest_sell_price(prod), 52);

    // The newest line has sell price 0, and that 0 is returned as it is. The lookup does not fall
    // back to the earlier 52.
    add_line(s.purchase(biz, "2025-04-01"), prod, 1, 30, 0);
    EXPECT_DOUBLE_EQ(db::fetch_latest_purchase_price(prod), 30);
    EXPECT_DOUBLE_EQ(db::fetch_latest_sell_price(prod), 0);
}

TEST_F(DbTest, PurchaseHeaderLinesAndLayouts) {
    DocsSeed s;
    const Id biz = s.business("Main Shop");
    const Id other_biz = s.business("Branch");
    const Id a = s.product(biz, "Apple");
    const Id b = s.product(biz, "Banana");
    const Id bank = 4;

    // The header figures agree with each other: 200 + 24 = 224, 5 percent of that is 11.2, and
    // 212.8 remains. They are not the sums of the lines added below, whose amounts come to 225, so
    // the checks also show that adding lines leaves the header total alone.
    const Id p = db::create_purchase(biz, "Fresh Farms", "2025-05-02", "PENDING", 15, "2025-05-17", 5, 200, 24, 11.2,
                                     212.8, "Online", bank, 77);
    // A bill without lines must still be listed, with a sell total of 0.
    const Id empty = db::create_purchase(biz, "Nobody", "2025-05-03", "PAID", 0, "2025-05-03", 0, 0, 0, 0, 0);
    s.purchase(other_biz, "2025-05-04", "Elsewhere");
    add_line(p, a, 10, 10, 15, "A1", "2026-01-01");
    add_line(p, b, 5, 20, 25, "B1", "");
    // A second line of the same product, so the quantity checks have to sum over lines: 10 + 2.5 =
    // 12.5.
    add_line(p, a, 2.5, 10, 16, "A2", "");

    // Every line starts with remaining = quantity and the stock total follows.
    EXPECT_DOUBLE_EQ(s.stock_qty(a), 12.5);
    EXPECT_DOUBLE_EQ(s.stock_qty(b), 5);
    EXPECT_DOUBLE_EQ(db::fetch_purchase_item_remaining_qty(p, a), 12.5);
    // A product that is not on the bill counts as 0 remaining.
    EXPECT_DOUBLE_EQ(db::fetch_purchase_item_remaining_qty(p, 999), 0);

    const auto list = db::fetch_purchases();
    ASSERT_EQ(list.size(), 3u);
    // The Branch purchase was created last and takes index 0, so the two Main Shop bills are found
    // at 1 and 2.
    EXPECT_EQ(list[1][db::purchase_list_col::ID].to_int(), empty);  // newest id first
    EXPECT_DOUBLE_EQ(list[1][db::purchase_list_col::SELL_TOTAL].to_double(), 0);
    const auto& row = list[2];
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row[db::purchase_list_col::ID].to_int(), p);
    EXPECT_EQ(row[db::purchase_list_col::BUSINESS_NAME].to_text(), "Main Shop");
    EXPECT_EQ(row[db::purchase_list_col::VENDOR_NAME].to_text(), "Fresh Farms");
    EXPECT_EQ(row[db::purchase_list_col::PURCHASE_DATE].to_text(), "2025-05-02");
    EXPECT_DOUBLE_EQ(row[db::purchase_list_col::TOTAL_AMOUNT].to_double(), 212.8);
    EXPECT_EQ(row[db::purchase_list_col::STATUS].to_text(), "PENDING");
    EXPECT_EQ(row[db::purchase_list_col::DUE_DATE].to_text(), "2025-05-17");
    // 150 + 125 + 40 = 315, summed from the lines, while TOTAL_AMOUNT above comes from the header.
    EXPECT_DOUBLE_EQ(row[db::purchase_list_col::SELL_TOTAL].to_double(), 10 * 15 + 5 * 25 + 2.5 * 16);

    auto detail = db::fetch_purchase_detail(p);
    ASSERT_TRUE(detail);
    // Comparing the whole row fixes the column order as well as the values.
    EXPECT_EQ(*detail, (db::Row{biz, "Fresh Farms", "2025-05-02", "PENDING", 15, "2025-05-17", 5.0, "Online", bank}));
    EXPECT_FALSE(db::fetch_purchase_detail(9999));
    EXPECT_EQ(db::fetch_purchase_status(p), "PENDING");
    EXPECT_EQ(db::fetch_purchase_status(9999), std::nullopt);

    const auto items = db::fetch_purchase_items(p);
    ASSERT_EQ(items.size(), 3u);
    // Row equality is exact, so the tax and total are written as the same products add_line
    // computes, not as rounded literals.
    EXPECT_EQ(items[0], (db::Row{"Apple", 10.0, 10.0, 15.0, 12.0, 100.0, 100 * 0.12, 100 * 1.12, "A1", "2026-01-01", a}));
    EXPECT_EQ(items[1][db::purchase_item_col::PRODUCT_NAME].to_text(), "Banana");
    EXPECT_EQ(items[2][db::purchase_item_col::BATCH_NO].to_text(), "A2");

    const auto bills = db::fetch_purchase_bills(biz);
    // The Branch purchase is left out because the list is limited to one business.
    ASSERT_EQ(bills.size(), 2u);
    EXPECT_EQ(bills[0], (db::Row{empty, "Nobody", "2025-05-03"}));
    EXPECT_EQ(bills[1][db::purchase_bill_col::ID].to_int(), p);

    const auto ret = db::fetch_purchase_items_for_return(p);
    // Lines of the same product stay separate here: Apple appears twice, at index 0 and 2.
    ASSERT_EQ(ret.size(), 3u);
    EXPECT_EQ(ret[0], (db::Row{a, "Apple", 10.0, 10.0, 12.0, 10.0}));
    EXPECT_EQ(ret[2][db::purchase_return_item_col::PRODUCT_ID].to_int(), a);

    // A purchase of a business that no longer exists is not listed.
    s.connection().exec("DELETE FROM businesses WHERE id = ?", {other_biz});
    EXPECT_EQ(db::fetch_purchases().size(), 2u);
    EXPECT_TRUE(db::fetch_purchase_items(9999).empty());
}

// Lines of many purchases stored interleaved, with fractional quantities and prices, some bills
// without lines and one business gone: every row, sell totals to the last bit and their type
// included, is what a per-purchase sum over its lines in stored order gives.
TEST_F(DbTest, PurchaseListSellTotalsOnAMixedShop) {
    DocsSeed s;
    auto& c = s.connection();
    const Id biz = s.business("Main Shop");
    const Id branch = s.business("Branch");
    const Id gone = s.business("Closed");
    const Id prod = s.product(biz, "Item");
    std::vector<Id> purchases;
    // Indexes divisible by 3 go to Branch (10 bills), then 7, 14 and 28 go to Closed, and the
    // other 17 to Main Shop. Index 21 is divisible by both and stays with Branch. Taking i modulo
    // 9 keeps the month a single digit, 1 to 9.
    for (int i = 0; i < 30; ++i)
        purchases.push_back(s.purchase(i % 3 == 0 ? branch : (i % 7 == 0 ? gone : biz),
                                       "2025-0" + std::to_string(1 + i % 9) + "-15", "V" + std::to_string(i)));
    std::map<Id, double> expected;  // purchase -> sum in line order
    // A fixed start value gives the same data on every run, so a failure can be repeated. The
    // arithmetic is unsigned because it is meant to wrap around.
    unsigned seed = 7;
    for (int n = 0; n < 400; ++n) {
        seed = seed * 1103515245u + 12345u;
        const Id p = purchases[(seed >> 8) % 25];  // the last five bills keep no lines
        // Quantities run from 0.1 to 3.7. Most tenths have no exact binary form, so adding the
        // same lines in another order can change the last bit of the sum.
        const double qty = 0.1 * static_cast<double>(1 + (seed >> 3) % 37);
        // Each eleventh line, starting with the first, sells at 0. The others range from 0.3 to
        // 240.18.
        const double sell = n % 11 == 0 ? 0.0 : 0.3 + 19.99 * static_cast<double>((seed >> 12) % 13);
        s.batch(p, prod, qty, "", std::nullopt, 0, 10, sell);
        // The additions must follow the insertion order, because the totals are compared exactly
        // further down.
        expected[p] += qty * sell;
    }
    // Done after the lines are stored, so the three Closed bills and their lines are still in the
    // tables but must not be listed.
    c.exec("DELETE FROM businesses WHERE id = ?", {gone});

    const db::Rows list = db::fetch_purchases();
    // The plain per-purchase form of the query serves as the yardstick. Its COALESCE yields an
    // integer 0 for a bill without lines, and the list has to match that too.
    const db::Rows reference = c.query(
        "SELECT p.id, b.name, p.vendor_name, p.purchase_date, p.total_amount, p.status, p.due_date, "
        "COALESCE((SELECT SUM(pi.quantity * pi.sell_price) FROM purchase_items pi WHERE pi.purchase_id = p.id), 0) "
        "FROM purchases p JOIN businesses b ON b.id = p.business_id ORDER BY p.id DESC");
    EXPECT_EQ(list, reference);

    // 30 bills less the 3 of the deleted business leave 27. This count comes from the purchases
    // table alone, without the join.
    ASSERT_EQ(list.size(), static_cast<size_t>(c.scalar("SELECT COUNT(*) FROM purchases WHERE business_id <> ?",
                                                        {gone}).to_int()));
    int without_lines = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Id id = list[i][db::purchase_list_col::ID].to_int();
        if (i > 0) {
            // Strictly smaller ids prove both the newest-first order and that no purchase is
            // listed twice.
            EXPECT_LT(id, list[i - 1][db::purchase_list_col::ID].to_int());
        }
        EXPECT_NE(list[i][db::purchase_list_col::BUSINESS_NAME].to_text(), "Closed");
        const auto it = expected.find(id);
        // A bill whose lines all sell at 0 would still be in the map and expect a real 0.0. A bill
        // that got no line at all expects the integer 0.
        if (it == expected.end()) {
            ++without_lines;
            EXPECT_EQ(list[i][db::purchase_list_col::SELL_TOTAL], db::Value(0)) << id;
        } else {
            EXPECT_EQ(list[i][db::purchase_list_col::SELL_TOTAL], db::Value(it->second)) << id;
        }
    }
    // Makes sure the branch for bills without lines really ran.
    EXPECT_GT(without_lines, 0);
}

TEST_F(DbTest, HeaderUpdateRewritesAllFourteenValues) {
    DocsSeed s;
    const Id biz = s.business();
    const Id biz2 = s.business("Second");
    // Each stored value differs from the one the update writes, so a column left out of the update
    // would show up below.
    const Id p = db::create_purchase(biz, "V", "2025-01-01", "PAID", 0, "2025-01-01", 0, 1, 2, 0, 3, "Online", 5, 6);
    // The bank account is cleared explicitly. The party id is not passed at all, and the row below
    // expects null in place of the stored 6, so a caller that wants to keep the party must pass it
    // again.
    db::update_purchase_header(p, biz2, "W", "2025-02-02", "PENDING", 30, "2025-03-04", 10, 100, 18, 11.8, 106.2,
                               "Cash", std::nullopt);
    auto c = db::get_connection();
    auto row = c.query_one(
        "SELECT business_id, vendor_name, purchase_date, status, credit_days, due_date, discount_percent, subtotal, "
        "tax_total, discount_amount, total_amount, payment_mode, bank_account_id, party_id FROM purchases WHERE id = ?",
        {p});
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, (db::Row{biz2, "W", "2025-02-02", "PENDING", 30, "2025-03-04", 10.0, 100.0, 18.0, 11.8, 106.2,
                             "Cash", nullptr, nullptr}));
}

// A purchase may be deleted when each of its lines has at least its bought quantity remaining.
// More than that, as 12 of 10 after a sales return, is fine; less, or a missing value, blocks the
// whole purchase.
TEST_F(DbTest, DeletionRuleNeedsEveryLineUntouched) {
    struct Case {
        const char* name;
        double quantity;
        // An empty optional is stored as NULL.
        std::optional<double> remaining;
        bool deletable;
    };
    const Case cases[] = {
        {"untouched", 10, 10, true},
        {"half a unit sold", 10, 9.5, false},
        {"a sales return put back", 10, 12, true},
        {"remaining missing", 10, std::nullopt, false},
    };
    DocsSeed s;
    // Files from earlier versions may hold a missing remaining quantity; rebuild the table without
    // its NOT NULL so such a line can be stored.
    auto& c = s.connection();
    // This has to come before any batch is added, since dropping the table loses its rows. The
    // column list must keep up with the columns that the seed writes.
    c.exec_script(
        "DROP TABLE purchase_items; CREATE TABLE purchase_items (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "purchase_id INTEGER NOT NULL, product_service_id INTEGER NOT NULL, quantity REAL NOT NULL, price REAL NOT "
        "NULL, sell_price REAL NOT NULL DEFAULT 0, tax_rate REAL NOT NULL, amount REAL NOT NULL, tax_amount REAL NOT "
        "NULL, total REAL NOT NULL, batch_no TEXT, expiry_date TEXT, remaining_qty REAL)");
    const Id biz = s.business();
    const Id prod = s.product(biz, "Salt");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Id p = s.purchase(biz);
        // With this good line stored first, a check that looked at one line, or accepted any
        // untouched line, would wrongly allow the two refused cases.
        s.batch(p, prod, 10, "", 10);  // an untouched line beside the one under test
        const Id b = s.batch(p, prod, k.quantity, "", 0);
        // Written straight to the table, so values such as 12 of 10 or NULL can be set without
        // going through the store.
        c.exec("UPDATE purchase_items SET remaining_qty = ? WHERE id = ?", {k.remaining, b});
        EXPECT_EQ(db::can_delete_purchase(p), k.deletable);
    }
    // With no line to object, an empty bill can be deleted.
    EXPECT_TRUE(db::can_delete_purchase(s.purchase(biz)));  // no lines
}

TEST_F(DbTest, DeletePurchaseRemovesLinesAndHeaderAndRecomputesStock) {
    DocsSeed s;
    const Id biz = s.business();
    const Id a = s.product(biz, "A");
    const Id b = s.product(biz, "B");
    const Id p = s.purchase(biz);
    const Id keep = s.purchase(biz);
    add_line(p, a, 3, 1, 2);
    add_line(p, b, 4, 1, 2);
    // Product A is on two lines of the deleted bill and on one line of the kept bill, so its stock
    // goes from 3 + 5 + 7 = 15 down to 7.
    add_line(p, a, 5, 1, 2);
    add_line(keep, a, 7, 1, 2);
    EXPECT_DOUBLE_EQ(s.stock_qty(a), 15);

    db::delete_purchase(p);
    EXPECT_FALSE(db::fetch_purchase_detail(p));
    EXPECT_TRUE(db::fetch_purchase_items(p).empty());
    EXPECT_DOUBLE_EQ(s.stock_qty(a), 7);
    // B was bought on this bill alone, so its total must be brought down to 0 and not left at 4.
    EXPECT_DOUBLE_EQ(s.stock_qty(b), 0);
    EXPECT_EQ(db::fetch_purchase_items(keep).size(), 1u);

    db::delete_purchase(9999);  // nothing to delete, nothing changes
    EXPECT_EQ(s.count("purchases"), 1);
}

TEST_F(DbTest, ReplacingLinesReturnsTheirProductsAndLeavesTotalsToTheCaller) {
    DocsSeed s;
    const Id biz = s.business();
    const Id a = s.product(biz, "A");
    const Id b = s.product(biz, "B");
    const Id p = s.purchase(biz);
    add_line(p, a, 3, 1, 2);
    add_line(p, b, 4, 1, 2);
    add_line(p, a, 5, 1, 2);

    // The ids come back in line order and with repeats, so A is named twice. The caller uses them
    // to decide which stock totals to recompute after the new lines are in.
    EXPECT_EQ(db::delete_purchase_items(p), (std::vector<Id>{a, b, a}));
    EXPECT_TRUE(db::fetch_purchase_items(p).empty());
    EXPECT_TRUE(db::fetch_purchase_detail(p));
    // The stale total is 3 + 5, although both lines are already gone.
    EXPECT_DOUBLE_EQ(s.stock_qty(a), 8);  // not yet recomputed
    db::update_stock_qty(a);
    EXPECT_DOUBLE_EQ(s.stock_qty(a), 0);
    // A second call finds no lines and returns an empty list instead of failing.
    EXPECT_TRUE(db::delete_purchase_items(p).empty());
}

TEST_F(DbTest, BatchesNamedByDraftInvoicesCannotBeRemoved) {
    struct Case {
        const char* name;
        std::optional<std::string> status;
        bool refused;
    };
    const Case cases[] = {
        {"draft", "DRAFT", true},
        {"draft in small letters", "draft", true},
        {"paid", "PAID", false},
        {"cancelled", "CANCELLED", false},
    };
    for (const auto& k : cases) {
        // Deleting the bill and replacing its lines both remove batches, so each status is tried
        // on both routes.
        for (const bool whole_purchase : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (whole_purchase ? " / delete purchase" : " / replace lines"));
            // Every combination gets its own data folder and database, so no leftovers carry over.
            // The folder object is declared before the seed and is therefore destroyed after the
            // seed has let go of its connection.
            test_support::TempAppData env;
            db::init_db();
            DocsSeed s;
            const Id biz = s.business();
            const Id prod = s.product(biz, "Ghee");
            const Id p = s.purchase(biz);
            const Id b = add_line(p, prod, 10, 100, 120);
            const Id inv = s.invoice(biz, k.status);
            // The last argument ties the invoice line to the batch. That link, together with the
            // invoice status, decides the refusal.
            s.line(inv, prod, 2, 120, 0, b);

            auto act = [&] {
                if (whole_purchase) db::delete_purchase(p);
                else db::delete_purchase_items(p);
            };
            if (k.refused) {
                try {
                    act();
                    // ADD_FAILURE lets the state checks below and the remaining cases run, where
                    // FAIL would leave the test.
                    ADD_FAILURE() << "expected a refusal";
                } catch (const db::Error& e) {
                    EXPECT_EQ(std::string(e.what()), "Draft invoice #" + std::to_string(inv) +
                                                         " still reserves stock from this purchase. Finish or delete "
                                                         "that draft first.");
                }
                EXPECT_EQ(db::fetch_draft_invoices_using_purchase(p), std::vector<Id>{inv});
                EXPECT_EQ(db::fetch_purchase_items(p).size(), 1u);
                EXPECT_TRUE(db::fetch_purchase_detail(p));
                // The draft's 2 pieces are not taken off the stock total, so an untouched state
                // still shows 10.
                EXPECT_DOUBLE_EQ(s.stock_qty(prod), 10);
            } else {
                // The paid and cancelled invoices name the same batch, yet they do not hold the
                // purchase back.
                EXPECT_NO_THROW(act());
                EXPECT_TRUE(db::fetch_purchase_items(p).empty());
                EXPECT_TRUE(db::fetch_draft_invoices_using_purchase(p).empty());
            }
        }
    }
}

TEST_F(DbTest, DraftRefusalNamesEveryDraftOnce) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Ghee");
    const Id p = s.purchase(biz);
    const Id b1 = add_line(p, prod, 10, 100, 120);
    const Id b2 = add_line(p, prod, 10, 100, 120);
    const Id d1 = s.invoice(biz, "DRAFT");
    const Id d2 = s.invoice(biz, "DRAFT");
    s.line(d1, prod, 1, 120, 0, b1);
    // The first draft names both batches of the bill and must still be listed once.
    s.line(d1, prod, 1, 120, 0, b2);
    s.line(d2, prod, 1, 120, 0, b2);
    s.line(s.invoice(biz, "DRAFT"), prod, 1, 120, 0, std::nullopt);  // a draft on no batch of this bill
    EXPECT_EQ(db::fetch_draft_invoices_using_purchase(p), (std::vector<Id>{d1, d2}));
    try {
        db::delete_purchase(p);
        FAIL() << "expected a refusal";
    } catch (const db::Error& e) {
        // With more than one draft the message changes to the plural: "invoices", "reserve" and
        // "those drafts".
        EXPECT_EQ(std::string(e.what()), "Draft invoices #" + std::to_string(d1) + ", #" + std::to_string(d2) +
                                             " still reserve stock from this purchase. Finish or delete those drafts "
                                             "first.");
    }
}

TEST_F(DbTest, HeaderUpdateGivesUpAfterSixLockedAttempts) {
    RetryHookGuard guard;
    DocsSeed s;
    const Id biz = s.business();
    const Id p = s.purchase(biz);

    // Each attempt waits for the lock this long before it fails. With the normal 30000 ms, six
    // attempts would take three minutes.
    db::set_connection_busy_timeout_ms(20);
    std::vector<std::chrono::milliseconds> waits;
    // Records the wait and returns at once, so the 9.3 seconds of waiting are not spent in the
    // test.
    db::set_lock_retry_sleeper([&](std::chrono::milliseconds w) { waits.push_back(w); });

    auto holder = db::get_connection();
    // IMMEDIATE takes the write lock at once, without a write. The update runs on another
    // connection and therefore meets a locked database.
    holder.exec_script("BEGIN IMMEDIATE");  // holds the write lock
    try {
        db::update_purchase_header(p, biz, "Changed", "2025-09-09", "PENDING", 0, "2025-09-09", 0, 0, 0, 0, 0,
                                   "Cash", std::nullopt);
        FAIL() << "expected the lock error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    }
    // The wait starts at 300 ms and doubles. Six attempts have five gaps between them, and there
    // is no wait after the last failure.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{300ms, 600ms, 1200ms, 2400ms, 4800ms}));
    holder.rollback();
    // The seed's vendor name is still there, so none of the failed attempts left a change behind.
    EXPECT_EQ((*db::fetch_purchase_detail(p))[db::purchase_detail_col::VENDOR_NAME].to_text(), "Vendor");
}

TEST_F(DbTest, HeaderUpdateSucceedsOnceTheLockIsReleased) {
    RetryHookGuard guard;
    DocsSeed s;
    const Id biz = s.business();
    const Id p = s.purchase(biz);

    db::set_connection_busy_timeout_ms(20);
    auto holder = db::get_connection();
    holder.exec_script("BEGIN IMMEDIATE");
    std::vector<std::chrono::milliseconds> waits;
    db::set_lock_retry_sleeper([&](std::chrono::milliseconds w) {
        waits.push_back(w);
        // The lock is released from inside the sleeper, so attempts one and two fail and the third
        // succeeds. That is why two waits are expected below.
        if (waits.size() == 2) holder.rollback();  // the other writer finishes during the second wait
    });
    db::update_purchase_header(p, biz, "Changed", "2025-09-09", "PENDING", 0, "2025-09-09", 0, 0, 0, 0, 0, "Cash",
                               std::nullopt);
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{300ms, 600ms}));
    EXPECT_EQ((*db::fetch_purchase_detail(p))[db::purchase_detail_col::VENDOR_NAME].to_text(), "Changed");
}

TEST_F(DbTest, HeaderUpdatePassesOtherErrorsWithoutRetrying) {
    RetryHookGuard guard;
    std::vector<std::chrono::milliseconds> waits;
    db::set_lock_retry_sleeper([&](std::chrono::milliseconds w) { waits.push_back(w); });
    // A missing table is an error that waiting cannot cure, unlike a lock.
    db::get_connection().exec_script("DROP TABLE purchases");
    EXPECT_THROW(db::update_purchase_header(1, 1, "V", "2025-01-01", "PAID", 0, "2025-01-01", 0, 0, 0, 0, 0, "Cash",
                                            std::nullopt),
                 db::Error);
    // A single recorded wait would mean that the error had been treated as a lock.
    EXPECT_TRUE(waits.empty());
}
