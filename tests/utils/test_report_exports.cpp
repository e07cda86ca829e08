// The GST report's and the balance sheet's spreadsheet and PDF exports, written from given
// figures and read back: the spreadsheet with our reader, the PDF with poppler (texts, fonts,
// baselines from the bottom, the 120-character cut, continuation pages).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/export_probe.h"
#include "support/test_env.h"
#include "utils/balance_sheet_report.h"
#include "utils/gst_report.h"
#include "utils/report_pdf.h"
#include "utils/xlsx.h"

using test_support::PdfLine;
using test_support::sheet_ab;
using utils::ReportPdf;
namespace xlsx = utils::xlsx;

namespace {

// A line's baseline in points from the page's bottom, from its box (Liberation Sans and
// poppler reaches 0.307 of the size below the baseline and 1.375 sizes high in all).
double baseline(const PdfLine& l, double points) { return ReportPdf::PAGE_HEIGHT - (l.y_max - 0.307 * points); }

// Converts to standard strings so the lists compare directly with the expected vectors and a
// mismatch prints readable text.
std::vector<std::string> texts(const QStringList& l) {
    std::vector<std::string> out;
    for (const auto& s : l) out.push_back(s.toStdString());
    return out;
}

// The text pdftotext gives for a shown line: words joined by single blanks.
std::string words(const std::string& s) { return QString::fromStdString(s).simplified().toStdString(); }

// Builds a report by hand, without a store. Output tax is fixed at 1800 and input tax at 250
// whatever `purchases` is, so the totals do not add up from the rows: two purchases carry 180.5 +
// 361 = 541.5 of tax beside an input of 250. An export that summed the rows itself instead of
// printing the given figures would fail.
utils::GstReport sample_gst(int purchases, const std::string& vendor = "Vendor") {
    utils::GstReport r;
    r.query = {7, "Sharma Medicals", "2026-05-01", "2026-05-15", utils::GstScope::IntraState};
    r.output = utils::gst_scope(r.query.scope).split(1800);
    r.input = utils::gst_scope(r.query.scope).split(250);
    // The net is taken part by part: 900 - 125 = 775 for CGST and for SGST, 1550 in total.
    r.net = r.output - r.input;
    // Row i gets id 1000 + i and amounts that are multiples of i, so each row can be told apart by
    // its number and its figures worked out.
    for (int i = 1; i <= purchases; ++i)
        r.purchases.push_back({1000 + i, vendor + " " + std::to_string(i), "2026-05-10", 1180.5 * i,
                               utils::gst_scope(r.query.scope).split(180.5 * i)});
    return r;
}

}  // namespace

TEST(GstReportExport, SpreadsheetHoldsTheSummaryAndThePurchaseRowsAsShown) {
    test_support::TempDir dir;
    const std::string path = (dir.path() / "gst.xlsx").string();
    const utils::GstReport r = sample_gst(2);
    utils::write_gst_report_xlsx(r, path);

    // The order of the sheets is checked along with their names.
    EXPECT_EQ(xlsx::sheet_names(path), (std::vector<std::string>{"GST Summary", "Purchase-wise GST"}));
    using P = std::pair<std::string, std::string>;
    // The pairs are the sheet's first two columns, row by row, with the empty row between the
    // heading block and the figures read as two empty strings. The figure texts keep their two
    // blanks before the bracket here, whereas the PDF tests compare them with blanks collapsed.
    EXPECT_EQ(sheet_ab(path, "GST Summary"),
              (std::vector<P>{{"Business", "Sharma Medicals"},
                              {"Period", "2026-05-01 to 2026-05-15"},
                              {"Scope", "Intra-State (CGST+SGST)"},
                              {"", ""},
                              {"Output GST", "Output GST: Rs. 1,800.00  (CGST 900.00 | SGST 900.00 | IGST 0.00)"},
                              {"Input GST", "Input GST (ITC): Rs. 250.00  (CGST 125.00 | SGST 125.00 | IGST 0.00)"},
                              {"Net GST", "Net GST Payable: Rs. 1,550.00  (CGST 775.00 | SGST 775.00 | IGST 0.00)"}}));

    const auto rows = xlsx::read_sheet(path, "Purchase-wise GST").rows;
    // One heading row and two purchases. The count must hold before going on, because the rows are
    // indexed directly below.
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : rows) {
        std::vector<std::string> c;
        for (const auto& cell : row) {
            EXPECT_EQ(cell.type, xlsx::Cell::Type::Text);  // amounts as formatted text, as shown
            c.push_back(cell.to_text());
        }
        cells.push_back(c);
    }
    // Eight columns, with the three tax parts before their total; the PDF shows the same headings
    // joined by bars.
    EXPECT_EQ(cells[0], (std::vector<std::string>{"ID", "Vendor", "Date", "Amount", "CGST", "SGST", "IGST", "GST Total"}));
    // Second purchase, i = 2: the amount is 1180.5 * 2 = 2,361.00 and the tax 180.5 * 2 = 361.00,
    // halved into 180.50 each for CGST and SGST under the intra-state scope.
    EXPECT_EQ(cells[2], (std::vector<std::string>{"1002", "Vendor 2", "2026-05-10", "2,361.00", "180.50", "180.50",
                                                  "0.00", "361.00"}));
}

TEST(GstReportExport, PdfLinesFontsAndBaselinesFollowTheLayout) {
    test_support::TempDir dir;
    const std::string path = (dir.path() / "gst.pdf").string();
    const utils::GstReport r = sample_gst(3);
    utils::write_gst_report_pdf(r, path);

    // Checked first because a baseline is measured within a page: the positions below assume that
    // everything is on the first one.
    ASSERT_EQ(test_support::pdf_page_count(path), 1);
    const auto lines = test_support::pdf_lines(path);
    struct Expect {
        std::string text;
        double points;
        double y;  // baseline from the bottom
    };
    // Offsets add up from the top: 20 below the title, then 14 for each line, with 20 from the
    // scope to the figures, 24 before the section heading, 16 below it and 12 for each row. The
    // third purchase is therefore at 148 + 2 * 12 = 172.
    const double top = ReportPdf::TOP;
    const std::vector<Expect> expected = {
        {"GST Report", 14, top},
        {"Business: Sharma Medicals", 10, top - 20},
        {"Period: 2026-05-01 to 2026-05-15", 10, top - 34},
        {"Scope: Intra-State (CGST+SGST)", 10, top - 48},
        {words(utils::gst_output_line(r)), 10, top - 68},
        {words(utils::gst_input_line(r)), 10, top - 82},
        {words(utils::gst_net_line(r)), 10, top - 96},
        {"Purchase-wise GST", 11, top - 120},
        {"ID | Vendor | Date | Amount | CGST | SGST | IGST | GST Total", 9, top - 136},
        {"1001 | Vendor 1 | 2026-05-10 | 1,180.50 | 90.25 | 90.25 | 0.00 | 180.50", 9, top - 148},
        {"1003 | Vendor 3 | 2026-05-10 | 3,541.50 | 270.75 | 270.75 | 0.00 | 541.50", 9, top - 172},
    };
    // Lines are looked up by their text, not by their position in the list, so one missing line is
    // reported by name instead of shifting all later comparisons.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        const PdfLine* found = nullptr;
        for (const auto& l : lines)
            if (l.text.toStdString() == e.text) found = &l;
        // Must stop the test on failure, since `found` is dereferenced just below. The message
        // lists what the page did contain.
        ASSERT_NE(found, nullptr) << "lines: " << QStringList(test_support::pdf_texts(path)).join("\n").toStdString();
        // The box starts at the first glyph's ink or advance, which need not lie exactly on the
        // 40-point margin, hence the tolerance of 1.5.
        EXPECT_NEAR(found->x_min, 40, 1.5);
        EXPECT_NEAR(baseline(*found, e.points), e.y, 0.3);
        // The box's height follows the font size.
        EXPECT_NEAR((found->y_max - found->y_min) / e.points, 1.375, 0.02);
    }
    // Four sizes are used (14, 11, 10 and 9 points), but size does not make a new font in the
    // file: a regular and a bold face are all that should be listed.
    const QStringList fonts = test_support::pdf_fonts(path);
    EXPECT_EQ(fonts.filter("Bold").size(), 1) << fonts.join(", ").toStdString();
    EXPECT_EQ(fonts.size(), 2) << fonts.join(", ").toStdString();
}

TEST(GstReportExport, PdfCutsLongRowsAt120CharactersAndContinuesWithoutRepeatingHeadings) {
    test_support::TempDir dir;
    const std::string path = (dir.path() / "gst.pdf").string();
    // 60 rows: the rows start 148 points below the top and 50 of them fit above 60 points.
    const std::string long_vendor =
        "Shree Ganesh Pharmaceutical Distributors and Surgical Suppliers Private Limited, Wholesale Division North";
    // Only the first purchase gets the long name. The others stay short, so the page count depends
    // on the number of rows alone.
    utils::GstReport r = sample_gst(60);
    r.purchases.front().vendor = long_vendor;
    utils::write_gst_report_pdf(r, path);

    // Row k has its baseline at TOP - 148 - 12 * (k - 1). With TOP at 801.89, row 50 is at 65.89
    // and still fits above 60, while row 51 would be at 53.89 and goes to the second page.
    ASSERT_EQ(test_support::pdf_page_count(path), 2);
    const auto page1 = texts(test_support::pdf_texts(path, 1));
    const auto page2 = texts(test_support::pdf_texts(path, 2));
    // Only the start of the row is needed: the id part takes 7 characters, the vendor 105 and the
    // next bar 3, which makes 115, so the cut at 120 falls five characters into the date and the
    // amounts are never reached.
    const std::string first_row = "1001 | " + long_vendor + " | 2026-05-10";
    const auto cut = QString::fromStdString(first_row).left(120).toStdString();
    // Nine lines come before the rows: the title, three lines for business, period and scope,
    // three figure lines, the section heading and the column headings. Index 9 is thus the first
    // purchase.
    ASSERT_EQ(page1.size(), 9u + 50u);
    EXPECT_EQ(page1[9], cut);  // "... North | 2026-"
    EXPECT_EQ(QString::fromStdString(page1[9]).size(), 120);
    EXPECT_EQ(page1.back().substr(0, 7), "1050 | ");
    // Exactly the ten remaining purchases: a repeated column heading would make this eleven and
    // would take the front place checked next.
    ASSERT_EQ(page2.size(), 10u);
    EXPECT_EQ(page2.front().substr(0, 7), "1051 | ");
    EXPECT_EQ(page2.back().substr(0, 7), "1060 | ");

    const auto lines = test_support::pdf_lines(path);
    for (const auto& l : lines) {
        // The cut exists to keep a row on the paper, so even the 120-character row must end before
        // the right edge.
        EXPECT_LT(l.x_max, ReportPdf::PAGE_WIDTH) << l.text.toStdString();
        if (l.page != 2) continue;
        // The id before the first blank gives the row's place on the second page: 1051 becomes 0,
        // with its baseline at TOP itself, and 1060 becomes 9, which is 108 points lower.
        const int n = l.text.section(' ', 0, 0).toInt() - 1051;
        EXPECT_NEAR(baseline(l, 9), ReportPdf::TOP - 12 * n, 1.0) << l.text.toStdString();
    }
}

TEST(BalanceSheetExport, SpreadsheetAndPdfWriteTheQueryAndTheNineLines) {
    test_support::TempDir dir;
    // Only the six basic figures are set; the totals and the equity are worked out from them.
    // Assets are 700 + 12500.5 + 0 + 300 = 13500.5, liabilities 20000 + 1000 = 21000, and the
    // equity is their difference, -7499.5, which also covers a negative amount.
    utils::BalanceSheetFigures f;
    // The dates are the year's start, the year's end and the as-of date, in that order.
    f.query = {3, "Sharma Medicals", "2024-04-01", "2025-03-31", "2025-02-10"};
    f.cash_in_hand = 700;
    f.bank_balance = 12500.5;
    f.receivables = 0;
    f.stock_value = 300;
    f.payables = 20000;
    f.loans = 1000;
    // One list serves both exports, so the spreadsheet and the PDF are held to the same wording.
    const std::vector<std::string> nine = {
        "Cash In Hand: Rs. 700.00",     "Bank Balance: Rs. 12,500.50",        "Receivables: Rs. 0.00",
        "Stock Value: Rs. 300.00",      "Total Assets: Rs. 13,500.50",        "Payables: Rs. 20,000.00",
        "Loans: Rs. 1,000.00",          "Total Liabilities: Rs. 21,000.00",   "Equity (Assets - Liabilities): Rs. -7,499.50",
    };

    const std::string xlsx_path = (dir.path() / "bs.xlsx").string();
    utils::write_balance_sheet_xlsx(f, xlsx_path);
    EXPECT_EQ(xlsx::sheet_names(xlsx_path), std::vector<std::string>{"Balance Sheet"});
    using P = std::pair<std::string, std::string>;
    // The first column has a short label and the second the whole line, label included. For the
    // equity the two differ: the label leaves out the bracketed formula. Empty rows set apart the
    // heading block, the assets, the liabilities and the equity.
    EXPECT_EQ(sheet_ab(xlsx_path, "Balance Sheet"),
              (std::vector<P>{{"Business", "Sharma Medicals"},
                              {"As Of", "2025-02-10"},
                              {"Financial Year", "2024-04-01 to 2025-03-31"},
                              {"", ""},
                              {"Cash In Hand", nine[0]},
                              {"Bank Balance", nine[1]},
                              {"Receivables", nine[2]},
                              {"Stock Value", nine[3]},
                              {"Total Assets", nine[4]},
                              {"", ""},
                              {"Payables", nine[5]},
                              {"Loans", nine[6]},
                              {"Total Liabilities", nine[7]},
                              {"", ""},
                              {"Equity", nine[8]}}));

    const std::string pdf_path = (dir.path() / "bs.pdf").string();
    utils::write_balance_sheet_pdf(f, pdf_path);
    ASSERT_EQ(test_support::pdf_page_count(pdf_path), 1);
    std::vector<std::string> expected = {"Balance Sheet", "Business: Sharma Medicals", "As Of: 2025-02-10",
                                         "Financial Year: 2024-04-01 to 2025-03-31"};
    for (const auto& l : nine) expected.push_back(words(l));
    const auto lines = test_support::pdf_lines(pdf_path);
    // The whole text is compared, so an extra line, a missing one or a changed order fails: four
    // heading lines and then the nine figures.
    ASSERT_EQ(texts(test_support::pdf_texts(pdf_path)), expected);
    EXPECT_NEAR(baseline(lines[0], 14), ReportPdf::TOP, 1.0);
    EXPECT_NEAR(baseline(lines[1], 10), ReportPdf::TOP - 20, 1.0);
    EXPECT_NEAR(baseline(lines[3], 10), ReportPdf::TOP - 48, 1.0);
    // The figures start 68 points below the top at index 4 and go down by 14 each, so the equity
    // at index 12 is at TOP - 180. The PDF has no gaps between the groups, unlike the spreadsheet
    // with its empty rows.
    for (std::size_t i = 4; i < lines.size(); ++i) {
        EXPECT_NEAR(baseline(lines[i], 10), ReportPdf::TOP - 68 - 14.0 * static_cast<double>(i - 4), 1.0);
        EXPECT_NEAR(lines[i].x_min, 40, 1.5);
    }
}
