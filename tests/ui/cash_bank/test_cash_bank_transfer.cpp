// Transfer page: the field rules of each transfer type, the EMI split, the checks in their
// order and what a save writes, through the page's widgets.
#include "ui/cash_bank/cash_bank_transfer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "db/db.h"
#include "support/page_test.h"
#include "support/seed.h"

namespace {

using test_support::PageTest;

class TransferPageTest : public PageTest {
protected:
    // Each test starts with one business, a bank account opened with 10,000 and a loan of 1,200 at
    // 12 percent a year with an EMI of 500. The amounts expected below follow from these.
    void SetUp() override {
        PageTest::SetUp();
        business_ = test_support::seed_business({.name = "Asha Stores"});
        bank_ = db::add_bank_account(business_, "Asha", "001234567890", "SBIN0001", "", "SBI", 10000, false, false,
                                     true);
        loan_ = db::add_loan_account(business_, "Car Loan", "HDFC", 1200, "2026-01-01", 12, 500, "Active", "");
    }
    // Kept out of SetUp so that a test can seed more loans or cash before the page is built.
    void open() { show_page<ui::CashBankTransfer>(); }
    void transfer_type(const QString& t) { box("transfer_type")->setCurrentText(t); }
    QString split() { return label("split"); }
    // This and loan() read the stored balances from the database, not from the page, so they show
    // what a save really wrote.
    double bank() { return db::fetch_bank_balances(std::nullopt, business_).of(bank_); }
    double loan() { return db::fetch_loan_balance_total(test_support::test_today_text().toStdString(), business_); }

    std::int64_t business_ = 0, bank_ = 0, loan_ = 0;
};

TEST_F(TransferPageTest, EachTypeEnablesTheAccountsItNeedsAndForgetsTheOthers) {
    open();
    EXPECT_EQ(box("transfer_type")->currentText(), "Cash -> Bank");
    EXPECT_TRUE(box("bank_account")->isEnabled());
    EXPECT_EQ(box("bank_account")->currentText(), "SBI | Asha | 7890");
    EXPECT_FALSE(box("loan_account")->isEnabled());
    EXPECT_EQ(box("loan_account")->currentIndex(), -1);
    EXPECT_FALSE(box("repayment_type")->isEnabled());

    transfer_type("Loan -> Cash");
    EXPECT_FALSE(box("bank_account")->isEnabled());
    // Switching type clears the choice as well as disabling the box, so an account picked for one
    // type cannot slip into a transfer of another.
    EXPECT_EQ(box("bank_account")->currentIndex(), -1);
    EXPECT_TRUE(box("loan_account")->isEnabled());
    EXPECT_EQ(box("loan_account")->currentIndex(), -1);  // enabled again with nothing chosen
    type(edit("amount"), "300");
    click("save");
    EXPECT_EQ(last_box(), "Missing Loan / Please select a loan account.");
    EXPECT_EQ(count("cash_bank_transfers"), 0);

    box("loan_account")->setCurrentText("Car Loan | HDFC");
    click("save");
    EXPECT_EQ(count("cash_bank_transfers"), 1);
    // Borrowing raises the debt: 1200 + 300 = 1500.
    EXPECT_DOUBLE_EQ(loan(), 1500);
    auto* history = w<QTableWidget>("history");
    ASSERT_EQ(history->rowCount(), 1);
    EXPECT_EQ(test_support::cell(history, 0, 3), "Loan To Cash");
    EXPECT_EQ(test_support::cell(history, 0, 4), "300.00");
    EXPECT_EQ(test_support::cell(history, 0, 6), "Car Loan");
    // A successful save empties the amount, unlike a failed one, which keeps it.
    EXPECT_EQ(edit("amount")->text(), "");
}

TEST_F(TransferPageTest, AnEmiRepaymentIsSplitAndLeavesTheBankOnce) {
    open();
    transfer_type("Bank -> Loan (Repayment)");
    box("loan_account")->setCurrentText("Car Loan | HDFC");
    // A month's interest is 1200 x 12 / 100 / 12 = 12.00, and the rest of the EMI, 500 - 12 =
    // 488.00, pays off principal.
    EXPECT_EQ(split(), "EMI split: Interest 12.00, Principal 488.00");
    EXPECT_EQ(edit("amount")->text(), "500.00");
    EXPECT_FALSE(edit("amount")->isEnabled());
    const double before = bank();
    click("save");
    ASSERT_EQ(count("cash_bank_transfers"), 1);
    // The interest is also booked as an expense, yet the bank must fall by 500 in total and not by
    // 512.
    EXPECT_DOUBLE_EQ(before - bank(), 500);
    EXPECT_DOUBLE_EQ(loan(), 1200 - 488);
    EXPECT_DOUBLE_EQ(db::fetch_expense_total("1900-01-01", "2099-12-31", business_), 12);
    // The next month's split follows the lower balance.
    EXPECT_EQ(split(), "EMI split: Interest 7.12, Principal 492.88");

    box("repayment_type")->setCurrentText("Custom");
    EXPECT_EQ(split(), "Custom: full amount goes to principal.");
    EXPECT_TRUE(edit("amount")->isEnabled());
    type(edit("amount"), "250");
    click("save");
    // All of the 250 reduces the loan, to 462, and the expense total below stays at the 12 of the
    // first repayment.
    EXPECT_DOUBLE_EQ(loan(), 1200 - 488 - 250);
    EXPECT_DOUBLE_EQ(db::fetch_expense_total("1900-01-01", "2099-12-31", business_), 12);
}

TEST_F(TransferPageTest, ALoanWithoutEmiIsNotReady) {
    // An EMI of 0 leaves nothing to split, so the save is refused although the loan has a balance.
    db::add_loan_account(business_, "Gold Loan", "", 800, "2026-01-01", 10, 0, "Active", "");
    open();
    transfer_type("Cash -> Loan (Repayment)");
    box("loan_account")->setCurrentText("Gold Loan");
    EXPECT_EQ(split(), "Set EMI amount and interest rate for this loan.");
    click("save");
    EXPECT_EQ(last_box(),
              "EMI Not Ready / Please set EMI amount, interest rate, and ensure outstanding balance exists.");
    EXPECT_EQ(count("cash_bank_transfers"), 0);
}

TEST_F(TransferPageTest, AmountsAndCashAreCheckedBeforeAnythingIsWritten) {
    // The only cash of the business is this 1,000, the limit both cash checks below are measured
    // against.
    db::add_cash_adjustment(business_, "Add", "2026-05-01", 1000, "");
    open();
    // Empty, not a number, zero and negative: all four get the same message, before the available
    // cash is looked at.
    for (const QString bad : {"", "abc", "0", "-5"}) {
        type(edit("amount"), bad);
        click("save");
        EXPECT_EQ(last_box(), "Invalid Amount / Enter a valid amount.") << bad.toStdString();
    }
    type(edit("amount"), "1500");
    click("save");
    EXPECT_EQ(last_box(), "Insufficient Cash / Available cash is Rs. 1,000.00. Deposit amount is too high.");
    EXPECT_EQ(count("cash_bank_transfers"), 0);

    transfer_type("Cash -> Loan (Repayment)");
    box("loan_account")->setCurrentText("Car Loan | HDFC");
    // Custom makes the amount editable; the EMI type would fix it at 500, which the cash covers.
    // One paisa over the 1,000 is enough to be refused.
    box("repayment_type")->setCurrentText("Custom");
    type(edit("amount"), "1000.01");
    click("save");
    EXPECT_EQ(last_box(), "Insufficient Cash / Available cash is Rs. 1,000.00. Payment amount is too high.");
    EXPECT_EQ(count("cash_bank_transfers"), 0);
}

TEST_F(TransferPageTest, AFailingSaveIsReportedAndLeavesNothing) {
    open();
    transfer_type("Bank -> Loan (Repayment)");
    box("loan_account")->setCurrentText("Car Loan | HDFC");
    // The hook is called with the name of each step of a save. An EMI repayment is used because
    // its interest makes the save reach the expense step, where this throws.
    db::set_transfer_save_hook([](std::string_view step) {
        if (step == "expense") throw db::Error("disk I/O error");
    });
    click("save");
    // The hook belongs to the database layer and not to the page, so it is cleared here to keep it
    // from failing later saves.
    db::set_transfer_save_hook({});
    EXPECT_TRUE(last_box().startsWith("Transfer Failed / ")) << last_box().toStdString();
    // The transfer, the loan entry and the expense are stored together or not at all, so one
    // failed step must leave all three tables empty.
    EXPECT_EQ(count("cash_bank_transfers"), 0);
    EXPECT_EQ(count("loan_transactions"), 0);
    EXPECT_EQ(count("expenses"), 0);
    EXPECT_EQ(edit("amount")->text(), "500.00");
}

}  // namespace
