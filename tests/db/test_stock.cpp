// Stock batches: order, expiry filter, free quantity, draws, stock totals and the rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/invoice_save.h"
#include "docs_seed.h"
#include "support/test_env.h"

using test_support::DbTest;
using test_support::DocsSeed;
using Id = std::int64_t;

namespace {

// Row order is kept, so comparing the result with a list of ids checks the sorting of a query as
// well as its content.
std::vector<Id> ids_of(const db::Rows& rows) {
    std::vector<Id> ids;
    for (const auto& r : rows) ids.push_back(r[db::batch_col::ID].to_int());
    return ids;
}

}  // namespace

TEST_F(DbTest, BatchesListAndDrawByExpiryThenUndatedThenId) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Syrup");
    const Id pur = s.purchase(biz);
    // Ids are given by hand and do not follow the dates: the earlier date has the higher id 9 and
    // is inserted second. Neither insertion order nor id order could give the expected list by
    // chance. The missing remaining quantity leaves each batch with its full quantity of 1.
    s.batch(pur, prod, 1, "2025-01-10", std::nullopt, 7);
    s.batch(pur, prod, 1, "2024-12-01", std::nullopt, 9);
    s.batch(pur, prod, 1, std::nullopt, std::nullopt, 3);
    // Empty text and NULL both mean no expiry date. These two batches tie on the date, so their
    // ids decide: 3 before 5.
    s.batch(pur, prod, 1, "", std::nullopt, 5);

    const auto rows = db::fetch_product_batches(prod);
    EXPECT_EQ(ids_of(rows), (std::vector<Id>{9, 7, 3, 5}));
    ASSERT_EQ(rows[0].size(), 6u);  // id, batch_no, expiry_date, remaining_qty, sell_price, price
    // The batch_col constants are positions in the SELECT list. Checking each against a known
    // value of batch 9 catches a column inserted or moved without its constant.
    EXPECT_EQ(rows[0][db::batch_col::BATCH_NO].to_text(), "B");
    EXPECT_EQ(rows[0][db::batch_col::EXPIRY_DATE].to_text(), "2024-12-01");
    EXPECT_DOUBLE_EQ(rows[0][db::batch_col::REMAINING_QTY].to_double(), 1);
    EXPECT_DOUBLE_EQ(rows[0][db::batch_col::SELL_PRICE].to_double(), 15);
    EXPECT_DOUBLE_EQ(rows[0][db::batch_col::PRICE].to_double(), 10);

    // Drawing follows the same order: 9 and 7 emptied, 3 halved, 5 untouched.
    ASSERT_TRUE(db::allocate_stock(prod, 2.5));
    EXPECT_DOUBLE_EQ(s.remaining(9), 0);
    EXPECT_DOUBLE_EQ(s.remaining(7), 0);
    EXPECT_DOUBLE_EQ(s.remaining(3), 0.5);
    EXPECT_DOUBLE_EQ(s.remaining(5), 1);
    // 0.5 in batch 3 and 1 in batch 5 remain. The test never calls update_stock_qty, so the draw
    // itself must have refreshed the product's total.
    EXPECT_DOUBLE_EQ(s.stock_qty(prod), 1.5);
    // Emptied batches are no longer listed.
    EXPECT_EQ(ids_of(db::fetch_product_batches(prod)), (std::vector<Id>{3, 5}));
}

// Listing, counting and drawing must agree on which batches are usable, so each case runs all
// three against the same batch.
TEST_F(DbTest, ExpiryFilterKeepsTheDayItselfAndIgnoresProductsWithoutExpiry) {
    struct Case {
        const char* name;
        bool has_expiry;
        std::optional<std::string> today;
        std::optional<std::string> expiry;
        bool usable;
    };
    // Dates are ISO text, which sorts like the dates themselves. The cases cover both sides of the
    // boundary, both spellings of "no expiry", a product whose has_expiry flag switches the filter
    // off, and a call without a date, which does not filter.
    const Case cases[] = {
        {"expires today", true, "2025-01-10", "2025-01-10", true},
        {"expired yesterday", true, "2025-01-10", "2025-01-09", false},
        {"expired, product without expiry", false, "2025-01-10", "2025-01-09", true},
        {"expired, no date given", true, std::nullopt, "2025-01-09", true},
        {"no expiry as empty text", true, "2025-01-10", "", true},
        {"no expiry as null", true, "2025-01-10", std::nullopt, true},
        {"expires later", true, "2025-01-10", "2025-02-01", true},
    };
    DocsSeed s;
    const Id biz = s.business();
    const Id pur = s.purchase(biz);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case has its own product, so stock left by an earlier case cannot satisfy a later
        // draw.
        const Id prod = s.product(biz, k.name, 0, "PRODUCT", k.has_expiry);
        const Id b = s.batch(pur, prod, 4, k.expiry);
        EXPECT_EQ(ids_of(db::fetch_product_batches(prod, k.today)), k.usable ? std::vector<Id>{b} : std::vector<Id>{});
        EXPECT_DOUBLE_EQ(db::get_available_stock(prod, k.today), k.usable ? 4 : 0);
        // The draw reports failure when the only batch is filtered out, although that batch still
        // holds 4.
        EXPECT_EQ(db::allocate_stock(prod, 1, k.today), k.usable);
        // A usable batch goes from 4 to 3; an expired one keeps its 4.
        EXPECT_DOUBLE_EQ(s.remaining(b), k.usable ? 3 : 4);
    }
}

TEST_F(DbTest, DrawsAreAllOrNothing) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Tea");
    const Id pur = s.purchase(biz);
    const Id b4 = s.batch(pur, prod, 4);
    const Id b5 = s.batch(pur, prod, 5);
    // The total is brought up to date first, so that the 9 checked after the refused draw is known
    // to have been there before it.
    db::update_stock_qty(prod);

    // The two batches hold 4 + 5 = 9, one short of the 10 asked. The draw must not empty them and
    // then report failure: both quantities and the total stay as they were.
    EXPECT_FALSE(db::allocate_stock(prod, 10));
    EXPECT_DOUBLE_EQ(s.remaining(b4), 4);
    EXPECT_DOUBLE_EQ(s.remaining(b5), 5);
    EXPECT_DOUBLE_EQ(s.stock_qty(prod), 9);

    struct Case {
        double holds;
        double asked;
        bool ok;
        double left;
    };
    // The three cases are one unit too many, exactly the whole batch, and a part of it. Exactly
    // the whole batch has to succeed and leave 0.
    for (const Case k : {Case{4, 5, false, 4}, Case{5, 5, true, 0}, Case{5, 2, true, 3}}) {
        SCOPED_TRACE(k.holds);
        const Id p = s.product(biz, "P" + std::to_string(k.holds) + std::to_string(k.asked));
        const Id b = s.batch(pur, p, k.holds);
        EXPECT_EQ(db::allocate_stock_from_batch(b, k.asked), k.ok);
        EXPECT_DOUBLE_EQ(s.remaining(b), k.left);
        // The total is checked only after a successful draw. Nothing in this loop sets it
        // beforehand, so after a refusal there is no expected value.
        if (k.ok) {
            EXPECT_DOUBLE_EQ(s.stock_qty(p), k.left);
        }
    }
    // An unknown batch id is answered with false, like a batch that is short, not with an
    // exception.
    EXPECT_FALSE(db::allocate_stock_from_batch(9999, 1));
}

// Free quantity is what a batch still holds minus what draft invoices have reserved on it. Drafts
// do not lower the stored remaining quantity, so the two figures differ as long as a draft is
// open.
TEST_F(DbTest, FreeQuantityAfterDraftReservations) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Soap");
    const Id pur = s.purchase(biz);
    const Id b = s.batch(pur, prod, 10);
    const Id other = s.batch(pur, prod, 10);

    const Id d1 = s.invoice(biz, "DRAFT");
    const Id d2 = s.invoice(biz, "DRAFT");
    s.line(d1, prod, 3, 10, 0, b);
    s.line(d2, prod, 4, 10, 0, b);
    // Paid and cancelled invoices, and drafts on another batch, reserve nothing here.
    s.line(s.invoice(biz, "PAID"), prod, 2, 10, 0, b);
    s.line(s.invoice(biz, "CANCELLED"), prod, 2, 10, 0, b);
    s.line(s.invoice(biz, "DRAFT"), prod, 1, 10, 0, other);

    // The drafts hold 3 + 4 = 7 of the 10, which leaves 3.
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(b), 3);
    // Leaving out d2 gives 10 - 3 = 7. A caller working on an existing draft needs this, as the
    // draft's own lines would otherwise count against it.
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(b, d2), 7);
    // The remaining quantity ignores reservations and is still the full 10.
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 10);
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(9999), 0);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(9999), 0);

    // All of a product's batches at once, as the invoice form lists them; a missing batch gives 0.
    EXPECT_EQ(db::fetch_batches_available({b, other, 9999, b}), (std::map<Id, double>{{b, 3}, {other, 9}, {9999, 0}}));
    // Only one draft line of 1 lies on the other batch, so it has 9 free, and excluding d2 does
    // not change that. The result is a map by batch id, so the order of the ids asked for does not
    // matter.
    EXPECT_EQ(db::fetch_batches_available({other, b}, d2), (std::map<Id, double>{{b, 7}, {other, 9}}));
    EXPECT_TRUE(db::fetch_batches_available({}).empty());

    s.line(s.invoice(biz, "DRAFT"), prod, 5, 10, 0, b);  // 3 + 4 + 5 = 12 reserved against 10
    // 10 - 12 would be -2, but the free quantity stops at 0, in the single and in the grouped
    // query alike.
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(b), 0);
    EXPECT_EQ(db::fetch_batches_available({b}), (std::map<Id, double>{{b, 0}}));

    // Reserved over all batches, status in any case.
    s.line(s.invoice(biz, "draft"), prod, 0.5, 10, 0, other);
    // This sum covers every batch of the product and is not capped by stock: 3 + 4 + 1 + 5 + 0.5 =
    // 13.5. The last part comes from the invoice whose status is written in small letters.
    EXPECT_DOUBLE_EQ(db::fetch_reserved_draft_qty(prod), 3 + 4 + 1 + 5 + 0.5);
}

// Hundreds of batches of several products, reserved by many invoices of every status (and one
// in small letters) with fractional quantities, lines without a batch or naming a missing one:
// the all-at-once free quantities equal the one-batch answers exactly, with and without an
// excluded invoice, also for more ids than one statement binds.
TEST_F(DbTest, FreeQuantitiesOfManyBatchesEqualTheOneBatchAnswers) {
    DocsSeed s;
    const Id biz = s.business();
    const Id products[] = {s.product(biz, "A"), s.product(biz, "B"), s.product(biz, "C")};
    const Id pur = s.purchase(biz);
    std::vector<Id> invoices;
    {
        // One transaction around the seeding saves a commit per row. It must be committed before
        // the comparison, because the db functions called there are not handed this connection.
        db::Transaction tx(s.connection());
        // A fixed seed and a small generator of its own keep the data repeatable. Unsigned
        // overflow wraps by definition, and the shift drops the low bits, which repeat after very
        // few steps in this kind of generator.
        unsigned seed = 3;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        // The 700 batches get the ids 1 to 700 that the queries below count on. Every ninth starts
        // empty; the others hold 0 to 19.75 in steps of 0.25.
        for (int i = 0; i < 700; ++i)
            s.batch(pur, products[next() % 3], 5, "", i % 9 == 0 ? 0.0 : 0.25 * static_cast<double>(next() % 80));
        const std::optional<std::string> statuses[] = {"DRAFT", "PAID", "DRAFT", "CANCELLED", "draft", std::nullopt};
        for (int i = 0; i < 240; ++i) {
            const Id inv = s.invoice(biz, statuses[i % 6]);
            invoices.push_back(inv);
            // The bound is drawn again on each pass, so an invoice gets between one and four
            // lines: the first pass always runs, and k can never pass the largest bound of 3.
            for (unsigned k = 0; k <= next() % 4; ++k) {
                const unsigned pick = next() % 760;
                // Picks below 740 name batch 1 to 740, of which 701 to 740 do not exist. The
                // remaining 20 picks give a line without a batch.
                const std::optional<Id> batch = pick < 740 ? std::optional<Id>(1 + pick % 740) : std::nullopt;
                s.line(inv, products[pick % 3], 0.1 * static_cast<double>(1 + next() % 29), 10, 0, batch);
            }
        }
        tx.commit();
    }
    std::vector<Id> ids;
    // The ids run downwards and reach past both the stored and the referenced batches, so the
    // answer cannot depend on ascending input or on each id being known.
    for (Id id = 760; id >= 1; --id) ids.push_back(id);
    ids.push_back(5);  // asked twice
    // The cases are no exclusion, two drafts (indexes 0 and 12 both fall on "DRAFT"), a paid
    // invoice that reserves nothing anyway, and an id that no invoice has.
    const std::optional<Id> excludes[] = {std::nullopt, invoices[0], invoices[1], invoices[12], 99999};
    for (const auto& exclude : excludes) {
        SCOPED_TRACE(exclude.value_or(-1));
        const auto all = db::fetch_batches_available(ids, exclude);
        // Every id asked for has one entry: the repeated 5 adds none, and missing batches are
        // present with 0.
        ASSERT_EQ(all.size(), 760u);
        int positive = 0;
        for (Id id = 1; id <= 760; ++id) {
            // The comparison is exact on purpose. Sums of tenths depend on the order of addition
            // in their last bits, so the grouped query has to add up the lines just as the single
            // one does.
            EXPECT_EQ(all.at(id), db::fetch_batch_available(id, exclude)) << id;
            positive += all.at(id) > 0;
        }
        // These bounds make sure that the comparison has substance and is not a row of equal
        // zeros. At least 138 ids must give 0: the 60 missing ones and the 78 stored as empty.
        EXPECT_GT(positive, 100);
        EXPECT_LT(positive, 700);
    }
}

TEST_F(DbTest, RebuildFillsEarliestBatchesFirst) {
    struct Case {
        double sold_paid;
        double early, late;
    };
    // 20 bought, 5 on drafts (ignored), 1 returned by a customer.
    for (const Case k : {Case{12, 9, 0}, Case{4, 10, 7}, Case{25, 0, 0}}) {
        SCOPED_TRACE(k.sold_paid);
        // Each case needs an empty database, since the row count at the end expects exactly two
        // batches. TempAppData supplies the folder, and init_db() then has to create the tables
        // before the seed can write.
        test_support::TempAppData env;
        db::init_db();
        DocsSeed s;
        const Id biz = s.business();
        const Id prod = s.product(biz, "Rice");
        const Id pur = s.purchase(biz);
        // The late batch is stored first and has the lower id, so only the expiry date can put the
        // other one ahead. Both start with a wrong remaining quantity of 3 that the rebuild must
        // overwrite.
        const Id late = s.batch(pur, prod, 10, "2026-01-01", 3);
        const Id early = s.batch(pur, prod, 10, "2025-01-01", 3);
        // One unit is taken off here because the status-less invoice below sells it; together they
        // make sold_paid.
        s.line(s.invoice(biz, "PAID"), prod, k.sold_paid - 1);
        s.line(s.invoice(biz, std::nullopt), prod, 1);  // a status-less invoice counts as paid
        s.line(s.invoice(biz, "DRAFT"), prod, 5);
        s.line(s.invoice(biz, "CANCELLED"), prod, 7);
        const Id sr = db::create_sales_return(biz, "Customer", "2025-03-01", 0, 0, 0, std::nullopt, "Cash",
                                              std::nullopt, "Damage", "");
        db::add_sales_return_item(sr, prod, 1, 10, 0);

        const Id unbought = s.product(biz, "Never bought");
        // The product has no batches, so a rebuild that visited only products with purchases would
        // leave this wrong total of 7 standing.
        s.connection().exec("UPDATE products_services SET stock_qty = 7 WHERE id = ?", {unbought});

        db::recalc_remaining_qty();
        EXPECT_DOUBLE_EQ(s.remaining(early), k.early);
        EXPECT_DOUBLE_EQ(s.remaining(late), k.late);
        EXPECT_DOUBLE_EQ(s.stock_qty(prod), k.early + k.late);
        EXPECT_DOUBLE_EQ(s.stock_qty(unbought), 0);
        // The rebuild may rewrite batches but must not add or remove any.
        EXPECT_EQ(s.count("purchase_items"), 2);
    }
}

namespace {

// The rebuild written the plain way, four sums and a batch list per product: the reference the
// store's grouped rebuild must match exactly.
void reference_rebuild(db::Connection& c) {
    db::Transaction tx(c);
    // Only products with at least one batch need distributing. Those without one are handled by
    // the UPDATE of all totals at the end.
    for (const auto& p : c.query("SELECT DISTINCT product_service_id FROM purchase_items ORDER BY 1")) {
        const auto sum = [&](const char* sql) { return c.scalar(sql, {p[0]}).to_double(); };
        // Stock is bought - sold - returned to vendors + returned by customers, and never below 0.
        // Sales count only for a null status or exactly 'PAID'; other spellings such as "paid" are
        // not counted.
        double left = std::max(
            0.0, sum("SELECT COALESCE(SUM(quantity), 0) FROM purchase_items WHERE product_service_id = ?") -
                     sum("SELECT COALESCE(SUM(ii.quantity), 0) FROM invoice_items ii JOIN invoices i "
                         "ON i.id = ii.invoice_id WHERE ii.product_service_id = ? "
                         "AND (i.status IS NULL OR i.status = 'PAID')") -
                     sum("SELECT COALESCE(SUM(quantity), 0) FROM purchase_return_items WHERE product_service_id = ?") +
                     sum("SELECT COALESCE(SUM(quantity), 0) FROM sales_return_items WHERE product_service_id = ?"));
        // This is the order in which stock is drawn: dated batches by date, then undated ones,
        // with the id deciding ties. The second CASE turns empty text into NULL so that both kinds
        // of undated batch sort alike.
        for (const auto& b : c.query("SELECT id, quantity FROM purchase_items WHERE product_service_id = ? ORDER BY "
                                     "CASE WHEN COALESCE(expiry_date, '') = '' THEN 1 ELSE 0 END, "
                                     "CASE WHEN COALESCE(expiry_date, '') = '' THEN NULL ELSE expiry_date END, id",
                                     {p[0]})) {
            // Each batch is filled up to its bought quantity until nothing is left. With 17 to
            // give and two batches of 10, the first gets 10 and the second 7; batches after that
            // are set to 0 and not skipped.
            const double give = std::min(b[1].to_double(), left);
            left -= give;
            c.exec("UPDATE purchase_items SET remaining_qty = ? WHERE id = ?", {give, b[0]});
        }
    }
    // This runs over every product, and COALESCE turns the missing sum of a product without
    // batches into 0.
    c.exec("UPDATE products_services SET stock_qty = (SELECT COALESCE(SUM(pi.remaining_qty), 0) FROM purchase_items pi "
           "WHERE pi.product_service_id = products_services.id)");
    tx.commit();
}

// The stored type is read along with each number, so an integer 0 in one file and a real 0.0 in
// the other count as different. Sorting by id makes the results of two files comparable row by
// row.
db::Rows stock_state(db::Connection& c) {
    db::Rows all = c.query("SELECT id, remaining_qty, typeof(remaining_qty) FROM purchase_items ORDER BY id");
    for (auto& r : c.query("SELECT id, stock_qty, typeof(stock_qty) FROM products_services ORDER BY id"))
        all.push_back(std::move(r));
    return all;
}

}  // namespace

// Many products with batches in every kind of expiry and fractional quantities stored in mixed
// order; paid, status-less, draft, cancelled and small-letter "paid" invoices; both kinds of
// returns; products without batches holding a stale or missing total. The grouped rebuild
// leaves every remaining quantity and every total exactly as the per-product procedure does.
TEST_F(DbTest, RebuildMatchesThePerProductProcedureOnAMixedShop) {
    {
        DocsSeed s;
        auto& c = s.connection();
        const Id biz = s.business();
        std::vector<Id> products;
        // Twelve products are spread on purpose: batches go to the first ten, invoice lines to the
        // first eleven and returns to all twelve. The last two therefore have movements but no
        // batches.
        for (int i = 0; i < 12; ++i) products.push_back(s.product(biz, "P" + std::to_string(i)));
        const Id pur = s.purchase(biz);
        db::Transaction tx(c);
        unsigned seed = 5;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        const std::optional<std::string> expiries[] = {"2025-01-10", "2024-12-01", "", std::nullopt, "2026-06-30",
                                                       "2025-01-10"};
        // The remaining quantities are random and unrelated to the sales, so the rebuild has real
        // work to do.
        for (int i = 0; i < 150; ++i)
            s.batch(pur, products[next() % 10], 0.5 * static_cast<double>(1 + next() % 40), expiries[next() % 6],
                    0.1 * static_cast<double>(next() % 50));
        const std::optional<std::string> statuses[] = {"PAID", std::nullopt, "DRAFT", "CANCELLED", "paid", "PAID"};
        for (int i = 0; i < 120; ++i) {
            const Id inv = s.invoice(biz, statuses[i % 6]);
            for (unsigned k = 0; k <= next() % 3; ++k)
                s.line(inv, products[next() % 11], 0.1 * static_cast<double>(1 + next() % 90));
        }
        c.exec("INSERT INTO sales_returns (business_id, customer_name, return_date, subtotal, tax_total, "
               "total_amount) VALUES (?, 'C', '2025-03-01', 0, 0, 0)",
               {biz});
        const Id sr = c.last_insert_id();
        c.exec("INSERT INTO purchase_returns (business_id, vendor_name, return_date, subtotal, tax_total, "
               "total_amount) VALUES (?, 'V', '2025-03-01', 0, 0, 0)",
               {biz});
        const Id pr = c.last_insert_id();
        for (int i = 0; i < 40; ++i) {
            // Returns alternate between the two kinds, twenty each, and both tables take the same
            // columns, so one INSERT text serves both.
            const char* table = i % 2 ? "sales_return_items" : "purchase_return_items";
            c.exec(std::string("INSERT INTO ") + table +
                       " (return_id, product_service_id, quantity, price, amount, tax_rate, tax_amount, total) "
                       "VALUES (?, ?, ?, 1, 0, 0, 0, 0)",
                   {i % 2 ? sr : pr, products[next() % 12], 0.3 * static_cast<double>(1 + next() % 20)});
        }
        c.exec("UPDATE products_services SET stock_qty = 7 WHERE id = ?", {products[10]});
        c.exec("UPDATE products_services SET stock_qty = NULL WHERE id = ?", {products[11]});
        // The copy below is made through another connection, which sees only committed rows.
        tx.commit();
    }
    const auto copy = app_data_.root() / "reference.db";
    auto live = db::get_connection();
    // VACUUM INTO writes a complete copy of the committed state, including pages that are still in
    // the write-ahead log. Copying the main file alone could miss those.
    live.exec("VACUUM INTO ?", {copy.string()});
    // The copy is opened by its path, so the reference procedure works on it while
    // recalc_remaining_qty() changes only the live file.
    db::Connection ref(copy.string());
    const auto before = stock_state(live);

    reference_rebuild(ref);
    db::recalc_remaining_qty();
    const auto after = stock_state(live);
    EXPECT_EQ(after, stock_state(ref));
    // If the rebuild changed nothing, the equality above would prove little; this shows that the
    // seeded state really was wrong.
    EXPECT_NE(after, before);

    // A second rebuild has nothing left to change.
    db::recalc_remaining_qty();
    EXPECT_EQ(stock_state(live), after);
}

TEST_F(DbTest, RebuildCountsReturnsToVendors) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Oil");
    const Id pur = s.purchase(biz);
    // Both batches start at 0, so the quantities checked at the end can only come from the
    // rebuild.
    const Id b1 = s.batch(pur, prod, 6, "", 0);
    const Id b2 = s.batch(pur, prod, 6, "", 0);
    const Id pr = db::create_purchase_return(biz, "Vendor", "2025-03-01", 0, 0, 0, pur, "Cash", std::nullopt,
                                             "Damage", "");
    db::add_purchase_return_item(pr, prod, 4, 10, 0);
    db::recalc_remaining_qty();
    // 12 - 4 = 8: the first undated batch full, the second the rest.
    EXPECT_DOUBLE_EQ(s.remaining(b1), 6);
    EXPECT_DOUBLE_EQ(s.remaining(b2), 2);
}

TEST_F(DbTest, MigrationOfAnOlderFileRebuildsRemainingQuantities) {
    // The ids are declared outside the block because the seed that creates them is gone before the
    // migration runs.
    Id prod, batch;
    {
        DocsSeed s;
        const Id biz = s.business();
        prod = s.product(biz, "Dal");
        // The batch is stored as still full although 4 of its 10 are sold below. A result of 6 can
        // thus only come from a rebuild, not from a value that was kept.
        batch = s.batch(s.purchase(biz), prod, 10, "", 10);
        s.line(s.invoice(biz, "PAID"), prod, 4);
        // A file from before remaining quantities were kept: no version, no such column.
        s.connection().exec("DELETE FROM app_meta");
        s.connection().exec_script("ALTER TABLE purchase_items DROP COLUMN remaining_qty");
    }
    // init_db() finds no version, puts the missing column back and works out its values from
    // purchases and sales: 10 - 4 = 6.
    db::init_db();
    DocsSeed s;
    EXPECT_DOUBLE_EQ(s.remaining(batch), 6);
    EXPECT_DOUBLE_EQ(s.stock_qty(prod), 6);
}

TEST_F(DbTest, StockChangesClearTheProductsCache) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Milk");
    // The business has a single product, so row 0 is the right one. Each call goes through
    // fetch_products, the cached path under test, and not straight to the table.
    auto stock_in_cache = [&] { return db::fetch_products(biz)[0][db::product_col::STOCK_QTY].to_double(); };
    EXPECT_DOUBLE_EQ(stock_in_cache(), 0);  // now cached

    const Id pur = s.purchase(biz);
    // The purchase is entered through the store's own function, not the seed, because that
    // function has to refresh the total and clear the cache.
    const Id b = db::add_purchase_item(pur, prod, 8, 10, 15, 0, 80, 0, 80, "M1", "");
    EXPECT_DOUBLE_EQ(stock_in_cache(), 8);
    ASSERT_TRUE(db::allocate_stock_from_batch(b, 3));
    EXPECT_DOUBLE_EQ(stock_in_cache(), 5);
    ASSERT_TRUE(db::allocate_stock(prod, 1));
    EXPECT_DOUBLE_EQ(stock_in_cache(), 4);

    // A direct change shows only after update_stock_qty rewrites the total and clears the cache.
    s.connection().exec("UPDATE purchase_items SET remaining_qty = 2 WHERE id = ?", {b});
    // The batch now holds 2, yet the cached list still says 4: raw SQL goes past the functions
    // that clear the cache. Code that writes batches directly has to call update_stock_qty
    // afterwards.
    EXPECT_DOUBLE_EQ(stock_in_cache(), 4);
    db::update_stock_qty(prod);
    EXPECT_DOUBLE_EQ(stock_in_cache(), 2);
}

TEST_F(DbTest, FindMatchingBatchTakesTheNewestEqualBatch) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Jam");
    const Id pur = s.purchase(biz);
    // OLD and NEW agree in expiry, cost and selling price, so only the higher id can favour NEW.
    // The other batches differ from them in one respect each: no date, a cost of 11, or another
    // product.
    s.batch(pur, prod, 1, "2026-05-01", std::nullopt, 0, 10, 15, "OLD");
    s.batch(pur, prod, 1, "2026-05-01", std::nullopt, 0, 10, 15, "NEW");
    s.batch(pur, prod, 1, std::nullopt, std::nullopt, 0, 10, 15, "NOEXP");
    s.batch(pur, prod, 1, "2026-05-01", std::nullopt, 0, 11, 15, "COSTLIER");
    s.batch(s.purchase(biz), s.product(biz, "Other"), 1, "2026-05-01", std::nullopt, 0, 10, 15, "OTHER");

    struct Case {
        std::optional<std::string> expiry;
        double sell, cost;
        std::optional<std::string> expected;
    };
    // Empty and null expiry both find the undated batch. A selling price of 16 or an unknown date
    // matches nothing, which is an empty result and not the nearest batch.
    const Case cases[] = {
        {"2026-05-01", 15, 10, "NEW"},      {"", 15, 10, "NOEXP"},      {std::nullopt, 15, 10, "NOEXP"},
        {"2026-05-01", 15, 11, "COSTLIER"}, {"2026-05-01", 16, 10, {}}, {"2027-01-01", 15, 10, {}},
    };
    // The in-memory matcher an import uses gives the same answers, on its first look-up of the
    // product and on the later ones answered from memory.
    db::MatchingBatches remembered(s.connection());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.expiry.value_or("null") + " " + std::to_string(k.sell) + " " + std::to_string(k.cost));
        EXPECT_EQ(db::find_matching_batch(prod, k.expiry, k.sell, k.cost), k.expected);
        EXPECT_EQ(remembered.find(prod, k.expiry, k.sell, k.cost), k.expected);
    }
    // A newest match without a number is no match, as in the store's own look-up.
    const Id unnumbered = s.batch(pur, prod, 1, "2026-09-01", std::nullopt, 0, 10, 15, "X");
    s.connection().exec("UPDATE purchase_items SET batch_no = NULL WHERE id = ?", {unnumbered});
    EXPECT_EQ(db::find_matching_batch(prod, "2026-09-01", 15, 10), std::nullopt);
    // A new matcher is needed here: the earlier one answers for this product from what it read
    // before the unnumbered batch was added.
    EXPECT_EQ(db::MatchingBatches(s.connection()).find(prod, "2026-09-01", 15, 10), std::nullopt);
}

// The overloads that take a connection join the caller's transaction. A refusal must come before
// any write, so that the caller can go on and commit its other work.
TEST_F(DbTest, AShortDrawInsideACallersTransactionLeavesItsOtherWorkIntact) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Ink");
    const Id pur = s.purchase(biz);
    const Id b1 = s.batch(pur, prod, 4, "2025-01-01");
    const Id b2 = s.batch(pur, prod, 5, "2025-02-01");

    auto c = db::get_connection();
    db::Transaction tx(c);
    EXPECT_FALSE(db::allocate_stock(c, prod, 10));  // writes nothing, so the transaction goes on
    EXPECT_FALSE(db::allocate_stock_from_batch(c, b1, 5));
    // Dates decide the split: 4 from b1, which empties it, and 2 from b2, which leaves 3. The next
    // call takes one more from b2 and leaves 2.
    EXPECT_TRUE(db::allocate_stock(c, prod, 6));
    EXPECT_TRUE(db::allocate_stock_from_batch(c, b2, 1));
    // This overload takes no connection, so it does not see the open transaction and still reports
    // the 4 from before the draws.
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b1), 4);  // other connections see the committed state
    tx.commit();
    EXPECT_DOUBLE_EQ(s.remaining(b1), 0);
    EXPECT_DOUBLE_EQ(s.remaining(b2), 2);
    EXPECT_DOUBLE_EQ(s.stock_qty(prod), 2);
}

// Mixed batches of a dozen products (fractional quantities, some products without any) drawn by
// a paid invoice whose lines name some batches more than once: the save's grouped draw and its
// one statement for the stock totals leave every batch and every product total exactly as the
// batch-by-batch draw with a per-product total after each batch (over the batches in stored
// order) does on a copy of the same file.
TEST_F(DbTest, GroupedStockTotalsOfASaveEqualThePerBatchProcedure) {
    std::vector<Id> batches;
    std::vector<Id> products;
    Id biz = 0;
    {
        DocsSeed s;
        auto& c = s.connection();
        biz = s.business();
        for (int i = 0; i < 12; ++i) products.push_back(s.product(biz, "P" + std::to_string(i)));
        const Id pur = s.purchase(biz);
        db::Transaction tx(c);
        unsigned seed = 11;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        for (int i = 0; i < 160; ++i) {
            // Quantities run from 3.0 to 32.9, and each batch holds 0.3 less than was bought. Even
            // the smallest still has 2.7.
            const double qty = 0.1 * static_cast<double>(30 + next() % 300);
            batches.push_back(s.batch(pur, products[next() % 10], qty, i % 3 ? "2027-01-01" : "", qty - 0.3));
        }
        // Stale totals, so that a product left out would show.
        c.exec("UPDATE products_services SET stock_qty = -1");
        tx.commit();
    }
    db::InvoiceSaveRequest rq;
    rq.business_id = biz;
    rq.customer_name = "Asha";
    rq.invoice_date = "2025-02-01";
    rq.status = db::INVOICE_PAID;
    rq.payment_mode = "Cash";
    // Each invoice line needs the product its batch belongs to. The seed chose it at random, so
    // the pairs are read back from the file.
    std::map<Id, Id> product_of;
    {
        auto c = db::get_connection();
        for (const auto& r : c.query("SELECT id, product_service_id FROM purchase_items"))
            product_of[r[0].to_int()] = r[1].to_int();
    }
    for (size_t i = 0; i < 70; ++i) {
        const Id batch = batches[(i * 7) % batches.size()];  // some batches twice
        // A line draws 0.1 to 0.9, little enough for every batch to cover it. The save must
        // succeed, or there would be nothing to compare.
        rq.lines.push_back({product_of[batch], 0.1 * static_cast<double>(1 + i % 9), 10, 0, batch, 0});
    }

    const auto copy = app_data_.root() / "reference.db";
    {
        auto live = db::get_connection();
        // The copy has to be made before the save, so that both procedures start from the same
        // state.
        live.exec("VACUUM INTO ?", {copy.string()});
    }
    db::Connection ref(copy.string());
    {
        db::Transaction tx(ref);
        std::map<Id, double> per_batch;
        // The lines are added up per batch before anything is subtracted. With fractional numbers,
        // taking away a sum and taking away its parts one by one can differ in the last bit.
        for (const auto& l : rq.lines) per_batch[*l.batch_id] += l.quantity;
        for (const auto& [batch, qty] : per_batch) {
            ref.exec("UPDATE purchase_items SET remaining_qty = remaining_qty - ? WHERE id = ?", {qty, batch});
            // NOT INDEXED makes SQLite read the table in stored order. An index could supply the
            // rows in another order, and adding the same fractions differently may change the last
            // bits of the sum, which the exact comparison would report.
            ref.exec("UPDATE products_services SET stock_qty = (SELECT COALESCE(SUM(remaining_qty), 0) "
                     "FROM purchase_items NOT INDEXED WHERE product_service_id = ?) WHERE id = ?",
                     {product_of[batch], product_of[batch]});
        }
        tx.commit();
    }

    const auto result = db::save_invoice(rq);
    ASSERT_EQ(result.outcome, db::InvoiceSaveOutcome::Saved);
    auto live = db::get_connection();
    // Products that the invoice does not touch keep the -1 on both sides, so this also shows that
    // the save leaves other totals alone.
    EXPECT_EQ(stock_state(live), stock_state(ref));

    // Every product at once, duplicates and products without batches included, gives what one
    // product at a time gives.
    live.exec("UPDATE products_services SET stock_qty = -1");
    std::vector<Id> all = products;
    // The first four products are listed a second time; a repeated id must not count their stock
    // twice.
    all.insert(all.end(), products.begin(), products.begin() + 4);
    db::update_stock_qty(live, all);
    const auto grouped = stock_state(live);
    live.exec("UPDATE products_services SET stock_qty = -1");
    for (Id p : products) db::update_stock_qty(live, p);
    EXPECT_EQ(grouped, stock_state(live));
    // The last product never had a batch, so its total has to become 0 and not stay at -1 or turn
    // into NULL.
    EXPECT_EQ(DocsSeed().stock_qty(products[11]), 0.0);
}

// A grouped draw with one batch short changes nothing and names that batch.
TEST_F(DbTest, GroupedDrawIsAllOrNothing) {
    DocsSeed s;
    const Id biz = s.business();
    const Id tea = s.product(biz, "Tea"), oil = s.product(biz, "Oil");
    const Id pur = s.purchase(biz);
    const Id b1 = s.batch(pur, tea, 5), b2 = s.batch(pur, oil, 2), b3 = s.batch(pur, tea, 4);
    auto c = db::get_connection();
    // The totals are made correct first, so that the state compared below is a consistent one.
    db::update_stock_qty(c, std::vector<Id>{tea, oil});
    const auto before = stock_state(c);
    // b2 holds 2 and is asked for 2.5. b1 comes before it and could be served, so a draw that
    // wrote as it went would leave b1 changed. The returned id is the batch that fell short.
    EXPECT_EQ(db::allocate_stock_from_batches(c, {{b1, 1}, {b2, 2.5}, {b3, 1}}), std::optional<Id>(b2));
    // A batch that does not exist counts as short and is named in the same way.
    EXPECT_EQ(db::allocate_stock_from_batches(c, {{b1, 1}, {999, 1}}), std::optional<Id>(999));
    EXPECT_EQ(stock_state(c), before);
    // An empty result means success. b2 and b3 are asked for exactly what they hold, which is
    // allowed and empties them.
    EXPECT_EQ(db::allocate_stock_from_batches(c, {{b1, 1}, {b2, 2}, {b3, 4}}), std::nullopt);
    EXPECT_EQ(s.remaining(b1), 4);
    EXPECT_EQ(s.remaining(b2), 0);
    EXPECT_EQ(s.remaining(b3), 0);
    // Tea has two batches, with 5 - 1 = 4 and 4 - 4 = 0 left, so its total takes in both and comes
    // to 4.
    EXPECT_EQ(s.stock_qty(tea), 4);
    EXPECT_EQ(s.stock_qty(oil), 0);
}
