// GST reports page: the business choice and filters, the summary lines and the purchase-wise
// table from a real store, and the exports of the last refresh read back (the spreadsheet
// with our reader, the PDF with pdftotext).
#include <gtest/gtest.h>

#include <QTableWidget>

#include "db/db.h"
#include "db/ledger_seed.h"
#include "support/page_test.h"
#include "support/export_probe.h"
#include "support/seed.h"
#include "ui/common/list_patterns.h"
#include "ui/reports/gst_reports.h"
#include "utils/preferences.h"
#include "utils/xlsx.h"

using namespace test_support;
using ui::GstReports;
namespace xlsx = utils::xlsx;

namespace {

// The scope texts are compared word for word with the box entries and the exports, so a changed
// label on the page must be changed here too.
const QString AS_INVOICED = "As invoiced";
const QString INTRA = "Intra-State (CGST+SGST)";
const QString INTER = "Inter-State (IGST)";

// Shared steps for the page tests. A test seeds the store first and then calls open(), because the
// page computes its figures while opening and the tests read them without a click on Refresh.
// After that the helpers read the table, type dates and give paths in a temporary folder.
class GstReportsTest : public PageTest {
protected:
    GstReports* open() { return show_page<GstReports>(); }
    QTableWidget* table() { return w<QTableWidget>("purchase_gst"); }
    // Collects the cell text of all columns, so comparing the result with a list also fixes the
    // number and order of the columns.
    QStringList row(int r) {
        QStringList out;
        for (int c = 0; c < table()->columnCount(); ++c) out << cell(table(), r, c);
        return out;
    }
    // The notice is a label inside the table widget, found by its text. False means that it is
    // hidden or that there is no such label. isVisible() also needs the page itself to be shown,
    // so open() must come first.
    bool notice_shown() {
        for (auto* l : table()->findChildren<QLabel*>())
            if (l->text() == "No GST rows found.") return l->isVisible();
        return false;
    }
    // Types both dates but does not click Refresh, so the figures stay on the old range until the
    // test clicks it.
    void set_range(const QString& from, const QString& to) {
        type(date("from"), from);
        type(date("to"), to);
    }
    // Builds a path in this test's own folder without creating the file. googletest makes a new
    // fixture for every test, so no test meets another's exports.
    std::string temp(const std::string& name) { return (dir_.path() / name).string(); }

    TempDir dir_;
    // Stands in for the save dialog: a test fills answers before the click, and requests keeps
    // what the page asked for.
    ui::ScriptFileChooser chooser_;
};

}  // namespace

TEST_F(GstReportsTest, OpensOnThisMonthAsInvoicedAndRefreshesOnce) {
    const auto b = seed_business({.name = "Sharma Medicals"});
    LedgerSeed seed;
    // 2 x 500 is 1,000 taxable, and 18% of it is 180, split into 90 CGST and 90 SGST.
    seed.invoice_line(seed.invoice(b, "2026-05-10", 1180), seed.product(b, "Soap", 18), 2, 500);
    open();
    EXPECT_EQ(date("from")->text(), "2026-05-01");
    // The range runs from the first of the month to the 15th, not to the month's end.
    EXPECT_EQ(date("to")->text(), "2026-05-15");
    EXPECT_EQ(box("scope")->currentText(), AS_INVOICED);
    EXPECT_EQ(box("scope")->count(), 3);
    EXPECT_EQ(box("scope")->itemText(1), INTRA);
    EXPECT_EQ(box("scope")->itemText(2), INTER);
    // With a single business there is nothing to choose, so the box is disabled. With two it is
    // enabled, as the default business test checks.
    EXPECT_FALSE(box("business")->isEnabled());
    EXPECT_EQ(label("output_gst"), "Output GST: Rs. 180.00  (CGST 90.00 | SGST 90.00 | IGST 0.00)");
    EXPECT_TRUE(w<QLabel>("net_gst")->font().bold());
    // The notice speaks of the purchase table alone: it shows here although there is output GST,
    // since no purchase was seeded.
    EXPECT_TRUE(notice_shown());
}

// The tax is taken after the line discount: 1,000 less 10% is 900, and 18% of that is 162, given
// as 81 + 81 within the state or as 162 IGST between states.
TEST_F(GstReportsTest, OutputGstIsSplitByTheScopeChosenAtRefreshAfterLineDiscounts) {
    struct Case {
        double discount;
        QString scope;
        QString line;
    };
    const Case cases[] = {
        {0, INTRA, "Output GST: Rs. 180.00  (CGST 90.00 | SGST 90.00 | IGST 0.00)"},
        {0, INTER, "Output GST: Rs. 180.00  (CGST 0.00 | SGST 0.00 | IGST 180.00)"},
        {10, INTRA, "Output GST: Rs. 162.00  (CGST 81.00 | SGST 81.00 | IGST 0.00)"},
        {10, INTER, "Output GST: Rs. 162.00  (CGST 0.00 | SGST 0.00 | IGST 162.00)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line.toStdString());
        const auto b = seed_business({.name = "Shop"});
        LedgerSeed seed;
        // The cases share one store. Without this the lines of earlier passes would still be
        // there, and the figure has to come from the one line seeded below.
        seed.connection().exec("DELETE FROM invoice_items");
        seed.invoice_line(seed.invoice(b, "2026-05-10", 1180), seed.product(b, "Soap", 18), 2, 500, k.discount);
        open();
        const QString opened = label("output_gst");
        choose(box("scope"), k.scope);
        EXPECT_EQ(label("output_gst"), opened);  // split the old way until "Refresh"
        click("refresh");
        EXPECT_EQ(label("output_gst"), k.line);
    }
}

// Output is 10% of 1,000 = 100 and input is 10% of 2,500 = 250, so the net is -150, or -75 for
// each half. The sign is kept, not cut off at zero.
TEST_F(GstReportsTest, NetIsNegativeWhenInputExceedsOutputAndPendingPurchasesAreLeftOut) {
    const auto b = seed_business({.name = "Shop"});
    LedgerSeed seed;
    const auto p = seed.product(b, "Soap", 10);
    seed.invoice_line(seed.invoice(b, "2026-05-10", 1100), p, 1, 1000);  // output 100
    const auto paid = seed.purchase(b, "2026-05-11", 2750, "PAID", "Cash", {}, "Agarwal Traders");
    seed.purchase_line(paid, p, 1, 2500, 10);  // input 250
    // Counting this unpaid bill would add 500 and make the input 750, so the 250 expected below
    // proves that it is left out.
    seed.purchase_line(seed.purchase(b, "2026-05-12", 5500, "PENDING", std::nullopt, {}, "Pending Co"), p, 1, 5000, 10);
    // A paid purchase without lines carries no tax and gets no table row, which is why one row is
    // expected from three purchases.
    seed.purchase(b, "2026-05-12", 0, "PAID", "Cash", {}, "No Lines Co");
    open();
    EXPECT_EQ(label("input_gst"), "Input GST (ITC): Rs. 250.00  (CGST 125.00 | SGST 125.00 | IGST 0.00)");
    EXPECT_EQ(label("net_gst"), "Net GST Payable: Rs. -150.00  (CGST -75.00 | SGST -75.00 | IGST 0.00)");
    ASSERT_EQ(table()->rowCount(), 1);
    // The amount is the bill total with tax, 2,500 + 250, not the taxable value. The id comes from
    // the store, so it is taken from the seed call.
    EXPECT_EQ(row(0), (QStringList{QString::number(paid), "Agarwal Traders", "2026-05-11", "2,750.00", "125.00",
                                   "125.00", "0.00", "250.00"}));
    EXPECT_FALSE(notice_shown());
    // textAlignment() also holds the vertical flag. The mask leaves the horizontal part, without
    // which the comparison would fail on a vertically centred cell.
    EXPECT_EQ(table()->item(0, 0)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(table()->item(0, 1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(table()->item(0, 3)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // A range without purchases empties the table and shows the notice.
    set_range("2026-04-01", "2026-04-30");
    click("refresh");
    // The row of the May purchase must go too: a refresh replaces the old rows instead of adding
    // to them.
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_TRUE(notice_shown());
    EXPECT_EQ(label("net_gst"), "Net GST Payable: Rs. 0.00  (CGST 0.00 | SGST 0.00 | IGST 0.00)");
}

TEST_F(GstReportsTest, DatesThatAreNoDatesAreRefusedAndTheFiguresStay) {
    seed_business({.name = "Shop"});
    open();
    const QString before = label("net_gst");
    // The From date is valid, so one date in the wrong form is enough to refuse the refresh.
    set_range("2026-05-01", "15/05/2026");
    click("refresh");
    // last_box() gives the title and the message of the latest box, joined by " / ".
    EXPECT_EQ(last_box(), "Invalid Date / Enter the From and To dates as YYYY-MM-DD.");
    EXPECT_EQ(label("net_gst"), before);
}

// The two businesses differ in their tax, 180 for the first (2 x 500 at 18%) and 90 for the second
// (1 x 500), so the summary line tells whose figures are shown.
TEST_F(GstReportsTest, TheDefaultBusinessOpensAndChoosingAnotherStoresItAndRefreshes) {
    LedgerSeed seed;
    const auto first = seed.business("First Shop");
    const auto second = seed.business("Second Shop");
    seed.invoice_line(seed.invoice(first, "2026-05-10", 1180), seed.product(first, "Soap", 18), 2, 500);
    seed.invoice_line(seed.invoice(second, "2026-05-10", 590), seed.product(second, "Soap", 18), 1, 500);
    // The default is stored by name and must be set before open(), which reads it. It is the
    // second one seeded, so opening on the first entry would be noticed.
    utils::set_default_business_name("Second Shop");
    open();
    EXPECT_TRUE(box("business")->isEnabled());
    EXPECT_EQ(box("business")->currentText(), "Second Shop");
    EXPECT_EQ(label("output_gst"), "Output GST: Rs. 90.00  (CGST 45.00 | SGST 45.00 | IGST 0.00)");
    choose(box("business"), "First Shop");
    EXPECT_EQ(utils::get_default_business_name(), "First Shop");
    // No click on Refresh comes before this: choosing a business refreshes at once, unlike
    // choosing a scope.
    EXPECT_EQ(label("output_gst"), "Output GST: Rs. 180.00  (CGST 90.00 | SGST 90.00 | IGST 0.00)");
}

// Output is 180 and input is 5 x 100 at 18% = 90, so the net is 90. Both exports must repeat these
// figures of the opening refresh.
TEST_F(GstReportsTest, ExportsAfterAScopeAndDateChangeWithoutRefreshWriteTheRefreshedReport) {
    const auto b = seed_business({.name = "Sharma Medicals"});
    LedgerSeed seed;
    const auto p = seed.product(b, "Soap", 18);
    seed.invoice_line(seed.invoice(b, "2026-05-10", 1180), p, 2, 500);
    const auto bill = seed.purchase(b, "2026-05-09", 590, "PAID", "Cash", {}, "Bharat Pharma");
    seed.purchase_line(bill, p, 5, 100, 18);
    open();
    // An export that read the pickers would now write April and Inter-State, and find neither the
    // invoice nor the bill.
    choose(box("scope"), INTER);  // neither refreshed
    set_range("2026-04-01", "2026-04-30");

    // One answer for each export, in the order of the clicks. The first has no extension, and the
    // page is expected to save it as gst.xlsx.
    chooser_->answers = {QString::fromStdString(temp("gst")), QString::fromStdString(temp("gst.pdf"))};
    click("export_excel");
    EXPECT_EQ(last_box(), "Export Complete / Saved: " + QString::fromStdString(temp("gst.xlsx")));
    ASSERT_EQ(chooser_->requests.size(), 1u);
    EXPECT_EQ(chooser_->requests[0].title, QString::fromUtf8("Save GST रिपोर्ट"));
    EXPECT_EQ(chooser_->requests[0].filter, "Excel Files (*.xlsx)");
    using P = std::pair<std::string, std::string>;
    // Compared as a whole list of label and value pairs, so the order of the lines and the empty
    // row after the scope count as well.
    EXPECT_EQ(sheet_ab(temp("gst.xlsx"), "GST Summary"),
              (std::vector<P>{{"Business", "Sharma Medicals"},
                              {"Period", "2026-05-01 to 2026-05-15"},
                              {"Scope", AS_INVOICED.toStdString()},
                              {"", ""},
                              {"Output GST", "Output GST: Rs. 180.00  (CGST 90.00 | SGST 90.00 | IGST 0.00)"},
                              {"Input GST", "Input GST (ITC): Rs. 90.00  (CGST 45.00 | SGST 45.00 | IGST 0.00)"},
                              {"Net GST", "Net GST Payable: Rs. 90.00  (CGST 45.00 | SGST 45.00 | IGST 0.00)"}}));
    const auto rows = xlsx::read_sheet(temp("gst.xlsx"), "Purchase-wise GST").rows;
    // The column names and one purchase. The test stops here if a row is missing, because the
    // lines below index into both.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][7].to_text(), "GST Total");
    EXPECT_EQ(rows[1][1].to_text(), "Bharat Pharma");
    EXPECT_EQ(rows[1][4].to_text(), "45.00");

    click("export_pdf");
    EXPECT_EQ(last_box(), "Export Complete / Saved: " + QString::fromStdString(temp("gst.pdf")));
    EXPECT_EQ(chooser_->requests[1].title, "Save GST PDF");
    EXPECT_EQ(chooser_->requests[1].filter, "PDF Files (*.pdf)");
    const QStringList text = pdf_texts(temp("gst.pdf"));
    // The lines read back from the PDF have one space before the bracket, where the label on the
    // page has two.
    EXPECT_EQ(text.mid(0, 5), (QStringList{"GST Report", "Business: Sharma Medicals", "Period: 2026-05-01 to 2026-05-15",
                                            "Scope: " + AS_INVOICED,
                                            "Output GST: Rs. 180.00 (CGST 90.00 | SGST 90.00 | IGST 0.00)"}));
    // The purchase rows come last in the PDF, so the last text is the single bill.
    EXPECT_EQ(text.back(), QString::number(bill) + " | Bharat Pharma | 2026-05-09 | 590.00 | 45.00 | 45.00 | 0.00 | 90.00");
}

// The first page takes 50 purchase rows, so 55 purchases leave five for the second page.
TEST_F(GstReportsTest, PdfCutsALongPurchaseRowAt120CharactersAndContinuesOnASecondPage) {
    const auto b = seed_business({.name = "Shop"});
    LedgerSeed seed;
    const auto p = seed.product(b, "Soap", 18);
    // The name has 105 characters. With a two-digit id the row reaches 110 after the name, so the
    // cut at 120 falls inside the date and leaves "2026-05".
    const QString long_vendor =
        "Shree Ganesh Pharmaceutical Distributors and Surgical Suppliers Private Limited, Wholesale Division North";
    std::int64_t newest = 0;
    for (int i = 0; i < 55; ++i) {
        // All bills share one date, so the order in the table rests on the id, newest first. The
        // long name belongs to the last bill and therefore lands in the top row.
        const auto bill = seed.purchase(b, "2026-05-02", 118, "PAID", "Cash", {},
                                        i == 54 ? long_vendor.toStdString() : "Vendor " + std::to_string(i));
        seed.purchase_line(bill, p, 1, 100, 18);
        newest = bill;
    }
    open();
    ASSERT_EQ(table()->rowCount(), 55);
    EXPECT_EQ(cell(table(), 0, 1), long_vendor);  // the table keeps the whole name

    chooser_->answers = {QString::fromStdString(temp("gst.pdf"))};
    click("export_pdf");
    ASSERT_EQ(pdf_page_count(temp("gst.pdf")), 2);
    const QStringList page1 = pdf_texts(temp("gst.pdf"), 1);
    const QStringList page2 = pdf_texts(temp("gst.pdf"), 2);
    const QString full = QString::number(newest) + " | " + long_vendor + " | 2026-05-02 | 118.00 | 9.00 | 9.00 | 0.00 | 18.00";
    // Nine lines stand above the rows. The last of them, at index 8, holds the column names, so
    // index 9 is the first purchase.
    ASSERT_EQ(page1.size(), 9 + 50);
    EXPECT_EQ(page1[9], full.left(120));
    EXPECT_EQ(page1[8], "ID | Vendor | Date | Amount | CGST | SGST | IGST | GST Total");
    ASSERT_EQ(page2.size(), 5);  // the column names are not repeated
    // Page one holds the ids from newest down to newest - 49, made in passes 54 to 5. Page two
    // starts with pass 4 and ends with pass 0. This counts on the ids being consecutive.
    EXPECT_TRUE(page2.front().startsWith(QString::number(newest - 50) + " | Vendor 4 | "));
    EXPECT_TRUE(page2.back().startsWith(QString::number(newest - 54) + " | Vendor 0 | "));
}

// An empty store is no error: the page opens with zeros, and the export still writes its file,
// with an empty business name.
TEST_F(GstReportsTest, WithoutABusinessNothingIsChosenAndTheFiguresAreNone) {
    open();
    EXPECT_EQ(box("business")->count(), 0);
    EXPECT_EQ(label("output_gst"), "Output GST: Rs. 0.00  (CGST 0.00 | SGST 0.00 | IGST 0.00)");
    EXPECT_TRUE(notice_shown());
    chooser_->answers = {QString::fromStdString(temp("gst.xlsx"))};
    click("export_excel");
    EXPECT_EQ(sheet_ab(temp("gst.xlsx"), "GST Summary")[0], (std::pair<std::string, std::string>{"Business", ""}));
}
