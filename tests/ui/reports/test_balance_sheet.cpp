// Balance sheet page: the business and financial-year choices, the as-of date used on
// "Refresh", the lines from a real store, and the exports of the last refresh read back.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/db.h"
#include "db/ledger_seed.h"
#include "support/page_test.h"
#include "support/export_probe.h"
#include "support/seed.h"
#include "ui/reports/balance_sheet.h"
#include "utils/preferences.h"
#include "utils/xlsx.h"

using namespace test_support;
using ui::BalanceSheet;
namespace xlsx = utils::xlsx;

namespace {

// The order matters: lines() reads the labels in this order and tests compare the result position
// by position.
const char* const LINE_NAMES[] = {"cash_in_hand", "bank_balance", "receivables",       "stock_value", "total_assets",
                                  "payables",     "loans",        "total_liabilities", "equity"};

// The page is driven through its widgets by object name. The scripted chooser stands in for the
// save dialog, handing out its answers in turn and recording what was requested, and exported
// files go to the temporary directory.
class BalanceSheetTest : public PageTest {
protected:
    BalanceSheet* open() { return show_page<BalanceSheet>(); }
    QStringList years() {
        QStringList out;
        for (int i = 0; i < box("financial_year")->count(); ++i) out << box("financial_year")->itemText(i);
        return out;
    }
    QStringList lines() {
        QStringList out;
        for (const char* name : LINE_NAMES) out << label(name);
        return out;
    }
    // Gives a path inside the temporary directory without creating anything there, so it also
    // serves for files and folders that must not exist.
    std::string temp(const std::string& name) { return (dir_.path() / name).string(); }

    TempDir dir_;
    ui::ScriptFileChooser chooser_;
};

// Text that is not a valid date gives an invalid QDate rather than an error, so a typing slip in a
// test shows up only later.
QDate day(const char* iso) { return QDate::fromString(iso, "yyyy-MM-dd"); }

}  // namespace

TEST_F(BalanceSheetTest, WithoutStoredYearsTheYearContainingTodayIsOfferedStoredAndRunToItsEnd) {
    // A day in February lies in a year that began the previous April, so taking the calendar year
    // of today as the start would give 2025-26 here.
    FixedToday today(day("2025-02-10"));
    const auto b = seed_business({.name = "Sharma Medicals"});
    open();
    EXPECT_EQ(years(), QStringList{"2024-25"});
    EXPECT_EQ(label("fy_range"), "2024-04-01 to 2025-03-31");
    // The as-of date starts at the end of the year, even though that is later than today.
    EXPECT_EQ(date("as_of")->text(), "2025-03-31");
    // With a single business there is nothing to choose, so the box is locked.
    EXPECT_FALSE(box("business")->isEnabled());
    // Opening the page has a lasting effect: the computed year is written to the store, not just
    // shown.
    const auto stored = db::fetch_financial_years(b);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][db::financial_year_col::LABEL].to_text(), "2024-25");
    EXPECT_EQ(stored[0][db::financial_year_col::START_DATE].to_text(), "2024-04-01");
    EXPECT_EQ(stored[0][db::financial_year_col::END_DATE].to_text(), "2025-03-31");
    EXPECT_EQ(label("cash_in_hand"), "Cash In Hand: Rs. 0.00");
    EXPECT_EQ(label("equity"), "Equity (Assets - Liabilities): Rs. 0.00");
}

TEST_F(BalanceSheetTest, StoredYearsAreListedLatestFirstAndChoosingOneRunsToItsEnd) {
    const auto b = seed_business({.name = "Shop", .fy_start_month = 1, .fy_start_day = 1});
    // The older year is added first, so a list in order of insertion would fail the check below.
    db::add_financial_year(b, "2024-25", "2024-01-01", "2024-12-31");
    db::add_financial_year(b, "2025-26", "2025-01-01", "2025-12-31");
    LedgerSeed seed;
    seed.invoice(b, "2024-06-01", 400, "PAID", "Cash");
    seed.invoice(b, "2025-03-01", 900, "PAID", "Cash");
    open();
    EXPECT_EQ(years(), (QStringList{"2025-26", "2024-25"}));
    EXPECT_EQ(date("as_of")->text(), "2025-12-31");
    // Cash is counted from the start of the chosen year, so the 400 received in 2024 is left out.
    EXPECT_EQ(label("cash_in_hand"), "Cash In Hand: Rs. 900.00");

    // Choosing a year moves the as-of date and recomputes at once, unlike typing a date, which
    // waits for the button.
    choose(box("financial_year"), "2024-25");
    EXPECT_EQ(date("as_of")->text(), "2024-12-31");
    EXPECT_EQ(label("fy_range"), "2024-01-01 to 2024-12-31");
    EXPECT_EQ(label("cash_in_hand"), "Cash In Hand: Rs. 400.00");

    // An as-of date after the year's end keeps the year's start as the start of the range.
    type(date("as_of"), "2025-06-30");
    EXPECT_EQ(label("cash_in_hand"), "Cash In Hand: Rs. 400.00");  // not until "Refresh"
    click("refresh");
    // The range now runs from 2024-01-01 to 2025-06-30 and takes in both invoices: 400 + 900 =
    // 1,300.
    EXPECT_EQ(label("cash_in_hand"), "Cash In Hand: Rs. 1,300.00");
    EXPECT_EQ(label("fy_range"), "2024-01-01 to 2024-12-31");
    EXPECT_EQ(db::fetch_financial_years(b).size(), 2u);  // nothing computed while years are stored
}

TEST_F(BalanceSheetTest, LinesFollowTheYearStartAndTheAsOfDateAndEquityIsTheDifference) {
    const auto b = seed_business({.name = "Shop"});
    db::add_financial_year(b, "2024-25", "2024-04-01", "2025-03-31");
    LedgerSeed seed;
    // The 1,000 is the account's opening balance, which is part of the bank figure whatever the
    // chosen year.
    const auto bank = seed.bank_account(b, 1000);
    seed.invoice(b, "2024-03-20", 5000, "PAID", "Cash");          // cash before the year
    seed.invoice(b, "2024-03-25", 2000, "PAID", "Online", bank);  // bank before the year
    seed.invoice(b, "2024-06-01", 700, "PAID", "Cash");
    seed.invoice(b, "2025-01-15", 300, "PAID", "Online", bank);
    seed.invoice(b, "2025-02-20", 400, "PAID", "Online", bank);   // after the as-of date
    // A pending purchase is still owed, so it appears under payables and moves neither cash nor
    // bank.
    seed.purchase(b, "2025-01-06", 20000, "PENDING", std::nullopt);
    const auto loan = seed.loan_account(b);
    db::add_loan_transaction(loan, "2024-07-01", db::LOAN_DISBURSEMENT, 1000);
    db::add_loan_transaction(loan, "2025-03-01", db::LOAN_DISBURSEMENT, 9000);  // after the as-of date
    open();
    type(date("as_of"), "2025-02-10");
    click("refresh");
    // Cash counts from the year's start, so the 5,000 of March 2024 is left out and 700 remains.
    // The bank balance carries earlier movements: 1,000 + 2,000 + 300 = 3,300. Assets are 4,000,
    // liabilities 20,000 + 1,000 = 21,000, and the equity may go negative: 4,000 - 21,000 =
    // -17,000.
    EXPECT_EQ(lines(), (QStringList{"Cash In Hand: Rs. 700.00", "Bank Balance: Rs. 3,300.00", "Receivables: Rs. 0.00",
                                    "Stock Value: Rs. 0.00", "Total Assets: Rs. 4,000.00", "Payables: Rs. 20,000.00",
                                    "Loans: Rs. 1,000.00", "Total Liabilities: Rs. 21,000.00",
                                    "Equity (Assets - Liabilities): Rs. -17,000.00"}));
    EXPECT_TRUE(w<QLabel>("equity")->font().bold());
    EXPECT_TRUE(w<QLabel>("total_assets")->font().bold());
    EXPECT_FALSE(w<QLabel>("loans")->font().bold());

    // The whole year: the later bank receipt and disbursement count.
    choose(box("financial_year"), "2024-25");
    // Choosing the year puts the as-of date back to 2025-03-31, which adds the 400 received in
    // February: 3,300 + 400. The loan likewise grows by the 9,000 of March.
    EXPECT_EQ(label("bank_balance"), "Bank Balance: Rs. 3,700.00");
    EXPECT_EQ(label("loans"), "Loans: Rs. 10,000.00");
}

TEST_F(BalanceSheetTest, AnAsOfTextThatIsNoDateIsRefusedAndTheFiguresStay) {
    seed_business({.name = "Shop"});
    open();
    const QStringList before = lines();
    // The text has the right shape but names a day that does not exist, so checking the pattern
    // alone would let it through.
    type(date("as_of"), "2025-02-30");
    click("refresh");
    EXPECT_EQ(last_box(), "Invalid Date / Enter the As Of date as YYYY-MM-DD.");
    EXPECT_EQ(lines(), before);
}

TEST_F(BalanceSheetTest, SeveralBusinessesOpenOnTheDefaultAndChoosingOneStoresItAndReloadsItsYears) {
    LedgerSeed seed;
    const auto first = seed.business("First Shop");
    const auto second = seed.business("Second Shop");
    // Just the first shop gets a stored year; the second has none, so opening on it has to compute
    // one.
    db::add_financial_year(first, "2023-24", "2023-04-01", "2024-03-31");
    seed.invoice(second, "2026-05-01", 250, "PAID", "Cash");
    // The default is the shop added second, so a page that simply took the first one would fail.
    utils::set_default_business_name("Second Shop");
    open();
    EXPECT_TRUE(box("business")->isEnabled());
    EXPECT_EQ(box("business")->currentText(), "Second Shop");
    EXPECT_EQ(years(), QStringList{"2026-27"});  // computed from today, 2026-05-15, and stored
    EXPECT_EQ(label("cash_in_hand"), "Cash In Hand: Rs. 250.00");

    choose(box("business"), "First Shop");
    // The choice is saved as the new default, so choosing in this box changes a preference beyond
    // this page.
    EXPECT_EQ(utils::get_default_business_name(), "First Shop");
    EXPECT_EQ(years(), QStringList{"2023-24"});
    EXPECT_EQ(date("as_of")->text(), "2024-03-31");
    EXPECT_EQ(label("cash_in_hand"), "Cash In Hand: Rs. 0.00");
    // The year computed while the second shop was shown stays stored, once, after switching away.
    EXPECT_EQ(db::fetch_financial_years(second).size(), 1u);
}

TEST_F(BalanceSheetTest, ExportsWriteTheLastRefreshNotTheChangedAsOfDate) {
    FixedToday today(day("2025-02-10"));
    const auto b = seed_business({.name = "Sharma Medicals"});
    LedgerSeed seed;
    seed.invoice(b, "2024-06-01", 700, "PAID", "Cash");
    // This receipt tells the two dates apart: as of 1 March the cash is 700, as of 31 March it
    // would be 800.
    seed.invoice(b, "2025-03-20", 100, "PAID", "Cash");
    open();
    type(date("as_of"), "2025-03-01");
    click("refresh");
    type(date("as_of"), "2025-03-31");  // changed, not refreshed

    // The first answer has no extension and the export must add .xlsx; the second already ends in
    // .pdf and is kept as it is.
    chooser_->answers = {QString::fromStdString(temp("sheet")), QString::fromStdString(temp("sheet.pdf"))};
    click("export_excel");
    EXPECT_EQ(last_box(), "Export Complete / Saved: " + QString::fromStdString(temp("sheet.xlsx")));
    ASSERT_EQ(chooser_->requests.size(), 1u);
    EXPECT_EQ(chooser_->requests[0].title, "Save Balance Sheet");
    EXPECT_EQ(chooser_->requests[0].filter, "Excel Files (*.xlsx)");
    using P = std::pair<std::string, std::string>;
    // The pairs are columns A and B of the sheet, with empty pairs for the spacer rows. Column B
    // repeats the page's label text in full, name included, rather than a bare number.
    EXPECT_EQ(sheet_ab(temp("sheet.xlsx"), "Balance Sheet"),
              (std::vector<P>{{"Business", "Sharma Medicals"},
                              {"As Of", "2025-03-01"},
                              {"Financial Year", "2024-04-01 to 2025-03-31"},
                              {"", ""},
                              {"Cash In Hand", "Cash In Hand: Rs. 700.00"},
                              {"Bank Balance", "Bank Balance: Rs. 0.00"},
                              {"Receivables", "Receivables: Rs. 0.00"},
                              {"Stock Value", "Stock Value: Rs. 0.00"},
                              {"Total Assets", "Total Assets: Rs. 700.00"},
                              {"", ""},
                              {"Payables", "Payables: Rs. 0.00"},
                              {"Loans", "Loans: Rs. 0.00"},
                              {"Total Liabilities", "Total Liabilities: Rs. 0.00"},
                              {"", ""},
                              {"Equity", "Equity (Assets - Liabilities): Rs. 700.00"}}));

    click("export_pdf");
    EXPECT_EQ(last_box(), "Export Complete / Saved: " + QString::fromStdString(temp("sheet.pdf")));
    EXPECT_EQ(chooser_->requests[1].title, "Save Balance Sheet PDF");
    EXPECT_EQ(chooser_->requests[1].filter, "PDF Files (*.pdf)");
    const QStringList text = pdf_texts(temp("sheet.pdf"));
    EXPECT_EQ(text.mid(0, 5), (QStringList{"Balance Sheet", "Business: Sharma Medicals", "As Of: 2025-03-01",
                                            "Financial Year: 2024-04-01 to 2025-03-31", "Cash In Hand: Rs. 700.00"}));
    // A title and three heading lines plus the nine figures make 13 texts; the spacer rows of the
    // sheet have no counterpart here.
    EXPECT_EQ(text.size(), 13);
    EXPECT_EQ(text.back(), "Equity (Assets - Liabilities): Rs. 700.00");
}

TEST_F(BalanceSheetTest, CancellingWritesNothingAndAFailedWriteSaysSoWithoutSuccess) {
    seed_business({.name = "Shop"});
    open();
    // An empty file name is how a cancelled save dialog answers; it must end the export silently,
    // without an error box.
    chooser_->answers = {QString()};
    click("export_excel");
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

    // The folder "missing" is never created, so opening the file for writing fails.
    chooser_->answers = {QString::fromStdString(temp("missing/sheet.pdf"))};
    click("export_pdf");
    // Exactly one box means that the failure was not followed by the success message.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(last_box(), "Export Failed / Could not save the PDF sheet.pdf (No such file or directory).");
}

TEST_F(BalanceSheetTest, WithoutABusinessTheYearContainingTodayIsOfferedAndNothingIsStored) {
    open();
    EXPECT_EQ(box("business")->count(), 0);
    // Without a business the year falls back to one starting on 1 April.
    EXPECT_EQ(years(), QStringList{"2026-27"});
    EXPECT_EQ(label("fy_range"), "2026-04-01 to 2027-03-31");
    EXPECT_EQ(label("total_assets"), "Total Assets: Rs. 0.00");
    // The year is only shown: there is no business for a stored year to belong to.
    EXPECT_EQ(count("financial_years"), 0);
}
