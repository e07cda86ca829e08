// GST report: figures from the ledger queries, split by scope, and the two exports.
#include "utils/gst_report.h"

#include <QString>
#include <QStringList>

#include "db/ledger.h"
#include "utils/format.h"
#include "utils/report_pdf.h"
#include "utils/xlsx.h"

namespace utils {

// Builds a GST report and renders it as text lines, a workbook or a PDF. compute_gst_report reads
// output and input tax from the ledger, splits them by the scope's function or by each document's
// own split, and subtracts input from output with this operator. The line and cell helpers then
// turn the result into text, and both exports use them, so the sheet and the PDF carry the same
// wording and figures. The exports work from the finished report alone and do not read the ledger
// again.
GstSplit operator-(const GstSplit& a, const GstSplit& b) {
    return {a.total - b.total, a.cgst - b.cgst, a.sgst - b.sgst, a.igst - b.igst};
}

namespace {

// The halves stay unrounded, so they add up to gst; rounding happens only when money prints them.
GstSplit split_intra_state(double gst) { return {gst, gst / 2, gst / 2, 0}; }
GstSplit split_inter_state(double gst) { return {gst, 0, 0, gst}; }
// The total is summed from the parts, so it cannot disagree with them.
GstSplit from_store(const db::GstSplit& s) { return {s.cgst + s.sgst + s.igst, s.cgst, s.sgst, s.igst}; }

std::string money(double v) { return format_amount(v); }

}  // namespace

const std::vector<GstScopeEntry>& gst_scopes() {
    static const std::vector<GstScopeEntry> scopes = {
        {GstScope::AsInvoiced, "As invoiced", nullptr},
        {GstScope::IntraState, "Intra-State (CGST+SGST)", &split_intra_state},
        {GstScope::InterState, "Inter-State (IGST)", &split_inter_state},
    };
    return scopes;
}

const GstScopeEntry& gst_scope(GstScope scope) {
    for (const auto& e : gst_scopes())
        if (e.scope == scope) return e;
    // A value with no entry falls back to the first one, AsInvoiced, so a reference can be
    // returned in every case. The table is static, which keeps that reference valid.
    return gst_scopes().front();
}

std::optional<GstScope> gst_scope_named(std::string_view label) {
    for (const auto& e : gst_scopes())
        if (label == e.label) return e.scope;
    return std::nullopt;
}

GstReport compute_gst_report(const GstReportQuery& query) {
    namespace col = db::purchase_gst_col;
    // Null for AsInvoiced. The same pointer decides both how the totals are read and how each
    // purchase row is split below, so the two follow one rule.
    const auto fixed = gst_scope(query.scope).split;
    GstReport r;
    r.query = query;
    if (fixed) {
        r.output = fixed(db::fetch_sales_gst_total(query.from, query.to, query.business_id));
        r.input = fixed(db::fetch_purchase_gst_total(query.from, query.to, query.business_id));
    } else {
        r.output = from_store(db::fetch_sales_gst_split(query.from, query.to, query.business_id));
        r.input = from_store(db::fetch_purchase_gst_split(query.from, query.to, query.business_id));
    }
    // Parts are netted separately and may go negative: output of 90 CGST and 90 SGST less input of
    // 180 IGST gives a total of 0 with CGST 90, SGST 90 and IGST -180.
    r.net = r.output - r.input;
    for (const db::Row& row : db::fetch_purchase_gst_rows(query.from, query.to, query.business_id)) {
        const double tax = row[col::TAX_AMOUNT].to_double();
        // With no fixed scope, a flag of 1 makes the purchase's whole tax IGST; any other value
        // halves it into CGST and SGST.
        const auto split = fixed ? fixed : (row[col::INTER_STATE].to_int() == 1 ? &split_inter_state : &split_intra_state);
        r.purchases.push_back({row[col::ID].to_int(), row[col::VENDOR_NAME].to_text(),
                               row[col::PURCHASE_DATE].to_text(), row[col::TOTAL_AMOUNT].to_double(), split(tax)});
    }
    return r;
}

std::string gst_line(std::string_view caption, const GstSplit& s) {
    return std::string(caption) + ": Rs. " + money(s.total) + "  (CGST " + money(s.cgst) + " | SGST " +
           money(s.sgst) + " | IGST " + money(s.igst) + ")";
}

std::string gst_output_line(const GstReport& r) { return gst_line("Output GST", r.output); }
std::string gst_input_line(const GstReport& r) { return gst_line("Input GST (ITC)", r.input); }
std::string gst_net_line(const GstReport& r) { return gst_line("Net GST Payable", r.net); }

std::string gst_period_text(const GstReportQuery& q) { return q.from + " to " + q.to; }

const std::vector<std::string>& gst_purchase_headings() {
    static const std::vector<std::string> headings = {"ID",   "Vendor", "Date", "Amount",
                                                      "CGST", "SGST",   "IGST", "GST Total"};
    return headings;
}

// Cells follow the order of gst_purchase_headings, with the GST total last although GstSplit holds
// it first. Change both together, since the exports match them by position.
std::vector<std::string> gst_purchase_cells(const GstPurchaseRow& row) {
    return {std::to_string(row.id), row.vendor,        row.date,          money(row.amount),
            money(row.gst.cgst),    money(row.gst.sgst), money(row.gst.igst), money(row.gst.total)};
}

void write_gst_report_xlsx(const GstReport& report, const std::string& path) {
    using xlsx::WriteRow;
    xlsx::SheetData summary("GST Summary", {
                                               WriteRow{std::string("Business"), report.query.business_name},
                                               WriteRow{std::string("Period"), gst_period_text(report.query)},
                                               WriteRow{std::string("Scope"), std::string(gst_scope(report.query.scope).label)},
                                               WriteRow{},
                                               WriteRow{std::string("Output GST"), gst_output_line(report)},
                                               WriteRow{std::string("Input GST"), gst_input_line(report)},
                                               WriteRow{std::string("Net GST"), gst_net_line(report)},
                                           });
    summary.column_widths = {14, 80};

    xlsx::SheetData purchases;
    purchases.name = "Purchase-wise GST";
    purchases.bold_first_row = true;
    // One width for each of the eight headings, in their order.
    purchases.column_widths = {8, 30, 12, 14, 12, 12, 12, 14};
    WriteRow heading;
    for (const auto& h : gst_purchase_headings()) heading.emplace_back(h);
    purchases.rows.push_back(std::move(heading));
    for (const auto& row : report.purchases) {
        WriteRow cells;
        // The temporary vector lives until the loop ends, so its strings can be moved out.
        for (auto& c : gst_purchase_cells(row)) cells.emplace_back(std::move(c));
        purchases.rows.push_back(std::move(cells));
    }
    xlsx::write_workbook(path, {summary, purchases});
}

void write_gst_report_pdf(const GstReport& report, const std::string& path) {
    const auto u = [](const std::string& s) { return QString::fromStdString(s); };
    ReportPdf pdf(path, QStringLiteral("GST Report"));
    report_header(pdf, QStringLiteral("GST Report"),
                  {"Business: " + u(report.query.business_name), "Period: " + u(gst_period_text(report.query)),
                   QStringLiteral("Scope: ") + QString::fromUtf8(gst_scope(report.query.scope).label)});
    pdf.line(u(gst_output_line(report)), 14);
    pdf.line(u(gst_input_line(report)), 14);
    pdf.line(u(gst_net_line(report)), 24);
    pdf.set_font(helvetica_bold(11));
    pdf.line(QStringLiteral("Purchase-wise GST"), 16);
    pdf.set_font(helvetica(9));
    QStringList heading;
    for (const auto& h : gst_purchase_headings()) heading << u(h);
    pdf.line(heading.join(QStringLiteral(" | ")), 12);
    for (const auto& row : report.purchases) {
        QStringList cells;
        for (const auto& c : gst_purchase_cells(row)) cells << u(c);
        // The limit counts the joined row with its separators, not single cells.
        pdf.line(cut_to_chars(cells.join(QStringLiteral(" | ")), GST_PDF_ROW_CHARS), 12);
    }
    pdf.finish();
}

}  // namespace utils
