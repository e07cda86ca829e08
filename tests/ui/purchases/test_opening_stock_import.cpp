// Opening stock import page: the sample written and imported through the page's buttons,
// the summary line, and the refusals that write nothing.
#include "ui/purchases/opening_stock_import.h"

#include <QDateEdit>

#include "support/page_test.h"
#include "support/seed.h"

namespace {

using test_support::PageTest;

// Shows the import page over a test database and presses its buttons, with file dialogs answered
// from a script and message boxes recorded. Paths go into files_ before the click that opens a
// dialog; afterwards the last box and the summary label are compared with the row counts in the
// database. Workbooks made during a test go under dir_.
class OpeningStockImportPageTest : public PageTest {
protected:
    ui::OpeningStockImport* open() {
        auto* page = show_page<ui::OpeningStockImport>();
        // Pins the stamp before any import can run, so batch numbers do not vary with the clock.
        page->batch_numbers().stamp = [] { return std::string("20260515101500"); };
        return page;
    }
    ui::ScriptFileChooser files_;
    test_support::TempDir dir_;
};

TEST_F(OpeningStockImportPageTest, TheDownloadedSampleImportsThroughThePage) {
    test_support::seed_business({.name = "Sharma Medicals"});
    open();
    EXPECT_EQ(edit("default_vendor")->text(), "Opening Stock");
    EXPECT_EQ(w<QDateEdit>("purchase_date")->date(), test_support::test_today());
    EXPECT_FALSE(box("business")->isEnabled());  // one business

    const QString path = QString::fromStdString((dir_.path() / "sample").string());
    // The save dialog gets a name without an extension and the open dialog the same name with
    // .xlsx, so the import works only if saving added the extension.
    files_->answers = {path, path + ".xlsx"};
    click("download_sample");
    EXPECT_EQ(last_box(), "Saved / Sample Excel downloaded successfully.");
    EXPECT_EQ(files_->requests.back().title, "Save Sample Excel");

    click("import_excel");
    EXPECT_EQ(files_->requests.back().title, "Select Excel File");
    EXPECT_EQ(label("summary"), "Imported 2 items into 2 opening purchases. Skipped 1 rows.");
    EXPECT_EQ(last_box(), "Import Complete / Imported 2 items into 2 opening purchases. Skipped 1 rows.");
    EXPECT_EQ(count("purchases"), 2);
    EXPECT_EQ(count("purchase_items"), 2);
}

TEST_F(OpeningStockImportPageTest, BadFilesAndEmptySheetsAreRefusedWithoutWriting) {
    test_support::seed_business();
    open();
    struct Case {
        std::string fixture;
        QString box;
    };
    const Case cases[] = {
        {"xlsx/not_a_spreadsheet.xlsx", "Import Failed / "},
        {"xlsx/truncated.xlsx", "Import Failed / "},
        {"xlsx/empty_sheet.xlsx", "Import Failed / Excel file is empty."},
    };
    for (const auto& c : cases) {
        files_->answers = {QString::fromStdString(test_support::test_data(c.fixture).string())};
        click("import_excel");
        // Compared by prefix, as the two unreadable workbooks fix only the title; the empty
        // sheet's entry spells out its whole message.
        EXPECT_TRUE(last_box().startsWith(c.box)) << c.fixture << ": " << last_box().toStdString();
    }
    // A sheet with only its headings.
    const auto headings = (dir_.path() / "headings.xlsx").string();
    utils::xlsx::write_workbook(headings, {utils::xlsx::SheetData("Stock", {{std::string("Name"), std::string("Qty")}})});
    files_->answers = {QString::fromStdString(headings)};
    click("import_excel");
    EXPECT_EQ(last_box(), "No Data / No valid rows found to import.");
    // Nothing resets the database between the four refusals, so these zeros cover all of them.
    EXPECT_EQ(count("purchases"), 0);
    EXPECT_EQ(count("products_services"), 0);
    EXPECT_EQ(label("summary"), "");

    // A cancelled file dialog ends quietly.
    const auto shown = boxes().size();
    files_->answers = {QString()};
    click("import_excel");
    // Counts boxes because last_box() would still return the earlier "No Data" message.
    EXPECT_EQ(boxes().size(), shown);
}

TEST_F(OpeningStockImportPageTest, WithoutABusinessNothingIsAsked) {
    open();
    click("import_excel");
    EXPECT_EQ(last_box(), "Validation Error / Please select a business before importing.");
    // No recorded request means the business check runs before the file dialog.
    EXPECT_TRUE(files_->requests.empty());
}

}  // namespace
