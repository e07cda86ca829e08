// Expenses, bank accounts, loans, cash adjustments and transfers.
#include "db/money.h"

namespace db {

namespace {

// 0 stands for "all businesses" in the queries' (?1 = 0 OR business_id = ?1) filter.
std::int64_t business_filter(OptId business_id) { return business_id.value_or(0); }

// Shared by the two single-account lookups, so both return the same nine positions. business_id
// and is_default are left out, which shifts everything after id against fetch_bank_accounts:
// holder_name is 1 here and 2 there, opening_balance 6 here and 7 there.
constexpr const char* kBankDetailColumns =
    "id, holder_name, account_no, ifsc, upi_id, bank_name, opening_balance, print_on_invoice, print_upi_qr";

}  // namespace

// ---- Expense categories and expenses ------------------------------------------------------

const std::vector<std::string>& default_expense_categories() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const std::vector<std::string> names = {
        "Grocery",       "Bills & Utilities", "Salary & Wages", "Rent",          "Transport",
        "Fuel",          "Office Supplies",   "Maintenance",    "Marketing",     "Professional Fees",
        "Insurance",     "Repairs",           "Travel",         "Bank Charges",  "Internet & Phone",
        "Loan Interest", "Miscellaneous"};
    return names;
}

// Can be run again at any time: each name is inserted only when no row carries it, so existing
// categories keep their ids and expenses stay linked. A default that was deleted or renamed comes
// back on the next run.
void ensure_default_expense_categories(Connection& c) {
    // ?1 appears twice in the statement but is bound once: it is both the value to insert and the
    // name looked for.
    for (const auto& name : default_expense_categories())
        c.exec("INSERT INTO expense_categories (name) SELECT ?1 "
               "WHERE NOT EXISTS (SELECT 1 FROM expense_categories WHERE name = ?1)",
               {name});
}

void ensure_default_expense_categories() {
    // The lambda passes a Connection, so the call picks the overload above rather than this one
    // again. The other public forms that write follow the same pattern, and all the names go in as
    // one unit of work.
    with_transaction([&](Connection& c) { ensure_default_expense_categories(c); });
}

Rows fetch_expense_categories() {
    auto c = get_connection();
    // The id settles the order of categories with equal names, so the list comes out the same each
    // time.
    return c.query("SELECT id, name FROM expense_categories ORDER BY name, id");
}

std::int64_t add_expense_category(Connection& c, const std::string& name) {
    // Unlike the seeding above, this does not look for a row with the same name first; the plain
    // INSERT leaves that to the caller and the table.
    c.exec("INSERT INTO expense_categories (name) VALUES (?)", {name});
    return c.last_insert_id();
}

std::int64_t add_expense_category(const std::string& name) {
    return with_transaction([&](Connection& c) { return add_expense_category(c, name); });
}

// Keeps at most one loan movement in step with an expense, found by source and ref_id. Take
// expense 7 of 500 paid by "Loan" from loan 3: a disbursement of 500 is added, raising that loan's
// balance. Edited to loan 4, the same row moves there; edited to another payment mode, the row is
// deleted. Callers run it in the transaction that writes the expense, so the two cannot drift
// apart.
void _sync_expense_loan_transaction(Connection& c, std::int64_t expense_id, OptId loan_account_id,
                                    const std::string& expense_date, double amount, const std::string& payment_mode,
                                    const std::string& note) {
    // A null result means the expense has no movement yet. Ordering by id makes the choice
    // definite should several rows share the key: the oldest is the one maintained.
    const Value linked = c.scalar(
        "SELECT id FROM loan_transactions WHERE source = ? AND ref_id = ? ORDER BY id LIMIT 1",
        {LOAN_SOURCE_EXPENSE, expense_id});
    // Both conditions are needed for a movement: the mode must be exactly "Loan" and an account
    // must be given. A loan account on an expense paid another way stays on the expense row but
    // does not touch the loan's balance.
    if (payment_mode != "Loan" || !loan_account_id) {
        if (!linked.is_null()) c.exec("DELETE FROM loan_transactions WHERE id = ?", {linked});
        return;
    }
    if (!linked.is_null()) {
        // The account is rewritten along with the date and amount, so a changed loan takes the sum
        // off the old balance and puts it on the new one. source and ref_id stay as they are,
        // which keeps the row findable.
        c.exec("UPDATE loan_transactions SET loan_account_id = ?, txn_date = ?, txn_type = ?, amount = ?, note = ? "
               "WHERE id = ?",
               {*loan_account_id, expense_date, LOAN_DISBURSEMENT, amount, note, linked});
    } else {
        // source and ref_id together form the key that the lookup above and delete_expense search
        // by; a row stored without them would be left behind when the expense changes.
        c.exec("INSERT INTO loan_transactions (loan_account_id, txn_date, txn_type, amount, note, source, ref_id) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               {*loan_account_id, expense_date, LOAN_DISBURSEMENT, amount, note, LOAN_SOURCE_EXPENSE, expense_id});
    }
}

std::int64_t add_expense(Connection& c, std::int64_t business_id, std::int64_t category_id,
                         const std::string& expense_date, double amount, const std::string& note,
                         const std::string& payee, const std::string& payment_mode, OptId bank_account_id,
                         OptId loan_account_id) {
    // Covers the expense and its loan movement together, so a failure in the second leaves no
    // expense without its movement. The public form reaches this point from inside
    // with_transaction, so the internal form has to work both on its own and within a larger save.
    Transaction tx(c);
    c.exec("INSERT INTO expenses (business_id, category_id, expense_date, amount, note, payee, payment_mode, "
           "bank_account_id, loan_account_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {business_id, category_id, expense_date, amount, note, payee, payment_mode, bank_account_id,
            loan_account_id});
    // Read before the sync, which may insert into loan_transactions on the same connection; after
    // that, last_insert_id would give the movement's id instead of the expense's.
    const auto id = c.last_insert_id();
    _sync_expense_loan_transaction(c, id, loan_account_id, expense_date, amount, payment_mode, note);
    tx.commit();
    return id;
}

std::int64_t add_expense(std::int64_t business_id, std::int64_t category_id, const std::string& expense_date,
                         double amount, const std::string& note, const std::string& payee,
                         const std::string& payment_mode, OptId bank_account_id, OptId loan_account_id) {
    return with_transaction([&](Connection& c) {
        return add_expense(c, business_id, category_id, expense_date, amount, note, payee, payment_mode,
                           bank_account_id, loan_account_id);
    });
}

Rows fetch_expenses() {
    auto c = get_connection();
    // The loan is joined with LEFT JOIN because most payment modes have none: such an expense is
    // still listed, with a null loan name at position 9. Business and category use inner joins, so
    // an expense appears only when both rows exist. The order is by id, latest entered first,
    // whatever the expense date says.
    return c.query(
        "SELECT e.id, b.name, k.name, e.expense_date, e.amount, e.payee, e.payment_mode, e.bank_account_id, "
        "e.loan_account_id, l.name, e.note "
        "FROM expenses e JOIN businesses b ON b.id = e.business_id "
        "JOIN expense_categories k ON k.id = e.category_id "
        "LEFT JOIN loan_accounts l ON l.id = e.loan_account_id "
        "ORDER BY e.id DESC");
}

void update_expense(Connection& c, std::int64_t expense_id, const std::string& expense_date, double amount,
                    const std::string& note, const std::string& payee, const std::string& payment_mode,
                    OptId bank_account_id, std::int64_t category_id, OptId loan_account_id) {
    Transaction tx(c);
    // business_id is not among the values set, so an edit cannot move an expense to another
    // business. The result is used as the number of rows the WHERE clause matched: 1 for an
    // existing id, 0 for an unknown one.
    const int changed = c.exec(
        "UPDATE expenses SET expense_date = ?, amount = ?, note = ?, payee = ?, payment_mode = ?, "
        "bank_account_id = ?, category_id = ?, loan_account_id = ? WHERE id = ?",
        {expense_date, amount, note, payee, payment_mode, bank_account_id, category_id, loan_account_id, expense_id});
    // No mirror movement for an expense that does not exist: it would raise a loan balance
    // with nothing behind it.
    if (changed > 0)
        _sync_expense_loan_transaction(c, expense_id, loan_account_id, expense_date, amount, payment_mode, note);
    tx.commit();
}

void update_expense(std::int64_t expense_id, const std::string& expense_date, double amount, const std::string& note,
                    const std::string& payee, const std::string& payment_mode, OptId bank_account_id,
                    std::int64_t category_id, OptId loan_account_id) {
    with_transaction([&](Connection& c) {
        update_expense(c, expense_id, expense_date, amount, note, payee, payment_mode, bank_account_id, category_id,
                       loan_account_id);
    });
}

void delete_expense(Connection& c, std::int64_t expense_id) {
    Transaction tx(c);
    // Removes the mirrored movement, without which the loan balance would stay raised by an
    // expense that is gone. The source has to match too, since ref_id alone may hold the id of
    // some other kind of record.
    c.exec("DELETE FROM loan_transactions WHERE source = ? AND ref_id = ?", {LOAN_SOURCE_EXPENSE, expense_id});
    c.exec("DELETE FROM expenses WHERE id = ?", {expense_id});
    tx.commit();
}

void delete_expense(std::int64_t expense_id) {
    with_transaction([&](Connection& c) { delete_expense(c, expense_id); });
}

// ---- Bank accounts --------------------------------------------------------------------------

std::int64_t add_bank_account(Connection& c, std::int64_t business_id, const std::string& holder_name,
                              const std::string& account_no, const std::string& ifsc, const std::string& upi_id,
                              const std::string& bank_name, double opening_balance, bool print_on_invoice,
                              bool print_upi_qr, bool is_default) {
    Transaction tx(c);
    // Has to run before the INSERT: it clears the flag on all of the business's accounts, so run
    // afterwards it would clear the new one as well. With is_default false nothing is cleared, and
    // the current default, if there is one, stays.
    if (is_default) c.exec("UPDATE bank_accounts SET is_default = 0 WHERE business_id = ?", {business_id});
    c.exec("INSERT INTO bank_accounts (business_id, holder_name, account_no, ifsc, upi_id, bank_name, "
           "opening_balance, print_on_invoice, print_upi_qr, is_default) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {business_id, holder_name, account_no, ifsc, upi_id, bank_name, opening_balance, print_on_invoice ? 1 : 0,
            print_upi_qr ? 1 : 0, is_default ? 1 : 0});
    const auto id = c.last_insert_id();
    tx.commit();
    return id;
}

std::int64_t add_bank_account(std::int64_t business_id, const std::string& holder_name, const std::string& account_no,
                              const std::string& ifsc, const std::string& upi_id, const std::string& bank_name,
                              double opening_balance, bool print_on_invoice, bool print_upi_qr, bool is_default) {
    return with_transaction([&](Connection& c) {
        return add_bank_account(c, business_id, holder_name, account_no, ifsc, upi_id, bank_name, opening_balance,
                                print_on_invoice, print_upi_qr, is_default);
    });
}

Rows fetch_bank_accounts(OptId business_id) {
    auto c = get_connection();
    // Without a business the filter value is 0 and every account is returned. COALESCE sorts a
    // null flag together with 0, so the default account comes first and the rest follow, newest id
    // first.
    return c.query(
        "SELECT id, business_id, holder_name, account_no, ifsc, upi_id, bank_name, opening_balance, "
        "print_on_invoice, print_upi_qr, is_default FROM bank_accounts "
        "WHERE (?1 = 0 OR business_id = ?1) ORDER BY COALESCE(is_default, 0) DESC, id DESC",
        {business_filter(business_id)});
}

std::optional<Row> fetch_default_bank_account(std::int64_t business_id) {
    auto c = get_connection();
    // Returns no row when the business has no flagged account; there is no fallback to another
    // one. Should several be flagged, the newest id wins, which matches the order of
    // fetch_bank_accounts.
    return c.query_one(std::string("SELECT ") + kBankDetailColumns +
                           " FROM bank_accounts WHERE business_id = ? AND is_default = 1 ORDER BY id DESC LIMIT 1",
                       {business_id});
}

std::optional<Row> fetch_bank_account_by_id(std::int64_t account_id) {
    auto c = get_connection();
    // Looks up by id alone, whichever business the account belongs to and whether or not it is the
    // default.
    return c.query_one(std::string("SELECT ") + kBankDetailColumns + " FROM bank_accounts WHERE id = ?",
                       {account_id});
}

void update_bank_account(Connection& c, std::int64_t account_id, const std::string& holder_name,
                         const std::string& account_no, const std::string& ifsc, const std::string& upi_id,
                         const std::string& bank_name, double opening_balance, bool print_on_invoice,
                         bool print_upi_qr, bool is_default, std::int64_t business_id) {
    Transaction tx(c);
    // business_id only selects whose flags are cleared; it is not written to the account. It must
    // therefore be the account's own business, or a different business loses its default. The
    // account's own flag is cleared here too and set again by the next statement, so the order
    // matters.
    if (is_default) c.exec("UPDATE bank_accounts SET is_default = 0 WHERE business_id = ?", {business_id});
    // With is_default false this also takes the flag off an account that was the default, leaving
    // the business without one until another account is saved as default.
    c.exec("UPDATE bank_accounts SET holder_name = ?, account_no = ?, ifsc = ?, upi_id = ?, bank_name = ?, "
           "opening_balance = ?, print_on_invoice = ?, print_upi_qr = ?, is_default = ? WHERE id = ?",
           {holder_name, account_no, ifsc, upi_id, bank_name, opening_balance, print_on_invoice ? 1 : 0,
            print_upi_qr ? 1 : 0, is_default ? 1 : 0, account_id});
    tx.commit();
}

void update_bank_account(std::int64_t account_id, const std::string& holder_name, const std::string& account_no,
                         const std::string& ifsc, const std::string& upi_id, const std::string& bank_name,
                         double opening_balance, bool print_on_invoice, bool print_upi_qr, bool is_default,
                         std::int64_t business_id) {
    with_transaction([&](Connection& c) {
        update_bank_account(c, account_id, holder_name, account_no, ifsc, upi_id, bank_name, opening_balance,
                            print_on_invoice, print_upi_qr, is_default, business_id);
    });
}

void delete_bank_account(Connection& c, std::int64_t account_id) {
    c.exec("DELETE FROM bank_accounts WHERE id = ?", {account_id});
}

void delete_bank_account(std::int64_t account_id) {
    with_transaction([&](Connection& c) { delete_bank_account(c, account_id); });
}

// ---- Loan accounts and movements ------------------------------------------------------------

std::int64_t add_loan_account(Connection& c, std::int64_t business_id, const std::string& name,
                              const std::string& lender, double opening_balance, const std::string& start_date,
                              double interest_rate, double emi_amount, const std::string& status,
                              const std::string& note) {
    // The opening balance lives on the account row and not as a movement, so fetch_loan_balances
    // can return it apart from the sum of the movements. Adding it as a disbursement too would
    // count it twice.
    c.exec("INSERT INTO loan_accounts (business_id, name, lender, opening_balance, start_date, interest_rate, "
           "emi_amount, status, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {business_id, name, lender, opening_balance, start_date, interest_rate, emi_amount, status, note});
    return c.last_insert_id();
}

std::int64_t add_loan_account(std::int64_t business_id, const std::string& name, const std::string& lender,
                              double opening_balance, const std::string& start_date, double interest_rate,
                              double emi_amount, const std::string& status, const std::string& note) {
    return with_transaction([&](Connection& c) {
        return add_loan_account(c, business_id, name, lender, opening_balance, start_date, interest_rate, emi_amount,
                                status, note);
    });
}

void update_loan_account(Connection& c, std::int64_t loan_id, std::int64_t business_id, const std::string& name,
                         const std::string& lender, double opening_balance, const std::string& start_date,
                         double interest_rate, double emi_amount, const std::string& status, const std::string& note) {
    // Existing movements are not touched, so a changed opening balance shifts the balance at every
    // date by the same amount: with movements of 500, going from 1000 to 1200 turns 1500 into
    // 1700.
    c.exec("UPDATE loan_accounts SET business_id = ?, name = ?, lender = ?, opening_balance = ?, start_date = ?, "
           "interest_rate = ?, emi_amount = ?, status = ?, note = ? WHERE id = ?",
           {business_id, name, lender, opening_balance, start_date, interest_rate, emi_amount, status, note, loan_id});
}

void update_loan_account(std::int64_t loan_id, std::int64_t business_id, const std::string& name,
                         const std::string& lender, double opening_balance, const std::string& start_date,
                         double interest_rate, double emi_amount, const std::string& status, const std::string& note) {
    with_transaction([&](Connection& c) {
        update_loan_account(c, loan_id, business_id, name, lender, opening_balance, start_date, interest_rate, emi_amount,
                            status, note);
    });
}

Rows fetch_loan_accounts(OptId business_id) {
    auto c = get_connection();
    return c.query(
        "SELECT id, business_id, name, lender, opening_balance, start_date, interest_rate, emi_amount, status, note "
        "FROM loan_accounts WHERE (?1 = 0 OR business_id = ?1) ORDER BY id DESC",
        {business_filter(business_id)});
}

// Removes a loan in three steps that belong together: expenses paid from it are kept but unlinked,
// its movements are deleted, then the account itself goes. References are cleared before the row
// they point to, so no step leaves an expense or movement naming a deleted loan.
void delete_loan_account(Connection& c, std::int64_t loan_id) {
    Transaction tx(c);
    // The expense keeps its amount and its payment mode; only the link goes. If it is saved again
    // without a loan account, _sync_expense_loan_transaction adds no movement for it.
    c.exec("UPDATE expenses SET loan_account_id = NULL WHERE loan_account_id = ?", {loan_id});
    // Deletes by account and not by source, so movements entered directly and those mirrored from
    // expenses both go.
    c.exec("DELETE FROM loan_transactions WHERE loan_account_id = ?", {loan_id});
    c.exec("DELETE FROM loan_accounts WHERE id = ?", {loan_id});
    tx.commit();
}

void delete_loan_account(std::int64_t loan_id) {
    with_transaction([&](Connection& c) { delete_loan_account(c, loan_id); });
}

std::int64_t add_loan_transaction(Connection& c, std::int64_t loan_id, const std::string& txn_date,
                                  const std::string& txn_type, double amount, const std::optional<std::string>& note,
                                  const std::optional<std::string>& source, OptId ref_id) {
    // txn_type is stored unchecked, but only LOAN_DISBURSEMENT and LOAN_PRINCIPAL_PAID change a
    // balance. The sign comes from the type, so amounts are given as positive numbers. A row
    // stored with LOAN_SOURCE_EXPENSE and an expense's id counts as that expense's mirror, and is
    // rewritten or deleted along with it.
    c.exec("INSERT INTO loan_transactions (loan_account_id, txn_date, txn_type, amount, note, source, ref_id) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           {loan_id, txn_date, txn_type, amount, note, source, ref_id});
    return c.last_insert_id();
}

std::int64_t add_loan_transaction(std::int64_t loan_id, const std::string& txn_date, const std::string& txn_type,
                                  double amount, const std::optional<std::string>& note,
                                  const std::optional<std::string>& source, OptId ref_id) {
    return with_transaction([&](Connection& c) {
        return add_loan_transaction(c, loan_id, txn_date, txn_type, amount, note, source, ref_id);
    });
}

// Gives the opening balance at position 2 and the net movement up to and including as_of at
// position 3; the caller adds them. With an opening balance of 1000, a disbursement of 500,
// principal paid of 200 and a movement of 50 of another type, the row holds 1000 and 300, since
// other types count as 0.
Rows fetch_loan_balances(const std::string& as_of, OptId business_id) {
    auto c = get_connection();
    // Dates are compared as text, which gives calendar order only for YYYY-MM-DD. SUM over no rows
    // is null, so COALESCE turns a loan without movements into 0.0. The parameters are numbered,
    // so the list below must keep the order as_of, the two types, the business.
    return c.query(
        "SELECT l.id, l.name, l.opening_balance, COALESCE((SELECT SUM(CASE t.txn_type "
        "WHEN ?2 THEN t.amount WHEN ?3 THEN -t.amount ELSE 0 END) FROM loan_transactions t "
        "WHERE t.loan_account_id = l.id AND t.txn_date <= ?1), 0.0) "
        "FROM loan_accounts l WHERE (?4 = 0 OR l.business_id = ?4) ORDER BY l.id DESC",
        {as_of, LOAN_DISBURSEMENT, LOAN_PRINCIPAL_PAID, business_filter(business_id)});
}

double fetch_loan_balance_total(const std::string& as_of, OptId business_id) {
    double total = 0.0;
    // Adds the opening balance and net movement of each loan: rows of 1000 and 300, and of 400 and
    // -100, give 1600. Neither start_date nor status is looked at, so an opening balance counts
    // even for an as_of before the loan began. No loans give 0.
    for (const auto& r : fetch_loan_balances(as_of, business_id)) total += r[2].to_double() + r[3].to_double();
    return total;
}

// ---- Cash adjustments and transfers -----------------------------------------------------------

std::int64_t add_cash_adjustment(Connection& c, std::int64_t business_id, const std::string& adj_type,
                                 const std::string& adj_date, double amount, const std::string& note) {
    // The parameters come as type then date, while the columns are listed as date then type. Both
    // are strings, so a swapped call would compile and store each in the other's column.
    c.exec("INSERT INTO cash_adjustments (business_id, adj_date, adj_type, amount, note) VALUES (?, ?, ?, ?, ?)",
           {business_id, adj_date, adj_type, amount, note});
    return c.last_insert_id();
}

std::int64_t add_cash_adjustment(std::int64_t business_id, const std::string& adj_type, const std::string& adj_date,
                                 double amount, const std::string& note) {
    return with_transaction([&](Connection& c) {
        return add_cash_adjustment(c, business_id, adj_type, adj_date, amount, note);
    });
}

std::int64_t add_cash_bank_transfer(Connection& c, std::int64_t business_id, const std::string& transfer_date,
                                    double amount, const std::string& direction, OptId bank_account_id,
                                    OptId loan_account_id, const std::optional<std::string>& repayment_type,
                                    double interest_amount, double principal_amount, const std::string& note) {
    // Writes the transfer row only. Loan balances are summed from loan_transactions, so the
    // principal recorded here does not lower one by itself; that takes a movement of type
    // LOAN_PRINCIPAL_PAID. The interest and principal parts are stored as given, without being
    // compared with the amount.
    c.exec("INSERT INTO cash_bank_transfers (business_id, transfer_date, amount, direction, bank_account_id, "
           "loan_account_id, repayment_type, interest_amount, principal_amount, note) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {business_id, transfer_date, amount, direction, bank_account_id, loan_account_id, repayment_type,
            interest_amount, principal_amount, note});
    return c.last_insert_id();
}

std::int64_t add_cash_bank_transfer(std::int64_t business_id, const std::string& transfer_date, double amount,
                                    const std::string& direction, OptId bank_account_id, OptId loan_account_id,
                                    const std::optional<std::string>& repayment_type, double interest_amount,
                                    double principal_amount, const std::string& note) {
    return with_transaction([&](Connection& c) {
        return add_cash_bank_transfer(c, business_id, transfer_date, amount, direction, bank_account_id,
                                      loan_account_id, repayment_type, interest_amount, principal_amount, note);
    });
}

Rows fetch_cash_bank_transfers() {
    auto c = get_connection();
    // The loan name is null for a transfer without a loan, which LEFT JOIN keeps in the list.
    // Transfers are ordered by their own date, unlike fetch_expenses, with the later entry first
    // among those of the same day.
    return c.query(
        "SELECT t.id, b.name, t.transfer_date, t.amount, t.direction, t.bank_account_id, t.loan_account_id, l.name, "
        "t.repayment_type, t.interest_amount, t.principal_amount, t.note "
        "FROM cash_bank_transfers t JOIN businesses b ON b.id = t.business_id "
        "LEFT JOIN loan_accounts l ON l.id = t.loan_account_id "
        "ORDER BY t.transfer_date DESC, t.id DESC");
}

}  // namespace db
