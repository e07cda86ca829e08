// Cash ledger page: the cash entries on their Debit or Credit side, the cash in hand, the
// adjustment pop-up, and the entry actions by source with their refusals and questions.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "db/db.h"
#include "db/ledger_seed.h"
#include "support/page_test.h"
#include "ui/common/date_field.h"
#include "ui/cash_bank/cash_adjustment_dialog.h"
#include "ui/cash_bank/cash_ledger.h"
#include "ui/cash_bank/expense_edit_dialog.h"
#include "ui/cash_bank/ledger_table.h"
#include "ui/cash_bank/ledger_page_test.h"

using namespace test_support;
using ui::CashAdjustmentDialog;
using ui::CashLedger;
using ui::ExpenseEditDialog;

namespace {

// Horizontal pixel offset inside the actions cell that press_action takes. It has to stay below
// ui::ACTION_EDIT_REGION, or the press would count as a press on the trash.
constexpr int PENCIL_X = 10;  // inside the edit region
// Must be at or beyond ui::ACTION_EDIT_REGION, where a press means delete.
constexpr int TRASH_X = 40;

// Fixture for the cash ledger tests. A test first seeds the database, then calls show_page, and
// reads rows and labels only after that. Rows are looked up by their source text, or by source and
// document id when several rows share a source.
class CashLedgerTest : public PageTest {
protected:
    QTableWidget* table() { return w<QTableWidget>("ledger_table"); }
    std::vector<LedgerLine> lines() { return ledger_lines(table()); }
    // Walks the rows from the top and compares both the source text and the REF cell as a number.
    // The id alone would not do, because an invoice and a purchase can carry the same id. Returns
    // -1 when no row matches.
    int row_of_ref(const QString& source, std::int64_t ref) {
        for (int r = 0; r < table()->rowCount(); ++r)
            if (cell(table(), r, ui::LedgerTable::SOURCE) == source &&
                cell(table(), r, ui::LedgerTable::REF).toLongLong() == ref)
                return r;
        return -1;
    }
    // Returns the topmost row of that source, or -1 when there is none. It identifies an entry
    // only while the ledger shows a single row of the source; otherwise use row_of_ref.
    int row_of(const QString& source) {
        for (int r = 0; r < table()->rowCount(); ++r)
            if (cell(table(), r, ui::LedgerTable::SOURCE) == source) return r;
        return -1;
    }

    // Opens the adjustment pop-up and saves it with these values.
    void adjust(const QString& type, const QString& amount, const QDate& date = test_today()) {
        // Goes through the page's own button, so a page must be shown before this is called. A
        // refused save leaves the pop-up open, and the caller has to close it or carry on with it.
        click("adjust_cash");
        auto* d = open_dialog<CashAdjustmentDialog>(page_);
        // ASSERT_NE leaves only this helper, not the calling test, and it needs a function that
        // returns void.
        ASSERT_NE(d, nullptr);
        pick(find<QComboBox>(d, "adjustment_type"), type);
        type_text(find<QLineEdit>(d, "amount"), amount);
        find<ui::DateField>(d, "adjustment_date")->setDate(date);
        type_text(find<QLineEdit>(d, "description"), "counted");
        // The qualifier is needed: the click used for "adjust_cash" is a member and hides the
        // namespace function that takes a dialog.
        test_support::click(d, "save");
    }
};

}  // namespace

TEST_F(CashLedgerTest, EachCashEntrySitsOnItsSideAndOnlyCashEntriesAreListed) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id bank = s.bank_account(b);
    const Id loan = s.loan_account(b);
    // One cash entry of each kind comes first, on rising dates, so the expected rows below can be
    // read as the same list turned round.
    s.invoice(b, "2026-05-02", 1180, "PAID", "Cash");
    s.purchase(b, "2026-05-03", 590, "PAID", "Cash");
    s.sales_return(b, "2026-05-04", 118, "Cash");
    s.purchase_return(b, "2026-05-05", 59, "Cash");
    s.expense(b, "2026-05-06", 300, "Cash");
    // The two expenses not paid in cash have amounts of their own, 301 and 302, so a row listed by
    // mistake can be told from the 300 cash expense.
    s.expense(b, "2026-05-06", 301, "Online", bank);
    s.expense(b, "2026-05-06", 302, "Loan", std::nullopt, loan);
    // A transfer can go either way: cash to bank takes money out of the cash in hand, loan to cash
    // brings money in.
    s.transfer(b, "2026-05-07", 500, "CASH_TO_BANK", bank);
    s.transfer(b, "2026-05-08", 2000, "LOAN_TO_CASH", std::nullopt, loan);
    // Neither this online invoice nor the cash draft after it may appear: the first never touches
    // cash, the second is not paid.
    s.invoice(b, "2026-05-09", 999, "PAID", "Online", bank);
    s.invoice(b, "2026-05-09", 998, "DRAFT", "Cash");
    s.invoice(b, "2026-04-30", 50, "PAID", "Cash");  // before From
    s.invoice(b, "2026-05-16", 60, "PAID", "Cash");  // after To

    show_page<CashLedger>();
    // Each line holds source, debit and credit. Money going out stands in the debit column, money
    // coming in stands in the credit column, and the newest date is on top.
    const std::vector<LedgerLine> expected = {
        {"Transfer", "", "2,000.00"},     {"Transfer", "500.00", ""}, {"Expense", "300.00", ""},
        {"Purchase Return", "", "59.00"}, {"Sales Return", "118.00", ""}, {"Purchase", "590.00", ""},
        {"Invoice", "", "1,180.00"},
    };
    EXPECT_EQ(lines(), expected);
    // row_of is enough here, because only the cash expense of the three is listed.
    const int t = row_of("Expense");
    EXPECT_EQ(cell(table(), t, ui::LedgerTable::BUSINESS), "Asha Stores");
    EXPECT_EQ(cell(table(), t, ui::LedgerTable::DATE), "2026-05-06");
    // In: 1,180 + 59 + 2,000 + 50 from April = 3,289. Out: 590 + 118 + 300 + 500 = 1,508. That
    // leaves 1,781. The From date limits the rows but not this sum.
    EXPECT_EQ(cell(table(), t, ui::LedgerTable::MODE), "Cash");
    // Cash in hand from the beginning to the To date: the April invoice counts, May 16 not.
    EXPECT_EQ(label("balance"), "Current Cash In Hand (as of 2026-05-15): Rs. 1,781.00");
    EXPECT_FALSE(shows_label("No cash transactions found."));

    // A later To date takes the May 16 invoice into the rows and the balance.
    w<QDateEdit>("to")->setDate(QDate(2026, 5, 31));
    // The newest entry comes first, so the invoice of May 16 is now the front line. The balance
    // grows by its 60, from 1,781 to 1,841.
    EXPECT_EQ(lines().front(), (LedgerLine{"Invoice", "", "60.00"}));
    EXPECT_EQ(label("balance"), "Current Cash In Hand (as of 2026-05-31): Rs. 1,841.00");
    // From now lies after To, which is still May 31. Such a period gives an empty list with its
    // notice.
    w<QDateEdit>("from")->setDate(QDate(2026, 6, 1));
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(shows_label("No cash transactions found."));
}

TEST_F(CashLedgerTest, AddAndReduceAdjustmentsLandOnTheirSides) {
    LedgerSeed s;
    s.business("Asha Stores");
    show_page<CashLedger>();
    adjust("Add Cash", "1000");
    adjust("Reduce Cash", "200");
    // Both adjustments have the same date, so this also fixes the order within a day: the one
    // entered last stands on top. Reducing is a debit, adding a credit.
    EXPECT_EQ(lines(), (std::vector<LedgerLine>{{"Cash Adjustment", "200.00", ""}, {"Cash Adjustment", "", "1,000.00"}}));
    // 1,000 added less 200 taken out.
    EXPECT_EQ(label("balance"), "Current Cash In Hand (as of 2026-05-15): Rs. 800.00");
    auto c = db::get_connection();
    // Read straight from the table, because the ledger shows neither the stored type nor the note.
    // ORDER BY id gives the order of entry, the reverse of the rows on the page.
    const db::Rows rows = c.query("SELECT adj_type, amount, note, adj_date FROM cash_adjustments ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    // The pop-up offers "Add Cash" and "Reduce Cash", but the stored words are the short "Add" and
    // "Reduce".
    EXPECT_EQ(rows[0][0].to_text(), "Add");
    EXPECT_EQ(rows[1][0].to_text(), "Reduce");
    EXPECT_EQ(rows[1][2].to_text(), "counted");
    EXPECT_EQ(rows[1][3].to_text(), "2026-05-15");
}

TEST_F(CashLedgerTest, ReduceAboveTodaysCashIsRefusedWithTheAvailableAmount) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    // This invoice alone makes up the available cash of 1,000. On April 1, the date used for the
    // adjustment below, there was none yet.
    s.invoice(b, "2026-05-02", 1000, "PAID", "Cash");
    s.invoice(b, "2026-06-10", 5000, "PAID", "Cash");  // after today: not available yet
    show_page<CashLedger>();
    // Dated in the past, still checked against today's cash.
    adjust("Reduce Cash", "1500", QDate(2026, 4, 1));
    // The 1,000 in the message shows which day was used: April 1 would give 0, and counting the
    // June invoice would give 6,000.
    EXPECT_EQ(last_box(), "Insufficient Cash / Available cash is Rs. 1,000.00. Reduce amount is too high.");
    EXPECT_EQ(count("cash_adjustments"), 0);
    EXPECT_NE(open_dialog<CashAdjustmentDialog>(page_), nullptr);  // stays open with what was typed
    // Exactly the available cash may go.
    auto* d = open_dialog<CashAdjustmentDialog>(page_);
    // Only the amount is typed again; the type and the April date are those that adjust has
    // already set in this pop-up.
    type_text(find<QLineEdit>(d, "amount"), "1000");
    test_support::click(d, "save");
    // 1,000 out of 1,000 passes, so the limit itself is allowed and only a larger amount is
    // refused.
    EXPECT_EQ(count("cash_adjustments"), 1);
    EXPECT_EQ(open_dialog<CashAdjustmentDialog>(page_), nullptr);
}

TEST_F(CashLedgerTest, AdjustmentRefusesAnAmountThatIsNoPositiveNumber) {
    LedgerSeed s;
    s.business("Asha Stores");
    show_page<CashLedger>();
    // "1,000" is refused although the ledger prints amounts in that form: the field takes no
    // thousands separator.
    for (const QString amount : {"", "0", "-5", "abc", "1,000"}) {
        SCOPED_TRACE(amount.toStdString());
        adjust("Add Cash", amount);
        EXPECT_EQ(last_box(), "Invalid Amount / Enter a valid amount.");
        // The refused pop-up is still open. Rejecting it ends the round, so that the next adjust
        // works on a newly opened one.
        open_dialog<CashAdjustmentDialog>(page_)->reject();
    }
    EXPECT_EQ(count("cash_adjustments"), 0);
}

TEST_F(CashLedgerTest, AdjustmentWithoutABusinessIsRefused) {
    // Nothing is seeded, so there is no business to choose. The amount of 10 is valid, which
    // leaves the business as the reason for the refusal.
    show_page<CashLedger>();
    adjust("Add Cash", "10");
    EXPECT_EQ(last_box(), "Missing Business / Please select a business.");
}

TEST_F(CashLedgerTest, EntriesThatCannotBeChangedHereAreRefused) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    // Four entries, one for each source in the cases below, so that row_of finds each of them
    // without doubt.
    s.invoice(b, "2026-05-02", 100, "PAID", "Cash");
    s.purchase(b, "2026-05-03", 200, "PAID", "Cash");
    s.adjustment(b, "2026-05-04", "Add", 10);
    s.transfer(b, "2026-05-05", 20, "BANK_TO_CASH", s.bank_account(b));
    struct Case {
        const char* source;
        const char* on_edit;
        const char* on_delete;
    };
    // Invoices and purchases are refused because of their status, here PAID. Adjustments and
    // transfers are refused whatever their state, hence the other title.
    const Case cases[] = {
        {"Invoice", "Not Allowed / Only DRAFT invoices can be edited here.",
         "Not Allowed / Only DRAFT invoices can be deleted."},
        {"Purchase", "Not Allowed / Only PENDING purchases can be edited here.",
         "Not Allowed / Only PENDING purchases can be deleted."},
        {"Cash Adjustment", "Not Supported / Edit from ledger is not available for this entry.",
         "Not Supported / Delete from ledger is not available for this entry."},
        {"Transfer", "Not Supported / Edit from ledger is not available for this entry.",
         "Not Supported / Delete from ledger is not available for this entry."},
    };
    show_page<CashLedger>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const int row = row_of(c.source);
        // row_of gives -1 for a missing entry; stopping here keeps that value from reaching
        // press_action.
        ASSERT_GE(row, 0);
        press_action(table(), row, PENCIL_X);
        EXPECT_EQ(last_box(), c.on_edit);
        press_action(table(), row, TRASH_X);
        EXPECT_EQ(last_box(), c.on_delete);
    }
    // The refusals come without a question: a user is not asked to confirm a delete that cannot
    // happen.
    for (const auto& box : boxes()) EXPECT_NE(box.kind, ui::BoxKind::Question);
    EXPECT_EQ(table()->rowCount(), 4);
    EXPECT_EQ(count("invoices"), 1);
    EXPECT_EQ(count("purchases"), 1);
    // A refused edit must not open another page either.
    EXPECT_TRUE(nav_->shown.isEmpty());
}

TEST_F(CashLedgerTest, DocumentsThatBecameDraftOrPendingCanBeOpenedOrDeleted) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id invoice = s.invoice(b, "2026-05-02", 100, "PAID", "Cash");
    const Id pending = s.purchase(b, "2026-05-03", 200, "PAID", "Cash");
    const Id used = s.purchase(b, "2026-05-04", 300, "PAID", "Cash");
    // Ten pieces at 30 make up the 300 of the purchase, and the last argument is the quantity
    // left, 4. Being partly used is what blocks the delete below, even once the purchase is
    // pending.
    s.purchase_line(used, s.product(b, "Soap"), 10, 30, 0, 4);  // six of ten sold
    auto c = db::get_connection();
    // The ledger holds paid documents only; these change after the page has loaded.
    show_page<CashLedger>();
    // The rows on screen stay as loaded, so the presses below succeed only if the status is read
    // from the database at that moment. "Draft" and "pending" are written in mixed and lower case
    // on purpose for the check: the comparison must ignore case.
    c.exec("UPDATE invoices SET status = 'Draft'");
    c.exec("UPDATE purchases SET status = 'pending'");

    // Two purchases are listed, so the rows are found by id here and not by source alone.
    press_action(table(), row_of_ref("Invoice", invoice), PENCIL_X);
    EXPECT_EQ(nav_->shown, QStringList{"invoice_form"});
    press_action(table(), row_of_ref("Purchase", pending), PENCIL_X);
    // Being pending gets the purchase past the status check, but its edit still ends in a message,
    // while a draft invoice opens its form.
    EXPECT_EQ(last_box(), "Not Supported / Purchase edit from ledger is not available yet.");
    press_action(table(), row_of_ref("Purchase", used), TRASH_X);
    EXPECT_EQ(last_box(), "Cannot Delete / Purchase has already been used in stock. Delete not allowed.");
    EXPECT_EQ(count("purchases"), 2);

    // Supplies the reply to the next question box, here Yes.
    rec_->answers = {true};
    press_action(table(), row_of_ref("Purchase", pending), TRASH_X);
    EXPECT_EQ(last_box(), "Delete Purchase / Delete this pending purchase?");
    // A status that is no longer found means the purchase row is gone; the used purchase must
    // still have one.
    EXPECT_FALSE(db::fetch_purchase_status(pending));
    EXPECT_TRUE(db::fetch_purchase_status(used));

    // The invoice has to be PAID while the page loads to get a row, and DRAFT when the trash is
    // pressed to be deletable. Changing it to DRAFT before show_page would leave no row to press.
    c.exec("UPDATE invoices SET status = 'PAID'");
    show_page<CashLedger>();
    c.exec("UPDATE invoices SET status = 'DRAFT'");
    rec_->answers = {true};
    press_action(table(), row_of_ref("Invoice", invoice), TRASH_X);
    EXPECT_EQ(last_box(), "Delete Invoice / Delete this draft invoice?");
    EXPECT_FALSE(db::fetch_invoice_status(invoice));
}

TEST_F(CashLedgerTest, AnsweringNoToADeleteKeepsTheExpenseAndYesRemovesIt) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    s.expense(b, "2026-05-06", 300, "Cash");
    show_page<CashLedger>();
    // With No as the reply, both the row and the stored expense must remain.
    rec_->answers = {false};
    press_action(table(), 0, TRASH_X);
    EXPECT_EQ(last_box(), "Delete Expense / Delete this expense?");
    EXPECT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(count("expenses"), 1);
    rec_->answers = {true};
    press_action(table(), 0, TRASH_X);
    // The row disappears without another show_page, so the page refreshes itself after a delete.
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(count("expenses"), 0);
}

TEST_F(CashLedgerTest, TheDrawnPencilEditsAndTheDrawnTrashDeletes) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    s.expense(b, "2026-05-06", 300, "Cash");
    show_page<CashLedger>();
    // Each pair is the left and right edge of one drawn icon, in order from the left. Measuring
    // the drawing ties what the user sees to the region that decides between edit and delete.
    const auto icons = drawn_icons(table(), 0);
    ASSERT_EQ(icons.size(), 2u);
    // The pencil lies wholly inside the edit region, the trash wholly outside it.
    EXPECT_LT(icons[0].second, ui::ACTION_EDIT_REGION);
    EXPECT_GE(icons[1].first, ui::ACTION_EDIT_REGION);

    // Presses the middle of the drawn pencil: edges at 4 and 20, for instance, would give 12.
    press_action(table(), 0, (icons[0].first + icons[0].second) / 2);
    auto* d = open_dialog<ExpenseEditDialog>(page_);
    ASSERT_NE(d, nullptr);
    d->reject();
    // Opening the editor brings up no message or question.
    EXPECT_TRUE(boxes().empty());
    rec_->answers = {false};
    press_action(table(), 0, (icons[1].first + icons[1].second) / 2);
    EXPECT_EQ(last_box(), "Delete Expense / Delete this expense?");
    // The trash must not reach the editor, so none may be open after the delete question.
    EXPECT_EQ(open_dialog<ExpenseEditDialog>(page_), nullptr);
}

TEST_F(CashLedgerTest, ExpensePopUpEditsTheExpense) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id loan = s.loan_account(b);
    const Id id = s.expense(b, "2026-05-06", 300, "Cash");
    show_page<CashLedger>();
    press_action(table(), 0, PENCIL_X);
    auto* d = open_dialog<ExpenseEditDialog>(page_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Edit Expense");
    auto* amount = find<QLineEdit>(d, "amount");
    auto* mode = find<QComboBox>(d, "payment_mode");
    auto* loan_box = find<QComboBox>(d, "loan_account");
    // The field shows the bare number, "300.0", not the ledger's "300.00" form.
    EXPECT_EQ(amount->text(), "300.0");
    EXPECT_EQ(find<QComboBox>(d, "category")->currentText(), "Rent");
    EXPECT_EQ(find<ui::DateField>(d, "expense_date")->text(), "2026-05-06");
    EXPECT_EQ(mode->currentText(), "Cash");
    // The loan list can be used only in Loan mode, and this expense is paid in cash.
    EXPECT_FALSE(loan_box->isEnabled());

    // The same pop-up serves all four rounds, since a refused save does not close it.
    for (const QString bad : {"", "0", "-1", "abc"}) {
        SCOPED_TRACE(bad.toStdString());
        type_text(amount, bad);
        test_support::click(d, "save");
        EXPECT_EQ(last_box(), "Invalid Amount / Enter a valid amount.");
    }
    type_text(amount, "450");
    pick(mode, "Loan");
    EXPECT_TRUE(loan_box->isEnabled());
    // The amount is valid by now, so the missing loan account is the one thing left to refuse.
    test_support::click(d, "save");
    EXPECT_EQ(last_box(), "Missing Loan Account / Please select a loan account.");
    pick(loan_box, "Loan");
    pick(mode, "Cash");  // a mode switch empties the loan account
    EXPECT_EQ(loan_box->currentText(), "");
    EXPECT_FALSE(loan_box->isEnabled());
    // Going back to Loan does not bring back the earlier choice, so the account is picked a second
    // time.
    pick(mode, "Loan");
    pick(loan_box, "Loan");
    type_text(find<QLineEdit>(d, "payee"), " Landlord ");
    test_support::click(d, "save");
    EXPECT_EQ(open_dialog<ExpenseEditDialog>(page_), nullptr);

    // Paid by the loan now: it leaves the cash ledger and mirrors a loan movement.
    EXPECT_TRUE(lines().empty());
    const db::Row e = db::fetch_expenses().at(0);
    // The id is unchanged: saving updates the expense in place and does not replace it with a new
    // one.
    EXPECT_EQ(e[db::expense_col::ID].to_int(), id);
    EXPECT_DOUBLE_EQ(e[db::expense_col::AMOUNT].to_double(), 450);
    // The spaces typed around the payee are removed on saving.
    EXPECT_EQ(e[db::expense_col::PAYEE].to_text(), "Landlord");
    EXPECT_EQ(e[db::expense_col::LOAN_ACCOUNT_ID].to_int(), loan);
    EXPECT_EQ(count("loan_transactions"), 1);
}
