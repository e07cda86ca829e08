// Ledger and report queries. Every function opens its own connection, reads and closes;
// nothing here writes. Parameters are numbered: ?1 start date, ?2 end date, ?3 business
// id (0 for all businesses).
#include "db/ledger.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/business_names.h"
#include "db/money.h"

namespace db {

namespace {

// 1 when purchase p crossed a state line: its business's and its vendor's state codes are
// both known and differ; 0 otherwise.
const std::string& purchase_inter_state_sql() {
    static const std::string sql =
        "((SELECT TRIM(COALESCE(b.state_code, '')) <> '' AND TRIM(COALESCE(v.state_code, '')) <> ''"
        "   AND TRIM(b.state_code) <> TRIM(v.state_code) FROM businesses b, parties v"
        "   WHERE b.id = p.business_id AND v.id = p.party_id) IS 1)";
    return sql;
}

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

// One source of ledger entries: its kind and id, the four fields after the business name,
// its table and the rows it takes, and the expressions a filtered read restricts on. A payment
// mode counts as set when it is neither NULL nor empty text.
struct LedgerBranch {
    const char* source_and_id;
    const char* fields;  // tdate, amount, payment_mode, bank_account_id
    const char* table;
    const char* where;
    const char* date;
    const char* mode;
    const char* business_id;
    const char* id;
    // The table has the (business, date) index: a date range is read through it per business.
    bool dated_index = false;
};

constexpr LedgerBranch kLedgerBranches[] = {
    {"'Invoice', i.id", "i.invoice_date, i.total_amount, i.payment_mode, i.bank_account_id", "invoices i",
     "i.status = 'PAID' AND i.payment_mode IS NOT NULL AND i.payment_mode <> ''", "i.invoice_date", "i.payment_mode",
     "i.business_id", "i.id", true},
    {"'Purchase', p.id", "p.purchase_date, p.total_amount, p.payment_mode, p.bank_account_id", "purchases p",
     "p.status = 'PAID' AND p.payment_mode IS NOT NULL AND p.payment_mode <> ''", "p.purchase_date",
     "p.payment_mode", "p.business_id", "p.id", true},
    {"'Sales Return', r.id", "r.return_date, r.total_amount, r.payment_mode, r.bank_account_id", "sales_returns r",
     "r.payment_mode IS NOT NULL AND r.payment_mode <> ''", "r.return_date", "r.payment_mode", "r.business_id",
     "r.id"},
    {"'Purchase Return', r.id", "r.return_date, r.total_amount, r.payment_mode, r.bank_account_id",
     "purchase_returns r", "r.payment_mode IS NOT NULL AND r.payment_mode <> ''", "r.return_date", "r.payment_mode",
     "r.business_id", "r.id"},
    {"'Expense', e.id", "e.expense_date, e.amount, e.payment_mode, e.bank_account_id", "expenses e",
     "e.payment_mode IS NOT NULL AND e.payment_mode <> ''", "e.expense_date", "e.payment_mode", "e.business_id",
     "e.id"},
    {"'Cash Adjustment', a.id", "a.adj_date, CASE WHEN a.adj_type = 'Reduce' THEN -a.amount ELSE a.amount END, 'Cash', NULL",
     "cash_adjustments a", "1", "a.adj_date", "'Cash'", "a.business_id", "a.id"},
    // The bank side of a transfer.
    {"'Transfer', t.id",
     "t.transfer_date, CASE WHEN t.direction IN ('CASH_TO_BANK', 'LOAN_TO_BANK') THEN t.amount ELSE -t.amount END,"
     " 'Online', t.bank_account_id",
     "cash_bank_transfers t", "t.direction IN ('CASH_TO_BANK', 'BANK_TO_CASH', 'LOAN_TO_BANK', 'BANK_TO_LOAN')",
     "t.transfer_date", "'Online'", "t.business_id", "t.id"},
    // The cash side of a transfer.
    {"'Transfer', t.id",
     "t.transfer_date, CASE WHEN t.direction IN ('BANK_TO_CASH', 'LOAN_TO_CASH') THEN t.amount ELSE -t.amount END,"
     " 'Cash', NULL",
     "cash_bank_transfers t", "t.direction IN ('CASH_TO_BANK', 'BANK_TO_CASH', 'LOAN_TO_CASH', 'CASH_TO_LOAN')",
     "t.transfer_date", "'Cash'", "t.business_id", "t.id"},
};

// One branch's entries: its seven ledger fields, with the business id where the name goes
// (the reads put the names in themselves and leave out the rows of a business that no longer
// exists). With filtered, the branch also takes the parameters ?1 first date and ?2 last date
// (NULL: no limit), ?3 payment mode compared ignoring case (NULL: every mode) and ?4 business
// id (0: every business).
std::string branch_sql(const LedgerBranch& b, bool filtered) {
    std::string sql = std::string("SELECT ") + b.source_and_id + ", " + b.business_id + ", " + b.fields +
                      " FROM " + b.table + " WHERE " + b.where;
    if (filtered) {
        const std::string date = b.date;
        sql += " AND (?1 IS NULL OR " + date + " >= ?1) AND (?2 IS NULL OR " + date + " <= ?2)";
        sql += " AND (?3 IS NULL OR " + std::string(b.mode) + " = ?3 COLLATE NOCASE)";
        sql += " AND (?4 = 0 OR " + std::string(b.business_id) + " = ?4)";
    }
    return sql;
}

// Each branch as a statement of its own, newest row first: its table read backwards in stored
// order, which is close to the ledger's order and costs no sorting in SQLite.
std::vector<std::string> branch_statements(bool filtered) {
    std::vector<std::string> out;
    for (const LedgerBranch& b : kLedgerBranches)
        out.push_back(branch_sql(b, filtered) + " ORDER BY " + b.id + " DESC");
    return out;
}

const std::vector<std::string>& full_branch_sql() {
    static const std::vector<std::string> sql = branch_statements(false);
    return sql;
}

const std::vector<std::string>& filtered_branch_sql() {
    static const std::vector<std::string> sql = branch_statements(true);
    return sql;
}

// For a range with both ends given: a branch whose table has the (business, date) index reads
// one business's entries (?4) of the range through it, newest date first (the index read
// backwards, no sorting); the others as filtered_branch_sql. Empty for those others.
const std::vector<std::string>& dated_branch_sql() {
    static const std::vector<std::string> sql = [] {
        std::vector<std::string> out;
        for (const LedgerBranch& b : kLedgerBranches) {
            if (!b.dated_index) {
                out.emplace_back();
                continue;
            }
            const std::string date = b.date;
            out.push_back(branch_sql(b, false) + " AND " + b.business_id +
                          " = ?4 AND " + date + " >= ?1 AND " + date + " <= ?2 AND (?3 IS NULL OR " + b.mode +
                          " = ?3 COLLATE NOCASE) ORDER BY " + date + " DESC, " + b.id + " DESC");
        }
        return out;
    }();
    return sql;
}

// SQLite's order of two values (NULL, then numbers by value, then text byte by byte):
// negative, zero or positive. Ledger values are never blobs.
int compare_numbers(const Value& a, const Value& b) {
    if (a.is_int() && b.is_int()) {
        const auto x = a.stored_int(), y = b.stored_int();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.is_real() && b.is_real()) {
        const double x = a.stored_real(), y = b.stored_real();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // An integer against a real, compared exactly as SQLite does (no rounding of the integer).
    const bool flip = a.is_real();
    const std::int64_t i = (flip ? b : a).stored_int();
    const double r = (flip ? a : b).stored_real();
    int c;
    if (r < -9223372036854775808.0) c = 1;
    else if (r >= 9223372036854775808.0) c = -1;
    else {
        const auto t = static_cast<std::int64_t>(r);
        if (i != t) c = i < t ? -1 : 1;
        else {
            const double di = static_cast<double>(i);
            c = di < r ? -1 : di > r ? 1 : 0;
        }
    }
    return flip ? -c : c;
}

int type_rank(const Value& v) { return v.is_null() ? 0 : (v.is_int() || v.is_real()) ? 1 : 2; }

int sqlite_compare(const Value& a, const Value& b) {
    const int ra = type_rank(a), rb = type_rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0) return 0;
    if (ra == 1) return compare_numbers(a, b);
    return a.stored_text().compare(b.stored_text());
}

// An entry's place in the ledger's order: latest tdate first; within a date by branch, then
// highest ref_id first (the order ORDER BY tdate DESC, k, ref_id DESC gives the union). A
// text date's first sixteen bytes are packed big-endian, so most comparisons are two integer
// compares; a tie on them falls back to the whole values.
struct EntryKey {
    std::uint64_t head[2] = {0, 0};
    Row* row = nullptr;
    std::uint8_t branch = 0;
    std::uint8_t rank = 0;   // the date's type_rank
    bool whole = false;      // a text date of at most sixteen bytes, wholly in head
    std::uint8_t size = 0;   // its length then
};

EntryKey entry_key(Row& r, std::uint8_t branch) {
    EntryKey k;
    k.row = &r;
    k.branch = branch;
    const Value& date = r[ledger_col::TDATE];
    k.rank = static_cast<std::uint8_t>(type_rank(date));
    if (k.rank == 2) {
        const std::string_view t = date.stored_text();
        for (std::size_t i = 0; i < 16; ++i) {
            const std::uint64_t byte = i < t.size() ? static_cast<unsigned char>(t[i]) : 0;
            k.head[i / 8] |= byte << (8 * (7 - i % 8));
        }
        k.whole = t.size() <= 16;
        k.size = static_cast<std::uint8_t>(k.whole ? t.size() : 0);
    }
    return k;
}

// True when a comes before b.
inline bool before(const EntryKey& a, const EntryKey& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (a.rank == 2 && (a.head[0] != b.head[0] || a.head[1] != b.head[1]))
        return a.head[0] != b.head[0] ? a.head[0] > b.head[0] : a.head[1] > b.head[1];
    if (a.rank != 0 && !(a.rank == 2 && a.whole && b.whole && a.size == b.size)) {
        const int c = sqlite_compare((*a.row)[ledger_col::TDATE], (*b.row)[ledger_col::TDATE]);
        if (c != 0) return c > 0;
    }
    if (a.branch != b.branch) return a.branch < b.branch;
    const Value& ra = (*a.row)[ledger_col::REF_ID];
    const Value& rb = (*b.row)[ledger_col::REF_ID];
    if (ra.is_int() && rb.is_int()) return ra.stored_int() > rb.stored_int();
    return sqlite_compare(ra, rb) > 0;
}

// Every branch read on its own, newest row first, each then put in the ledger's order (most
// often it is already) and the branches merged: SQLite sorting the whole union took longer
// than reading it.
//
// A branch with a statement in per_business (dated_branch_sql) is read through it once for
// the business of params[3], or for each business when that is 0.
Rows ledger_rows(const std::vector<std::string>& branches, const Params& params,
                 const std::vector<std::string>* per_business = nullptr) {
    auto c = get_connection();
    ReadSnapshot snapshot(c);
    // The names read once and put in each row in place of the business id (a row whose
    // business is gone is left out, as a join leaves it).
    const BusinessNames businesses(c);
    std::vector<Rows> parts(branches.size());
    for (std::size_t b = 0; b < branches.size(); ++b) {
        const auto add = [&](const RowReader& r) {
            businesses.add_row(r, ledger_col::BUSINESS_NAME, ledger_col::COUNT, ledger_col::COUNT, parts[b]);
        };
        if (!per_business || (*per_business)[b].empty()) {
            c.for_each_row(branches[b], params, add);
            continue;
        }
        const std::int64_t only = params[3].to_int();
        Params one = params;
        for (const std::int64_t id : businesses.ids()) {
            if (only != 0 && id != only) continue;
            one[3] = id;
            c.for_each_row((*per_business)[b], one, add);
        }
    }

    const auto by_order = [](const EntryKey& a, const EntryKey& b) { return before(a, b); };
    std::vector<std::vector<EntryKey>> runs(parts.size());
    std::size_t total = 0;
    for (std::size_t b = 0; b < parts.size(); ++b) {
        runs[b].reserve(parts[b].size());
        for (Row& r : parts[b]) runs[b].push_back(entry_key(r, static_cast<std::uint8_t>(b)));
        if (!std::is_sorted(runs[b].begin(), runs[b].end(), by_order)) std::sort(runs[b].begin(), runs[b].end(), by_order);
        total += runs[b].size();
    }
    // The runs' heads in a heap, the one that comes first on top.
    std::vector<std::pair<std::size_t, std::size_t>> heads;  // (run, position)
    const auto later = [&](const auto& x, const auto& y) { return before(runs[y.first][y.second], runs[x.first][x.second]); };
    for (std::size_t b = 0; b < runs.size(); ++b)
        if (!runs[b].empty()) heads.emplace_back(b, 0);
    std::make_heap(heads.begin(), heads.end(), later);
    Rows out;
    out.reserve(total);
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), later);
        auto& [run, pos] = heads.back();
        out.push_back(std::move(*runs[run][pos].row));
        if (++pos < runs[run].size()) std::push_heap(heads.begin(), heads.end(), later);
        else heads.pop_back();
    }
    return out;
}

// The filtered entries of each branch in stored order, for the balances.
const std::vector<std::string>& movement_branch_sql() {
    static const std::vector<std::string> sql = [] {
        std::vector<std::string> out;
        for (const LedgerBranch& b : kLedgerBranches) out.push_back(branch_sql(b, true));
        return out;
    }();
    return sql;
}

// How an entry's kind reads its amount: always in, always out, or by its own sign.
enum class Flow { In, Out, OwnSign };

Flow flow_of(std::string_view source) {
    if (source == LEDGER_INVOICE || source == LEDGER_PURCHASE_RETURN) return Flow::In;
    if (source == LEDGER_PURCHASE || source == LEDGER_SALES_RETURN || source == LEDGER_EXPENSE) return Flow::Out;
    return Flow::OwnSign;
}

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

Rows fetch_bank_transactions() { return ledger_rows(full_branch_sql(), {}); }

Rows fetch_ledger_entries(const std::optional<std::string>& start, const std::optional<std::string>& end,
                          const std::optional<std::string>& payment_mode, BusinessId business_id) {
    return ledger_rows(filtered_branch_sql(), {start, end, payment_mode, business_or_all(business_id)},
                       start && end ? &dated_branch_sql() : nullptr);
}

double ledger_signed_amount(std::string_view source, double amount) {
    const double magnitude = amount < 0 ? -amount : amount;
    switch (flow_of(source)) {
        case Flow::In: return magnitude;
        case Flow::Out: return -magnitude;
        case Flow::OwnSign: break;
    }
    return amount;
}

double ledger_signed_amount(const Row& entry) {
    return ledger_signed_amount(entry.at(ledger_col::SOURCE).to_text(), entry.at(ledger_col::AMOUNT).to_double());
}

bool ledger_is_debit(std::string_view source, double amount) {
    switch (flow_of(source)) {
        case Flow::In: return false;
        case Flow::Out: return true;
        case Flow::OwnSign: break;
    }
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

// ---- Bank balances -------------------------------------------------------------

BankBalances::BankBalances(const Rows& accounts) {
    for (const Row& a : accounts)
        balance_[a.at(bank_account_col::ID).to_int()] += a.at(bank_account_col::OPENING_BALANCE).to_double();
}

void BankBalances::add_movement(std::optional<std::int64_t> account_id, double signed_amount) {
    const auto it = account_id ? balance_.find(*account_id) : balance_.end();
    if (it != balance_.end())
        it->second += signed_amount;
    else
        unlisted_ += signed_amount;
}

void BankBalances::add_entries(const Rows& entries, const std::optional<std::string>& as_of) {
    for (const Row& e : entries) {
        if (!is_bank_entry(e)) continue;
        if (as_of) {
            const Value& d = e.at(ledger_col::TDATE);
            if (d.is_null() || d.to_text() > *as_of) continue;
        }
        add_movement(e.at(ledger_col::BANK_ACCOUNT_ID).opt_int(), ledger_signed_amount(e));
    }
}

double BankBalances::of(std::int64_t account_id) const {
    const auto it = balance_.find(account_id);
    return it == balance_.end() ? 0.0 : it->second;
}

double BankBalances::listed_total() const {
    double sum = 0;
    for (const auto& [id, balance] : balance_) sum += balance;
    return sum;
}

BankBalances bank_balances(const Rows& accounts, const Rows& entries, const std::optional<std::string>& as_of) {
    BankBalances b(accounts);
    b.add_entries(entries, as_of);
    return b;
}

BankBalances fetch_bank_balances(const std::optional<std::string>& as_of, BusinessId business_id) {
    BankBalances b(fetch_bank_accounts(business_id.value_or(0) ? business_id : std::nullopt));
    auto c = get_connection();
    ReadSnapshot snapshot(c);
    const BusinessNames businesses(c);
    // Per account and kind, in account then kind order: the amounts as stored and their
    // magnitudes, each added in stored order, then read by the kind's flow. The entries are
    // summed here as they are read: grouping the whole union in SQLite sorted every entry.
    struct Sums {
        double amounts = 0;
        double magnitudes = 0;
    };
    std::map<std::pair<std::optional<std::int64_t>, std::string>, Sums> groups;
    const Params params{std::nullopt, as_of, "Online", business_or_all(business_id)};
    for (const std::string& sql : movement_branch_sql())
        c.for_each_row(sql, params, [&](const RowReader& r) {
            if (!businesses.find(r, ledger_col::BUSINESS_NAME)) return;
            const Value amount = r.value(ledger_col::AMOUNT);
            if (amount.is_null()) return;
            Sums& sums = groups[{r.value(ledger_col::BANK_ACCOUNT_ID).opt_int(), r.value(ledger_col::SOURCE).to_text()}];
            const double a = amount.to_double();
            sums.amounts += a;
            sums.magnitudes += a < 0 ? -a : a;
        });
    for (const auto& [key, sums] : groups) {
        const Flow flow = flow_of(key.second);
        b.add_movement(key.first, flow == Flow::In    ? sums.magnitudes
                                  : flow == Flow::Out ? -sums.magnitudes
                                                      : sums.amounts);
    }
    return b;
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

// The invoices are the outer loop (one pass over the headers, then each chosen invoice's lines
// through their index): a year out of several reads only that year's lines.
double fetch_sales_gst_total(const std::string& start, const std::string& end, BusinessId business_id) {
    return sum_query(
        "SELECT TOTAL(ii.amount * COALESCE(p.gst_rate, 0) / 100.0)"
        "  FROM invoices i"
        "  CROSS JOIN invoice_items ii ON ii.invoice_id = i.id"
        "  JOIN products_services p ON p.id = ii.product_service_id"
        " WHERE i.status = 'PAID' AND (i.gst_applicable = 1 OR i.gst_applicable IS NULL)"
        "   AND i.invoice_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR i.business_id = ?3)",
        range_params(start, end, business_id));
}

namespace {

// GST split from rows of (gst, inter) that `rows_sql` selects: IGST where inter, halves elsewhere.
GstSplit split_query(const std::string& rows_sql, const Params& params) {
    auto c = get_connection();
    const auto r = c.query_one(
        "SELECT TOTAL(CASE WHEN inter THEN gst END), TOTAL(CASE WHEN inter THEN NULL ELSE gst END) FROM (" +
            rows_sql + ")",
        params);
    GstSplit s;
    s.igst = (*r)[0].to_double();
    s.cgst = s.sgst = (*r)[1].to_double() / 2.0;
    return s;
}

}  // namespace

GstSplit fetch_purchase_gst_split(const std::string& start, const std::string& end, BusinessId business_id) {
    return split_query(
        "SELECT pi.tax_amount AS gst, " +
            purchase_inter_state_sql() +
            " AS inter"
            "  FROM purchase_items pi JOIN purchases p ON p.id = pi.purchase_id"
        " WHERE p.status = 'PAID'"
        "   AND p.purchase_date BETWEEN ?1 AND ?2 AND (?3 = 0 OR p.business_id = ?3)",
        range_params(start, end, business_id));
}

GstSplit fetch_sales_gst_split(const std::string& start, const std::string& end, BusinessId business_id) {
    return split_query(
        "SELECT ii.amount * COALESCE(p.gst_rate, 0) / 100.0 AS gst,"
        "       (TRIM(COALESCE(b.state_code, '')) <> '' AND TRIM(COALESCE(i.place_of_supply, '')) <> ''"
        "        AND TRIM(b.state_code) <> TRIM(i.place_of_supply)) AS inter"
        "  FROM invoices i"
        "  CROSS JOIN invoice_items ii ON ii.invoice_id = i.id"
        "  JOIN products_services p ON p.id = ii.product_service_id"
        "  LEFT JOIN businesses b ON b.id = i.business_id"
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
        "SELECT p.id, p.vendor_name, p.purchase_date, p.total_amount, TOTAL(pi.tax_amount), " +
            purchase_inter_state_sql() +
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

// The product test runs once per product (an IN list) rather than once per batch; the batches
// are one plain scan (NOT INDEXED), not a look-up per product.
double fetch_stock_value(BusinessId business_id) {
    return sum_query(
        "SELECT TOTAL(remaining_qty * price) FROM purchase_items NOT INDEXED"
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
