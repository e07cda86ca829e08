// Loan accounts page: adding with its checks, today's balances, the edit pop-up and delete.
#include "ui/cash_bank/loan_accounts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>

#include "db/db.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "utils/preferences.h"

namespace {

using test_support::PageTest;

// Fixture for the loan accounts page. It seeds one business before each test, so that loans can be
// added through the form or written straight to the database.
class LoanAccountsPageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Runs after the base SetUp and before the test opens a page, so the form finds this
        // business when it loads.
        business_ = test_support::seed_business({.name = "Asha Stores"});
    }
    QTableWidget* table() { return w<QTableWidget>("loans_table"); }
    QString at(int row, int col) { return test_support::cell(table(), row, col); }
    // Fills four fields of the form and presses the button. The lender, the start date and the
    // status are left as they are, so a test sets those beforehand.
    void add(const QString& name, const QString& opening, const QString& rate = "", const QString& emi = "") {
        type(edit("loan_name"), name);
        type(edit("opening_balance"), opening);
        type(edit("interest_rate"), rate);
        type(edit("emi_amount"), emi);
        click("add_loan");
    }
    std::int64_t business_ = 0;
};

TEST_F(LoanAccountsPageTest, ANewLoanShowsItsOpeningAsBalanceWithTheCurrencySymbol) {
    // Set before the page is shown, so the amounts are written with the rupee sign; the other
    // tests here expect "Rs.".
    utils::set_currency_symbol("\u20B9");
    show_page<ui::LoanAccounts>();
    EXPECT_TRUE(shows_label("No loan accounts found."));
    // Typed before add, because add does not touch the lender and presses the button at once.
    type(edit("lender"), "  HDFC  ");
    add("  Car Loan ", "900", "10.5", "500");
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(at(0, 1), "Asha Stores");
    EXPECT_EQ(at(0, 2), "Car Loan");
    EXPECT_EQ(at(0, 3), "HDFC");
    EXPECT_EQ(at(0, 4), "\u20B9 900.00");
    EXPECT_EQ(at(0, 5), test_support::test_today_text());
    // The rate is written with two decimals too, but without a currency symbol.
    EXPECT_EQ(at(0, 6), "10.50");
    EXPECT_EQ(at(0, 7), "\u20B9 500.00");
    EXPECT_EQ(at(0, 8), "Active");
    // No movements exist, so today's balance equals the opening balance in column 4.
    EXPECT_EQ(at(0, 9), "\u20B9 900.00");
    EXPECT_EQ(edit("loan_name")->text(), "");
    EXPECT_FALSE(shows_label("No loan accounts found."));
}

TEST_F(LoanAccountsPageTest, TodaysBalanceCountsMovementsUpToToday) {
    const auto loan = db::add_loan_account(business_, "Car Loan", "", 900, "2026-01-01", 12, 500, "Closed", "");
    const std::string today = test_support::test_today_text().toStdString();
    // Movements dated today count. 900 + 200 disbursed - 50 principal paid = 1,050; tomorrow's
    // 1,000 is left out.
    db::add_loan_transaction(loan, today, db::LOAN_DISBURSEMENT, 200);
    db::add_loan_transaction(loan, today, db::LOAN_PRINCIPAL_PAID, 50);
    db::add_loan_transaction(loan, "2026-05-16", db::LOAN_DISBURSEMENT, 1000);  // tomorrow
    show_page<ui::LoanAccounts>();
    // A closed loan is still listed, and its balance is still worked out.
    EXPECT_EQ(at(0, 8), "Closed");
    EXPECT_EQ(at(0, 9), "Rs. 1,050.00");
}

TEST_F(LoanAccountsPageTest, EveryCheckHasItsMessageAndKeepsWhatWasTyped) {
    show_page<ui::LoanAccounts>();
    struct Case {
        QString name, opening, rate, emi, box;
    };
    // Each case passes the checks before its own and fails at the next one, in the order name,
    // opening balance, rate, EMI. "12%" is refused because the rate must be a bare number.
    const Case cases[] = {
        {"  ", "", "", "", "Missing Name / Please enter a loan name."},
        {"Car Loan", "nine", "", "", "Invalid Opening / Enter a valid opening balance."},
        {"Car Loan", "900", "12%", "", "Invalid Rate / Enter a valid interest rate."},
        {"Car Loan", "900", "12", "five", "Invalid EMI / Enter a valid EMI amount."},
    };
    for (const auto& c : cases) {
        add(c.name, c.opening, c.rate, c.emi);
        EXPECT_EQ(last_box(), c.box);
        EXPECT_EQ(edit("emi_amount")->text(), c.emi);
    }
    // Counted before the valid loan is added below, so it covers the four refusals.
    EXPECT_EQ(count("loan_accounts"), 0);
    // Rate and EMI stay empty here, and the loan is accepted: only text that is no number is
    // refused there.
    add("Overdraft", "-250");  // negative numbers pass
    EXPECT_EQ(at(0, 4), "Rs. -250.00");
}

TEST_F(LoanAccountsPageTest, EditingInThePopupAndDeletingOnlyOnYes) {
    // The stored start date cannot be read and the status is empty. The pop-up must still open,
    // falling back to today and "Active".
    const auto loan = db::add_loan_account(business_, "Car Loan", "HDFC", 900, "not a date", 12, 500, "", "n");
    db::add_loan_transaction(loan, "2026-05-01", db::LOAN_DISBURSEMENT, 100);
    show_page<ui::LoanAccounts>();
    test_support::select_row(table(), 0);
    click("edit_selected");
    auto* popup = page_->findChild<QDialog*>("edit_loan");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->windowTitle(), "Edit Loan Account");
    EXPECT_EQ(popup->findChild<QDateEdit*>("start_date")->date(), test_support::test_today());
    EXPECT_EQ(popup->findChild<QComboBox*>("status")->currentText(), "Active");
    type(popup->findChild<QLineEdit*>("loan_name"), "");
    test_support::click(popup, "save");
    EXPECT_EQ(last_box(), "Missing Name / Please enter a loan name.");
    // The refused save has left the pop-up open, so the same one is corrected and saved again.
    type(popup->findChild<QLineEdit*>("loan_name"), "Vehicle Loan");
    test_support::click(popup, "save");
    // Lets waiting events run, so the table is read only after the page has dealt with the saved
    // pop-up.
    QApplication::processEvents();
    EXPECT_EQ(at(0, 2), "Vehicle Loan");
    // 900 + 100: the edit changes the loan but keeps its movement.
    EXPECT_EQ(at(0, 9), "Rs. 1,000.00");

    // Selects the row anew after the edit, since the delete button acts on the selected row.
    test_support::select_row(table(), 0);
    rec_->answers = {false};
    click("delete_selected");
    EXPECT_EQ(boxes().back().title + " / " + boxes().back().message, "Delete Loan / Delete this loan account?");
    EXPECT_EQ(count("loan_accounts"), 1);
    EXPECT_EQ(count("loan_transactions"), 1);
    rec_->answers = {true};
    // No new selection is made: after the No the row is still selected.
    click("delete_selected");
    EXPECT_EQ(count("loan_accounts"), 0);
    // Deleting the loan takes its movement with it, so none is left without a loan.
    EXPECT_EQ(count("loan_transactions"), 0);
    EXPECT_EQ(table()->rowCount(), 0);
}

}  // namespace
