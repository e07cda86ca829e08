// Bank accounts page: the account pop-up with its checks, the default mark, the business
// fixed on an edit, deletion, and the bank ledger with its account filter and balance line.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include "db/db.h"
#include "db/ledger_seed.h"
#include "support/page_test.h"
#include "ui/cash_bank/bank_account_dialog.h"
#include "ui/cash_bank/bank_accounts.h"
#include "ui/cash_bank/ledger_table.h"
#include "ui/cash_bank/ledger_page_test.h"

using namespace test_support;
using ui::BankAccountDialog;
using ui::BankAccounts;

namespace {

// Pixel offsets from the left edge of an action cell, as press_action takes them: a press at 10
// edits the row, one at 40 deletes it.
constexpr int PENCIL_X = 10;
constexpr int TRASH_X = 40;
// Column positions in the accounts table. Column 0 is the action cell that press_action aims at.
enum AccountColumn { A_ID = 1, A_BUSINESS = 2, A_HOLDER = 3, A_OPENING = 8, A_DEFAULT = 11 };

// Built with designated initialisers, so a test names just the fields it cares about and the
// others stay empty or unticked.
struct AccountInput {
    QString business = {};  // empty: as preset
    QString holder = {};
    QString number = {};
    QString ifsc = {};
    QString bank = {};
    QString upi = {};
    QString opening = {};
    bool print = false, qr = false, is_default = false;
};

class BankAccountsTest : public PageTest {
protected:
    QTableWidget* accounts() { return w<QTableWidget>("accounts_table"); }
    QTableWidget* ledger() { return w<QTableWidget>("ledger_table"); }
    // Looks the pop-up up afresh on each call, so a null result after a save shows that it closed,
    // and a non-null one that the save was refused.
    BankAccountDialog* dialog() { return open_dialog<BankAccountDialog>(page_); }
    // Finds the row by the id shown in the table, since the default account is listed first and a
    // save can therefore reorder the rows. Gives -1 when the account is not listed.
    int row_of_account(Id id) {
        for (int r = 0; r < accounts()->rowCount(); ++r)
            if (cell(accounts(), r, A_ID).toLongLong() == id) return r;
        return -1;
    }

    // Fills the open pop-up and presses "Save".
    void fill_and_save(const AccountInput& in) {
        // A failed ASSERT here leaves this helper alone; the calling test carries on.
        auto* d = dialog();
        ASSERT_NE(d, nullptr);
        if (!in.business.isEmpty()) pick(find<QComboBox>(d, "business"), in.business);
        const std::pair<const char*, QString> texts[] = {{"holder", in.holder}, {"account_no", in.number},
                                                         {"ifsc", in.ifsc},     {"bank_name", in.bank},
                                                         {"upi_id", in.upi},    {"opening_balance", in.opening}};
        // Texts left empty are handed to their fields too, and the boxes below are set both ways.
        // An edit through this helper therefore touches all of these fields, and a test that must
        // change a single one sets it on the pop-up directly.
        for (const auto& [name, text] : texts) type_text(find<QLineEdit>(d, name), text);
        find<QCheckBox>(d, "print_on_invoice")->setChecked(in.print);
        find<QCheckBox>(d, "print_upi_qr")->setChecked(in.qr);
        find<QCheckBox>(d, "is_default")->setChecked(in.is_default);
        test_support::click(d, "save");
    }
    void add_account(const AccountInput& in) {
        click("add_account");
        fill_and_save(in);
    }
};

}  // namespace

TEST_F(BankAccountsTest, NewAccountIsSavedWithEveryFieldAndListed) {
    LedgerSeed s;
    s.business("Asha Stores");
    show_page<BankAccounts>();
    EXPECT_TRUE(shows_label("No bank accounts found."));
    click("add_account");
    auto* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Bank Account");
    EXPECT_EQ(find<QLineEdit>(d, "opening_balance")->text(), "0.0");
    // The spaces around the holder are there on purpose: the row expected below shows the name
    // without them. The opening balance 25000.5 is likewise expected as 25,000.50.
    fill_and_save({.holder = " Asha Rao ", .number = "50100123459876", .ifsc = "HDFC0001234", .bank = "HDFC Bank",
                   .upi = "asha@okhdfc", .opening = "25000.5", .print = true, .qr = true, .is_default = true});
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_EQ(accounts()->rowCount(), 1);
    const QStringList expected = {"Asha Stores", "Asha Rao",  "50100123459876", "HDFC0001234", "asha@okhdfc",
                                  "HDFC Bank",   "25,000.50", "Yes",            "Yes",         "Yes"};
    QStringList got;
    // Walks columns 2 to 11, which gives the ten values of the expected list in table order.
    for (int c = A_BUSINESS; c <= A_DEFAULT; ++c) got << cell(accounts(), 0, c);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(shows_label("No bank accounts found."));
    // Entry 0 of the filter stands for all accounts, so the new account is entry 1. Its label ends
    // with the last four digits of the number, 9876 out of 50100123459876.
    EXPECT_EQ(box("account_filter")->itemText(1), "HDFC Bank | Asha Rao | 9876");
}

TEST_F(BankAccountsTest, AThirdAccountOfABusinessIsRefusedButOtherBusinessesAndEditsAreNot) {
    LedgerSeed s;
    const Id shop = s.business("Asha Stores");
    s.business("Ravi Depot");
    // Two accounts bring the first business to its limit before the page opens.
    const Id first = s.bank_account(shop);
    s.bank_account(shop);
    show_page<BankAccounts>();
    add_account({.business = "Asha Stores", .holder = "Third"});
    EXPECT_EQ(last_box(), "Limit Reached / Maximum 2 bank accounts are allowed.");
    EXPECT_NE(dialog(), nullptr);
    // A refused save leaves the pop-up open, so it has to be dismissed before the next one is
    // opened.
    dialog()->reject();
    add_account({.business = "Ravi Depot", .holder = "Ravi"});
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(accounts()->rowCount(), 3);

    press_action(accounts(), row_of_account(first), PENCIL_X);
    // This account's business already has two accounts, so the edit passes only if the limit is
    // applied to new accounts and not to changed ones. No business is given, which leaves the
    // preset one alone.
    fill_and_save({.holder = "Edited"});
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(cell(accounts(), row_of_account(first), A_HOLDER), "Edited");
    EXPECT_EQ(count("bank_accounts"), 3);
}

TEST_F(BankAccountsTest, SaveChecksTheOpeningBalanceAndWhatThePrintBoxesNeed) {
    LedgerSeed s;
    s.business("Asha Stores");
    struct Case {
        AccountInput in;
        QString box;  // empty: saved
    };
    // Each case breaks one rule or just satisfies it. An empty bank name blocks printing the bank
    // details, and a UPI ID of spaces counts as missing. The fourth case shows that the QR box
    // needs the UPI ID and none of the bank details, the fifth that the print box does not need a
    // UPI ID.
    const Case cases[] = {
        {{.opening = "abc"}, "Invalid Opening / Enter a valid opening balance."},
        {{.holder = "A", .number = "1", .ifsc = "I", .bank = "", .print = true},
         "Missing Details / Account Holder, A/C Number, IFSC, and Bank Name are required to print bank details."},
        {{.holder = "A", .number = "1", .ifsc = "I", .bank = "B", .upi = "  ", .qr = true},
         "Missing UPI / UPI ID is required to print QR on invoice."},
        {{.upi = "a@upi", .qr = true}, ""},
        {{.holder = "A", .number = "1", .ifsc = "I", .bank = "B", .print = true}, ""},
    };
    show_page<BankAccounts>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        const auto before = count("bank_accounts");
        // Drops the message of the previous case, so that an empty list below speaks for this save
        // alone.
        rec_->boxes.clear();
        add_account(c.in);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(boxes().empty());
            EXPECT_EQ(count("bank_accounts"), before + 1);
            // Removes the saved account again. Two cases save one each, and with both kept the
            // last add of this test would be the third for the business and be refused by the
            // limit of two.
            db::get_connection().exec_script("DELETE FROM bank_accounts");
        } else {
            EXPECT_EQ(last_box(), c.box);
            EXPECT_EQ(count("bank_accounts"), before);
            dialog()->reject();
        }
    }
    // Neither box ticked: nothing but the business is needed, empty opening counts as 0.
    add_account({.opening = ""});
    EXPECT_EQ(count("bank_accounts"), 1);
    EXPECT_DOUBLE_EQ(db::fetch_bank_accounts().at(0)[db::bank_account_col::OPENING_BALANCE].to_double(), 0);
}

TEST_F(BankAccountsTest, AnAccountWithoutABusinessIsRefused) {
    // No business is seeded, so the pop-up has none to preset and the save must stop at that
    // check.
    show_page<BankAccounts>();
    add_account({.holder = "Nobody"});
    EXPECT_EQ(last_box(), "Missing Business / Please select a business.");
}

TEST_F(BankAccountsTest, TheDefaultMarkMovesToTheAccountSavedAsDefault) {
    LedgerSeed s;
    const Id shop = s.business("Asha Stores");
    const Id depot = s.business("Ravi Depot");
    show_page<BankAccounts>();
    add_account({.business = "Asha Stores", .holder = "First", .is_default = true});
    add_account({.business = "Ravi Depot", .holder = "Depot", .is_default = true});
    const Id first = db::fetch_bank_accounts(shop).at(0)[db::bank_account_col::ID].to_int();
    // Saving an account without the mark must leave the existing default alone, which the two
    // checks below confirm.
    add_account({.business = "Asha Stores", .holder = "Second", .is_default = false});
    // Searches for the row at each call, because moving the mark also moves the rows.
    const auto default_of = [&](Id id) { return cell(accounts(), row_of_account(id), A_DEFAULT); };
    EXPECT_EQ(default_of(first), "Yes");
    // Ids are handed out in order in the fresh database. The depot account was saved between the
    // two, so it took first + 1 and this one first + 2.
    const Id second = first + 2;
    EXPECT_EQ(default_of(second), "No");

    press_action(accounts(), row_of_account(second), PENCIL_X);
    // Changes the one box directly; fill_and_save would also overwrite the holder, which is used
    // below to recognise the row.
    find<QCheckBox>(dialog(), "is_default")->setChecked(true);
    test_support::click(dialog(), "save");
    EXPECT_EQ(default_of(second), "Yes");
    EXPECT_EQ(default_of(first), "No");
    // The default account is listed first; the other business keeps its own mark.
    EXPECT_EQ(cell(accounts(), 0, A_HOLDER), "Second");
    const Id depot_account = db::fetch_bank_accounts(depot).at(0)[db::bank_account_col::ID].to_int();
    EXPECT_EQ(default_of(depot_account), "Yes");
}

TEST_F(BankAccountsTest, AnEditedAccountKeepsItsBusinessAndItsBusinessesDefaults) {
    LedgerSeed s;
    const Id shop = s.business("Asha Stores");
    const Id depot = s.business("Ravi Depot");
    // Seeded through the database, where the last argument is the default mark. Each business
    // starts with one default, and the account to be edited is the depot's other one.
    const Id shop_account =
        db::add_bank_account(shop, "Asha", "1111", "I", "", "HDFC", 0, false, false, true);
    const Id depot_default = db::add_bank_account(depot, "Ravi", "2222", "I", "", "SBI", 0, false, false, true);
    const Id depot_other = db::add_bank_account(depot, "Ravi", "3333", "I", "", "SBI", 0, false, false, false);
    show_page<BankAccounts>();
    press_action(accounts(), row_of_account(depot_other), PENCIL_X);
    auto* business = find<QComboBox>(dialog(), "business");
    EXPECT_EQ(business->currentText(), "Ravi Depot");
    // The business is fixed once an account exists, so an edit cannot move the account to another
    // business.
    EXPECT_FALSE(business->isEnabled());
    find<QCheckBox>(dialog(), "is_default")->setChecked(true);
    test_support::click(dialog(), "save");

    // Reads the mark from the database and not from the table, so the checks cover what was
    // stored. An id that is not found counts as not default.
    const auto is_default = [](Id id) {
        for (const auto& a : db::fetch_bank_accounts())
            if (a[db::bank_account_col::ID].to_int() == id) return a[db::bank_account_col::IS_DEFAULT].to_int() == 1;
        return false;
    };
    EXPECT_TRUE(is_default(shop_account));  // the other business keeps its default
    EXPECT_TRUE(is_default(depot_other));
    EXPECT_FALSE(is_default(depot_default));
    // Still two accounts: the edit updated the row and neither added one nor moved it to the other
    // business.
    EXPECT_EQ(db::fetch_bank_accounts(depot).size(), 2u);
    EXPECT_EQ(cell(accounts(), row_of_account(depot_other), A_BUSINESS), "Ravi Depot");
}

TEST_F(BankAccountsTest, DeletingAnAccountAsksAndKeepsItsMovementsWithoutALabel) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    // With an opening balance of 1000 and a paid invoice of 250 the account stands at 1250. After
    // the deletion only the 250 of the invoice is left.
    const Id bank = s.bank_account(b, 1000);
    s.invoice(b, "2026-05-05", 250, "PAID", "Online", bank);
    show_page<BankAccounts>();
    EXPECT_EQ(cell(ledger(), 0, ui::LedgerTable::ACCOUNT), "Bank | Holder | 1234");
    // The first press is answered with no, and the account must still be there; the second is
    // answered with yes.
    rec_->answers = {false};
    press_action(accounts(), 0, TRASH_X);
    EXPECT_EQ(last_box(), "Delete Account / Delete this bank account?");
    EXPECT_EQ(accounts()->rowCount(), 1);
    rec_->answers = {true};
    press_action(accounts(), 0, TRASH_X);
    EXPECT_EQ(accounts()->rowCount(), 0);
    EXPECT_EQ(count("bank_accounts"), 0);
    // The movement outlives its account: the row stays in the ledger and just its account label
    // becomes empty.
    ASSERT_EQ(ledger()->rowCount(), 1);
    EXPECT_EQ(cell(ledger(), 0, ui::LedgerTable::ACCOUNT), "");
    // Still in the balance of every account; its opening balance went with the account.
    EXPECT_EQ(label("balance"), "Current Bank Balance (All Accounts) as of 2026-05-15: Rs. 250.00");
    // Only the entry for all accounts is left in the filter.
    EXPECT_EQ(box("account_filter")->count(), 1);
}

TEST_F(BankAccountsTest, LedgerListsOnlineEntriesWithTheBalanceOfAllAccountsOrOne) {
    LedgerSeed s;
    const Id shop = s.business("Asha Stores");
    const Id depot = s.business("Ravi Depot");
    const Id hdfc = db::add_bank_account(shop, "Asha", "501001", "I", "", "HDFC", 10000, false, false, true);
    const Id sbi = db::add_bank_account(depot, "Ravi", "9990004321", "I", "", "SBI", 2000, false, false, true);
    s.transfer(shop, "2026-05-03", 500, "CASH_TO_BANK", hdfc);
    s.transfer(shop, "2026-05-04", 300, "BANK_TO_LOAN", hdfc, s.loan_account(shop));
    s.invoice(depot, "2026-05-05", 1180, "PAID", "Online", sbi);
    s.expense(depot, "2026-05-06", 100, "Online", sbi);
    s.invoice(shop, "2026-05-07", 900, "PAID", "Cash");            // cash: not here
    s.invoice(shop, "2026-04-20", 40, "PAID", "Online", hdfc);     // before From: balance only
    s.invoice(shop, "2026-05-20", 7000, "PAID", "Online", hdfc);   // after To: neither
    show_page<BankAccounts>();

    // Newest first, from 6 May back to 3 May. Money leaving a bank account is a debit and money
    // coming in a credit, so the transfer from cash is a credit and the loan repayment a debit.
    const std::vector<LedgerLine> all = {{"Expense", "100.00", ""}, {"Invoice", "", "1,180.00"},
                                         {"Transfer", "300.00", ""}, {"Transfer", "", "500.00"}};
    EXPECT_EQ(ledger_lines(ledger()), all);
    EXPECT_EQ(cell(ledger(), 1, ui::LedgerTable::ACCOUNT), "SBI | Ravi | 4321");
    EXPECT_EQ(cell(ledger(), 3, ui::LedgerTable::ACCOUNT), "HDFC | Asha | 1001");
    EXPECT_EQ(cell(ledger(), 3, ui::LedgerTable::MODE), "Online");
    // Both openings make 12,000; then + 500 - 300 + 1,180 - 100 for the listed rows and + 40 for
    // the April invoice give 13,320. The cash invoice and the one dated after To are left out.
    EXPECT_EQ(label("balance"), "Current Bank Balance (All Accounts) as of 2026-05-15: Rs. 13,320.00");

    choose(box("account_filter"), "HDFC | Asha | 1001");
    EXPECT_EQ(ledger_lines(ledger()), (std::vector<LedgerLine>{{"Transfer", "300.00", ""}, {"Transfer", "", "500.00"}}));
    // For the one account: 10,000 + 500 - 300 + 40 = 10,240.
    EXPECT_EQ(label("balance"), "Current Bank Balance (Selected Account) as of 2026-05-15: Rs. 10,240.00");
    // A reload of the accounts keeps the chosen account.
    static_cast<BankAccounts*>(page_)->load_accounts();
    EXPECT_EQ(box("account_filter")->currentText(), "HDFC | Asha | 1001");

    choose(box("account_filter"), "All Accounts");
    // Moving To past 20 May brings in the 7,000 invoice, as a fifth row and in the balance: 13,320
    // + 7,000 = 20,320.
    w<QDateEdit>("to")->setDate(QDate(2026, 5, 31));
    EXPECT_EQ(ledger()->rowCount(), 5);
    EXPECT_EQ(label("balance"), "Current Bank Balance (All Accounts) as of 2026-05-31: Rs. 20,320.00");
    // From now lies after To, so no entry can match and the empty-table label appears.
    w<QDateEdit>("from")->setDate(QDate(2026, 6, 1));
    EXPECT_TRUE(shows_label("No bank transactions found."));
}

TEST_F(BankAccountsTest, LedgerEntriesShareTheCashLedgersActions) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id bank = s.bank_account(b);
    s.expense(b, "2026-05-06", 300, "Online", bank);
    s.invoice(b, "2026-05-05", 100, "PAID", "Online", bank);
    show_page<BankAccounts>();
    // Row 1 is the older entry, the invoice. It is pressed first because deleting the expense in
    // row 0 would move it up.
    press_action(ledger(), 1, TRASH_X);
    EXPECT_EQ(last_box(), "Not Allowed / Only DRAFT invoices can be deleted.");
    rec_->answers = {true};
    press_action(ledger(), 0, TRASH_X);
    EXPECT_EQ(last_box(), "Delete Expense / Delete this expense?");
    // The refused invoice is still listed and only the expense has gone.
    EXPECT_EQ(ledger_lines(ledger()), (std::vector<LedgerLine>{{"Invoice", "", "100.00"}}));
    EXPECT_EQ(count("expenses"), 0);
}

TEST_F(BankAccountsTest, TheDrawnIconsOfBothTablesSitInTheirRegions) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id bank = s.bank_account(b);
    s.invoice(b, "2026-05-05", 100, "PAID", "Online", bank);
    show_page<BankAccounts>();
    // The one invoice gives the ledger a row, so both tables have an action cell to read.
    for (QTableWidget* t : {accounts(), ledger()}) {
        const auto icons = drawn_icons(t, 0);
        ASSERT_EQ(icons.size(), 2u) << t->objectName().toStdString();
        // The region boundary must fall between the icons: the first ends before it, the second
        // starts on it or after it. An icon crossing it would run the wrong action for part of its
        // area.
        EXPECT_LT(icons[0].second, ui::ACTION_EDIT_REGION);
        EXPECT_GE(icons[1].first, ui::ACTION_EDIT_REGION);
    }
    // Presses the middle of each icon as drawn, and not the fixed offsets, which ties the picture
    // a user sees to the action that runs.
    const auto icons = drawn_icons(accounts(), 0);
    press_action(accounts(), 0, (icons[0].first + icons[0].second) / 2);
    ASSERT_NE(dialog(), nullptr);
    dialog()->reject();
    rec_->answers = {false};
    press_action(accounts(), 0, (icons[1].first + icons[1].second) / 2);
    EXPECT_EQ(last_box(), "Delete Account / Delete this bank account?");
}
