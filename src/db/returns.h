// Returns: sales returns (customer brings goods back) and purchase returns (goods go back
// to the vendor), each a header with one line, and the stock moves the returns pages make.
//
// Sales and purchase operations form pairs that differ only in their tables and in the
// party column (customer_name / vendor_name) and document column (invoice_id / purchase_id).
//
// Rows are read by the named positions declared below (return_list_col, return_header_col,
// return_line_col, invoice_return_item_col).
//
// Line arithmetic, at full precision: amount = quantity x price, tax_amount = amount x
// tax_rate / 100, total = amount + tax_amount. Writing or deleting a return never moves
// stock; the stock operations at the end do.
//
// Writing operations come in two forms: the public one opens its own connection and
// commits; the overload taking a Connection& first runs inside the caller's transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/connection.h"

namespace db {

// Return types in the order the pages offer them; the first is the default.
inline constexpr const char* RETURN_TYPES[] = {"Damage", "Expiry", "Overstock", "Other"};

// fetch_sales_returns / fetch_purchase_returns: one row per line joined to header, business
// and product; newest return first. The party is the customer or the vendor.
namespace return_list_col {
inline constexpr std::size_t ID = 0, BUSINESS_NAME = 1, PARTY_NAME = 2, RETURN_DATE = 3, RETURN_TYPE = 4,
                             PRODUCT_NAME = 5, QUANTITY = 6, PRICE = 7, AMOUNT = 8, TAX_AMOUNT = 9, TOTAL = 10,
                             REASON = 11, COUNT = 12;
}
// A detail's header; the document is the invoice_id or the purchase_id.
namespace return_header_col {
inline constexpr std::size_t BUSINESS_ID = 0, PARTY_NAME = 1, RETURN_DATE = 2, RETURN_TYPE = 3, REASON = 4,
                             DOCUMENT_ID = 5, PAYMENT_MODE = 6, BANK_ACCOUNT_ID = 7, COUNT = 8;
}
// A detail's (first) line.
namespace return_line_col {
inline constexpr std::size_t ID = 0, PRODUCT_ID = 1, PRODUCT_NAME = 2, QUANTITY = 3, PRICE = 4, TAX_RATE = 5, COUNT = 6;
}
// (header, line) of one return; each is none when missing.
using ReturnDetail = std::pair<std::optional<Row>, std::optional<Row>>;

// ---- Sales returns ----------------------------------------------------------------------------

std::int64_t create_sales_return(std::int64_t business_id, const std::string& customer_name,
                                 const std::string& return_date, double subtotal, double tax_total,
                                 double total_amount, std::optional<std::int64_t> invoice_id,
                                 const std::optional<std::string>& payment_mode,
                                 std::optional<std::int64_t> bank_account_id, const std::string& return_type,
                                 const std::string& reason);
std::int64_t create_sales_return(Connection& c, std::int64_t business_id, const std::string& customer_name,
                                 const std::string& return_date, double subtotal, double tax_total,
                                 double total_amount, std::optional<std::int64_t> invoice_id,
                                 const std::optional<std::string>& payment_mode,
                                 std::optional<std::int64_t> bank_account_id, const std::string& return_type,
                                 const std::string& reason);
// Returns the new line's id.
std::int64_t add_sales_return_item(std::int64_t return_id, std::int64_t product_id, double quantity, double price,
                                   double tax_rate);
std::int64_t add_sales_return_item(Connection& c, std::int64_t return_id, std::int64_t product_id, double quantity,
                                   double price, double tax_rate);
Rows fetch_sales_returns();
ReturnDetail fetch_sales_return_detail(std::int64_t return_id);
void update_sales_return(std::int64_t return_id, double subtotal, double tax_total, double total_amount,
                         const std::string& return_type, const std::string& reason, const std::string& return_date,
                         const std::optional<std::string>& payment_mode, std::optional<std::int64_t> bank_account_id);
void update_sales_return(Connection& c, std::int64_t return_id, double subtotal, double tax_total,
                         double total_amount, const std::string& return_type, const std::string& reason,
                         const std::string& return_date, const std::optional<std::string>& payment_mode,
                         std::optional<std::int64_t> bank_account_id);
void update_sales_return_item(std::int64_t line_id, double quantity, double price, double tax_rate);
void update_sales_return_item(Connection& c, std::int64_t line_id, double quantity, double price, double tax_rate);
void delete_sales_return(std::int64_t return_id);
void delete_sales_return(Connection& c, std::int64_t return_id);
// Quantity of the product already returned against the invoice; 0 when none.
double fetch_sales_returned_qty(std::int64_t invoice_id, std::int64_t product_id);
double fetch_sales_returned_qty(Connection& c, std::int64_t invoice_id, std::int64_t product_id);

// ---- Purchase returns -------------------------------------------------------------------------

std::int64_t create_purchase_return(std::int64_t business_id, const std::string& vendor_name,
                                    const std::string& return_date, double subtotal, double tax_total,
                                    double total_amount, std::optional<std::int64_t> purchase_id,
                                    const std::optional<std::string>& payment_mode,
                                    std::optional<std::int64_t> bank_account_id, const std::string& return_type,
                                    const std::string& reason);
std::int64_t create_purchase_return(Connection& c, std::int64_t business_id, const std::string& vendor_name,
                                    const std::string& return_date, double subtotal, double tax_total,
                                    double total_amount, std::optional<std::int64_t> purchase_id,
                                    const std::optional<std::string>& payment_mode,
                                    std::optional<std::int64_t> bank_account_id, const std::string& return_type,
                                    const std::string& reason);
std::int64_t add_purchase_return_item(std::int64_t return_id, std::int64_t product_id, double quantity, double price,
                                      double tax_rate);
std::int64_t add_purchase_return_item(Connection& c, std::int64_t return_id, std::int64_t product_id,
                                      double quantity, double price, double tax_rate);
Rows fetch_purchase_returns();
ReturnDetail fetch_purchase_return_detail(std::int64_t return_id);
void update_purchase_return(std::int64_t return_id, double subtotal, double tax_total, double total_amount,
                            const std::string& return_type, const std::string& reason,
                            const std::string& return_date, const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id);
void update_purchase_return(Connection& c, std::int64_t return_id, double subtotal, double tax_total,
                            double total_amount, const std::string& return_type, const std::string& reason,
                            const std::string& return_date, const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id);
void update_purchase_return_item(std::int64_t line_id, double quantity, double price, double tax_rate);
void update_purchase_return_item(Connection& c, std::int64_t line_id, double quantity, double price,
                                 double tax_rate);
void delete_purchase_return(std::int64_t return_id);
void delete_purchase_return(Connection& c, std::int64_t return_id);

// ---- Stock moves --------------------------------------------------------------------------------

// Adds the quantity to the product's newest batch (highest id, whatever its remaining
// quantity or expiry); false and nothing changed when the product has no batch.
bool restock_from_return(std::int64_t product_id, double quantity);
bool restock_from_return(Connection& c, std::int64_t product_id, double quantity);
// Takes the quantity from that purchase's batches of the product holding more than 0,
// oldest line first; false and nothing changed when together they hold too little. Other
// bills' batches are never touched.
bool allocate_return_stock(std::int64_t purchase_id, std::int64_t product_id, double quantity);
bool allocate_return_stock(Connection& c, std::int64_t purchase_id, std::int64_t product_id, double quantity);
// Adds the quantity to that purchase's newest line of the product (it may then exceed the
// quantity bought); false when the bill has no line of the product.
bool restock_return_stock(std::int64_t purchase_id, std::int64_t product_id, double quantity);
bool restock_return_stock(Connection& c, std::int64_t purchase_id, std::int64_t product_id, double quantity);

// The invoice's lines of stock products (type PRODUCT in any case, null counting as
// PRODUCT) in line order; the GST rate is the product's when the invoice is GST-applicable
// (null counting as applicable), else 0.
namespace invoice_return_item_col {
inline constexpr std::size_t PRODUCT_ID = 0, PRODUCT_NAME = 1, QUANTITY = 2, PRICE = 3, GST_RATE = 4, COUNT = 5;
}
Rows fetch_invoice_items_for_return(std::int64_t invoice_id);

// ---- A return entry with its stock move, as one store operation ------------------------------
//
// The returns pages save, edit and delete an entry through these. The stock move, the header
// and the line commit together or not at all: a refusal, a failure or a store error leaves
// stock and returns as they were.
//
// Stock moves, with the change c = new quantity - stored quantity (the quantity for a new entry):
//   sales,    c > 0: restock_from_return of c (into the product's newest batch);
//   sales,    c < 0 and delete: the goods are taken back out of the product's batches in batch
//             order, only as far as draft invoices do not reserve them;
//   purchase, c > 0: taken from the bill's batches, oldest line first, only as far as draft
//             invoices do not reserve them (never from other bills);
//   purchase, c < 0 and delete: restock_return_stock into the bill's newest line of the
//             product (restock_from_return for an entry without a bill).
// An edit keeps the stored business, party, document and product: the change moves the stored
// product's stock on the stored document. The header's subtotal, tax total and total are the
// line's amount, tax amount and total.

struct ReturnEntry {
    std::optional<std::int64_t> return_id;  // none: a new entry; else the entry edited
    // Used for a new entry only.
    std::int64_t business_id = 0;
    std::string party_name;
    std::optional<std::int64_t> document_id;  // the invoice (sales) or purchase bill (purchase)
    std::int64_t product_id = 0;
    // Written for both.
    double quantity = 0;
    double price = 0;
    double tax_rate = 0;
    std::string return_date;
    std::string return_type;
    std::string reason;
    std::optional<std::string> payment_mode;
    std::optional<std::int64_t> bank_account_id;
};

enum class ReturnSaveOutcome {
    Saved,
    NoBatch,           // goods to put back have no batch to go into (sales: the product was never purchased)
    ShortStock,        // goods to take out are not in stock (sold again, or not in the bill's batches)
    HeldByDrafts,      // the goods are in stock, but draft invoices reserve them
    NoBillLine,        // purchase: the bill has no line of the product left to put goods back into
    NotFound,          // the edited entry no longer exists
    HeaderNotCreated,  // the new header got no id
};

struct ReturnSaveResult {
    ReturnSaveOutcome outcome = ReturnSaveOutcome::Saved;
    std::int64_t return_id = 0;  // Saved only
};

// Every outcome but Saved has written nothing. Store errors throw db::Error after the
// transaction has been rolled back.
ReturnSaveResult save_sales_return(const ReturnEntry& entry);
ReturnSaveResult save_sales_return(Connection& c, const ReturnEntry& entry);
ReturnSaveResult save_purchase_return(const ReturnEntry& entry);
ReturnSaveResult save_purchase_return(Connection& c, const ReturnEntry& entry);

// Deletes the entry with its line and moves its stock back (the reverse of saving it).
// Refused, with nothing changed, when the goods cannot be moved back; Saved means deleted.
ReturnSaveOutcome delete_sales_return_entry(std::int64_t return_id);
ReturnSaveOutcome delete_sales_return_entry(Connection& c, std::int64_t return_id);
ReturnSaveOutcome delete_purchase_return_entry(std::int64_t return_id);
ReturnSaveOutcome delete_purchase_return_entry(Connection& c, std::int64_t return_id);

// Test hook: called inside the transaction of an entry's save or delete at each step
// ("stock" after the stock move, "header", "line", "deleted", then "commit"). A hook that
// throws makes the operation fail there and roll back. An empty function removes it.
using ReturnSaveHook = std::function<void(std::string_view step)>;
void set_return_save_hook(ReturnSaveHook hook);

}  // namespace db
