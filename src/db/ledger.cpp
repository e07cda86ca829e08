// Ledger and report queries. Every function opens its own connection, reads and closes;
// nothing here writes. Parameters are numbered: ?1 start date, ?2 end date, ?3 business
// id (0 for all businesses).
#include "db/ledger.h"

#include <cctype>

namespace db {

namespace {

std::int64_t business_or_all(const BusinessId& id) { return id.value_or(0); }

Params range_params(const std::string& start, const std::string& end, const BusinessId& business_id) {
    return {start, end, business_or_all(business_id)};
}

double sum_query(std::string_view sql, const Params& params) {
    auto c = get_connection();
    return c.scalar(sql, params).to_double();
}

Rows rows_query(std::string_view sql, const Params& params) {
    auto c = get_connection();
    return c.query(sql, params);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A payment mode counts as set when it is neither NULL nor empty text.
constexpr std::string_view kLedgerSql = R"SQL(
SELECT 'Invoice', i.id, b.name, i.invoice_date, i.total_amount, i.payment_mode, i.bank_account_id
  FROM invoices i JOIN businesses b ON b.id = i.business_id
 WHERE i.status = 'PAID' AND i.payment_mode IS NOT NULL AND i.payment_mode <> ''
UNION ALL
SELECT 'Purchase', p.id, b.name, p.purchase_date, p.total_amount, p.payment_mode, p.bank_account_id
  FROM purchases p JOIN businesses b ON b.id = p.business_id
 WHERE p.status = 'PAID' AND p.payment_mode IS NOT NULL AND p.payment_mode <> ''
UNION ALL
SELECT 'Sales Return', r.id, b.name, r.return_date, r.total_amount, r.payment_mode, r.bank_account_id
  FROM sales_returns r JOIN businesses b ON b.id = r.business_id
 WHERE r.payment_mode IS NOT NULL AND r.payment_mode <> ''
UNION ALL
SELECT 'Purchase Return', r.id, b.name, r.return_date, r.total_amount, r.payment_mode, r.bank_account_id
  FROM purchase_returns r JOIN businesses b ON b.id = r.business_id
 WHERE r.payment_mode IS NOT NULL AND r.payment_mode <> ''
UNION ALL
SELECT 'Expense', e.id, b.name, e.expense_date, e.amount, e.payment_mode, e.bank_account_id
  FROM expenses e JOIN businesses b ON b.id = e.business_id
 WHERE e.payment_mode IS NOT NULL AND e.payment_mode <> ''
UNION ALL
SELECT 'Cash Adjustment', a.id, b.name, a.adj_date,
       CASE WHEN a.adj_type = 'Reduce' THEN -a.amount ELSE a.amount END, 'Cash', NULL
  FROM cash_adjustments a JOIN businesses b ON b.id = a.business_id
UNION ALL
SELECT 'Transfer', t.id, b.name, t.transfer_date,
       CASE WHEN t.direction IN ('CASH_TO_BANK', 'LOAN_TO_BANK') THEN t.amount ELSE -t.amount END,
       'Online', t.bank_account_id
  FROM cash_bank_transfers t JOIN businesses b ON b.id = t.business_id
 WHERE t.direction IN ('CASH_TO_BANK', 'BANK_TO_CASH', 'LOAN_TO_BANK', 'BANK_TO_LOAN')
UNION ALL
SELECT 'Transfer', t.id, b.name, t.transfer_date,
       CASE WHEN t.direction IN ('BANK_TO_CASH', 'LOAN_TO_CASH') THEN t.amount ELSE -t.amount END,
       'Cash', NULL
  FROM cash_bank_transfers t JOIN businesses b ON b.id = t.business_id
 WHERE t.direction IN ('CASH_TO_BANK', 'BANK_TO_CASH', 'LOAN_TO_CASH', 'CASH_TO_LOAN')
ORDER BY 4 DESC
)SQL";

constexpr std::string_view kCashInHandSql = R"SQL(
SELECT
  (SELECT TOTAL(total_amount) FROM invoices
    WHERE status = 'PAID' AND payment_mode = 'Cash'
      AND invoice_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))
- (SELECT TOTAL(total_amount) FROM purchases
    WHERE status = 'PAID' AND payment_mode = 'Cash'
      AND purchase_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))
- (SELECT TOTAL(total_amount) FROM sales_returns
    WHERE payment_mode = 'Cash'
      AND return_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))
+ (SELECT TOTAL(total_amount) FROM purchase_returns
    WHERE payment_mode = 'Cash'
      AND return_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))
- (SELECT TOTAL(amount) FROM expenses
    WHERE payment_mode = 'Cash'
      AND expense_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))
+ (SELECT TOTAL(CASE WHEN adj_type = 'Reduce' THEN -amount ELSE amount END) FROM cash_adjustments
    WHERE adj_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))
+ (SELECT TOTAL(CASE WHEN direction IN ('CASH_TO_BANK', 'CASH_TO_LOAN') THEN -amount
                     WHEN direction IN ('BANK_TO_CASH', 'LOAN_TO_CASH') THEN amount
                     ELSE 0 END) FROM cash_bank_transfers
    WHERE transfer_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))
)SQL";

}  // namespace

// ---- Ledger entries ---------------------------------------------------------

Rows fetch_bank_transactions() { return rows_query(kLedgerSql, {}); }

double ledger_signed_amount(std::string_view source, double amount) {
    const double magnitude = amount < 0 ? -amount : amount;
    if (source == LEDGER_INVOICE || source == LEDGER_PURCHASE_RETURN) return magnitude;
    if (source == LEDGER_PURCHASE || source == LEDGER_SALES_RETURN || source == LEDGER_EXPENSE) return -magnitude;
    return amount;
}

double ledger_signed_amount(const Row& entry) {
    return ledger_signed_amount(entry.at(ledger_col::SOURCE).to_text(), entry.at(ledger_col::AMOUNT).to_double());
}

bool ledger_is_debit(std::string_view source, double amount) {
    if (source == LEDGER_INVOICE || source == LEDGER_PURCHASE_RETURN) return false;
    if (source == LEDGER_PURCHASE || source == LEDGER_SALES_RETURN || source == LEDGER_EXPENSE) return true;
    return amount < 0;
}

bool ledger_is_debit(const Row& entry) {
    return ledger_is_debit(entry.at(ledger_col::SOURCE).to_text(), entry.at(ledger_col::AMOUNT).to_double());
}

bool is_cash_entry(const Row& entry) {
    return equals_ignoring_case(entry.at(ledger_col::PAYMENT_MODE).to_text(), "cash");
}

bool is_bank_entry(const Row& entry) {
    return equals_ignoring_case(entry.at(ledger_col::PAYMENT_MODE).to_text(), "online");
}

// ---- Cash -------------------------------------------------------------------

double fetch_cash_in_hand(const std::string& start, const std::string& end, BusinessId business_id) {
    return sum_query(kCashInHandSql, range_params(start, end, business_id));
}

// ---- Totals -------------------------------------------------------------------

// A cancelled invoice is void, so it is no sale; drafts still count.
double fetch_sales_total(const std::string& start, const std::string& end, BusinessId business_id) {
    return sum_query(
        "SELECT (SELECT TOTAL(total_amount) FROM invoices"
        "         WHERE COALESCE(status, '') <> 'CANCELLED'"
        "           AND invoice_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))"
        "     - (SELECT TOTAL(total_amount) FROM sales_returns"
        "         WHERE return_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))",
        range_params(start, end, business_id));
}

double fetch_purchase_total(const std::string& start, const std::string& end, BusinessId business_id) {
    return sum_query(
        "SELECT (SELECT TOTAL(total_amount) FROM purchases"
        "         WHERE purchase_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))"
        "     - (SELECT TOTAL(total_amount) FROM purchase_returns"
        "         WHERE return_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3))",
        range_params(start, end, business_id));
}

double fetch_expense_total(const std::string& start, const std::string& end, BusinessId business_id) {
    return sum_query(
        "SELECT TOTAL(amount) FROM expenses"
        " WHERE expense_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3)",
        range_params(start, end, business_id));
}

double fetch_receivables_total(const std::string& start, const std::string& end, BusinessId business_id) {
    return sum_query(
        "SELECT TOTAL(total_amount) FROM invoices"
        " WHERE COALESCE(status, '') NOT IN ('PAID', 'CANCELLED')"
        "   AND invoice_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3)",
        range_params(start, end, business_id));
}

double fetch_payables_total(const std::string& start, const std::string& end, BusinessId business_id) {
    return sum_query(
        "SELECT TOTAL(total_amount) FROM purchases"
        " WHERE status = 'PENDING'"
        "   AND purchase_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3)",
        range_params(start, end, business_id));
}

double fetch_sales_gst_total(const std::string& start, const std::string& end, BusinessId business_id) {
    return sum_query(
        "SELECT TOTAL(ii.amount * COALESCE(p.gst_rate, 0) / 100.0)"
        "  FROM invoice_items ii"
        "  JOIN invoices i ON i.id = ii.invoice_id"
        "  JOIN products_services p ON p.id = ii.product_service_id"
        " WHERE i.status = 'PAID' AND (i.gst_applicable = 1 OR i.gst_applicable IS NULL)"
        "   AND i.invoice_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR i.business_id = ?3)",
        range_params(start, end, business_id));
}

double fetch_purchase_gst_total(const std::string& start, const std::string& end, BusinessId business_id) {
    return sum_query(
        "SELECT TOTAL(pi.tax_amount)"
        "  FROM purchase_items pi JOIN purchases p ON p.id = pi.purchase_id"
        " WHERE p.status = 'PAID'"
        "   AND p.purchase_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR p.business_id = ?3)",
        range_params(start, end, business_id));
}

// ---- Lists ----------------------------------------------------------------------

Rows fetch_purchase_gst_rows(const std::string& start, const std::string& end, BusinessId business_id) {
    return rows_query(
        "SELECT p.id, p.vendor_name, p.purchase_date, p.total_amount, TOTAL(pi.tax_amount)"
        "  FROM purchases p JOIN purchase_items pi ON pi.purchase_id = p.id"
        " WHERE p.status = 'PAID'"
        "   AND p.purchase_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR p.business_id = ?3)"
        " GROUP BY p.id"
        " ORDER BY p.purchase_date DESC, p.id DESC",
        range_params(start, end, business_id));
}

Rows fetch_receivables_list(const std::string& start, const std::string& end, BusinessId business_id, int limit) {
    return rows_query(
        "SELECT id, customer_name, invoice_date, total_amount, status FROM invoices"
        " WHERE COALESCE(status, '') NOT IN ('PAID', 'CANCELLED')"
        "   AND invoice_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3)"
        " ORDER BY invoice_date DESC, id DESC LIMIT ?4",
        {start, end, business_or_all(business_id), limit});
}

Rows fetch_payables_list(const std::string& start, const std::string& end, BusinessId business_id, int limit) {
    return rows_query(
        "SELECT id, vendor_name, purchase_date, total_amount, status FROM purchases"
        " WHERE status = 'PENDING'"
        "   AND purchase_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3)"
        " ORDER BY purchase_date DESC, id DESC LIMIT ?4",
        {start, end, business_or_all(business_id), limit});
}

// ---- Stock ------------------------------------------------------------------------

// The product test runs once per product (an IN list) rather than once per batch.
double fetch_stock_value(BusinessId business_id) {
    return sum_query(
        "SELECT TOTAL(remaining_qty * price) FROM purchase_items"
        " WHERE product_service_id IN ("
        "   SELECT id FROM products_services"
        "    WHERE UPPER(COALESCE(product_type, 'PRODUCT')) = 'PRODUCT' AND (?1 = 0 OR business_id = ?1))",
        {business_or_all(business_id)});
}

Rows fetch_low_stock_items(BusinessId business_id, double threshold, int limit) {
    return rows_query(
        "SELECT name, stock_qty FROM products_services"
        " WHERE UPPER(COALESCE(product_type, 'PRODUCT')) = 'PRODUCT'"
        "   AND stock_qty <= ?2 AND (?1 = 0 OR business_id = ?1)"
        " ORDER BY stock_qty ASC, name ASC LIMIT ?3",
        {business_or_all(business_id), threshold, limit});
}

// ---- Day-by-day series --------------------------------------------------------------

Rows fetch_sales_daily(const std::string& start, const std::string& end, BusinessId business_id) {
    return rows_query(
        "SELECT invoice_date, TOTAL(total_amount) FROM invoices"
        " WHERE COALESCE(status, '') <> 'CANCELLED'"
        "   AND invoice_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3)"
        " GROUP BY invoice_date ORDER BY invoice_date ASC",
        range_params(start, end, business_id));
}

Rows fetch_expense_daily(const std::string& start, const std::string& end, BusinessId business_id) {
    return rows_query(
        "SELECT expense_date, TOTAL(amount) FROM expenses"
        " WHERE expense_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3)"
        " GROUP BY expense_date ORDER BY expense_date ASC",
        range_params(start, end, business_id));
}

Rows fetch_purchase_daily(const std::string& start, const std::string& end, BusinessId business_id) {
    return rows_query(
        "SELECT purchase_date, TOTAL(total_amount) FROM purchases"
        " WHERE purchase_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR business_id = ?3)"
        " GROUP BY purchase_date ORDER BY purchase_date ASC",
        range_params(start, end, business_id));
}

}  // namespace db
