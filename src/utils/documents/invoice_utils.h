// The invoice document: one stored invoice turned into the keyed record its template is
// filled from, and into the finished HTML.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "db/connection.h"
#include "db/invoices.h"
#include "utils/documents/invoice_renderer.h"

namespace utils {

// The product line at the foot of invoices while branding is on.
inline constexpr const char* BRANDING_FOOTER_TEXT = "Invoice generated using Quillmar (Billing Software)";

// The bank account printed on an invoice, reduced to what the document shows.
struct PrintedBankAccount {
    std::string holder_name, account_no, ifsc, upi_id, bank_name;
    bool print_on_invoice = false;
    bool print_upi_qr = false;
};

// The account to print: the invoice's own account when it exists (replaced by the business's
// first account that prints on invoices when its own flag is off and there is one); else the
// first account of the business that prints on invoices; else the business's default
// account; else none.
std::optional<PrintedBankAccount> choose_invoice_bank_account(std::optional<std::int64_t> invoice_account_id,
                                                               std::int64_t business_id);

// The bank-section division: a bank-box with the account's details when it prints on
// invoices, then the {{upi_qr_block}} placeholder when it prints its UPI QR; empty when it
// does neither. The details are HTML-escaped.
std::string build_bank_details_block(const PrintedBankAccount& account);

// The CGST and SGST table rows, each half of the GST total.
std::string build_tax_rows(double gst_total, const std::string& currency_symbol);

// Signature box (width, height in pixels) for a template name: Compact 30 x 30, Modern
// 70 x 35, any other 60 x 30.
std::pair<int, int> signature_box_for_template(const std::string& template_name);

// The invoice document record of an invoice and the template name it is printed with (the
// business's template, "Classic" when empty). Reads the store and the preferences; store
// errors propagate.
std::pair<InvoiceRecord, std::string> build_invoice_record(std::int64_t invoice_id);
// The same from an invoice's print record, with the amounts, item rows and tax rows written
// with currency_symbol (the record's currency_symbol too); the other preferences are read.
std::pair<InvoiceRecord, std::string> build_invoice_record(const db::InvoicePrintRecord& print,
                                                           const std::string& currency_symbol);

// The finished HTML of an invoice and its template name. Store and template errors propagate.
// Called on the event-loop thread (invoice view) and on worker threads (WhatsApp).
std::pair<std::string, std::string> build_invoice_html(std::int64_t invoice_id);

}  // namespace utils
