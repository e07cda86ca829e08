// Table definitions, init_db and the migrations that bring older files to the current version:
// version 1 completes the columns and rebuilds derived data, version 2 adds the indexes,
// version 3 adds what a GST tax invoice carries (HSN/SAC, state codes, place of supply,
// invoice numbers and their record).
#include "db/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "db/gst_states.h"
#include "db/masters.h"
#include "db/money.h"
#include "db/stock.h"
#include "platform/failure_log.h"

namespace db {

namespace {

// Creation statements in creation order. Columns that older files lack are appended by
// the migration, so these hold only the columns a table was first created with.
const std::vector<std::pair<std::string, std::string>>& table_sql() {
    static const std::vector<std::pair<std::string, std::string>> t = {
        {"businesses",
         "CREATE TABLE IF NOT EXISTS businesses ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, owner_name TEXT, address TEXT, "
         "phone TEXT, email TEXT, website TEXT, logo_path TEXT, tax_rate REAL DEFAULT 0, gstin TEXT, "
         "business_type TEXT, pincode TEXT, city TEXT, state TEXT, description TEXT, signature_path TEXT, "
         "invoice_template TEXT DEFAULT 'Classic', thermal_paper_mm TEXT DEFAULT '80mm', "
         "fy_start_month INTEGER DEFAULT 4, fy_start_day INTEGER DEFAULT 1, "
         "green_grid_color TEXT DEFAULT '#1f8b2e')"},
        {"financial_years",
         "CREATE TABLE IF NOT EXISTS financial_years ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, label TEXT NOT NULL, "
         "start_date TEXT NOT NULL, end_date TEXT NOT NULL, UNIQUE(business_id, label), "
         "FOREIGN KEY (business_id) REFERENCES businesses(id))"},
        {"products_services",
         "CREATE TABLE IF NOT EXISTS products_services ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, name TEXT NOT NULL, "
         "description TEXT, price REAL NOT NULL, purchase_price REAL DEFAULT 0, sell_price REAL DEFAULT 0, "
         "unit TEXT, gst_rate REAL DEFAULT 0, product_type TEXT DEFAULT 'PRODUCT', barcode TEXT, "
         "has_expiry INTEGER DEFAULT 1, stock_qty REAL DEFAULT 0, "
         "FOREIGN KEY (business_id) REFERENCES businesses(id))"},
        {"invoices",
         "CREATE TABLE IF NOT EXISTS invoices ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, customer_name TEXT NOT NULL, "
         "customer_address TEXT, invoice_date TEXT NOT NULL, due_date TEXT, total_amount REAL NOT NULL, "
         "status TEXT DEFAULT 'PAID', gst_applicable INTEGER DEFAULT 1, "
         "FOREIGN KEY (business_id) REFERENCES businesses(id))"},
        {"invoice_items",
         "CREATE TABLE IF NOT EXISTS invoice_items ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, invoice_id INTEGER NOT NULL, "
         "product_service_id INTEGER NOT NULL, quantity REAL NOT NULL, price REAL NOT NULL, "
         "discount_percent REAL DEFAULT 0, discount_amount REAL DEFAULT 0, amount REAL NOT NULL, "
         "FOREIGN KEY (invoice_id) REFERENCES invoices(id), "
         "FOREIGN KEY (product_service_id) REFERENCES products_services(id))"},
        {"purchases",
         "CREATE TABLE IF NOT EXISTS purchases ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, vendor_name TEXT NOT NULL, "
         "purchase_date TEXT NOT NULL, status TEXT DEFAULT 'PAID', credit_days INTEGER DEFAULT 0, "
         "due_date TEXT, discount_percent REAL DEFAULT 0, subtotal REAL DEFAULT 0, tax_total REAL DEFAULT 0, "
         "discount_amount REAL DEFAULT 0, total_amount REAL DEFAULT 0, "
         "FOREIGN KEY (business_id) REFERENCES businesses(id))"},
        {"purchase_items",
         "CREATE TABLE IF NOT EXISTS purchase_items ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, purchase_id INTEGER NOT NULL, "
         "product_service_id INTEGER NOT NULL, quantity REAL NOT NULL, price REAL NOT NULL, "
         "sell_price REAL NOT NULL DEFAULT 0, tax_rate REAL NOT NULL, amount REAL NOT NULL, "
         "tax_amount REAL NOT NULL, total REAL NOT NULL, batch_no TEXT, expiry_date TEXT, "
         "remaining_qty REAL NOT NULL, "
         "FOREIGN KEY (purchase_id) REFERENCES purchases(id), "
         "FOREIGN KEY (product_service_id) REFERENCES products_services(id))"},
        {"purchase_returns",
         "CREATE TABLE IF NOT EXISTS purchase_returns ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, vendor_name TEXT NOT NULL, "
         "return_date TEXT NOT NULL, subtotal REAL NOT NULL, tax_total REAL NOT NULL, "
         "total_amount REAL NOT NULL, purchase_id INTEGER, return_type TEXT, reason TEXT, "
         "FOREIGN KEY (business_id) REFERENCES businesses(id))"},
        {"purchase_return_items",
         "CREATE TABLE IF NOT EXISTS purchase_return_items ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, return_id INTEGER NOT NULL, "
         "product_service_id INTEGER NOT NULL, quantity REAL NOT NULL, price REAL NOT NULL, "
         "amount REAL NOT NULL, tax_rate REAL NOT NULL, tax_amount REAL NOT NULL, total REAL NOT NULL, "
         "FOREIGN KEY (return_id) REFERENCES purchase_returns(id), "
         "FOREIGN KEY (product_service_id) REFERENCES products_services(id))"},
        {"sales_returns",
         "CREATE TABLE IF NOT EXISTS sales_returns ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, customer_name TEXT NOT NULL, "
         "return_date TEXT NOT NULL, subtotal REAL NOT NULL, tax_total REAL NOT NULL, "
         "total_amount REAL NOT NULL, invoice_id INTEGER, return_type TEXT, reason TEXT, "
         "FOREIGN KEY (business_id) REFERENCES businesses(id))"},
        {"sales_return_items",
         "CREATE TABLE IF NOT EXISTS sales_return_items ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, return_id INTEGER NOT NULL, "
         "product_service_id INTEGER NOT NULL, quantity REAL NOT NULL, price REAL NOT NULL, "
         "amount REAL NOT NULL, tax_rate REAL NOT NULL, tax_amount REAL NOT NULL, total REAL NOT NULL, "
         "FOREIGN KEY (return_id) REFERENCES sales_returns(id), "
         "FOREIGN KEY (product_service_id) REFERENCES products_services(id))"},
        {"expense_categories",
         "CREATE TABLE IF NOT EXISTS expense_categories ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE)"},
        {"expenses",
         "CREATE TABLE IF NOT EXISTS expenses ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, category_id INTEGER NOT NULL, "
         "expense_date TEXT NOT NULL, amount REAL NOT NULL, note TEXT, payee TEXT, payment_mode TEXT, "
         "bank_account_id INTEGER, loan_account_id INTEGER, "
         "FOREIGN KEY (business_id) REFERENCES businesses(id), "
         "FOREIGN KEY (category_id) REFERENCES expense_categories(id))"},
        {"cash_adjustments",
         "CREATE TABLE IF NOT EXISTS cash_adjustments ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, adj_date TEXT NOT NULL, "
         "adj_type TEXT NOT NULL, amount REAL NOT NULL, note TEXT, "
         "FOREIGN KEY (business_id) REFERENCES businesses(id))"},
        {"cash_bank_transfers",
         "CREATE TABLE IF NOT EXISTS cash_bank_transfers ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, transfer_date TEXT NOT NULL, "
         "amount REAL NOT NULL, direction TEXT NOT NULL, bank_account_id INTEGER, loan_account_id INTEGER, "
         "repayment_type TEXT, interest_amount REAL DEFAULT 0, principal_amount REAL DEFAULT 0, note TEXT, "
         "FOREIGN KEY (business_id) REFERENCES businesses(id), "
         "FOREIGN KEY (bank_account_id) REFERENCES bank_accounts(id))"},
        {"bank_accounts",
         "CREATE TABLE IF NOT EXISTS bank_accounts ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, holder_name TEXT NOT NULL, "
         "account_no TEXT NOT NULL, ifsc TEXT NOT NULL, upi_id TEXT, bank_name TEXT NOT NULL, "
         "opening_balance REAL DEFAULT 0, print_on_invoice INTEGER DEFAULT 0, print_upi_qr INTEGER DEFAULT 0, "
         "is_default INTEGER DEFAULT 0, FOREIGN KEY (business_id) REFERENCES businesses(id))"},
        {"loan_accounts",
         "CREATE TABLE IF NOT EXISTS loan_accounts ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, name TEXT NOT NULL, "
         "lender TEXT, opening_balance REAL DEFAULT 0, start_date TEXT, interest_rate REAL DEFAULT 0, "
         "emi_amount REAL DEFAULT 0, status TEXT DEFAULT 'Active', note TEXT, "
         "FOREIGN KEY (business_id) REFERENCES businesses(id))"},
        {"loan_transactions",
         "CREATE TABLE IF NOT EXISTS loan_transactions ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, loan_account_id INTEGER NOT NULL, txn_date TEXT NOT NULL, "
         "txn_type TEXT NOT NULL, amount REAL NOT NULL, note TEXT, source TEXT, ref_id INTEGER, "
         "FOREIGN KEY (loan_account_id) REFERENCES loan_accounts(id))"},
        {"parties",
         "CREATE TABLE IF NOT EXISTS parties ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, party_type TEXT NOT NULL, name TEXT NOT NULL, phone TEXT, "
         "email TEXT, address TEXT, gstin TEXT, credit_limit REAL DEFAULT 0)"},
        {"app_meta", "CREATE TABLE IF NOT EXISTS app_meta (key TEXT PRIMARY KEY, value TEXT)"},
        // Every invoice number ever given, kept when its invoice is deleted, so a number is
        // never given twice and the documents issued can be counted.
        {"invoice_numbers",
         "CREATE TABLE IF NOT EXISTS invoice_numbers ("
         "id INTEGER PRIMARY KEY AUTOINCREMENT, business_id INTEGER NOT NULL, financial_year TEXT NOT NULL, "
         "seq INTEGER NOT NULL, invoice_number TEXT NOT NULL, invoice_id INTEGER, invoice_date TEXT, "
         "UNIQUE(business_id, financial_year, seq), UNIQUE(business_id, invoice_number), "
         "FOREIGN KEY (business_id) REFERENCES businesses(id))"},
    };
    return t;
}

struct ColumnAdd {
    const char* table;
    const char* column;
    const char* definition;
};

// Migration step 1, 2 and 4 column additions, in their order (step 3 runs between 2 and 4).
const ColumnAdd kBusinessAndProductColumns[] = {
    {"businesses", "tax_rate", "REAL DEFAULT 0"},
    {"businesses", "gstin", "TEXT"},
    {"businesses", "owner_name", "TEXT"},
    {"businesses", "business_type", "TEXT"},
    {"businesses", "pincode", "TEXT"},
    {"businesses", "city", "TEXT"},
    {"businesses", "state", "TEXT"},
    {"businesses", "description", "TEXT"},
    {"businesses", "signature_path", "TEXT"},
    {"businesses", "invoice_template", "TEXT DEFAULT 'Classic'"},
    {"businesses", "thermal_paper_mm", "TEXT DEFAULT '80mm'"},
    {"businesses", "fy_start_month", "INTEGER DEFAULT 4"},
    {"businesses", "fy_start_day", "INTEGER DEFAULT 1"},
    {"businesses", "green_grid_color", "TEXT DEFAULT '#1f8b2e'"},
    {"products_services", "gst_rate", "REAL DEFAULT 0"},
    {"products_services", "product_type", "TEXT DEFAULT 'PRODUCT'"},
    {"products_services", "barcode", "TEXT"},
    {"products_services", "stock_qty", "REAL DEFAULT 0"},
    {"products_services", "has_expiry", "INTEGER DEFAULT 1"},
    {"products_services", "purchase_price", "REAL DEFAULT 0"},
    {"products_services", "sell_price", "REAL DEFAULT 0"},
};

const ColumnAdd kDocumentColumns[] = {
    {"purchase_items", "batch_no", "TEXT"},
    {"purchase_items", "expiry_date", "TEXT"},
    {"purchase_items", "remaining_qty", "REAL NOT NULL DEFAULT 0"},
    {"purchase_items", "sell_price", "REAL NOT NULL DEFAULT 0"},
    {"purchases", "status", "TEXT DEFAULT 'PAID'"},
    {"purchases", "credit_days", "INTEGER DEFAULT 0"},
    {"purchases", "due_date", "TEXT"},
    {"purchase_returns", "return_type", "TEXT"},
    {"purchase_returns", "reason", "TEXT"},
    {"purchase_returns", "subtotal", "REAL DEFAULT 0"},
    {"purchase_returns", "tax_total", "REAL DEFAULT 0"},
    {"purchase_returns", "total_amount", "REAL DEFAULT 0"},
    {"purchase_returns", "purchase_id", "INTEGER"},
    {"purchase_return_items", "tax_rate", "REAL DEFAULT 0"},
    {"purchase_return_items", "tax_amount", "REAL DEFAULT 0"},
    {"purchase_return_items", "total", "REAL DEFAULT 0"},
    {"sales_returns", "return_type", "TEXT"},
    {"sales_returns", "reason", "TEXT"},
    {"sales_returns", "subtotal", "REAL DEFAULT 0"},
    {"sales_returns", "tax_total", "REAL DEFAULT 0"},
    {"sales_returns", "total_amount", "REAL DEFAULT 0"},
    {"sales_returns", "invoice_id", "INTEGER"},
    {"sales_return_items", "tax_rate", "REAL DEFAULT 0"},
    {"sales_return_items", "tax_amount", "REAL DEFAULT 0"},
    {"sales_return_items", "total", "REAL DEFAULT 0"},
    {"expenses", "payment_mode", "TEXT"},
    {"expenses", "bank_account_id", "INTEGER"},
    {"expenses", "loan_account_id", "INTEGER"},
    {"loan_accounts", "emi_amount", "REAL DEFAULT 0"},
    {"invoices", "payment_mode", "TEXT"},
    {"invoices", "bank_account_id", "INTEGER"},
    {"invoices", "status", "TEXT DEFAULT 'PAID'"},
    {"invoices", "gst_applicable", "INTEGER DEFAULT 1"},
    {"invoices", "whatsapp_status", "TEXT"},
    {"invoices", "whatsapp_id", "TEXT"},
    {"invoices", "whatsapp_sent_at", "TEXT"},
    {"invoices", "whatsapp_last_error", "TEXT"},
    {"invoice_items", "purchase_item_id", "INTEGER"},
    {"invoice_items", "discount_percent", "REAL DEFAULT 0"},
    {"invoice_items", "discount_amount", "REAL DEFAULT 0"},
    {"purchases", "payment_mode", "TEXT"},
    {"purchases", "bank_account_id", "INTEGER"},
    {"purchase_returns", "payment_mode", "TEXT"},
    {"purchase_returns", "bank_account_id", "INTEGER"},
    {"sales_returns", "payment_mode", "TEXT"},
    {"sales_returns", "bank_account_id", "INTEGER"},
    {"bank_accounts", "opening_balance", "REAL DEFAULT 0"},
    {"invoices", "party_id", "INTEGER"},
    {"purchases", "party_id", "INTEGER"},
    {"cash_bank_transfers", "direction", "TEXT"},
    {"cash_bank_transfers", "bank_account_id", "INTEGER"},
    {"cash_bank_transfers", "loan_account_id", "INTEGER"},
    {"cash_bank_transfers", "repayment_type", "TEXT"},
    {"cash_bank_transfers", "interest_amount", "REAL DEFAULT 0"},
    {"cash_bank_transfers", "principal_amount", "REAL DEFAULT 0"},
    {"cash_bank_transfers", "note", "TEXT"},
};

// Version 3: the columns a GST tax invoice needs.
const ColumnAdd kTaxInvoiceColumns[] = {
    {"products_services", "hsn_sac", "TEXT"},
    {"businesses", "state_code", "TEXT"},
    {"businesses", "invoice_prefix", "TEXT DEFAULT 'INV'"},
    {"parties", "state_code", "TEXT"},
    {"invoices", "place_of_supply", "TEXT"},
    {"invoices", "invoice_number", "TEXT"},
};

// Version 2: indexes for the look-ups documents and stock make. An index changes no row and
// no reader of the file. Queries that total whole tables are written to keep their plain
// scans (NOT INDEXED or a pinned join order), which beat walking an index row by row.
struct IndexDef {
    const char* name;
    const char* table;
    std::vector<const char*> columns;
};

const std::vector<IndexDef>& index_defs() {
    static const std::vector<IndexDef> defs = {
        // A product's batches: batch lists, stock totals, draws, batch reuse.
        {"idx_purchase_items_product", "purchase_items", {"product_service_id"}},
        // A bill's lines.
        {"idx_purchase_items_purchase", "purchase_items", {"purchase_id"}},
        // An invoice's lines.
        {"idx_invoice_items_invoice", "invoice_items", {"invoice_id"}},
        // The lines drawn from (or reserving) a batch: free quantities.
        {"idx_invoice_items_batch", "invoice_items", {"purchase_item_id"}},
        // A product's lines: draft reservations, whether a product is in use.
        {"idx_invoice_items_product", "invoice_items", {"product_service_id"}},
        // The documents of a party, and those without one: party synchronisation.
        {"idx_invoices_party", "invoices", {"party_id"}},
        {"idx_purchases_party", "purchases", {"party_id"}},
        // A business's documents by date: latest and recent documents.
        {"idx_invoices_business_date", "invoices", {"business_id", "invoice_date"}},
        {"idx_purchases_business_date", "purchases", {"business_id", "purchase_date"}},
    };
    return defs;
}

// Creates the indexes that are missing. A file damaged so that a table lacks one of the
// columns goes without that index rather than failing to open.
void create_indexes(Connection& c) {
    for (const auto& d : index_defs()) {
        const auto have = table_columns(c, d.table);
        std::string cols;
        bool complete = true;
        for (const char* col : d.columns) {
            complete = complete && std::find(have.begin(), have.end(), col) != have.end();
            cols += (cols.empty() ? "" : ", ") + std::string(col);
        }
        if (!complete) continue;
        c.exec_script(std::string("CREATE INDEX IF NOT EXISTS ") + d.name + " ON " + d.table + " (" + cols + ")");
    }
}

// Table and column names come only from the fixed lists above, never from input. True when
// the column was missing and has been added.
bool add_column_if_missing(Connection& c, const ColumnAdd& a) {
    auto cols = table_columns(c, a.table);
    if (std::find(cols.begin(), cols.end(), a.column) != cols.end()) return false;
    c.exec_script(std::string("ALTER TABLE ") + a.table + " ADD COLUMN " + a.column + " " + a.definition);
    return true;
}

}  // namespace

std::vector<std::string> index_names() {
    std::vector<std::string> n;
    for (const auto& d : index_defs()) n.push_back(d.name);
    return n;
}

const std::vector<std::string>& table_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& [name, sql] : table_sql()) n.push_back(name);
        return n;
    }();
    return names;
}

std::vector<std::string> table_columns(Connection& c, const std::string& table) {
    std::vector<std::string> cols;
    for (const auto& row : c.query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table}))
        cols.push_back(row[0].to_text());
    return cols;
}

int read_schema_version(Connection& c) {
    Value v;
    try {
        v = c.scalar("SELECT value FROM app_meta WHERE key = 'schema_version'");
    } catch (const Error&) {
        return 0;
    }
    if (!v.is_text() && !v.is_int()) return 0;
    std::string s = v.to_text();
    auto b = s.find_first_not_of(" \t\r\n");
    auto e = s.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return 0;
    s = s.substr(b, e - b + 1);
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i >= s.size()) return 0;
    for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return 0;
    // A whole number too large for an int is still a version above ours, not version 0.
    const bool negative = s[0] == '-';
    try {
        return static_cast<int>(std::clamp<long long>(std::stoll(s), INT_MIN, INT_MAX));
    } catch (const std::out_of_range&) {
        return negative ? INT_MIN : INT_MAX;
    }
}

namespace {

// Runs `fix_up`, one of the migration's data fix-ups on their own connections; a failure is
// logged and otherwise ignored, so the file still reaches the current version.
template <typename F>
void ignoring_failure(const char* context, F&& fix_up) {
    try {
        fix_up();
    } catch (const std::exception&) {
        platform::log_ignored_failure(context);
    }
}

// Brings the file to the current version. The column additions always run; each data fix-up
// runs only when the tables it fills lacked columns, that is when the file's shape shows it
// was written by an earlier version. A file of the current shape whose stored version was
// lost or damaged thus only gets its version written back, and its stock, prices and
// statuses stay as they are. A file created just now lacks the columns the migration adds,
// so its fix-ups run (and find no rows to change). Returns what was done, for the log.
std::string migrate(Connection& c) {
    std::set<std::string> older;  // tables that lacked a column
    int added = 0;
    auto add = [&](const ColumnAdd& a) {
        if (!add_column_if_missing(c, a)) return;
        older.insert(a.table);
        ++added;
    };
    const auto was_older = [&](std::initializer_list<const char*> tables) {
        return std::any_of(tables.begin(), tables.end(), [&](const char* t) { return older.count(t) > 0; });
    };
    std::vector<std::string> done;

    for (const auto& a : kBusinessAndProductColumns) add(a);
    if (was_older({"products_services"})) {
        c.exec(
            "UPDATE products_services SET purchase_price = price WHERE purchase_price IS NULL OR purchase_price = 0");
        c.exec("UPDATE products_services SET sell_price = price WHERE sell_price IS NULL OR sell_price = 0");
        done.push_back("product prices filled");
    }
    for (const auto& a : kDocumentColumns) add(a);
    if (was_older({"invoices"})) {
        c.exec("UPDATE invoices SET status = 'PAID' WHERE status IS NULL OR TRIM(status) = ''");
        c.exec(
            "UPDATE invoices SET gst_applicable = CASE WHEN EXISTS ("
            "SELECT 1 FROM businesses b WHERE b.id = invoices.business_id AND TRIM(COALESCE(b.gstin, '')) <> ''"
            ") THEN 1 ELSE 0 END WHERE gst_applicable IS NULL");
        done.push_back("invoice statuses and GST flags filled");
    }
    const bool categories_missing = c.scalar("SELECT COUNT(*) FROM expense_categories").to_int() == 0;
    c.commit();
    // The fix-ups open their own connections, so what the steps above changed is committed.
    if (was_older({"purchase_items", "products_services"})) {
        ignoring_failure("migration: recalc_remaining_qty", [] { recalc_remaining_qty(); });
        done.push_back("stock rebuilt");
    }
    if (!older.empty() || categories_missing) {
        ignoring_failure("migration: ensure_default_expense_categories",
                         [] { ensure_default_expense_categories(); });
        done.push_back("default expense categories added");
    }
    if (was_older({"invoices", "purchases"})) {
        ignoring_failure("migration: sync_parties_from_transactions", [] { sync_parties_from_transactions(); });
        done.push_back("parties linked");
    }
    c.begin();

    std::string out = std::to_string(added) + (added == 1 ? " column" : " columns") + " added";
    if (done.empty()) out += "; the file already had the current shape, so no stored data was changed";
    for (const auto& d : done) out += "; " + d;
    return out;
}

bool has_column(Connection& c, const char* table, const char* column) {
    const auto cols = table_columns(c, table);
    return std::find(cols.begin(), cols.end(), column) != cols.end();
}

// Version 3. Each column is added only when missing; its values are filled only when it was
// added now, so a file that has it keeps what it holds. State codes come from a GSTIN's first
// two digits, else (businesses) from the state text; an invoice's place of supply is its
// customer's state, else its business's. Invoice numbers stay empty: invoices saved before
// keep showing their id.
void migrate_tax_invoice(Connection& c) {
    std::set<std::string> added;
    for (const auto& a : kTaxInvoiceColumns)
        if (add_column_if_missing(c, a)) added.insert(std::string(a.table) + "." + a.column);

    if (added.count("businesses.state_code")) {
        const bool gstin = has_column(c, "businesses", "gstin"), state = has_column(c, "businesses", "state");
        const std::string sql = std::string("SELECT id, ") + (gstin ? "gstin" : "NULL") + ", " +
                                (state ? "state" : "NULL") + " FROM businesses";
        for (const auto& r : c.query(sql))
            if (auto code = derive_state_code(r[1].to_text(), r[2].to_text()))
                c.exec("UPDATE businesses SET state_code = ? WHERE id = ?", {*code, r[0]});
    }
    if (added.count("parties.state_code") && has_column(c, "parties", "gstin")) {
        for (const auto& r : c.query("SELECT id, gstin FROM parties WHERE TRIM(COALESCE(gstin, '')) <> ''"))
            if (auto code = derive_state_code(r[1].to_text()))
                c.exec("UPDATE parties SET state_code = ? WHERE id = ?", {*code, r[0]});
    }
    if (added.count("invoices.place_of_supply")) {
        const std::string business = "(SELECT b.state_code FROM businesses b WHERE b.id = invoices.business_id)";
        const bool linked = has_column(c, "invoices", "party_id") && has_column(c, "parties", "state_code");
        c.exec("UPDATE invoices SET place_of_supply = " +
               (linked ? "COALESCE((SELECT p.state_code FROM parties p WHERE p.id = invoices.party_id "
                         "AND TRIM(COALESCE(p.state_code, '')) <> ''), " + business + ")"
                       : business));
    }
}

}  // namespace

void init_db() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(APP_DATA_DIR(), ec);

    const fs::path db_path = DB_PATH();
    const fs::path legacy = LEGACY_DB_PATH();
    if (!fs::exists(db_path, ec) && fs::exists(legacy, ec) && !fs::equivalent(legacy, db_path, ec)) {
        fs::copy_file(legacy, db_path, ec);
        if (!ec) fs::last_write_time(db_path, fs::last_write_time(legacy, ec), ec);
    }

    // A short lock wait, so a copy of the file held open by a backup or another tool
    // delays start-up briefly instead of failing it at once.
    Connection c(db_path.string(), 5000);
    try {
        c.exec_script("PRAGMA journal_mode=WAL");
    } catch (const Error&) {
    }
    c.begin();
    for (const auto& [name, sql] : table_sql()) c.exec_script(sql);
    const int version = read_schema_version(c);
    // Only whole-number versions are ever stored, so a version row that reads as 0 is damage:
    // worth a record in the log, with what the migration did about it.
    const auto stored = version < 1 ? c.query_one("SELECT value FROM app_meta WHERE key = 'schema_version'")
                                    : std::nullopt;
    std::string migrated;
    if (version < 1) migrated = migrate(c);
    if (version < 2) create_indexes(c);
    if (version < 3) migrate_tax_invoice(c);
    if (version < SCHEMA_VERSION)
        c.exec("INSERT OR REPLACE INTO app_meta (key, value) VALUES ('schema_version', ?)",
               {std::to_string(SCHEMA_VERSION)});
    // The file may be new or replaced: no cached product list may outlive it.
    invalidate_products_cache_on_commit(c);
    c.commit();
    if (stored) {
        const Value& v = (*stored)[0];
        const std::string text = v.is_null() ? "NULL" : "\"" + v.to_text() + "\"";
        platform::log_ignored_failure(
            "migration: schema version",
            std::make_exception_ptr(std::runtime_error(
                "The stored schema version " + text + " is not one this program writes, so it counted as 0. "
                "Migrated to version " + std::to_string(SCHEMA_VERSION) + ", " + migrated + ".")));
    }
}

}  // namespace db
