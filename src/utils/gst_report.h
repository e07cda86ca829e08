// The GST report of one business over a date range: output GST on paid sales, input GST
// (input tax credit) on paid purchases, the net payable, each split into CGST, SGST and IGST
// by the report's scope, and the purchase-by-purchase input GST; its shown texts and its
// spreadsheet and PDF exports.
//
// A report keeps the business, dates and scope it was computed for, so what is exported
// beside its figures is always what they were computed from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// A GST amount and its parts.
struct GstSplit {
    double total = 0;
    double cgst = 0;
    double sgst = 0;
    double igst = 0;
};
GstSplit operator-(const GstSplit& a, const GstSplit& b);

// How the report splits GST. AsInvoiced splits each document by its own place of supply:
// an inter-state invoice (db::is_invoice_inter_state) or a bill from a vendor in another state
// is IGST, any other CGST + SGST. The other two put the whole report on one side.
enum class GstScope { AsInvoiced, IntraState, InterState };

struct GstScopeEntry {
    GstScope scope;
    const char* label;  // as shown and exported
    // The split of an amount for the fixed scopes; null for AsInvoiced, whose split is each
    // document's own.
    GstSplit (*split)(double gst);
};
// Every scope in the order the page offers them; the first is the initial choice.
const std::vector<GstScopeEntry>& gst_scopes();
const GstScopeEntry& gst_scope(GstScope scope);
// The scope shown as label, if any.
std::optional<GstScope> gst_scope_named(std::string_view label);

struct GstReportQuery {
    std::optional<std::int64_t> business_id;  // none or 0: every business
    std::string business_name;
    std::string from;  // YYYY-MM-DD, both ends included
    std::string to;
    GstScope scope = GstScope::AsInvoiced;
};

struct GstPurchaseRow {
    std::int64_t id = 0;
    std::string vendor;
    std::string date;
    double amount = 0;  // the purchase's total
    GstSplit gst;       // the sum of its lines' tax, split by the scope
};

struct GstReport {
    GstReportQuery query;
    GstSplit output;  // paid, GST-applicable invoices
    GstSplit input;   // paid purchases
    GstSplit net;     // output - input, part by part
    std::vector<GstPurchaseRow> purchases;  // latest date first
};

// Reads the figures from the store and splits them by the query's scope.
GstReport compute_gst_report(const GstReportQuery& query);

// "Output GST: Rs. 180.00  (CGST 90.00 | SGST 90.00 | IGST 0.00)" for the caption "Output GST".
std::string gst_line(std::string_view caption, const GstSplit& split);
std::string gst_output_line(const GstReport& r);
std::string gst_input_line(const GstReport& r);
std::string gst_net_line(const GstReport& r);
// From + " to " + To.
std::string gst_period_text(const GstReportQuery& q);

// The purchase-wise table as shown: headings and one row of cell texts per purchase.
const std::vector<std::string>& gst_purchase_headings();
std::vector<std::string> gst_purchase_cells(const GstPurchaseRow& row);

// PDF rows of the purchase table are cut to this many characters.
inline constexpr int GST_PDF_ROW_CHARS = 120;

// Sheets "GST Summary" and "Purchase-wise GST"; throws xlsx::XlsxError when it cannot write.
void write_gst_report_xlsx(const GstReport& report, const std::string& path);
// The A4 report, continuing onto further pages as the table needs; throws ReportPdfError.
void write_gst_report_pdf(const GstReport& report, const std::string& path);

}  // namespace utils
