// What a GST tax invoice carries in the store: the version 3 migration of older files,
// state codes, places of supply, intra- and inter-state GST, and invoice number series.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/db.h"
#include "db/invoice_math.h"
#include "db/invoice_save.h"
#include "docs_seed.h"  // readable values in failure messages
#include "support/seed.h"
#include "support/test_env.h"

namespace {

using Id = std::int64_t;
using test_support::TempAppData;

// Every table's rows as they read through the columns a file had before the migration.
std::map<std::string, db::Rows> rows_through(const std::map<std::string, std::vector<std::string>>& columns) {
    auto c = db::get_connection();
    std::map<std::string, db::Rows> all;
    // The column names are joined into a select list, so a column added later never enters the
    // result and two readings of a table can be compared directly.
    for (const auto& [table, cols] : columns) {
        std::string list;
        for (const auto& col : cols) list += (list.empty() ? "" : ", ") + col;
        // The fixed order by rowid matters because Rows are compared position by position; without
        // it SQLite may return equal data in another order.
        all[table] = c.query("SELECT " + list + " FROM " + table + " ORDER BY rowid");
    }
    return all;
}

// A version 1 file (the shape the program wrote before version 3: every column but the six
// version 3 adds, no invoice_numbers table) holding a shop's rows.
void write_version_one_shop() {
    // The current schema is built first and then cut back, so the rows are inserted while all the
    // tables exist and the newer columns lose whatever values they held when they are dropped.
    db::init_db();
    auto c = db::get_connection();
    // The rows cover each way a state can be found or missed: a GSTIN that disagrees with the
    // state text, text with stray spaces and lower case, a state that does not exist, a GSTIN with
    // a leading space, a party without a GSTIN, one whose GSTIN is no GSTIN, and an invoice with
    // no party.
    c.exec_script(R"sql(
INSERT INTO businesses (id, name, gstin, state) VALUES
  (1, 'Sharma Medical', '27AAPFU0939F1ZV', 'Karnataka'),
  (2, 'No GST', '', ' karnataka '),
  (3, 'Somewhere', NULL, 'Atlantis'),
  (4, 'Typed lower', ' 29aagcm5432q1zt', NULL);
INSERT INTO parties (id, party_type, name, gstin) VALUES
  (1, 'CUSTOMER', 'Bengaluru Traders', '29AAGCM5432Q1ZT'),
  (2, 'CUSTOMER', 'Walk-in', NULL),
  (3, 'VENDOR', 'Delhi Supplies', '07BBBPK9876L2ZX'),
  (4, 'CUSTOMER', 'Odd GSTIN', 'NOTAGSTIN');
INSERT INTO products_services (id, business_id, name, price, gst_rate) VALUES (1, 1, 'Syrup', 100, 18);
INSERT INTO invoices (id, business_id, customer_name, invoice_date, total_amount, status, party_id) VALUES
  (1, 1, 'Bengaluru Traders', '2026-03-01', 1180, 'PAID', 1),
  (2, 1, 'Walk-in', '2026-03-02', 118, 'PAID', 2),
  (3, 2, 'Bengaluru Traders', '2026-03-03', 100, 'DRAFT', 1),
  (4, 3, 'Walk-in', '2026-03-04', 100, 'PAID', NULL),
  (5, 1, 'Odd GSTIN', '2026-03-05', 100, 'CANCELLED', 4);
INSERT INTO invoice_items (invoice_id, product_service_id, quantity, price, amount) VALUES (1, 1, 10, 100, 1000);
)sql");
    // SQLite drops one column per ALTER TABLE, hence one statement for each.
    for (const char* drop : {"products_services DROP COLUMN hsn_sac", "businesses DROP COLUMN state_code",
                             "businesses DROP COLUMN invoice_prefix", "parties DROP COLUMN state_code",
                             "invoices DROP COLUMN place_of_supply", "invoices DROP COLUMN invoice_number"})
        c.exec_script(std::string("ALTER TABLE ") + drop);
    c.exec_script("DROP TABLE invoice_numbers");
    // The stored version has to go back as well. Otherwise the row would keep what init_db wrote,
    // and the later check for "3" would prove nothing about the migration.
    c.exec("UPDATE app_meta SET value = '1' WHERE key = 'schema_version'");
}

}  // namespace

// Compares the old columns before and after the migration, then checks what the new columns were
// filled with, and last runs the start-up again to show that it leaves the data alone.
TEST(TaxInvoiceMigration, VersionOneFileKeepsEveryRowAndGainsStateCodesAndPlacesOfSupply) {
    TempAppData env;
    write_version_one_shop();
    std::map<std::string, std::vector<std::string>> before_columns;
    {
        auto c = db::get_connection();
        // Two tables cannot be compared: invoice_numbers does not exist yet in the older file, and
        // app_meta changes by design when the version moves on.
        for (const auto& t : db::table_names())
            if (t != "invoice_numbers" && t != "app_meta") before_columns[t] = db::table_columns(c, t);
        // SQLite's own table of AUTOINCREMENT counters. If the migration rebuilt a table and
        // lowered its seq, the id of a deleted row could be given out again.
        before_columns["sqlite_sequence"] = {"name", "seq"};
    }
    // Must be read before the next init_db, which changes the file in place.
    const auto before = rows_through(before_columns);

    db::init_db();

    // Uses the column lists taken before the migration, so the added columns do not count as
    // differences.
    const auto after_rows = rows_through(before_columns);
    for (const auto& [table, rows] : before) EXPECT_EQ(after_rows.at(table), rows) << table;
    auto c = db::get_connection();
    EXPECT_EQ(c.scalar("SELECT value FROM app_meta WHERE key = 'schema_version'").to_text(), "3");
    EXPECT_EQ(c.scalar("PRAGMA integrity_check").to_text(), "ok");
    // From the GSTIN's first two digits, else from the state text; Karnataka's text loses to
    // the GSTIN's Maharashtra.
    EXPECT_EQ(c.query("SELECT state_code, invoice_prefix FROM businesses ORDER BY id"),
              (db::Rows{{"27", "INV"}, {"29", "INV"}, {db::Value(), "INV"}, {"29", "INV"}}));
    EXPECT_EQ(c.query("SELECT state_code FROM parties ORDER BY id"),
              (db::Rows{{"29"}, {db::Value()}, {"07"}, {db::Value()}}));
    // The customer's state, else the business's; numbers stay empty.
    EXPECT_EQ(c.query("SELECT place_of_supply, invoice_number FROM invoices ORDER BY id"),
              (db::Rows{{"29", db::Value()},
                        {"27", db::Value()},
                        {"29", db::Value()},
                        {db::Value(), db::Value()},
                        {"27", db::Value()}}));
    // Older invoices get no number, so no series is started for them either.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM invoice_numbers").to_int(), 0);
    EXPECT_TRUE(c.scalar("SELECT hsn_sac FROM products_services").is_null());
    // Invoice 1 goes from Maharashtra to Karnataka; invoice 3 stays in Karnataka.
    EXPECT_TRUE(db::is_invoice_inter_state(1));
    // The walk-in has no state, so the place of supply fell back to the business's 27, and 27 to
    // 27 is intra-state.
    EXPECT_FALSE(db::is_invoice_inter_state(2));
    EXPECT_FALSE(db::is_invoice_inter_state(3));
    // Neither the business nor the invoice has a known state here; an unknown state counts as
    // intra-state.
    EXPECT_FALSE(db::is_invoice_inter_state(4));
    // No invoice has this id; the answer is a plain false, not an exception.
    EXPECT_FALSE(db::is_invoice_inter_state(404));
    // Older invoices keep showing their id.
    for (const auto& r : db::fetch_invoices())
        EXPECT_EQ(r[db::invoice_list_col::INVOICE_NUMBER].to_text(),
                  std::to_string(r[db::invoice_list_col::ID].to_int()));

    // A second start changes nothing; a value set since is kept.
    c.exec("UPDATE businesses SET state_code = '33' WHERE id = 3");
    const auto after = c.query("SELECT * FROM invoices ORDER BY id");
    db::init_db();
    EXPECT_EQ(c.query("SELECT * FROM invoices ORDER BY id"), after);
    EXPECT_EQ(c.scalar("SELECT state_code FROM businesses WHERE id = 3").to_text(), "33");
}

namespace {

// Gives each test a fresh store with one shop in Maharashtra, one product at 1,000 with 18 % GST,
// and two customers, one in the shop's state and one in Karnataka.
class TaxInvoice : public test_support::DbTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the calls below already write to the store.
        DbTest::SetUp();
        // Maharashtra (27), from its GSTIN.
        shop = db::add_business("Sharma Medical", "", "", "", "", "", 0, "27AAPFU0939F1ZV", "", "", "", "", "", "",
                                "Classic", "80mm");
        db::update_business_invoice_prefix(shop, "SMG");
        syrup = db::add_product(shop, "Syrup", "", 0, 1000, std::string("btl"), 18, "PRODUCT", std::nullopt, false,
                                std::string("30049099"));
        db::get_or_create_party("CUSTOMER", "Pune Chemists", "", "", "Pune", "27AABCS1234M1ZC");
        db::get_or_create_party("CUSTOMER", "Bengaluru Traders", "", "", "MG Road", "29AAGCM5432Q1ZT");
    }

    // Saves an invoice for one syrup at 1,000 plus 18 %, so each total is 1,180. A business of 0
    // means the fixture's shop, and no place leaves the choice to save_invoice.
    db::InvoiceSaveResult save(const std::string& customer, const std::string& date = "2026-05-15",
                               const std::string& status = "PAID",
                               std::optional<std::string> place = std::nullopt, Id business = 0) {
        db::InvoiceSaveRequest rq = test_support::invoice_request(business ? business : shop, customer, date, status);
        rq.gst_applicable = true;
        rq.place_of_supply = std::move(place);
        rq.lines = {{syrup, 1, 1000, 0, std::nullopt, 18}};
        auto r = db::save_invoice(rq);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The test goes on with r even when the save failed.
        EXPECT_EQ(r.outcome, db::InvoiceSaveOutcome::Saved);
        return r;
    }

    // Filled by SetUp; 0 is no real id, which is why save can use it as its default.
    Id shop = 0, syrup = 0;
};

}  // namespace

TEST_F(TaxInvoice, StateCodesComeFromTheGstinOrAChoice) {
    const auto biz = db::fetch_businesses().at(0);
    EXPECT_EQ(biz[db::business_col::STATE_CODE].to_text(), "27");
    EXPECT_EQ(biz[db::business_col::INVOICE_PREFIX].to_text(), "SMG");
    const auto pune = *db::fetch_party_by_name("CUSTOMER", "Pune Chemists");
    EXPECT_EQ(pune[db::party_col::STATE_CODE].to_text(), "27");
    // Without a GSTIN the chosen state is kept; a blank choice is none.
    const auto id = *db::get_or_create_party("CUSTOMER", "Goa Guest", "", "", "", "", 0, std::string("30"));
    EXPECT_EQ((*db::fetch_party_by_name("CUSTOMER", "Goa Guest"))[db::party_col::STATE_CODE].to_text(), "30");
    // The update replaces the stored 30 and does not hold on to it when the new choice is blank.
    db::update_party(id, "CUSTOMER", "Goa Guest", "", "", "", "", 0, std::string(" "));
    EXPECT_TRUE((*db::fetch_party_by_name("CUSTOMER", "Goa Guest"))[db::party_col::STATE_CODE].is_null());
    // The business's state text counts when there is no GSTIN.
    db::update_business(shop, "Sharma Medical", "", "", "", "", "", 0, "", "", "", "", "Tamil Nadu", "", "",
                        "Classic", "80mm");
    EXPECT_EQ(db::fetch_businesses().at(0)[db::business_col::STATE_CODE].to_text(), "33");
    const auto product = db::fetch_products(shop, false).at(0);
    EXPECT_EQ(product[db::product_col::HSN_SAC].to_text(), "30049099");
    // A code of blanks is stored as NULL, not as text, so readers have one test for "no code".
    db::update_product(syrup, "Syrup", "", 0, 1000, std::string("btl"), 18, "PRODUCT", std::nullopt, false,
                       std::string("  "));
    EXPECT_TRUE(db::fetch_products(shop, false).at(0)[db::product_col::HSN_SAC].is_null());
}

// 1,000 at 18 %: CGST 90 + SGST 90 within Maharashtra, IGST 180 to Karnataka; the same total.
TEST_F(TaxInvoice, IntraStateHalvesAndInterStateIgstGiveTheSameTotal) {
    const std::vector<db::TotalsInput> rows = {{1, 1000, 1000, 18}};
    // The first flag says whether GST applies, the second whether the sale is inter-state. Only
    // the second differs between these two calls.
    const auto intra = db::compute_totals(rows, true, false);
    const auto inter = db::compute_totals(rows, true, true);
    EXPECT_DOUBLE_EQ(intra.split.cgst, 90);
    EXPECT_DOUBLE_EQ(intra.split.sgst, 90);
    EXPECT_DOUBLE_EQ(intra.split.igst, 0);
    EXPECT_DOUBLE_EQ(inter.split.igst, 180);
    EXPECT_DOUBLE_EQ(inter.split.cgst + inter.split.sgst, 0);
    EXPECT_DOUBLE_EQ(intra.total, 1180);
    EXPECT_DOUBLE_EQ(inter.total, 1180);
    // The amount is tested as a bool, so it passes only at exactly 0, even though the inter-state
    // flag is set.
    EXPECT_FALSE(db::compute_totals(rows, false, true).split.igst);  // no GST, nothing to split

    // Inter-state needs two known codes that differ. When either one is empty the sale counts as
    // intra-state.
    const struct {
        const char* code_a;
        const char* code_b;
        bool inter;
    } states[] = {{"27", "29", true}, {"27", "27", false}, {"", "29", false}, {"27", "", false}, {"", "", false}};
    for (const auto& k : states) EXPECT_EQ(db::is_inter_state(k.code_a, k.code_b), k.inter) << k.code_a << k.code_b;

    // Saved: the customer's state is the place of supply unless one is chosen.
    const auto local = save("Pune Chemists");
    const auto karnataka = save("Bengaluru Traders");
    const auto walk_in = save("Walk-in Customer");
    // The chosen 29 wins over the customer's own 27, which turns a sale to a local customer into
    // an inter-state one.
    const auto chosen = save("Pune Chemists", "2026-05-15", "PAID", "29");
    EXPECT_EQ(local.place_of_supply, std::optional<std::string>("27"));
    EXPECT_EQ(karnataka.place_of_supply, std::optional<std::string>("29"));
    EXPECT_EQ(walk_in.place_of_supply, std::optional<std::string>("27"));  // the business's
    EXPECT_EQ(chosen.place_of_supply, std::optional<std::string>("29"));
    // Read back from the store, to show that the result's place was also written and not just
    // returned.
    EXPECT_EQ((*db::fetch_invoice_header(karnataka.invoice_id))[db::invoice_header_col::PLACE_OF_SUPPLY].to_text(),
              "29");

    auto c = db::get_connection();
    // The stored total is the same whichever way the tax is split, so the place of supply can
    // never change what the customer owes.
    for (const auto& r : {local, karnataka, walk_in, chosen})
        EXPECT_DOUBLE_EQ(c.scalar("SELECT total_amount FROM invoices WHERE id = ?", {r.invoice_id}).to_double(), 1180);
    EXPECT_FALSE(db::is_invoice_inter_state(local.invoice_id));
    EXPECT_TRUE(db::is_invoice_inter_state(karnataka.invoice_id));

    const auto print_local = db::fetch_invoice_for_print(local.invoice_id).header;
    const auto print_inter = db::fetch_invoice_for_print(karnataka.invoice_id).header;
    EXPECT_EQ(print_local.at("inter_state").to_int(), 0);
    EXPECT_DOUBLE_EQ(print_local.at("cgst_total").to_double(), 90);
    EXPECT_DOUBLE_EQ(print_local.at("sgst_total").to_double(), 90);
    EXPECT_DOUBLE_EQ(print_local.at("igst_total").to_double(), 0);
    EXPECT_EQ(print_inter.at("inter_state").to_int(), 1);
    EXPECT_DOUBLE_EQ(print_inter.at("igst_total").to_double(), 180);
    EXPECT_DOUBLE_EQ(print_inter.at("cgst_total").to_double(), 0);
    // The printed total is compared between the two documents: 1,000 + 90 + 90 equals 1,000 + 180.
    EXPECT_DOUBLE_EQ(print_inter.at("total").to_double(), print_local.at("total").to_double());
    EXPECT_EQ(print_inter.at("customer_gstin").to_text(), "29AAGCM5432Q1ZT");
    EXPECT_EQ(print_inter.at("customer_state_code").to_text(), "29");
    EXPECT_EQ(print_inter.at("place_of_supply").to_text(), "29");
    EXPECT_EQ(print_inter.at("business_state_code").to_text(), "27");
    // The request gave neither of these values; they come from the product set up for the shop.
    const auto line = db::fetch_invoice_for_print(karnataka.invoice_id).items.at(0);
    EXPECT_EQ(line[db::print_line_col::HSN_SAC].to_text(), "30049099");
    EXPECT_EQ(line[db::print_line_col::UNIT].to_text(), "btl");

    // The store's GST totals: IGST of the inter-state two, halves of the others; the same sum.
    const auto split = db::fetch_sales_gst_split("2026-05-01", "2026-05-31", shop);
    // Four sales carry 180 of GST each. The two to state 29 give 2 x 180 = 360 IGST; the two
    // within 27 give 2 x 90 = 180 each of CGST and SGST, 720 in all.
    EXPECT_DOUBLE_EQ(split.igst, 360);
    EXPECT_DOUBLE_EQ(split.cgst, 180);
    EXPECT_DOUBLE_EQ(split.sgst, 180);
    EXPECT_DOUBLE_EQ(split.igst + split.cgst + split.sgst, db::fetch_sales_gst_total("2026-05-01", "2026-05-31", shop));
}

TEST_F(TaxInvoice, NumbersRunPerBusinessAndFinancialYearAndAreNeverReused) {
    // A second business (only a raw insert makes one), with a year starting in January and no prefix.
    auto c = db::get_connection();
    c.exec("INSERT INTO businesses (name, gstin, fy_start_month, fy_start_day) VALUES ('Other', '', 1, 1)");
    // Read straight after the insert and on the same connection, since SQLite keeps the last row
    // id per connection and the next insert would replace it.
    const Id other = c.last_insert_id();
    // An empty prefix is allowed and leaves out its slash too, so these numbers begin with the
    // year.
    db::update_business_invoice_prefix(other, "");

    // The shop's year starts in April, so 30 March 2026 still belongs to 2025-26.
    EXPECT_EQ(save("Pune Chemists", "2026-03-30").invoice_number, "SMG/25-26/0001");
    EXPECT_EQ(save("Pune Chemists", "2026-03-31").invoice_number, "SMG/25-26/0002");
    // 1 April opens a new year: the series starts again.
    EXPECT_EQ(save("Pune Chemists", "2026-04-01").invoice_number, "SMG/26-27/0001");
    // Starts at 0001 although the shop already has a number in 26-27: each business counts for
    // itself.
    EXPECT_EQ(save("Walk-in", "2026-04-01", "DRAFT", std::nullopt, other).invoice_number, "26-27/0001");
    // A draft takes its number as soon as it is saved, which uses up 0002 for the shop.
    const auto draft = save("Walk-in", "2026-12-31", "DRAFT");
    EXPECT_EQ(draft.invoice_number, "SMG/26-27/0002");
    // An invoice dated back in the old year continues that year's series.
    EXPECT_EQ(save("Pune Chemists", "2026-02-01 10:30").invoice_number, "SMG/25-26/0003");
    // The other business's year runs January to December.
    EXPECT_EQ(save("Walk-in", "2026-12-31", "PAID", std::nullopt, other).invoice_number, "26-27/0002");
    // With a January start, 1 January 2027 opens the year labelled 27-28, while the shop's 26-27
    // would still be running.
    EXPECT_EQ(save("Walk-in", "2027-01-01", "PAID", std::nullopt, other).invoice_number, "27-28/0001");

    // A deleted draft's number stays on record and is not given again; an edit keeps its number.
    db::delete_invoice(draft.invoice_id);
    const auto next = save("Pune Chemists", "2026-06-01", "DRAFT");
    EXPECT_EQ(next.invoice_number, "SMG/26-27/0003");
    db::InvoiceSaveRequest edit = test_support::invoice_request(shop, "Pune Chemists", "2026-06-02", "CANCELLED");
    // The id makes this save an edit. Date and status both change, yet the number stays.
    edit.invoice_id = next.invoice_id;
    EXPECT_EQ(db::save_invoice(edit).invoice_number, "SMG/26-27/0003");
    // A prefix changed mid-year carries on the year's sequence.
    db::update_business_invoice_prefix(shop, "SM-G");
    // The sequence belongs to the business and year, not to the prefix, so the new prefix goes on
    // at 0004 and does not start at 0001.
    EXPECT_EQ(save("Pune Chemists", "2026-06-03").invoice_number, "SM-G/26-27/0004");

    // Covers just the shop's 2026-27 numbers: those of 25-26 and of the other business must not
    // show up.
    const auto issued = db::fetch_issued_invoice_numbers(shop, "2026-04-01", "2027-03-31");
    std::vector<std::string> numbers, statuses;
    for (const auto& r : issued) {
        numbers.push_back(r[db::issued_number_col::INVOICE_NUMBER].to_text());
        // A NULL status means the number is on record but its invoice is gone.
        statuses.push_back(r[db::issued_number_col::STATUS].is_null() ? "deleted"
                                                                      : r[db::issued_number_col::STATUS].to_text());
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"SMG/26-27/0001", "SMG/26-27/0002", "SMG/26-27/0003",
                                                 "SM-G/26-27/0004"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"PAID", "deleted", "CANCELLED", "PAID"}));
    // Shown in the lists and on the document.
    const auto list = db::fetch_invoices();
    // The invoice saved last comes first, although the other business has one with a later date,
    // 2027-01-01.
    EXPECT_EQ(list.at(0)[db::invoice_list_col::INVOICE_NUMBER].to_text(), "SM-G/26-27/0004");
    EXPECT_EQ(db::fetch_invoice_for_print(next.invoice_id).header.at("invoice_number").to_text(), "SMG/26-27/0003");
}

TEST_F(TaxInvoice, PrefixesAndNumbersKeepToSixteenCharacters) {
    // An empty prefix passes, and so do "/" and "-", in upper or lower case.
    for (const char* ok : {"", "SMG", "A-1/B", "ab12"}) EXPECT_EQ(db::check_invoice_prefix(ok), "") << ok;
    // Five is what the limit leaves: 16 characters less two slashes, five for the year and four
    // for the sequence.
    EXPECT_EQ(db::check_invoice_prefix("SHARMA"), "An invoice prefix has at most 5 characters.");
    EXPECT_EQ(db::check_invoice_prefix("S M"), "An invoice prefix holds only letters, digits, \"-\" and \"/\".");
    EXPECT_EQ(db::check_invoice_prefix("S_M"), "An invoice prefix holds only letters, digits, \"-\" and \"/\".");
    EXPECT_THROW(db::update_business_invoice_prefix(shop, "SHARMA"), db::Error);
    // The refused prefix left the old one in place.
    EXPECT_EQ(db::fetch_businesses().at(0)[db::business_col::INVOICE_PREFIX].to_text(), "SMG");
    // Blanks at the ends are removed before the length is checked; as typed, this has 8
    // characters.
    db::update_business_invoice_prefix(shop, "  ABCDE ");
    EXPECT_EQ(db::fetch_businesses().at(0)[db::business_col::INVOICE_PREFIX].to_text(), "ABCDE");

    EXPECT_EQ(db::format_invoice_number("ABCDE", "2026-27", 9999), "ABCDE/26-27/9999");
    // Four digits are a minimum width, not a limit. Without a prefix there is room for more: 5 + 1
    // + 6 = 12 characters.
    EXPECT_EQ(db::format_invoice_number("", "2026-27", 123456), "26-27/123456");
    EXPECT_EQ(db::format_invoice_number("SMG", "2026-27", 12), "SMG/26-27/0012");
    // One digit more makes "ABCDE/26-27/10000", 17 characters, which is refused and not cut short.
    EXPECT_THROW(db::format_invoice_number("ABCDE", "2026-27", 10000), db::Error);
    // Refused numbers write nothing: the save rolls back with its header.
    auto c = db::get_connection();
    // Puts the series at its last number that fits beside the ABCDE set above, so the next save
    // needs 10000 and fails.
    c.exec("INSERT INTO invoice_numbers (business_id, financial_year, seq, invoice_number) "
           "VALUES (?, '2026-27', 9999, 'ABCDE/26-27/9999')",
           {shop});
    EXPECT_THROW(db::save_invoice(test_support::invoice_request(shop, "Pune Chemists", "2026-05-15")), db::Error);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM invoices").to_int(), 0);
    // The one row is the 9999 inserted above; the failed save left no number of its own.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM invoice_numbers").to_int(), 1);
}
