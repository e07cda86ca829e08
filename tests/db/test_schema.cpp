// Database creation: tables, columns, version.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/db.h"
#include "support/test_env.h"

using test_support::DbTest;

// The test builds nothing itself: the fixture must have created the database before the body runs.
// It then compares what SQLite stored with what the code claims through table_names().
TEST_F(DbTest, FreshFileHasAllTablesInOrderAndTheCurrentVersion) {
    auto c = db::get_connection();
    // SQLite adds sqlite_sequence by itself as soon as a table uses AUTOINCREMENT, so it is left
    // out. In a new file the rowids of sqlite_master grow as tables are created, so this order is
    // the creation order.
    auto rows = c.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid");
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r[0].to_text());
    // Comparing whole vectors checks the order as well as the names, so a table moved in the
    // creation script must move in table_names() too.
    EXPECT_EQ(names, db::table_names());
    // The literal count catches a table that was added or dropped in both the schema and
    // table_names(), which the comparison above would accept.
    EXPECT_EQ(names.size(), 21u);
    // The version is kept as text in app_meta. The literal has to be raised by hand with each
    // schema change, which makes a version bump a deliberate step.
    EXPECT_EQ(c.scalar("SELECT value FROM app_meta WHERE key = 'schema_version'").to_text(), "3");
    EXPECT_TRUE(std::filesystem::exists(db::DB_PATH()));
}

// SQLite's ALTER TABLE ADD COLUMN can only append, so a migrated file has its later columns at the
// end. A new file must give the same order, or code reading SELECT * by position would see
// different columns in the two kinds of file.
TEST_F(DbTest, MigratedColumnsAreAppendedAfterCreationColumns) {
    auto c = db::get_connection();
    auto cols = db::table_columns(c, "invoices");
    std::vector<std::string> expected = {"id", "business_id", "customer_name", "customer_address", "invoice_date",
                                         "due_date", "total_amount", "status", "gst_applicable", "payment_mode",
                                         "bank_account_id", "whatsapp_status", "whatsapp_id", "whatsapp_sent_at",
                                         "whatsapp_last_error", "party_id", "place_of_supply", "invoice_number"};
    EXPECT_EQ(cols, expected);
}

namespace {

// One line per column: name, type, NOT NULL, DEFAULT and PK as SQLite reports them.
std::vector<std::string> column_shapes(db::Connection& c, const std::string& table) {
    std::vector<std::string> out;
    for (const auto& r : c.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
                                 {table})) {
        std::string s = r[0].to_text() + " " + r[1].to_text();
        // SQLite reports only a declared NOT NULL here. An INTEGER PRIMARY KEY without one gives
        // 0, which is why the ids read "id INTEGER PK" and not "id INTEGER NOT NULL PK".
        if (r[2].to_int()) s += " NOT NULL";
        // A null dflt_value means no default was declared. Otherwise it is the default's SQL text,
        // quotes included, so a status column becomes "status TEXT DEFAULT 'PAID'" while a number
        // reads "tax_rate REAL DEFAULT 0".
        if (!r[3].is_null()) s += " DEFAULT " + r[3].to_text();
        // pk is the column's place in the primary key counted from 1, and 0 for a column outside
        // it, so any non-zero value marks a key column.
        if (r[4].to_int()) s += " PK";
        out.push_back(s);
    }
    return out;
}

// "column->table" for each declared reference.
std::vector<std::string> references(db::Connection& c, const std::string& table) {
    std::vector<std::string> out;
    // from and table are SQL keywords and need the quotes. Sorting by the referencing column makes
    // the result independent of the order of declaration, so expected lists must be alphabetical:
    // product_service_id comes before purchase_id.
    for (const auto& r : c.query("SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?) ORDER BY \"from\"", {table}))
        out.push_back(r[0].to_text() + "->" + r[1].to_text());
    return out;
}

}  // namespace

// The schema is written out a second time here, by hand, and compared in parts: column shapes,
// autoincrement keys, references, automatic indexes, named indexes and unique keys. A schema
// change therefore has to be repeated in the matching lists below.
TEST_F(DbTest, FreshFileHasEveryColumnWithItsTypeDefaultAndConstraint) {
    using V = std::vector<std::string>;
    const std::string id = "id INTEGER PK";
    // The entries stand in the order of table_names(), because the loop below pairs the two lists
    // by index. Within a table the columns stand in stored order, and each string must match
    // column_shapes() to the letter.
    const std::vector<std::pair<std::string, V>> expected = {
        {"businesses",
         {id, "name TEXT NOT NULL", "owner_name TEXT", "address TEXT", "phone TEXT", "email TEXT", "website TEXT",
          "logo_path TEXT", "tax_rate REAL DEFAULT 0", "gstin TEXT", "business_type TEXT", "pincode TEXT",
          "city TEXT", "state TEXT", "description TEXT", "signature_path TEXT",
          "invoice_template TEXT DEFAULT 'Classic'", "thermal_paper_mm TEXT DEFAULT '80mm'",
          "fy_start_month INTEGER DEFAULT 4", "fy_start_day INTEGER DEFAULT 1",
          "green_grid_color TEXT DEFAULT '#1f8b2e'", "state_code TEXT", "invoice_prefix TEXT DEFAULT 'INV'"}},
        {"financial_years",
         {id, "business_id INTEGER NOT NULL", "label TEXT NOT NULL", "start_date TEXT NOT NULL",
          "end_date TEXT NOT NULL"}},
        {"products_services",
         {id, "business_id INTEGER NOT NULL", "name TEXT NOT NULL", "description TEXT", "price REAL NOT NULL",
          "purchase_price REAL DEFAULT 0", "sell_price REAL DEFAULT 0", "unit TEXT", "gst_rate REAL DEFAULT 0",
          "product_type TEXT DEFAULT 'PRODUCT'", "barcode TEXT", "has_expiry INTEGER DEFAULT 1",
          "stock_qty REAL DEFAULT 0", "hsn_sac TEXT"}},
        {"invoices",
         {id, "business_id INTEGER NOT NULL", "customer_name TEXT NOT NULL", "customer_address TEXT",
          "invoice_date TEXT NOT NULL", "due_date TEXT", "total_amount REAL NOT NULL", "status TEXT DEFAULT 'PAID'",
          "gst_applicable INTEGER DEFAULT 1", "payment_mode TEXT", "bank_account_id INTEGER", "whatsapp_status TEXT",
          "whatsapp_id TEXT", "whatsapp_sent_at TEXT", "whatsapp_last_error TEXT", "party_id INTEGER",
          "place_of_supply TEXT", "invoice_number TEXT"}},
        {"invoice_items",
         {id, "invoice_id INTEGER NOT NULL", "product_service_id INTEGER NOT NULL", "quantity REAL NOT NULL",
          "price REAL NOT NULL", "discount_percent REAL DEFAULT 0", "discount_amount REAL DEFAULT 0",
          "amount REAL NOT NULL", "purchase_item_id INTEGER"}},
        {"purchases",
         {id, "business_id INTEGER NOT NULL", "vendor_name TEXT NOT NULL", "purchase_date TEXT NOT NULL",
          "status TEXT DEFAULT 'PAID'", "credit_days INTEGER DEFAULT 0", "due_date TEXT",
          "discount_percent REAL DEFAULT 0", "subtotal REAL DEFAULT 0", "tax_total REAL DEFAULT 0",
          "discount_amount REAL DEFAULT 0", "total_amount REAL DEFAULT 0", "payment_mode TEXT",
          "bank_account_id INTEGER", "party_id INTEGER"}},
        {"purchase_items",
         {id, "purchase_id INTEGER NOT NULL", "product_service_id INTEGER NOT NULL", "quantity REAL NOT NULL",
          "price REAL NOT NULL", "sell_price REAL NOT NULL DEFAULT 0", "tax_rate REAL NOT NULL",
          "amount REAL NOT NULL", "tax_amount REAL NOT NULL", "total REAL NOT NULL", "batch_no TEXT",
          "expiry_date TEXT", "remaining_qty REAL NOT NULL"}},
        {"purchase_returns",
         {id, "business_id INTEGER NOT NULL", "vendor_name TEXT NOT NULL", "return_date TEXT NOT NULL",
          "subtotal REAL NOT NULL", "tax_total REAL NOT NULL", "total_amount REAL NOT NULL", "purchase_id INTEGER",
          "return_type TEXT", "reason TEXT", "payment_mode TEXT", "bank_account_id INTEGER"}},
        {"purchase_return_items",
         {id, "return_id INTEGER NOT NULL", "product_service_id INTEGER NOT NULL", "quantity REAL NOT NULL",
          "price REAL NOT NULL", "amount REAL NOT NULL", "tax_rate REAL NOT NULL", "tax_amount REAL NOT NULL",
          "total REAL NOT NULL"}},
        {"sales_returns",
         {id, "business_id INTEGER NOT NULL", "customer_name TEXT NOT NULL", "return_date TEXT NOT NULL",
          "subtotal REAL NOT NULL", "tax_total REAL NOT NULL", "total_amount REAL NOT NULL", "invoice_id INTEGER",
          "return_type TEXT", "reason TEXT", "payment_mode TEXT", "bank_account_id INTEGER"}},
        {"sales_return_items",
         {id, "return_id INTEGER NOT NULL", "product_service_id INTEGER NOT NULL", "quantity REAL NOT NULL",
          "price REAL NOT NULL", "amount REAL NOT NULL", "tax_rate REAL NOT NULL", "tax_amount REAL NOT NULL",
          "total REAL NOT NULL"}},
        {"expense_categories", {id, "name TEXT NOT NULL"}},
        {"expenses",
         {id, "business_id INTEGER NOT NULL", "category_id INTEGER NOT NULL", "expense_date TEXT NOT NULL",
          "amount REAL NOT NULL", "note TEXT", "payee TEXT", "payment_mode TEXT", "bank_account_id INTEGER",
          "loan_account_id INTEGER"}},
        {"cash_adjustments",
         {id, "business_id INTEGER NOT NULL", "adj_date TEXT NOT NULL", "adj_type TEXT NOT NULL",
          "amount REAL NOT NULL", "note TEXT"}},
        {"cash_bank_transfers",
         {id, "business_id INTEGER NOT NULL", "transfer_date TEXT NOT NULL", "amount REAL NOT NULL",
          "direction TEXT NOT NULL", "bank_account_id INTEGER", "loan_account_id INTEGER", "repayment_type TEXT",
          "interest_amount REAL DEFAULT 0", "principal_amount REAL DEFAULT 0", "note TEXT"}},
        {"bank_accounts",
         {id, "business_id INTEGER NOT NULL", "holder_name TEXT NOT NULL", "account_no TEXT NOT NULL",
          "ifsc TEXT NOT NULL", "upi_id TEXT", "bank_name TEXT NOT NULL", "opening_balance REAL DEFAULT 0",
          "print_on_invoice INTEGER DEFAULT 0", "print_upi_qr INTEGER DEFAULT 0", "is_default INTEGER DEFAULT 0"}},
        {"loan_accounts",
         {id, "business_id INTEGER NOT NULL", "name TEXT NOT NULL", "lender TEXT", "opening_balance REAL DEFAULT 0",
          "start_date TEXT", "interest_rate REAL DEFAULT 0", "emi_amount REAL DEFAULT 0",
          "status TEXT DEFAULT 'Active'", "note TEXT"}},
        {"loan_transactions",
         {id, "loan_account_id INTEGER NOT NULL", "txn_date TEXT NOT NULL", "txn_type TEXT NOT NULL",
          "amount REAL NOT NULL", "note TEXT", "source TEXT", "ref_id INTEGER"}},
        {"parties",
         {id, "party_type TEXT NOT NULL", "name TEXT NOT NULL", "phone TEXT", "email TEXT", "address TEXT",
          "gstin TEXT", "credit_limit REAL DEFAULT 0", "state_code TEXT"}},
        {"app_meta", {"key TEXT PK", "value TEXT"}},
        {"invoice_numbers",
         {id, "business_id INTEGER NOT NULL", "financial_year TEXT NOT NULL", "seq INTEGER NOT NULL",
          "invoice_number TEXT NOT NULL", "invoice_id INTEGER", "invoice_date TEXT"}},
    };
    auto c = db::get_connection();
    // This must stop the test on a mismatch, since the loop uses one index for both lists and
    // would read past the end of a shorter table_names().
    ASSERT_EQ(expected.size(), db::table_names().size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [table, cols] = expected[i];
        SCOPED_TRACE(table);
        EXPECT_EQ(db::table_names()[i], table);
        EXPECT_EQ(column_shapes(c, table), cols);
        // Ids grow and are never reused: every table but app_meta has an autoincrement key.
        const std::string sql = c.scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).to_text();
        EXPECT_EQ(sql.find("AUTOINCREMENT") != std::string::npos, table != "app_meta");
    }

    // Only declared references are listed. Several id columns are plain integers without one, such
    // as party_id and bank_account_id in invoices or purchase_item_id in invoice_items; an empty
    // list asserts that a table declares none.
    const std::vector<std::pair<std::string, V>> refs = {
        {"businesses", {}},
        {"financial_years", {"business_id->businesses"}},
        {"products_services", {"business_id->businesses"}},
        {"invoices", {"business_id->businesses"}},
        {"invoice_items", {"invoice_id->invoices", "product_service_id->products_services"}},
        {"purchases", {"business_id->businesses"}},
        {"purchase_items", {"product_service_id->products_services", "purchase_id->purchases"}},
        {"purchase_returns", {"business_id->businesses"}},
        {"purchase_return_items", {"product_service_id->products_services", "return_id->purchase_returns"}},
        {"sales_returns", {"business_id->businesses"}},
        {"sales_return_items", {"product_service_id->products_services", "return_id->sales_returns"}},
        {"expense_categories", {}},
        {"expenses", {"business_id->businesses", "category_id->expense_categories"}},
        {"cash_adjustments", {"business_id->businesses"}},
        {"cash_bank_transfers", {"bank_account_id->bank_accounts", "business_id->businesses"}},
        {"bank_accounts", {"business_id->businesses"}},
        {"loan_accounts", {"business_id->businesses"}},
        {"loan_transactions", {"loan_account_id->loan_accounts"}},
        {"parties", {}},
        {"app_meta", {}},
        {"invoice_numbers", {"business_id->businesses"}},
    };
    for (const auto& [table, want] : refs) EXPECT_EQ(references(c, table), want) << table;

    // The keys and UNIQUE constraints make their own indexes: (business_id, label), the category
    // name and the app_meta key. The look-up indexes are the named ones, each on its columns.
    V implied;
    // SQLite stores no SQL text for the indexes it makes for UNIQUE and non-integer primary keys,
    // so a null sql separates them from those made by CREATE INDEX.
    for (const auto& r : c.query("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NULL "
                                 "ORDER BY tbl_name"))
        implied.push_back(r[0].to_text());
    // There is one entry per index, not per table: invoice_numbers appears twice for its two
    // unique constraints. An INTEGER PRIMARY KEY is the rowid itself and needs no index, so tables
    // with only such a key are absent.
    EXPECT_EQ(implied, (V{"app_meta", "expense_categories", "financial_years", "invoice_numbers", "invoice_numbers"}));
    V named;
    for (const auto& r : c.query("SELECT m.name || ' ' || m.tbl_name || '(' || group_concat(ii.name, ', ') || ')' "
                                 "FROM sqlite_master m, pragma_index_info(m.name) ii "
                                 "WHERE m.type = 'index' AND m.sql IS NOT NULL GROUP BY m.name ORDER BY m.name"))
        named.push_back(r[0].to_text());
    EXPECT_EQ(named, (V{"idx_invoice_items_batch invoice_items(purchase_item_id)",
                        "idx_invoice_items_invoice invoice_items(invoice_id)",
                        "idx_invoice_items_product invoice_items(product_service_id)",
                        "idx_invoices_business_date invoices(business_id, invoice_date)",
                        "idx_invoices_party invoices(party_id)",
                        "idx_purchase_items_product purchase_items(product_service_id)",
                        "idx_purchase_items_purchase purchase_items(purchase_id)",
                        "idx_purchases_business_date purchases(business_id, purchase_date)",
                        "idx_purchases_party purchases(party_id)"}));
    // The columns of all the table's unique indexes come back in one list sorted by position
    // within the index. That reads correctly only for a table with a single unique index; with
    // two, their columns would be interleaved.
    auto unique_cols = [&](const std::string& table) {
        V cols;
        for (const auto& r : c.query("SELECT ii.name FROM pragma_index_list(?) il, pragma_index_info(il.name) ii "
                                     "WHERE il.\"unique\" = 1 ORDER BY ii.seqno",
                                     {table}))
            cols.push_back(r[0].to_text());
        return cols;
    };
    EXPECT_EQ(unique_cols("financial_years"), (V{"business_id", "label"}));
    EXPECT_EQ(unique_cols("expense_categories"), (V{"name"}));
    // A number is given once per series place and once per business.
    V number_keys;
    // With two unique indexes on this table the columns must be kept apart, so the inner query
    // carries the index name as idx and the outer one groups by it. The final sort is on the
    // joined text, because the names of automatic indexes say nothing about their columns.
    for (const auto& r : c.query("SELECT group_concat(name, ',') FROM (SELECT il.name AS idx, ii.name, ii.seqno "
                                 "FROM pragma_index_list('invoice_numbers') il, pragma_index_info(il.name) ii "
                                 "WHERE il.\"unique\" = 1 ORDER BY il.name, ii.seqno) GROUP BY idx ORDER BY 1"))
        number_keys.push_back(r[0].to_text());
    EXPECT_EQ(number_keys, (V{"business_id,financial_year,seq", "business_id,invoice_number"}));
}

// These settings are read back from a connection that get_connection() returned, so they show what
// ordinary callers get. The second half proves by behaviour that references are declared but not
// enforced.
TEST_F(DbTest, ConnectionsWaitThirtySecondsUseTheLogAndLeaveReferencesUnenforced) {
    auto c = db::get_connection();
    // busy_timeout is in milliseconds: 30000 is the thirty seconds a connection waits for a lock
    // before it gives up.
    EXPECT_EQ(c.scalar("PRAGMA busy_timeout").to_int(), 30000);
    EXPECT_EQ(c.scalar("PRAGMA journal_mode").to_text(), "wal");
    // SQLite keeps this switch per connection, not in the file, so the check speaks for
    // connections made by get_connection() only.
    EXPECT_EQ(c.scalar("PRAGMA foreign_keys").to_int(), 0);
    // A line naming no invoice and no product is stored, and deleting a referenced row succeeds.
    EXPECT_NO_THROW(c.exec("INSERT INTO invoice_items (invoice_id, product_service_id, quantity, price, amount) "
                           "VALUES (404, 405, 1, 1, 1)"));
    c.exec("INSERT INTO businesses (name) VALUES ('B')");
    const auto b = c.last_insert_id();
    c.exec("INSERT INTO invoices (business_id, customer_name, invoice_date, total_amount) VALUES (?, 'C', '2025-01-01', 1)",
           {b});
    // With enforcement on, the invoice stored above would make this delete fail.
    EXPECT_NO_THROW(c.exec("DELETE FROM businesses WHERE id = ?", {b}));
    // The invoice outlives its business: nothing cascades, so code that deletes a parent row has
    // to deal with the rows that point to it.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM invoices WHERE business_id = ?", {b}).to_int(), 1);
}

// This is a plain TEST with its own TempAppData because the folder must not exist yet; a fixture
// that had already created the database would leave nothing to check.
TEST(Connection, GetConnectionCreatesTheMissingFolder) {
    test_support::TempAppData env;
    ASSERT_FALSE(std::filesystem::exists(env.app_dir()));
    auto c = db::get_connection();
    // SQLite may put off touching the file until it is first used, so a table is written before
    // the test looks for the file.
    c.exec_script("CREATE TABLE t (a INTEGER)");
    EXPECT_TRUE(std::filesystem::exists(env.app_dir() / "invoicing.db"));
    EXPECT_EQ(db::DB_PATH(), (env.app_dir() / "invoicing.db").string());
    EXPECT_EQ(db::APP_DATA_DIR(), env.app_dir().string());
}

TEST(Connection, ValuesRoundTripAndTransactionsRollBack) {
    test_support::TempAppData env;
    auto c = db::get_connection();
    c.exec_script("CREATE TABLE t (a INTEGER, b REAL, c TEXT)");
    {
        // A Transaction that goes out of scope without commit() rolls back, so the row inserted in
        // this block must be gone afterwards.
        db::Transaction tx(c);
        // The third value has a quote and SQL in it to show that a bound parameter travels as data
        // and is not parsed as part of the statement.
        c.exec("INSERT INTO t VALUES (?, ?, ?)", {7, 2.5, "x'); DROP TABLE t; --"});
    }  // not committed: rolled back
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t").to_int(), 0);
    {
        db::Transaction tx(c);
        // nullptr binds SQL NULL, which has to come back as a null value and not as empty text.
        c.exec("INSERT INTO t VALUES (?, ?, ?)", {7, 2.5, nullptr});
        tx.commit();
    }
    auto row = c.query_one("SELECT a, b, c FROM t");
    // query_one can come back without a row, so this has to stop the test before the result is
    // dereferenced.
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0].to_int(), 7);
    EXPECT_DOUBLE_EQ((*row)[1].to_double(), 2.5);
    EXPECT_TRUE((*row)[2].is_null());
    // A whole real keeps its ".0" as text, so it can be told from an integer: 2.0 gives "2.0", not
    // "2".
    EXPECT_EQ(db::Value(2.0).to_text(), "2.0");
    EXPECT_EQ(db::Value(12.5).to_text(), "12.5");
    // The table does not exist, so SQLite rejects the statement while compiling it. That failure
    // must reach the caller as db::Error just like one raised while a statement runs.
    EXPECT_THROW(c.exec("INSERT INTO nowhere VALUES (1)"), db::Error);
}
