// The GST returns card, used as a person would: the GSTR-1 file of the saved month of each
// kind, the checks with the invoice they open, the GSTR-3B summary and its exports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableWidget>

#include "support/gst_month_shop.h"
#include "support/page_test.h"
#include "support/test_env.h"
#include "ui/reports/gst_reports.h"
#include "ui/reports/gst_returns_panel.h"
#include "ui/sales/invoice_view.h"
#include "utils/xlsx.h"

namespace {

// Tests of the returns card on its own, without the reports page around it. Every test starts from
// the same saved month of the shop and a card already set to the whole of May 2026. The tests then
// click its buttons and check the message boxes, the tables and the files written. Answers for the
// dialogs must be queued before the click that opens them.
class GstReturnsPanelTest : public test_support::PageTest, public test_support::GstMonthShop {
protected:
    // Overriding SetUp replaces the base version, so PageTest::SetUp() has to be called by name,
    // and it comes before the seeding. The month is saved before the card is shown.
    void SetUp() override {
        PageTest::SetUp();
        seed();
        save_month();
        panel = show_page<ui::GstReturnsPanel>();
        // No page passes the dates on here, so the scope is set directly. A whole month is a range
        // that both returns accept.
        panel->set_scope(biz, "2026-05-01", "2026-05-31");
    }

    // Gives a path in the temporary folder as a QString, without creating the file.
    QString path(const char* name) { return QString::fromStdString((dir.path() / name).string()); }

    test_support::TempDir dir;
    ui::ScriptFileChooser chooser;
    // Found anew in SetUp for every test, and null until then.
    ui::GstReturnsPanel* panel = nullptr;
};

}  // namespace

TEST_F(GstReturnsPanelTest, ExportWritesTheFileWrittenByHand) {
    chooser->answers.push_back(path("may.json"));
    click("export_gstr1");
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].title, "Save GSTR-1 JSON");
    // The dir of a request carries the suggested file name. Its last part, 052026, is the month
    // and year of the scope.
    EXPECT_EQ(chooser->requests[0].dir, "GSTR1_27ABCPS1234K1ZM_052026.json");
    EXPECT_EQ(chooser->requests[0].title, "Save GSTR-1 JSON");
    EXPECT_EQ(chooser->requests[0].filter, "JSON Files (*.json)");
    EXPECT_EQ(last_box(), "Export Complete / Saved: " + path("may.json"));
    QFile f(path("may.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Both sides are parsed first, so spacing and the order of keys do not matter, while values
    // and the order inside arrays do.
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object(),
              QJsonDocument::fromJson(gstr_month::EXPECTED_MONTH).object());
    // The checks run as part of the export, and for this month they leave no row and a line saying
    // so.
    EXPECT_EQ(panel->findings_table()->rowCount(), 0);
    EXPECT_TRUE(shows_label("No problems found."));
    EXPECT_EQ(label("returns_status"),
              "GSTR-1 052026 saved. Invoices 7, cancelled 1, credit notes 1; taxable value Rs. 117,757.50, tax Rs. "
              "20,939.28.");
}

TEST_F(GstReturnsPanelTest, ChecksListTheInvoiceAndOpenIt) {
    // The product is added without an HSN/SAC code, which is the one problem the checks should
    // report.
    const auto sugar = db::add_product(biz, "Sugar", "", 40, 44, std::string("kg"), 5);
    // Saved after the card was shown and scoped, so the export must read the store at the click
    // and not keep the invoices it found earlier.
    const auto id = save("Walk-in", "2026-05-26", "PAID", "27", {line(sugar, 2, 44, 0, 5)});
    // rec_ answers the question box, and the answer must be there before the click. With false the
    // export stops before a file name is asked for.
    rec_->answers.push_back(false);  // do not save with the problem
    click("export_gstr1");
    EXPECT_TRUE(chooser->requests.empty());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "GSTR-1");
    EXPECT_TRUE(boxes()[0].message.startsWith("1 problem(s)")) << boxes()[0].message.toStdString();

    QTableWidget* t = panel->findings_table();
    // Stops the test if the row is missing, since the cells and the double click below need it.
    ASSERT_EQ(t->rowCount(), 1);
    EXPECT_EQ(test_support::cell(t, 0, 0), "Invoice SMG/26-27/0011");
    EXPECT_EQ(test_support::cell(t, 0, 1), "No HSN/SAC for Sugar");
    test_support::double_click_row(t, 0);
    // The invoice opens as a child of the card, so it is searched for there. Exactly one view must
    // exist, showing the invoice saved above.
    const auto views = panel->findChildren<ui::InvoiceView*>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]->invoice_id(), id);
    EXPECT_TRUE(views[0]->isVisible());

    // Saving anyway writes the file.
    rec_->answers.push_back(true);
    // This time the export goes past the question, so it needs a file name as well.
    chooser->answers.push_back(path("anyway.json"));
    click("export_gstr1");
    EXPECT_TRUE(QFile::exists(path("anyway.json")));
}

// Half of May is neither a month nor a quarter. GSTR-1 names both periods in its refusal, GSTR-3B
// the month alone.
TEST_F(GstReturnsPanelTest, OnlyAMonthOrAQuarterIsFiled) {
    panel->set_scope(biz, "2026-05-01", "2026-05-15");
    click("export_gstr1");
    EXPECT_TRUE(last_box().startsWith("GSTR-1 / A return covers one month or one quarter"));
    click("show_gstr3b");
    EXPECT_TRUE(last_box().startsWith("GSTR-3B / A return covers one month"));
    // The refusals come before the save dialog, so no file name was asked for.
    EXPECT_TRUE(chooser->requests.empty());
    // No id and an id of 0 both count as no business chosen. The dates are a full month here, so
    // the period cannot be the reason for the refusal.
    for (const std::optional<std::int64_t> none : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}}) {
        panel->set_scope(none, "2026-05-01", "2026-05-31");
        click("export_gstr1");
        EXPECT_EQ(last_box(), "GSTR-1 / Choose a business first.");
    }
}

TEST_F(GstReturnsPanelTest, Gstr3bIsShownAndExportedAsShown) {
    // There is nothing to export until the summary has been shown, so the button starts disabled.
    EXPECT_FALSE(w<QPushButton>("export_gstr3b_excel")->isEnabled());
    click("show_gstr3b");
    auto* outward = w<QTableWidget>("gstr3b_outward");
    ASSERT_EQ(outward->rowCount(), 2);
    EXPECT_EQ(test_support::cell(outward, 0, 1), "117,757.50");
    // The tax adds up to the figure of the GSTR-1 status line: 20,691.00 plus twice 124.14 is
    // 20,939.28.
    EXPECT_EQ(test_support::cell(outward, 0, 2), "20,691.00");
    EXPECT_EQ(test_support::cell(outward, 0, 3), "124.14");
    auto* itc = w<QTableWidget>("gstr3b_itc");
    ASSERT_EQ(itc->rowCount(), 3);
    EXPECT_EQ(test_support::cell(itc, 0, 2), "90.00");
    EXPECT_EQ(test_support::cell(itc, 2, 3), "90.00");
    // Checked with contains() because the reconciliation text has several lines and this is not
    // the first.
    EXPECT_TRUE(label("gstr3b_reconciliation").contains("+ tax on unpaid (draft) invoices: Rs. 16.20"));

    chooser->answers.push_back(path("3b.xlsx"));
    click("export_gstr3b_excel");
    // requests grows with every dialog, so back() is the one just asked.
    EXPECT_EQ(chooser->requests.back().dir, "GSTR3B_27ABCPS1234K1ZM_052026.xlsx");
    EXPECT_EQ(last_box(), "Export Complete / Saved: " + path("3b.xlsx"));
    const auto sheet = utils::xlsx::read_sheet(path("3b.xlsx").toStdString(), "GSTR-3B");
    EXPECT_EQ(sheet.rows[0][1].to_text(), "Sahyadri Traders");
    // The cell holds a number, not the grouped text "117,757.50" of the table, so it can be used
    // in formulas.
    EXPECT_DOUBLE_EQ(sheet.rows[4][1].number, 117757.5);
    chooser->answers.push_back(path("3b"));
    click("export_gstr3b_pdf");
    EXPECT_EQ(last_box(), "Export Complete / Saved: " + path("3b.pdf"));  // the extension added
    EXPECT_TRUE(QFile::exists(path("3b.pdf")));

    // A new scope clears what was shown.
    panel->set_scope(biz, "2026-04-01", "2026-04-30");
    // The summary belongs to the old period. Dropping it and disabling the button keeps May's
    // figures from being exported under April.
    EXPECT_FALSE(w<QPushButton>("export_gstr3b_pdf")->isEnabled());
    EXPECT_FALSE(panel->gstr3b().has_value());
}

namespace {

// The same shop, but with the card inside the reports page, which hands its business and dates on
// to the card. The dates are typed and refreshed because the page opens on a range ending at the
// 15th, which the returns would refuse as half a month.
class GstReportsReturnsTest : public test_support::PageTest, public test_support::GstMonthShop {
protected:
    void SetUp() override {
        PageTest::SetUp();
        seed();
        save_month();
        page = show_page<ui::GstReports>();
        type(date("from"), "2026-05-01");
        type(date("to"), "2026-05-31");
        click("refresh");
    }

    ui::GstReports* page = nullptr;
};

}  // namespace

TEST_F(GstReportsReturnsTest, Gstr3bOnThePageMeetsTheSummaryAbove) {
    click("show_gstr3b");
    // Output GST of the summary: the paid invoices' tax; input GST: table 4 (A)(5).
    EXPECT_TRUE(label("output_gst").startsWith("Output GST: Rs. 20,939.28  (")) << label("output_gst").toStdString();
    // The line break at the end of the expected text makes the whole first line count, so a longer
    // figure that merely starts the same would fail.
    EXPECT_TRUE(label("gstr3b_reconciliation")
                    .startsWith("Tax on paid invoices (the GST summary's output GST): Rs. 20,939.28\n"));
    // 180.00 is the sum of the two halves of 90.00 that the input tax table shows below.
    EXPECT_EQ(label("input_gst"), "Input GST (ITC): Rs. 180.00  (CGST 90.00 | SGST 90.00 | IGST 0.00)");
    auto* itc = w<QTableWidget>("gstr3b_itc");
    EXPECT_EQ(test_support::cell(itc, 0, 1), "0.00");
    EXPECT_EQ(test_support::cell(itc, 0, 2), "90.00");
    EXPECT_EQ(test_support::cell(itc, 0, 3), "90.00");
}

TEST_F(GstReportsReturnsTest, ReturnsTakeTheDatesOfTheLastRefresh) {
    // Changing the pickers without Refresh leaves the returns on May.
    type(date("to"), "2026-05-20");
    // Made here because this fixture has no chooser of its own. It must live until the last click
    // of the test.
    ui::ScriptFileChooser chooser;
    test_support::TempDir dir;
    chooser->answers.push_back(QString::fromStdString((dir.path() / "r.json").string()));
    click("export_gstr1");
    EXPECT_EQ(chooser->requests.at(0).dir, "GSTR1_27ABCPS1234K1ZM_052026.json");
    QFile f(QString::fromStdString((dir.path() / "r.json").string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object(),
              QJsonDocument::fromJson(gstr_month::EXPECTED_MONTH).object());
    // A refresh on half a month makes the returns refuse it.
    click("refresh");
    click("export_gstr1");
    EXPECT_TRUE(last_box().startsWith("GSTR-1 / A return covers one month or one quarter"));
}
