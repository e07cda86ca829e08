// The invoice document: one stored invoice turned into the keyed record its template is
// filled from, and into the finished HTML.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// An amount in words in the Indian system (thousand, lakh, crore), rounded to the paisa:
// 1062.2 -> "Rupees One Thousand Sixty-Two and Paise Twenty Only", 100000 -> "Rupees One Lakh
// Only", 0.5 -> "Paise Fifty Only", 0 -> "Rupees Zero Only"; a negative amount starts with
// "Minus ". Empty for an amount that is not finite or not below 10^15.
std::string amount_in_words(double amount);

// The lines' taxable value and GST gathered by GST rate, lowest rate first.
struct TaxSlab {
    double rate = 0;     // the full GST rate, percent
    double taxable = 0;  // sum of the lines' amounts
    double tax = 0;      // sum of amount x rate / 100
};
std::vector<TaxSlab> tax_slabs(const db::Rows& print_lines);

// The tax rows of the totals: "CGST" and "SGST", each with half the GST total, or, for an
// inter-state invoice, one "IGST" row with all of it; right-aligned amounts with the currency
// symbol.
std::string build_tax_rows(double gst_total, const std::string& currency_symbol, bool inter_state = false);

// The tax summary by rate: a heading row, then one row per slab with its rate, taxable value and
// tax, amounts without the currency symbol. On a sheet the tax cells carry their rates (GST Rate,
// Taxable Value, CGST "51.30 (6%)" and SGST, or IGST "102.60 (12%)"); on a till roll, narrow,
// the rate column says it all (Rate "6+6%" or "12%", Taxable, CGST and SGST, or IGST).
std::string build_tax_summary_rows(const std::vector<TaxSlab>& slabs, bool inter_state, bool roll = false);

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
