// Businesses, financial years, products, parties and their caches.
#include <gtest/gtest.h>

#include <functional>

#include "db/db.h"
#include "support/test_env.h"

using test_support::DbTest;

namespace {

// Fills the sixteen required arguments and leaves owner name and financial year start to
// add_business's own defaults. Because add_business updates the first business when one exists, a
// second call in the same test would rename that row instead of adding another. Tests that need a
// second business insert it directly or just use another id.
std::int64_t make_business(const std::string& name = "Acme Traders", const std::string& gstin = "") {
    return db::add_business(name, "1 Road", "98450", "a@b.in", "acme.in", "/logo.png", 18.0, gstin, "Retail",
                            "560001", "Bengaluru", "Karnataka", "desc", "/sig.png", "Classic", "80mm");
}

// SQL cannot bind a table name as a parameter, so the name is joined into the statement.
std::int64_t count(const std::string& table) {
    auto c = db::get_connection();
    // Table names come from the tests' own literals.
    return c.scalar("SELECT COUNT(*) FROM " + table).to_int();
}

// Writes past the store functions, so party_id stays NULL and the row is a document that the
// synchronisation has yet to link. The sync tests rely on the default business_id of 1 without
// making a business. The id returned belongs to this connection's latest insert, so it must be
// read before anything else is inserted on c.
std::int64_t add_invoice(db::Connection& c, const std::string& customer, std::int64_t business_id = 1) {
    c.exec("INSERT INTO invoices (business_id, customer_name, invoice_date, total_amount) VALUES (?, ?, ?, ?)",
           {business_id, customer, "2026-01-05", 100.0});
    return c.last_insert_id();
}

// The counterpart for purchases: the party's name sits in vendor_name, which the synchronisation
// matches against VENDOR parties only, while invoices match CUSTOMER parties.
std::int64_t add_purchase(db::Connection& c, const std::string& vendor, std::int64_t business_id = 1) {
    c.exec("INSERT INTO purchases (business_id, vendor_name, purchase_date) VALUES (?, ?, ?)",
           {business_id, vendor, "2026-01-05"});
    return c.last_insert_id();
}

}  // namespace

// ---- Businesses -------------------------------------------------------------------------

TEST_F(DbTest, BusinessRowHasTwentyThreeValuesInOrder) {
    // Nearly every argument has a value of its own, so two swapped columns show up as a wrong
    // value.
    auto id = db::add_business("Acme", "Addr", "Ph", "E", "W", "/l.png", 5.5, "29ABCDE1234F1Z5", "Type", "PIN",
                               "City", "State", "Desc", "/s.png", "Modern", "58mm", "Owner", 7, 15);
    auto rows = db::fetch_businesses();
    // ASSERT stops the test here, because rows[0] below would be read out of range on an empty
    // result.
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = rows[0];
    // The 23 values are the id, six texts, the tax rate, nine more texts and the six columns
    // checked by name at the end: 1 + 6 + 1 + 9 + 6.
    ASSERT_EQ(r.size(), 23u);
    EXPECT_EQ(r[db::business_col::ID].to_int(), id);
    const std::vector<std::string> texts = {"Acme", "Addr", "Ph", "E", "W", "/l.png"};
    // Offset 1 skips the id, so the six texts sit at positions 1 to 6. These loops use plain
    // positions on purpose: they fail if a column is inserted or moved.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(r[i + 1].to_text(), texts[i]) << i;
    EXPECT_DOUBLE_EQ(r[db::business_col::TAX_RATE].to_double(), 5.5);
    const std::vector<std::string> more = {"29ABCDE1234F1Z5", "Type", "PIN", "City", "State",
                                           "Desc",            "/s.png", "Modern", "58mm"};
    // Offset 8 skips the id (0), the six texts (1 to 6) and the tax rate (7). So i = 0 reads the
    // GSTIN at 8 and i = 8 reads the paper width at 16.
    for (size_t i = 0; i < more.size(); ++i) EXPECT_EQ(r[i + 8].to_text(), more[i]) << i;
    EXPECT_EQ(r[db::business_col::FY_START_MONTH].to_int(), 7);
    EXPECT_EQ(r[db::business_col::FY_START_DAY].to_int(), 15);
    // The colour is no argument of add_business; a new row must come with this value already set,
    // as with the invoice prefix below.
    EXPECT_EQ(r[db::business_col::GREEN_GRID_COLOR].to_text(), "#1f8b2e");
    EXPECT_EQ(r[db::business_col::OWNER_NAME].to_text(), "Owner");
    EXPECT_EQ(r[db::business_col::STATE_CODE].to_text(), "29");  // from the GSTIN
    EXPECT_EQ(r[db::business_col::INVOICE_PREFIX].to_text(), "INV");
}

// make_business leaves out the last three arguments, so this pins their defaults: an empty owner
// and a year that starts on 1 April.
TEST_F(DbTest, AddBusinessDefaultsOwnerAndFinancialYearStart) {
    make_business();
    auto r = db::fetch_businesses().at(0);
    EXPECT_EQ(r[db::business_col::OWNER_NAME].to_text(), "");
    EXPECT_EQ(r[db::business_col::FY_START_MONTH].to_int(), 4);
    EXPECT_EQ(r[db::business_col::FY_START_DAY].to_int(), 1);
}

TEST_F(DbTest, AddBusinessOnDatabaseWithBusinessUpdatesTheFirst) {
    auto first = make_business("First");
    {
        // A second row that only a raw insert can make; add_business must still update the first.
        auto c = db::get_connection();
        c.exec("INSERT INTO businesses (name) VALUES ('Second')");
    }
    // A colour other than the default is needed here, since a reset to the default would otherwise
    // go unnoticed after the second add_business.
    db::update_business_green_grid_color(first, "#123456");
    auto again = db::add_business("Renamed", "New addr", "", "", "", "", 12.0, "GST", "", "", "", "", "", "",
                                  "Minimal", "58mm", "Ravi", 1, 1);
    // The caller gets the id of the row that was updated, so it can go on as if the business had
    // just been added.
    EXPECT_EQ(again, first);
    auto rows = db::fetch_businesses();
    // Still two rows: the call neither inserted a third nor, as the last check shows, wrote to the
    // second.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][db::business_col::NAME].to_text(), "Renamed");
    EXPECT_EQ(rows[0][db::business_col::ADDRESS].to_text(), "New addr");
    EXPECT_EQ(rows[0][db::business_col::INVOICE_TEMPLATE].to_text(), "Minimal");
    EXPECT_EQ(rows[0][db::business_col::FY_START_MONTH].to_int(), 1);
    EXPECT_EQ(rows[0][db::business_col::GREEN_GRID_COLOR].to_text(), "#123456");  // green grid colour untouched
    EXPECT_EQ(rows[0][db::business_col::OWNER_NAME].to_text(), "Ravi");
    EXPECT_EQ(rows[1][db::business_col::NAME].to_text(), "Second");
}

// First the full update by id, then the three setters that each write a single column. The paper
// width goes from 80mm to 58mm and back, so each step has a visible effect.
TEST_F(DbTest, UpdateBusinessAndSingleColumnUpdates) {
    auto id = make_business();
    db::update_business(id, "Beta", "A2", "P2", "E2", "W2", "/l2", 3.0, "G2", "T2", "PIN2", "C2", "S2", "D2", "/s2",
                        "Thermal", "58mm", "O2", 10, 2);
    auto r = db::fetch_businesses().at(0);
    EXPECT_EQ(r[db::business_col::NAME].to_text(), "Beta");
    EXPECT_EQ(r[db::business_col::GSTIN].to_text(), "G2");
    EXPECT_EQ(r[db::business_col::THERMAL_PAPER_MM].to_text(), "58mm");
    EXPECT_EQ(r[db::business_col::FY_START_MONTH].to_int(), 10);
    EXPECT_EQ(r[db::business_col::FY_START_DAY].to_int(), 2);
    EXPECT_EQ(r[db::business_col::OWNER_NAME].to_text(), "O2");

    db::update_business_invoice_template(id, "GreenGrid");
    db::update_business_thermal_paper(id, "80mm");
    db::update_business_green_grid_color(id, "#abcdef");
    // r is a copy of the row and does not follow later updates, so the row has to be fetched
    // again.
    r = db::fetch_businesses().at(0);
    EXPECT_EQ(r[db::business_col::INVOICE_TEMPLATE].to_text(), "GreenGrid");
    EXPECT_EQ(r[db::business_col::THERMAL_PAPER_MM].to_text(), "80mm");
    EXPECT_EQ(r[db::business_col::GREEN_GRID_COLOR].to_text(), "#abcdef");
    // The name from the full update is still there, so the single-column setters left the other
    // columns alone.
    EXPECT_EQ(r[db::business_col::NAME].to_text(), "Beta");
}

// ---- Financial years ----------------------------------------------------------------------

TEST(FinancialYearRule, Cases) {
    // One date with the month and day on which the year starts, then the label and the first and
    // last day expected for the year that contains the date.
    struct Case {
        const char* date;
        int month, day;
        const char *label, *start, *end;
    };
    // A year starts on the latest start day that is not after the date, and ends the day before
    // the next start. With a 15 July start, 14 July 2026 still belongs to 2025-26 and 15 July
    // opens 2026-27. The label joins the start year to the last two digits of the following year,
    // even when the year ends in the calendar year it began in, and 2099 wraps to "2099-00".
    const Case cases[] = {
        {"2026-03-31", 4, 1, "2025-26", "2025-04-01", "2026-03-31"},
        {"2026-04-01", 4, 1, "2026-27", "2026-04-01", "2027-03-31"},
        {"2026-06-15", 1, 1, "2026-27", "2026-01-01", "2026-12-31"},
        {"2026-01-01", 1, 1, "2026-27", "2026-01-01", "2026-12-31"},
        {"2025-12-31", 1, 1, "2025-26", "2025-01-01", "2025-12-31"},
        {"2026-07-14", 7, 15, "2025-26", "2025-07-15", "2026-07-14"},
        {"2026-07-15", 7, 15, "2026-27", "2026-07-15", "2027-07-14"},
        {"2099-05-01", 4, 1, "2099-00", "2099-04-01", "2100-03-31"},
        // The year ending before a 1 March start includes 29 February in leap years.
        {"2024-02-29", 3, 1, "2023-24", "2023-03-01", "2024-02-29"},
        // A start day past its month's end means that month's last day.
        {"2026-02-28", 2, 30, "2026-27", "2026-02-28", "2027-02-27"},
    };
    for (const auto& k : cases) {
        auto fy = db::financial_year_for(std::string(k.date), k.month, k.day);
        EXPECT_EQ(fy.label, k.label) << k.date;
        EXPECT_EQ(fy.start_date, k.start) << k.date;
        EXPECT_EQ(fy.end_date, k.end) << k.date;
    }
    // Without a month and day the year starts on 1 April, so 1 May 2026 falls in 2026-27.
    EXPECT_EQ(db::financial_year_for(std::string("2026-05-01")).label, "2026-27");
    // A date that does not parse raises db::Error; no year is guessed for it.
    EXPECT_THROW(db::financial_year_for(std::string("2026-13-01")), db::Error);
    // financial_year_label works from the two dates alone: the start's year and the last two
    // digits of the end's year. So a calendar year reads "2026-26" here, while financial_year_for
    // calls the same span "2026-27". The two agree only when the year crosses a New Year.
    EXPECT_EQ(db::financial_year_label("2026-01-01", "2026-12-31"), "2026-26");
    EXPECT_EQ(db::financial_year_label("2025-04-01", "2026-03-31"), "2025-26");
}

TEST(FinancialYearRule, QuarterStarts) {
    struct Case {
        const char* date;
        int month, day;
        const char* quarter_start;
    };
    // Quarters start 0, 3, 6 and 9 months after the year's start, and a date belongs to the latest
    // start not after it. With a 15 April start, 10 July is before 15 July and so still belongs to
    // the quarter of 15 April. With a 31 May start, 30 May 2026 is one day short of the new year
    // and falls back to 28 February.
    const Case cases[] = {
        {"2026-05-15", 4, 1, "2026-04-01"},
        {"2026-07-01", 4, 1, "2026-07-01"},
        {"2026-02-10", 4, 1, "2026-01-01"},  // the year's last quarter, in the calendar year after its start
        {"2026-03-31", 4, 1, "2026-01-01"},
        {"2026-11-20", 1, 1, "2026-10-01"},
        {"2026-07-10", 4, 15, "2026-04-15"},
        {"2026-07-15", 4, 15, "2026-07-15"},
        {"2026-04-14", 4, 15, "2026-01-15"},  // before the year's start: last year's fourth quarter
        // A start day missing from a quarter's month takes that month's last day, each month
        // on its own: the 31st of May gives 31 August, 30 November and 28 February.
        {"2026-09-15", 5, 31, "2026-08-31"},
        {"2026-11-30", 5, 31, "2026-11-30"},
        {"2026-11-29", 5, 31, "2026-08-31"},
        {"2027-03-01", 5, 31, "2027-02-28"},
        {"2028-02-29", 5, 31, "2028-02-29"},
        {"2026-05-30", 5, 31, "2026-02-28"},
    };
    for (const auto& k : cases) {
        const auto d = db::parse_date(k.date);
        // parse_date returns an empty result for a bad date, and the next line dereferences it, so
        // a typing error in the table must stop the test first.
        ASSERT_TRUE(d) << k.date;
        EXPECT_EQ(db::format_date(db::financial_quarter_start(*d, k.month, k.day)), k.quarter_start) << k.date;
    }
}

// Financial years are unique by label within a business. A repeated label is dropped without an
// error, and the list comes back with the latest year first although it was added last.
TEST_F(DbTest, FinancialYearsNewestFirstAndDuplicateLabelIgnored) {
    auto b = make_business();
    db::add_financial_year(b, "2024-25", "2024-04-01", "2025-03-31");
    db::add_financial_year(b, "2025-26", "2025-04-01", "2026-03-31");
    // The dates differ from those of the first 2025-26 so that the checks below can tell which of
    // the two was stored.
    EXPECT_NO_THROW(db::add_financial_year(b, "2025-26", "2030-04-01", "2031-03-31"));
    // The same label under another business must not show up in b's list.
    db::add_financial_year(b + 1, "2025-26", "2025-04-01", "2026-03-31");
    auto rows = db::fetch_financial_years(b);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][db::financial_year_col::LABEL].to_text(), "2025-26");
    EXPECT_EQ(rows[0][db::financial_year_col::START_DATE].to_text(), "2025-04-01");  // the first insert is kept
    EXPECT_EQ(rows[0][db::financial_year_col::END_DATE].to_text(), "2026-03-31");
    EXPECT_EQ(rows[1][db::financial_year_col::LABEL].to_text(), "2024-25");
    EXPECT_EQ(rows[0].size(), 4u);
}

// ---- Products -----------------------------------------------------------------------------

TEST_F(DbTest, ProductRowAndStoredPrice) {
    auto b = make_business();
    // Purchase price comes before sell price in the argument list; the values 20 and 30 differ so
    // that a swap would be caught. The second product leaves out barcode and expiry to check their
    // defaults.
    auto id = db::add_product(b, "Soap", "Bath soap", 20.0, 30.0, std::string("pcs"), 18.0, "PRODUCT",
                              std::string("8901"), false);
    db::add_product(b, "Repair", "", 0, 500.0, std::nullopt, 18.0, "SERVICE");
    auto rows = db::fetch_products(b);
    ASSERT_EQ(rows.size(), 2u);
    const auto& r = rows[0];
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[db::product_col::ID].to_int(), id);
    EXPECT_EQ(r[db::product_col::NAME].to_text(), "Soap");
    EXPECT_DOUBLE_EQ(r[db::product_col::SELL_PRICE].to_double(), 30.0);
    EXPECT_DOUBLE_EQ(r[db::product_col::PURCHASE_PRICE].to_double(), 20.0);
    EXPECT_EQ(r[db::product_col::UNIT].to_text(), "pcs");
    EXPECT_DOUBLE_EQ(r[db::product_col::GST_RATE].to_double(), 18.0);
    EXPECT_EQ(r[db::product_col::PRODUCT_TYPE].to_text(), "PRODUCT");
    EXPECT_EQ(r[db::product_col::BARCODE].to_text(), "8901");
    EXPECT_DOUBLE_EQ(r[db::product_col::STOCK_QTY].to_double(), 0.0);
    EXPECT_EQ(r[db::product_col::HAS_EXPIRY].to_int(), 0);
    // A missing unit or barcode is stored as NULL, not as an empty text.
    EXPECT_TRUE(rows[1][db::product_col::UNIT].is_null());
    EXPECT_TRUE(rows[1][db::product_col::BARCODE].is_null());
    // Expiry tracking is on unless the caller turns it off, and this holds for a SERVICE as well.
    EXPECT_EQ(rows[1][db::product_col::HAS_EXPIRY].to_int(), 1);
    auto c = db::get_connection();
    // The price column is not among the values checked in the product row, so it is read directly.
    // It must follow the sell price: 30 here, and 40 after the update below.
    EXPECT_DOUBLE_EQ(c.scalar("SELECT price FROM products_services WHERE id = ?", {id}).to_double(), 30.0);

    db::update_product(id, "Soap XL", "Big", 25.0, 40.0, std::string("box"), 12.0, "PRODUCT", std::nullopt, true);
    // Needs a fresh fetch: rows above still holds the values from before the update.
    auto after = db::fetch_products(b).at(0);
    EXPECT_EQ(after[db::product_col::NAME].to_text(), "Soap XL");
    EXPECT_DOUBLE_EQ(after[db::product_col::SELL_PRICE].to_double(), 40.0);
    EXPECT_EQ(after[db::product_col::HAS_EXPIRY].to_int(), 1);
    EXPECT_DOUBLE_EQ(c.scalar("SELECT price FROM products_services WHERE id = ?", {id}).to_double(), 40.0);
}

// The lookup compares lower() of both names within one business. It does not trim the name it is
// given, unlike the party lookup, so a trailing blank is enough to miss.
TEST_F(DbTest, ProductByNameFoldsAsciiCaseOnlyAndIsUntrimmed) {
    auto b = make_business();
    auto id = db::add_product(b, "Ghee Ämla", "");
    db::add_product(b, "ghee ämla", "");  // a second spelling; the first id wins
    // Only the capitals G, H, E, E are folded, giving "ghee Ämla", which is also what the first
    // product's name folds to. The second folds to "ghee ämla" and does not match.
    auto hit = db::fetch_product_by_name(b, "GHEE Ämla");
    ASSERT_TRUE(hit);
    EXPECT_EQ((*hit)[db::product_col::ID].to_int(), id);
    EXPECT_FALSE(db::fetch_product_by_name(b, "ghee ämla "));  // not trimmed
    // Accents are not stripped either, so a plain A does not find Ä.
    EXPECT_FALSE(db::fetch_product_by_name(b, "Ghee Amla"));
    EXPECT_FALSE(db::fetch_product_by_name(b + 1, "Ghee Ämla"));
    // SQLite's lower() leaves Ä as it is, so it does not match ä.
    auto other = db::fetch_product_by_name(b, "GHEE äMLA");
    ASSERT_TRUE(other);
    // "GHEE äMLA" folds to "ghee ämla", which is the second product.
    EXPECT_NE((*other)[db::product_col::ID].to_int(), id);
}

// The cache holds one product list per business. Each step changes stock_qty behind the cache's
// back and then reads it: the old number means the entry survived, the new number means it was
// dropped.
TEST_F(DbTest, ProductsCacheInvalidation) {
    auto b1 = make_business();
    // No business row is made for this id; the product functions only use it as a key.
    const std::int64_t b2 = b1 + 1;
    auto p1 = db::add_product(b1, "A", "");
    db::add_product(b2, "B", "");
    // These two reads also fill both cache entries, which the rest of the test depends on.
    ASSERT_EQ(db::fetch_products(b1).size(), 1u);
    ASSERT_EQ(db::fetch_products(b2).size(), 1u);

    // Writes with plain SQL, so none of the store functions that drop cache entries gets to run.
    auto raw = [](const std::string& sql, const db::Params& p) {
        auto c = db::get_connection();
        c.exec(sql, p);
    };
    // Outside writes are not seen through the cache until it is dropped.
    raw("UPDATE products_services SET stock_qty = 7 WHERE id = ?", {p1});
    EXPECT_DOUBLE_EQ(db::fetch_products(b1)[0][db::product_col::STOCK_QTY].to_double(), 0.0);
    // Passing false reads the database itself and, as the next check shows, does not refresh the
    // cached entry with what it finds.
    EXPECT_DOUBLE_EQ(db::fetch_products(b1, false)[0][db::product_col::STOCK_QTY].to_double(), 7.0);
    EXPECT_DOUBLE_EQ(db::fetch_products(b1)[0][db::product_col::STOCK_QTY].to_double(),
                     0.0);  // use_cache off left it alone
    db::invalidate_products_cache(b1);
    EXPECT_DOUBLE_EQ(db::fetch_products(b1)[0][db::product_col::STOCK_QTY].to_double(), 7.0);

    // add_product drops only its business's entry.
    raw("UPDATE products_services SET stock_qty = 3", {});
    db::add_product(b1, "A2", "");
    EXPECT_EQ(db::fetch_products(b1).size(), 2u);
    // The database holds 3 for this product by now; reading 0 proves that the entry of b2 was left
    // in place.
    EXPECT_DOUBLE_EQ(db::fetch_products(b2)[0][db::product_col::STOCK_QTY].to_double(), 0.0);

    // update_product and delete_product clear every business's entry.
    db::update_product(p1, "A1", "");
    // p1 belongs to b1, yet b2's list is fresh too. These calls are given a product id and no
    // business.
    EXPECT_DOUBLE_EQ(db::fetch_products(b2)[0][db::product_col::STOCK_QTY].to_double(), 3.0);
    // The read just above cached b2 again with 3, so a new number is needed to see whether
    // delete_product clears it.
    raw("UPDATE products_services SET stock_qty = 4", {});
    db::delete_product(p1);
    EXPECT_EQ(db::fetch_products(b1).size(), 1u);
    EXPECT_DOUBLE_EQ(db::fetch_products(b2)[0][db::product_col::STOCK_QTY].to_double(), 4.0);

    // The same again for invalidate_products_cache without an argument, which must reach b2 as
    // well.
    raw("UPDATE products_services SET stock_qty = 5", {});
    db::invalidate_products_cache();
    EXPECT_DOUBLE_EQ(db::fetch_products(b2)[0][db::product_col::STOCK_QTY].to_double(), 5.0);
}

// One product appears on an invoice line and the other on a purchase line. Only the first counts
// as used, so is_product_used returning false does not mean that nothing refers to the product.
TEST_F(DbTest, ProductUsedOnlyByInvoiceLines) {
    auto b = make_business();
    auto sold = db::add_product(b, "Sold", "");
    auto bought = db::add_product(b, "Bought", "");
    auto c = db::get_connection();
    auto inv = add_invoice(c, "X", b);
    c.exec("INSERT INTO invoice_items (invoice_id, product_service_id, quantity, price, amount) VALUES (?, ?, 1, 1, 1)",
           {inv, sold});
    // Only product_service_id matters to this test; the purchase with id 1 is never made.
    c.exec("INSERT INTO purchase_items (purchase_id, product_service_id, quantity, price, tax_rate, amount, "
           "tax_amount, total, remaining_qty) VALUES (1, ?, 1, 1, 0, 1, 0, 1, 1)",
           {bought});
    EXPECT_TRUE(db::is_product_used(sold));
    EXPECT_FALSE(db::is_product_used(bought));
}

TEST_F(DbTest, ProductDescriptionByIdWithAbsentCases) {
    auto b = make_business();
    auto with = db::add_product(b, "Tea", "Assam leaf, 250 g");
    auto without = db::add_product(b, "Cup", "");
    auto c = db::get_connection();
    // NULL is set by hand so that this case does not depend on how add_product stores an empty
    // description.
    c.exec("UPDATE products_services SET description = NULL WHERE id = ?", {without});
    EXPECT_EQ(db::fetch_product_description(with), "Assam leaf, 250 g");
    // A NULL description and an unknown id give the same empty result, so a caller cannot tell
    // them apart.
    EXPECT_EQ(db::fetch_product_description(without), std::nullopt);
    EXPECT_EQ(db::fetch_product_description(9999), std::nullopt);
}

// ---- Parties ----------------------------------------------------------------------------------

TEST_F(DbTest, GetOrCreatePartyTrimsAndMatches) {
    // The blanks and the tab around the name are removed before it is stored. The result is
    // optional, because a blank name yields no party.
    auto id = db::get_or_create_party("CUSTOMER", "  Ravi Kumar\t", "99", "r@x.in", "Addr", "GST", 500.0);
    ASSERT_TRUE(id);
    // The lookup trims and folds the name it is given in the same way, so this spelling finds the
    // stored "Ravi Kumar".
    auto row = db::fetch_party_by_name("CUSTOMER", "ravi KUMAR ");
    ASSERT_TRUE(row);
    ASSERT_EQ(row->size(), 9u);
    EXPECT_EQ((*row)[db::party_col::ID].to_int(), *id);
    EXPECT_EQ((*row)[db::party_col::PARTY_TYPE].to_text(), "CUSTOMER");
    EXPECT_EQ((*row)[db::party_col::NAME].to_text(), "Ravi Kumar");
    EXPECT_EQ((*row)[db::party_col::PHONE].to_text(), "99");
    EXPECT_EQ((*row)[db::party_col::GSTIN].to_text(), "GST");
    EXPECT_DOUBLE_EQ((*row)[db::party_col::CREDIT_LIMIT].to_double(), 500.0);

    // An existing party is returned unchanged; details are ignored.
    EXPECT_EQ(db::get_or_create_party("CUSTOMER", "RAVI KUMAR", "11"), id);
    // The phone is still 99 and not the 11 passed in the second call: get_or_create_party never
    // updates a party it finds.
    EXPECT_EQ((*db::fetch_party_by_name("CUSTOMER", "Ravi Kumar"))[db::party_col::PHONE].to_text(), "99");
    // Types are separate.
    auto vendor = db::get_or_create_party("VENDOR", "Ravi Kumar");
    ASSERT_TRUE(vendor);
    EXPECT_NE(*vendor, *id);
    // A blank name finds nothing, and no error is raised.
    EXPECT_FALSE(db::fetch_party_by_name("CUSTOMER", "   "));
}

TEST_F(DbTest, BlankPartyNameReturnsNoneAndWritesNothing) {
    EXPECT_FALSE(db::get_or_create_party("CUSTOMER", "   "));
    EXPECT_FALSE(db::get_or_create_party("VENDOR", ""));
    // Counted in the table itself, so a cached list cannot hide a row that was written.
    EXPECT_EQ(count("parties"), 0);
}

TEST_F(DbTest, PartiesInCharacterCodeOrder) {
    // The order is by bytes: capitals (A to Z) come before small letters, so Zeta precedes apple,
    // and É comes last because its UTF-8 form starts with a byte above the ASCII range.
    for (const char* n : {"apple", "Zeta", "banana", "Alpha", "Éclair"}) db::get_or_create_party("VENDOR", n);
    db::get_or_create_party("CUSTOMER", "Customer");
    std::vector<std::string> names;
    for (const auto& r : db::fetch_parties(std::string("VENDOR"))) names.push_back(r[db::party_col::NAME].to_text());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Zeta", "apple", "banana", "Éclair"}));
    // Without a type the parties of both kinds come back: five vendors and one customer.
    EXPECT_EQ(db::fetch_parties().size(), 6u);
}

// The parties cache has an entry for each type asked for and one for all types together. As with
// the products, rows inserted by plain SQL show which entries survive a call.
TEST_F(DbTest, PartiesCacheInvalidation) {
    auto cust = *db::get_or_create_party("CUSTOMER", "Asha");
    db::get_or_create_party("VENDOR", "Vik");
    // Three reads fill the three entries, for customers, vendors and all types, that the later
    // steps test.
    ASSERT_EQ(db::fetch_parties(std::string("CUSTOMER")).size(), 1u);
    ASSERT_EQ(db::fetch_parties(std::string("VENDOR")).size(), 1u);
    ASSERT_EQ(db::fetch_parties().size(), 2u);

    // Inserting drops that type's entry and the all-types entry, not the other type's.
    {
        auto c = db::get_connection();
        c.exec("INSERT INTO parties (party_type, name) VALUES ('VENDOR', 'Raw')");
    }
    db::get_or_create_party("CUSTOMER", "Bala");
    // The customers' entry was dropped by the insert, so Bala is seen next to Asha.
    EXPECT_EQ(db::fetch_parties(std::string("CUSTOMER")).size(), 2u);
    EXPECT_EQ(db::fetch_parties(std::string("VENDOR")).size(), 1u);  // still cached
    // The all-types entry was dropped too and read anew: Asha, Bala, Vik and Raw. The vendors'
    // entry still lacks Raw, which the uncached read below finds.
    EXPECT_EQ(db::fetch_parties().size(), 4u);
    EXPECT_EQ(db::fetch_parties(std::string("VENDOR"), false).size(), 2u);

    // Finding an existing party drops nothing.
    db::invalidate_parties_cache(std::string("VENDOR"));
    // Fills the vendors' entry again with Vik and Raw, so the next step starts from a known count
    // of 2.
    ASSERT_EQ(db::fetch_parties(std::string("VENDOR")).size(), 2u);
    {
        auto c = db::get_connection();
        c.exec("INSERT INTO parties (party_type, name) VALUES ('VENDOR', 'Raw2')");
    }
    db::get_or_create_party("VENDOR", "vik");
    // The database now has three vendors. Still seeing 2 proves that the call, which only found
    // "vik", left the entry alone.
    EXPECT_EQ(db::fetch_parties(std::string("VENDOR")).size(), 2u);

    // update_party drops the given type, and the old type when the type changes.
    db::update_party(cust, "VENDOR", " Asha S ", "1", "", "", "", 10.0);
    // Vik, Raw and Raw2 plus Asha, who has just moved over from the customers.
    auto vendors = db::fetch_parties(std::string("VENDOR"));
    EXPECT_EQ(vendors.size(), 4u);
    // update_party does not trim, in contrast to get_or_create_party. The leading blank sorts
    // before any letter, which puts this row first.
    EXPECT_EQ(vendors[0][db::party_col::NAME].to_text(), " Asha S ");  // stored as given
    // Only Bala is left. The entry cached earlier held two customers, so the old type's entry must
    // have been dropped as well.
    EXPECT_EQ(db::fetch_parties(std::string("CUSTOMER")).size(), 1u);

    db::delete_party(cust);
    // Deleting takes an id and no type, and still the vendors' list and the all-types list are
    // both up to date afterwards.
    EXPECT_EQ(db::fetch_parties(std::string("VENDOR")).size(), 3u);
    EXPECT_EQ(db::fetch_parties().size(), 4u);

    {
        auto c = db::get_connection();
        // Emptying the table by plain SQL leaves the cached lists as they were, so only a full
        // invalidation can make the reads below come back empty.
        c.exec("DELETE FROM parties");
    }
    db::invalidate_parties_cache();
    EXPECT_TRUE(db::fetch_parties().empty());
    EXPECT_TRUE(db::fetch_parties(std::string("CUSTOMER")).empty());
}

// Each unknown spelling first gets a party of its own; then parties of one type whose names fold
// to the same text are merged into the one with the lowest id, and the invoices follow it.
TEST_F(DbTest, SyncMergesThreeSpellingsToLowestId) {
    std::vector<std::int64_t> invoices;
    {
        auto c = db::get_connection();
        for (const char* n : {"Meena Stores", "MEENA STORES ", "meena stores"}) invoices.push_back(add_invoice(c, n));
        // A name of blanks only gives no party, so this invoice must stay unlinked.
        add_invoice(c, "   ");
    }
    db::sync_parties_from_transactions();
    auto customers = db::fetch_parties(std::string("CUSTOMER"));
    ASSERT_EQ(customers.size(), 1u);
    // The surviving row keeps its own spelling, here that of the earliest invoice, since new
    // parties are inserted in document order.
    EXPECT_EQ(customers[0][db::party_col::NAME].to_text(), "Meena Stores");
    auto c = db::get_connection();
    auto lowest = c.scalar("SELECT MIN(id) FROM parties").to_int();
    EXPECT_EQ(customers[0][db::party_col::ID].to_int(), lowest);
    for (auto inv : invoices)
        EXPECT_EQ(c.scalar("SELECT party_id FROM invoices WHERE id = ?", {inv}).to_int(), lowest) << inv;
    EXPECT_TRUE(c.scalar("SELECT party_id FROM invoices WHERE customer_name = '   '").is_null());
    // The three spellings made three rows before the merge, so ids 2 and 3 were used.
    EXPECT_EQ(c.scalar("SELECT seq FROM sqlite_sequence WHERE name = 'parties'").to_int(), lowest + 2);
}

// Starts from duplicates already in the table, with documents linked to the copies that will
// disappear. Every such document must end up at the lowest id of its group.
TEST_F(DbTest, SyncMergesEachGroupAndRepointsDocuments) {
    // The ids used below count on a fresh database, in which the six inserted parties get 1 to 6.
    std::int64_t inv_a, inv_b, pur_a, pur_dangling;
    {
        auto c = db::get_connection();
        // Existing duplicates from before (say, edited by hand): two customer groups, one vendor group.
        for (const char* sql :
             {"INSERT INTO parties (party_type, name) VALUES ('CUSTOMER', 'Anu')",     // 1
              "INSERT INTO parties (party_type, name) VALUES ('CUSTOMER', 'Bob')",     // 2
              "INSERT INTO parties (party_type, name) VALUES ('CUSTOMER', 'ANU')",     // 3
              "INSERT INTO parties (party_type, name) VALUES ('CUSTOMER', 'bob')",     // 4
              "INSERT INTO parties (party_type, name) VALUES ('VENDOR', 'Anu')",       // 5
              "INSERT INTO parties (party_type, name) VALUES ('VENDOR', 'anu')"})      // 6
            c.exec(sql);
        inv_a = add_invoice(c, "anu");
        c.exec("UPDATE invoices SET party_id = 3 WHERE id = ?", {inv_a});
        inv_b = add_invoice(c, "BOB");
        c.exec("UPDATE invoices SET party_id = 4 WHERE id = ?", {inv_b});
        pur_a = add_purchase(c, "ANU");
        c.exec("UPDATE purchases SET party_id = 6 WHERE id = ?", {pur_a});
        // Party 999 does not exist, so this purchase is treated as unlinked and matched by its
        // trimmed name, which makes a new vendor.
        pur_dangling = add_purchase(c, " New Vendor ");
        c.exec("UPDATE purchases SET party_id = 999 WHERE id = ?", {pur_dangling});
    }
    db::sync_parties_from_transactions();
    auto c = db::get_connection();
    auto rows = c.query("SELECT id, party_type, name FROM parties ORDER BY id");
    // Six parties, less the duplicates 3, 4 and 6, plus the new vendor.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0].to_int(), 1);
    EXPECT_EQ(rows[1][0].to_int(), 2);
    // Vendor 5 is not merged into customer 1 although both are called Anu: the type is part of the
    // group.
    EXPECT_EQ(rows[2][0].to_int(), 5);
    EXPECT_EQ(rows[3][1].to_text(), "VENDOR");
    EXPECT_EQ(rows[3][2].to_text(), "New Vendor");
    EXPECT_EQ(c.scalar("SELECT party_id FROM invoices WHERE id = ?", {inv_a}).to_int(), 1);
    EXPECT_EQ(c.scalar("SELECT party_id FROM invoices WHERE id = ?", {inv_b}).to_int(), 2);
    EXPECT_EQ(c.scalar("SELECT party_id FROM purchases WHERE id = ?", {pur_a}).to_int(), 5);
    // The dangling 999 has been replaced by the id of the vendor just made.
    EXPECT_EQ(c.scalar("SELECT party_id FROM purchases WHERE id = ?", {pur_dangling}).to_int(), rows[3][0].to_int());
}

// A document linked to a party keeps it when the party is renamed: the old name does not come
// back as a new party. Unlinked and dangling documents are still matched by name.
TEST_F(DbTest, SyncLooksOnlyAtDocumentsWithoutALinkedParty) {
    std::int64_t renamed_inv, renamed_pur, dangling;
    {
        auto c = db::get_connection();
        renamed_inv = add_invoice(c, "Asha");
        renamed_pur = add_purchase(c, "Kumar");
    }
    // The first run creates both parties and links the documents to them; only after that does
    // renaming the parties test anything.
    db::sync_parties_from_transactions();
    const auto asha = (*db::fetch_party_by_name("CUSTOMER", "Asha"))[0].to_int();
    const auto kumar = (*db::fetch_party_by_name("VENDOR", "Kumar"))[0].to_int();
    db::update_party(asha, "CUSTOMER", "Asha Devi");
    db::update_party(kumar, "VENDOR", "Kumar Traders");
    {
        auto c = db::get_connection();
        dangling = add_invoice(c, "Ravi");
        // A link to a missing party must be treated like no link at all, which the last check
        // confirms.
        c.exec("UPDATE invoices SET party_id = 999 WHERE id = ?", {dangling});
        add_invoice(c, "Lata");
    }
    db::sync_parties_from_transactions();
    auto c = db::get_connection();
    const auto names = c.query("SELECT party_type, name FROM parties ORDER BY id");
    // The two renamed parties plus Ravi and Lata. If linked documents were matched by name again,
    // "Asha" and "Kumar" would come back and make it six.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0][1].to_text(), "Asha Devi");
    EXPECT_EQ(names[1][1].to_text(), "Kumar Traders");
    // Ravi precedes Lata because new parties are inserted in the order of the invoices' ids.
    EXPECT_EQ(names[2][1].to_text(), "Ravi");
    EXPECT_EQ(names[3][1].to_text(), "Lata");
    EXPECT_EQ(c.scalar("SELECT party_id FROM invoices WHERE id = ?", {renamed_inv}).to_int(), asha);
    EXPECT_EQ(c.scalar("SELECT party_id FROM purchases WHERE id = ?", {renamed_pur}).to_int(), kumar);
    EXPECT_EQ(c.scalar("SELECT p.name FROM invoices i JOIN parties p ON p.id = i.party_id WHERE i.id = ?", {dangling})
                  .to_text(),
              "Ravi");
}

TEST_F(DbTest, SyncWithoutDuplicatesCommitsAndClearsCache) {
    {
        auto c = db::get_connection();
        add_invoice(c, "Solo");
        add_purchase(c, "Supplier");
    }
    ASSERT_TRUE(db::fetch_parties().empty());  // cached as empty
    db::sync_parties_from_transactions();
    // Two parties instead of the cached empty list: the cache is cleared even when nothing had to
    // be merged.
    EXPECT_EQ(db::fetch_parties().size(), 2u);
    db::sync_parties_from_transactions();  // idempotent
    EXPECT_EQ(count("parties"), 2);
    auto c = db::get_connection();
    // Every document has a name that is not blank, so none may stay unlinked in either table.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM invoices WHERE party_id IS NULL").to_int(), 0);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM purchases WHERE party_id IS NULL").to_int(), 0);
}

namespace {

// The synchronisation written the plain way, one statement per document and per duplicate:
// the reference the set-based store function must match row for row, ids included.
void reference_sync(db::Connection& c) {
    // SQLite's trim() removes only spaces unless told which characters to strip, so this set is
    // passed as ?1. Numbering the parameter lets one bound value serve every place in a statement.
    const db::Value blanks(" \t\n\r\f\v");
    // The index t pairs each type with its query in missing, so both arrays must keep the same
    // order: customers and invoices first, then vendors and purchases.
    const char* types[] = {"CUSTOMER", "VENDOR"};
    // Only documents not linked to an existing party are looked at.
    const char* missing[] = {
        "SELECT trim(i.customer_name, ?1) FROM invoices i WHERE trim(i.customer_name, ?1) <> '' "
        "AND (i.party_id IS NULL OR NOT EXISTS (SELECT 1 FROM parties q WHERE q.id = i.party_id)) "
        "AND NOT EXISTS (SELECT 1 FROM parties p WHERE p.party_type = 'CUSTOMER' "
        "AND lower(p.name) = lower(trim(i.customer_name, ?1))) ORDER BY i.id",
        "SELECT trim(d.vendor_name, ?1) FROM purchases d WHERE trim(d.vendor_name, ?1) <> '' "
        "AND (d.party_id IS NULL OR NOT EXISTS (SELECT 1 FROM parties q WHERE q.id = d.party_id)) "
        "AND NOT EXISTS (SELECT 1 FROM parties p WHERE p.party_type = 'VENDOR' "
        "AND lower(p.name) = lower(trim(d.vendor_name, ?1))) ORDER BY d.id"};
    // Runs after the inserts, and that order matters. A document with a dangling id which an
    // insert has just handed out now counts as linked and stays with that party, whatever its
    // name. Other unlinked documents take the lowest matching id. Blank names are skipped.
    const char* links[] = {
        "UPDATE invoices SET party_id = (SELECT p.id FROM parties p WHERE p.party_type = 'CUSTOMER' "
        "AND lower(p.name) = lower(trim(invoices.customer_name, ?1)) ORDER BY p.id LIMIT 1) "
        "WHERE trim(customer_name, ?1) <> '' "
        "AND (party_id IS NULL OR NOT EXISTS (SELECT 1 FROM parties q WHERE q.id = invoices.party_id))",
        "UPDATE purchases SET party_id = (SELECT p.id FROM parties p WHERE p.party_type = 'VENDOR' "
        "AND lower(p.name) = lower(trim(purchases.vendor_name, ?1)) ORDER BY p.id LIMIT 1) "
        "WHERE trim(vendor_name, ?1) <> '' "
        "AND (party_id IS NULL OR NOT EXISTS (SELECT 1 FROM parties q WHERE q.id = purchases.party_id))"};
    // The whole run is one transaction, so an error part way leaves the database as it was.
    db::Transaction tx(c);
    // The missing names are read out before the first insert, so three spellings of one unknown
    // name give three rows, to be merged below. Customers are inserted before vendors, which fixes
    // the ids that each new party gets.
    for (int t = 0; t < 2; ++t)
        for (const auto& r : c.query(missing[t], {blanks}))
            c.exec("INSERT INTO parties (party_type, name, credit_limit) VALUES (?, ?, 0)", {types[t], r[0]});
    for (const char* link : links) c.exec(link, {blanks});
    // Groups by the exact type, so an unusual type such as 'customer' is never merged with
    // 'CUSTOMER'.
    for (const auto& g : c.query("SELECT party_type, lower(name) FROM parties GROUP BY party_type, lower(name) "
                                 "HAVING COUNT(*) > 1 ORDER BY MIN(id)")) {
        // Sorted by id, so members[0] is the row to keep and the loop starts at 1.
        const auto members =
            c.query("SELECT id FROM parties WHERE party_type = ? AND lower(name) = ? ORDER BY id", {g[0], g[1]});
        for (size_t i = 1; i < members.size(); ++i) {
            // Documents are moved before the duplicate is deleted; otherwise they would be left
            // pointing to an id that is gone. Both tables are updated whatever the party's type,
            // since a document may be linked to any party.
            c.exec("UPDATE invoices SET party_id = ? WHERE party_id = ?", {members[0][0], members[i][0]});
            c.exec("UPDATE purchases SET party_id = ? WHERE party_id = ?", {members[0][0], members[i][0]});
            c.exec("DELETE FROM parties WHERE id = ?", {members[i][0]});
        }
    }
    tx.commit();
}

// Everything the synchronisation may change, in a fixed order.
db::Rows sync_state(db::Connection& c) {
    // Rows of all four queries go into one list, so a single comparison covers them. The sequence
    // value is included because it shows how many ids were handed out, even where the remaining
    // parties look the same.
    db::Rows all;
    for (const char* sql : {"SELECT id, party_type, name, phone, email, address, gstin, credit_limit FROM parties "
                            "ORDER BY id",
                            "SELECT id, customer_name, party_id FROM invoices ORDER BY id",
                            "SELECT id, vendor_name, party_id FROM purchases ORDER BY id",
                            "SELECT seq FROM sqlite_sequence WHERE name = 'parties'"})
        for (auto& r : c.query(sql)) all.push_back(std::move(r));
    return all;
}

}  // namespace

// A shop as an older version or hand edits leave it: parties with duplicates in several
// spellings and of an unusual type, documents unlinked, linked to a duplicate, linked to a
// deleted party or to an id not yet handed out, blank and untrimmed names, letters outside
// A to Z. Synchronising it (twice) leaves exactly what the plain per-row procedure leaves.
TEST_F(DbTest, SyncMatchesThePerRowProcedureOnAMixedShop) {
    // The mix has names that differ in ASCII capitals, in surrounding blanks or in É against é,
    // plus empty and blank ones. Some exist as parties already and others only on documents.
    const char* names[] = {"Meena Stores", "MEENA STORES", " meena stores\t", "Ravi", "ravi ", "RAVI",
                           "École", "école", "Zed & Co", "zed & co", "", "   ", "New One", "new one",
                           "Kumar Traders", "kumar traders ", "Solo", "Vendor X", "VENDOR x", "Gopal"};
    constexpr int kNames = sizeof(names) / sizeof(names[0]);
    {
        auto c = db::get_connection();
        // These rows get the ids 1 to 10 in this order, and the links below rely on it: 8 is
        // 'Deleted Later'.
        for (const char* sql : {"INSERT INTO parties (party_type, name, phone) VALUES ('CUSTOMER', 'Ravi', '1')",
                                "INSERT INTO parties (party_type, name) VALUES ('CUSTOMER', 'RAVI')",
                                "INSERT INTO parties (party_type, name) VALUES ('VENDOR', 'ravi')",
                                "INSERT INTO parties (party_type, name) VALUES ('customer', 'Ravi')",
                                "INSERT INTO parties (party_type, name) VALUES ('customer', 'ravi')",
                                "INSERT INTO parties (party_type, name) VALUES ('CUSTOMER', 'Kumar Traders')",
                                "INSERT INTO parties (party_type, name) VALUES ('VENDOR', 'Vendor X')",
                                "INSERT INTO parties (party_type, name) VALUES ('CUSTOMER', 'Deleted Later')",
                                "INSERT INTO parties (party_type, name) VALUES ('VENDOR', 'GOPAL')",
                                "INSERT INTO parties (party_type, name) VALUES ('VENDOR', 'Gopal')"})
            c.exec(sql);
        // A fixed seed gives the same shop on every run, so a failure can be repeated. The
        // arithmetic is unsigned, so overflow simply wraps.
        unsigned seed = 11;
        for (int n = 0; n < 300; ++n) {
            seed = seed * 1103515245u + 12345u;
            // Name and kind of link are taken from different shifts of one number. For n = 0 the
            // seed becomes 3548745448: shifted by 8, modulo 20, it is 6, "École"; shifted by 16,
            // modulo 6, it is 5, no link.
            const std::string name = names[(seed >> 8) % kNames];
            // Every third document is a purchase: 100 purchases and 200 invoices.
            const std::int64_t doc = n % 3 == 0 ? add_purchase(c, name) : add_invoice(c, name);
            const char* table = n % 3 == 0 ? "purchases" : "invoices";
            // Links: none, to a live party or a duplicate, to the deleted party (8), to ids the
            // inserts will hand out (20-40), to an id never handed out.
            const int link_kind = static_cast<int>((seed >> 16) % 6);
            // Kinds 0 and 5 both mean no link. Kind 1 gives an id from 1 to 10, which may also be
            // the 8 that is deleted later, and kind 3 an id from 20 to 39.
            const db::Value link = link_kind == 0   ? db::Value()
                                   : link_kind == 1 ? db::Value(static_cast<std::int64_t>(1 + (seed >> 4) % 10))
                                   : link_kind == 2 ? db::Value(8)
                                   : link_kind == 3 ? db::Value(static_cast<std::int64_t>(20 + (seed >> 5) % 20))
                                   : link_kind == 4 ? db::Value(100000)
                                                    : db::Value();
            c.exec(std::string("UPDATE ") + table + " SET party_id = ? WHERE id = ?", {link, doc});
        }
        // Deleted only after the documents have been linked, so that some of them point to a party
        // that no longer exists.
        c.exec("DELETE FROM parties WHERE id = 8");
    }
    const auto copy = app_data_.root() / "reference.db";
    {
        auto c = db::get_connection();
        // VACUUM INTO writes a full copy of the database to a new file, so both procedures start
        // from the same rows. It cannot run inside a transaction.
        c.exec("VACUUM INTO ?", {copy.string()});
    }
    db::Connection ref(copy.string());
    auto live = db::get_connection();
    // Without equal starting points, ids and sequence value included, the comparisons below would
    // prove nothing.
    ASSERT_EQ(sync_state(ref), sync_state(live));

    for (int round = 0; round < 2; ++round) {
        reference_sync(ref);
        db::sync_parties_from_transactions();
        // EXPECT lets the second round run even when the first one differs, and the message tells
        // which round it was.
        EXPECT_EQ(sync_state(live), sync_state(ref)) << "round " << round;
        // New documents between the rounds: the second run has something to insert again.
        for (db::Connection* c : {&ref, &live}) {
            // Both copies get the same documents in the same order, which keeps their ids in step.
            // The two spellings of Brand New are unknown to both, so the next round has to insert
            // and merge again.
            add_invoice(*c, "Brand New");
            add_invoice(*c, "BRAND NEW ");
            add_purchase(*c, " Meena Stores");
        }
    }
    // Temporary tables belong to a single connection, so this looks only at those of live.
    EXPECT_EQ(live.scalar("SELECT COUNT(*) FROM sqlite_temp_master").to_int(), 0);
}

// The internal form on a caller's connection leaves no scratch tables behind and can run
// again on that connection.
TEST_F(DbTest, SyncOnTheCallersConnectionRunsTwice) {
    auto c = db::get_connection();
    add_invoice(c, "Asha");
    add_invoice(c, "ASHA");
    // The second pass is the real test: a scratch table left over from the first would be in its
    // way. It also finds both invoices linked and has nothing to add.
    for (int i = 0; i < 2; ++i) {
        // This form takes the caller's connection and leaves the transaction to the caller, who
        // has to commit.
        db::Transaction tx(c);
        db::sync_parties_from_transactions(c);
        tx.commit();
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM temp.sqlite_master").to_int(), 0);
    }
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM parties").to_int(), 1);
    // COUNT(DISTINCT) ignores NULL, so 1 means that the linked invoices share one party.
    EXPECT_EQ(c.scalar("SELECT COUNT(DISTINCT party_id) FROM invoices").to_int(), 1);
}

// The forms that take a connection must not commit by themselves. All three kinds of row are
// written in one transaction that is dropped without a commit, and none of them may remain.
TEST_F(DbTest, InternalFormsJoinTheCallersTransaction) {
    auto b = make_business();
    {
        auto c = db::get_connection();
        db::Transaction tx(c);
        db::add_product(c, b, "Rolled back", "");
        db::get_or_create_party(c, "CUSTOMER", "Gone");
        db::add_financial_year(c, b, "2025-26", "2025-04-01", "2026-03-31");
    }  // not committed
    EXPECT_TRUE(db::fetch_products(b).empty());
    EXPECT_EQ(count("parties"), 0);
    EXPECT_TRUE(db::fetch_financial_years(b).empty());
}

TEST_F(DbTest, PartyNamesFoldOnlyAsciiCapitalsWhenMatchedAndMerged) {
    // SQLite's lower() folds A-Z only: "ÉCOLE" matches "École" (the same É, the rest folded) but
    // not "école".
    const auto upper = db::get_or_create_party("CUSTOMER", "ÉCOLE");
    ASSERT_TRUE(upper);
    EXPECT_EQ(db::get_or_create_party("CUSTOMER", "École"), upper);  // same É, ASCII tail folded
    const auto lower = db::get_or_create_party("CUSTOMER", "école");
    ASSERT_TRUE(lower);
    // É and é are different letters to lower(), so the two names belong to two parties.
    EXPECT_NE(*lower, *upper);
    // Folding turns "éCOLE" into "école", the second party.
    EXPECT_EQ((*db::fetch_party_by_name("CUSTOMER", "éCOLE"))[db::party_col::ID].to_int(), *lower);

    {
        auto c = db::get_connection();
        // The trailing blank is trimmed before matching, so this invoice goes to the first party.
        add_invoice(c, "ÉCOLE ");
        add_invoice(c, "école");
    }
    db::sync_parties_from_transactions();
    // Neither group has a duplicate, so both parties stay and each invoice keeps its own.
    auto c = db::get_connection();
    EXPECT_EQ(count("parties"), 2);
    const auto linked = c.query("SELECT party_id FROM invoices ORDER BY id");
    ASSERT_EQ(linked.size(), 2u);
    EXPECT_EQ(linked[0][0].to_int(), *upper);
    EXPECT_EQ(linked[1][0].to_int(), *lower);
}

// A name is compared trimmed and with A to Z folded, within one business. The rule holds for
// adding and for renaming, and a product never counts as its own duplicate.
TEST_F(DbTest, ProductNamesAreUniquePerBusinessRegardlessOfCaseAndBlanks) {
    const auto shop = db::add_business("Shop", "", "", "", "", "", 0, "", "", "", "", "", "", "", "Classic", "80mm");
    const auto soap = db::add_product(shop, "Soap", "");
    const auto oil = db::add_product(shop, "Oil", "");
    for (const char* name : {"Soap", "SOAP", "  soap "}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(db::add_product(shop, name, ""), db::DuplicateProductName);
        // Renaming Oil to any spelling of Soap is refused as well, not only adding a second Soap.
        EXPECT_THROW(db::update_product(oil, name, ""), db::DuplicateProductName);
    }
    // Written as try and catch because the text matters too: the message quotes the name as the
    // caller typed it, not as it is stored.
    try {
        db::add_product(shop, "sOaP", "");
        FAIL() << "a second Soap was stored";
    } catch (const db::DuplicateProductName& e) {
        EXPECT_STREQ(e.what(), "A product or service named \"sOaP\" already exists.");
    }
    // Read past the cache, to show that none of the refused calls stored a row.
    EXPECT_EQ(db::fetch_products(shop, false).size(), 2u);
    // Its own name, in other capitals, is no duplicate; another business may use the name.
    db::update_product(soap, "SOAP", "");
    EXPECT_EQ(db::fetch_products(shop, false)[0][db::product_col::NAME].to_text(), "SOAP");
    // Keeping the name and changing only the description must pass the duplicate check too.
    db::update_product(oil, "Oil", "refined");
    auto c = db::get_connection();
    c.exec("INSERT INTO businesses (name) VALUES ('Branch')");  // add_business would update the first
    EXPECT_NO_THROW(db::add_product(c.last_insert_id(), "Soap", ""));
}

// The import's check (db::ProductNames, the names read once) refuses exactly what add_product's
// own query refuses, with the same message, and remembers what it added.
TEST_F(DbTest, ProductNamesReadOnceRefuseWhatAddProductRefuses) {
    const auto shop = db::add_business("Shop", "", "", "", "", "", 0, "", "", "", "", "", "", "", "Classic", "80mm");
    for (const char* stored : {"Soap", " Tea\t", "ÉCLAIR", "Rice 5kg"}) db::add_product(shop, stored, "");
    auto c = db::get_connection();
    c.exec("INSERT INTO businesses (name) VALUES ('Branch')");
    // Oil exists only in the other business, so the shop may add it; the loop below includes it
    // for that reason.
    db::add_product(c.last_insert_id(), "Oil", "");
    // The names are read once and then relied on. Outside a transaction another connection could
    // add a name between that read and the insert.
    EXPECT_THROW(db::ProductNames(c, shop), db::Error);  // outside a transaction

    // What each way of adding says about a name: "" when added, else the refusal's message.
    const auto outcome = [&](const std::function<void()>& add) -> std::string {
        try {
            add();
            return "";
        } catch (const db::DuplicateProductName& e) {
            // The prefix keeps the two exception types apart, so equal texts mean an equal kind of
            // refusal as well as an equal message.
            return std::string("duplicate: ") + e.what();
        } catch (const db::Error& e) {
            return e.what();
        }
    };
    // Covers folding, blanks of several kinds, letters outside A to Z, a longer name that only
    // begins like a stored one, and empty names.
    for (const char* name : {"Soap", "sOaP", "  soap ", "tea", "\nTEA \v", "Tea leaves", "éclair", "ÉCLAIR ",
                             "rice 5KG", "Oil", "", "  \t"}) {
        SCOPED_TRACE(name);
        std::string by_query, by_names;
        {
            // Never committed, so a name that was accepted is rolled back at the end of the block.
            // Otherwise the second way would find the row of the first and refuse it as a
            // duplicate.
            db::Transaction tx(c);
            by_query = outcome([&] { db::add_product(c, shop, name, ""); });
        }
        {
            db::Transaction tx(c);
            // Built anew for each name, inside the new transaction, so that it knows only the
            // names that are really stored.
            db::ProductNames names(c, shop);
            by_names = outcome([&] { db::add_product(c, names, name, ""); });
        }
        EXPECT_EQ(by_names, by_query);
    }
    // The name is a duplicate and the rate is out of range; the message shows that the values are
    // checked before the name in this form.
    EXPECT_EQ(outcome([&] {
                  db::Transaction tx(c);
                  db::ProductNames names(c, shop);
                  db::add_product(c, names, "Soap", "", 0, 10, std::nullopt, 500);
              }),
              "GST % must be between 0 and 100.");

    // A name added through the check counts for the next one; all of it commits together.
    {
        db::Transaction tx(c);
        db::ProductNames names(c, shop);
        const auto id = db::add_product(c, names, " Jam ", "sweet", 4, 6, std::string("jar"), 5, "PRODUCT",
                                        std::string("JAM-1"), false);
        // " Jam " is not committed yet, but names has remembered it, trimmed and folded, so "JAM"
        // is refused.
        EXPECT_EQ(outcome([&] { db::add_product(c, names, "JAM", ""); }),
                  "duplicate: A product or service named \"JAM\" already exists.");
        tx.commit();
        const auto row = c.query_one("SELECT business_id, name, description, price, purchase_price, sell_price, unit, "
                                     "gst_rate, product_type, barcode, has_expiry, stock_qty FROM products_services "
                                     "WHERE id = ?",
                                     {id});
        ASSERT_TRUE(row);
        // The blanks around the name are stored as given; only the comparison ignores them. The
        // price column equals the sell price of 6, and the stock starts at 0.
        EXPECT_EQ(*row, (db::Row{shop, " Jam ", "sweet", 6.0, 4.0, 6.0, "jar", 5.0, "PRODUCT", "JAM-1", 0, 0.0}));
    }
    // The four names stored at the start plus Jam. Everything the loop tried was rolled back, and
    // Oil belongs to the other business.
    EXPECT_EQ(db::fetch_products(shop, false).size(), 5u);
}

TEST_F(DbTest, ProductAndPartyValuesOutOfRangeAreRefused) {
    const auto shop = db::add_business("Shop", "", "", "", "", "", 0, "", "", "", "", "", "", "", "Classic", "80mm");
    const auto soap = db::add_product(shop, "Soap", "", 0, 10, std::nullopt, 18);
    struct Case {
        double purchase, sell, gst;
        const char* message;
    };
    // Each case has just one value out of range, so the message expected is clear whatever the
    // order of the checks.
    const Case cases[] = {
        {0, 10, -5, "GST % must be between 0 and 100."},
        {0, 10, 500, "GST % must be between 0 and 100."},
        {0, -1, 5, "Price must not be negative."},
        {-1, 10, 5, "Purchase price must not be negative."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        try {
            db::add_product(shop, "Oil", "", k.purchase, k.sell, std::nullopt, k.gst);
            // ADD_FAILURE records the error and goes on, so the remaining cases are still tried.
            ADD_FAILURE() << "stored";
        } catch (const db::Error& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
        EXPECT_THROW(db::update_product(soap, "Soap", "", k.purchase, k.sell, std::nullopt, k.gst), db::Error);
    }
    // Both ends of the GST range, 0 and 100, are allowed, and so is a price of zero.
    EXPECT_NO_THROW(db::add_product(shop, "Zero", "", 0, 0, std::nullopt, 0));
    EXPECT_NO_THROW(db::add_product(shop, "Full", "", 0, 0, std::nullopt, 100));
    // The first row is Soap, still at 18: the refused updates above changed nothing.
    EXPECT_DOUBLE_EQ(db::fetch_products(shop, false)[0][db::product_col::GST_RATE].to_double(), 18);

    EXPECT_THROW(db::get_or_create_party("CUSTOMER", "Ravi", "", "", "", "", -500), db::Error);
    // The refusal comes without a party being left behind; the list is read past the cache to be
    // sure.
    EXPECT_TRUE(db::fetch_parties(std::string("CUSTOMER"), false).empty());
    const auto ravi = *db::get_or_create_party("CUSTOMER", "Ravi", "", "", "", "", 500);
    EXPECT_THROW(db::update_party(ravi, "CUSTOMER", "Ravi", "", "", "", "", -1), db::Error);
    // The refused update left the old limit of 500 in place.
    EXPECT_DOUBLE_EQ(db::fetch_parties(std::string("CUSTOMER"), false)[0][db::party_col::CREDIT_LIMIT].to_double(), 500);
}
