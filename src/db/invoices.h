// Sales invoices: headers (invoices), lines (invoice_items), listings, the print record,
// statuses, the WhatsApp outcome columns and payment details.
//
// Rows are read by the named positions declared beside each fetch.
//
// A line keeps no copy of its product's name, code or GST rate: readers join the product.
//
// Writing operations come in two forms: the public one opens its own connection and
// commits; the overload taking a Connection& first runs inside the caller's transaction.
// The header and line writers below the listings are the pieces a whole-invoice save
// composes under one Transaction together with the stock draws of db/stock.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.h"

namespace db {

inline constexpr const char* INVOICE_DRAFT = "DRAFT";
inline constexpr const char* INVOICE_PAID = "PAID";
inline constexpr const char* INVOICE_CANCELLED = "CANCELLED";

// A keyed record whose fields keep their order.
class Record {
public:
    using Field = std::pair<std::string, Value>;
    void add(std::string key, Value v) { fields_.emplace_back(std::move(key), std::move(v)); }
    // The value under key; throws db::Error when the record has no such field.
    const Value& at(std::string_view key) const;
    bool contains(std::string_view key) const;
    const std::vector<Field>& fields() const { return fields_; }

private:
    std::vector<Field> fields_;
};

// What the document builder receives for one invoice.
//   header fields, in order: invoice_no, date, status, business_name, business_address,
//     business_phone, logo_path, signature_path, gstin, state, invoice_template,
//     thermal_paper_mm, green_grid_color ("#1f8b2e" when empty), tax_rate (0),
//     customer_name, customer_address, subtotal, discount_total, gst_total, tax_amount (0),
//     total (subtotal + gst_total), payment_mode, bank_account_id, due_date, business_id,
//     then for a GST tax invoice: invoice_number (the number given at first save, or the id
//     as text for invoices saved before numbers were given), business_city, business_pincode,
//     business_email, business_state_code, customer_gstin, customer_state_code (the
//     customer party's; NULL when unknown), place_of_supply (a state code, NULL when
//     unknown), inter_state (1 when the business's state code and the place of supply are
//     both known and differ, else 0), cgst_total, sgst_total, igst_total (gst_total as
//     IGST, or as CGST and SGST of half each)
//   Totals are recomputed from the lines; lines of products that no longer exist are left
//   out of both. GST applies when gst_applicable is 1 or null.
// A print line (InvoicePrintRecord::items); the GST rate is 0 when GST does not apply;
// HSN_SAC and UNIT are the product's (NULL when it has none).
namespace print_line_col {
inline constexpr std::size_t PRODUCT_NAME = 0, BARCODE = 1, QUANTITY = 2, RATE = 3, AMOUNT = 4, GST_RATE = 5,
                             DISCOUNT_PERCENT = 6, DISCOUNT_AMOUNT = 7, HSN_SAC = 8, UNIT = 9, COUNT = 10;
}
struct InvoicePrintRecord {
    Record header;
    Rows items;
};

// ---- Listings and reads ----------------------------------------------------------------------

// Highest id first; invoices of vanished businesses are left out. INVOICE_NUMBER (here and
// in the other invoice rows) is what the invoice is shown as: its number, or for an invoice
// saved before numbers were given its id as text.
namespace invoice_list_col {
inline constexpr std::size_t ID = 0, BUSINESS_NAME = 1, CUSTOMER_NAME = 2, TOTAL_AMOUNT = 3, INVOICE_DATE = 4,
                             STATUS = 5, WHATSAPP_STATUS = 6, WHATSAPP_SENT_AT = 7, INVOICE_NUMBER = 8, COUNT = 9;
}
Rows fetch_invoices();
// Latest date first.
namespace recent_invoice_col {
inline constexpr std::size_t ID = 0, CUSTOMER_NAME = 1, INVOICE_DATE = 2, TOTAL_AMOUNT = 3, STATUS = 4,
                             INVOICE_NUMBER = 5, COUNT = 6;
}
Rows fetch_recent_invoices(std::optional<std::int64_t> business_id = std::nullopt, int limit = 5);
// The business's invoice with the latest invoice_date (highest id among equal dates).
std::optional<std::int64_t> fetch_latest_invoice_id_for_business(std::int64_t business_id);
// Throws db::Error("Invoice not found") for an id without an invoice.
InvoicePrintRecord fetch_invoice_for_print(std::int64_t invoice_id);
std::optional<std::string> fetch_invoice_status(std::int64_t invoice_id);
std::optional<std::string> fetch_invoice_status(Connection& c, std::int64_t invoice_id);
// Distinct invoices of the business with at least one line of a stock product (type
// PRODUCT in any case, null counting as PRODUCT), every status, highest id first.
namespace sales_invoice_col {
inline constexpr std::size_t ID = 0, CUSTOMER_NAME = 1, INVOICE_DATE = 2, COUNT = 3;
}
Rows fetch_sales_invoices(std::int64_t business_id);
// PLACE_OF_SUPPLY is a state code (NULL when unknown).
namespace invoice_header_col {
inline constexpr std::size_t BUSINESS_ID = 0, CUSTOMER_NAME = 1, INVOICE_DATE = 2, STATUS = 3, PAYMENT_MODE = 4,
                             BANK_ACCOUNT_ID = 5, CUSTOMER_ADDRESS = 6, PLACE_OF_SUPPLY = 7, INVOICE_NUMBER = 8,
                             COUNT = 9;
}
std::optional<Row> fetch_invoice_header(std::int64_t invoice_id);
// In line order; the product name and barcode are NULL when the product no longer exists.
namespace invoice_line_col {
inline constexpr std::size_t PRODUCT_NAME = 0, BARCODE = 1, QUANTITY = 2, PRICE = 3, DISCOUNT_PERCENT = 4, AMOUNT = 5,
                             PURCHASE_ITEM_ID = 6, PRODUCT_ID = 7, COUNT = 8;
}
Rows fetch_invoice_lines(std::int64_t invoice_id);

// Whether the invoice is inter-state (is_inter_state of its business's state code and its
// place of supply); false for an invoice that does not exist.
bool is_invoice_inter_state(std::int64_t invoice_id);
bool is_invoice_inter_state(Connection& c, std::int64_t invoice_id);

// ---- Invoice numbers -------------------------------------------------------------------------
//
// Each business numbers its invoices in one series per financial year (its own start month
// and day): "<prefix>/<yy-yy>/<nnnn>", for example "SMG/26-27/0001", or "<yy-yy>/<nnnn>"
// with an empty prefix; the sequence restarts at 1 in each financial year and has at least
// four digits. A number is given once, when the invoice is first saved through save_invoice,
// and is recorded in invoice_numbers, which keeps it when the invoice is deleted, so no number
// is ever given twice and the documents issued can be counted.

// Builds a number; throws db::Error when it would exceed 16 characters.
std::string format_invoice_number(const std::string& prefix, const std::string& financial_year_label,
                                  std::int64_t seq);
// Gives the invoice the next number of its business's series for the financial year of its
// date, records it and returns it; an invoice that has a number keeps it (returned as is).
// Throws db::Error for an invoice that does not exist.
std::string assign_invoice_number(Connection& c, std::int64_t invoice_id);

// Every number given to the business's invoices dated in the range (the invoice's date, or
// for a deleted invoice the date it had when numbered), in series order: financial year,
// then sequence. STATUS is the invoice's status, NULL when the invoice has been deleted.
namespace issued_number_col {
inline constexpr std::size_t INVOICE_NUMBER = 0, INVOICE_ID = 1, INVOICE_DATE = 2, STATUS = 3, FINANCIAL_YEAR = 4,
                             SEQ = 5, COUNT = 6;
}
Rows fetch_issued_invoice_numbers(std::int64_t business_id, const std::string& start, const std::string& end);

// ---- Writes -------------------------------------------------------------------------------------

// A header dated today (due date the same), status by the column default (PAID), payment
// mode and bank account null; returns the new id.
std::int64_t create_invoice(std::int64_t business_id, const std::string& customer_name,
                            const std::string& customer_address, double total_amount, int gst_applicable = 1);
std::int64_t create_invoice(Connection& c, std::int64_t business_id, const std::string& customer_name,
                            const std::string& customer_address, double total_amount, int gst_applicable = 1);

// A line with discount_amount = quantity x rate x discount / 100 and amount = quantity x
// rate - discount_amount (a missing discount counts as 0). The public form stores no batch;
// the internal form takes the batch the line draws from (none for services).
void add_invoice_item(std::int64_t invoice_id, std::int64_t product_id, double quantity, double rate,
                      std::optional<double> discount_percent = 0.0);
void add_invoice_item(Connection& c, std::int64_t invoice_id, std::int64_t product_id, double quantity, double rate,
                      std::optional<double> discount_percent = 0.0,
                      std::optional<std::int64_t> purchase_item_id = std::nullopt);

// Whole-header writers for a form's save: the new header takes due_date = invoice_date and
// total_amount 0 (set_invoice_total writes the final figure once the lines are in).
std::int64_t create_invoice_header(Connection& c, std::int64_t business_id, const std::string& customer_name,
                                   const std::string& customer_address, const std::string& invoice_date,
                                   const std::string& status, const std::optional<std::string>& payment_mode,
                                   std::optional<std::int64_t> bank_account_id,
                                   std::optional<std::int64_t> party_id, int gst_applicable,
                                   const std::optional<std::string>& place_of_supply = std::nullopt);
void update_invoice_header(Connection& c, std::int64_t invoice_id, std::int64_t business_id,
                           const std::string& customer_name, const std::string& customer_address,
                           const std::string& invoice_date, const std::string& status,
                           const std::optional<std::string>& payment_mode,
                           std::optional<std::int64_t> bank_account_id, std::optional<std::int64_t> party_id,
                           int gst_applicable, const std::optional<std::string>& place_of_supply = std::nullopt);
void delete_invoice_items(Connection& c, std::int64_t invoice_id);
void set_invoice_total(Connection& c, std::int64_t invoice_id, double total_amount);

// Sets the status word as given.
void update_invoice_status(std::int64_t invoice_id, const std::string& status);
void update_invoice_status(Connection& c, std::int64_t invoice_id, const std::string& status);

// Cancels the invoice only while its stored status is DRAFT, in one statement, so a view
// opened before the invoice was paid (or cancelled) elsewhere cannot cancel it: a paid
// invoice's stock has left its batches. True when the invoice was a draft and is now CANCELLED.
bool cancel_draft_invoice(std::int64_t invoice_id);
bool cancel_draft_invoice(Connection& c, std::int64_t invoice_id);

// Writes all four WhatsApp columns; an omitted value clears its column.
void update_invoice_whatsapp(std::int64_t invoice_id, const std::optional<std::string>& status = std::nullopt,
                             const std::optional<std::string>& whatsapp_id = std::nullopt,
                             const std::optional<std::string>& sent_at = std::nullopt,
                             const std::optional<std::string>& last_error = std::nullopt);
void update_invoice_whatsapp(Connection& c, std::int64_t invoice_id,
                             const std::optional<std::string>& status = std::nullopt,
                             const std::optional<std::string>& whatsapp_id = std::nullopt,
                             const std::optional<std::string>& sent_at = std::nullopt,
                             const std::optional<std::string>& last_error = std::nullopt);

// Sets payment_mode and bank_account_id of one record of invoices, purchases, sales_returns
// or purchase_returns; any other table name throws db::Error before any SQL is built.
void update_payment_details(const std::string& table, std::int64_t record_id,
                            const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id);
void update_payment_details(Connection& c, const std::string& table, std::int64_t record_id,
                            const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id);

// Deletes the lines and then the header, in one transaction; stock is not touched. The
// invoice's number stays in invoice_numbers.
void delete_invoice(std::int64_t invoice_id);
void delete_invoice(Connection& c, std::int64_t invoice_id);

}  // namespace db
