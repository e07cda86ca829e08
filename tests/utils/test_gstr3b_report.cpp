// The GSTR-3B summary's spreadsheet and PDF, written from the month of each kind and read
// back (our reader; poppler's pdftotext).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/export_probe.h"
#include "support/test_env.h"
#include "utils/gstr3b_report.h"
#include "utils/gstr_month.h"
#include "utils/xlsx.h"

namespace g = utils::gstr;
namespace xlsx = utils::xlsx;

namespace {

// The figures come from compute_gstr3b, not from typed numbers, so these tests follow the month
// through to the page. Input tax: bill 1 gives 90 + 90, bill 2 gives 60 of IGST, and the return
// takes 9 + 9 back, which leaves 60, 81 and 81.
g::Gstr3bReport sample() {
    const std::vector<g::InwardDocument> bills = {{1, "2026-05-03", "PAID", 1000, 180, false},
                                                  {2, "2026-05-09", "PAID", 500, 60, true}};
    const std::vector<g::InwardDocument> returns = {{1, "2026-05-20", "", 100, 18, false}};
    g::Gstr3bReport r;
    r.business_name = "Sahyadri Traders";
    r.gstin = gstr_month::BUSINESS_GSTIN;
    r.period = {"2026-05-01", "2026-05-31"};
    r.figures = g::compute_gstr3b(gstr_month::month_of_each_kind(), bills, returns);
    return r;
}

// The words of each baseline from left to right: pdftotext gives a table's columns apart.
QStringList rows_of(const std::string& path) {
    std::vector<test_support::PdfLine> pieces = test_support::pdf_lines(path);
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
        // Baselines are compared as whole numbers, so pieces that round alike share a row and are
        // then ordered by x. A tolerance on the difference would not be transitive, and the sort
        // needs a consistent order.
        if (std::lround(a.y_max) != std::lround(b.y_max)) return std::lround(a.y_max) < std::lround(b.y_max);
        return a.x_min < b.x_min;
    });
    QStringList out;
    long last = -100;
    for (const auto& p : pieces) {
        // A new baseline starts a row; other pieces join the last row with one blank between. The
        // empty check is there because last() needs an element, whatever the first baseline is.
        if (std::lround(p.y_max) != last || out.isEmpty()) out << p.text;
        else out.last() += " " + p.text;
        last = std::lround(p.y_max);
    }
    return out;
}

}  // namespace

TEST(Gstr3bReport, TablesAsShown) {
    const g::Gstr3b f = sample().figures;
    const g::TextTable outward = g::outward_table(f);
    ASSERT_EQ(outward.rows.size(), 2u);
    EXPECT_EQ(outward.rows[0], (std::vector<std::string>{"(a) Outward taxable supplies", "117,757.50", "20,691.00",
                                                         "124.14", "124.14", "0.00"}));
    const g::TextTable itc = g::itc_table(f);
    ASSERT_EQ(itc.rows.size(), 3u);
    EXPECT_EQ(itc.rows[2], (std::vector<std::string>{"(C) Net ITC available (A) - (B)", "60.00", "81.00", "81.00", "0.00"}));
    // 20,691 + 2 x 124.14 = 20,939.28; paid 20,939.28 + 16.20 - 16.20.
    EXPECT_EQ(g::outward_reconciliation(f).back(), "= tax of table 3.1 (a): Rs. 20,939.28");
    EXPECT_EQ(g::outward_reconciliation(f)[1], "+ paise from rounding each invoice's items: Rs. 0.00");
    // The draft is 90 at 18 %: 8.10 each of CGST and SGST. The sales return is the same size,
    // which is why the first and last amounts of the reconciliation agree.
    EXPECT_EQ(g::outward_reconciliation(f)[2], "+ tax on unpaid (draft) invoices: Rs. 16.20");
}

TEST(Gstr3bReport, SpreadsheetHoldsBothTablesWithNumbers) {
    test_support::TempDir dir;
    const std::string path = (dir.path() / "gstr3b.xlsx").string();
    g::write_gstr3b_xlsx(sample(), path);
    const xlsx::Sheet sheet = xlsx::read_sheet(path, "GSTR-3B");
    std::vector<std::string> column_a;
    // Blank separator rows are read too, so the reader must give each row at least one cell.
    for (const auto& row : sheet.rows) column_a.push_back(row[0].to_text());
    // The whole column is compared because the checks below go by row number: a row added at the
    // top would move the outward row from 4 and the net ITC row from 11.
    EXPECT_EQ(column_a, (std::vector<std::string>{"Business", "", "3.1 Outward supplies",
                                                  "Nature of supplies", "(a) Outward taxable supplies",
                                                  "(c) Nil rated and exempted", "", "4 Eligible ITC", "Details",
                                                  "(A)(5) All other ITC", "(B)(2) ITC reversed: purchase returns",
                                                  "(C) Net ITC available (A) - (B)", "",
                                                  "Tax on paid invoices (the GST summary's output GST): Rs. 20,939.28",
                                                  "+ paise from rounding each invoice's items: Rs. 0.00",
                                                  "+ tax on unpaid (draft) invoices: Rs. 16.20",
                                                  "- tax on sales returns (credit notes): Rs. 16.20",
                                                  "= tax of table 3.1 (a): Rs. 20,939.28"}));
    EXPECT_EQ(sheet.rows[0][1].to_text(), "Sahyadri Traders");
    EXPECT_EQ(sheet.rows[0][3].to_text(), "27ABCPS1234K1ZM");
    EXPECT_EQ(sheet.rows[0][5].to_text(), "2026-05-01 to 2026-05-31");
    const auto& outward = sheet.rows[4];
    // Amounts must be stored as numbers, without the grouping of the shown 117,757.50, so that a
    // spreadsheet can calculate with them.
    EXPECT_EQ(outward[1].type, xlsx::Cell::Type::Number);
    EXPECT_DOUBLE_EQ(outward[1].number, 117757.5);
    EXPECT_DOUBLE_EQ(outward[2].number, 20691);
    EXPECT_DOUBLE_EQ(outward[3].number, 124.14);
    // The ITC table has no taxable column, so its CGST stands in column 2, where the outward row
    // has IGST.
    EXPECT_DOUBLE_EQ(sheet.rows[11][2].number, 81);
}

TEST(Gstr3bReport, PdfIsOneA4PageWithBothTables) {
    test_support::TempDir dir;
    const std::string path = (dir.path() / "gstr3b.pdf").string();
    g::write_gstr3b_pdf(sample(), path);
    EXPECT_EQ(test_support::pdf_page_count(path), 1);
    // A4 upright in points of 1/72 inch: 210 mm / 25.4 x 72 = 595.28, and 297 mm gives 841.89.
    const auto [w, h] = test_support::pdf_page_size(path);
    EXPECT_NEAR(w, 595.28, 0.5);
    EXPECT_NEAR(h, 841.89, 0.5);
    // contains compares whole rows, not parts of them, so a table row passes only with all its
    // columns in order, joined by one blank.
    const QStringList lines = rows_of(path);
    for (const char* want : {"GSTR-3B Summary", "Business: Sahyadri Traders", "GSTIN: 27ABCPS1234K1ZM",
                             "Period: 2026-05-01 to 2026-05-31", "3.1 Details of outward supplies",
                             "(a) Outward taxable supplies 117,757.50 20,691.00 124.14 124.14 0.00", "4 Eligible ITC",
                             "(C) Net ITC available (A) - (B) 60.00 81.00 81.00 0.00",
                             "= tax of table 3.1 (a): Rs. 20,939.28"})
        EXPECT_TRUE(lines.contains(want)) << want << "\n" << lines.join("\n").toStdString();
}
