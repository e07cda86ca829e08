// Purchase bills (purchases) and their lines (purchase_items); every line is a stock batch
// whose remaining quantity starts at the quantity bought.
//
// Rows are read by the named positions declared beside each fetch.
//
// A line is untouched while remaining_qty >= quantity (null counts as 0); a purchase may be
// deleted, and its lines replaced, only while every line is untouched (can_delete_purchase,
// asked by the callers). Neither is allowed while draft invoices still reserve stock in the
// purchase's batches: delete_purchase and delete_purchase_items then throw db::Error. Units
// customers returned into its batches stay in stock through either (keep_returned_units).
//
// Writing operations come in two forms: the public one opens its own connection and
// commits; the overload taking a Connection& first runs inside the caller's transaction.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

namespace db {

// sell_price / price of the product's latest purchase line (latest purchase date, then
// highest line id); 0 when there is none or the value is missing.
double fetch_latest_sell_price(std::int64_t product_id);
double fetch_latest_purchase_price(std::int64_t product_id);

// Inserts a purchase header and returns its id.
std::int64_t create_purchase(std::int64_t business_id, const std::string& vendor_name,
                             const std::string& purchase_date, const std::string& status, int credit_days,
                             const std::optional<std::string>& due_date, double discount_percent, double subtotal,
                             double tax_total, double discount_amount, double total_amount,
                             const std::optional<std::string>& payment_mode = std::nullopt,
                             std::optional<std::int64_t> bank_account_id = std::nullopt,
                             std::optional<std::int64_t> party_id = std::nullopt);
std::int64_t create_purchase(Connection& c, std::int64_t business_id, const std::string& vendor_name,
                             const std::string& purchase_date, const std::string& status, int credit_days,
                             const std::optional<std::string>& due_date, double discount_percent, double subtotal,
                             double tax_total, double discount_amount, double total_amount,
                             const std::optional<std::string>& payment_mode = std::nullopt,
                             std::optional<std::int64_t> bank_account_id = std::nullopt,
                             std::optional<std::int64_t> party_id = std::nullopt);

// Stores a line with remaining_qty = quantity (figures as given) and rewrites the product's
// stock total; returns the new batch id. insert_purchase_item stores the line alone, for a
// save that rewrites all its products' totals once at the end (update_stock_qty of the ids).
std::int64_t add_purchase_item(std::int64_t purchase_id, std::int64_t product_id, double quantity, double price,
                               double sell_price, double tax_rate, double amount, double tax_amount, double total,
                               const std::string& batch_no, const std::string& expiry_date);
std::int64_t add_purchase_item(Connection& c, std::int64_t purchase_id, std::int64_t product_id, double quantity,
                               double price, double sell_price, double tax_rate, double amount, double tax_amount,
                               double total, const std::string& batch_no, const std::string& expiry_date);
std::int64_t insert_purchase_item(Connection& c, std::int64_t purchase_id, std::int64_t product_id, double quantity,
                                  double price, double sell_price, double tax_rate, double amount, double tax_amount,
                                  double total, const std::string& batch_no, const std::string& expiry_date);

// Newest id first; the sell total is the sum of quantity x sell_price over the lines (0 without lines).
namespace purchase_list_col {
inline constexpr std::size_t ID = 0, BUSINESS_NAME = 1, VENDOR_NAME = 2, PURCHASE_DATE = 3, TOTAL_AMOUNT = 4,
                             STATUS = 5, DUE_DATE = 6, SELL_TOTAL = 7, COUNT = 8;
}
Rows fetch_purchases();
namespace purchase_detail_col {
inline constexpr std::size_t BUSINESS_ID = 0, VENDOR_NAME = 1, PURCHASE_DATE = 2, STATUS = 3, CREDIT_DAYS = 4,
                             DUE_DATE = 5, DISCOUNT_PERCENT = 6, PAYMENT_MODE = 7, BANK_ACCOUNT_ID = 8, COUNT = 9;
}
std::optional<Row> fetch_purchase_detail(std::int64_t purchase_id);

// Rewrites the fourteen header values. The public form retries on a locked database: at
// most 6 attempts, each on a fresh connection, waiting 0.3 s after the first failure and
// twice as long after each further one; other errors, and a lock on the last attempt, are
// thrown. The internal form makes one attempt inside the caller's transaction.
void update_purchase_header(std::int64_t purchase_id, std::int64_t business_id, const std::string& vendor_name,
                            const std::string& purchase_date, const std::string& status, int credit_days,
                            const std::optional<std::string>& due_date, double discount_percent, double subtotal,
                            double tax_total, double discount_amount, double total_amount,
                            const std::optional<std::string>& payment_mode, std::optional<std::int64_t> bank_account_id,
                            std::optional<std::int64_t> party_id = std::nullopt);
void update_purchase_header(Connection& c, std::int64_t purchase_id, std::int64_t business_id,
                            const std::string& vendor_name, const std::string& purchase_date,
                            const std::string& status, int credit_days, const std::optional<std::string>& due_date,
                            double discount_percent, double subtotal, double tax_total, double discount_amount,
                            double total_amount, const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id,
                            std::optional<std::int64_t> party_id = std::nullopt);

// Deletes all lines of the purchase and returns their product ids (one per line, in stored
// order). Stock totals are left to the caller. Throws when draft invoices use its batches.
std::vector<std::int64_t> delete_purchase_items(std::int64_t purchase_id);
std::vector<std::int64_t> delete_purchase_items(Connection& c, std::int64_t purchase_id);

// In stored order.
namespace purchase_item_col {
inline constexpr std::size_t PRODUCT_NAME = 0, QUANTITY = 1, PRICE = 2, SELL_PRICE = 3, TAX_RATE = 4, AMOUNT = 5,
                             TAX_AMOUNT = 6, TOTAL = 7, BATCH_NO = 8, EXPIRY_DATE = 9, PRODUCT_ID = 10,
                             COUNT = 11;
}
Rows fetch_purchase_items(std::int64_t purchase_id);
std::optional<std::string> fetch_purchase_status(std::int64_t purchase_id);
bool can_delete_purchase(std::int64_t purchase_id);
bool can_delete_purchase(Connection& c, std::int64_t purchase_id);

// Deletes lines and header together, keeps the units customers returned into its batches
// (keep_returned_units), then rewrites the stock total of each line's product. Throws when
// draft invoices use its batches, or when returned units would have no batch left to stay
// in; checks nothing else (callers ask can_delete_purchase).
void delete_purchase(std::int64_t purchase_id);
void delete_purchase(Connection& c, std::int64_t purchase_id);

// Units in a purchase's batches beyond the quantity bought on them, by product: stock that
// customers returned (a sales return goes into the product's newest batch, which may be this
// bill's). They are not the bill's to take away when its lines are replaced or it is deleted.
using ReturnedUnits = std::map<std::int64_t, double>;
ReturnedUnits fetch_returned_units(Connection& c, std::int64_t purchase_id);
// Puts each product's returned units into its newest batch (highest id), as a sales return
// would; for an edited bill that still lists the product this is its new line. The caller
// rewrites the stock totals of the bill's products afterwards. With leaving_purchase_id it only checks, before that bill's lines go, that
// every product has a batch outside that bill. Throws db::Error naming the product when it has
// none, so the change is refused (the caller rolls back).
void keep_returned_units(Connection& c, const ReturnedUnits& units,
                         std::optional<std::int64_t> leaving_purchase_id = std::nullopt);

// Newest id first.
namespace purchase_bill_col {
inline constexpr std::size_t ID = 0, VENDOR_NAME = 1, PURCHASE_DATE = 2, COUNT = 3;
}
Rows fetch_purchase_bills(std::int64_t business_id);
// By line id.
namespace purchase_return_item_col {
inline constexpr std::size_t PRODUCT_ID = 0, PRODUCT_NAME = 1, QUANTITY = 2, PRICE = 3, TAX_RATE = 4, REMAINING_QTY = 5,
                             COUNT = 6;
}
Rows fetch_purchase_items_for_return(std::int64_t purchase_id);
// Sum of remaining_qty over the purchase's lines of the product; 0 when none.
double fetch_purchase_item_remaining_qty(std::int64_t purchase_id, std::int64_t product_id);

// Ids of the draft invoices whose lines name a batch of the purchase, ascending.
std::vector<std::int64_t> fetch_draft_invoices_using_purchase(std::int64_t purchase_id);
std::vector<std::int64_t> fetch_draft_invoices_using_purchase(Connection& c, std::int64_t purchase_id);

// Test hook: replaces the wait between lock retries of update_purchase_header (the waits are
// 300, 600, 1200, 2400 and 4800 ms). An empty function restores the real sleep.
using RetrySleeper = std::function<void(std::chrono::milliseconds)>;
void set_lock_retry_sleeper(RetrySleeper sleeper);

}  // namespace db
