// init_db on fresh, older, legacy, already-current and broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/db.h"
#include "support/seed.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using test_support::TempAppData;
using test_support::TempDir;

namespace {

// Writes a database file at `path` with raw SQL, as an earlier version of the program left it.
void write_file(const fs::path& path, const std::string& script) {
    // SQLite creates a missing database file but not a missing folder, so the folder has to exist
    // before the connection opens.
    fs::create_directories(path.parent_path());
    db::Connection c(path.string());
    c.exec_script(script);
}

// Binary mode keeps line endings untranslated, so a comparison with the original text proves that
// not one byte of the file changed.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An early file: no app_meta, several tables without their later columns, some tables absent.
const char* kOldSchema = R"sql(
CREATE TABLE businesses (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, address TEXT, phone TEXT,
  email TEXT, website TEXT, logo_path TEXT, gstin TEXT);
CREATE TABLE products_services (id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL,
  name TEXT NOT NULL, description TEXT, price REAL NOT NULL, unit TEXT, purchase_price REAL);
CREATE TABLE invoices (id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL,
  customer_name TEXT NOT NULL, customer_address TEXT, invoice_date TEXT NOT NULL, due_date TEXT,
  total_amount REAL NOT NULL, status TEXT, gst_applicable INTEGER);
CREATE TABLE invoice_items (id INTEGER PRIMARY KEY AUTOINCREMENT, invoice_id INTEGER NOT NULL,
  product_service_id INTEGER NOT NULL, quantity REAL NOT NULL, price REAL NOT NULL, amount REAL NOT NULL);
CREATE TABLE purchases (id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL,
  vendor_name TEXT NOT NULL, purchase_date TEXT NOT NULL, subtotal REAL DEFAULT 0, tax_total REAL DEFAULT 0,
  total_amount REAL DEFAULT 0);
CREATE TABLE purchase_items (id INTEGER PRIMARY KEY AUTOINCREMENT, purchase_id INTEGER NOT NULL,
  product_service_id INTEGER NOT NULL, quantity REAL NOT NULL, price REAL NOT NULL, tax_rate REAL NOT NULL,
  amount REAL NOT NULL, tax_amount REAL NOT NULL, total REAL NOT NULL);
CREATE TABLE expenses (id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL,
  category_id INTEGER NOT NULL, expense_date TEXT NOT NULL, amount REAL NOT NULL, note TEXT, payee TEXT);
CREATE TABLE cash_bank_transfers (id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL,
  transfer_date TEXT NOT NULL, amount REAL NOT NULL);
CREATE TABLE bank_accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL,
  holder_name TEXT NOT NULL, account_no TEXT NOT NULL, ifsc TEXT NOT NULL, upi_id TEXT, bank_name TEXT NOT NULL,
  print_on_invoice INTEGER DEFAULT 0, print_upi_qr INTEGER DEFAULT 0, is_default INTEGER DEFAULT 0);
)sql";

// Each row stands for one case of the fix-ups. Purchase prices are NULL, set and 0. Customer names
// differ in letter case and trailing spaces, or are blank. Statuses are NULL, blank and set.
// Invoice 5 points at business 99, which has no row. The expected values in the tests follow from
// these rows, so a change here means recalculating them.
const char* kOldData = R"sql(
INSERT INTO businesses (id, name, gstin) VALUES (1, 'GST Biz', '29AAAPL1234C1Z5'), (2, 'Blank', '   '),
  (3, 'NoGst', NULL);
INSERT INTO products_services (id, business_id, name, description, price, unit, purchase_price) VALUES
  (1, 1, 'A', 'd', 50, 'pcs', NULL), (2, 1, 'B', '', 80, NULL, 30), (3, 1, 'C', '', 20, NULL, 0);
INSERT INTO invoices (id, business_id, customer_name, invoice_date, total_amount, status, gst_applicable) VALUES
  (1, 1, 'Kiran ', '2024-01-01', 10, NULL, NULL),
  (2, 2, 'kiran', '2024-01-02', 10, '  ', NULL),
  (3, 3, 'Lata', '2024-01-03', 10, 'DRAFT', NULL),
  (4, 1, 'LATA', '2024-01-04', 10, 'CANCELLED', 0),
  (5, 99, '  ', '2024-01-05', 10, 'PAID', NULL);
INSERT INTO purchases (id, business_id, vendor_name, purchase_date) VALUES
  (1, 1, 'Vendor Co', '2024-01-01'), (2, 1, ' VENDOR CO', '2024-01-02');
)sql";

// The fields hold what SQLite's table_info reports. A default is kept as SQL source text, so a
// text default carries its own quotes, as in 'Classic', while a column without a default gives an
// empty string here.
struct ColumnInfo {
    std::string name, type;
    int notnull;
    std::string dflt;
};

std::vector<ColumnInfo> columns(db::Connection& c, const std::string& table) {
    std::vector<ColumnInfo> out;
    for (const auto& r : c.query("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?) ORDER BY cid",
                                 {table}))
        out.push_back({r[0].to_text(), r[1].to_text(), static_cast<int>(r[2].to_int()), r[3].to_text()});
    return out;
}

std::vector<std::string> names_of(const std::vector<ColumnInfo>& cols) {
    std::vector<std::string> n;
    for (const auto& c : cols) n.push_back(c.name);
    return n;
}

// The result points into the vector passed in, so that vector must outlive it. A missing column
// gives nullptr, which callers have to check before reading a field.
const ColumnInfo* find(const std::vector<ColumnInfo>& cols, const std::string& name) {
    for (const auto& c : cols)
        if (c.name == name) return &c;
    return nullptr;
}

// The indexes made by CREATE INDEX (not by keys), by name.
std::vector<std::string> named_indexes(db::Connection& c) {
    std::vector<std::string> names;
    // SQLite stores no SQL text for the indexes it builds itself for UNIQUE and PRIMARY KEY, so
    // the NULL test drops them. The names come back sorted, so a list compared with them must be
    // sorted too.
    for (const auto& r : c.query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"))
        names.push_back(r[0].to_text());
    return names;
}

// Reads through a connection of its own, so it sees what was committed to the file. The value
// stays text, so the tests pin the exact stored form and not just a number equal to it.
std::string version_text() {
    auto c = db::get_connection();
    return c.scalar("SELECT value FROM app_meta WHERE key = 'schema_version'").to_text();
}

}  // namespace

TEST(Migration, FreshStartCreatesFolderFileTablesVersionAndCategories) {
    TempAppData env;
    // The folder must be absent at the start, or its existence afterwards would not show that
    // init_db made it.
    ASSERT_FALSE(fs::exists(env.app_dir()));
    db::init_db();
    EXPECT_TRUE(fs::exists(env.app_dir() / "invoicing.db"));
    auto c = db::get_connection();
    // SQLite adds sqlite_sequence by itself as soon as a table uses AUTOINCREMENT, so it is left
    // out of the count of the program's own tables.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'")
                  .to_int(),
              21);
    EXPECT_EQ(version_text(), "3");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM app_meta").to_int(), 1);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM expense_categories").to_int(), 17);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM parties").to_int(), 0);
    // A second start changes nothing.
    db::init_db();
    // Still 17, so seeding the default categories a second time adds no duplicates.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM expense_categories").to_int(), 17);
}

TEST(Migration, OlderFileComesOutAsTheCurrentSchema) {
    TempAppData env;
    // The extra table already holds Rent and Custom, which lets the end of the test check how the
    // default categories merge with existing rows.
    write_file(db::DB_PATH(), std::string(kOldSchema) + kOldData +
                                  "CREATE TABLE expense_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "name TEXT NOT NULL UNIQUE);"
                                  "INSERT INTO expense_categories (name) VALUES ('Rent'), ('Custom');");
    db::init_db();
    auto c = db::get_connection();
    EXPECT_EQ(version_text(), "3");

    // Columns the file lacked are appended in the migration's order; existing ones stay put.
    auto biz = columns(c, "businesses");
    // The whole list is compared, not just the presence of names, because SQLite puts an added
    // column at the end of the table. A changed order of migration steps would therefore give a
    // different layout, which matters to code that reads rows by position.
    EXPECT_EQ(names_of(biz),
              (std::vector<std::string>{"id", "name", "address", "phone", "email", "website", "logo_path", "gstin",
                                        "tax_rate", "owner_name", "business_type", "pincode", "city", "state",
                                        "description", "signature_path", "invoice_template", "thermal_paper_mm",
                                        "fy_start_month", "fy_start_day", "green_grid_color", "state_code",
                                        "invoice_prefix"}));
    EXPECT_EQ(names_of(columns(c, "products_services")),
              (std::vector<std::string>{"id", "business_id", "name", "description", "price", "unit",
                                        "purchase_price", "gst_rate", "product_type", "barcode", "stock_qty",
                                        "has_expiry", "sell_price", "hsn_sac"}));
    EXPECT_EQ(names_of(columns(c, "purchase_items")),
              (std::vector<std::string>{"id", "purchase_id", "product_service_id", "quantity", "price", "tax_rate",
                                        "amount", "tax_amount", "total", "batch_no", "expiry_date", "remaining_qty",
                                        "sell_price"}));
    EXPECT_EQ(names_of(columns(c, "cash_bank_transfers")),
              (std::vector<std::string>{"id", "business_id", "transfer_date", "amount", "direction",
                                        "bank_account_id", "loan_account_id", "repayment_type", "interest_amount",
                                        "principal_amount", "note"}));
    EXPECT_EQ(names_of(columns(c, "invoices")),
              (std::vector<std::string>{"id", "business_id", "customer_name", "customer_address", "invoice_date",
                                        "due_date", "total_amount", "status", "gst_applicable", "payment_mode",
                                        "bank_account_id", "whatsapp_status", "whatsapp_id", "whatsapp_sent_at",
                                        "whatsapp_last_error", "party_id", "place_of_supply", "invoice_number"}));
    EXPECT_EQ(names_of(columns(c, "expenses")).back(), "loan_account_id");
    EXPECT_EQ(names_of(columns(c, "bank_accounts")).back(), "opening_balance");

    // With the listed definitions.
    struct Def {
        // Type, notnull and default are written as ColumnInfo reports them, so a text default
        // needs the inner single quotes and an empty dflt means that the column has no default.
        const char *table, *column, *type;
        int notnull;
        const char* dflt;
    };
    const Def defs[] = {
        {"businesses", "invoice_template", "TEXT", 0, "'Classic'"},
        {"businesses", "thermal_paper_mm", "TEXT", 0, "'80mm'"},
        {"businesses", "fy_start_month", "INTEGER", 0, "4"},
        {"businesses", "green_grid_color", "TEXT", 0, "'#1f8b2e'"},
        {"businesses", "owner_name", "TEXT", 0, ""},
        {"products_services", "product_type", "TEXT", 0, "'PRODUCT'"},
        {"products_services", "has_expiry", "INTEGER", 0, "1"},
        {"purchase_items", "remaining_qty", "REAL", 1, "0"},
        {"purchase_items", "sell_price", "REAL", 1, "0"},
        {"invoice_items", "discount_percent", "REAL", 0, "0"},
        {"bank_accounts", "opening_balance", "REAL", 0, "0"},
        {"cash_bank_transfers", "interest_amount", "REAL", 0, "0"},
    };
    for (const auto& d : defs) {
        // The vector is held in a local variable because find returns a pointer into it. Passing
        // the result of columns straight to find would leave col dangling after that statement.
        auto cols = columns(c, d.table);
        const ColumnInfo* col = find(cols, d.column);
        // This has to be an ASSERT, since the next checks dereference col.
        ASSERT_NE(col, nullptr) << d.table << "." << d.column;
        EXPECT_EQ(col->type, d.type) << d.column;
        EXPECT_EQ(col->notnull, d.notnull) << d.column;
        EXPECT_EQ(col->dflt, d.dflt) << d.column;
    }
    // Tables the file lacked are created whole.
    EXPECT_EQ(names_of(columns(c, "loan_accounts")).size(), 10u);
    EXPECT_EQ(names_of(columns(c, "parties")).size(), 9u);  // created whole, then given its state code

    // Prices filled from price where 0 or null.
    auto prices = c.query("SELECT purchase_price, sell_price FROM products_services ORDER BY id");
    // Each pair is purchase price, then sell price. Product 1 has price 50 and a NULL purchase
    // price, so both become 50. Product 2 keeps its purchase price of 30 and takes 80 as sell
    // price. Product 3 has a purchase price of 0, which counts as unset, so both become 20.
    const double want[3][2] = {{50, 50}, {30, 80}, {20, 20}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(prices[i][0].to_double(), want[i][0]) << i;
        EXPECT_DOUBLE_EQ(prices[i][1].to_double(), want[i][1]) << i;
    }
    // The business row reads with the new columns' defaults.
    auto b = db::fetch_businesses().at(0);
    // The stored value is the bare word, while the column definition checked above has it in
    // quotes. The existing row gets it through the column's default, as the old file had no such
    // column.
    EXPECT_EQ(b[db::business_col::INVOICE_TEMPLATE].to_text(), "Classic");
    EXPECT_EQ(b[db::business_col::THERMAL_PAPER_MM].to_text(), "80mm");
    EXPECT_EQ(b[db::business_col::FY_START_MONTH].to_int(), 4);
    EXPECT_EQ(b[db::business_col::FY_START_DAY].to_int(), 1);
    EXPECT_EQ(b[db::business_col::GREEN_GRID_COLOR].to_text(), "#1f8b2e");

    // Statuses and gst_applicable.
    auto inv = c.query("SELECT status, gst_applicable, party_id FROM invoices ORDER BY id");
    // The loop below indexes five rows, so a wrong count has to stop the test here.
    ASSERT_EQ(inv.size(), 5u);
    // In invoice order: NULL and the blank status of two spaces both become PAID, while DRAFT,
    // CANCELLED and PAID stay as they were.
    const char* statuses[] = {"PAID", "PAID", "DRAFT", "CANCELLED", "PAID"};
    // A NULL flag is filled from the GSTIN of the invoice's business. Invoice 1 gets 1. Invoices 2
    // and 3 get 0, as their businesses have a blank and a NULL GSTIN. Invoice 5 gets 0 because
    // business 99 does not exist. Invoice 4 keeps its stored 0 although business 1 has a GSTIN, so
    // an explicit choice is not overwritten.
    const int gst[] = {1, 0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(inv[i][0].to_text(), statuses[i]) << i;
        // The fallback of -1 differs from both expected values, so a flag that was left NULL
        // cannot pass for 0.
        EXPECT_EQ(inv[i][1].to_int(-1), gst[i]) << i;
    }

    // Parties created, merged and linked.
    auto parties = c.query("SELECT id, party_type, name FROM parties ORDER BY id");
    // Seven documents give three parties. 'Kiran ' and 'kiran' merge although they belong to
    // different businesses, as do 'Lata' and 'LATA', and the two vendor spellings merge as well.
    // The blank customer name creates no party. The stored name is the trimmed spelling of the
    // earliest document.
    ASSERT_EQ(parties.size(), 3u);
    EXPECT_EQ(parties[0][2].to_text(), "Kiran");
    EXPECT_EQ(parties[1][2].to_text(), "Lata");
    EXPECT_EQ(parties[2][1].to_text(), "VENDOR");
    EXPECT_EQ(parties[2][2].to_text(), "Vendor Co");
    // The ids are read from the rows, so the link checks below do not depend on which numbers the
    // parties were given.
    const auto kiran = parties[0][0].to_int(), lata = parties[1][0].to_int(), vendor = parties[2][0].to_int();
    EXPECT_EQ(inv[0][2].to_int(), kiran);
    EXPECT_EQ(inv[1][2].to_int(), kiran);
    EXPECT_EQ(inv[2][2].to_int(), lata);
    EXPECT_EQ(inv[3][2].to_int(), lata);
    // A customer name made of spaces leaves the invoice without a party instead of linking it to a
    // nameless one.
    EXPECT_TRUE(inv[4][2].is_null());
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM purchases WHERE party_id = ?", {vendor}).to_int(), 2);

    // State codes from the GSTIN (the file had no state text); places of supply from the
    // customer's state (none here), else the business's; no invoice numbers.
    auto states = c.query("SELECT state_code, invoice_prefix FROM businesses ORDER BY id");
    // Business 1 gets 29, the first two characters of its GSTIN. The blank and the NULL GSTIN give
    // a NULL code, not an empty text. The prefix is INV on every row because it does not depend on
    // the GSTIN.
    EXPECT_EQ(states, (db::Rows{{"29", "INV"}, {db::Value(), "INV"}, {db::Value(), "INV"}}));
    auto supply = c.query("SELECT place_of_supply, invoice_number FROM invoices ORDER BY id");
    // Invoices 1 and 4 belong to business 1 and take its code 29. Invoices 2 and 3 have businesses
    // without a code, and invoice 5 has no business row, so these three stay NULL. The number
    // column is NULL throughout, as old invoices are not numbered after the fact.
    EXPECT_EQ(supply, (db::Rows{{"29", db::Value()},
                                {db::Value(), db::Value()},
                                {db::Value(), db::Value()},
                                {"29", db::Value()},
                                {db::Value(), db::Value()}}));
    // The stored number is NULL, yet the list still has a text to show. For the last row it is 1,
    // which matches the id of the oldest invoice.
    EXPECT_EQ(db::fetch_invoices().back()[db::invoice_list_col::INVOICE_NUMBER].to_text(), "1");

    // Default categories added beside the file's own, whose ids are kept.
    auto cats = c.query("SELECT id, name FROM expense_categories ORDER BY id");
    // The file had 2 categories and there are 17 defaults. Rent is in both sets, so the total is 2
    // + 17 - 1 = 18.
    ASSERT_EQ(cats.size(), 18u);
    EXPECT_EQ(cats[0][1].to_text(), "Rent");
    EXPECT_EQ(cats[0][0].to_int(), 1);
    EXPECT_EQ(cats[1][1].to_text(), "Custom");
    // The first default that was added follows directly after the file's own two rows.
    EXPECT_EQ(cats[2][1].to_text(), "Grocery");
}

TEST(Migration, FailingFixUpsAreLoggedAndIgnored) {
    TempAppData env;
    // Category and party tables of a shape the fix-ups cannot write to, and a batch whose
    // stock cannot be rebuilt.
    write_file(db::DB_PATH(), std::string(kOldSchema) + kOldData +
                                  "CREATE TABLE expense_categories (id INTEGER PRIMARY KEY, title TEXT);"
                                  "CREATE TABLE parties (id INTEGER PRIMARY KEY, kind TEXT);"
                                  "INSERT INTO purchase_items (purchase_id, product_service_id, quantity, price, "
                                  "tax_rate, amount, tax_amount, total) VALUES (1, 1, 5, 1, 0, 5, 0, 5);"
                                  "CREATE TRIGGER locked BEFORE UPDATE ON purchase_items "
                                  "BEGIN SELECT RAISE(ABORT, 'stock is locked'); END;");
    std::vector<std::string> logged;
    {
        // The recorder lives in its own block, and its records are copied out before the block
        // ends, so the checks below do not need it any more.
        test_support::RecordedFailures failures;
        ASSERT_NO_THROW(db::init_db());
        logged = failures.records();
    }
    // Exactly three entries, in the order in which the fix-ups run. The later ones are logged too,
    // so one failure does not stop those after it.
    ASSERT_EQ(logged.size(), 3u);
    // The trigger fires once for each updated row, which is why the script also inserts a purchase
    // item: with an empty table the update would succeed. The text after the bar is the message
    // raised by the trigger.
    EXPECT_EQ(logged[0], "migration: recalc_remaining_qty | stock is locked");
    // A result of 0 from rfind with start position 0 means that the text begins with this prefix.
    // The rest is SQLite's own error wording, which is not pinned here.
    EXPECT_EQ(logged[1].rfind("migration: ensure_default_expense_categories | ", 0), 0u) << logged[1];
    EXPECT_EQ(logged[2].rfind("migration: sync_parties_from_transactions | ", 0), 0u) << logged[2];
    auto c = db::get_connection();
    // The version is written in spite of the failures, so the next start treats the file as
    // current and does not try these fix-ups again.
    EXPECT_EQ(version_text(), "3");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM expense_categories").to_int(), 0);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM invoices WHERE party_id IS NOT NULL").to_int(), 0);
    // The status fix-up touches neither of the odd tables nor the locked one, so its result is
    // kept. The same holds for the columns added by later steps, checked in the next line.
    EXPECT_EQ(c.scalar("SELECT status FROM invoices WHERE id = 1").to_text(), "PAID");
    EXPECT_EQ(names_of(columns(c, "invoices")).back(), "invoice_number");
}

// A version 1 file gets the version 2 indexes (those whose columns it has) but not the first
// migration's columns and fix-ups again.
TEST(Migration, VersionOneFileIsNeverMigratedAgain) {
    TempAppData env;
    write_file(db::DB_PATH(), std::string(kOldSchema) + kOldData +
                                  "CREATE TABLE app_meta (key TEXT PRIMARY KEY, value TEXT);"
                                  "INSERT INTO app_meta VALUES ('schema_version', '1');");
    db::init_db();
    auto c = db::get_connection();
    auto cols = names_of(columns(c, "invoices"));
    // The first migration adds party_id to invoices, so its absence shows that this step was
    // skipped.
    EXPECT_EQ(std::find(cols.begin(), cols.end(), "party_id"), cols.end());
    // The NULL status would have become PAID if the fix-ups had run.
    EXPECT_TRUE(c.scalar("SELECT status FROM invoices WHERE id = 1").is_null());
    // Only the version 3 column is added.
    EXPECT_EQ(names_of(columns(c, "products_services")).size(), 8u);
    // Missing tables are still created, but the fix-ups do not run.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM expense_categories").to_int(), 0);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM parties").to_int(), 0);
    EXPECT_EQ(version_text(), "3");
    // Its invoice lines lack the batch column and its documents the party column, so those
    // indexes are left out.
    std::vector<std::string> expected = db::index_names();
    // Each of these names must be in db::index_names(), because erasing at the end iterator, which
    // find returns for an unknown name, is undefined behaviour. Renaming an index means changing
    // it here too.
    for (const char* missing : {"idx_invoice_items_batch", "idx_invoices_party", "idx_purchases_party"})
        expected.erase(std::find(expected.begin(), expected.end(), missing));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named_indexes(c), expected);
}

TEST(Migration, VersionOneFileGetsTheIndexesWithoutAnyRowChanging) {
    TempAppData env;
    // The file is first built with the current schema and then wound back. The column added in
    // version 3 is therefore present already, and the SELECT * rows can be compared before and
    // after without a difference in width.
    db::init_db();
    {
        // A shop as the previous version left it: documents, batches drawn and reserved, and
        // no index beyond the keys.
        auto c = db::get_connection();
        // The rows are chosen so that a repeated first migration would show. No document has a
        // party, and 'Kiran ' and 'kiran' would be merged into a new one. Batch 1 holds 10 - 2.5 =
        // 7.5 after the paid invoice, while the draft's quantity of 1 is not taken off.
        c.exec_script(R"sql(
INSERT INTO businesses (id, name) VALUES (1, 'Shop');
INSERT INTO products_services (id, business_id, name, price, stock_qty) VALUES (1, 1, 'Tea', 5, 7.5), (2, 1, 'Oil', 9, 3);
INSERT INTO purchases (id, business_id, vendor_name, purchase_date, party_id) VALUES (1, 1, 'Vendor', '2025-01-01', NULL);
INSERT INTO purchase_items (id, purchase_id, product_service_id, quantity, price, tax_rate, amount, tax_amount, total,
  batch_no, expiry_date, remaining_qty) VALUES
  (1, 1, 1, 10, 4, 0, 40, 0, 40, 'B1', '2026-01-01', 7.5), (2, 1, 2, 3, 8, 0, 24, 0, 24, 'B2', '', 3);
INSERT INTO invoices (id, business_id, customer_name, invoice_date, total_amount, status) VALUES
  (1, 1, 'Kiran ', '2025-02-01', 12.5, 'PAID'), (2, 1, 'kiran', '2025-02-02', 5, 'DRAFT');
INSERT INTO invoice_items (invoice_id, product_service_id, quantity, price, amount, purchase_item_id) VALUES
  (1, 1, 2.5, 5, 12.5, 1), (2, 1, 1, 5, 5, 1);
)sql");
        // A bound parameter cannot stand for an index name, so the name is joined into the
        // statement.
        for (const auto& name : db::index_names()) c.exec_script("DROP INDEX " + name);
        c.exec("UPDATE app_meta SET value = '1' WHERE key = 'schema_version'");
    }
    // Collects the tables in a fixed order with their rows sorted by rowid, so two results can be
    // compared position by position. The table app_meta is left out because its version is meant
    // to change. The AUTOINCREMENT counters in sqlite_sequence are included because they would
    // reveal rows that were inserted and then deleted again.
    const auto rows_of_every_table = [] {
        auto c = db::get_connection();
        std::vector<db::Rows> all;
        for (const auto& t : db::table_names())
            if (t != "app_meta") all.push_back(c.query("SELECT * FROM " + t + " ORDER BY rowid"));
        all.push_back(c.query("SELECT * FROM sqlite_sequence ORDER BY name"));
        return all;
    };
    const auto before = rows_of_every_table();
    {
        auto c = db::get_connection();
        // Without this check the test could pass on indexes that had survived the winding back.
        ASSERT_TRUE(named_indexes(c).empty());
    }

    db::init_db();

    EXPECT_EQ(rows_of_every_table(), before);
    EXPECT_EQ(version_text(), "3");
    auto c = db::get_connection();
    std::vector<std::string> expected = db::index_names();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named_indexes(c), expected);
    // The integrity check also compares index entries with the table rows, so it covers the
    // indexes just built over existing data.
    EXPECT_EQ(c.scalar("PRAGMA integrity_check").to_text(), "ok");
    // The look-ups use them.
    std::string plan;
    // The fourth column of the plan is its readable detail, which names the index that SQLite
    // chose. The steps are joined so that the search does not depend on how many there are.
    for (const auto& r : c.query("EXPLAIN QUERY PLAN SELECT id FROM purchase_items WHERE product_service_id = 1"))
        plan += r[3].to_text();
    EXPECT_NE(plan.find("idx_purchase_items_product"), std::string::npos) << plan;
    // A second start finds nothing to do.
    db::init_db();
    EXPECT_EQ(rows_of_every_table(), before);
}

TEST(Migration, VersionTextThatIsNotAWholeNumberCountsAsZero) {
    // The field migrates says whether the first migration is expected to run, which it does for a
    // version that counts as 0. Surrounding spaces are accepted, so ' 1 ' counts as 1, whereas
    // '1.0' is not a whole number and counts as 0. A number too large for an int still counts as a
    // high version, not as 0.
    struct Case {
        const char* stored;  // nullptr: a NULL value
        bool migrates;
    };
    const Case cases[] = {{"abc", true}, {"1.0", true}, {"", true}, {nullptr, true}, {"0", true},
                          {"one", true}, {" 1 ", false}, {"2", false}, {"99999999999", false}};
    for (const auto& k : cases) {
        // A new data folder for each case, because a file that was migrated in one round would
        // hide the result of the next.
        TempAppData env;
        write_file(db::DB_PATH(), std::string(kOldSchema) + "CREATE TABLE app_meta (key TEXT PRIMARY KEY, value TEXT);");
        {
            db::Connection raw(db::DB_PATH());
            // A nullptr is bound as SQL NULL, which keeps a row with no value apart from one with
            // an empty text.
            raw.exec("INSERT INTO app_meta VALUES ('schema_version', ?)",
                     {k.stored ? db::Value(k.stored) : db::Value()});
        }
        db::init_db();
        auto c = db::get_connection();
        auto cols = names_of(columns(c, "invoices"));
        // Just as in the version 1 test, party_id on invoices is the sign that the first migration
        // ran.
        const bool migrated = std::find(cols.begin(), cols.end(), "party_id") != cols.end();
        // The NULL case needs a text of its own, since a null char pointer must not be turned into
        // a std::string.
        const std::string label = k.stored ? k.stored : "NULL";
        EXPECT_EQ(migrated, k.migrates) << label;
        if (k.migrates) {
            EXPECT_EQ(version_text(), "3") << label;
            // The unusable version row is replaced, not joined by a second one.
            EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM app_meta").to_int(), 1) << label;
        }
    }
}

TEST(Migration, InitClearsTheWholeProductsCache) {
    TempAppData env;
    db::init_db();
    auto b = db::add_business("B", "", "", "", "", "", 0, "", "", "", "", "", "", "", "Classic", "80mm");
    auto p = db::add_product(b, "P", "");
    // This first read also fills the cache for the business, which the rest of the test relies on.
    ASSERT_EQ(db::fetch_products(b).size(), 1u);
    {
        auto c = db::get_connection();
        // Raw SQL goes round the db functions that change products, so nothing tells the cache
        // about the new name.
        c.exec("UPDATE products_services SET name = 'Changed' WHERE id = ?", {p});
    }
    // The old name proves that the cache answers this call. Without that, the last check would
    // pass even if init_db cleared nothing.
    EXPECT_EQ(db::fetch_products(b)[0][db::product_col::NAME].to_text(), "P");
    db::init_db();
    EXPECT_EQ(db::fetch_products(b)[0][db::product_col::NAME].to_text(), "Changed");
}

TEST(Migration, LegacyFileIsCopiedOnceAndTheCopyIsUsedAfterwards) {
    TempAppData env;
    TempDir work;
    const auto old_cwd = fs::current_path();
    // The legacy file is looked for in the current working directory, so the test moves into a
    // temporary one. The old directory is restored at the end because the working directory
    // belongs to the whole process and would affect later tests.
    fs::current_path(work.path());
    const fs::path legacy = work.path() / "invoicing.db";
    write_file(legacy, std::string(kOldSchema) + kOldData);

    db::init_db();
    ASSERT_TRUE(fs::exists(db::DB_PATH()));
    EXPECT_TRUE(fs::exists(legacy));
    {
        auto c = db::get_connection();
        // The name comes from the old file's data, so its rows were copied and not merely an empty
        // schema created.
        EXPECT_EQ(c.scalar("SELECT name FROM businesses WHERE id = 1").to_text(), "GST Biz");
        EXPECT_EQ(version_text(), "3");
    }
    {
        // The legacy file itself is left as it was: not migrated.
        db::Connection raw(legacy.string());
        EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'app_meta'").to_int(), 0);
        // Marks the legacy file after the first copy. If the next start copied it again, the new
        // name would turn up in the program's own file.
        raw.exec("UPDATE businesses SET name = 'Changed later' WHERE id = 1");
    }
    db::init_db();
    {
        auto c = db::get_connection();
        EXPECT_EQ(c.scalar("SELECT name FROM businesses WHERE id = 1").to_text(), "GST Biz");
    }
    fs::current_path(old_cwd);
}

TEST(Migration, FileThatIsNotADatabaseMakesInitThrowAndIsKept) {
    TempAppData env;
    fs::create_directories(env.app_dir());
    std::string junk;
    // Every line has at least 36 characters, so the file exceeds 7000 bytes and is far longer than
    // SQLite's 100-byte header. It must not be empty, since SQLite accepts an empty file as a new
    // database.
    for (int i = 0; i < 200; ++i) junk += "this is not a database, just text " + std::to_string(i) + "\n";
    {
        // Written in binary mode to match read_bytes. The block closes the stream, so the text is
        // on disk before init_db opens the file.
        std::ofstream out(db::DB_PATH(), std::ios::binary);
        out << junk;
    }
    EXPECT_THROW(db::init_db(), db::Error);
    EXPECT_EQ(read_bytes(db::DB_PATH()), junk);
    // And a legacy database beside it does not replace it.
    TempDir work;
    const auto old_cwd = fs::current_path();
    fs::current_path(work.path());
    write_file(work.path() / "invoicing.db", kOldSchema);
    // A file at the program's own path rules out the legacy copy even when it cannot be read, so
    // the user's damaged file is not overwritten and the error is raised again.
    EXPECT_THROW(db::init_db(), db::Error);
    EXPECT_EQ(read_bytes(db::DB_PATH()), junk);
    fs::current_path(old_cwd);
}

TEST(Migration, ReadSchemaVersion) {
    TempAppData env;
    // This test does not call init_db, which would otherwise create the folder, because it needs a
    // database without app_meta.
    fs::create_directories(env.app_dir());
    db::Connection c(db::DB_PATH());
    EXPECT_EQ(db::read_schema_version(c), 0);  // no app_meta at all
    c.exec_script("CREATE TABLE app_meta (key TEXT PRIMARY KEY, value TEXT)");
    EXPECT_EQ(db::read_schema_version(c), 0);  // no row
    // Spaces around the number and a sign are allowed, but anything left over makes the result 0,
    // as in 'x1' and '1e0'. A negative number is returned as it is. Values above the int range are
    // held at INT_MAX, including the last one, which does not even fit in 64 bits.
    const std::pair<const char*, int> cases[] = {
        {"1", 1},   {"7", 7},   {"x1", 0},  {"1e0", 0},          {"  ", 0},
        {" 1 ", 1}, {"+1", 1},  {"-3", -3}, {"99999999999", INT_MAX}, {"99999999999999999999999", INT_MAX}};
    for (const auto& [text, want] : cases) {
        // The key column is the primary key, so REPLACE swaps the value of the one row and each
        // case starts without the previous one.
        c.exec("INSERT OR REPLACE INTO app_meta VALUES ('schema_version', ?)", {text});
        EXPECT_EQ(db::read_schema_version(c), want) << text;
    }
}

TEST(Migration, DamagedVersionOnACurrentFileOnlyWritesTheVersionBack) {
    TempAppData env;
    db::init_db();
    // A current file in use: a service without a purchase price, and stock that is not where a
    // rebuild would put it (the later-expiring batch is full, the earlier one partly sold).
    auto c = db::get_connection();
    const auto biz = test_support::seed_business();
    const auto product = test_support::seed_product({.business_id = biz, .name = "Syrup", .sell_price = 40});
    const auto service = test_support::seed_product(
        {.business_id = biz, .name = "Delivery", .sell_price = 50, .type = "SERVICE", .has_expiry = false});
    const auto purchase =
        db::create_purchase(biz, "Vendor", "2025-01-01", "PAID", 0, "2025-01-01", 0, 0, 0, 0, 0, "Cash");
    const auto late = db::add_purchase_item(purchase, product, 10, 20, 40, 0, 200, 0, 200, "L", "2027-01-01");
    const auto early = db::add_purchase_item(purchase, product, 10, 20, 40, 0, 200, 0, 200, "E", "2026-06-01");
    // The early batch started with 10, and the invoice line below takes 6 from it, which leaves 4.
    // The late batch keeps its 10.
    c.exec("UPDATE purchase_items SET remaining_qty = 4 WHERE id = ?", {early});
    c.exec(
        "INSERT INTO invoices (business_id, customer_name, invoice_date, total_amount, status) "
        "VALUES (?, 'Walk-in', '2025-02-01', 240, 'PAID')",
        {biz});
    // The invoice id is read from the same connection straight after its insert. Another insert in
    // between would attach the line to the wrong row.
    db::add_invoice_item(c, c.last_insert_id(), product, 6, 40, 0, early);
    db::update_stock_qty(product);
    // With one default category gone, a repeated seeding would bring it back and change the count
    // in the snapshot.
    c.exec("DELETE FROM expense_categories WHERE name = 'Rent'");
    // Puts batches, stock, purchase prices and two row counts into one result, where the first
    // column tells the parts apart. Sorting by the first two columns makes the order fixed, so a
    // plain comparison finds a change made by any of the fix-ups for stock, prices, categories or
    // parties.
    const auto snapshot = [&] {
        return c.query(
            "SELECT 'batch', id, remaining_qty FROM purchase_items UNION ALL "
            "SELECT 'product', id, stock_qty FROM products_services UNION ALL "
            "SELECT 'price', id, purchase_price FROM products_services UNION ALL "
            "SELECT 'categories', COUNT(*), 0 FROM expense_categories UNION ALL "
            "SELECT 'parties', COUNT(*), 0 FROM parties ORDER BY 1, 2");
    };
    const auto before = snapshot();
    // The service sells at 50 with a purchase price of 0, which the price fix-up would treat as
    // unset. The value has to be 0 beforehand for the snapshot to show that it was left alone.
    ASSERT_DOUBLE_EQ(c.scalar("SELECT purchase_price FROM products_services WHERE id = ?", {service}).to_double(), 0);
    ASSERT_DOUBLE_EQ(db::fetch_batch_remaining(late), 10);

    // Each round begins with the version that the previous one wrote back, so the damage is
    // applied afresh every time.
    for (const char* damaged : {"abc", "", "1.0"}) {
        SCOPED_TRACE(damaged);
        c.exec("UPDATE app_meta SET value = ? WHERE key = 'schema_version'", {damaged});
        // A new recorder for each round keeps the expected count at one entry.
        test_support::RecordedFailures failures;
        db::init_db();
        EXPECT_EQ(version_text(), "3");
        EXPECT_EQ(snapshot(), before);
        const auto logged = failures.records();
        ASSERT_EQ(logged.size(), 1u);
        // The whole message is compared. It quotes the stored text as found, so an empty version
        // appears as a pair of quotes with nothing between them.
        EXPECT_EQ(logged[0], std::string("migration: schema version | The stored schema version \"") + damaged +
                                 "\" is not one this program writes, so it counted as 0. Migrated to version 3, 0 "
                                 "columns added; the file already had the current shape, so no stored data was "
                                 "changed.");
    }
}

TEST(Migration, DamagedVersionOnAnOlderFileStillRunsTheFixUpsAndSaysSo) {
    TempAppData env;
    write_file(db::DB_PATH(), std::string(kOldSchema) + kOldData +
                                  "CREATE TABLE app_meta (key TEXT PRIMARY KEY, value TEXT);"
                                  "INSERT INTO app_meta VALUES ('schema_version', 'abc');");
    std::string log;
    {
        test_support::RecordedFailures failures;
        db::init_db();
        log = failures.text();
    }
    auto c = db::get_connection();
    EXPECT_EQ(version_text(), "3");
    // Product 1 had a NULL purchase price and a price of 50. Together with the status and the
    // categories below, this shows that the fix-ups ran, unlike on a file that already has the
    // current shape.
    EXPECT_DOUBLE_EQ(c.scalar("SELECT purchase_price FROM products_services WHERE id = 1").to_double(), 50);
    EXPECT_EQ(c.scalar("SELECT status FROM invoices WHERE id = 1").to_text(), "PAID");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM expense_categories").to_int(), 17);
    // Two phrases are searched for instead of the full message: the damaged value, and the note
    // that stored data was changed.
    EXPECT_NE(log.find("schema version \"abc\""), std::string::npos) << log;
    EXPECT_NE(log.find("stock rebuilt"), std::string::npos) << log;
    // A file without any version row is an ordinary older file: nothing to report.
    TempAppData fresh;
    // The path is asked for again because the second TempAppData has moved it to an empty folder.
    // In the first file these CREATE TABLE statements would fail, as the tables exist there.
    write_file(db::DB_PATH(), std::string(kOldSchema) + kOldData);
    test_support::RecordedFailures failures;
    db::init_db();
    // A missing version also counts as 0 and leads to the same migration, but it is the normal
    // state of an early file, so the log stays empty.
    EXPECT_TRUE(failures.records().empty()) << failures.text();
}
