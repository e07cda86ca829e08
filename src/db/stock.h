// Stock batches: every purchase line is a batch with a remaining quantity. Batch order,
// the expiry filter, free quantity after draft reservations, drawing stock, the product
// stock total and the rebuild of all remaining quantities from the documents.
//
// Batch order, wherever batches of one product are listed, drawn or rebuilt: dated batches
// by expiry (YYYY-MM-DD text, earliest first), then batches without expiry (null or empty
// text), ties by batch id ascending.
//
// `today`: when given and the product has the expiry flag (a missing product or a null flag
// counts as having it), batches that expired before that day are not usable; a batch
// expiring on the day itself is. Without a date every batch is usable. Pages that sell pass
// db::today_iso(); stock taken back out for a sales return passes nothing.
//
// Every writing operation comes in two forms: the public one opens its own connection and
// commits; the overload taking a Connection& first runs inside the caller's transaction.
// Writes that change remaining quantities also rewrite the product's stock_qty in the same
// transaction and clear the products cache (again after the commit in the public forms).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.h"

namespace db {

// A batch row.
namespace batch_col {
inline constexpr std::size_t ID = 0, BATCH_NO = 1, EXPIRY_DATE = 2, REMAINING_QTY = 3, SELL_PRICE = 4, PRICE = 5,
                             COUNT = 6;
}
// Batch rows of the product's batches holding more than 0, in batch order, filtered by expiry as described above.
Rows fetch_product_batches(std::int64_t product_id, const std::optional<std::string>& today = std::nullopt);
Rows fetch_product_batches(Connection& c, std::int64_t product_id,
                           const std::optional<std::string>& today = std::nullopt);

// Sum of remaining_qty over the batches fetch_product_batches lists; 0 when none.
double get_available_stock(std::int64_t product_id, const std::optional<std::string>& today = std::nullopt);
double get_available_stock(Connection& c, std::int64_t product_id,
                           const std::optional<std::string>& today = std::nullopt);

// The batch's remaining_qty; 0 for a missing batch or a null quantity.
double fetch_batch_remaining(std::int64_t batch_id);
double fetch_batch_remaining(Connection& c, std::int64_t batch_id);

// remaining_qty less what DRAFT invoices (other than exclude_invoice_id) reserve in the
// batch; never below 0.
double fetch_batch_available(std::int64_t batch_id, std::optional<std::int64_t> exclude_invoice_id = std::nullopt);
double fetch_batch_available(Connection& c, std::int64_t batch_id,
                             std::optional<std::int64_t> exclude_invoice_id = std::nullopt);

// fetch_batch_available for several batches at once: every given id maps to its free quantity
// (0 for a missing batch). One pass over the invoice lines for all of them, where the
// single-batch form needs one pass per batch.
std::map<std::int64_t, double> fetch_batches_available(const std::vector<std::int64_t>& batch_ids,
                                                       std::optional<std::int64_t> exclude_invoice_id = std::nullopt);
std::map<std::int64_t, double> fetch_batches_available(Connection& c, const std::vector<std::int64_t>& batch_ids,
                                                       std::optional<std::int64_t> exclude_invoice_id = std::nullopt);

// Sum of the quantities of the product's lines on draft invoices (status in any case), all batches.
double fetch_reserved_draft_qty(std::int64_t product_id);
double fetch_reserved_draft_qty(Connection& c, std::int64_t product_id);

// Takes the whole quantity from one batch; false and nothing changed when the batch is
// missing, its remaining quantity is null, or it holds less.
bool allocate_stock_from_batch(std::int64_t batch_id, double quantity);
bool allocate_stock_from_batch(Connection& c, std::int64_t batch_id, double quantity);

// Takes the quantity from the product's usable batches in batch order; false and nothing
// changed when together they hold too little. Draft reservations are not considered.
bool allocate_stock(std::int64_t product_id, double quantity, const std::optional<std::string>& today = std::nullopt);
bool allocate_stock(Connection& c, std::int64_t product_id, double quantity,
                    const std::optional<std::string>& today = std::nullopt);

// Sets the product's stock_qty to the sum of its batches' remaining quantities (0 without
// batches) and clears the whole products cache.
void update_stock_qty(std::int64_t product_id);
void update_stock_qty(Connection& c, std::int64_t product_id);
// The same for several products in one statement (each product once, whatever the repeats;
// nothing at all for none):
// what a save that changed many batches runs once, instead of once per line.
void update_stock_qty(Connection& c, const std::vector<std::int64_t>& product_ids);

// Takes each batch's quantity from it, all or nothing: when a batch is missing, its remaining
// quantity null, or it holds less than asked, that batch's id is returned and nothing is
// changed. Otherwise the quantities are drawn and the products' stock totals rewritten once,
// together. The batches are read in one statement.
std::optional<std::int64_t> allocate_stock_from_batches(Connection& c, const std::map<std::int64_t, double>& quantities);

// Rebuilds every batch's remaining quantity from purchases, paid (or status-less) sales and
// both kinds of returns, filling the earliest batches first; then every product's stock_qty.
void recalc_remaining_qty();
void recalc_remaining_qty(Connection& c);

// batch_no of the newest batch (highest id) of the product with the same expiry (null and
// empty text equal), sell price and purchase price (null counts as 0); none when no batch matches.
std::optional<std::string> find_matching_batch(std::int64_t product_id, const std::optional<std::string>& expiry_date,
                                               double sell_price, double purchase_price);
std::optional<std::string> find_matching_batch(Connection& c, std::int64_t product_id,
                                               const std::optional<std::string>& expiry_date, double sell_price,
                                               double purchase_price);

// find_matching_batch for many look-ups while the batches do not change (an import reading
// its rows before it writes any): each product's batches are read once, at its first look-up,
// and matched in memory with the same rules.
class MatchingBatches {
public:
    explicit MatchingBatches(Connection& c) : c_(c) {}
    std::optional<std::string> find(std::int64_t product_id, const std::optional<std::string>& expiry_date,
                                    double sell_price, double purchase_price);
    // A product the caller has just created: it has no batches, so nothing is read for it.
    void add_new_product(std::int64_t product_id) { newest_first_.try_emplace(product_id); }

private:
    struct Batch {
        std::string expiry;  // null read as ""
        double sell_price;   // null read as 0; a text that is no number matches nothing (NaN)
        double price;
        std::optional<std::string> batch_no;
    };
    Connection& c_;
    std::unordered_map<std::int64_t, std::vector<Batch>> newest_first_;
};

}  // namespace db
