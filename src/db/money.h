// Money outside the sales and purchase documents: expense categories and expenses, bank
// accounts, loan accounts and their movements, cash adjustments, cash/bank/loan transfers.
//
// Rows are read by the named positions declared beside each fetch. Bank accounts come in two
// layouts: the list row (bank_account_col, with business_id and is_default) and the detail
// row of a single account (bank_account_detail_col, without them); each has its own names.
//
// An optional business id that is absent or 0 means all businesses. Arguments are not
// checked here; the pages validate before calling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

namespace db {

using OptId = std::optional<std::int64_t>;

// Stored codes.
inline constexpr const char* LOAN_DISBURSEMENT = "DISBURSEMENT";
inline constexpr const char* LOAN_PRINCIPAL_PAID = "PRINCIPAL_PAID";
inline constexpr const char* LOAN_SOURCE_EXPENSE = "Expense";
inline constexpr const char* LOAN_SOURCE_TRANSFER = "Transfer";

// ---- Expense categories and expenses ------------------------------------------------------

// The 17 default category names in insertion order.
const std::vector<std::string>& default_expense_categories();
// Inserts each default name that is missing; existing rows are never changed.
void ensure_default_expense_categories();
void ensure_default_expense_categories(Connection& c);
// All categories ordered by name.
namespace expense_category_col {
inline constexpr std::size_t ID = 0, NAME = 1, COUNT = 2;
}
Rows fetch_expense_categories();
// Inserts a category and returns its id; an existing name fails with the uniqueness error.
std::int64_t add_expense_category(const std::string& name);
std::int64_t add_expense_category(Connection& c, const std::string& name);

// Inserts the expense and its loan mirror (see _sync_expense_loan_transaction); returns its id.
std::int64_t add_expense(std::int64_t business_id, std::int64_t category_id, const std::string& expense_date,
                         double amount, const std::string& note, const std::string& payee,
                         const std::string& payment_mode, OptId bank_account_id, OptId loan_account_id = std::nullopt);
std::int64_t add_expense(Connection& c, std::int64_t business_id, std::int64_t category_id,
                         const std::string& expense_date, double amount, const std::string& note,
                         const std::string& payee, const std::string& payment_mode, OptId bank_account_id,
                         OptId loan_account_id = std::nullopt);
// Every expense whose business and category exist, newest id first; the loan account name is
// NULL without a (still existing) loan account.
namespace expense_col {
inline constexpr std::size_t ID = 0, BUSINESS_NAME = 1, CATEGORY_NAME = 2, EXPENSE_DATE = 3, AMOUNT = 4, PAYEE = 5,
                             PAYMENT_MODE = 6, BANK_ACCOUNT_ID = 7, LOAN_ACCOUNT_ID = 8, LOAN_ACCOUNT_NAME = 9,
                             NOTE = 10, COUNT = 11;
}
Rows fetch_expenses();
// Overwrites the expense (never its business) and re-applies the loan mirror.
void update_expense(std::int64_t expense_id, const std::string& expense_date, double amount, const std::string& note,
                    const std::string& payee, const std::string& payment_mode, OptId bank_account_id,
                    std::int64_t category_id, OptId loan_account_id = std::nullopt);
void update_expense(Connection& c, std::int64_t expense_id, const std::string& expense_date, double amount,
                    const std::string& note, const std::string& payee, const std::string& payment_mode,
                    OptId bank_account_id, std::int64_t category_id, OptId loan_account_id = std::nullopt);
// Deletes the expense and its "Expense" loan movements.
void delete_expense(std::int64_t expense_id);
void delete_expense(Connection& c, std::int64_t expense_id);

// The expense-to-loan link, run on the caller's transaction: an expense paid by "Loan" with a
// loan account has exactly one DISBURSEMENT movement (source "Expense", ref_id the expense)
// mirroring its loan, date, amount and note; any other expense has none.
void _sync_expense_loan_transaction(Connection& c, std::int64_t expense_id, OptId loan_account_id,
                                    const std::string& expense_date, double amount, const std::string& payment_mode,
                                    const std::string& note);

// ---- Bank accounts --------------------------------------------------------------------------

// Inserts an account; a default one first clears the business's other default marks.
std::int64_t add_bank_account(std::int64_t business_id, const std::string& holder_name, const std::string& account_no,
                              const std::string& ifsc, const std::string& upi_id, const std::string& bank_name,
                              double opening_balance, bool print_on_invoice, bool print_upi_qr, bool is_default);
std::int64_t add_bank_account(Connection& c, std::int64_t business_id, const std::string& holder_name,
                              const std::string& account_no, const std::string& ifsc, const std::string& upi_id,
                              const std::string& bank_name, double opening_balance, bool print_on_invoice,
                              bool print_upi_qr, bool is_default);
// Accounts of one business or all, the default first, then newest id first (list rows).
namespace bank_account_col {
inline constexpr std::size_t ID = 0, BUSINESS_ID = 1, HOLDER_NAME = 2, ACCOUNT_NO = 3, IFSC = 4, UPI_ID = 5,
                             BANK_NAME = 6, OPENING_BALANCE = 7, PRINT_ON_INVOICE = 8, PRINT_UPI_QR = 9,
                             IS_DEFAULT = 10, COUNT = 11;
}
Rows fetch_bank_accounts(OptId business_id = std::nullopt);
// One account's details: the list row without business_id and is_default, so every position
// after ID is one lower than in bank_account_col.
namespace bank_account_detail_col {
inline constexpr std::size_t ID = 0, HOLDER_NAME = 1, ACCOUNT_NO = 2, IFSC = 3, UPI_ID = 4, BANK_NAME = 5,
                             OPENING_BALANCE = 6, PRINT_ON_INVOICE = 7, PRINT_UPI_QR = 8, COUNT = 9;
}
// The business's default account with the highest id (detail row), if any.
std::optional<Row> fetch_default_bank_account(std::int64_t business_id);
// One account's detail row, if it exists.
std::optional<Row> fetch_bank_account_by_id(std::int64_t account_id);
// Overwrites the account's nine details; with is_default the given business's marks are
// cleared first. The account stays in its own business.
void update_bank_account(std::int64_t account_id, const std::string& holder_name, const std::string& account_no,
                         const std::string& ifsc, const std::string& upi_id, const std::string& bank_name,
                         double opening_balance, bool print_on_invoice, bool print_upi_qr, bool is_default,
                         std::int64_t business_id);
void update_bank_account(Connection& c, std::int64_t account_id, const std::string& holder_name,
                         const std::string& account_no, const std::string& ifsc, const std::string& upi_id,
                         const std::string& bank_name, double opening_balance, bool print_on_invoice,
                         bool print_upi_qr, bool is_default, std::int64_t business_id);
// Deletes the account row only; documents keep the id.
void delete_bank_account(std::int64_t account_id);
void delete_bank_account(Connection& c, std::int64_t account_id);

// ---- Loan accounts and movements ------------------------------------------------------------

std::int64_t add_loan_account(std::int64_t business_id, const std::string& name, const std::string& lender,
                              double opening_balance, const std::string& start_date, double interest_rate,
                              double emi_amount, const std::string& status, const std::string& note);
std::int64_t add_loan_account(Connection& c, std::int64_t business_id, const std::string& name,
                              const std::string& lender, double opening_balance, const std::string& start_date,
                              double interest_rate, double emi_amount, const std::string& status,
                              const std::string& note);
// Overwrites every column, the business included.
void update_loan_account(std::int64_t loan_id, std::int64_t business_id, const std::string& name,
                         const std::string& lender, double opening_balance, const std::string& start_date,
                         double interest_rate, double emi_amount, const std::string& status, const std::string& note);
void update_loan_account(Connection& c, std::int64_t loan_id, std::int64_t business_id, const std::string& name,
                         const std::string& lender, double opening_balance, const std::string& start_date,
                         double interest_rate, double emi_amount, const std::string& status, const std::string& note);
// Loans of one business or all, newest id first.
namespace loan_account_col {
inline constexpr std::size_t ID = 0, BUSINESS_ID = 1, NAME = 2, LENDER = 3, OPENING_BALANCE = 4, START_DATE = 5,
                             INTEREST_RATE = 6, EMI_AMOUNT = 7, STATUS = 8, NOTE = 9, COUNT = 10;
}
Rows fetch_loan_accounts(OptId business_id = std::nullopt);
// Unlinks the loan's expenses (their mode stays "Loan"), deletes its movements and the account.
void delete_loan_account(std::int64_t loan_id);
void delete_loan_account(Connection& c, std::int64_t loan_id);
// Inserts one movement and returns its id.
std::int64_t add_loan_transaction(std::int64_t loan_id, const std::string& txn_date, const std::string& txn_type,
                                  double amount, const std::optional<std::string>& note = std::nullopt,
                                  const std::optional<std::string>& source = std::nullopt, OptId ref_id = std::nullopt);
std::int64_t add_loan_transaction(Connection& c, std::int64_t loan_id, const std::string& txn_date,
                                  const std::string& txn_type, double amount,
                                  const std::optional<std::string>& note = std::nullopt,
                                  const std::optional<std::string>& source = std::nullopt, OptId ref_id = std::nullopt);
// One row per loan, newest id first: movement = disbursements - principal repaid dated on or
// before as_of (other types count 0).
namespace loan_balance_col {
inline constexpr std::size_t ID = 0, NAME = 1, OPENING_BALANCE = 2, MOVEMENT = 3, COUNT = 4;
}
Rows fetch_loan_balances(const std::string& as_of, OptId business_id = std::nullopt);
// Sum of opening_balance + movement over those loans (missing values as 0); 0.0 without loans.
double fetch_loan_balance_total(const std::string& as_of, OptId business_id = std::nullopt);

// ---- Cash adjustments and transfers -----------------------------------------------------------

std::int64_t add_cash_adjustment(std::int64_t business_id, const std::string& adj_type, const std::string& adj_date,
                                 double amount, const std::string& note);
std::int64_t add_cash_adjustment(Connection& c, std::int64_t business_id, const std::string& adj_type,
                                 const std::string& adj_date, double amount, const std::string& note);
// Inserts the transfer row only; the loan movements and interest expense of a loan transfer
// are written by the caller through add_loan_transaction and add_expense.
std::int64_t add_cash_bank_transfer(std::int64_t business_id, const std::string& transfer_date, double amount,
                                    const std::string& direction, OptId bank_account_id, OptId loan_account_id,
                                    const std::optional<std::string>& repayment_type, double interest_amount,
                                    double principal_amount, const std::string& note);
std::int64_t add_cash_bank_transfer(Connection& c, std::int64_t business_id, const std::string& transfer_date,
                                    double amount, const std::string& direction, OptId bank_account_id,
                                    OptId loan_account_id, const std::optional<std::string>& repayment_type,
                                    double interest_amount, double principal_amount, const std::string& note);
// Every transfer whose business exists, latest date first, then highest id first; the loan
// account name is NULL without a loan account.
namespace transfer_col {
inline constexpr std::size_t ID = 0, BUSINESS_NAME = 1, TRANSFER_DATE = 2, AMOUNT = 3, DIRECTION = 4,
                             BANK_ACCOUNT_ID = 5, LOAN_ACCOUNT_ID = 6, LOAN_ACCOUNT_NAME = 7, REPAYMENT_TYPE = 8,
                             INTEREST_AMOUNT = 9, PRINCIPAL_AMOUNT = 10, NOTE = 11, COUNT = 12;
}
Rows fetch_cash_bank_transfers();

}  // namespace db
