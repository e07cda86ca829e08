// Actions a transaction runs after it commits (and drops on rollback), and the product and
// party caches the internal forms clear through them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/invoice_save.h"
#include "support/test_env.h"

using test_support::DbTest;

namespace {

// Records what ran, in order.
struct Journal {
    std::vector<std::string> ran;
    // The returned closure keeps a pointer to this Journal, so a test must declare the Journal
    // before the connection that holds the closure and must not move it afterwards.
    std::function<void()> note(std::string what) {
        return [this, what = std::move(what)] { ran.push_back(what); };
    }
};

}  // namespace

TEST_F(DbTest, CommitActionsRunOnceAfterCommitAndNeverAfterRollback) {
    struct Case {
        const char* name;
        bool commit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {{"committed", true, {"a", "b"}}, {"rolled back", false, {}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Journal j;
        auto c = db::get_connection();
        {
            db::Transaction tx(c);
            c.exec("INSERT INTO app_meta (key, value) VALUES ('probe', '1')");
            c.on_commit("a", j.note("a"));
            {
                // Committing this inner guard neither runs the actions nor secures them: in the
                // rolled back case "b" is registered under a guard that did commit and is still
                // dropped with the outer transaction.
                db::Transaction nested(c);  // an internal form's own guard
                // The name is the key within one transaction. A second action under "a" is ignored
                // and the first keeps its place, so the committed case expects "a", "b" and no "a
                // again".
                c.on_commit("a", j.note("a again"));
                c.on_commit("b", j.note("b"));
                nested.commit();
            }
            EXPECT_TRUE(j.ran.empty()) << "nothing runs before the outer commit";
            // Without the commit, tx rolls back as it leaves this block, which is why the journal
            // is compared only after the closing brace.
            if (k.commit) tx.commit();
        }
        EXPECT_EQ(j.ran, k.expected);
        // A later transaction on the same connection does not run the earlier actions.
        db::Transaction later(c);
        // Also removes the row the committed case left, so the next round inserts its probe into a
        // table without one.
        c.exec("DELETE FROM app_meta WHERE key = 'probe'");
        later.commit();
        EXPECT_EQ(j.ran, k.expected);
    }
}

TEST_F(DbTest, CommitActionsOutsideATransactionRunAtOnceAndClosingDropsPending) {
    Journal j;
    {
        auto c = db::get_connection();
        c.on_commit("now", j.note("now"));
        EXPECT_EQ(j.ran, std::vector<std::string>{"now"});
        c.begin();
        // Two ways to lose an action are covered: this one goes with the explicit rollback, and
        // "closed" goes when the connection is destroyed inside its transaction.
        c.on_commit("pending", j.note("pending"));
        c.rollback();
        c.begin();
        c.on_commit("closed", j.note("closed"));
    }  // closed with the transaction open: rolled back
    EXPECT_EQ(j.ran, std::vector<std::string>{"now"});
}

TEST_F(DbTest, FailingCommitActionIsLoggedAndTheRestStillRun) {
    test_support::RecordedFailures failures;
    Journal j;
    auto c = db::get_connection();
    db::Transaction tx(c);
    c.on_commit("broken", [] { throw std::runtime_error("cannot clear"); });
    c.on_commit("after", j.note("after"));
    // The data is already committed when the actions run, so an exception escaping here would
    // report a finished save as failed.
    EXPECT_NO_THROW(tx.commit());
    EXPECT_EQ(j.ran, std::vector<std::string>{"after"});
    // The record joins the action's name and the exception's text, so the name given to on_commit
    // is what identifies the failure.
    EXPECT_EQ(failures.records(), std::vector<std::string>{"after commit: broken | cannot clear"});
}

namespace {

// Gives each test one product whose only batch holds 10 units, so the stock read through the cache
// starts at 10.
class CacheOnCommit : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        business = db::add_business("Shop", "", "", "", "", "", 0, "", "", "", "", "", "", "", "Classic", "80mm");
        product = db::add_product(business, "Soap", "", 30, 50);
        purchase = db::create_purchase(business, "Vendor", "2025-01-01", "PAID", 0, std::nullopt, 0, 0, 0, 0, 0);
        batch = db::add_purchase_item(purchase, product, 10, 30, 50, 0, 0, 0, 0, "A", "");
    }

    // Through the cache, as the pages read it.
    double cached_stock() { return db::fetch_products(business).at(0).at(8).to_double(); }

    std::int64_t business = 0, product = 0, purchase = 0, batch = 0;
};

}  // namespace

TEST_F(CacheOnCommit, CompoundSaveClearsOnceAfterCommitAndNotAtAllOnRollback) {
    // The rollback round must come first: it leaves the stock at 10 for the second round, while a
    // committed round would leave 5 and fail the first assertion.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        ASSERT_DOUBLE_EQ(cached_stock(), 10.0);
        // Only differences are compared, because the writes in SetUp and the earlier round may
        // have moved the counters already.
        const auto products_before = db::products_cache_clear_count();
        const auto parties_before = db::parties_cache_clear_count();
        {
            auto c = db::get_connection();
            db::Transaction tx(c);
            ASSERT_TRUE(db::allocate_stock(c, product, 2));
            ASSERT_TRUE(db::allocate_stock_from_batch(c, batch, 3));
            db::update_product(c, product, "Soap", "", 30, 50);
            ASSERT_TRUE(db::get_or_create_party(c, "VENDOR", "New Vendor"));
            // The customer is created and then renamed, two writes to one party type that still
            // count as one clear.
            db::update_party(c, *db::get_or_create_party(c, "CUSTOMER", "Asha"), "CUSTOMER", "Asha K");
            // A list read in the middle of the save sees the committed stock and is cached.
            EXPECT_DOUBLE_EQ(db::fetch_products(business, false).at(0).at(8).to_double(), 10.0);
            EXPECT_DOUBLE_EQ(cached_stock(), 10.0);
            EXPECT_EQ(db::products_cache_clear_count(), products_before);
            EXPECT_EQ(db::parties_cache_clear_count(), parties_before);
            if (commit) tx.commit();
        }
        if (!commit) {
            EXPECT_EQ(db::products_cache_clear_count(), products_before);
            EXPECT_EQ(db::parties_cache_clear_count(), parties_before);
            EXPECT_DOUBLE_EQ(cached_stock(), 10.0);
            continue;
        }
        EXPECT_EQ(db::products_cache_clear_count(), products_before + 1);
        // One clear per type touched: VENDOR and CUSTOMER.
        EXPECT_EQ(db::parties_cache_clear_count(), parties_before + 2);
        // 10 - 2 - 3 = 5. The read inside the transaction cached 10 again, so this holds only if
        // the clear comes after the commit.
        EXPECT_DOUBLE_EQ(cached_stock(), 5.0);
        EXPECT_EQ(db::fetch_parties("VENDOR").size(), 1u);
    }
}

TEST_F(CacheOnCommit, StoreSavesClearTheProductsCacheOnceEach) {
    const auto second = db::add_purchase_item(purchase, product, 4, 30, 50, 0, 0, 0, 0, "B", "");
    ASSERT_DOUBLE_EQ(cached_stock(), 14.0);

    db::InvoiceSaveRequest rq;
    rq.business_id = business;
    rq.customer_name = "Asha";
    rq.invoice_date = "2025-02-01";
    rq.status = "PAID";
    rq.payment_mode = "Cash";
    // Two lines draw on two batches of one product, 2 from the first and 1 from the second: 14 - 3
    // = 11, with a single clear for the whole invoice.
    rq.lines = {{product, 2, 50, 0, batch, 0}, {product, 1, 50, 0, second, 0}};
    auto before = db::products_cache_clear_count();
    ASSERT_EQ(db::save_invoice(rq).outcome, db::InvoiceSaveOutcome::Saved);
    EXPECT_EQ(db::products_cache_clear_count(), before + 1);
    EXPECT_DOUBLE_EQ(cached_stock(), 11.0);

    before = db::products_cache_clear_count();
    // Creating and deleting both fall between the two counter reads, so neither may clear the
    // cache.
    db::delete_purchase(db::create_purchase(business, "Vendor", "2025-01-02", "PAID", 0, std::nullopt, 0, 0, 0, 0, 0));
    EXPECT_EQ(db::products_cache_clear_count(), before);  // no lines, no stock change

    before = db::products_cache_clear_count();
    // No batch is named here, yet the product's total must still rise from 11 to 12.
    ASSERT_TRUE(db::restock_from_return(product, 1));
    EXPECT_EQ(db::products_cache_clear_count(), before + 1);
    EXPECT_DOUBLE_EQ(cached_stock(), 12.0);
}
