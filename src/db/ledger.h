// Read-only ledger and report queries: the cash and bank ledger entries, cash in hand,
// the dashboard and balance-sheet totals and lists, GST totals, stock value, low stock
// and the day-by-day series.
//
// Dates are "YYYY-MM-DD" text compared as text; a range includes both ends, and a range
// whose end is before its start matches nothing. A business id that is absent or 0
// means all businesses. Sums over no rows are 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/connection.h"
#include "db/invoice_math.h"

namespace db {

using BusinessId = std::optional<std::int64_t>;

// ---- Ledger entries ---------------------------------------------------------

// Positions of the fields of a ledger entry (a row of fetch_bank_transactions).
namespace ledger_col {
inline constexpr std::size_t SOURCE = 0;           // "Invoice", "Purchase", ... (the LEDGER_* kinds below)
inline constexpr std::size_t REF_ID = 1;           // id of the row the entry comes from
inline constexpr std::size_t BUSINESS_NAME = 2;    // business name
inline constexpr std::size_t TDATE = 3;            // entry date
inline constexpr std::size_t AMOUNT = 4;           // document total, or a signed amount for adjustments and transfers
inline constexpr std::size_t PAYMENT_MODE = 5;     // "Cash", "Online" (expenses also "Loan")
inline constexpr std::size_t BANK_ACCOUNT_ID = 6;  // bank account of an "Online" entry; NULL for cash entries
inline constexpr std::size_t COUNT = 7;
}  // namespace ledger_col

inline constexpr std::string_view LEDGER_INVOICE = "Invoice";
inline constexpr std::string_view LEDGER_PURCHASE = "Purchase";
inline constexpr std::string_view LEDGER_SALES_RETURN = "Sales Return";
inline constexpr std::string_view LEDGER_PURCHASE_RETURN = "Purchase Return";
inline constexpr std::string_view LEDGER_EXPENSE = "Expense";
inline constexpr std::string_view LEDGER_CASH_ADJUSTMENT = "Cash Adjustment";
inline constexpr std::string_view LEDGER_TRANSFER = "Transfer";

// Every ledger entry of every business and date, latest tdate first (entries of one date
// in no fixed order): paid invoices and purchases and returns and expenses that have a
// payment mode, every cash adjustment, and the cash and bank sides of transfers. Rows
// whose business no longer exists give no entry. Pages filter it themselves.
Rows fetch_bank_transactions();

// The entries a ledger page shows: those of fetch_bank_transactions dated from start to end
// (both included, compared as text; no limit on a side given none), of one payment mode
// compared ignoring case as is_cash_entry and is_bank_entry do (every mode when none), and
// of one business (every business when none or 0); in the same order and with the same
// amounts. Latest tdate first; within a date by kind (Invoice, Purchase, Sales Return,
// Purchase Return, Expense, Cash Adjustment, the bank then the cash side of a Transfer),
// then highest ref_id first. fetch_bank_transactions keeps that order too.
Rows fetch_ledger_entries(const std::optional<std::string>& start, const std::optional<std::string>& end,
                          const std::optional<std::string>& payment_mode, BusinessId business_id = {});

// An entry read as money in (positive) or out (negative): invoices and purchase returns
// are +|amount|, purchases, sales returns and expenses -|amount|, adjustments and
// transfers (and any other kind) keep their own sign.
double ledger_signed_amount(std::string_view source, double amount);
double ledger_signed_amount(const Row& entry);

// True when the entry is shown in the "Debit" column (money out), false for "Credit".
bool ledger_is_debit(std::string_view source, double amount);
bool ledger_is_debit(const Row& entry);

// Cash-ledger and bank-ledger membership: payment mode "cash" or "online", ignoring case.
// An expense paid by "Loan" belongs to neither.
bool is_cash_entry(const Row& entry);
bool is_bank_entry(const Row& entry);

// ---- Bank balances -------------------------------------------------------------

// Bank balances on a date: an account's opening balance plus the signed amounts of its bank
// ("online") entries dated on or before the date. Gathered in one pass over the entries, so
// every account's balance costs one reading of the ledger.
class BankBalances {
public:
    BankBalances() = default;
    // Starts every listed account (rows of fetch_bank_accounts) at its opening balance.
    explicit BankBalances(const Rows& accounts);

    // Adds the bank entries among rows of the ledger layout dated on or before as_of (every
    // date when none; an entry without a date only then); cash and loan entries are skipped.
    void add_entries(const Rows& entries, const std::optional<std::string>& as_of = std::nullopt);
    // Adds one signed movement to an account (none: an entry without an account).
    void add_movement(std::optional<std::int64_t> account_id, double signed_amount);

    // One listed account's balance; 0 for an account not listed.
    double of(std::int64_t account_id) const;
    // The listed accounts' balances together.
    double listed_total() const;
    // The listed total plus the movements of entries whose account is not listed (deleted,
    // missing or none): with every account listed, the balance of "All Accounts".
    double all() const { return listed_total() + unlisted_; }

private:
    std::unordered_map<std::int64_t, double> balance_;
    double unlisted_ = 0;
};

// The balances from ledger rows (fetch_bank_transactions or fetch_ledger_entries).
BankBalances bank_balances(const Rows& accounts, const Rows& entries,
                           const std::optional<std::string>& as_of = std::nullopt);
// The same from the store, summed by the query: the accounts of the business (every account
// when none) and the bank entries of that business dated on or before as_of (every date when
// none). An account's balance is then of(id); the bank ledger's "All Accounts" line all().
BankBalances fetch_bank_balances(const std::optional<std::string>& as_of = std::nullopt,
                                 BusinessId business_id = {});

// ---- Cash -------------------------------------------------------------------

// Net cash movement over the range: paid cash invoices, minus paid cash purchases, minus
// cash sales returns, plus cash purchase returns, minus cash expenses, plus adjustments
// (Reduce negative) and the cash side of transfers. There is no opening balance; pass
// "1900-01-01" as start for the cash in hand on a date. May be negative.
double fetch_cash_in_hand(const std::string& start, const std::string& end, BusinessId business_id = {});

// ---- Totals -------------------------------------------------------------------

// Invoices dated in the range except cancelled ones (drafts count), less sales returns.
double fetch_sales_total(const std::string& start, const std::string& end, BusinessId business_id = {});
// Purchases of every status, less purchase returns.
double fetch_purchase_total(const std::string& start, const std::string& end, BusinessId business_id = {});
// Expenses of every payment mode.
double fetch_expense_total(const std::string& start, const std::string& end, BusinessId business_id = {});
// Invoices neither PAID nor CANCELLED.
double fetch_receivables_total(const std::string& start, const std::string& end, BusinessId business_id = {});
// Purchases with status PENDING.
double fetch_payables_total(const std::string& start, const std::string& end, BusinessId business_id = {});
// Output GST: over lines of PAID, GST-applicable (1 or NULL) invoices, line amount (after
// its discount) times the product's current gst_rate / 100; lines of deleted products
// do not count.
double fetch_sales_gst_total(const std::string& start, const std::string& end, BusinessId business_id = {});
// The output GST of fetch_sales_gst_total as each invoice carries it: IGST for inter-state
// invoices (their business's state code and place of supply known and different), CGST and
// SGST of half each for every other; the three add up to fetch_sales_gst_total.
GstSplit fetch_sales_gst_split(const std::string& start, const std::string& end, BusinessId business_id = {});
// The input GST of fetch_purchase_gst_total as each bill carries it: IGST for bills from a
// vendor in another state (INTER_STATE of fetch_purchase_gst_rows), CGST and SGST of half each
// for every other.
GstSplit fetch_purchase_gst_split(const std::string& start, const std::string& end, BusinessId business_id = {});
// Input GST: tax_amount over lines of PAID purchases.
double fetch_purchase_gst_total(const std::string& start, const std::string& end, BusinessId business_id = {});

// ---- Lists ----------------------------------------------------------------------

// One row per PAID purchase with at least one line:
// latest date first, then highest id first. INTER_STATE is 1 when the purchase crossed a state
// line: its vendor party's state code and its business's are both known and differ.
namespace purchase_gst_col {
inline constexpr std::size_t ID = 0, VENDOR_NAME = 1, PURCHASE_DATE = 2, TOTAL_AMOUNT = 3, TAX_AMOUNT = 4,
                             INTER_STATE = 5, COUNT = 6;
}
Rows fetch_purchase_gst_rows(const std::string& start, const std::string& end, BusinessId business_id = {});
// The invoices of fetch_receivables_total, latest date first, at most limit rows.
namespace receivable_col {
inline constexpr std::size_t ID = 0, CUSTOMER_NAME = 1, INVOICE_DATE = 2, TOTAL_AMOUNT = 3, STATUS = 4, COUNT = 5;
}
Rows fetch_receivables_list(const std::string& start, const std::string& end, BusinessId business_id = {},
                            int limit = 10);
// The purchases of fetch_payables_total, latest date first, at most limit rows.
namespace payable_col {
inline constexpr std::size_t ID = 0, VENDOR_NAME = 1, PURCHASE_DATE = 2, TOTAL_AMOUNT = 3, STATUS = 4, COUNT = 5;
}
Rows fetch_payables_list(const std::string& start, const std::string& end, BusinessId business_id = {},
                         int limit = 10);

// ---- Stock ------------------------------------------------------------------------

// Value of the stock on hand: remaining_qty x purchase price over every batch of products
// of type PRODUCT (no type counts as PRODUCT; compared in capitals).
double fetch_stock_value(BusinessId business_id = {});
// Products of type PRODUCT with stock_qty at most threshold, lowest stock first, then by
// name; at most limit rows.
namespace low_stock_col {
inline constexpr std::size_t NAME = 0, STOCK_QTY = 1, COUNT = 2;
}
Rows fetch_low_stock_items(BusinessId business_id = {}, double threshold = 5, int limit = 5);

// ---- Day-by-day series: one row per date that has rows, ascending --------------------

namespace daily_col {
inline constexpr std::size_t DATE = 0, SUM = 1, COUNT = 2;
}

// Invoices except cancelled ones, per invoice_date; returns are not subtracted.
Rows fetch_sales_daily(const std::string& start, const std::string& end, BusinessId business_id = {});
// Expenses per expense_date.
Rows fetch_expense_daily(const std::string& start, const std::string& end, BusinessId business_id = {});
// Purchases of every status per purchase_date.
Rows fetch_purchase_daily(const std::string& start, const std::string& end, BusinessId business_id = {});

}  // namespace db
