// Stock batches and their allocation.
#include "db/stock.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "db/masters.h"

namespace db {

namespace {

// Batch order: dated batches by expiry, then undated ones (null and '' alike), ties by id.
constexpr const char* kBatchOrder =
    "CASE WHEN COALESCE(expiry_date, '') = '' THEN 1 ELSE 0 END, "
    "CASE WHEN COALESCE(expiry_date, '') = '' THEN NULL ELSE expiry_date END, id";

bool product_has_expiry(Connection& c, std::int64_t product_id) {
    Value v = c.scalar("SELECT has_expiry FROM products_services WHERE id = ?", {product_id});
    // The flag reads as null both for a product whose flag is null and for an id with no row, and
    // either way the expiry filter is applied. Only a stored 0 switches it off.
    return v.is_null() || v.to_int() != 0;
}

// The usable batches (id, remaining_qty, ...) of a product holding more than 0, in batch order.
Rows usable_batches(Connection& c, std::int64_t product_id, const std::optional<std::string>& today,
                    const char* columns) {
    // columns goes into the SQL text as it is, so it must be a fixed list written in this file and
    // never input. Callers read the row by position, so the order they name here is the order they
    // index.
    std::string sql = std::string("SELECT ") + columns +
                      " FROM purchase_items WHERE product_service_id = ? AND remaining_qty > 0";
    // The parameters are bound by position: the product id belongs to the first placeholder, and
    // the date may only be added after it, together with its own clause.
    Params params{product_id};
    if (today && product_has_expiry(c, product_id)) {
        // The dates compare as text, which matches calendar order only for YYYY-MM-DD. With today
        // = 2024-05-10, a batch dated 2024-05-10 stays, one dated 2024-05-09 drops out, and an
        // undated one stays through the first half of the condition.
        sql += " AND (COALESCE(expiry_date, '') = '' OR expiry_date >= ?)";
        params.emplace_back(*today);
    }
    sql += " ORDER BY ";
    sql += kBatchOrder;
    return c.query(sql, params);
}

// Calls f(marks, params) once per chunk of ids, marks being "(?, ?, ...)" for the chunk's
// params; chunks stay well under SQLite's limit on bound parameters.
template <typename F>
void for_id_chunks(const std::vector<std::int64_t>& ids, F&& f) {
    // 1200 ids give calls with 500, 500 and 200 marks. The rest of the limit leaves callers room
    // to append parameters of their own after the ids.
    constexpr size_t kChunk = 500;
    // An empty id list never enters the loop, so f is not called and no statement with an empty
    // "()" is built.
    for (size_t from = 0; from < ids.size(); from += kChunk) {
        const size_t n = std::min(kChunk, ids.size() - from);
        std::string marks = "(";
        Params params;
        for (size_t i = 0; i < n; ++i) {
            marks += i ? ", ?" : "?";
            params.emplace_back(ids[from + i]);
        }
        marks += ")";
        f(marks, params);
    }
}

}  // namespace

Rows fetch_product_batches(Connection& c, std::int64_t product_id, const std::optional<std::string>& today) {
    // This column list must keep the order of the batch_col constants in the header, because
    // readers of these rows index by them.
    return usable_batches(c, product_id, today, "id, batch_no, expiry_date, remaining_qty, sell_price, price");
}

Rows fetch_product_batches(std::int64_t product_id, const std::optional<std::string>& today) {
    auto c = get_connection();
    return fetch_product_batches(c, product_id, today);
}

double get_available_stock(Connection& c, std::int64_t product_id, const std::optional<std::string>& today) {
    double sum = 0;
    // The query asks for a single column, so the quantity is at index 0 here, not at
    // batch_col::REMAINING_QTY.
    for (const auto& r : usable_batches(c, product_id, today, "remaining_qty")) sum += r[0].to_double();
    return sum;
}

double get_available_stock(std::int64_t product_id, const std::optional<std::string>& today) {
    auto c = get_connection();
    return get_available_stock(c, product_id, today);
}

double fetch_batch_remaining(Connection& c, std::int64_t batch_id) {
    return c.scalar("SELECT remaining_qty FROM purchase_items WHERE id = ?", {batch_id}).to_double();
}

double fetch_batch_remaining(std::int64_t batch_id) {
    auto c = get_connection();
    return fetch_batch_remaining(c, batch_id);
}

// Draft lines are not deducted from remaining_qty, so they are subtracted at read time. With 10
// remaining and drafts of 4 and 3, the result is 3; when the draft of 3 is the excluded one, it is
// 6, which lets an invoice being edited reuse its own reservation. The excluded id is bound twice,
// once for the null test that turns the exclusion off and once for the comparison.
double fetch_batch_available(Connection& c, std::int64_t batch_id, std::optional<std::int64_t> exclude_invoice_id) {
    const double remaining = fetch_batch_remaining(c, batch_id);
    const double reserved =
        c.scalar(
             "SELECT COALESCE(SUM(ii.quantity), 0) FROM invoice_items ii JOIN invoices i ON i.id = ii.invoice_id "
             "WHERE ii.purchase_item_id = ? AND i.status = 'DRAFT' AND (? IS NULL OR i.id <> ?)",
             {batch_id, exclude_invoice_id, exclude_invoice_id})
            .to_double();
    // Drafts can reserve more than the batch holds: 5 remaining against 8 reserved gives 0, not
    // -3.
    return std::max(0.0, remaining - reserved);
}

double fetch_batch_available(std::int64_t batch_id, std::optional<std::int64_t> exclude_invoice_id) {
    auto c = get_connection();
    return fetch_batch_available(c, batch_id, exclude_invoice_id);
}

std::map<std::int64_t, double> fetch_batches_available(Connection& c, const std::vector<std::int64_t>& batch_ids,
                                                       std::optional<std::int64_t> exclude_invoice_id) {
    std::map<std::int64_t, double> remaining;
    std::map<std::int64_t, double> reserved;
    // Seeding every id with 0 keeps missing batches in the result, since the query below returns
    // no row for them. Repeated ids collapse into one key, and because both queries assign instead
    // of adding, a repeat that lands in another chunk does not count twice.
    for (auto id : batch_ids) remaining.emplace(id, 0.0);
    for_id_chunks(batch_ids, [&](const std::string& marks, const Params& ids) {
        for (const auto& r : c.query("SELECT id, remaining_qty FROM purchase_items WHERE id IN " + marks, ids))
            remaining[r[0].to_int()] = r[1].to_double();
        // The lines of each batch through the batch index, in stored order, summed by SQLite
        // as the single-batch query sums them.
        Params params = ids;
        // Appended after the chunk's ids because the two exclusion placeholders follow the IN list
        // in the statement.
        params.emplace_back(exclude_invoice_id);
        params.emplace_back(exclude_invoice_id);
        for (const auto& r :
             c.query("SELECT ii.purchase_item_id, SUM(ii.quantity) FROM invoice_items ii "
                     "CROSS JOIN invoices i ON i.id = ii.invoice_id WHERE ii.purchase_item_id IN " + marks + " "
                     "AND i.status = 'DRAFT' AND (? IS NULL OR i.id <> ?) GROUP BY ii.purchase_item_id",
                     params))
            reserved[r[0].to_int()] = r[1].to_double();
    });
    // reserved[id] creates a 0 entry for a batch without draft lines, so its full remaining
    // quantity stays free. This has to wait until all chunks have been read.
    for (auto& [id, free] : remaining) free = std::max(0.0, free - reserved[id]);
    return remaining;
}

std::map<std::int64_t, double> fetch_batches_available(const std::vector<std::int64_t>& batch_ids,
                                                       std::optional<std::int64_t> exclude_invoice_id) {
    if (batch_ids.empty()) return {};
    auto c = get_connection();
    return fetch_batches_available(c, batch_ids, exclude_invoice_id);
}

double fetch_reserved_draft_qty(Connection& c, std::int64_t product_id) {
    // Matches the product on the invoice line instead of a batch, so draft lines that name no
    // batch are counted too.
    return c
        .scalar(
            "SELECT COALESCE(SUM(ii.quantity), 0) FROM invoice_items ii JOIN invoices i ON i.id = ii.invoice_id "
            "WHERE ii.product_service_id = ? AND UPPER(i.status) = 'DRAFT'",
            {product_id})
        .to_double();
}

double fetch_reserved_draft_qty(std::int64_t product_id) {
    auto c = get_connection();
    return fetch_reserved_draft_qty(c, product_id);
}

bool allocate_stock_from_batch(Connection& c, std::int64_t batch_id, double quantity) {
    auto row = c.query_one("SELECT product_service_id, remaining_qty FROM purchase_items WHERE id = ?", {batch_id});
    // A batch holding exactly the quantity passes and ends at 0. The check and the update are
    // separate statements, so the caller's transaction has to span both for the checked quantity
    // to still hold when it is drawn.
    if (!row || (*row)[1].is_null() || (*row)[1].to_double() < quantity) return false;
    c.exec("UPDATE purchase_items SET remaining_qty = remaining_qty - ? WHERE id = ?", {quantity, batch_id});
    update_stock_qty(c, (*row)[0].to_int());
    return true;
}

bool allocate_stock_from_batch(std::int64_t batch_id, double quantity) {
    auto c = get_connection();
    Transaction tx(c);
    const bool ok = allocate_stock_from_batch(c, batch_id, quantity);
    // Committing after a refusal is harmless, because the overload returns false before its first
    // write.
    tx.commit();
    return ok;
}

bool allocate_stock(Connection& c, std::int64_t product_id, double quantity, const std::optional<std::string>& today) {
    // Plan the whole draw first so that a shortage writes nothing, even inside a caller's transaction.
    std::vector<std::pair<std::int64_t, double>> takes;
    double wanted = quantity;
    // Batches of 3, 5 and 4 with 6 wanted plan 3 from the first and 3 from the second; the third
    // is never reached. The list holds only batch ids and amounts, so nothing is written until the
    // total is known to suffice.
    for (const auto& r : usable_batches(c, product_id, today, "id, remaining_qty")) {
        if (wanted <= 0) break;
        const double take = std::min(r[1].to_double(), wanted);
        takes.emplace_back(r[0].to_int(), take);
        wanted -= take;
    }
    // A quantity of 0 or less plans no takes and counts as success; the product total is still
    // rewritten below.
    if (wanted > 0) return false;
    for (const auto& [id, take] : takes)
        c.exec("UPDATE purchase_items SET remaining_qty = remaining_qty - ? WHERE id = ?", {take, id});
    update_stock_qty(c, product_id);
    return true;
}

bool allocate_stock(std::int64_t product_id, double quantity, const std::optional<std::string>& today) {
    auto c = get_connection();
    Transaction tx(c);
    const bool ok = allocate_stock(c, product_id, quantity, today);
    tx.commit();
    return ok;
}

// Sums the batch rows as they stand now, so it must run after the remaining quantities have been
// written, on the same connection. It recomputes the total instead of adjusting it, so calling it
// again does no harm.
void update_stock_qty(Connection& c, std::int64_t product_id) {
    c.exec(
        "UPDATE products_services SET stock_qty = "
        "(SELECT COALESCE(SUM(remaining_qty), 0) FROM purchase_items WHERE product_service_id = ?) WHERE id = ?",
        {product_id, product_id});
    invalidate_products_cache_on_commit(c);
}

void update_stock_qty(Connection& c, const std::vector<std::int64_t>& product_ids) {
    if (product_ids.empty()) return;
    std::vector<std::int64_t> ids = product_ids;
    // unique only drops neighbouring repeats, hence the sort. Without this step a product repeated
    // across two chunks would be recalculated twice.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Each product's batches through the product index, in stored order: the same sum, added
    // in the same order, as the single-product statement.
    for_id_chunks(ids, [&c](const std::string& marks, const Params& params) {
        // The inner query refers to the id of the row being updated, so each product in the IN
        // list gets its own sum, or 0 without batches.
        c.exec("UPDATE products_services SET stock_qty = (SELECT COALESCE(SUM(remaining_qty), 0) FROM purchase_items "
               "WHERE product_service_id = products_services.id) WHERE id IN " + marks,
               params);
    });
    invalidate_products_cache_on_commit(c);
}

// Works in two passes, check then draw, so a refusal needs no undo. The map holds each batch once,
// so comparing its quantity with the stored remainder covers everything asked of that batch.
std::optional<std::int64_t> allocate_stock_from_batches(Connection& c, const std::map<std::int64_t, double>& quantities) {
    std::vector<std::int64_t> ids;
    ids.reserve(quantities.size());
    for (const auto& [id, qty] : quantities) ids.push_back(id);
    std::map<std::int64_t, Row> found;  // id -> (id, product, remaining)
    for_id_chunks(ids, [&](const std::string& marks, const Params& params) {
        // r is a non-const reference so that the row can be moved into the map. The key is read
        // before the move takes place, since std::move by itself is only a cast.
        for (auto& r : c.query("SELECT id, product_service_id, remaining_qty FROM purchase_items WHERE id IN " + marks,
                               params))
            found.emplace(r[0].to_int(), std::move(r));
    });
    // Checked in batch-id order before anything is written.
    for (const auto& [id, qty] : quantities) {
        const auto it = found.find(id);
        // The map runs in ascending id order, so the lowest failing id is reported. Asking {4: 2,
        // 7: 9} when batch 7 holds 5 returns 7, and batch 4 keeps its stock.
        if (it == found.end() || it->second[2].is_null() || it->second[2].to_double() < qty) return id;
    }
    std::vector<std::int64_t> products;
    products.reserve(quantities.size());
    for (const auto& [id, qty] : quantities) {
        c.exec("UPDATE purchase_items SET remaining_qty = remaining_qty - ? WHERE id = ?", {qty, id});
        // at() cannot fail here, as the check pass returned for any id that was not found. Several
        // batches of one product push it repeatedly; update_stock_qty removes the repeats.
        products.push_back(found.at(id)[1].to_int());
    }
    update_stock_qty(c, products);
    return std::nullopt;
}

void update_stock_qty(std::int64_t product_id) {
    auto c = get_connection();
    Transaction tx(c);
    update_stock_qty(c, product_id);
    tx.commit();
}

namespace {

// Per-product sums of a grouped query (product id, SUM) as doubles; a product without rows is absent.
std::map<std::int64_t, double> sums_by_product(Connection& c, const char* sql) {
    std::map<std::int64_t, double> sums;
    for (const auto& r : c.query(sql)) sums[r[0].to_int()] = r[1].to_double();
    return sums;
}

double sum_of(const std::map<std::int64_t, double>& sums, std::int64_t product_id) {
    const auto it = sums.find(product_id);
    // Looks up with find because a product without purchases, sales or returns has no group in the
    // query result and must count as 0.
    return it == sums.end() ? 0.0 : it->second;
}

}  // namespace

void recalc_remaining_qty(Connection& c) {
    // One grouped pass per table instead of a look-up per product. The tables are read in
    // stored order (NOT INDEXED: walking the product index would fetch every row out of
    // order, several times slower), and SQLite's grouping feeds each group its rows in that
    // order, so every sum adds the same values in the same order as a per-product query
    // would. The invoice lines stay the outer loop (CROSS JOIN) so they are visited in stored
    // order too.
    const auto purchased =
        sums_by_product(c, "SELECT product_service_id, SUM(quantity) FROM purchase_items NOT INDEXED GROUP BY product_service_id");
    // Only paid and status-less invoices reduce stock here; drafts are left out, in line with
    // fetch_batch_available treating them as reservations.
    const auto sold = sums_by_product(
        c,
        "SELECT ii.product_service_id, SUM(ii.quantity) FROM invoice_items ii NOT INDEXED CROSS JOIN invoices i "
        "ON i.id = ii.invoice_id WHERE i.status IS NULL OR i.status = 'PAID' GROUP BY ii.product_service_id");
    const auto to_vendors = sums_by_product(
        c, "SELECT product_service_id, SUM(quantity) FROM purchase_return_items NOT INDEXED GROUP BY product_service_id");
    const auto from_customers = sums_by_product(
        c, "SELECT product_service_id, SUM(quantity) FROM sales_return_items NOT INDEXED GROUP BY product_service_id");

    // Every batch, product by product in batch order; only batches whose quantity changes are written.
    const Rows batches =
        c.query(std::string("SELECT product_service_id, id, quantity, remaining_qty FROM purchase_items NOT INDEXED "
                            "ORDER BY product_service_id, ") +
                kBatchOrder);
    // Starts empty, so the first row always counts as a new product and sets left. The sort by
    // product keeps each product's batches together; without it, left would be reset in the middle
    // of a product.
    std::optional<std::int64_t> product;
    double left = 0;
    for (const auto& b : batches) {
        const std::int64_t pid = b[0].to_int();
        if (pid != product) {
            product = pid;
            // The stock the documents account for. Purchases of 10 and 10, 12 sold, 1 returned to
            // the vendor and 2 returned by customers leave 9, so the first batch gets 9 and the
            // second 0. It uses purchased quantities, not the current remaining ones, so a
            // repeated rebuild gives the same result. Selling more than was bought counts as 0.
            left = std::max(0.0, sum_of(purchased, pid) - sum_of(sold, pid) - sum_of(to_vendors, pid) +
                                     sum_of(from_customers, pid));
        }
        const double give = std::min(b[2].to_double(), left);
        left -= give;
        // A null or other non-real value is rewritten even if it reads as the same number, so that
        // the column ends up holding a real.
        if (b[3].is_real() && b[3].to_double() == give) continue;
        c.exec("UPDATE purchase_items SET remaining_qty = ? WHERE id = ?", {give, b[1]});
    }

    // Every product's total, 0 for products without batches; unchanged totals are left alone.
    const auto totals = sums_by_product(
        c, "SELECT product_service_id, SUM(remaining_qty) FROM purchase_items NOT INDEXED GROUP BY product_service_id");
    // totals was queried after the batch loop, so it already contains the quantities written
    // there. Moving that query up would store outdated totals.
    for (const auto& p : c.query("SELECT id, stock_qty FROM products_services")) {
        const double total = sum_of(totals, p[0].to_int());
        if (p[1].is_real() && p[1].to_double() == total) continue;
        c.exec("UPDATE products_services SET stock_qty = ? WHERE id = ?", {total, p[0]});
    }
    invalidate_products_cache_on_commit(c);
}

void recalc_remaining_qty() {
    auto c = get_connection();
    // One transaction covers the whole rebuild, so batches and product totals become visible
    // together.
    Transaction tx(c);
    recalc_remaining_qty(c);
    tx.commit();
}

std::optional<std::string> find_matching_batch(Connection& c, std::int64_t product_id,
                                               const std::optional<std::string>& expiry_date, double sell_price,
                                               double purchase_price) {
    // Wrapping both sides in COALESCE lets a null expiry match an empty one, which a plain = would
    // not do in SQL. Prices must be exactly equal; there is no tolerance.
    auto row = c.query_one(
        "SELECT batch_no FROM purchase_items WHERE product_service_id = ? "
        "AND COALESCE(expiry_date, '') = COALESCE(?, '') AND COALESCE(sell_price, 0) = ? AND COALESCE(price, 0) = ? "
        "ORDER BY id DESC LIMIT 1",
        {product_id, expiry_date, sell_price, purchase_price});
    if (!row) return std::nullopt;
    return (*row)[0].opt_text();
}

std::optional<std::string> MatchingBatches::find(std::int64_t product_id, const std::optional<std::string>& expiry_date,
                                                  double sell_price, double purchase_price) {
    auto it = newest_first_.find(product_id);
    // An entry with an empty list means the product is known to have no batches, which is what
    // add_new_product stores; only an absent entry triggers the query. Once loaded, a list is not
    // refreshed, so batches written later stay unseen by this object.
    if (it == newest_first_.end()) {
        std::vector<Batch> batches;
        // SQLite compares a REAL column's text that is no number with a number as unequal.
        const auto number = [](const Value& v) {
            // NaN equals nothing, not even another NaN, so such a batch fails the price comparison
            // below, whatever price is asked for.
            return v.is_text() ? std::numeric_limits<double>::quiet_NaN() : v.to_double();
        };
        for (const auto& r : c_.query("SELECT COALESCE(expiry_date, ''), COALESCE(sell_price, 0), COALESCE(price, 0), "
                                      "batch_no FROM purchase_items WHERE product_service_id = ? ORDER BY id DESC",
                                      {product_id}))
            batches.push_back(Batch{r[0].to_text(), number(r[1]), number(r[2]), r[3].opt_text()});
        it = newest_first_.emplace(product_id, std::move(batches)).first;
    }
    const std::string expiry = expiry_date.value_or("");
    // The list was read by descending id, so the first hit is the newest match, the same row that
    // ORDER BY id DESC LIMIT 1 picks in find_matching_batch.
    for (const Batch& b : it->second)
        if (b.expiry == expiry && b.sell_price == sell_price && b.price == purchase_price) return b.batch_no;
    return std::nullopt;
}

std::optional<std::string> find_matching_batch(std::int64_t product_id, const std::optional<std::string>& expiry_date,
                                               double sell_price, double purchase_price) {
    auto c = get_connection();
    return find_matching_batch(c, product_id, expiry_date, sell_price, purchase_price);
}

}  // namespace db
