// Purchases store: headers, lines (stock batches), the deletion rule and the lock retry.
#include "db/purchases.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "db/business_names.h"
#include "db/masters.h"
#include "db/stock.h"

namespace db {

namespace {

// Reads and writes purchase bills, where a line is also a stock batch that invoices draw from and
// sales returns can add to. The overloads that take a connection run the SQL and leave the commit
// to the caller; those that write without one open a transaction around the same work. Removing
// lines follows a fixed order: refuse if drafts reserve the batches, read what is needed from the
// lines, delete them, then put returned units elsewhere and rewrite the stock totals. The state
// shared between calls in memory is the replaceable retry wait, guarded by the mutex below.
std::mutex g_sleeper_mutex;
RetrySleeper g_sleeper;

void retry_sleep(std::chrono::milliseconds wait) {
    RetrySleeper s;
    {
        std::lock_guard<std::mutex> lock(g_sleeper_mutex);
        s = g_sleeper;
    }
    if (s) s(wait);
    else std::this_thread::sleep_for(wait);
}

// Recognises a lock by the word "locked" in the error text, whatever its case, so SQLite's
// "database is locked" and "database table is locked" both match. The retry in
// update_purchase_header depends on that word surviving in the message.
bool is_lock_error(const Error& e) {
    std::string msg = e.what();
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII text.
    std::transform(msg.begin(), msg.end(), msg.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return msg.find("locked") != std::string::npos;
}

// The column name is joined into the SQL because a placeholder can bind a value but not a name.
// Pass fixed column names only, as the two callers below do. Latest goes by the bill's date, so a
// bill entered later but dated earlier does not win; the line id decides between lines of the same
// date.
double latest_line_value(std::int64_t product_id, const char* column) {
    auto c = get_connection();
    return c
        .scalar(std::string("SELECT pi.") + column +
                    " FROM purchase_items pi JOIN purchases p ON p.id = pi.purchase_id "
                    "WHERE pi.product_service_id = ? ORDER BY p.purchase_date DESC, pi.id DESC LIMIT 1",
                {product_id})
        .to_double();
}

// Refuses a change that would remove batches draft invoices still reserve stock in.
void refuse_if_drafts_use(Connection& c, std::int64_t purchase_id) {
    const auto drafts = fetch_draft_invoices_using_purchase(c, purchase_id);
    if (drafts.empty()) return;
    std::string list;
    for (auto id : drafts) {
        if (!list.empty()) list += ", ";
        list += "#" + std::to_string(id);
    }
    // Drafts 4 and 9 give "Draft invoices #4, #9 still reserve stock from this purchase. Finish or
    // delete those drafts first." The three size tests keep noun, verb and closing words in
    // agreement.
    throw Error((drafts.size() == 1 ? "Draft invoice " : "Draft invoices ") + list +
                (drafts.size() == 1 ? " still reserves" : " still reserve") +
                " stock from this purchase. Finish or delete " +
                (drafts.size() == 1 ? "that draft" : "those drafts") + " first.");
}

// Gives one id per line, so a product listed twice appears twice. It reads the stored lines, so it
// has to run before they are deleted.
std::vector<std::int64_t> line_products(Connection& c, std::int64_t purchase_id) {
    std::vector<std::int64_t> ids;
    for (const auto& r : c.query("SELECT product_service_id FROM purchase_items WHERE purchase_id = ? ORDER BY id",
                                 {purchase_id}))
        ids.push_back(r[0].to_int());
    return ids;
}

// A quantity as people write it: 2, 2.5.
std::string quantity_text(double q) {
    // Stream formatting drops trailing zeros; std::to_string would turn 2 into 2.000000 in the
    // message.
    std::ostringstream out;
    out << q;
    return out.str();
}

}  // namespace

// The filter works on each line before the sum, so a line that was drawn on does not cancel
// returns on another. With two lines of one product, bought 10 with 12 remaining and bought 5 with
// 3 remaining, the result is 2, not 0. A null remaining_qty fails the comparison and adds nothing.
// Call it while the bill's lines still exist.
ReturnedUnits fetch_returned_units(Connection& c, std::int64_t purchase_id) {
    ReturnedUnits out;
    for (const auto& r : c.query("SELECT product_service_id, SUM(remaining_qty - quantity) FROM purchase_items "
                                 "WHERE purchase_id = ? AND remaining_qty > quantity GROUP BY product_service_id ORDER "
                                 "BY product_service_id",
                                 {purchase_id}))
        out[r[0].to_int()] = r[1].to_double();
    return out;
}

// Works product by product, so in the moving form a throw can come after earlier products were
// already updated; it must run in a transaction that the caller rolls back. delete_purchase calls
// it twice, first to check and then to move.
void keep_returned_units(Connection& c, const ReturnedUnits& units, std::optional<std::int64_t> leaving_purchase_id) {
    for (const auto& [product_id, quantity] : units) {
        // IS NOT lets one query serve both forms. With a bill id it skips that bill's lines; with
        // null bound it accepts every line that has a purchase_id, whereas <> compared with null
        // would match no line at all.
        const Value batch = c.scalar(
            "SELECT id FROM purchase_items WHERE product_service_id = ? AND purchase_id IS NOT ? "
            "ORDER BY id DESC LIMIT 1",
            {product_id, leaving_purchase_id ? Value(*leaving_purchase_id) : Value()});
        if (batch.is_null()) {
            const std::string name =
                c.scalar("SELECT COALESCE(name, '') FROM products_services WHERE id = ?", {product_id}).to_text();
            throw Error("This bill holds " + quantity_text(quantity) + " returned " +
                        (quantity == 1 ? "unit" : "units") + " of " + (name.empty() ? "a product" : name) +
                        ", and there is no other batch of it to keep them in.");
        }
        if (leaving_purchase_id) continue;  // checked only; moved once the bill's lines are gone
        // COALESCE is needed because null plus a number is null, which would lose the units. The
        // bought quantity stays as it is, so a batch at 5 of 5 that takes in 2 units becomes 7 of
        // 5, and fetch_returned_units later reports those 2 for the bill that owns it.
        c.exec("UPDATE purchase_items SET remaining_qty = COALESCE(remaining_qty, 0) + ? WHERE id = ?",
               {quantity, batch});
    }
}

// A retry that is already waiting keeps the copy it took; the new hook applies from the next wait.
void set_lock_retry_sleeper(RetrySleeper sleeper) {
    std::lock_guard<std::mutex> lock(g_sleeper_mutex);
    g_sleeper = std::move(sleeper);
}

double fetch_latest_sell_price(std::int64_t product_id) { return latest_line_value(product_id, "sell_price"); }

double fetch_latest_purchase_price(std::int64_t product_id) { return latest_line_value(product_id, "price"); }

std::int64_t create_purchase(Connection& c, std::int64_t business_id, const std::string& vendor_name,
                             const std::string& purchase_date, const std::string& status, int credit_days,
                             const std::optional<std::string>& due_date, double discount_percent, double subtotal,
                             double tax_total, double discount_amount, double total_amount,
                             const std::optional<std::string>& payment_mode,
                             std::optional<std::int64_t> bank_account_id, std::optional<std::int64_t> party_id) {
    c.exec(
        "INSERT INTO purchases (business_id, vendor_name, purchase_date, status, credit_days, due_date, "
        "discount_percent, subtotal, tax_total, discount_amount, total_amount, payment_mode, bank_account_id, "
        "party_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {business_id, vendor_name, purchase_date, status, credit_days, due_date, discount_percent, subtotal,
         tax_total, discount_amount, total_amount, payment_mode, bank_account_id, party_id});
    // Must be read on the same connection before any other insert, or it would name a different
    // row.
    return c.last_insert_id();
}

std::int64_t create_purchase(std::int64_t business_id, const std::string& vendor_name,
                             const std::string& purchase_date, const std::string& status, int credit_days,
                             const std::optional<std::string>& due_date, double discount_percent, double subtotal,
                             double tax_total, double discount_amount, double total_amount,
                             const std::optional<std::string>& payment_mode,
                             std::optional<std::int64_t> bank_account_id, std::optional<std::int64_t> party_id) {
    // Passing the connection first selects the overload above, so this is not a recursive call.
    return with_transaction([&](Connection& c) {
        return create_purchase(c, business_id, vendor_name, purchase_date, status, credit_days, due_date,
                               discount_percent, subtotal, tax_total, discount_amount, total_amount, payment_mode,
                               bank_account_id, party_id);
    });
}

// quantity is bound twice, third for the quantity bought and last for remaining_qty, so a new
// batch starts untouched. The product's stock total is out of date until the caller runs
// update_stock_qty.
std::int64_t insert_purchase_item(Connection& c, std::int64_t purchase_id, std::int64_t product_id, double quantity,
                                  double price, double sell_price, double tax_rate, double amount, double tax_amount,
                                  double total, const std::string& batch_no, const std::string& expiry_date) {
    c.exec(
        "INSERT INTO purchase_items (purchase_id, product_service_id, quantity, price, sell_price, tax_rate, amount, "
        "tax_amount, total, batch_no, expiry_date, remaining_qty) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {purchase_id, product_id, quantity, price, sell_price, tax_rate, amount, tax_amount, total, batch_no,
         expiry_date, quantity});
    return c.last_insert_id();
}

std::int64_t add_purchase_item(Connection& c, std::int64_t purchase_id, std::int64_t product_id, double quantity,
                               double price, double sell_price, double tax_rate, double amount, double tax_amount,
                               double total, const std::string& batch_no, const std::string& expiry_date) {
    const auto id = insert_purchase_item(c, purchase_id, product_id, quantity, price, sell_price, tax_rate, amount,
                                         tax_amount, total, batch_no, expiry_date);
    // Runs after the insert so that the rewritten total includes the new batch.
    update_stock_qty(c, product_id);
    return id;
}

std::int64_t add_purchase_item(std::int64_t purchase_id, std::int64_t product_id, double quantity, double price,
                               double sell_price, double tax_rate, double amount, double tax_amount, double total,
                               const std::string& batch_no, const std::string& expiry_date) {
    auto c = get_connection();
    // Covers both the line and the stock total, so neither is committed without the other.
    Transaction tx(c);
    auto id = add_purchase_item(c, purchase_id, product_id, quantity, price, sell_price, tax_rate, amount, tax_amount,
                                total, batch_no, expiry_date);
    tx.commit();
    return id;
}

Rows fetch_purchases() {
    auto c = get_connection();
    // Opened before the reads so that the line totals and the headers come from the same state.
    // Otherwise a bill saved between the two queries would be listed with a sell total of 0.
    ReadSnapshot snapshot(c);
    const BusinessNames businesses(c);
    namespace col = purchase_list_col;
    // Each bill's sell total from one pass over the lines-of-a-bill index (SQLite groups along
    // it, without sorting): a bill's lines are added in stored order, as a sum per bill added
    // them, without a search of the index for every bill. A bill without lines (or whose lines
    // give no total) shows 0.
    std::unordered_map<std::int64_t, Value> sell_totals;
    // Lines of 2 at 50 and 3 at 10 give 130. SUM skips a line whose quantity or sell price is
    // null, and is itself null when that is true of all the bill's lines.
    c.for_each_row("SELECT purchase_id, SUM(quantity * sell_price) FROM purchase_items GROUP BY purchase_id", {},
                   [&](const RowReader& r) {
                       const auto id = r.int_at(0);
                       Value total = r.value(1);
                       // Bills left out of the map here get their 0 in the lookup further down.
                       if (id && !total.is_null()) sell_totals.emplace(*id, std::move(total));
                   });
    Rows rows;
    // The business column holds the business id until it is replaced by the name.
    c.for_each_row(
        "SELECT id, business_id, vendor_name, purchase_date, total_amount, status, due_date FROM purchases "
        "ORDER BY id DESC",
        {}, [&](const RowReader& r) {
            Row* row = businesses.add_row(r, col::BUSINESS_NAME, col::SELL_TOTAL, col::COUNT, rows);
            // When no row was added for this bill there is nothing to append to, and the bill is
            // left out of the list.
            if (!row) return;
            const auto total = sell_totals.find(r.stored_int(col::ID));
            // The query fills positions 0 to 6, so this append lands on SELL_TOTAL, position 7. A
            // column added to the query has to be matched in purchase_list_col.
            row->push_back(total == sell_totals.end() ? Value(0) : total->second);
        });
    return rows;
}

// The select order must match purchase_detail_col, because callers read by position. An unknown id
// gives no row rather than an error.
std::optional<Row> fetch_purchase_detail(std::int64_t purchase_id) {
    auto c = get_connection();
    return c.query_one(
        "SELECT business_id, vendor_name, purchase_date, status, credit_days, due_date, discount_percent, "
        "payment_mode, bank_account_id FROM purchases WHERE id = ?",
        {purchase_id});
}

// Every header value is overwritten, including the optional ones: leaving party_id at its default
// clears the stored party link. An id that matches no purchase changes nothing and raises no error
// here, so a caller that cares must check that the bill exists.
void update_purchase_header(Connection& c, std::int64_t purchase_id, std::int64_t business_id,
                            const std::string& vendor_name, const std::string& purchase_date,
                            const std::string& status, int credit_days, const std::optional<std::string>& due_date,
                            double discount_percent, double subtotal, double tax_total, double discount_amount,
                            double total_amount, const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id, std::optional<std::int64_t> party_id) {
    c.exec(
        "UPDATE purchases SET business_id = ?, vendor_name = ?, purchase_date = ?, status = ?, credit_days = ?, "
        "due_date = ?, discount_percent = ?, subtotal = ?, tax_total = ?, discount_amount = ?, total_amount = ?, "
        "payment_mode = ?, bank_account_id = ?, party_id = ? WHERE id = ?",
        {business_id, vendor_name, purchase_date, status, credit_days, due_date, discount_percent, subtotal,
         tax_total, discount_amount, total_amount, payment_mode, bank_account_id, party_id, purchase_id});
}

void update_purchase_header(std::int64_t purchase_id, std::int64_t business_id, const std::string& vendor_name,
                            const std::string& purchase_date, const std::string& status, int credit_days,
                            const std::optional<std::string>& due_date, double discount_percent, double subtotal,
                            double tax_total, double discount_amount, double total_amount,
                            const std::optional<std::string>& payment_mode, std::optional<std::int64_t> bank_account_id,
                            std::optional<std::int64_t> party_id) {
    constexpr int kAttempts = 6;
    std::chrono::milliseconds wait(300);
    // The loop has no end condition of its own; it leaves through the return after a commit or
    // through the rethrow.
    for (int attempt = 1;; ++attempt) {
        try {
            // Connection and transaction live inside the try block, so both are gone before the
            // wait starts and no failed attempt holds on to the database while sleeping.
            auto c = get_connection();
            Transaction tx(c);
            update_purchase_header(c, purchase_id, business_id, vendor_name, purchase_date, status, credit_days,
                                   due_date, discount_percent, subtotal, tax_total, discount_amount, total_amount,
                                   payment_mode, bank_account_id, party_id);
            tx.commit();
            return;
        } catch (const Error& e) {
            // The sixth failure is thrown without another wait, so at most five waits happen, 9.3
            // seconds in total.
            if (!is_lock_error(e) || attempt >= kAttempts) throw;
        }
        retry_sleep(wait);
        wait *= 2;
    }
}

// Checks drafts only: it does not test whether lines were drawn on, and it does not save returned
// units. A caller replacing lines has to ask can_delete_purchase and fetch_returned_units first,
// then call keep_returned_units once the new lines are in.
std::vector<std::int64_t> delete_purchase_items(Connection& c, std::int64_t purchase_id) {
    refuse_if_drafts_use(c, purchase_id);
    auto ids = line_products(c, purchase_id);
    c.exec("DELETE FROM purchase_items WHERE purchase_id = ?", {purchase_id});
    return ids;
}

// The deletion is committed on return, so the stock totals of the returned products stay out of
// date until the caller rewrites them.
std::vector<std::int64_t> delete_purchase_items(std::int64_t purchase_id) {
    return with_transaction([&](Connection& c) { return delete_purchase_items(c, purchase_id); });
}

// The left join keeps a line whose product row is gone, with a null name; an inner join would hide
// it from the bill. The select order must match purchase_item_col.
Rows fetch_purchase_items(std::int64_t purchase_id) {
    auto c = get_connection();
    return c.query(
        "SELECT ps.name, pi.quantity, pi.price, pi.sell_price, pi.tax_rate, pi.amount, pi.tax_amount, pi.total, "
        "pi.batch_no, pi.expiry_date, pi.product_service_id FROM purchase_items pi "
        "LEFT JOIN products_services ps ON ps.id = pi.product_service_id WHERE pi.purchase_id = ? ORDER BY pi.id",
        {purchase_id});
}

std::optional<std::string> fetch_purchase_status(std::int64_t purchase_id) {
    auto c = get_connection();
    auto row = c.query_one("SELECT status FROM purchases WHERE id = ?", {purchase_id});
    if (!row) return std::nullopt;
    return (*row)[0].opt_text();
}

// Compares line by line, not in sum: lines at 12 of 10 and 3 of 5 give false although both sides
// total 15. A bill without lines, or an unknown id, gives true.
bool can_delete_purchase(Connection& c, std::int64_t purchase_id) {
    for (const auto& r : c.query("SELECT quantity, remaining_qty FROM purchase_items WHERE purchase_id = ?",
                                 {purchase_id}))
        if (r[1].to_double() < r[0].to_double()) return false;
    return true;
}

// The answer holds only for the moment of the read. Code that acts on it should use the overload
// above inside its own transaction.
bool can_delete_purchase(std::int64_t purchase_id) {
    auto c = get_connection();
    return can_delete_purchase(c, purchase_id);
}

void delete_purchase(Connection& c, std::int64_t purchase_id) {
    refuse_if_drafts_use(c, purchase_id);
    const ReturnedUnits returned = fetch_returned_units(c, purchase_id);
    keep_returned_units(c, returned, purchase_id);  // refuses before anything is deleted
    // Read before the delete, since the stock rewrite at the end needs the products and the lines
    // will be gone by then.
    auto ids = line_products(c, purchase_id);
    c.exec("DELETE FROM purchase_items WHERE purchase_id = ?", {purchase_id});
    c.exec("DELETE FROM purchases WHERE id = ?", {purchase_id});
    // With the bill's own lines deleted, the newest batch found is now one from another bill, as
    // the check above established.
    keep_returned_units(c, returned);
    // Comes last so that the totals reflect both the removed batches and the moved units. The ids
    // cover every product that had returned units, since those were read from the same lines.
    update_stock_qty(c, ids);
}

// The commit is reached only when no step threw, so a refusal leaves the bill as it was.
void delete_purchase(std::int64_t purchase_id) {
    auto c = get_connection();
    Transaction tx(c);
    delete_purchase(c, purchase_id);
    tx.commit();
}

Rows fetch_purchase_bills(std::int64_t business_id) {
    auto c = get_connection();
    return c.query("SELECT id, vendor_name, purchase_date FROM purchases WHERE business_id = ? ORDER BY id DESC",
                   {business_id});
}

// Gives quantity and remaining_qty as stored, so remaining_qty can be null or exceed the quantity
// bought.
Rows fetch_purchase_items_for_return(std::int64_t purchase_id) {
    auto c = get_connection();
    return c.query(
        "SELECT pi.product_service_id, ps.name, pi.quantity, pi.price, pi.tax_rate, pi.remaining_qty "
        "FROM purchase_items pi LEFT JOIN products_services ps ON ps.id = pi.product_service_id "
        "WHERE pi.purchase_id = ? ORDER BY pi.id",
        {purchase_id});
}

// A product may stand on several lines of one bill: 4 left on one and 6 on another give 10.
// COALESCE is there because SUM over no rows is null.
double fetch_purchase_item_remaining_qty(std::int64_t purchase_id, std::int64_t product_id) {
    auto c = get_connection();
    return c
        .scalar(
            "SELECT COALESCE(SUM(remaining_qty), 0) FROM purchase_items WHERE purchase_id = ? AND "
            "product_service_id = ?",
            {purchase_id, product_id})
        .to_double();
}

// DISTINCT lists a draft once even when several of its lines draw on the bill. UPPER accepts any
// spelling such as "Draft", and an invoice with a null status does not count as a draft. Invoice
// lines that name no batch drop out in the join.
std::vector<std::int64_t> fetch_draft_invoices_using_purchase(Connection& c, std::int64_t purchase_id) {
    std::vector<std::int64_t> ids;
    for (const auto& r : c.query(
             "SELECT DISTINCT i.id FROM invoice_items ii JOIN invoices i ON i.id = ii.invoice_id "
             "JOIN purchase_items pi ON pi.id = ii.purchase_item_id "
             "WHERE pi.purchase_id = ? AND UPPER(i.status) = 'DRAFT' ORDER BY i.id",
             {purchase_id}))
        ids.push_back(r[0].to_int());
    return ids;
}

std::vector<std::int64_t> fetch_draft_invoices_using_purchase(std::int64_t purchase_id) {
    auto c = get_connection();
    return fetch_draft_invoices_using_purchase(c, purchase_id);
}

}  // namespace db
