// Expense categories, expenses and their loan mirror, bank accounts, loans, cash adjustments
// and transfers.
#include <gtest/gtest.h>

#include "db/db.h"
#include "support/test_env.h"

using test_support::DbTest;

namespace {

// Each call inserts a new row and reads the id back through the same connection that ran the
// insert. Tests use it when they need two businesses side by side, or an id they know belongs to
// no other data.
std::int64_t make_business(const std::string& name) {
    // add_business always edits the first business, so further ones are inserted directly.
    auto c = db::get_connection();
    c.exec("INSERT INTO businesses (name) VALUES (?)", {name});
    return c.last_insert_id();
}

// Looks the id up through the public category list, so tests don't depend on fixed category ids.
// On a miss it records a failure with ADD_FAILURE, because FAIL would return without a value and
// can't be used in a function that returns one. The test then carries on with id 0.
std::int64_t category_id(const std::string& name) {
    for (const auto& r : db::fetch_expense_categories())
        if (r[db::expense_category_col::NAME].to_text() == name) return r[db::expense_category_col::ID].to_int();
    ADD_FAILURE() << "no category " << name;
    return 0;
}

// Loan movements mirroring an expense: (loan_account_id, txn_date, txn_type, amount, note).
db::Rows mirrors(std::int64_t expense_id) {
    // The source filter matters as much as ref_id: movements from other sources can carry the same
    // reference number, as the delete test below shows. The row id is selected last, at index 5,
    // so a test can tell a mirror that was updated in place from one that was deleted and created
    // again.
    auto c = db::get_connection();
    return c.query(
        "SELECT loan_account_id, txn_date, txn_type, amount, note, id FROM loan_transactions "
        "WHERE source = 'Expense' AND ref_id = ? ORDER BY id",
        {expense_id});
}

// Fixes everything but the business, name and opening balance. An opening of 0 makes the balance
// equal to the sum of the movements, which keeps the expected totals below easy to follow.
std::int64_t loan(std::int64_t business, const std::string& name, double opening) {
    return db::add_loan_account(business, name, "Bank", opening, "2025-01-01", 12.0, 0.0, "Active", "");
}

}  // namespace

// ---- Expense categories -------------------------------------------------------------------

TEST_F(DbTest, FreshDatabaseHasTheSeventeenDefaultCategoriesInOrder) {
    auto c = db::get_connection();
    std::vector<std::string> names;
    // Read directly and sorted by id to see the order of insertion; fetch_expense_categories sorts
    // by name and would hide it.
    for (const auto& r : c.query("SELECT name FROM expense_categories ORDER BY id")) names.push_back(r[0].to_text());
    EXPECT_EQ(names, db::default_expense_categories());
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names.front(), "Grocery");
    EXPECT_EQ(names[15], "Loan Interest");
    EXPECT_EQ(names.back(), "Miscellaneous");
}

TEST_F(DbTest, EnsureDefaultsAddsOnlyMissingAndKeepsIds) {
    auto c = db::get_connection();
    // Removes two of the 17 defaults, leaving 15 rows. Adding one custom category and restoring
    // the two gives 15 + 3 = 18.
    c.exec("DELETE FROM expense_categories WHERE name IN ('Rent', 'Loan Interest')");
    const auto before = c.query("SELECT id, name FROM expense_categories ORDER BY id");
    db::add_expense_category("Zoo Tickets");
    db::ensure_default_expense_categories();
    // The second call must change nothing: the size check below would see 20 rows instead of 18 if
    // the defaults were added again.
    db::ensure_default_expense_categories();
    const auto after = c.query("SELECT id, name FROM expense_categories ORDER BY id");
    ASSERT_EQ(after.size(), before.size() + 3);
    // Compares id and name together, so the surviving categories must keep their ids. Expenses
    // refer to categories by id, and a delete-and-reinsert would cut those links.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
    // The rows after the survivors appear in the order they were added: the custom category came
    // before the restore, and the restored ones follow the order of the default list, with Rent
    // ahead of Loan Interest.
    EXPECT_EQ(after[before.size()][1].to_text(), "Zoo Tickets");
    EXPECT_EQ(after[before.size() + 1][1].to_text(), "Rent");
    EXPECT_EQ(after[before.size() + 2][1].to_text(), "Loan Interest");
}

TEST_F(DbTest, CategoriesByNameAndDuplicateNameFails) {
    db::add_expense_category("Advertising");
    auto rows = db::fetch_expense_categories();
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[0][db::expense_category_col::NAME].to_text(), "Advertising");
    EXPECT_EQ(rows[1][db::expense_category_col::NAME].to_text(), "Bank Charges");
    // Strictly less, not less or equal, so this checks the sort order and also that no name
    // appears twice.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1][db::expense_category_col::NAME].to_text(),
                  rows[i][db::expense_category_col::NAME].to_text());
    try {
        db::add_expense_category("Rent");
        // FAIL records the failure and returns from the test, so reaching this line can't be
        // mistaken for the expected error caught below.
        FAIL() << "duplicate accepted";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos) << e.what();
    }
    EXPECT_EQ(db::fetch_expense_categories().size(), 18u);
}

// ---- Expenses -----------------------------------------------------------------------------

TEST_F(DbTest, ExpenseRowsJoinBusinessCategoryAndLoan) {
    auto b = make_business("Shop");
    auto l = loan(b, "Car loan", 1000);
    auto rent = category_id("Rent");
    auto e1 = db::add_expense(b, rent, "2026-01-02", 500.0, "Jan", "Landlord", "Cash", std::nullopt);
    auto e2 = db::add_expense(b, category_id("Fuel"), "2026-01-03", 40.0, "", "Pump", "Loan", std::nullopt, l);
    auto e3 = db::add_expense(b, rent, "2026-01-04", 70.0, "n", "", "Online", 9);
    // Both this insert and the next succeed without an error, since neither id is checked on
    // writing. The rows are stored but the listing leaves them out because the join finds no
    // partner, so five inserts give three rows.
    db::add_expense(b + 50, rent, "2026-01-05", 1.0, "", "", "Cash", std::nullopt);    // no such business
    db::add_expense(b, 9999, "2026-01-05", 1.0, "", "", "Cash", std::nullopt);         // no such category
    auto rows = db::fetch_expenses();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][db::expense_col::ID].to_int(), e3);
    EXPECT_EQ(rows[1][db::expense_col::ID].to_int(), e2);
    EXPECT_EQ(rows[2][db::expense_col::ID].to_int(), e1);
    const auto& r = rows[1];
    // The column constants are positions in the row, so the width is pinned here: a column added
    // to or dropped from the query must be matched in expense_col.
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[db::expense_col::BUSINESS_NAME].to_text(), "Shop");
    EXPECT_EQ(r[db::expense_col::CATEGORY_NAME].to_text(), "Fuel");
    EXPECT_EQ(r[db::expense_col::EXPENSE_DATE].to_text(), "2026-01-03");
    EXPECT_DOUBLE_EQ(r[db::expense_col::AMOUNT].to_double(), 40.0);
    EXPECT_EQ(r[db::expense_col::PAYEE].to_text(), "Pump");
    EXPECT_EQ(r[db::expense_col::PAYMENT_MODE].to_text(), "Loan");
    EXPECT_TRUE(r[db::expense_col::BANK_ACCOUNT_ID].is_null());
    EXPECT_EQ(r[db::expense_col::LOAN_ACCOUNT_ID].to_int(), l);
    EXPECT_EQ(r[db::expense_col::LOAN_ACCOUNT_NAME].to_text(), "Car loan");
    EXPECT_EQ(r[db::expense_col::NOTE].to_text(), "");
    // No bank account 9 was created. The listing returns the stored id as it is, and the row is
    // kept.
    EXPECT_EQ(rows[0][db::expense_col::BANK_ACCOUNT_ID].to_int(), 9);
    // A missing loan gives a null name instead of dropping the row, unlike a missing business or
    // category.
    EXPECT_TRUE(rows[0][db::expense_col::LOAN_ACCOUNT_NAME].is_null());
    EXPECT_EQ(rows[2][db::expense_col::NOTE].to_text(), "Jan");
}

// Walks one expense through its payment modes and checks after each step that it has exactly one
// mirror while it is paid from a loan account, and none otherwise. The steps build on each other,
// so their order matters.
TEST_F(DbTest, ExpenseModeLoanCashLoanKeepsOneMirror) {
    auto b = make_business("Shop");
    auto l1 = loan(b, "L1", 0);
    auto l2 = loan(b, "L2", 0);
    auto cat = category_id("Repairs");
    auto e = db::add_expense(b, cat, "2026-02-01", 300.0, "roof", "Mason", "Loan", std::nullopt, l1);
    auto m = mirrors(e);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0].to_int(), l1);
    EXPECT_EQ(m[0][1].to_text(), "2026-02-01");
    EXPECT_EQ(m[0][2].to_text(), "DISBURSEMENT");
    EXPECT_DOUBLE_EQ(m[0][3].to_double(), 300.0);
    EXPECT_EQ(m[0][4].to_text(), "roof");
    const auto first_id = m[0][5].to_int();

    // The loan id is still passed here, yet the mirror goes: a mirror needs the mode "Loan" as
    // well as a loan account, and "Cash" alone is enough to remove it.
    db::update_expense(e, "2026-02-02", 300.0, "roof", "Mason", "Cash", std::nullopt, cat, l1);
    EXPECT_TRUE(mirrors(e).empty());

    db::update_expense(e, "2026-02-03", 350.0, "roof 2", "Mason", "Loan", std::nullopt, cat, l1);
    m = mirrors(e);
    ASSERT_EQ(m.size(), 1u);
    // Coming back to "Loan" creates a new movement. The deleted one was the only row in the table,
    // so this also requires that a freed id is not handed out again.
    EXPECT_NE(m[0][5].to_int(), first_id);
    EXPECT_DOUBLE_EQ(m[0][3].to_double(), 350.0);

    // Moving to another loan moves the same mirror and updates it.
    const auto mirror_id = m[0][5].to_int();
    db::update_expense(e, "2026-02-04", 360.0, "roof 3", "Mason", "Loan", std::nullopt, cat, l2);
    m = mirrors(e);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][5].to_int(), mirror_id);
    EXPECT_EQ(m[0][0].to_int(), l2);
    EXPECT_EQ(m[0][1].to_text(), "2026-02-04");
    EXPECT_DOUBLE_EQ(m[0][3].to_double(), 360.0);
    EXPECT_EQ(m[0][4].to_text(), "roof 3");
    // Both loans open at 0, so the total is just the one mirror of 360. Had the old movement of
    // 350 stayed behind on the first loan, the total would be 710.
    EXPECT_DOUBLE_EQ(db::fetch_loan_balance_total("2026-12-31", b), 360.0);

    // "Loan" without a loan account has no mirror; an "Online" expense has none either.
    db::update_expense(e, "2026-02-04", 360.0, "", "", "Loan", std::nullopt, cat, std::nullopt);
    EXPECT_TRUE(mirrors(e).empty());
    auto e2 = db::add_expense(b, cat, "2026-02-05", 10.0, "", "", "Loan", std::nullopt);
    // A loan account is given here, but the mode is "Online", so it is the mode that rules the
    // mirror out.
    auto e3 = db::add_expense(b, cat, "2026-02-05", 10.0, "", "", "Online", 1, l1);
    EXPECT_TRUE(mirrors(e2).empty());
    EXPECT_TRUE(mirrors(e3).empty());
    // The business never changes on update.
    auto c = db::get_connection();
    EXPECT_EQ(c.scalar("SELECT business_id FROM expenses WHERE id = ?", {e}).to_int(), b);
}

TEST_F(DbTest, UpdatingAMissingExpenseWritesNoMirror) {
    auto b = make_business("Shop");
    auto l = loan(b, "L", 0);
    // Expense 4242 was never added, so the update matches no row. Writing the mirror anyway would
    // raise the loan by 99 with no expense behind it that could later be edited or deleted to take
    // it back.
    db::update_expense(4242, "2026-02-01", 99.0, "", "", "Loan", std::nullopt, category_id("Rent"), l);
    EXPECT_TRUE(mirrors(4242).empty());
    EXPECT_DOUBLE_EQ(db::fetch_loan_balance_total("2026-12-31"), 0.0);
}

TEST_F(DbTest, DeleteExpenseRemovesOnlyItsMirror) {
    auto b = make_business("Shop");
    auto l = loan(b, "L", 0);
    auto cat = category_id("Travel");
    auto e = db::add_expense(b, cat, "2026-03-01", 20.0, "", "", "Loan", std::nullopt, l);
    auto keep = db::add_expense(b, cat, "2026-03-01", 30.0, "", "", "Loan", std::nullopt, l);
    // A transfer movement whose reference happens to equal the expense id stays.
    db::add_loan_transaction(l, "2026-03-02", "PRINCIPAL_PAID", 5.0, std::string("emi"), std::string("Transfer"), e);
    db::delete_expense(e);
    EXPECT_TRUE(mirrors(e).empty());
    EXPECT_EQ(mirrors(keep).size(), 1u);
    EXPECT_EQ(db::fetch_expenses().size(), 1u);
    // What remains is the kept expense's disbursement of 30 less the transfer repayment of 5,
    // giving 25. Deleting by reference id alone would also remove the repayment and give 30.
    EXPECT_DOUBLE_EQ(db::fetch_loan_balance_total("2026-12-31"), 25.0);
}

TEST_F(DbTest, ExpenseAndMirrorShareTheCallersTransaction) {
    auto b = make_business("Shop");
    auto l = loan(b, "L", 0);
    {
        auto c = db::get_connection();
        db::Transaction tx(c);
        // This overload takes the connection, so the expense and its mirror are both written
        // inside the caller's transaction. The block ends without a commit, and the Transaction
        // destructor rolls both back; if either write went through outside it, one of the checks
        // below would find a row.
        db::add_expense(c, b, category_id("Rent"), "2026-01-01", 10.0, "", "", "Loan", std::nullopt, l);
    }  // rolled back
    EXPECT_TRUE(db::fetch_expenses().empty());
    auto c = db::get_connection();
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM loan_transactions").to_int(), 0);
}

// ---- Bank accounts --------------------------------------------------------------------------

TEST_F(DbTest, BankAccountRowsAndDefaultFirst) {
    auto b = make_business("Shop");
    // The last three flags are print on invoice, print UPI QR and default, in that order. Each of
    // the three accounts has a different combination, so swapped columns would show up.
    auto a1 = db::add_bank_account(b, "Asha", "00011234", "SBIN0001", "asha@upi", "SBI", 1000.0, true, false, false);
    auto a2 = db::add_bank_account(b, "Asha", "00025678", "HDFC0001", "", "HDFC", 0.0, false, true, true);
    auto a3 = db::add_bank_account(b, "Asha", "0003", "ICIC0001", "", "ICICI", 5.0, false, false, false);
    auto rows = db::fetch_bank_accounts(b);
    ASSERT_EQ(rows.size(), 3u);
    // The default account comes first, then the others with the highest id first: a2 is the
    // default, then a3, then a1.
    EXPECT_EQ(rows[0][db::bank_account_col::ID].to_int(), a2);
    EXPECT_EQ(rows[1][db::bank_account_col::ID].to_int(), a3);
    EXPECT_EQ(rows[2][db::bank_account_col::ID].to_int(), a1);
    const auto& r = rows[2];
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[db::bank_account_col::BUSINESS_ID].to_int(), b);
    EXPECT_EQ(r[db::bank_account_col::HOLDER_NAME].to_text(), "Asha");
    // Account numbers are text; stored as a number, the leading zeros would be lost.
    EXPECT_EQ(r[db::bank_account_col::ACCOUNT_NO].to_text(), "00011234");
    EXPECT_EQ(r[db::bank_account_col::IFSC].to_text(), "SBIN0001");
    EXPECT_EQ(r[db::bank_account_col::UPI_ID].to_text(), "asha@upi");
    EXPECT_EQ(r[db::bank_account_col::BANK_NAME].to_text(), "SBI");
    EXPECT_DOUBLE_EQ(r[db::bank_account_col::OPENING_BALANCE].to_double(), 1000.0);
    EXPECT_EQ(r[db::bank_account_col::PRINT_ON_INVOICE].to_int(), 1);
    EXPECT_EQ(r[db::bank_account_col::PRINT_UPI_QR].to_int(), 0);
    EXPECT_EQ(r[db::bank_account_col::IS_DEFAULT].to_int(), 0);
    EXPECT_EQ(rows[0][db::bank_account_col::PRINT_UPI_QR].to_int(), 1);

    auto d = db::fetch_default_bank_account(b);
    ASSERT_TRUE(d);
    // The single-account queries return 9 columns, not the 11 of the list, and have their own
    // constants in bank_account_detail_col. Using one set of positions on the other kind of row
    // would read the wrong column.
    ASSERT_EQ(d->size(), 9u);
    EXPECT_EQ((*d)[db::bank_account_detail_col::ID].to_int(), a2);
    EXPECT_EQ((*d)[db::bank_account_detail_col::BANK_NAME].to_text(), "HDFC");
    auto one = db::fetch_bank_account_by_id(a1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 9u);
    EXPECT_EQ((*one)[db::bank_account_detail_col::ACCOUNT_NO].to_text(), "00011234");
    EXPECT_DOUBLE_EQ((*one)[db::bank_account_detail_col::OPENING_BALANCE].to_double(), 1000.0);
    EXPECT_FALSE(db::fetch_bank_account_by_id(777));

    // Deleting the default account doesn't promote another one. Two accounts remain, but the
    // business has no default until one is marked.
    db::delete_bank_account(a2);
    EXPECT_FALSE(db::fetch_default_bank_account(b));
    EXPECT_EQ(db::fetch_bank_accounts(b).size(), 2u);
}

TEST_F(DbTest, DefaultMarksStayWithinTheirBusiness) {
    auto b1 = make_business("One");
    auto b2 = make_business("Two");
    auto x1 = db::add_bank_account(b1, "H", "1111", "I", "", "B", 0, false, false, true);
    auto y1 = db::add_bank_account(b2, "H", "2222", "I", "", "B", 0, false, false, true);
    auto x2 = db::add_bank_account(b1, "H", "3333", "I", "", "B", 0, false, false, true);
    // Reads the flag from the table on each call, so it shows the stored state even when a
    // business has two marked accounts, which fetch_default_bank_account would hide.
    auto is_default = [](std::int64_t id) {
        auto c = db::get_connection();
        return c.scalar("SELECT is_default FROM bank_accounts WHERE id = ?", {id}).to_int();
    };
    // Adding x2 as default took the mark from x1, which belongs to the same business; y1 in the
    // other business keeps its own.
    EXPECT_EQ(is_default(x1), 0);
    EXPECT_EQ(is_default(x2), 1);
    EXPECT_EQ(is_default(y1), 1);
    EXPECT_EQ(db::fetch_bank_accounts().size(), 3u);
    // A business id of 0 means no filter, the same as leaving it out.
    EXPECT_EQ(db::fetch_bank_accounts(0).size(), 3u);

    // Marking x1 default with its own business moves the mark from x2.
    db::update_bank_account(x1, "H2", "1111", "I2", "u@p", "B2", 50.0, true, true, true, b1);
    EXPECT_EQ(is_default(x1), 1);
    EXPECT_EQ(is_default(x2), 0);
    EXPECT_EQ(db::fetch_bank_accounts(b1)[0][db::bank_account_col::ID].to_int(), x1);
    auto d = *db::fetch_bank_account_by_id(x1);
    EXPECT_EQ(d[db::bank_account_detail_col::HOLDER_NAME].to_text(), "H2");
    EXPECT_EQ(d[db::bank_account_detail_col::UPI_ID].to_text(), "u@p");
    EXPECT_DOUBLE_EQ(d[db::bank_account_detail_col::OPENING_BALANCE].to_double(), 50.0);
    EXPECT_EQ(d[db::bank_account_detail_col::PRINT_ON_INVOICE].to_int(), 1);
    EXPECT_EQ(d[db::bank_account_detail_col::PRINT_UPI_QR].to_int(), 1);

    // With another business's id: that business loses its marks, the account stays in its own.
    db::update_bank_account(x2, "H", "3333", "I", "", "B", 0, false, false, true, b2);
    EXPECT_EQ(is_default(y1), 0);
    EXPECT_EQ(is_default(x2), 1);
    auto c = db::get_connection();
    EXPECT_EQ(c.scalar("SELECT business_id FROM bank_accounts WHERE id = ?", {x2}).to_int(), b1);
    // Two defaults in b1 now: the highest id is the default account.
    EXPECT_EQ((*db::fetch_default_bank_account(b1))[db::bank_account_detail_col::ID].to_int(), x2);
    EXPECT_FALSE(db::fetch_default_bank_account(b2));

    // Clearing the flag on update leaves other accounts alone.
    db::update_bank_account(x2, "H", "3333", "I", "", "B", 0, false, false, false, b1);
    // With the flag off, no other marks are cleared, so x1 is again the single default of its
    // business.
    EXPECT_EQ(is_default(x1), 1);
    EXPECT_EQ(is_default(x2), 0);
}

// ---- Loans ------------------------------------------------------------------------------------

TEST_F(DbTest, LoanAccountsRowsUpdateAndDelete) {
    auto b1 = make_business("One");
    auto b2 = make_business("Two");
    auto l1 = db::add_loan_account(b1, "Term", "SBI", 50000.0, "2025-04-01", 11.5, 2500.0, "Active", "n");
    auto l2 = db::add_loan_account(b2, "OD", "", 0.0, "", 0.0, 0.0, "Closed", "");
    auto rows = db::fetch_loan_accounts();
    ASSERT_EQ(rows.size(), 2u);
    // Loans are listed with the newest id first, so l2 precedes l1.
    EXPECT_EQ(rows[0][db::loan_account_col::ID].to_int(), l2);
    const auto& r = rows[1];
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[db::loan_account_col::BUSINESS_ID].to_int(), b1);
    EXPECT_EQ(r[db::loan_account_col::NAME].to_text(), "Term");
    EXPECT_EQ(r[db::loan_account_col::LENDER].to_text(), "SBI");
    EXPECT_DOUBLE_EQ(r[db::loan_account_col::OPENING_BALANCE].to_double(), 50000.0);
    EXPECT_EQ(r[db::loan_account_col::START_DATE].to_text(), "2025-04-01");
    EXPECT_DOUBLE_EQ(r[db::loan_account_col::INTEREST_RATE].to_double(), 11.5);
    EXPECT_DOUBLE_EQ(r[db::loan_account_col::EMI_AMOUNT].to_double(), 2500.0);
    EXPECT_EQ(r[db::loan_account_col::STATUS].to_text(), "Active");
    EXPECT_EQ(r[db::loan_account_col::NOTE].to_text(), "n");
    EXPECT_EQ(db::fetch_loan_accounts(b1).size(), 1u);

    // Unlike the updates of expenses and bank accounts, this one can move the loan to another
    // business, as the next two checks show.
    db::update_loan_account(l1, b2, "Term 2", "HDFC", 40000.0, "2025-05-01", 10.0, 2000.0, "Closed", "moved");
    EXPECT_TRUE(db::fetch_loan_accounts(b1).empty());
    auto moved = db::fetch_loan_accounts(b2);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[1][db::loan_account_col::NAME].to_text(), "Term 2");
    EXPECT_EQ(moved[1][db::loan_account_col::STATUS].to_text(), "Closed");
    EXPECT_DOUBLE_EQ(moved[1][db::loan_account_col::OPENING_BALANCE].to_double(), 40000.0);

    // Deleting a loan unlinks its expenses (mode stays "Loan") and removes its movements.
    auto cat = category_id("Rent");
    // This also writes a mirror of 10 on l1, so the loan has two movements when it is deleted, one
    // from an expense and one entered directly. Both must go, while the movement on l2 stays.
    auto e = db::add_expense(b2, cat, "2026-01-01", 10.0, "", "", "Loan", std::nullopt, l1);
    db::add_loan_transaction(l1, "2026-01-02", "PRINCIPAL_PAID", 100.0);
    auto other = db::add_loan_transaction(l2, "2026-01-02", "DISBURSEMENT", 7.0);
    db::delete_loan_account(l1);
    auto c = db::get_connection();
    auto exp = c.query_one("SELECT payment_mode, loan_account_id FROM expenses WHERE id = ?", {e});
    ASSERT_TRUE(exp);
    EXPECT_EQ((*exp)[0].to_text(), "Loan");
    EXPECT_TRUE((*exp)[1].is_null());
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM loan_transactions WHERE loan_account_id = ?", {l1}).to_int(), 0);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM loan_transactions WHERE id = ?", {other}).to_int(), 1);
    EXPECT_EQ(db::fetch_loan_accounts().size(), 1u);
    // The unlinked expense gets no mirror when edited again.
    db::update_expense(e, "2026-01-01", 10.0, "", "", "Loan", std::nullopt, cat);
    EXPECT_TRUE(mirrors(e).empty());
}

TEST_F(DbTest, LoanTransactionColumns) {
    auto b = make_business("Shop");
    auto l = loan(b, "L", 0);
    auto t1 = db::add_loan_transaction(l, "2026-01-01", "DISBURSEMENT", 10.0);
    auto t2 = db::add_loan_transaction(l, "2026-01-02", "PRINCIPAL_PAID", 4.0, std::string("emi"),
                                       std::string("Transfer"));
    auto c = db::get_connection();
    auto r1 = *c.query_one("SELECT note, source, ref_id FROM loan_transactions WHERE id = ?", {t1});
    // Arguments left out are stored as null, not as empty text.
    EXPECT_TRUE(r1[0].is_null());
    EXPECT_TRUE(r1[1].is_null());
    EXPECT_TRUE(r1[2].is_null());
    auto r2 = *c.query_one("SELECT note, source, ref_id FROM loan_transactions WHERE id = ?", {t2});
    EXPECT_EQ(r2[0].to_text(), "emi");
    EXPECT_EQ(r2[1].to_text(), "Transfer");
    EXPECT_TRUE(r2[2].is_null());
}

TEST_F(DbTest, LoanBalancesAsOfDate) {
    auto b1 = make_business("One");
    auto b2 = make_business("Two");
    auto l1 = loan(b1, "Term", 1000.0);
    auto l2 = loan(b1, "OD", 200.0);
    auto l3 = loan(b2, "Other", 50.0);
    db::add_loan_transaction(l1, "2026-01-10", "DISBURSEMENT", 500.0);
    db::add_loan_transaction(l1, "2026-02-01", "PRINCIPAL_PAID", 300.0);  // on the as-of date: counted
    db::add_loan_transaction(l1, "2026-02-02", "PRINCIPAL_PAID", 100.0);  // after: not counted
    db::add_loan_transaction(l1, "2026-01-15", "INTEREST", 999.0);        // other types count 0
    db::add_loan_transaction(l3, "2026-01-01", "DISBURSEMENT", 25.0);

    // One as-of date and business filter with the expected result. The movements leave out the
    // opening balances; the total includes them.
    struct Case {
        const char* as_of;
        db::OptId business;
        std::vector<std::pair<std::int64_t, double>> movements;  // newest id first
        double total;
    };
    // A balance is the opening plus disbursements minus principal paid, up to and including the
    // date. For b1 on 2026-02-01, l1 moves by 500 - 300 = 200, so the total is 1000 + 200 for the
    // openings plus 200, or 1400. Across all businesses a day later it is 1250 in openings plus
    // 100 + 25, or 1375. The interest of 999 never appears.
    const Case cases[] = {
        {"2025-12-31", b1, {{l2, 0.0}, {l1, 0.0}}, 1200.0},
        {"2026-01-10", b1, {{l2, 0.0}, {l1, 500.0}}, 1700.0},
        {"2026-02-01", b1, {{l2, 0.0}, {l1, 200.0}}, 1400.0},
        {"2026-02-02", b1, {{l2, 0.0}, {l1, 100.0}}, 1300.0},
        {"2026-02-02", std::nullopt, {{l3, 25.0}, {l2, 0.0}, {l1, 100.0}}, 1375.0},
        {"2026-02-02", 0, {{l3, 25.0}, {l2, 0.0}, {l1, 100.0}}, 1375.0},
    };
    for (const auto& k : cases) {
        auto rows = db::fetch_loan_balances(k.as_of, k.business);
        ASSERT_EQ(rows.size(), k.movements.size()) << k.as_of;
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 4u);
            EXPECT_EQ(rows[i][db::loan_balance_col::ID].to_int(), k.movements[i].first) << k.as_of;
            // A loan without movements must still give a real 0.0, not null or an integer, so
            // callers see the same type in each row.
            EXPECT_TRUE(rows[i][db::loan_balance_col::MOVEMENT].is_real()) << k.as_of;
            EXPECT_DOUBLE_EQ(rows[i][db::loan_balance_col::MOVEMENT].to_double(), k.movements[i].second) << k.as_of;
        }
        EXPECT_DOUBLE_EQ(db::fetch_loan_balance_total(k.as_of, k.business), k.total) << k.as_of;
    }
    auto first = db::fetch_loan_balances("2026-02-02", b1).at(1);
    EXPECT_EQ(first[db::loan_balance_col::NAME].to_text(), "Term");
    EXPECT_DOUBLE_EQ(first[db::loan_balance_col::OPENING_BALANCE].to_double(), 1000.0);
}

TEST_F(DbTest, LoanBalanceCanGoNegativeAndEmptyIsZero) {
    auto b = make_business("Shop");
    EXPECT_DOUBLE_EQ(db::fetch_loan_balance_total("2026-12-31", b), 0.0);
    EXPECT_TRUE(db::fetch_loan_balances("2026-12-31", b).empty());
    auto l = loan(b, "Small", 100.0);
    db::add_loan_transaction(l, "2026-03-01", "PRINCIPAL_PAID", 150.0);
    // Repaying more than is owed is not cut off at zero: 100 - 150 = -50.
    EXPECT_DOUBLE_EQ(db::fetch_loan_balance_total("2026-12-31", b), -50.0);
    // A null opening balance counts as 0.
    auto c = db::get_connection();
    c.exec("UPDATE loan_accounts SET opening_balance = NULL WHERE id = ?", {l});
    // With the opening gone, only the repayment is left: 0 - 150 = -150. Without the null
    // handling, the sum for this loan would itself be null and the repayment would be lost.
    EXPECT_DOUBLE_EQ(db::fetch_loan_balance_total("2026-12-31", b), -150.0);
}

// ---- Cash adjustments and transfers -----------------------------------------------------------

TEST_F(DbTest, CashAdjustmentStored) {
    auto b = make_business("Shop");
    // The amount is stored positive as given, even for "Reduce"; the direction is held only in
    // adj_type, so whoever sums these rows must apply the sign.
    auto id = db::add_cash_adjustment(b, "Reduce", "2026-04-01", 75.5, "petty cash");
    auto c = db::get_connection();
    auto r = *c.query_one("SELECT business_id, adj_date, adj_type, amount, note FROM cash_adjustments WHERE id = ?",
                          {id});
    EXPECT_EQ(r[0].to_int(), b);
    EXPECT_EQ(r[1].to_text(), "2026-04-01");
    EXPECT_EQ(r[2].to_text(), "Reduce");
    EXPECT_DOUBLE_EQ(r[3].to_double(), 75.5);
    EXPECT_EQ(r[4].to_text(), "petty cash");
}

TEST_F(DbTest, TransfersListedByDateThenIdWithLoanName) {
    auto b = make_business("Shop");
    auto l = loan(b, "Term", 0);
    auto t1 = db::add_cash_bank_transfer(b, "2026-01-05", 100.0, "CASH_TO_BANK", 3, std::nullopt, std::nullopt, 0, 0,
                                         "dep");
    // The repayment is split into 100 interest and 1000 principal, which together make up the
    // amount of 1100. The two parts are stored next to the amount in their own columns.
    auto t2 = db::add_cash_bank_transfer(b, "2026-01-07", 1100.0, "BANK_TO_LOAN", 3, l, std::string("EMI"), 100.0,
                                         1000.0, "emi");
    auto t3 = db::add_cash_bank_transfer(b, "2026-01-05", 50.0, "LOAN_TO_CASH", std::nullopt, 404, std::nullopt, 0,
                                         0, "");
    // This has the latest date, so it would be first in the list if the join on the business did
    // not leave it out.
    db::add_cash_bank_transfer(b + 9, "2026-01-09", 1.0, "CASH_TO_BANK", 3, std::nullopt, std::nullopt, 0, 0, "");
    auto rows = db::fetch_cash_bank_transfers();
    ASSERT_EQ(rows.size(), 3u);
    // The latest date comes first, and on the same date the higher id: t2 is from the 7th, while
    // t3 and t1 share the 5th and t3 was added later.
    EXPECT_EQ(rows[0][db::transfer_col::ID].to_int(), t2);
    EXPECT_EQ(rows[1][db::transfer_col::ID].to_int(), t3);
    EXPECT_EQ(rows[2][db::transfer_col::ID].to_int(), t1);
    const auto& r = rows[0];
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(r[db::transfer_col::BUSINESS_NAME].to_text(), "Shop");
    EXPECT_EQ(r[db::transfer_col::TRANSFER_DATE].to_text(), "2026-01-07");
    EXPECT_DOUBLE_EQ(r[db::transfer_col::AMOUNT].to_double(), 1100.0);
    EXPECT_EQ(r[db::transfer_col::DIRECTION].to_text(), "BANK_TO_LOAN");
    EXPECT_EQ(r[db::transfer_col::BANK_ACCOUNT_ID].to_int(), 3);
    EXPECT_EQ(r[db::transfer_col::LOAN_ACCOUNT_ID].to_int(), l);
    EXPECT_EQ(r[db::transfer_col::LOAN_ACCOUNT_NAME].to_text(), "Term");
    EXPECT_EQ(r[db::transfer_col::REPAYMENT_TYPE].to_text(), "EMI");
    EXPECT_DOUBLE_EQ(r[db::transfer_col::INTEREST_AMOUNT].to_double(), 100.0);
    EXPECT_DOUBLE_EQ(r[db::transfer_col::PRINCIPAL_AMOUNT].to_double(), 1000.0);
    EXPECT_EQ(r[db::transfer_col::NOTE].to_text(), "emi");
    EXPECT_TRUE(rows[1][db::transfer_col::LOAN_ACCOUNT_NAME].is_null());  // loan 404 does not exist
    EXPECT_TRUE(rows[2][db::transfer_col::LOAN_ACCOUNT_ID].is_null());
    EXPECT_TRUE(rows[2][db::transfer_col::REPAYMENT_TYPE].is_null());
    // The transfer row alone: no loan movement is written with it.
    auto c = db::get_connection();
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM loan_transactions").to_int(), 0);
}
