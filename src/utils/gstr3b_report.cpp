// GSTR-3B summary texts and exports.
#include "utils/gstr3b_report.h"

#include <QString>
#include <QStringList>

#include "utils/format.h"
#include "utils/report_pdf.h"
#include "utils/xlsx.h"

namespace utils::gstr {

namespace {

// Turns the computed figures into two text tables, five reconciliation lines, a workbook and a
// PDF. outward_rows and itc_rows fix the labels and order of the table rows, and both the text
// tables and the workbook go through them, so a row added there reaches the screen texts and both
// exports. The PDF prints the text tables, while the workbook borrows only their headings and
// writes the amounts as numbers. Amounts stay in paise until they are written.
std::string money(std::int64_t paise) { return format_amount(from_paise(paise)); }

struct Row3b {
    const char* label;
    // Points into the Gstr3b given to outward_rows or itc_rows, so that object must outlive the
    // rows.
    const Amounts* amounts;
};

std::vector<Row3b> outward_rows(const Gstr3b& r) {
    return {{"(a) Outward taxable supplies", &r.outward_taxable}, {"(c) Nil rated and exempted", &r.nil_rated}};
}

std::vector<Row3b> itc_rows(const Gstr3b& r) {
    return {{"(A)(5) All other ITC", &r.itc_available},
            {"(B)(2) ITC reversed: purchase returns", &r.itc_reversed},
            {"(C) Net ITC available (A) - (B)", &r.itc_net}};
}

}  // namespace

std::string period_text(const Period& p) { return p.start + " to " + p.end; }

TextTable outward_table(const Gstr3b& r) {
    TextTable t{{"Nature of supplies", "Taxable value", "IGST", "CGST", "SGST", "Cess"}, {}};
    // The cells follow the order of the headings above; a new column must be added to both, and to
    // the workbook rows and PDF columns.
    for (const Row3b& row : outward_rows(r))
        t.rows.push_back({row.label, money(row.amounts->taxable), money(row.amounts->igst), money(row.amounts->cgst),
                          money(row.amounts->sgst), money(row.amounts->cess)});
    return t;
}

TextTable itc_table(const Gstr3b& r) {
    TextTable t{{"Details", "IGST", "CGST", "SGST", "Cess"}, {}};
    // Taxable value is left out because the credit figures carry none; compute_gstr3b sets it to
    // 0.
    for (const Row3b& row : itc_rows(r))
        t.rows.push_back({row.label, money(row.amounts->igst), money(row.amounts->cgst), money(row.amounts->sgst),
                          money(row.amounts->cess)});
    return t;
}

std::vector<std::string> outward_reconciliation(const Gstr3b& r) {
    // The first four lines add up to the fifth. With 1000.00 on paid invoices, -0.01 of rounding,
    // 180.00 on drafts and 90.00 on credit notes, the last line shows 1089.99. The credit note tax
    // is printed as a positive amount, its minus being part of the text.
    return {"Tax on paid invoices (the GST summary's output GST): Rs. " + money(r.paid_tax),
            "+ paise from rounding each invoice's items: Rs. " + money(r.rounding),
            "+ tax on unpaid (draft) invoices: Rs. " + money(r.unpaid_invoices.tax()),
            "- tax on sales returns (credit notes): Rs. " + money(r.credit_notes.tax()),
            "= tax of table 3.1 (a): Rs. " + money(r.outward_taxable.tax())};
}

void write_gstr3b_xlsx(const Gstr3bReport& report, const std::string& path) {
    using xlsx::WriteRow;
    // Gives the cell a number in rupees instead of formatted text, so that the spreadsheet can
    // calculate with it.
    const auto number = [](std::int64_t paise) { return xlsx::WriteValue(from_paise(paise)); };
    xlsx::SheetData sheet;
    sheet.name = "GSTR-3B";
    sheet.column_widths = {40, 16, 14, 14, 14, 10};
    // With the two and three table rows of today the sheet has 18 rows: table 3.1 has its headings
    // in row 4, table 4 in row 9, and the reconciliation fills rows 14 to 18.
    sheet.rows = {
        WriteRow{std::string("Business"), report.business_name, std::string("GSTIN"), report.gstin,
                 std::string("Period"), period_text(report.period)},
        WriteRow{},
        WriteRow{std::string("3.1 Outward supplies")},
    };
    const TextTable outward = outward_table(report.figures);
    WriteRow heading(outward.headings.begin(), outward.headings.end());
    sheet.rows.push_back(heading);
    for (const Row3b& row : outward_rows(report.figures))
        sheet.rows.push_back(WriteRow{std::string(row.label), number(row.amounts->taxable), number(row.amounts->igst),
                                      number(row.amounts->cgst), number(row.amounts->sgst),
                                      number(row.amounts->cess)});
    sheet.rows.push_back(WriteRow{});
    sheet.rows.push_back(WriteRow{std::string("4 Eligible ITC")});
    const TextTable itc = itc_table(report.figures);
    sheet.rows.push_back(WriteRow(itc.headings.begin(), itc.headings.end()));
    for (const Row3b& row : itc_rows(report.figures))
        sheet.rows.push_back(WriteRow{std::string(row.label), number(row.amounts->igst), number(row.amounts->cgst),
                                      number(row.amounts->sgst), number(row.amounts->cess)});
    sheet.rows.push_back(WriteRow{});
    // These lines go in as text, their amounts included.
    for (const std::string& line : outward_reconciliation(report.figures)) sheet.rows.push_back(WriteRow{line});
    xlsx::write_workbook(path, {sheet});
}

void write_gstr3b_pdf(const Gstr3bReport& report, const std::string& path) {
    const auto u = [](const std::string& s) { return QString::fromStdString(s); };
    const auto texts = [&](const std::vector<std::string>& cells) {
        QStringList out;
        for (const std::string& c : cells) out << u(c);
        return out;
    };
    const double left = ReportPdf::LEFT;
    // One position for each heading of outward_table, in the same order.
    const std::vector<ReportColumn> outward_columns = {{left},
                                                       {300, ReportAlign::Right},
                                                       {370, ReportAlign::Right},
                                                       {440, ReportAlign::Right},
                                                       {510, ReportAlign::Right},
                                                       {555, ReportAlign::Right}};
    // The four amounts reuse the last four positions of the outward columns, so IGST, CGST, SGST
    // and Cess line up between the two tables.
    const std::vector<ReportColumn> itc_columns = {{left},
                                                   {370, ReportAlign::Right},
                                                   {440, ReportAlign::Right},
                                                   {510, ReportAlign::Right},
                                                   {555, ReportAlign::Right}};
    ReportPdf pdf(path, QStringLiteral("GSTR-3B Summary"));
    report_header(pdf, QStringLiteral("GSTR-3B Summary"),
                  {"Business: " + u(report.business_name), "GSTIN: " + u(report.gstin),
                   "Period: " + u(period_text(report.period))});

    // The font is set before each part because it stays in force for what is drawn next: 11 bold
    // for the caption, 9 bold for the headings, 9 regular for the rows.
    const auto table = [&](const QString& caption, const std::vector<ReportColumn>& columns, const TextTable& t) {
        pdf.set_font(helvetica_bold(11));
        pdf.line(caption, 16);
        pdf.set_font(helvetica_bold(9));
        pdf.row(columns, texts(t.headings), 13);
        pdf.set_font(helvetica(9));
        for (const auto& row : t.rows) pdf.row(columns, texts(row), 13);
        pdf.down(12);
    };
    table(QStringLiteral("3.1 Details of outward supplies"), outward_columns, outward_table(report.figures));
    table(QStringLiteral("4 Eligible ITC"), itc_columns, itc_table(report.figures));

    pdf.set_font(helvetica(9));
    for (const std::string& line : outward_reconciliation(report.figures)) pdf.line(u(line), 13);
    pdf.finish();
}

}  // namespace utils::gstr
