// Returns store: sales and purchase returns share one implementation over fixed table names.
#include "db/returns.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "db/masters.h"
#include "db/stock.h"

namespace db {

namespace {

// Tables and columns of one kind of return; statements take their names only from here.
struct ReturnKind {
    const char* header;     // sales_returns / purchase_returns
    const char* items;      // sales_return_items / purchase_return_items
    const char* party;      // customer_name / vendor_name
    const char* document;   // invoice_id / purchase_id
};

// Both rows fill the fields in declaration order: header table, item table, party column, document
// column. A swapped pair still compiles, since the fields are all plain strings, and shows up only
// as wrong SQL at run time.
constexpr ReturnKind kSales{"sales_returns", "sales_return_items", "customer_name", "invoice_id"};
constexpr ReturnKind kPurchase{"purchase_returns", "purchase_return_items", "vendor_name", "purchase_id"};

// Joins the pieces in order with nothing between them, so each literal must carry its own spaces
// and commas. Only fixed names from ReturnKind and literals go through here; user values are bound
// to the ? marks instead, because a name cannot be bound as a parameter.
std::string sql_of(std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts) s += p;
    return s;
}

// Writes the header row alone: no lines and no stock move. The totals are stored as given, so the
// caller must work them out to match the lines it adds. The eleven bound values follow the column
// list by position, and a new column needs a place in the list, a ? and a value at the same spot.
std::int64_t create_return(Connection& c, const ReturnKind& k, std::int64_t business_id, const std::string& party,
                           const std::string& return_date, double subtotal, double tax_total, double total_amount,
                           std::optional<std::int64_t> document_id, const std::optional<std::string>& payment_mode,
                           std::optional<std::int64_t> bank_account_id, const std::string& return_type,
                           const std::string& reason) {
    c.exec(sql_of({"INSERT INTO ", k.header, " (business_id, ", k.party, ", return_date, subtotal, tax_total, total_amount, ",
              k.document, ", payment_mode, bank_account_id, return_type, reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"}),
           {business_id, party, return_date, subtotal, tax_total, total_amount, document_id, payment_mode,
            bank_account_id, return_type, reason});
    // Must be read on the same connection, before another insert on it replaces the id. The caller
    // needs this id to attach lines.
    return c.last_insert_id();
}

// Derives the stored money columns from quantity, price and a tax rate in percent, with no
// rounding. Example: 3 at 100 with rate 18 gives amount 300, tax 54 and total 354. The header's
// totals and the stock stay as they are.
std::int64_t add_return_item(Connection& c, const ReturnKind& k, std::int64_t return_id, std::int64_t product_id,
                             double quantity, double price, double tax_rate) {
    const double amount = quantity * price;
    const double tax_amount = amount * tax_rate / 100.0;
    c.exec(sql_of({"INSERT INTO ", k.items,
              " (return_id, product_service_id, quantity, price, amount, tax_rate, tax_amount, total) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"}),
           {return_id, product_id, quantity, price, amount, tax_rate, tax_amount, amount + tax_amount});
    return c.last_insert_id();
}

// Gives one row per returned line, newest return first and lines in the order of their ids. The
// joins are inner, so a header without lines does not appear, nor does a line whose product or
// business row is gone. Callers read the columns by position, so the SELECT order matters.
Rows fetch_returns(const ReturnKind& k) {
    auto c = get_connection();
    return c.query(sql_of({"SELECT r.id, b.name, r.", k.party,
                      ", r.return_date, r.return_type, ps.name, ri.quantity, ri.price, ri.amount, ri.tax_amount, "
                      "ri.total, r.reason FROM ",
                      k.header, " r JOIN ", k.items,
                      " ri ON ri.return_id = r.id JOIN businesses b ON b.id = r.business_id "
                      "JOIN products_services ps ON ps.id = ri.product_service_id ORDER BY r.id DESC, ri.id"}));
}

// Reads the header and its first line only, which fits entries written by save_entry, since these
// have exactly one line. With no header both halves are empty; a header without lines gives a
// header and an empty line.
ReturnDetail fetch_return_detail(const ReturnKind& k, std::int64_t return_id) {
    auto c = get_connection();
    auto header = c.query_one(sql_of({"SELECT business_id, ", k.party, ", return_date, return_type, reason, ", k.document,
                                 ", payment_mode, bank_account_id FROM ", k.header, " WHERE id = ?"}),
                              {return_id});
    if (!header) return {std::nullopt, std::nullopt};
    // The product is LEFT JOINed here, unlike in the list query, so a line whose product row is
    // missing still loads, with a null name.
    auto line = c.query_one(sql_of({"SELECT ri.id, ri.product_service_id, ps.name, ri.quantity, ri.price, ri.tax_rate FROM ",
                               k.items,
                               " ri LEFT JOIN products_services ps ON ps.id = ri.product_service_id "
                               "WHERE ri.return_id = ? ORDER BY ri.id LIMIT 1"}),
                            {return_id});
    return {std::move(header), std::move(line)};
}

// Changes the totals, type, reason, date and payment fields. Business, party and source document
// are left alone, so a return stays tied to the bill or invoice it was created for. An id that
// matches no row changes nothing and raises no signal here.
void update_return(Connection& c, const ReturnKind& k, std::int64_t return_id, double subtotal, double tax_total,
                   double total_amount, const std::string& return_type, const std::string& reason,
                   const std::string& return_date, const std::optional<std::string>& payment_mode,
                   std::optional<std::int64_t> bank_account_id) {
    c.exec(sql_of({"UPDATE ", k.header,
              " SET subtotal = ?, tax_total = ?, total_amount = ?, return_type = ?, reason = ?, return_date = ?, "
              "payment_mode = ?, bank_account_id = ? WHERE id = ?"}),
           {subtotal, tax_total, total_amount, return_type, reason, return_date, payment_mode, bank_account_id,
            return_id});
}

// Finds the line by its own id, not the return's id, and works out the derived amounts with the
// same formula as add_return_item, so the two must change together. The product of a line is not
// changed, and the header totals need a separate update_return.
void update_return_item(Connection& c, const ReturnKind& k, std::int64_t line_id, double quantity, double price,
                        double tax_rate) {
    const double amount = quantity * price;
    const double tax_amount = amount * tax_rate / 100.0;
    c.exec(sql_of({"UPDATE ", k.items,
              " SET quantity = ?, price = ?, tax_rate = ?, amount = ?, tax_amount = ?, total = ? WHERE id = ?"}),
           {quantity, price, tax_rate, amount, tax_amount, amount + tax_amount, line_id});
}

// Deletes the rows only; goods are not moved back. delete_entry reverses the stock move first and
// then calls this.
void delete_return(Connection& c, const ReturnKind& k, std::int64_t return_id) {
    Transaction tx(c);
    // Lines go before the header they point to, so there is no moment when a line refers to a
    // header that has been deleted.
    c.exec(sql_of({"DELETE FROM ", k.items, " WHERE return_id = ?"}), {return_id});
    c.exec(sql_of({"DELETE FROM ", k.header, " WHERE id = ?"}), {return_id});
    tx.commit();
}

}  // namespace

// ---- Sales returns ----------------------------------------------------------------------------

std::int64_t create_sales_return(Connection& c, std::int64_t business_id, const std::string& customer_name,
                                 const std::string& return_date, double subtotal, double tax_total,
                                 double total_amount, std::optional<std::int64_t> invoice_id,
                                 const std::optional<std::string>& payment_mode,
                                 std::optional<std::int64_t> bank_account_id, const std::string& return_type,
                                 const std::string& reason) {
    // Fixes the kind to sales, which sends the party to customer_name and the document to
    // invoice_id. Lines are added afterwards with the id returned here.
    return create_return(c, kSales, business_id, customer_name, return_date, subtotal, tax_total, total_amount,
                         invoice_id, payment_mode, bank_account_id, return_type, reason);
}

// Overload for callers without a connection. Passing c inside the lambda picks the overload above,
// so this is not recursion. The header is a unit of work of its own here; to keep header and lines
// together, use the connection overloads inside one transaction.
std::int64_t create_sales_return(std::int64_t business_id, const std::string& customer_name,
                                 const std::string& return_date, double subtotal, double tax_total,
                                 double total_amount, std::optional<std::int64_t> invoice_id,
                                 const std::optional<std::string>& payment_mode,
                                 std::optional<std::int64_t> bank_account_id, const std::string& return_type,
                                 const std::string& reason) {
    return with_transaction([&](Connection& c) {
        return create_sales_return(c, business_id, customer_name, return_date, subtotal, tax_total, total_amount,
                                   invoice_id, payment_mode, bank_account_id, return_type, reason);
    });
}

std::int64_t add_sales_return_item(Connection& c, std::int64_t return_id, std::int64_t product_id, double quantity,
                                   double price, double tax_rate) {
    return add_return_item(c, kSales, return_id, product_id, quantity, price, tax_rate);
}

// Commits this line separately from the header, so a later failure elsewhere does not take it
// back.
std::int64_t add_sales_return_item(std::int64_t return_id, std::int64_t product_id, double quantity, double price,
                                   double tax_rate) {
    return with_transaction(
        [&](Connection& c) { return add_sales_return_item(c, return_id, product_id, quantity, price, tax_rate); });
}

Rows fetch_sales_returns() { return fetch_returns(kSales); }

ReturnDetail fetch_sales_return_detail(std::int64_t return_id) { return fetch_return_detail(kSales, return_id); }

void update_sales_return(Connection& c, std::int64_t return_id, double subtotal, double tax_total,
                         double total_amount, const std::string& return_type, const std::string& reason,
                         const std::string& return_date, const std::optional<std::string>& payment_mode,
                         std::optional<std::int64_t> bank_account_id) {
    update_return(c, kSales, return_id, subtotal, tax_total, total_amount, return_type, reason, return_date,
                  payment_mode, bank_account_id);
}

void update_sales_return(std::int64_t return_id, double subtotal, double tax_total, double total_amount,
                         const std::string& return_type, const std::string& reason, const std::string& return_date,
                         const std::optional<std::string>& payment_mode, std::optional<std::int64_t> bank_account_id) {
    with_transaction([&](Connection& c) {
        update_sales_return(c, return_id, subtotal, tax_total, total_amount, return_type, reason, return_date,
                            payment_mode, bank_account_id);
    });
}

void update_sales_return_item(Connection& c, std::int64_t line_id, double quantity, double price, double tax_rate) {
    update_return_item(c, kSales, line_id, quantity, price, tax_rate);
}

void update_sales_return_item(std::int64_t line_id, double quantity, double price, double tax_rate) {
    with_transaction([&](Connection& c) { update_sales_return_item(c, line_id, quantity, price, tax_rate); });
}

void delete_sales_return(Connection& c, std::int64_t return_id) { delete_return(c, kSales, return_id); }

// Removes header and lines without touching stock; delete_sales_return_entry is the variant that
// also takes the returned goods out again.
void delete_sales_return(std::int64_t return_id) {
    with_transaction([&](Connection& c) { delete_sales_return(c, return_id); });
}

// Adds up what has come back for one product over all returns of the invoice, giving 0 rather than
// null when there are none. Returns saved without an invoice do not count. When an existing return
// is being edited, its own stored quantity is part of the sum: with returns of 2 and 3 the result
// is 5, even while the 3 is being changed.
double fetch_sales_returned_qty(Connection& c, std::int64_t invoice_id, std::int64_t product_id) {
    return c
        .scalar(
            "SELECT COALESCE(SUM(ri.quantity), 0) FROM sales_return_items ri JOIN sales_returns r ON r.id = ri.return_id "
            "WHERE r.invoice_id = ? AND ri.product_service_id = ?",
            {invoice_id, product_id})
        .to_double();
}

double fetch_sales_returned_qty(std::int64_t invoice_id, std::int64_t product_id) {
    auto c = get_connection();
    return fetch_sales_returned_qty(c, invoice_id, product_id);
}

// ---- Purchase returns -------------------------------------------------------------------------

std::int64_t create_purchase_return(Connection& c, std::int64_t business_id, const std::string& vendor_name,
                                    const std::string& return_date, double subtotal, double tax_total,
                                    double total_amount, std::optional<std::int64_t> purchase_id,
                                    const std::optional<std::string>& payment_mode,
                                    std::optional<std::int64_t> bank_account_id, const std::string& return_type,
                                    const std::string& reason) {
    // Same path as the sales version with the purchase names: the party goes to vendor_name and
    // the document to purchase_id.
    return create_return(c, kPurchase, business_id, vendor_name, return_date, subtotal, tax_total, total_amount,
                         purchase_id, payment_mode, bank_account_id, return_type, reason);
}

std::int64_t create_purchase_return(std::int64_t business_id, const std::string& vendor_name,
                                    const std::string& return_date, double subtotal, double tax_total,
                                    double total_amount, std::optional<std::int64_t> purchase_id,
                                    const std::optional<std::string>& payment_mode,
                                    std::optional<std::int64_t> bank_account_id, const std::string& return_type,
                                    const std::string& reason) {
    return with_transaction([&](Connection& c) {
        return create_purchase_return(c, business_id, vendor_name, return_date, subtotal, tax_total, total_amount,
                                      purchase_id, payment_mode, bank_account_id, return_type, reason);
    });
}

std::int64_t add_purchase_return_item(Connection& c, std::int64_t return_id, std::int64_t product_id,
                                      double quantity, double price, double tax_rate) {
    return add_return_item(c, kPurchase, return_id, product_id, quantity, price, tax_rate);
}

std::int64_t add_purchase_return_item(std::int64_t return_id, std::int64_t product_id, double quantity, double price,
                                      double tax_rate) {
    return with_transaction(
        [&](Connection& c) { return add_purchase_return_item(c, return_id, product_id, quantity, price, tax_rate); });
}

Rows fetch_purchase_returns() { return fetch_returns(kPurchase); }

ReturnDetail fetch_purchase_return_detail(std::int64_t return_id) { return fetch_return_detail(kPurchase, return_id); }

void update_purchase_return(Connection& c, std::int64_t return_id, double subtotal, double tax_total,
                            double total_amount, const std::string& return_type, const std::string& reason,
                            const std::string& return_date, const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id) {
    update_return(c, kPurchase, return_id, subtotal, tax_total, total_amount, return_type, reason, return_date,
                  payment_mode, bank_account_id);
}

void update_purchase_return(std::int64_t return_id, double subtotal, double tax_total, double total_amount,
                            const std::string& return_type, const std::string& reason,
                            const std::string& return_date, const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id) {
    with_transaction([&](Connection& c) {
        update_purchase_return(c, return_id, subtotal, tax_total, total_amount, return_type, reason, return_date,
                               payment_mode, bank_account_id);
    });
}

void update_purchase_return_item(Connection& c, std::int64_t line_id, double quantity, double price,
                                 double tax_rate) {
    update_return_item(c, kPurchase, line_id, quantity, price, tax_rate);
}

void update_purchase_return_item(std::int64_t line_id, double quantity, double price, double tax_rate) {
    with_transaction([&](Connection& c) { update_purchase_return_item(c, line_id, quantity, price, tax_rate); });
}

void delete_purchase_return(Connection& c, std::int64_t return_id) { delete_return(c, kPurchase, return_id); }

// Leaves stock as it is; delete_purchase_return_entry also puts the goods back.
void delete_purchase_return(std::int64_t return_id) {
    with_transaction([&](Connection& c) { delete_purchase_return(c, return_id); });
}

// ---- Stock moves --------------------------------------------------------------------------------

bool restock_from_return(Connection& c, std::int64_t product_id, double quantity) {
    // Picks the product's newest purchase line, by highest id and from whichever bill, as the
    // batch that receives the goods. Lines with nothing remaining qualify too.
    Value batch = c.scalar("SELECT id FROM purchase_items WHERE product_service_id = ? ORDER BY id DESC LIMIT 1",
                           {product_id});
    // A product without a purchase line has no batch to hold the quantity. The answer is false and
    // nothing has been written.
    if (batch.is_null()) return false;
    // COALESCE counts a null remaining quantity as 0; without it null plus a number would stay
    // null and the returned goods would be lost.
    c.exec("UPDATE purchase_items SET remaining_qty = COALESCE(remaining_qty, 0) + ? WHERE id = ?", {quantity, batch});
    // Comes after the batch update because it is told only the product, not the quantity moved.
    update_stock_qty(c, product_id);
    return true;
}

bool restock_from_return(std::int64_t product_id, double quantity) {
    return with_transaction([&](Connection& c) { return restock_from_return(c, product_id, quantity); });
}

// Takes the quantity from the lines of one bill, oldest first, or refuses with false. It looks at
// remaining quantities alone; the draw function used by save_entry also respects what draft
// invoices hold.
bool allocate_return_stock(Connection& c, std::int64_t purchase_id, std::int64_t product_id, double quantity) {
    const Rows lines = c.query(
        "SELECT id, remaining_qty FROM purchase_items WHERE purchase_id = ? AND product_service_id = ? "
        "AND remaining_qty > 0 ORDER BY id",
        {purchase_id, product_id});
    double held = 0;
    for (const auto& l : lines) held += l[1].to_double();
    // Checks the total before the first update, so a refusal leaves every line untouched instead
    // of half drained.
    if (held < quantity) return false;
    double wanted = quantity;
    for (const auto& l : lines) {
        if (wanted <= 0) break;
        // A line gives no more than it holds, so remaining_qty does not drop below 0. With lines
        // of 4 and 6 and a quantity of 7, the first gives 4 and the second gives 3.
        const double take = std::min(l[1].to_double(), wanted);
        c.exec("UPDATE purchase_items SET remaining_qty = remaining_qty - ? WHERE id = ?", {take, l[0]});
        wanted -= take;
    }
    update_stock_qty(c, product_id);
    return true;
}

bool allocate_return_stock(std::int64_t purchase_id, std::int64_t product_id, double quantity) {
    return with_transaction([&](Connection& c) { return allocate_return_stock(c, purchase_id, product_id, quantity); });
}

// Counterpart of allocate_return_stock for putting goods back on the bill. The whole quantity goes
// to the bill's last line of the product, and false means the bill has no such line; another
// bill's batch is not used instead.
bool restock_return_stock(Connection& c, std::int64_t purchase_id, std::int64_t product_id, double quantity) {
    Value line = c.scalar(
        "SELECT id FROM purchase_items WHERE purchase_id = ? AND product_service_id = ? ORDER BY id DESC LIMIT 1",
        {purchase_id, product_id});
    if (line.is_null()) return false;
    c.exec("UPDATE purchase_items SET remaining_qty = COALESCE(remaining_qty, 0) + ? WHERE id = ?", {quantity, line});
    update_stock_qty(c, product_id);
    return true;
}

bool restock_return_stock(std::int64_t purchase_id, std::int64_t product_id, double quantity) {
    return with_transaction([&](Connection& c) { return restock_return_stock(c, purchase_id, product_id, quantity); });
}

// Lists the invoice lines that can be returned, with name, quantity, price and tax rate by
// position. Items that are not products are left out, while a missing product_type counts as a
// product. The rate is read from the product row, not from the invoice line, and becomes 0 when
// gst_applicable is set to something other than 1; null counts as applicable.
Rows fetch_invoice_items_for_return(std::int64_t invoice_id) {
    auto c = get_connection();
    return c.query(
        "SELECT ii.product_service_id, ps.name, ii.quantity, ii.price, "
        "CASE WHEN i.gst_applicable IS NULL OR i.gst_applicable = 1 THEN ps.gst_rate ELSE 0.0 END "
        "FROM invoice_items ii JOIN invoices i ON i.id = ii.invoice_id "
        "JOIN products_services ps ON ps.id = ii.product_service_id "
        "WHERE ii.invoice_id = ? AND UPPER(COALESCE(ps.product_type, 'PRODUCT')) = 'PRODUCT' ORDER BY ii.id",
        {invoice_id});
}

// ---- A return entry with its stock move -----------------------------------------------------------

namespace {

// Guards g_hook, which all threads share. Both the setter and step take it.
std::mutex g_hook_mutex;
ReturnSaveHook g_hook;

// Reports progress to the hook, if one is set. A hook that throws leaves save_entry or
// delete_entry before the commit, so the names and their order matter to whoever sets one.
void step(std::string_view name) {
    ReturnSaveHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        // Copies the hook under the lock and calls it after the lock is released. Calling it while
        // locked would deadlock a hook that itself calls set_return_save_hook, and would make
        // other threads wait for it.
        hook = g_hook;
    }
    if (hook) hook(name);
}

using Takes = std::vector<std::pair<std::int64_t, double>>;

// Plans taking quantity from the batches (id, remaining) in the order given, each giving at
// most what draft invoices leave free in it. ShortStock when the batches hold too little
// altogether, HeldByDrafts when they would suffice but the drafts' part may not be taken.
ReturnSaveOutcome plan_free_draw(Connection& c, const std::vector<std::pair<std::int64_t, double>>& batches,
                                 double quantity, Takes& takes) {
    double held = 0;
    std::vector<std::int64_t> ids;
    for (const auto& [id, remaining] : batches) {
        held += remaining;
        ids.push_back(id);
    }
    // Tested against full remaining quantities, before drafts are considered, so that the two
    // refusals can be told apart.
    if (held < quantity) return ReturnSaveOutcome::ShortStock;
    const auto free = fetch_batches_available(c, ids);
    double wanted = quantity;
    for (const auto& [id, remaining] : batches) {
        if (wanted <= 0) break;
        // Example with remaining 5 and 5, of which 2 and 5 are free: a quantity of 6 takes 2 and
        // then 4. A quantity of 8 takes 2 and 5, leaves 1 wanted and ends as HeldByDrafts, though
        // the batches hold 10.
        const double take = std::min(free.at(id), wanted);
        // A batch fully claimed by drafts gives 0 and gets no entry, which spares draw an update
        // that changes nothing.
        if (take > 0) takes.emplace_back(id, take);
        wanted -= take;
    }
    // On HeldByDrafts the plan in takes is partial and must not be carried out.
    return wanted > 0 ? ReturnSaveOutcome::HeldByDrafts : ReturnSaveOutcome::Saved;
}

// Plans the whole draw first and writes only once the plan covers the full quantity. That is how
// out_of() keeps its promise of refusing without writing.
ReturnSaveOutcome draw(Connection& c, std::int64_t product_id, const std::vector<std::pair<std::int64_t, double>>& batches,
                       double quantity) {
    Takes takes;
    const auto outcome = plan_free_draw(c, batches, quantity, takes);
    if (outcome != ReturnSaveOutcome::Saved) return outcome;
    for (const auto& [id, take] : takes)
        c.exec("UPDATE purchase_items SET remaining_qty = remaining_qty - ? WHERE id = ?", {take, id});
    update_stock_qty(c, product_id);
    return ReturnSaveOutcome::Saved;
}

// The product's batches holding more than 0, in batch order.
std::vector<std::pair<std::int64_t, double>> product_batches(Connection& c, std::int64_t product_id) {
    std::vector<std::pair<std::int64_t, double>> out;
    for (const auto& r : fetch_product_batches(c, product_id))
        out.emplace_back(r[batch_col::ID].to_int(), r[batch_col::REMAINING_QTY].to_double());
    return out;
}

// The bill's lines of the product holding more than 0, oldest line first.
std::vector<std::pair<std::int64_t, double>> bill_batches(Connection& c, std::int64_t purchase_id,
                                                          std::int64_t product_id) {
    std::vector<std::pair<std::int64_t, double>> out;
    for (const auto& r : c.query("SELECT id, remaining_qty FROM purchase_items WHERE purchase_id = ? AND "
                                 "product_service_id = ? AND remaining_qty > 0 ORDER BY id",
                                 {purchase_id, product_id}))
        out.emplace_back(r[0].to_int(), r[1].to_double());
    return out;
}

// How one kind of return moves stock. A sales return brings goods into stock, a purchase
// return sends them out; into() and out_of() move a quantity (> 0) in that direction and
// report a refusal without writing anything.
struct StockMoves {
    // A reference, so the kind must outlive this object; kSales and kPurchase are constants that
    // live as long as the program.
    const ReturnKind& kind;
    bool brings_goods_in;
    ReturnSaveOutcome (*into)(Connection&, std::optional<std::int64_t> document, std::int64_t product, double qty);
    ReturnSaveOutcome (*out_of)(Connection&, std::optional<std::int64_t> document, std::int64_t product, double qty);
};

// Turns the yes or no of restock_from_return into an outcome, so both kinds of return can share it
// for goods that have no bill to go back to.
ReturnSaveOutcome restock_product(Connection& c, std::int64_t product_id, double qty) {
    return restock_from_return(c, product_id, qty) ? ReturnSaveOutcome::Saved : ReturnSaveOutcome::NoBatch;
}

// Sales returns ignore the document in both directions, because an invoice does not name a
// purchase batch. Goods come in on the product's newest batch and, when a return is reduced or
// deleted, are drawn from its batches in the order product_batches gives.
const StockMoves kSalesMoves{
    kSales, true,
    [](Connection& c, std::optional<std::int64_t>, std::int64_t product, double qty) {
        return restock_product(c, product, qty);
    },
    [](Connection& c, std::optional<std::int64_t>, std::int64_t product, double qty) {
        return draw(c, product, product_batches(c, product), qty);
    }};

// Purchase returns follow the bill when there is one: goods leave from that bill's lines and go
// back to that bill, with NoBillLine if it lacks the product. Stock of the same product from other
// bills does not help then, and the result is ShortStock. Without a bill, the product's batches
// are used as for sales.
const StockMoves kPurchaseMoves{
    kPurchase, false,
    [](Connection& c, std::optional<std::int64_t> bill, std::int64_t product, double qty) {
        if (!bill) return restock_product(c, product, qty);
        return restock_return_stock(c, *bill, product, qty) ? ReturnSaveOutcome::Saved : ReturnSaveOutcome::NoBillLine;
    },
    [](Connection& c, std::optional<std::int64_t> bill, std::int64_t product, double qty) {
        return draw(c, product, bill ? bill_batches(c, *bill, product) : product_batches(c, product), qty);
    }};

// Moves stock for a change of the entry's quantity (new minus stored; > 0 is more returned).
ReturnSaveOutcome move_stock(Connection& c, const StockMoves& m, std::optional<std::int64_t> document,
                             std::int64_t product, double change) {
    // An edit that keeps the quantity, such as a new price or reason, needs no batch and so cannot
    // be refused for stock.
    if (change == 0) return ReturnSaveOutcome::Saved;
    // The direction flips when either the sign or the kind flips. For sales, +2 goes in and -2
    // goes out; for purchases, +2 goes out and -2 goes in.
    const bool in = (change > 0) == m.brings_goods_in;
    // Direction is settled by now, so only the size is passed on; into() and out_of() expect a
    // quantity above 0.
    const double qty = change > 0 ? change : -change;
    return in ? m.into(c, document, product, qty) : m.out_of(c, document, product, qty);
}

// What the database holds for a return before a change. When line_id is empty, product_id and
// quantity keep their 0 defaults and mean nothing.
struct StoredEntry {
    std::optional<std::int64_t> document_id;
    std::optional<std::int64_t> line_id;  // none for a header without a line
    std::int64_t product_id = 0;
    double quantity = 0;
};

// Empty only when the header is missing. A header without a line still gives an entry, which
// save_entry turns down as NotFound but delete_entry can remove. Only the first line by id is
// read.
std::optional<StoredEntry> stored_entry(Connection& c, const ReturnKind& k, std::int64_t return_id) {
    auto header = c.query_one(sql_of({"SELECT ", k.document, " FROM ", k.header, " WHERE id = ?"}), {return_id});
    if (!header) return std::nullopt;
    StoredEntry e;
    e.document_id = (*header)[0].opt_int();
    auto line = c.query_one(
        sql_of({"SELECT id, product_service_id, quantity FROM ", k.items, " WHERE return_id = ? ORDER BY id LIMIT 1"}),
        {return_id});
    if (line) {
        e.line_id = (*line)[0].to_int();
        e.product_id = (*line)[1].to_int();
        e.quantity = (*line)[2].to_double();
    }
    return e;
}

// Creates an entry, or edits it when return_id is set, in the order stock, header, line, commit.
// Business refusals come back in result.outcome, and each such path returns before the commit, so
// no part of the entry is kept.
ReturnSaveResult save_entry(Connection& c, const StockMoves& m, const ReturnEntry& e) {
    const ReturnKind& k = m.kind;
    // Inside a caller's transaction a savepoint undoes the stock move when the header fails.
    Transaction tx(c, Transaction::Nested::Savepoint);
    ReturnSaveResult result;
    std::optional<StoredEntry> stored;
    if (e.return_id) {
        stored = stored_entry(c, k, *e.return_id);
        if (!stored || !stored->line_id) {
            result.outcome = ReturnSaveOutcome::NotFound;
            return result;
        }
    }
    // On an edit the stored document and product win over those in the entry, because the update
    // statements do not change these columns. Using the entry's values would move stock of a
    // different bill or product than the one the return was booked against.
    const auto document = stored ? stored->document_id : e.document_id;
    const auto product = stored ? stored->product_id : e.product_id;
    // Only the difference is moved. Stored 5 and now 3 gives -2: a sales return draws 2 out again,
    // a purchase return puts 2 back. A new entry has nothing stored, so its full quantity moves.
    result.outcome = move_stock(c, m, document, product, e.quantity - (stored ? stored->quantity : 0.0));
    if (result.outcome != ReturnSaveOutcome::Saved) return result;
    step("stock");

    // Must stay the same formula as in add_return_item and update_return_item. The entry has one
    // line, so the header totals equal that line's: 2 at 250 with rate 18 gives 500, 90 and 590 in
    // both places.
    const double amount = e.quantity * e.price;
    const double tax = amount * e.tax_rate / 100.0;
    if (stored) {
        result.return_id = *e.return_id;
        update_return(c, k, result.return_id, amount, tax, amount + tax, e.return_type, e.reason, e.return_date,
                      e.payment_mode, e.bank_account_id);
        step("header");
        update_return_item(c, k, *stored->line_id, e.quantity, e.price, e.tax_rate);
    } else {
        result.return_id = create_return(c, k, e.business_id, e.party_name, e.return_date, amount, tax, amount + tax,
                                         e.document_id, e.payment_mode, e.bank_account_id, e.return_type, e.reason);
        // Without a usable id the line could not be attached. Returning here skips the commit, so
        // the stock move made above is undone as well, and the id is reset to 0 so that the caller
        // does not take it for a real one.
        if (result.return_id <= 0) {
            result.outcome = ReturnSaveOutcome::HeaderNotCreated;
            result.return_id = 0;
            return result;
        }
        step("header");
        add_return_item(c, k, result.return_id, product, e.quantity, e.price, e.tax_rate);
    }
    step("line");
    // Called before the real commit, so a hook that throws at this point still prevents the whole
    // save.
    step("commit");
    tx.commit();
    return result;
}

// Reverses the stock move of a return and then deletes its rows in one transaction. If the
// reversal is refused, the return stays in place.
ReturnSaveOutcome delete_entry(Connection& c, const StockMoves& m, std::int64_t return_id) {
    Transaction tx(c);
    const auto stored = stored_entry(c, m.kind, return_id);
    if (!stored) return ReturnSaveOutcome::NotFound;
    // A header without a line moved no quantity that could be read back, so it is deleted without
    // a stock move.
    if (stored->line_id) {
        // Deleting is a change from the stored quantity to 0, hence the minus sign. Deleting a
        // sales return of 4 takes 4 out of stock and may end as ShortStock or HeldByDrafts if
        // those goods are sold or reserved; deleting a purchase return of 4 puts 4 back.
        const auto outcome = move_stock(c, m, stored->document_id, stored->product_id, -stored->quantity);
        if (outcome != ReturnSaveOutcome::Saved) return outcome;
    }
    step("stock");
    delete_return(c, m.kind, return_id);
    step("deleted");
    step("commit");
    tx.commit();
    return ReturnSaveOutcome::Saved;
}

}  // namespace

// Replaces the hook for the whole process; an empty one switches reporting off. As step reads it
// afresh each time, a save already running on another thread can pick up the new hook halfway.
void set_return_save_hook(ReturnSaveHook hook) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_hook = std::move(hook);
}

ReturnSaveResult save_sales_return(Connection& c, const ReturnEntry& entry) { return save_entry(c, kSalesMoves, entry); }

// Uses a plain connection rather than with_transaction, since save_entry opens and commits its own
// transaction.
ReturnSaveResult save_sales_return(const ReturnEntry& entry) {
    auto c = get_connection();
    return save_sales_return(c, entry);
}

ReturnSaveResult save_purchase_return(Connection& c, const ReturnEntry& entry) {
    return save_entry(c, kPurchaseMoves, entry);
}

ReturnSaveResult save_purchase_return(const ReturnEntry& entry) {
    auto c = get_connection();
    return save_purchase_return(c, entry);
}

ReturnSaveOutcome delete_sales_return_entry(Connection& c, std::int64_t return_id) {
    return delete_entry(c, kSalesMoves, return_id);
}

// The outcome has to be checked: a refusal comes back as a value, not as an exception, and means
// the return still exists.
ReturnSaveOutcome delete_sales_return_entry(std::int64_t return_id) {
    auto c = get_connection();
    return delete_sales_return_entry(c, return_id);
}

ReturnSaveOutcome delete_purchase_return_entry(Connection& c, std::int64_t return_id) {
    return delete_entry(c, kPurchaseMoves, return_id);
}

ReturnSaveOutcome delete_purchase_return_entry(std::int64_t return_id) {
    auto c = get_connection();
    return delete_purchase_return_entry(c, return_id);
}

}  // namespace db
