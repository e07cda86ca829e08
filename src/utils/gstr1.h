// GSTR-1 from a period's sales: the JSON layout of the GST portal's offline tool, built from
// plain records (no store access), and the checks that say what the portal would refuse.
//
// Which invoices count: every invoice of the period except cancelled ones (PAID and DRAFT),
// as the store's sales totals count them; a saved draft already holds its number and can be
// printed or sent, so it is an issued, unpaid invoice. Cancelled invoices, and the numbers
// of deleted drafts, appear only in the documents-issued counts. Invoices saved without GST
// (the business had no GSTIN then) are left out.
//
// Rounding: figures stay unrounded until one invoice's lines of one HSN/SAC, unit and rate
// are gathered into an item; that item's taxable value and each tax amount are rounded to
// paise, a half to the even paisa (3.9375 -> 3.94, 0.045 -> 0.04, 0.055 -> 0.06). Everything
// above an item (the rate lines of an invoice, its value, the B2CS rows, the HSN summary,
// GSTR-3B table 3.1) adds rounded items in whole paise, so the sections agree with one
// another and with the invoices to the paisa. Halves rounded to even go up as often as down,
// so a row adding up thousands of items stays within the portal's 1 rupee of rate x taxable
// value, where always rounding halves up would drift by half a paisa per half; a row that
// still strays further (many identical halves) is named by the checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QJsonDocument>

namespace utils::gstr {

// Invoice dates from this one on use the lower B2CL limit.
inline constexpr const char* B2CL_LOWER_LIMIT_FROM = "2024-08-01";
inline constexpr double B2CL_LIMIT = 100000.0;         // invoices from August 2024
inline constexpr double B2CL_LIMIT_BEFORE = 250000.0;  // invoices before
// HSN summaries of periods from this month on are split into B2B and B2C.
inline constexpr const char* HSN_SPLIT_FROM = "2025-05-01";
// How far a declared tax may differ from rate x taxable value.
inline constexpr std::int64_t PORTAL_TOLERANCE_PAISE = 100;
inline constexpr std::size_t MAX_DOCUMENT_NUMBER = 16;

// One invoice or return line as sold.
struct Line {
    std::string product;  // product name, the HSN summary's description
    std::string hsn;      // HSN or SAC code; empty when the product has none
    std::string unit;     // the product's unit as typed ("pcs", "kg", ...)
    bool service = false;
    double quantity = 0;
    double taxable = 0;  // line amount after its discount
    double rate = 0;     // GST rate in percent
};

struct Invoice {
    std::int64_t id = 0;
    std::string number;  // document number as shown (the id as text for older invoices)
    std::string date;    // YYYY-MM-DD (a time after it is ignored)
    std::string status;  // PAID, DRAFT, CANCELLED
    bool gst_applicable = true;
    std::string customer_name;
    std::string customer_gstin;   // empty: an unregistered buyer
    std::string place_of_supply;  // two-digit state code; empty: the business's state
    std::vector<Line> lines;
};

// A document is inter-state (IGST) when the business's state and its place of supply are
// both known and differ, as the store's GST split counts it.

// A sales return, reported as a credit note against its invoice.
struct CreditNote {
    std::int64_t id = 0;
    std::string number;
    std::string date;
    std::int64_t invoice_id = 0;
    std::string customer_gstin;   // of the invoice returned against
    std::string place_of_supply;  // of the invoice returned against
    std::string invoice_date;     // of the invoice returned against
    double invoice_value = 0;     // that invoice's total, to tell a B2CL invoice
    std::vector<Line> lines;
};

// A number taken from an invoice series that no invoice holds any more (a deleted draft).
struct DroppedNumber {
    std::string number;
    std::string date;
};

struct Period {
    std::string start;  // YYYY-MM-DD, both ends included
    std::string end;    // the return period (fp) is this date's month
};

struct Input {
    std::string gstin;       // the business's GSTIN
    std::string state_code;  // the business's state; from its GSTIN when empty
    Period period;
    std::vector<Invoice> invoices;         // every status; the builder picks
    std::vector<CreditNote> credit_notes;  // sales returns
    std::vector<DroppedNumber> dropped_numbers;
};

// Figures in whole paise.
struct Amounts {
    std::int64_t taxable = 0, igst = 0, cgst = 0, sgst = 0, cess = 0;
    std::int64_t tax() const { return igst + cgst + sgst + cess; }
    Amounts& operator+=(const Amounts& o);
    Amounts& operator-=(const Amounts& o);
    bool operator==(const Amounts&) const = default;
};

// To whole paise, a half to the even paisa, taking values a hair off a half (1.005 held as
// 1.00499999999999989) as the half they stand for.
std::int64_t to_paise(double rupees);
double from_paise(std::int64_t paise);

// True for the statuses that count as issued invoices (everything but CANCELLED).
bool counts_as_issued(const std::string& status);
// The B2CL limit for an invoice of that date.
double b2cl_limit(const std::string& invoice_date);
// The portal's unit code for a unit as typed: "kg" -> "KGS", "pcs" -> "PCS"; "OTH" when unknown.
std::string uqc_for(const std::string& unit);

// A GSTR-1 covers one calendar month, or one quarter (April-June, July-September,
// October-December, January-March) for quarterly filers: from its first day to its last.
bool is_filing_period(const Period& period);

// What the return holds, section by section, besides its JSON.
struct Totals {
    Amounts b2b, b2cl, b2cs, cdnr, cdnur;
    Amounts outward;       // issued invoices, items at a rate above 0
    Amounts nil_rated;     // items at rate 0 of issued invoices, less those of credit notes
    Amounts credit_notes;  // credit notes, items at a rate above 0
    Amounts paid_outward;  // of outward: PAID invoices
    // The same summed unrounded and rounded once per column, as the GST reports page sums
    // the output GST of paid invoices.
    Amounts paid_outward_once;
    std::int64_t paid_tax_once = 0;  // their whole tax rounded once, the page's output GST
    Amounts hsn;           // the HSN summary (net of credit notes)
    int invoices = 0, cancelled = 0;
};

struct Result {
    QJsonDocument json;
    Totals totals;
};

// The return for the period: only invoices and credit notes dated in it are taken.
Result build_gstr1(const Input& input);

// One thing the portal would refuse, with the document it concerns: an invoice, or a credit
// note with the invoice it returns against; both ids 0 for the file as a whole or a row.
struct Finding {
    std::int64_t invoice_id = 0;
    std::int64_t credit_note_id = 0;
    std::string document;  // "Invoice SMG/26-27/0001", "Credit note CN-4", "B2CS 27 18%"
    std::string problem;
};

std::vector<Finding> check_gstr1(const Input& input);

}  // namespace utils::gstr
