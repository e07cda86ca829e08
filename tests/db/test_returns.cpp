// Returns store: the paired sales and purchase operations, line arithmetic and the stock moves.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "db/db.h"
#include "docs_seed.h"
#include "support/test_env.h"

using test_support::DbTest;
using test_support::DocsSeed;
using Id = std::int64_t;

namespace {

// The operations of one kind of return, so both kinds run through the same cases.
struct Kind {
    // Fed to SCOPED_TRACE in the loops below, since both kinds run the same assertions and a
    // failure would not otherwise show which kind broke.
    const char* name;
    // Spliced into the SQL text, because a table name cannot be bound as a ? parameter. Keep it a
    // literal set in kKinds.
    const char* items_table;
    // Takes only what the tests vary; the lambdas fill in the date, amounts, payment mode and
    // reason, and the expected rows further down repeat those fixed values.
    std::function<Id(Id biz, const std::string& party, std::optional<Id> doc)> create;
    std::function<Id(Id ret, Id prod, double qty, double price, double rate)> add_item;
    std::function<db::Rows()> list;
    std::function<db::ReturnDetail(Id)> detail;
    // The three strings are the return type, the reason text and the date, in that order. They
    // share one type, so a swapped pair still compiles and shows up only in the detail check.
    std::function<void(Id, double, double, double, const std::string&, const std::string&, const std::string&,
                       const std::optional<std::string>&, std::optional<Id>)>
        update;
    // The first argument is the line's id as returned by add_item, whereas detail and remove take
    // the return's id.
    std::function<void(Id, double, double, double)> update_item;
    std::function<void(Id)> remove;
};

// Lambdas wrap the store calls so that the sales and purchase functions fit one set of signatures.
// The two entries must pass the same fixed values, because the expected rows are written once for
// both.
const Kind kKinds[] = {
    {"sales", "sales_return_items",
     [](Id biz, const std::string& party, std::optional<Id> doc) {
         // The header totals are passed in ready-made, not summed from lines. 100, 12 and 112
         // match a line of 2 at 50 with 12% tax, the one most cases add.
         return db::create_sales_return(biz, party, "2025-04-01", 100, 12, 112, doc, "Cash", std::nullopt, "Damage",
                                        "torn");
     },
     [](Id r, Id p, double q, double pr, double t) { return db::add_sales_return_item(r, p, q, pr, t); },
     [] { return db::fetch_sales_returns(); }, [](Id r) { return db::fetch_sales_return_detail(r); },
     [](Id r, double a, double b, double c, const std::string& t, const std::string& re, const std::string& d,
        const std::optional<std::string>& m, std::optional<Id> bank) {
         db::update_sales_return(r, a, b, c, t, re, d, m, bank);
     },
     [](Id l, double q, double p, double t) { db::update_sales_return_item(l, q, p, t); },
     [](Id r) { db::delete_sales_return(r); }},
    {"purchase", "purchase_return_items",
     [](Id biz, const std::string& party, std::optional<Id> doc) {
         return db::create_purchase_return(biz, party, "2025-04-01", 100, 12, 112, doc, "Cash", std::nullopt,
                                           "Damage", "torn");
     },
     [](Id r, Id p, double q, double pr, double t) { return db::add_purchase_return_item(r, p, q, pr, t); },
     [] { return db::fetch_purchase_returns(); }, [](Id r) { return db::fetch_purchase_return_detail(r); },
     [](Id r, double a, double b, double c, const std::string& t, const std::string& re, const std::string& d,
        const std::optional<std::string>& m, std::optional<Id> bank) {
         db::update_purchase_return(r, a, b, c, t, re, d, m, bank);
     },
     [](Id l, double q, double p, double t) { db::update_purchase_return_item(l, q, p, t); },
     [](Id r) { db::delete_purchase_return(r); }},
};

}  // namespace

// Reads the stored columns back with SQL instead of trusting a return value, so what is checked is
// what add_item and update_item wrote to the table.
TEST_F(DbTest, ReturnLinesAreComputedAtFullPrecision) {
    struct Case {
        double qty, price, rate;
        double amount, tax, total;
    };
    // Expected figures are spelled as expressions so that they carry no rounding: 3 x 33.335 is
    // 100.005, 18% of that is 18.0009, and the total is 118.0059. Rounding to two decimals
    // anywhere in the store would miss these by far more than EXPECT_DOUBLE_EQ allows. The last
    // case covers a zero rate and a fractional quantity.
    const Case cases[] = {
        {2, 50, 12, 100, 12, 112},
        {3, 33.335, 18, 3 * 33.335, 3 * 33.335 * 18 / 100, 3 * 33.335 + 3 * 33.335 * 18 / 100},
        {0.25, 7, 0, 1.75, 0, 1.75},
    };
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Cloth");
    for (const auto& kind : kKinds) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(k.qty));
            const Id r = kind.create(biz, "P", std::nullopt);
            const Id line = kind.add_item(r, prod, k.qty, k.price, k.rate);
            // Run once after the insert and again after the update, so it must query afresh each
            // time. The dereference relies on the line existing.
            auto read = [&] {
                return *s.connection().query_one(
                    std::string("SELECT amount, tax_amount, total FROM ") + kind.items_table + " WHERE id = ?",
                    {line});
            };
            auto row = read();
            EXPECT_DOUBLE_EQ(row[0].to_double(), k.amount);
            EXPECT_DOUBLE_EQ(row[1].to_double(), k.tax);
            EXPECT_DOUBLE_EQ(row[2].to_double(), k.total);
            // An update recomputes from the new figures.
            kind.update_item(line, 2, 50, 12);
            row = read();
            // Exact row equality is fine here because 100, 12 and 112 have exact binary forms. For
            // the second and third cases all three stored figures must change to get there.
            EXPECT_EQ(row, (db::Row{100.0, 12.0, 112.0}));
        }
    }
}

// Follows one return, r1, through listing, reading, editing and deletion, while the other returns
// exist to show what the list leaves out. The steps build on each other, so their order matters.
TEST_F(DbTest, ReturnsListDetailUpdateAndDelete) {
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // Each kind gets its own environment and a newly initialised database, set up before
        // DocsSeed is built, so the expected list sizes do not depend on the other kind.
        test_support::TempAppData env;
        db::init_db();
        DocsSeed s;
        const Id biz = s.business("Store");
        const Id other = s.business("Gone");
        const Id prod = s.product(biz, "Kettle");
        // No invoice or purchase with this id is seeded. The store only has to keep the number and
        // hand it back.
        const Id doc = 42;

        const Id r1 = kind.create(biz, "Party One", doc);
        const Id l1 = kind.add_item(r1, prod, 2, 50, 12);
        const Id r2 = kind.create(biz, "Party Two", doc);
        kind.add_item(r2, prod, 1, 50, 12);
        kind.create(biz, "No line", doc);                            // no line: not listed
        kind.add_item(kind.create(other, "Elsewhere", doc), prod, 1, 1, 0);  // business deleted below
        // The line survives the checks on creation but its product is deleted below, so this
        // return must drop out of the list too.
        kind.add_item(kind.create(biz, "Vanished product", doc), s.product(biz, "Temp"), 1, 1, 0);
        s.connection().exec("DELETE FROM businesses WHERE id = ?", {other});
        s.connection().exec("DELETE FROM products_services WHERE name = 'Temp'");

        auto list = kind.list();
        // Five returns were created and three are left out: one without a line, one whose business
        // is gone and one whose product is gone. ASSERT is needed because the next lines index the
        // list.
        ASSERT_EQ(list.size(), 2u);
        // Both returns carry the date 2025-04-01, so the order between them is settled by which
        // was created later.
        EXPECT_EQ(list[0][db::return_list_col::ID].to_int(), r2);  // newest first
        // A list row joins the header with its line, and shows the business and product by name
        // where the detail shows their ids.
        EXPECT_EQ(list[1], (db::Row{r1, "Store", "Party One", "2025-04-01", "Damage", "Kettle", 2.0, 50.0, 100.0, 12.0,
                                    112.0, "torn"}));

        auto [header, line] = kind.detail(r1);
        ASSERT_TRUE(header);
        ASSERT_TRUE(line);
        // The trailing nullptr is the bank account, which create left unset for a cash return.
        EXPECT_EQ(*header, (db::Row{biz, "Party One", "2025-04-01", "Damage", "torn", doc, "Cash", nullptr}));
        EXPECT_EQ(*line, (db::Row{l1, prod, "Kettle", 2.0, 50.0, 12.0}));

        // The header update changes only its own eight values; business, party and document stay.
        kind.update(r1, 150, 18, 168, "Expiry", "late", "2025-04-09", "Online", 3);
        // The detail header carries no amounts, so the type, reason, date, mode and bank account
        // are the changed values visible here.
        auto [h2, ln2] = kind.detail(r1);
        EXPECT_EQ(*h2, (db::Row{biz, "Party One", "2025-04-09", "Expiry", "late", doc, "Online", 3}));
        kind.update_item(l1, 3, 50, 12);
        auto [h3, ln3] = kind.detail(r1);
        // Only the quantity differs from the first read; the line keeps its id and product through
        // an update.
        EXPECT_EQ(*ln3, (db::Row{l1, prod, "Kettle", 3.0, 50.0, 12.0}));

        kind.remove(r1);
        auto [h4, ln4] = kind.detail(r1);
        EXPECT_FALSE(h4);
        EXPECT_FALSE(ln4);
        // Counted directly in the table, because once the header is gone an empty detail does not
        // by itself prove that the lines went with it.
        EXPECT_EQ(s.connection()
                      .scalar(std::string("SELECT COUNT(*) FROM ") + kind.items_table + " WHERE return_id = ?", {r1})
                      .to_int(),
                  0);
        EXPECT_EQ(kind.list().size(), 1u);

        // A return without a line is absent from the list but still opens by id, with a header and
        // an empty line. Callers must test the two parts separately.
        auto [h5, ln5] = kind.detail(kind.create(biz, "Headless", doc));
        EXPECT_TRUE(h5);
        EXPECT_FALSE(ln5);
    }
}

// Saving and deleting a return leaves batches alone for both kinds. Stock moves through separate
// calls, such as restock_from_return and allocate_return_stock, which the caller has to make
// itself.
TEST_F(DbTest, ReturnsDoNotMoveStock) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Bulb");
    const Id b = s.batch(s.purchase(biz), prod, 10);
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Id r = kind.create(biz, "P", std::nullopt);
        kind.add_item(r, prod, 4, 10, 0);
        kind.remove(r);
        EXPECT_DOUBLE_EQ(s.remaining(b), 10);
    }
}

TEST_F(DbTest, SalesReturnedQuantityPerInvoiceAndProduct) {
    DocsSeed s;
    const Id biz = s.business();
    const Id a = s.product(biz, "A");
    const Id b = s.product(biz, "B");
    const Id inv = s.invoice(biz);
    const Id inv2 = s.invoice(biz);
    // Header totals are zero because only the invoice link and the line quantity count towards the
    // sum being tested.
    auto sale_return = [&](Id invoice, Id prod, double qty) {
        const Id r = db::create_sales_return(biz, "C", "2025-01-01", 0, 0, 0, invoice, "Cash", std::nullopt,
                                             "Damage", "");
        db::add_sales_return_item(r, prod, qty, 1, 0);
    };
    // With no returns at all the sum must come back as 0, not as a missing value.
    EXPECT_DOUBLE_EQ(db::fetch_sales_returned_qty(inv, a), 0);
    sale_return(inv, a, 2);
    sale_return(inv, a, 1.5);
    sale_return(inv, b, 7);
    sale_return(inv2, a, 9);
    // 2 + 1.5 = 3.5. The 7 belongs to another product and the 9 to another invoice, so filtering
    // on just one of the two keys would give 10.5 or 12.5.
    EXPECT_DOUBLE_EQ(db::fetch_sales_returned_qty(inv, a), 3.5);
    EXPECT_DOUBLE_EQ(db::fetch_sales_returned_qty(inv, b), 7);
    EXPECT_DOUBLE_EQ(db::fetch_sales_returned_qty(inv2, b), 0);
}

TEST_F(DbTest, SalesReturnRestocksTheNewestBatchWhateverItsState) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Curd");
    const Id b1 = s.batch(s.purchase(biz), prod, 10, "2030-01-01", 10);
    const Id b2 = s.batch(s.purchase(biz), prod, 10, "2030-01-01", 4);
    // The last two arguments are the expiry date and the quantity remaining, so the three batches
    // start at 10, 4 and 0.
    const Id b3 = s.batch(s.purchase(biz), prod, 10, "2020-01-01", 0);  // exhausted and expired, yet newest
    // Created last of all, so choosing the newest batch without filtering by product would put the
    // stock here.
    s.batch(s.purchase(biz), s.product(biz, "Other"), 10);

    ASSERT_TRUE(db::restock_from_return(prod, 3));
    EXPECT_DOUBLE_EQ(s.remaining(b3), 3);
    EXPECT_DOUBLE_EQ(s.remaining(b2), 4);
    EXPECT_DOUBLE_EQ(s.remaining(b1), 10);
    // 10 + 4 + 0 before the call, plus the 3 returned, makes 17; the expired batch still counts in
    // this total.
    EXPECT_DOUBLE_EQ(s.stock_qty(prod), 17);

    // A product without any batch has nowhere to put the stock: the call reports false and creates
    // no batch to hold it.
    const Id never = s.product(biz, "Never bought");
    EXPECT_FALSE(db::restock_from_return(never, 1));
    EXPECT_DOUBLE_EQ(s.stock_qty(never), 0);
}

TEST_F(DbTest, PurchaseReturnTakesOnlyFromItsBillOldestLineFirst) {
    struct Case {
        double qty;
        bool ok;
        double older, newer;
    };
    // The lines hold 5 and 5. Taking 8 uses up the older and 3 of the newer, leaving 0 and 2; 3
    // comes from the older alone; 10 is the exact limit. 11 is one too many and must change
    // nothing, not take the 10 that are there.
    for (const Case k : {Case{8, true, 0, 2}, Case{11, false, 5, 5}, Case{10, true, 0, 0}, Case{3, true, 2, 5}}) {
        SCOPED_TRACE(k.qty);
        // Each case needs both lines back at 5, so the database is set up again on every pass.
        test_support::TempAppData env;
        db::init_db();
        DocsSeed s;
        const Id biz = s.business();
        const Id prod = s.product(biz, "Nuts");
        const Id bill = s.purchase(biz);
        const Id older = s.batch(bill, prod, 5);
        // An exhausted line between the two: allocation has to pass over it and go on to the newer
        // one, without driving it below zero.
        const Id empty = s.batch(bill, prod, 5, "", 0);
        const Id newer = s.batch(bill, prod, 5);
        s.batch(bill, s.product(biz, "Other"), 50);
        const Id plenty = s.batch(s.purchase(biz), prod, 100);  // another bill: never touched

        EXPECT_EQ(db::allocate_return_stock(bill, prod, k.qty), k.ok);
        EXPECT_DOUBLE_EQ(s.remaining(older), k.older);
        EXPECT_DOUBLE_EQ(s.remaining(newer), k.newer);
        EXPECT_DOUBLE_EQ(s.remaining(empty), 0);
        EXPECT_DOUBLE_EQ(s.remaining(plenty), 100);
        if (k.ok) {
            // Counts this product across bills but not the 50 of the other product; after taking 8
            // it is 100 + 0 + 2 = 102.
            EXPECT_DOUBLE_EQ(s.stock_qty(prod), 100 + k.older + k.newer);
        }
    }
}

TEST_F(DbTest, ReducingAPurchaseReturnRefillsTheBillsNewestLine) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Nuts");
    const Id bill = s.purchase(biz);
    const Id older = s.batch(bill, prod, 5);
    const Id newer = s.batch(bill, prod, 5);
    // Takes 5 from the older line and 3 from the newer, leaving 0 and 2.
    ASSERT_TRUE(db::allocate_return_stock(bill, prod, 8));

    // 8 reduced to 2: 6 go back into the newer line, which then holds more than was bought on it.
    ASSERT_TRUE(db::restock_return_stock(bill, prod, 6));
    // Restocking does not retrace the allocation: the older line stays at 0 although 5 were taken
    // from it, and the newer goes from 2 to 8. Only the total is restored, to the 10 bought less
    // the 2 still returned.
    EXPECT_DOUBLE_EQ(s.remaining(older), 0);
    EXPECT_DOUBLE_EQ(s.remaining(newer), 8);
    EXPECT_DOUBLE_EQ(s.stock_qty(prod), 8);

    // With no line of that product on that bill, whether the product or the bill is the mismatch,
    // the call returns false and changes no batch.
    EXPECT_FALSE(db::restock_return_stock(bill, s.product(biz, "Not on bill"), 1));
    EXPECT_FALSE(db::restock_return_stock(9999, prod, 1));
    EXPECT_DOUBLE_EQ(s.remaining(newer), 8);
}

TEST_F(DbTest, ReturnableInvoiceLines) {
    DocsSeed s;
    const Id biz = s.business();
    const Id soap = s.product(biz, "Soap", 18);
    const Id oil = s.product(biz, "Oil", 5, "product");
    // Services cannot be returned, so this line must be missing from the results below. The
    // lower-case "product" on the oil must still count as goods.
    const Id repair = s.product(biz, "Repair", 12, "SERVICE");
    struct Case {
        // An invoice with no value here is treated like 1: the rates are the products' own. Only
        // an explicit 0 brings them down to zero.
        std::optional<int> gst_applicable;
        double soap_rate, oil_rate;
    };
    for (const Case k : {Case{1, 18, 5}, Case{std::nullopt, 18, 5}, Case{0, 0, 0}}) {
        // -1 keeps the unset case apart from 0 in the failure trace.
        SCOPED_TRACE(k.gst_applicable.value_or(-1));
        const Id inv = s.invoice(biz, "PAID", "2025-01-01", k.gst_applicable);
        s.line(inv, oil, 2, 30);
        s.line(inv, repair, 1, 100);
        s.line(inv, soap, 3, 20);
        const auto rows = db::fetch_invoice_items_for_return(inv);
        ASSERT_EQ(rows.size(), 2u);
        // Oil comes first although soap was created first, so the rows do not follow the order of
        // the products.
        EXPECT_EQ(rows[0], (db::Row{oil, "Oil", 2.0, 30.0, k.oil_rate}));
        EXPECT_EQ(rows[1], (db::Row{soap, "Soap", 3.0, 20.0, k.soap_rate}));
    }
    // Nothing returnable gives an empty list, not an error.
    const Id services_only = s.invoice(biz);
    s.line(services_only, repair, 1, 100);
    EXPECT_TRUE(db::fetch_invoice_items_for_return(services_only).empty());
}

TEST_F(DbTest, PurchaseReturnSavedWithItsStockMoveInOneTransaction) {
    DocsSeed s;
    const Id biz = s.business();
    const Id prod = s.product(biz, "Nuts");
    const Id bill = s.purchase(biz);
    const Id line = s.batch(bill, prod, 5);

    // Shows the calling pattern for a real save: every store call receives the same connection c,
    // which is what puts the stock move, the header and the line into one transaction.
    auto save = [&](double qty) {
        auto c = db::get_connection();
        db::Transaction tx(c);
        // Allocation runs first, so a short bill throws before a header is written.
        if (!db::allocate_return_stock(c, bill, prod, qty)) throw db::Error("Not enough stock on this bill.");
        const Id r = db::create_purchase_return(c, biz, "Vendor", "2025-05-01", qty * 10, 0, qty * 10, bill, "Cash",
                                                std::nullopt, "Damage", "");
        db::add_purchase_return_item(c, r, prod, qty, 10, 0);
        // Comes after all the writes, so that stock, header and line become permanent together.
        tx.commit();
    };
    // The line holds 5, so asking for 6 fails and no return is recorded.
    EXPECT_THROW(save(6), db::Error);
    EXPECT_EQ(s.count("purchase_returns"), 0);
    save(2);
    EXPECT_EQ(s.count("purchase_returns"), 1);
    // 5 bought less 2 returned. The failed attempt before it must not have taken anything.
    EXPECT_DOUBLE_EQ(s.remaining(line), 3);
    EXPECT_DOUBLE_EQ(s.stock_qty(prod), 3);
}
