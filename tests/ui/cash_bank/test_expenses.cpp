// Expenses page: the entry card's checks in order, the mode and account rules, saving (with
// the loan movement of a loan-paid expense), and the list with its search, period and total.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

#include "db/db.h"
#include "db/ledger_seed.h"
#include "support/page_test.h"
#include "ui/cash_bank/expenses.h"

using namespace test_support;
using ui::Expenses;

namespace {

// Column positions in the expenses table, left to right. The order has to follow the table's own,
// because the tests pass these values as column indexes.
enum Column { C_ID, C_BUSINESS, C_CATEGORY, C_DATE, C_AMOUNT, C_PAYEE, C_PAYMENT, C_NOTE };

// Fixture for the expenses page. Its helpers fill the entry card and read the list back column by
// column, so a test can compare order and content in one step.
class ExpensesTest : public PageTest {
protected:
    QTableWidget* table() { return w<QTableWidget>("expenses_table"); }
    // Gives the cell texts from top to bottom. An empty table gives an empty list, so comparing
    // with a one-item list also checks the number of rows.
    QStringList column(int c) {
        QStringList out;
        for (int r = 0; r < table()->rowCount(); ++r) out << cell(table(), r, c);
        return out;
    }
    // Sets the mode before the amount and leaves the account lists alone. A test that needs an
    // account chooses it first, and choosing the current mode again must not empty it.
    void enter(const QString& amount, const QString& mode = "Cash") {
        choose(box("payment_mode"), mode);
        type(edit("amount"), amount);
    }
    // The list is filtered only after a short pause in typing. Reading the rows without this wait
    // would show the state before the search.
    void search(const QString& text) {
        type(edit("search"), text);
        test_support::wait_for_debounce(page_);
    }
};

}  // namespace

TEST_F(ExpensesTest, OpensWithTheDefaultCategoriesAndBothAccountListsDisabled) {
    LedgerSeed s;
    s.business("Asha Stores");
    show_page<Expenses>();
    EXPECT_EQ(box("category")->currentText(), "Bank Charges");
    EXPECT_EQ(box("category")->count(), 17);
    EXPECT_EQ(box("payment_mode")->currentText(), "Cash");
    // The mode starts as Cash, which needs neither a bank nor a loan account.
    EXPECT_FALSE(box("bank_account")->isEnabled());
    EXPECT_FALSE(box("loan_account")->isEnabled());
    EXPECT_EQ(box("period")->currentText(), "This Month");
    // "This Month" runs from the first of the month to today, the fixed test date of May 15, and
    // not to the end of the month.
    EXPECT_EQ(w<QDateEdit>("from")->text(), "2026-05-01");
    EXPECT_EQ(w<QDateEdit>("to")->text(), "2026-05-15");
    // The dates belong to the preset and are locked while it is chosen; the period test below
    // switches to "Custom" to set one.
    EXPECT_FALSE(w<QDateEdit>("from")->isEnabled());
    EXPECT_EQ(label("total"), "Total Expenses: Rs. 0.00");
    EXPECT_TRUE(shows_label("No expenses found."));
}

TEST_F(ExpensesTest, WithoutABusinessAddingReportsMissingBusiness) {
    show_page<Expenses>();
    // With nothing seeded the business list is empty, not even holding a blank entry.
    EXPECT_EQ(box("business")->count(), 0);
    enter("10");
    click("add_expense");
    EXPECT_EQ(last_box(), "Missing Business / Please select a business.");
}

TEST_F(ExpensesTest, ChecksRunInOrderAndNothingIsSavedOnARefusal) {
    LedgerSeed s;
    s.business("Asha Stores");
    show_page<Expenses>();
    struct Case {
        const char* mode;
        const char* amount;
        const char* box;
    };
    // The first two cases break two rules at once, a missing account and the amount "abc". The
    // message names the account, which proves that the account is checked before the amount.
    const Case cases[] = {
        {"Online", "abc", "Missing Bank Account / Please select a bank account for online payment."},
        {"Loan", "abc", "Missing Loan Account / Please select a loan account for loan payment."},
        {"Cash", "", "Invalid Amount / Enter a valid amount."},
        {"Cash", "0", "Invalid Amount / Enter a valid amount."},
        {"Cash", "-12", "Invalid Amount / Enter a valid amount."},
        {"Cash", "ten", "Invalid Amount / Enter a valid amount."},
    };
    for (const Case& c : cases) {
        // Names the mode and the amount in a failure, as most of these cases expect the same
        // message.
        SCOPED_TRACE(std::string(c.mode) + " '" + c.amount + "'");
        enter(c.amount, c.mode);
        type(edit("payee"), "Kept");
        click("add_expense");
        EXPECT_EQ(last_box(), c.box);
        EXPECT_EQ(edit("payee")->text(), "Kept");  // the form keeps what was typed
    }
    // A date that is no real YYYY-MM-DD date is refused after the amount.
    enter("5");
    // It has the right shape, but February 2026 has 28 days. It is typed as text because a QDate
    // for that day would be invalid.
    type(date("expense_date"), "2026-02-30");
    click("add_expense");
    EXPECT_EQ(last_box(), "Invalid Input / Expense Date must be a date as YYYY-MM-DD.");
    // Checked once at the end: none of the six cases nor the bad date may have left a row.
    EXPECT_EQ(count("expenses"), 0);
}

TEST_F(ExpensesTest, ACashExpenseIsSavedAndListedAndTheEntryFieldsEmptied) {
    LedgerSeed s;
    s.business("Asha Stores");
    show_page<Expenses>();
    choose(box("category"), "Rent");
    date("expense_date")->setDate(QDate(2026, 5, 3));
    enter("12.5");
    type(edit("payee"), "  Landlord ");
    type(edit("note"), " May rent ");
    click("add_expense");
    ASSERT_EQ(count("expenses"), 1);
    // Only one expense exists, as asserted just above, so index 0 is the one added here.
    const db::Row e = db::fetch_expenses().at(0);
    EXPECT_DOUBLE_EQ(e[db::expense_col::AMOUNT].to_double(), 12.5);
    // Payee and note are stored without the spaces typed around them.
    EXPECT_EQ(e[db::expense_col::PAYEE].to_text(), "Landlord");
    EXPECT_EQ(e[db::expense_col::NOTE].to_text(), "May rent");
    EXPECT_EQ(e[db::expense_col::EXPENSE_DATE].to_text(), "2026-05-03");
    // Without a bank account the column is stored as null, not as 0 or an empty text.
    EXPECT_TRUE(e[db::expense_col::BANK_ACCOUNT_ID].is_null());
    // The list writes two decimals, so 12.5 appears as 12.50.
    EXPECT_EQ(column(C_AMOUNT), QStringList{"12.50"});
    EXPECT_EQ(column(C_CATEGORY), QStringList{"Rent"});
    EXPECT_EQ(column(C_PAYMENT), QStringList{"Cash"});
    EXPECT_EQ(label("total"), "Total Expenses: Rs. 12.50");
    // Only these three fields are emptied. Category and date keep their values, so a run of
    // similar expenses can be entered without setting them again.
    for (const char* f : {"amount", "payee", "note"}) EXPECT_EQ(edit(f)->text(), "") << f;
    EXPECT_EQ(box("category")->currentText(), "Rent");
    EXPECT_EQ(date("expense_date")->text(), "2026-05-03");
}

TEST_F(ExpensesTest, ModeSwitchesEmptyTheAccountThatNoLongerApplies) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id bank = s.bank_account(b);
    s.loan_account(b);
    show_page<Expenses>();
    choose(box("payment_mode"), "Online");
    EXPECT_TRUE(box("bank_account")->isEnabled());
    // The entry's text joins bank, holder and account number with bars; choose needs the whole
    // text.
    choose(box("bank_account"), "Bank | Holder | 1234");
    choose(box("payment_mode"), "Cash");
    EXPECT_EQ(box("bank_account")->currentText(), "");
    EXPECT_FALSE(box("bank_account")->isEnabled());
    enter("40", "Cash");
    click("add_expense");
    // The account chosen before the switch to Cash must not find its way into the saved row.
    EXPECT_TRUE(db::fetch_expenses().at(0)[db::expense_col::BANK_ACCOUNT_ID].is_null());

    choose(box("payment_mode"), "Loan");
    choose(box("loan_account"), "Loan");
    // Goes straight from Loan to Online, without Cash in between, to show that the loan account is
    // emptied on that way too.
    choose(box("payment_mode"), "Online");
    EXPECT_EQ(box("loan_account")->currentText(), "");
    EXPECT_FALSE(box("loan_account")->isEnabled());
    choose(box("bank_account"), "Bank | Holder | 1234");
    // The bank account is already chosen at this point. Choosing Online again inside enter must
    // keep it, as the saved account id below shows.
    enter("60", "Online");
    click("add_expense");
    // Two expenses are stored by now, and the one added last comes first.
    const db::Row online = db::fetch_expenses().at(0);
    EXPECT_EQ(online[db::expense_col::BANK_ACCOUNT_ID].to_int(), bank);
    EXPECT_TRUE(online[db::expense_col::LOAN_ACCOUNT_ID].is_null());
}

TEST_F(ExpensesTest, ALoanPaidExpenseWritesItsLoanMovementAndNamesTheLoan) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    // Added directly instead of through the seed helper, so that name and lender are known: the
    // account list shows both, the expense list only the name.
    const Id loan = db::add_loan_account(b, "Shop loan", "Canara Bank", 100000, "2025-01-01", 11, 0, "Active", "");
    show_page<Expenses>();
    choose(box("payment_mode"), "Loan");
    choose(box("loan_account"), "Shop loan | Canara Bank");
    enter("2500", "Loan");
    click("add_expense");
    EXPECT_EQ(column(C_PAYMENT), QStringList{"Loan - Shop loan"});
    auto c = db::get_connection();
    // The movement is written by the page along with the expense; the test itself adds none.
    const db::Rows moves = c.query("SELECT loan_account_id, txn_type, amount, source FROM loan_transactions");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0][0].to_int(), loan);
    // Paying by loan raises what is owed, so the movement counts as a disbursement and not as a
    // repayment.
    EXPECT_EQ(moves[0][1].to_text(), "DISBURSEMENT");
    EXPECT_DOUBLE_EQ(moves[0][2].to_double(), 2500);
    EXPECT_EQ(moves[0][3].to_text(), "Expense");
    // The loan gone, the expense shows its mode alone.
    db::delete_loan_account(loan);
    // Loads the page again, because the loan was deleted behind its back. The expense outlives its
    // loan and falls back to the plain mode.
    show_page<Expenses>();
    EXPECT_EQ(column(C_PAYMENT), QStringList{"Loan"});
}

TEST_F(ExpensesTest, SearchRentFindsTheCategoryAndTheNoteButNotTheBusinessName) {
    LedgerSeed s;
    // The name is chosen for the letters "rent" inside "Parent". A search that also looked at the
    // business would return all three expenses.
    const Id b = s.business("Parent Traders");
    // Looks up a category id by its exact name and gives 0 when there is none. The zero is spelled
    // as std::int64_t so that both returns have the same type, as a lambda with a deduced return
    // type requires.
    auto category = [](const char* name) {
        for (const auto& r : db::fetch_expense_categories())
            if (r[db::expense_category_col::NAME].to_text() == name) return r[db::expense_category_col::ID].to_int();
        return std::int64_t{0};
    };
    // No page has been opened yet, so the default categories must be created before their ids can
    // be looked up.
    db::ensure_default_expense_categories();
    const Id by_category = db::add_expense(b, category("Rent"), "2026-05-02", 100, "", "", "Cash", std::nullopt);
    const Id by_note = db::add_expense(b, category("Repairs"), "2026-05-03", 200, "Shop RENT deposit", "", "Cash",
                                       std::nullopt);
    db::add_expense(b, category("Fuel"), "2026-05-04", 300, "", "Petrol pump", "Cash", std::nullopt);
    show_page<Expenses>();
    EXPECT_EQ(table()->rowCount(), 3);
    // The spaces around the word are ignored, and so is case: it matches the category "Rent" as
    // well as "RENT" in the note.
    search("  rent ");
    // The newer expense, found by its note, stands before the one found by its category.
    EXPECT_EQ(column(C_ID), (QStringList{QString::number(by_note), QString::number(by_category)}));
    // 100 + 200. The total follows the search; without it the sum would be 600.
    EXPECT_EQ(label("total"), "Total Expenses: Rs. 300.00");
    // This text occurs only in a payee, so the search covers that field as well.
    search("pump");
    EXPECT_EQ(column(C_CATEGORY), QStringList{"Fuel"});
    search("nothing like it");
    EXPECT_TRUE(shows_label("No expenses found."));
}

TEST_F(ExpensesTest, ThePeriodLimitsTheListAndTheTotal) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    // The dates sit right on and right beside the edges of May 1 to May 15, so a limit that is off
    // by one day changes the rows and the total.
    s.expense(b, "2026-04-30", 1000);
    s.expense(b, "2026-05-01", 10);
    s.expense(b, "2026-05-15", 20);
    s.expense(b, "2026-05-16", 5000);  // after To
    show_page<Expenses>();
    EXPECT_EQ(column(C_DATE), (QStringList{"2026-05-15", "2026-05-01"}));
    // 10 + 20: both edge days are included.
    EXPECT_EQ(label("total"), "Total Expenses: Rs. 30.00");
    choose(box("period"), "Last Month");
    EXPECT_EQ(column(C_DATE), QStringList{"2026-04-30"});
    EXPECT_EQ(label("total"), "Total Expenses: Rs. 1,000.00");
    choose(box("period"), "Custom");
    w<QDateEdit>("to")->setDate(QDate(2026, 5, 31));
    // All four rows fit because From keeps the start of April set by "Last Month", and only To is
    // moved. 1,000 + 10 + 20 + 5,000 = 6,030.
    EXPECT_EQ(table()->rowCount(), 4);
    EXPECT_EQ(label("total"), "Total Expenses: Rs. 6,030.00");
}

TEST_F(ExpensesTest, ChoosingABusinessRebuildsItsAccountLists) {
    LedgerSeed s;
    const Id shop = s.business("Asha Stores");
    const Id depot = s.business("Ravi Depot");
    // One account for each business, with different texts, so an entry left over from the other
    // business would show.
    db::add_bank_account(shop, "Asha", "1111", "I", "", "HDFC", 0, false, false, false);
    db::add_bank_account(depot, "Ravi", "2222", "I", "", "SBI", 0, false, false, false);
    show_page<Expenses>();
    choose(box("business"), "Asha Stores");
    choose(box("payment_mode"), "Online");
    choose(box("bank_account"), "HDFC | Asha | 1111");
    choose(box("business"), "Ravi Depot");
    QStringList banks;
    for (int i = 0; i < box("bank_account")->count(); ++i) banks << box("bank_account")->itemText(i);
    // The leading empty entry stands for no account chosen. The account of the first business must
    // be gone.
    EXPECT_EQ(banks, (QStringList{"", "SBI | Ravi | 2222"}));
    // The earlier choice belonged to the other business and is not carried over, though the mode
    // is still Online.
    EXPECT_EQ(box("bank_account")->currentText(), "");
}
