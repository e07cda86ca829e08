// Ledger and report queries: ledger entries and their signed amounts, cash in hand,
// totals, GST, lists, stock and the day-by-day series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "db/db.h"
#include "ledger_seed.h"
#include "support/test_env.h"

using test_support::DbTest;
using test_support::Id;
using test_support::LedgerSeed;

namespace {

// Checks what the read queries of the db module return for documents stored through LedgerSeed:
// ledger rows, cash and bank balances, totals, GST, lists, stock and daily sums. A database test
// seeds businesses and documents first, then calls the fetch functions and compares the answer
// with figures worked out by hand or with a second way of getting the same answer. The second ways
// work on the rows of fetch_bank_transactions: cash_ledger_sum adds them up, seed_mixed_ledger
// with same_mode supports an in-memory filter, and SQLite itself sorts them again. Changing a
// seeded amount, date or payment mode therefore means working out again the figures expected
// further down in the same test.
constexpr const char* kAllTime = "1900-01-01";
// Dates are ISO text and compare as text, so this pair encloses the seeded dates of the tests that
// use it and stands for a range without limits.
constexpr const char* kFarFuture = "2999-12-31";

// Entries of one source and reference, in the order the ledger returned them.
db::Rows entries_of(const db::Rows& ledger, const std::string& source, Id ref) {
    db::Rows out;
    // The source is compared as well as the id, because documents of different kinds can have
    // equal ids. The result can hold two rows for one document: a transfer between cash and bank
    // is returned once for its cash side and once for its bank side.
    for (const auto& e : ledger)
        if (e[db::ledger_col::SOURCE].to_text() == source && e[db::ledger_col::REF_ID].to_int() == ref)
            out.push_back(e);
    return out;
}

// What a cash-ledger page sums: cash entries of the business (all when empty) in the range.
double cash_ledger_sum(const db::Rows& ledger, const std::string& start, const std::string& end,
                       const std::string& business = "") {
    double sum = 0;
    for (const auto& e : ledger) {
        // The date stays text. Year-month-day with leading zeros sorts as text in calendar order,
        // which is what makes the two comparisons below valid.
        const std::string d = e[db::ledger_col::TDATE].to_text();
        // Both ends belong to the range: only a date strictly before the start or strictly after
        // the end is skipped.
        if (!db::is_cash_entry(e) || d < start || d > end) continue;
        // A ledger row carries the name of its business and not its id, so the filter goes by
        // name. A test using it must give its businesses different names.
        if (!business.empty() && e[db::ledger_col::BUSINESS_NAME].to_text() != business) continue;
        // Expenses and purchases are stored as positive amounts, so adding the plain amount would
        // count money paid out as money received. The signed amount turns a purchase of 400 into
        // -400.
        sum += db::ledger_signed_amount(e);
    }
    return sum;
}

}  // namespace

// ---- Signed amounts and ledger membership ------------------------------------------

TEST(LedgerRule, SignedAmountAndColumnFollowTheKindOfEntry) {
    // One entry as the rule receives it, with the sign and the column expected of it. The amount
    // may come in with either sign.
    struct Case {
        const char* source;
        double amount;
        double signed_amount;
        bool debit;
    };
    // For invoices and purchase returns the result is positive whichever sign comes in, so -1000
    // gives 1000; for purchases and expenses it is negative, so 400 and -400 both give -400. Cash
    // adjustments and transfers keep their own sign, because one source covers both directions.
    // Debit goes with a negative signed amount.
    const Case cases[] = {
        {"Invoice", 1000, 1000, false},         {"Invoice", -1000, 1000, false},
        {"Purchase Return", 250, 250, false},   {"Purchase Return", -250, 250, false},
        {"Purchase", 400, -400, true},          {"Purchase", -400, -400, true},
        {"Sales Return", 80, -80, true},        {"Expense", 300, -300, true},
        {"Expense", -300, -300, true},          {"Cash Adjustment", -200, -200, true},
        {"Cash Adjustment", 200, 200, false},   {"Transfer", -500, -500, true},
        {"Transfer", 500, 500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.amount));
        EXPECT_DOUBLE_EQ(db::ledger_signed_amount(c.source, c.amount), c.signed_amount);
        EXPECT_EQ(db::ledger_is_debit(c.source, c.amount), c.debit);
        // The values must stand in the order of the ledger columns: source, reference id, business
        // name, date, amount, payment mode, bank account. The row overloads are then checked
        // against the same expectations as the overloads taking source and amount.
        const db::Row entry = {c.source, 1, "Shop", "2025-01-01", c.amount, "Cash", nullptr};
        EXPECT_DOUBLE_EQ(db::ledger_signed_amount(entry), c.signed_amount);
        EXPECT_EQ(db::ledger_is_debit(entry), c.debit);
    }
}

// The payment mode alone decides whether an entry belongs to cash or bank, and an entry can belong
// to neither. The rest of the row is the same in each case.
TEST(LedgerRule, CashAndBankMembershipIgnoresCaseAndLeavesLoanOut) {
    // Letter case does not matter but spaces do: "Cash " with a trailing space is not cash. A null
    // mode and "Loan" are neither cash nor bank, so such entries are missing from both balances.
    const std::tuple<db::Value, bool, bool> cases[] = {
        {"Cash", true, false}, {"CASH", true, false},  {"cash", true, false}, {"Online", false, true},
        {"online", false, true}, {"Loan", false, false}, {nullptr, false, false}, {"Cash ", false, false},
    };
    for (const auto& [mode, cash, bank] : cases) {
        const db::Row entry = {"Expense", 1, "Shop", "2025-01-01", 10.0, mode, nullptr};
        SCOPED_TRACE(mode.to_text());
        EXPECT_EQ(db::is_cash_entry(entry), cash);
        EXPECT_EQ(db::is_bank_entry(entry), bank);
    }
}

// ---- fetch_bank_transactions ----------------------------------------------------------

TEST_F(DbTest, LedgerTakesEachSourceWithItsFieldsAndLeavesOutUnpaidDocuments) {
    // Six documents, one of each kind but the transfer, lie on six different dates, so the date
    // alone settles the order of the result.
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id bank = s.bank_account(b);
    const Id inv = s.invoice(b, "2025-02-01", 1180, "PAID", "Online", bank);
    const Id pur = s.purchase(b, "2025-02-02", 590, "PAID", "Cash");
    const Id sr = s.sales_return(b, "2025-02-03", 118, "Cash");
    const Id pr = s.purchase_return(b, "2025-02-04", 59, "Online", bank);
    const Id exp = s.expense(b, "2025-02-05", 300, "Cash");
    const Id adj = s.adjustment(b, "2025-02-06", "Add", 75);
    // None of these reach the ledger.
    s.invoice(b, "2025-02-07", 100, "DRAFT", "Cash");
    s.invoice(b, "2025-02-07", 100, "CANCELLED", "Cash");
    // Being paid is not enough: without a payment mode the amount belongs to no account. A null
    // mode and an empty one are both left out.
    s.invoice(b, "2025-02-07", 100, "PAID", std::nullopt);
    s.invoice(b, "2025-02-07", 100, "PAID", "");
    // The opposite case: a mode is given, but the purchase is still pending, so no money has
    // moved.
    s.purchase(b, "2025-02-07", 100, "PENDING", "Cash");
    s.purchase(b, "2025-02-07", 100, "PAID", std::nullopt);
    s.sales_return(b, "2025-02-07", 100, std::nullopt);
    s.purchase_return(b, "2025-02-07", 100, std::nullopt);
    s.expense(b, "2025-02-07", 100, std::nullopt);

    const auto ledger = db::fetch_bank_transactions();
    // The size is asserted, not just expected, because the loop below indexes the expected array
    // with the ledger's own size. A seventh row would read past its end.
    ASSERT_EQ(ledger.size(), 6u);
    // Latest date first, so this is the reverse of the order of seeding. Amounts come back as they
    // were entered: the expense is 300 and not -300, and its sign comes only from
    // ledger_signed_amount.
    const db::Row expected[] = {
        {"Cash Adjustment", adj, "Asha Stores", "2025-02-06", 75.0, "Cash", nullptr},
        {"Expense", exp, "Asha Stores", "2025-02-05", 300.0, "Cash", nullptr},
        {"Purchase Return", pr, "Asha Stores", "2025-02-04", 59.0, "Online", bank},
        {"Sales Return", sr, "Asha Stores", "2025-02-03", 118.0, "Cash", nullptr},
        {"Purchase", pur, "Asha Stores", "2025-02-02", 590.0, "Cash", nullptr},
        {"Invoice", inv, "Asha Stores", "2025-02-01", 1180.0, "Online", bank},
    };
    for (size_t i = 0; i < ledger.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(ledger[i].size(), 7u);
        // Comparing the text of the fields lets ids, amounts, dates and names go through one loop.
        // Text is not relied on to tell a null from a value, so the bank account gets a null check
        // of its own below.
        for (size_t f = 0; f < 7; ++f) EXPECT_EQ(ledger[i][f].to_text(), expected[i][f].to_text()) << "field " << f;
        EXPECT_EQ(ledger[i][db::ledger_col::BANK_ACCOUNT_ID].is_null(),
                  expected[i][db::ledger_col::BANK_ACCOUNT_ID].is_null());
    }
}

// A transfer gives one ledger row for each side that is cash or bank. The loan side gives none, so
// a transfer to or from a loan has one row and a transfer between cash and bank has two with
// opposite signs.
TEST_F(DbTest, LedgerGivesEachTransferDirectionItsCashAndBankSides) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id bank = s.bank_account(b);
    const Id loan = s.loan_account(b);
    struct Case {
        const char* direction;
        std::vector<std::pair<std::string, double>> sides;  // (payment mode, amount)
    };
    // The sides are listed with "Cash" before "Online", the order the sort below puts the returned
    // rows in. A new case must keep to it.
    const Case cases[] = {
        {"CASH_TO_BANK", {{"Cash", -500}, {"Online", 500}}},
        {"BANK_TO_CASH", {{"Cash", 500}, {"Online", -500}}},
        {"LOAN_TO_CASH", {{"Cash", 500}}},
        {"CASH_TO_LOAN", {{"Cash", -500}}},
        {"LOAN_TO_BANK", {{"Online", 500}}},
        {"BANK_TO_LOAN", {{"Online", -500}}},
    };
    std::vector<Id> ids;
    for (const auto& c : cases) {
        // The accounts to pass are read from the direction's name: CASH_TO_LOAN contains LOAN but
        // not BANK, so it gets a loan account and no bank account.
        const bool has_bank = std::string(c.direction).find("BANK") != std::string::npos;
        const bool has_loan = std::string(c.direction).find("LOAN") != std::string::npos;
        ids.push_back(s.transfer(b, "2025-03-01", 500, c.direction, has_bank ? test_support::OptId(bank) : std::nullopt,
                                 has_loan ? test_support::OptId(loan) : std::nullopt));
    }
    const auto ledger = db::fetch_bank_transactions();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].direction);
        auto got = entries_of(ledger, "Transfer", ids[i]);
        // Sorting by payment mode makes the comparison independent of the ledger's own order,
        // which puts the bank side first and is tested separately.
        std::sort(got.begin(), got.end(), [](const db::Row& a, const db::Row& b) {
            return a[db::ledger_col::PAYMENT_MODE].to_text() < b[db::ledger_col::PAYMENT_MODE].to_text();
        });
        // Stops this test before the loop when the counts differ, as the loop uses the index of a
        // returned row on the expected sides as well.
        ASSERT_EQ(got.size(), cases[i].sides.size());
        for (size_t k = 0; k < got.size(); ++k) {
            const auto& [mode, amount] = cases[i].sides[k];
            EXPECT_EQ(got[k][db::ledger_col::PAYMENT_MODE].to_text(), mode);
            EXPECT_DOUBLE_EQ(got[k][db::ledger_col::AMOUNT].to_double(), amount);
            EXPECT_EQ(got[k][db::ledger_col::TDATE].to_text(), "2025-03-01");
            // The stored amount of a transfer side already has its sign, so the signed amount must
            // equal it. Taking -500 as a plain expense-like amount would lose the difference
            // between the directions.
            EXPECT_DOUBLE_EQ(db::ledger_signed_amount(got[k]), amount);
            // Only the bank side names the account. The cash side leaves it null even though the
            // transfer was stored with one, so no account is credited with a cash movement.
            if (mode == "Online")
                EXPECT_EQ(got[k][db::ledger_col::BANK_ACCOUNT_ID].to_int(), bank);
            else
                EXPECT_TRUE(got[k][db::ledger_col::BANK_ACCOUNT_ID].is_null());
        }
    }
    // Two rows for each of the first two directions and one for each of the other four: 2 + 2 + 4
    // = 8. This also shows that no row exists beyond those found by id above.
    EXPECT_EQ(ledger.size(), 8u);
}

// The seed gives the reduction as a positive 200 and the ledger returns it as -200, so the sign
// comes from the adjustment's type and not from the number entered.
TEST_F(DbTest, ReduceAdjustmentIsANegativeCashEntryShownAsDebit) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id reduce = s.adjustment(b, "2025-01-05", "Reduce", 200);
    const Id other = s.adjustment(b, "2025-01-04", "Correction", 40);
    const auto ledger = db::fetch_bank_transactions();
    const auto r = entries_of(ledger, "Cash Adjustment", reduce);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_DOUBLE_EQ(r[0][db::ledger_col::AMOUNT].to_double(), -200);
    EXPECT_TRUE(db::ledger_is_debit(r[0]));
    EXPECT_TRUE(db::is_cash_entry(r[0]));
    const auto o = entries_of(ledger, "Cash Adjustment", other);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_DOUBLE_EQ(db::ledger_signed_amount(o[0]), 40);  // any type other than Reduce adds
    // 40 added and 200 taken away. Cash in hand may go below zero and is not cut off there.
    EXPECT_DOUBLE_EQ(db::fetch_cash_in_hand(kAllTime, kFarFuture), -160);
}

// An expense paid from a loan is spent but moves neither cash nor bank money. It has to count in
// the expense total and stay out of both balances.
TEST_F(DbTest, LoanPaidExpenseReachesNoLedgerButCountsAsExpense) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id loan = s.loan_account(b);
    const Id exp = s.expense(b, "2025-04-10", 2500, "Loan", std::nullopt, loan);
    const auto ledger = db::fetch_bank_transactions();
    const auto e = entries_of(ledger, "Expense", exp);
    // The entry does come back from fetch_bank_transactions, with the mode "Loan". What keeps it
    // off the cash and bank sides is that is_cash_entry and is_bank_entry both say no to it.
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0][db::ledger_col::PAYMENT_MODE].to_text(), "Loan");
    EXPECT_FALSE(db::is_cash_entry(e[0]));
    EXPECT_FALSE(db::is_bank_entry(e[0]));
    EXPECT_DOUBLE_EQ(db::fetch_cash_in_hand(kAllTime, kFarFuture), 0);
    EXPECT_DOUBLE_EQ(db::fetch_expense_total("2025-04-01", "2025-04-30"), 2500);
}

// The deleted business has an invoice, an expense, an adjustment and a transfer with two sides,
// five ledger entries that must all be gone. The one invoice of the other business must remain.
TEST_F(DbTest, LedgerLeavesOutRowsOfDeletedBusinesses) {
    LedgerSeed s;
    const Id kept = s.business("Kept");
    const Id gone = s.business("Gone");
    s.invoice(kept, "2025-01-01", 100);
    s.invoice(gone, "2025-01-01", 100);
    s.expense(gone, "2025-01-01", 10);
    s.adjustment(gone, "2025-01-01", "Add", 10);
    s.transfer(gone, "2025-01-01", 10, "CASH_TO_BANK", s.bank_account(gone));
    s.delete_business(gone);
    const auto ledger = db::fetch_bank_transactions();
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(ledger[0][db::ledger_col::BUSINESS_NAME].to_text(), "Kept");
}

// The documents are seeded in mixed date order and from different kinds, so neither the order of
// creation nor a sort within one kind could give the expected list.
TEST_F(DbTest, LedgerIsLatestDateFirst) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    s.invoice(b, "2025-01-02", 1);
    s.expense(b, "2025-03-09", 1);
    s.adjustment(b, "2024-12-31", "Add", 1);
    s.purchase(b, "2025-02-15", 1);
    s.transfer(b, "2025-01-20", 1, "CASH_TO_BANK", s.bank_account(b));
    std::vector<std::string> dates;
    for (const auto& e : db::fetch_bank_transactions()) dates.push_back(e[db::ledger_col::TDATE].to_text());
    // Five documents give six dates, because the transfer of 2025-01-20 appears once for each of
    // its sides.
    const std::vector<std::string> expected = {"2025-03-09", "2025-02-15", "2025-01-20",
                                               "2025-01-20", "2025-01-02", "2024-12-31"};
    EXPECT_EQ(dates, expected);
}

// ---- fetch_ledger_entries: the ledger pages' filtered read --------------------------------

namespace {

// The ids a test needs to choose businesses and accounts from the seeded data. gone_bank is the id
// of an account that no longer exists when the struct is returned; the deleted business is not
// listed here.
struct MixedLedger {
    Id shop, depot, shop_bank, shop_bank2, depot_bank, gone_bank;
};

// Two businesses with every kind of entry, payment modes written in several cases, entries
// sharing dates, an account deleted after use and a business deleted with its rows.
MixedLedger seed_mixed_ledger(LedgerSeed& s) {
    MixedLedger m{};
    m.shop = s.business("Asha Stores");
    m.depot = s.business("Ravi Depot");
    const Id gone_business = s.business("Closed Shop");
    m.shop_bank = s.bank_account(m.shop, 10000);
    m.shop_bank2 = s.bank_account(m.shop, 2500);
    m.depot_bank = s.bank_account(m.depot, 400);
    m.gone_bank = s.bank_account(m.depot, 900);
    const Id loan = s.loan_account(m.shop);
    // Month ends and starts lie next to each other to test the ends of ranges, and 2025-02-01
    // appears twice, once for each business, so entries of both share a date.
    const char* dates[] = {"2025-01-05", "2025-01-31", "2025-02-01", "2025-02-01", "2025-02-14", "2025-03-10"};
    int i = 0;
    for (const char* d : dates) {
        // Even rounds go to the shop and odd rounds to the depot. The other choices below depend
        // on the remainder by 2 or by 3, so that six rounds mix businesses, modes and accounts.
        const Id biz = i % 2 ? m.depot : m.shop;
        // The rounds 0 to 5 use shop_bank2, depot_bank, shop_bank, gone_bank, shop_bank and
        // depot_bank. The account deleted at the end is thus used only in round 3, on the second
        // 2025-02-01.
        const Id bank = i % 2 ? (i % 3 ? m.depot_bank : m.gone_bank) : (i % 3 ? m.shop_bank : m.shop_bank2);
        s.invoice(biz, d, 1000 + i, "PAID", i % 3 ? "Cash" : "Online", bank);
        // Modes in other letter cases, so a filter on "Cash" or "Online" that compares exactly
        // would lose these rows.
        s.invoice(biz, d, 77, "PAID", i % 2 ? "CASH" : "online", i % 2 ? test_support::OptId{} : bank);
        s.invoice(biz, d, 55, "DRAFT", "Cash");
        s.purchase(biz, d, 400 + i, "PAID", i % 2 ? "Online" : "Cash", i % 2 ? test_support::OptId(bank) : std::nullopt);
        s.purchase(biz, d, 99, "PENDING", "Cash");
        s.sales_return(biz, d, 30 + i, i % 3 ? "Online" : "Cash", bank);
        s.purchase_return(biz, d, 20 + i, i % 2 ? "Cash" : "Online", bank);
        // The rounds take cash, bank and loan in turn, and only the account that fits the mode is
        // passed: rounds 0 and 3 are cash, 1 and 4 bank, 2 and 5 loan.
        s.expense(biz, d, 300 + i, i % 3 == 0 ? "Cash" : i % 3 == 1 ? "Online" : "Loan",
                  i % 3 == 1 ? test_support::OptId(bank) : std::nullopt,
                  i % 3 == 2 ? test_support::OptId(loan) : std::nullopt);
        s.adjustment(biz, d, i % 2 ? "Reduce" : "Add", 50 + i);
        s.transfer(biz, d, 500 + i, "CASH_TO_BANK", bank);
        // Together with the transfer above and the one below, even rounds give four transfer rows
        // and odd rounds five. With the seven rows of the other kinds that makes 11 and 12, or 69
        // ledger rows over the six rounds.
        s.transfer(biz, d, 200 + i, i % 2 ? "BANK_TO_LOAN" : "LOAN_TO_CASH", i % 2 ? test_support::OptId(bank) : std::nullopt,
                   loan);
        s.transfer(biz, d, 150 + i, i % 2 ? "BANK_TO_CASH" : "LOAN_TO_BANK", bank, i % 2 ? std::nullopt : test_support::OptId(loan));
        ++i;
    }
    s.invoice(gone_business, "2025-02-01", 5000, "PAID", "Cash");
    s.delete_business(gone_business);
    // The account goes last, after entries have been made with it. Deleting it before the loop
    // would leave no movements on an account that is no longer listed, which the balance tests
    // count on.
    db::delete_bank_account(m.gone_bank);
    return m;
}

// Compares a row's payment mode with a wanted one without regard to case, as the filtered query is
// expected to do. It is kept apart from the db functions so that the test has a filter of its own.
bool same_mode(const db::Value& mode, const std::string& wanted) {
    std::string a = mode.to_text(), b = wanted;
    // A null mode matches nothing, whatever its text form is. Texts of different length cannot be
    // equal, so they are turned away before any conversion.
    if (mode.is_null() || a.size() != b.size()) return false;
    // Both are local copies, so lowering them in place leaves the row alone. The characters go
    // through unsigned char because tolower is undefined for negative values, which a plain char
    // can have.
    for (auto* t : {&a, &b})
        std::transform(t->begin(), t->end(), t->begin(), [](unsigned char ch) { return std::tolower(ch); });
    return a == b;
}

}  // namespace

// Runs fetch_ledger_entries over combinations of range, mode and business and expects exactly the
// rows that survive the same filter applied in memory to the full ledger.
TEST_F(DbTest, FilteredLedgerGivesTheFullLedgerFilteredInMemory) {
    LedgerSeed s;
    const MixedLedger m = seed_mixed_ledger(s);
    const db::Rows full = db::fetch_bank_transactions();
    using OptText = std::optional<std::string>;
    // No limits, a whole month, a single day, each end left open, and last a range whose end lies
    // before its start, which must give nothing.
    const std::pair<OptText, OptText> ranges[] = {
        {std::nullopt, std::nullopt}, {"2025-01-01", "2025-01-31"}, {"2025-02-01", "2025-02-01"},
        {"2025-02-01", std::nullopt}, {std::nullopt, "2025-02-01"}, {"2025-03-01", "2025-01-01"},
    };
    const OptText modes[] = {std::nullopt, "Cash", "cash", "ONLINE", "Online", "Loan"};
    // The id goes to the query and the name to the in-memory filter, so each pair must describe
    // the same business. A missing id and the id 0 both mean every business, hence the empty
    // names.
    const std::pair<test_support::OptId, std::string> businesses[] = {
        {std::nullopt, ""}, {m.shop, "Asha Stores"}, {m.depot, "Ravi Depot"}, {0, ""}};
    int non_empty = 0;
    for (const auto& [start, end] : ranges)
        for (const auto& mode : modes)
            for (const auto& [business_id, business_name] : businesses) {
                SCOPED_TRACE(start.value_or("-") + " " + end.value_or("-") + " " + mode.value_or("-") + " " +
                             business_name);
                db::Rows expected;
                for (const db::Row& e : full) {
                    const std::string d = e[db::ledger_col::TDATE].to_text();
                    // An absent limit is skipped, while one that is given takes in its own date,
                    // the same on both ends.
                    if (start && d < *start) continue;
                    if (end && d > *end) continue;
                    if (mode && !same_mode(e[db::ledger_col::PAYMENT_MODE], *mode)) continue;
                    if (!business_name.empty() && e[db::ledger_col::BUSINESS_NAME].to_text() != business_name)
                        continue;
                    expected.push_back(e);
                }
                const db::Rows got = db::fetch_ledger_entries(start, end, mode, business_id);
                // Whole rows are compared in sequence. The expected rows keep the order of the
                // full ledger, so the filtered read must return that order too and not only the
                // right set.
                EXPECT_EQ(got, expected);
                if (!got.empty()) ++non_empty;
            }
    // Guards against a test that passes by comparing empty lists. There are 6 x 6 x 4 = 144
    // combinations, of which the 24 with the reversed range have to be empty.
    EXPECT_GT(non_empty, 40);
    // The modes seeded in other cases reach the cash and bank reads.
    EXPECT_EQ(db::fetch_ledger_entries(std::nullopt, std::nullopt, "cash").size(),
              static_cast<size_t>(std::count_if(full.begin(), full.end(), db::is_cash_entry)));
    // The filter and the membership rule must agree: asking for "online" has to find as many rows
    // as is_bank_entry accepts, including those stored in lower case.
    EXPECT_EQ(db::fetch_ledger_entries(std::nullopt, std::nullopt, "online").size(),
              static_cast<size_t>(std::count_if(full.begin(), full.end(), db::is_bank_entry)));
}

// Everything lies on one date, so only the order within a date is left to see: invoices,
// purchases, expenses, adjustments, then transfers, and within a kind the higher id first.
TEST_F(DbTest, LedgerOrdersEntriesOfOneDateByKindThenNewestFirst) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id bank = s.bank_account(b);
    const std::string d = "2025-06-01";
    // The documents are created in an order that differs from the expected one, with the transfer
    // first although it comes out last. Rows returned in order of creation would fail.
    const Id t = s.transfer(b, d, 500, "CASH_TO_BANK", bank);
    const Id e = s.expense(b, d, 10);
    const Id i1 = s.invoice(b, d, 1);
    const Id i2 = s.invoice(b, d, 2);
    const Id a = s.adjustment(b, d, "Add", 5);
    const Id p = s.purchase(b, d, 3);
    // The payment mode is part of the label because the two sides of a transfer share source and
    // id. Without it the test could not tell which side comes first.
    std::vector<std::pair<std::string, Id>> got;
    for (const auto& r : db::fetch_bank_transactions())
        got.emplace_back(r[db::ledger_col::SOURCE].to_text() + "/" + r[db::ledger_col::PAYMENT_MODE].to_text(),
                         r[db::ledger_col::REF_ID].to_int());
    const std::vector<std::pair<std::string, Id>> expected = {
        {"Invoice/Cash", i2},        {"Invoice/Cash", i1},    {"Purchase/Cash", p},   {"Expense/Cash", e},
        {"Cash Adjustment/Cash", a}, {"Transfer/Online", t}, {"Transfer/Cash", t},
    };
    EXPECT_EQ(got, expected);
}

// The ledger is read branch by branch and ordered in memory; its order is the one SQLite gives
// the union with ORDER BY tdate DESC, k, ref_id DESC (k the kind's place, the bank side of a
// transfer before its cash side). The returned rows are put into a table with their kinds and
// ordered by SQLite for the comparison, on many entries of few dates (and dates that are no
// dates), full and filtered.
TEST_F(DbTest, LedgerOrderIsSqlitesOrderOfTheUnion) {
    LedgerSeed s;
    const MixedLedger m = seed_mixed_ledger(s);
    // Ordering is by text, whether or not it reads as a date. In descending order "zzz" comes
    // first, "2025-2-1" comes before "2025-02-01" because 2 is greater than 0, a text comes after
    // the longer ones that begin with it, and the empty text is last.
    const char* dates[] = {"2025-02-01", "2025-02-01 ", "2025-2-1", "", "05/02/2025", "2025-02-01T10:00:00.000000",
                           "2025-02-01T10:00:00.000001", "2025-02-011", "zzz", "2025-02-0"};
    int i = 0;
    for (const char* d : dates) {
        // Three rounds for each date put several entries of one kind on the same date, so the last
        // sort key, the id, has to decide between them.
        for (int n = 0; n < 3; ++n, ++i) {
            const Id biz = i % 2 ? m.depot : m.shop;
            const Id bank = i % 2 ? m.depot_bank : m.shop_bank;
            s.invoice(biz, d, 10 + i, "PAID", i % 3 ? "Cash" : "Online", bank);
            s.purchase(biz, d, 20 + i, "PAID", i % 2 ? "Online" : "Cash", bank);
            s.sales_return(biz, d, 3 + i, "Cash");
            s.purchase_return(biz, d, 4 + i, "Online", bank);
            s.expense(biz, d, 5 + i, i % 2 ? "Cash" : "Online", i % 2 ? test_support::OptId{} : bank);
            s.adjustment(biz, d, "Add", 6 + i);
            s.transfer(biz, d, 7 + i, i % 2 ? "CASH_TO_BANK" : "BANK_TO_CASH", bank);
        }
    }
    auto& c = s.connection();
    // Gives a row its place among the kinds: the index in the list for the first six sources, and
    // for a transfer 6 on the bank side or 7 on the cash side. An invoice gets 0 and a cash
    // adjustment 5.
    const auto kind = [](const db::Row& e) {
        const std::string source = e[db::ledger_col::SOURCE].to_text();
        const char* kinds[] = {"Invoice", "Purchase", "Sales Return", "Purchase Return", "Expense", "Cash Adjustment"};
        for (int k = 0; k < 6; ++k)
            if (source == kinds[k]) return k;
        return e[db::ledger_col::PAYMENT_MODE].to_text() == "Online" ? 6 : 7;
    };
    // Stores each row with its position in the result and lets SQLite sort the table. The
    // positions come back as 0, 1, 2 and so on only if the rows were already in SQLite's order.
    // Date, kind and id together differ for every ledger row, so no tie is left open.
    const auto sqlite_order = [&](const db::Rows& rows) {
        // The helper runs several times on one connection, so the table of the call before is
        // dropped first. The date and id columns have no declared type, which makes SQLite keep
        // the values as given instead of converting them before the comparison.
        c.exec_script("DROP TABLE IF EXISTS got; CREATE TEMP TABLE got (pos INTEGER, k INTEGER, tdate, ref_id)");
        for (size_t p = 0; p < rows.size(); ++p)
            c.exec("INSERT INTO got VALUES (?, ?, ?, ?)", {static_cast<long long>(p), kind(rows[p]),
                                                           rows[p][db::ledger_col::TDATE],
                                                           rows[p][db::ledger_col::REF_ID]});
        std::vector<std::int64_t> order;
        for (const auto& r : c.query("SELECT pos FROM got ORDER BY tdate DESC, k, ref_id DESC"))
            order.push_back(r[0].to_int());
        return order;
    };
    // The sequence 0 to n - 1, which is what sqlite_order returns for rows that need no
    // reordering.
    const auto positions = [](size_t n) {
        std::vector<std::int64_t> v(n);
        for (size_t p = 0; p < n; ++p) v[p] = static_cast<std::int64_t>(p);
        return v;
    };
    const db::Rows full = db::fetch_bank_transactions();
    // The 30 rounds above add 8 entries each, 240 in all, to the 69 of the mixed ledger, so 309
    // are expected. If the entries of even one of the ten dates were missing, 24 fewer, the bound
    // would fail.
    ASSERT_GT(full.size(), 300u);
    EXPECT_EQ(sqlite_order(full), positions(full.size()));
    using OptText = std::optional<std::string>;
    // Filtered reads with odd limits. As text, the range from "2025-02-01" to "2025-02-01T" takes
    // in "2025-02-01 " and "2025-02-011" but not the times after the T, and an empty start lets
    // the entry with the empty date through.
    const struct {
        OptText start, end, mode;
        test_support::OptId business;
    } reads[] = {
        {std::nullopt, std::nullopt, "Cash", std::nullopt},
        {"2025-02-01", "2025-02-01T", "online", m.shop},
        {"", "2025-02-01", std::nullopt, m.depot},
    };
    for (const auto& r : reads) {
        const db::Rows got = db::fetch_ledger_entries(r.start, r.end, r.mode, r.business);
        // An empty result would count as correctly ordered, so each read must return something
        // before its order means anything.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(sqlite_order(got), positions(got.size()));
    }
}

// ---- Bank balances ------------------------------------------------------------------------

TEST_F(DbTest, BankBalanceAddsOpeningsAndTheSignedBankEntriesUpToTheDate) {
    // Three accounts, one of them deleted after use, show the difference between the balance of
    // one account, the total of the listed accounts and the total that also takes in movements
    // without a listed account.
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id hdfc = s.bank_account(b, 10000);
    const Id sbi = s.bank_account(b, 2000);
    const Id gone = s.bank_account(b, 700);
    s.invoice(b, "2025-01-10", 1180, "PAID", "Online", hdfc);    // +1180
    s.purchase(b, "2025-01-11", 590, "PAID", "online", hdfc);    // -590
    s.sales_return(b, "2025-01-12", 118, "Online", sbi);         // -118
    s.purchase_return(b, "2025-01-12", 59, "Online", sbi);       // +59
    s.expense(b, "2025-01-13", 300, "Online", hdfc);             // -300
    s.expense(b, "2025-01-13", 999, "Cash");                     // cash: not counted
    s.transfer(b, "2025-01-14", 500, "CASH_TO_BANK", sbi);       // +500
    s.transfer(b, "2025-01-15", 250, "BANK_TO_LOAN", hdfc, s.loan_account(b));  // -250
    s.invoice(b, "2025-01-16", 400, "PAID", "Online", gone);     // +400, account deleted below
    s.invoice(b, "2025-01-16", 60, "PAID", "Online");            // +60, no account
    s.invoice(b, "2025-02-01", 5000, "PAID", "Online", hdfc);    // after the date
    db::delete_bank_account(gone);

    // The invoice of 2025-02-01 lies after this date and is left out. That gives 10040 for the
    // first account and 2441 for the second.
    const db::BankBalances on_date = db::fetch_bank_balances("2025-01-31");
    EXPECT_DOUBLE_EQ(on_date.of(hdfc), 10000 + 1180 - 590 - 300 - 250);
    EXPECT_DOUBLE_EQ(on_date.of(sbi), 2000 - 118 + 59 + 500);
    // A deleted account has no balance of its own: neither its opening 700 nor its 400 of
    // movements is reported under its id.
    EXPECT_DOUBLE_EQ(on_date.of(gone), 0);
    // Openings and movements of the two accounts that still exist: 10040 + 2441 = 12481.
    EXPECT_DOUBLE_EQ(on_date.listed_total(), 12000 + 1180 - 590 - 300 - 250 - 118 + 59 + 500);
    // The total of everything adds the 400 of the deleted account and the 60 entered without an
    // account, which makes 12941. The deleted account's opening amount does not come back with its
    // movements.
    EXPECT_DOUBLE_EQ(on_date.all(), on_date.listed_total() + 400 + 60);
    // The date is included; without one every entry counts.
    EXPECT_DOUBLE_EQ(db::fetch_bank_balances("2025-01-10").of(hdfc), 11180);
    // The day before the first entry, so only the openings 10000 and 2000 remain.
    EXPECT_DOUBLE_EQ(db::fetch_bank_balances("2025-01-09").all(), 12000);
    EXPECT_DOUBLE_EQ(db::fetch_bank_balances().of(hdfc), on_date.of(hdfc) + 5000);
}

// Balances can be had in two ways: bank_balances works them out from accounts and ledger rows
// already read, and fetch_bank_balances asks the store. Both must give the same for any date and
// business tried here.
TEST_F(DbTest, BankBalancesFromTheStoreEqualThoseFromTheLedgerRows) {
    LedgerSeed s;
    const MixedLedger m = seed_mixed_ledger(s);
    const db::Rows full = db::fetch_bank_transactions();
    using OptText = std::optional<std::string>;
    // No date, the day before the first entry, the day of it, the date shared by both businesses,
    // and a day after the last entry.
    const OptText dates[] = {std::nullopt, "2025-01-04", "2025-01-05", "2025-02-01", "2025-12-31"};
    for (const OptText& as_of : dates)
        for (const test_support::OptId business : {test_support::OptId{}, test_support::OptId(m.shop),
                                                   test_support::OptId(m.depot)}) {
            SCOPED_TRACE(as_of.value_or("-") + " business " + std::to_string(business.value_or(0)));
            const db::Rows accounts = db::fetch_bank_accounts(business);
            db::Rows entries;
            // The full ledger is narrowed to the business by name, as its rows carry no business
            // id. Cash entries and entries after the date stay in, so bank_balances has to pass
            // over them itself.
            for (const auto& e : full) {
                const bool mine = !business || e[db::ledger_col::BUSINESS_NAME].to_text() ==
                                                   (*business == m.shop ? "Asha Stores" : "Ravi Depot");
                if (mine) entries.push_back(e);
            }
            const db::BankBalances from_rows = db::bank_balances(accounts, entries, as_of);
            const db::BankBalances from_store = db::fetch_bank_balances(as_of, business);
            for (const auto& a : accounts) {
                const Id id = a[db::bank_account_col::ID].to_int();
                // The small tolerance allows for rounding in sums of floating-point amounts.
                EXPECT_NEAR(from_store.of(id), from_rows.of(id), 1e-9);
            }
            EXPECT_NEAR(from_store.listed_total(), from_rows.listed_total(), 1e-9);
            EXPECT_NEAR(from_store.all(), from_rows.all(), 1e-9);
        }
    // The deleted account's movements count only in the total of every account.
    const db::BankBalances all = db::fetch_bank_balances();
    // The deleted account was used only in round 3 of the seed. Its bank movements are 1003 - 403
    // + 503 - 203 - 153 = 747, and this is the difference between the two totals. It shows that
    // the comparison above also covered movements without a listed account.
    EXPECT_GT(std::abs(all.all() - all.listed_total()), 1.0);
    // The ledger rows of one range read through the page's filtered query give the same.
    EXPECT_NEAR(db::bank_balances(db::fetch_bank_accounts(), db::fetch_ledger_entries(std::nullopt, "2025-02-01", "Online"))
                    .all(),
                db::fetch_bank_balances("2025-02-01").all(), 1e-9);
}

// ---- fetch_cash_in_hand ----------------------------------------------------------------

TEST_F(DbTest, CashInHandExamples) {
    // The smallest case: one invoice of 1000 and one expense of 300, both cash. Only the paid
    // invoice counts, giving 700; with a draft or cancelled one just the expense is left, -300.
    struct Case {
        const char* invoice_status;
        double expected;
    };
    for (const Case& c : {Case{"PAID", 700}, Case{"DRAFT", -300}, Case{"CANCELLED", -300}}) {
        SCOPED_TRACE(c.invoice_status);
        LedgerSeed s;
        // All three passes run in the same test database, so the rows of the pass before have to
        // go or they would add to the sums. Documents are removed before the businesses they
        // belong to.
        s.connection().exec_script(
            "DELETE FROM invoices; DELETE FROM expenses; DELETE FROM businesses;");
        const Id b = s.business("Asha Stores");
        s.invoice(b, "2025-05-10", 1000, c.invoice_status, "Cash");
        s.expense(b, "2025-05-11", 300, "Cash");
        EXPECT_DOUBLE_EQ(db::fetch_cash_in_hand("2025-05-01", "2025-05-31"), c.expected);
        EXPECT_DOUBLE_EQ(db::fetch_cash_in_hand("2025-05-01", "2025-05-31", b), c.expected);
        // The business id 0 means every business, the same as leaving it out, and does not look
        // for a business with that id.
        EXPECT_DOUBLE_EQ(db::fetch_cash_in_hand("2025-05-01", "2025-05-31", 0), c.expected);
    }
}

// The seven terms are invoices, purchases, both kinds of returns, expenses, adjustments and
// transfers. Beside each stands a document of the same date that must not count, because it went
// through the bank or a loan or is still owed.
TEST_F(DbTest, CashInHandCountsEachOfItsSevenTermsOnceAndOnlyCash) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id bank = s.bank_account(b);
    const Id loan = s.loan_account(b);
    const std::string d = "2025-06-15";
    s.invoice(b, d, 1000, "PAID", "Cash");           // +1000
    s.invoice(b, d, 5000, "PAID", "Online", bank);   // bank only
    s.purchase(b, d, 400, "PAID", "Cash");           // -400
    s.purchase(b, d, 4000, "PENDING", "Cash");       // owed, not paid
    s.sales_return(b, d, 50, "Cash");                // -50
    s.sales_return(b, d, 500, "Online", bank);       // bank only
    s.purchase_return(b, d, 30, "Cash");             // +30
    s.expense(b, d, 200, "Cash");                    // -200
    s.expense(b, d, 2000, "Loan", std::nullopt, loan);
    s.expense(b, d, 2000, "Online", bank);
    s.adjustment(b, d, "Add", 70);                   // +70
    s.adjustment(b, d, "Reduce", 20);                // -20
    s.transfer(b, d, 100, "CASH_TO_BANK", bank);     // -100
    s.transfer(b, d, 60, "BANK_TO_CASH", bank);      // +60
    s.transfer(b, d, 300, "LOAN_TO_CASH", std::nullopt, loan);   // +300
    s.transfer(b, d, 90, "CASH_TO_LOAN", std::nullopt, loan);    // -90
    s.transfer(b, d, 9000, "LOAN_TO_BANK", bank, loan);          // bank only
    s.transfer(b, d, 900, "BANK_TO_LOAN", bank, loan);           // bank only
    // The terms add up to 600. The amounts that must not count are larger than most of the others
    // and would show up clearly in the sum.
    EXPECT_DOUBLE_EQ(db::fetch_cash_in_hand(d, d), 1000 - 400 - 50 + 30 - 200 + 70 - 20 - 100 + 60 + 300 - 90);
    // The same figure reached through the ledger rows, so the total agrees with what a cash page
    // would add up.
    EXPECT_DOUBLE_EQ(db::fetch_cash_in_hand(d, d), cash_ledger_sum(db::fetch_bank_transactions(), d, d));
}

// A month of varied documents for two businesses, over which fetch_cash_in_hand must equal the sum
// of the cash ledger. The expected values are not written out by hand, so the seed can be varied
// without working them out again.
TEST_F(DbTest, CashInHandEqualsTheCashLedgerOverEveryRangeAndBusiness) {
    LedgerSeed s;
    const Id a = s.business("Asha Stores");
    const Id m = s.business("Meena Traders");
    const Id bank_a = s.bank_account(a);
    const Id bank_m = s.bank_account(m);
    const Id loan = s.loan_account(a);
    const char* directions[] = {"CASH_TO_BANK", "BANK_TO_CASH", "LOAN_TO_CASH",
                                "CASH_TO_LOAN", "LOAN_TO_BANK", "BANK_TO_LOAN"};
    for (int day = 1; day <= 28; ++day) {
        // Ten characters of the date and the terminating zero; the two-digit day keeps the text in
        // calendar order.
        char date[11];
        std::snprintf(date, sizeof date, "2025-07-%02d", day);
        const Id biz = day % 3 == 0 ? m : a;
        const Id bank = biz == a ? bank_a : bank_m;
        // Even days are paid in cash and odd days through the bank. A cash document gets no bank
        // account.
        const bool cash = day % 2 == 0;
        const test_support::OptText mode = cash ? "Cash" : "Online";
        const test_support::OptId acct = cash ? std::nullopt : test_support::OptId(bank);
        // Every fifth day the invoice is only a draft and every fourth day the purchase is
        // pending, so unpaid documents are mixed in with the paid ones.
        s.invoice(biz, date, 100.0 * day, day % 5 == 0 ? "DRAFT" : "PAID", mode, acct);
        s.purchase(biz, date, 40.5 * day, day % 4 == 0 ? "PENDING" : "PAID", mode, acct);
        if (day % 3 == 1) s.sales_return(biz, date, 12.25 * day, mode, acct);
        if (day % 3 == 2) s.purchase_return(biz, date, 7.75 * day, mode, acct);
        // Every seventh day the expense is paid from the loan, whatever the mode of the day, and
        // must not touch cash.
        s.expense(biz, date, 9.5 * day, day % 7 == 0 ? test_support::OptText("Loan") : mode, acct,
                  day % 7 == 0 ? test_support::OptId(loan) : std::nullopt);
        s.adjustment(biz, date, day % 2 ? "Reduce" : "Add", 3.0 * day);
        // The remainder by 6 goes through all the directions several times in the 28 days. Both
        // accounts are passed whatever the direction needs.
        s.transfer(biz, date, 11.0 * day, directions[day % 6], bank, loan);
    }
    const auto ledger = db::fetch_bank_transactions();
    // Without limits, a single day, a stretch in the middle, a range starting on the last seeded
    // day, and one wholly after the data, where both sides are 0.
    const std::tuple<std::string, std::string> ranges[] = {
        {kAllTime, kFarFuture}, {"2025-07-01", "2025-07-01"}, {"2025-07-05", "2025-07-19"},
        {"2025-07-28", "2025-08-31"}, {"2025-08-01", "2025-08-31"},
    };
    for (const auto& [start, end] : ranges) {
        SCOPED_TRACE(start + " .. " + end);
        EXPECT_NEAR(db::fetch_cash_in_hand(start, end), cash_ledger_sum(ledger, start, end), 1e-9);
        EXPECT_NEAR(db::fetch_cash_in_hand(start, end, a), cash_ledger_sum(ledger, start, end, "Asha Stores"), 1e-9);
        EXPECT_NEAR(db::fetch_cash_in_hand(start, end, m), cash_ledger_sum(ledger, start, end, "Meena Traders"),
                    1e-9);
    }
    // Shows that the equalities above do not hold just because both sides are zero.
    EXPECT_NE(db::fetch_cash_in_hand(kAllTime, kFarFuture, a), 0);
}

// ---- Totals --------------------------------------------------------------------------

TEST_F(DbTest, CancelledInvoiceIsNoSaleButDraftIs) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id p = s.product(b, "Soap", 18);
    const Id paid = s.invoice(b, "2025-08-01", 1000, "PAID", "Cash");
    s.invoice_line(paid, p, 1, 1000);
    const Id draft = s.invoice(b, "2025-08-02", 200, "DRAFT", "Cash");
    s.invoice_line(draft, p, 1, 200);
    const Id cancelled = s.invoice(b, "2025-08-02", 5000, "CANCELLED", "Cash");
    s.invoice_line(cancelled, p, 1, 5000);
    s.sales_return(b, "2025-08-03", 100, "Cash");

    EXPECT_DOUBLE_EQ(db::fetch_sales_total("2025-08-01", "2025-08-31"), 1000 + 200 - 100);
    // The cancelled 5000 lies on the same date as the draft, so it would show as 5200 on the
    // second day. The return of 2025-08-03 makes no row here, although the sales total subtracts
    // it.
    const auto daily = db::fetch_sales_daily("2025-08-01", "2025-08-31");
    ASSERT_EQ(daily.size(), 2u);
    EXPECT_EQ(daily[1][db::daily_col::DATE].to_text(), "2025-08-02");
    EXPECT_DOUBLE_EQ(daily[1][db::daily_col::SUM].to_double(), 200);
    EXPECT_DOUBLE_EQ(db::fetch_receivables_total("2025-08-01", "2025-08-31"), 200);
    const auto receivables = db::fetch_receivables_list("2025-08-01", "2025-08-31");
    ASSERT_EQ(receivables.size(), 1u);
    EXPECT_EQ(receivables[0][db::receivable_col::ID].to_int(), draft);
    EXPECT_DOUBLE_EQ(db::fetch_cash_in_hand("2025-08-01", "2025-08-31"), 1000 - 100);
    // 18 % of the paid 1000. The draft would add 36 and is not counted.
    EXPECT_DOUBLE_EQ(db::fetch_sales_gst_total("2025-08-01", "2025-08-31"), 180);
}

// Pending purchases count in the purchase total as well as in the payables, while only the total
// is lowered by the return: 1650 - 100 = 1550 against 650 still owed.
TEST_F(DbTest, PurchaseExpenseAndPayableTotals) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    s.purchase(b, "2025-09-01", 1000, "PAID", "Cash");
    s.purchase(b, "2025-09-02", 600, "PENDING", std::nullopt);
    s.purchase(b, "2025-09-03", 50, "PENDING", std::nullopt);
    s.purchase(b, "2025-10-01", 999, "PENDING", std::nullopt);  // outside the range
    s.purchase_return(b, "2025-09-04", 100, "Cash");
    s.expense(b, "2025-09-05", 10, "Cash");
    s.expense(b, "2025-09-06", 20, "Online", s.bank_account(b));
    s.expense(b, "2025-09-07", 30, std::nullopt);
    EXPECT_DOUBLE_EQ(db::fetch_purchase_total("2025-09-01", "2025-09-30"), 1000 + 600 + 50 - 100);
    EXPECT_DOUBLE_EQ(db::fetch_payables_total("2025-09-01", "2025-09-30"), 650);
    // 10 + 20 + 30: an expense counts whatever its payment mode, even without one, although
    // without a mode it does not reach the ledger.
    EXPECT_DOUBLE_EQ(db::fetch_expense_total("2025-09-01", "2025-09-30"), 60);
    const auto payables = db::fetch_payables_list("2025-09-01", "2025-09-30");
    ASSERT_EQ(payables.size(), 2u);
    EXPECT_EQ(payables[0][db::payable_col::PURCHASE_DATE].to_text(), "2025-09-03");
    EXPECT_EQ(payables[0][db::payable_col::VENDOR_NAME].to_text(), "Vendor");
    EXPECT_EQ(payables[0][db::payable_col::STATUS].to_text(), "PENDING");
    EXPECT_EQ(payables[1][db::payable_col::PURCHASE_DATE].to_text(), "2025-09-02");
}

// Each invoice has its own power of ten, so the digits of a sum tell which ones were counted: 11
// means the first and the last day of January and nothing else.
TEST_F(DbTest, TotalsRespectTheBusinessAndBothEndsOfTheRange) {
    LedgerSeed s;
    const Id a = s.business("Asha Stores");
    const Id m = s.business("Meena Traders");
    s.invoice(a, "2025-01-01", 1);
    s.invoice(a, "2025-01-31", 10);
    s.invoice(a, "2024-12-31", 100);
    s.invoice(a, "2025-02-01", 1000);
    s.invoice(m, "2025-01-15", 10000);
    EXPECT_DOUBLE_EQ(db::fetch_sales_total("2025-01-01", "2025-01-31", a), 11);
    EXPECT_DOUBLE_EQ(db::fetch_sales_total("2025-01-01", "2025-01-31", m), 10000);
    EXPECT_DOUBLE_EQ(db::fetch_sales_total("2025-01-01", "2025-01-31"), 10011);
    EXPECT_DOUBLE_EQ(db::fetch_sales_total("2025-01-01", "2025-01-31", 0), 10011);
    // An id that belongs to no business gives 0. Only 0 and a missing id stand for every business.
    EXPECT_DOUBLE_EQ(db::fetch_sales_total("2025-01-01", "2025-01-31", 999), 0);
}

// Output GST is worked out from the invoice lines and not from the invoice total, using the rate
// stored on the product when the query runs.
TEST_F(DbTest, OutputGstIsOnTheDiscountedLineAtTheProductsCurrentRate) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id p18 = s.product(b, "Shampoo", 18);
    const Id p5 = s.product(b, "Rice", 5);
    const Id gone = s.product(b, "Old item", 12);

    const Id inv = s.invoice(b, "2025-03-10", 1062, "PAID", "Cash");
    s.invoice_line(inv, p18, 2, 500, 10);  // amount 900 at 18 % = 162
    EXPECT_DOUBLE_EQ(db::fetch_sales_gst_total("2025-03-01", "2025-03-31"), 162);

    struct Extra {
        const char* status;
        std::optional<int> gst_applicable;
        bool counts;
    };
    // Of these four invoices only the last adds its 5. GST switched off, a draft and a cancelled
    // invoice add nothing, while a GST flag that is null counts as switched on.
    for (const auto& e : {Extra{"PAID", 0, false}, Extra{"DRAFT", 1, false}, Extra{"CANCELLED", 1, false},
                          Extra{"PAID", std::nullopt, true}}) {
        const Id i = s.invoice(b, "2025-03-11", 100, e.status, "Cash", std::nullopt, e.gst_applicable);
        s.invoice_line(i, p5, 1, 100);  // 5 when counted
    }
    const Id with_gone = s.invoice(b, "2025-03-12", 100, "PAID", "Cash");
    s.invoice_line(with_gone, gone, 1, 100);
    s.invoice_line(with_gone, p5, 2, 100, 50);  // amount 100 at 5 % = 5
    // The line of the deleted product has no rate to be taxed at any more, so its 12 are not in
    // the sum. The other line of the same invoice still counts.
    s.delete_product(gone);
    EXPECT_DOUBLE_EQ(db::fetch_sales_gst_total("2025-03-01", "2025-03-31"), 162 + 5 + 5);

    s.set_gst_rate(p18, 28);  // read at query time
    // The 900 of the first invoice are now taxed at 28 %, 252 instead of 162, although the invoice
    // itself was not touched.
    EXPECT_DOUBLE_EQ(db::fetch_sales_gst_total("2025-03-01", "2025-03-31"), 252 + 5 + 5);
    // The range starts the day after the first invoice, leaving 5 + 5.
    EXPECT_DOUBLE_EQ(db::fetch_sales_gst_total("2025-03-11", "2025-03-31"), 10);
}

// Input GST uses the rate given on the purchase line, unlike output GST, which reads the product's
// rate. Only paid purchases count.
TEST_F(DbTest, InputGstAndPurchaseWiseRows) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id other = s.business("Meena Traders");
    const Id p = s.product(b, "Soap");
    const Id first = s.purchase(b, "2025-04-02", 1180, "PAID", "Cash", std::nullopt, "Ravi");
    s.purchase_line(first, p, 10, 100, 18);  // tax 180
    const Id same_day = s.purchase(b, "2025-04-02", 112, "PAID", "Cash", std::nullopt, "Kiran");
    s.purchase_line(same_day, p, 1, 50, 12);  // tax 6
    s.purchase_line(same_day, p, 1, 50, 12);  // tax 6
    const Id later = s.purchase(b, "2025-04-20", 105, "PAID", "Cash", std::nullopt, "Ravi");
    s.purchase_line(later, p, 1, 100, 5);  // tax 5
    const Id pending = s.purchase(b, "2025-04-21", 118, "PENDING", std::nullopt);
    s.purchase_line(pending, p, 1, 100, 18);
    s.purchase(b, "2025-04-22", 0, "PAID", "Cash");  // no lines
    const Id elsewhere = s.purchase(other, "2025-04-23", 118, "PAID", "Cash");
    s.purchase_line(elsewhere, p, 1, 100, 18);

    // 180 + 12 + 5 = 197 for this business; without a business the other one adds its 18, giving
    // 215. The pending purchase is in neither.
    EXPECT_DOUBLE_EQ(db::fetch_purchase_gst_total("2025-04-01", "2025-04-30", b), 197);
    EXPECT_DOUBLE_EQ(db::fetch_purchase_gst_total("2025-04-01", "2025-04-30"), 215);
    const auto rows = db::fetch_purchase_gst_rows("2025-04-01", "2025-04-30", b);
    // One row for each paid purchase that has lines. The pending one, the one without lines and
    // the one of the other business are missing.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][db::purchase_gst_col::ID].to_int(), later);
    // The two purchases of 2025-04-02 come with the later one first, so on equal dates the higher
    // id decides.
    EXPECT_EQ(rows[1][db::purchase_gst_col::ID].to_int(), same_day);
    EXPECT_EQ(rows[2][db::purchase_gst_col::ID].to_int(), first);
    EXPECT_EQ(rows[1][db::purchase_gst_col::VENDOR_NAME].to_text(), "Kiran");
    EXPECT_EQ(rows[1][db::purchase_gst_col::PURCHASE_DATE].to_text(), "2025-04-02");
    EXPECT_DOUBLE_EQ(rows[1][db::purchase_gst_col::TOTAL_AMOUNT].to_double(), 112);
    // The two lines of 6 are added into one row. The total must still be 112 and not double, as it
    // would be if it were added once for each line.
    EXPECT_DOUBLE_EQ(rows[1][db::purchase_gst_col::TAX_AMOUNT].to_double(), 12);
    EXPECT_DOUBLE_EQ(rows[2][db::purchase_gst_col::TAX_AMOUNT].to_double(), 180);
}

// ---- Lists ----------------------------------------------------------------------------

TEST_F(DbTest, ReceivablesListIsLatestFirstAndLimited) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    for (int day = 1; day <= 12; ++day) {
        char date[11];
        std::snprintf(date, sizeof date, "2025-05-%02d", day);
        s.invoice(b, date, day, "DRAFT", std::nullopt, std::nullopt, 1, "Cust " + std::to_string(day));
    }
    s.invoice(b, "2025-05-20", 999, "PAID");
    const auto ten = db::fetch_receivables_list("2025-05-01", "2025-05-31");
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.front()[db::receivable_col::INVOICE_DATE].to_text(), "2025-05-12");
    EXPECT_EQ(ten.front()[db::receivable_col::CUSTOMER_NAME].to_text(), "Cust 12");
    EXPECT_EQ(ten.front()[db::receivable_col::STATUS].to_text(), "DRAFT");
    EXPECT_EQ(ten.back()[db::receivable_col::INVOICE_DATE].to_text(), "2025-05-03");
    EXPECT_EQ(db::fetch_receivables_list("2025-05-01", "2025-05-31", std::nullopt, 3).size(), 3u);
    EXPECT_EQ(db::fetch_receivables_list("2025-05-01", "2025-05-31", b, 50).size(), 12u);
    // 1 + 2 + ... + 12 = 78: the total covers all open invoices, not only the ten the list shows.
    EXPECT_DOUBLE_EQ(db::fetch_receivables_total("2025-05-01", "2025-05-31"), 78);
}

// The counterpart for purchases, with a second business whose pending purchase is the latest of
// all.
TEST_F(DbTest, PayablesListIsLatestFirstLimitedAndPendingOnly) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id other = s.business("Meena Traders");
    for (int day = 1; day <= 12; ++day) {
        char date[11];
        std::snprintf(date, sizeof date, "2025-05-%02d", day);
        s.purchase(b, date, day, "PENDING", std::nullopt, std::nullopt, "Vendor " + std::to_string(day));
    }
    s.purchase(b, "2025-05-20", 999, "PAID", "Cash");
    s.purchase(other, "2025-05-21", 500, "PENDING", std::nullopt);
    const auto ten = db::fetch_payables_list("2025-05-01", "2025-05-31");
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.front()[db::payable_col::PURCHASE_DATE].to_text(), "2025-05-21");
    EXPECT_EQ(ten[1][db::payable_col::VENDOR_NAME].to_text(), "Vendor 12");
    EXPECT_DOUBLE_EQ(ten[1][db::payable_col::TOTAL_AMOUNT].to_double(), 12);
    // The purchase of the other business takes the first of the ten places, so the list ends at
    // day 4 and not at day 3.
    EXPECT_EQ(ten.back()[db::payable_col::PURCHASE_DATE].to_text(), "2025-05-04");
    EXPECT_EQ(db::fetch_payables_list("2025-05-01", "2025-05-31", std::nullopt, 3).size(), 3u);
    const auto own = db::fetch_payables_list("2025-05-01", "2025-05-31", b, 50);
    // With a business given, the other one's purchase disappears and a limit of 50 leaves room for
    // all twelve.
    ASSERT_EQ(own.size(), 12u);
    EXPECT_EQ(own.front()[db::payable_col::VENDOR_NAME].to_text(), "Vendor 12");
    for (const auto& r : own) EXPECT_EQ(r[db::payable_col::STATUS].to_text(), "PENDING");
    EXPECT_DOUBLE_EQ(db::fetch_payables_total("2025-05-01", "2025-05-31", b), 78);
}

// Every query over a date range: rows on the start and end dates count, rows a day outside
// do not, and a business id keeps to that business. Both businesses hold the same documents
// on four dates, scaled by the business (1 and 100) and by the date (1, 2, 4 and 8), so each
// query's figure is its value for one unit of documents times those factors.
TEST_F(DbTest, RangeQueriesIncludeBothEndsAndKeepToTheBusiness) {
    LedgerSeed s;
    const Id a = s.business("Asha Stores");
    const Id m = s.business("Meena Traders");
    // The factors are powers of two, so any choice of dates has its own sum: 6 can only be the two
    // February dates. The first and last date lie one day outside that month.
    const std::pair<const char*, double> days[] = {
        {"2025-01-31", 1}, {"2025-02-01", 2}, {"2025-02-28", 4}, {"2025-03-01", 8}};
    for (const auto& [biz, scale] : {std::pair{a, 1.0}, std::pair{m, 100.0}}) {
        const Id p = s.product(biz, "Soap", 18);
        const Id loan = s.loan_account(biz);
        for (const auto& [date, factor] : days) {
            // Each amount is multiplied by this, so a figure such as 600 means the February dates
            // of the second business.
            const double u = scale * factor;
            const Id paid = s.invoice(biz, date, 1000 * u, "PAID", "Cash");
            s.invoice_line(paid, p, 1, 1000 * u);  // output GST 180
            const Id draft = s.invoice(biz, date, 300 * u, "DRAFT", "Cash");
            s.invoice_line(draft, p, 1, 300 * u);
            s.invoice(biz, date, 50 * u, "CANCELLED", "Cash");
            const Id bought = s.purchase(biz, date, 400 * u, "PAID", "Cash");
            s.purchase_line(bought, p, 1, 400 * u, 18);  // input GST 72
            s.purchase(biz, date, 200 * u, "PENDING", std::nullopt);
            s.sales_return(biz, date, 30 * u, "Cash");
            s.purchase_return(biz, date, 20 * u, "Cash");
            s.expense(biz, date, 10 * u, "Cash");
            s.adjustment(biz, date, "Add", 5 * u);
            s.transfer(biz, date, 7 * u, "LOAN_TO_CASH", std::nullopt, loan);
        }
    }

    using Query = std::function<double(const std::string&, const std::string&, db::BusinessId)>;
    // Sum of one column over the rows of a list or series.
    auto column_sum = [](auto fetch, size_t column) -> Query {
        // The returned function captures its parts by value, as it is called after column_sum has
        // returned.
        return [fetch, column](const std::string& start, const std::string& end, db::BusinessId biz) {
            double sum = 0;
            for (const auto& r : fetch(start, end, biz)) sum += r.at(column).to_double();
            return sum;
        };
    };
    // The list query takes a limit as a fourth argument, and a default argument is lost when a
    // function is passed on as a value. The wrapper restores it. At most eight open invoices are
    // in range, two businesses on four dates, so the default limit of ten cuts off nothing.
    auto receivables = [](const std::string& st, const std::string& en, db::BusinessId biz) {
        return db::fetch_receivables_list(st, en, biz);
    };
    auto payables = [](const std::string& st, const std::string& en, db::BusinessId biz) {
        return db::fetch_payables_list(st, en, biz);
    };
    // A query brought to one common signature, with the figure it gives for one unit of documents.
    struct Case {
        const char* name;
        Query query;
        double per_unit;
    };
    const Case cases[] = {
        {"fetch_cash_in_hand", db::fetch_cash_in_hand, 1000 - 400 - 30 + 20 - 10 + 5 + 7},
        {"fetch_sales_total", db::fetch_sales_total, 1000 + 300 - 30},
        {"fetch_purchase_total", db::fetch_purchase_total, 400 + 200 - 20},
        {"fetch_expense_total", db::fetch_expense_total, 10},
        {"fetch_receivables_total", db::fetch_receivables_total, 300},
        {"fetch_payables_total", db::fetch_payables_total, 200},
        {"fetch_sales_gst_total", db::fetch_sales_gst_total, 180},
        {"fetch_purchase_gst_total", db::fetch_purchase_gst_total, 72},
        {"fetch_purchase_gst_rows total", column_sum(db::fetch_purchase_gst_rows, 3), 400},
        {"fetch_purchase_gst_rows tax", column_sum(db::fetch_purchase_gst_rows, 4), 72},
        {"fetch_receivables_list", column_sum(receivables, 3), 300},
        {"fetch_payables_list", column_sum(payables, 3), 200},
        {"fetch_sales_daily", column_sum(db::fetch_sales_daily, 1), 1000 + 300},
        {"fetch_expense_daily", column_sum(db::fetch_expense_daily, 1), 10},
        {"fetch_purchase_daily", column_sum(db::fetch_purchase_daily, 1), 400 + 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double k = c.per_unit;
        // Both February dates, 2 + 4. The second business gives 100 times that, both together 606.
        EXPECT_NEAR(c.query("2025-02-01", "2025-02-28", a), k * 6, 1e-6);
        EXPECT_NEAR(c.query("2025-02-01", "2025-02-28", m), k * 600, 1e-6);
        EXPECT_NEAR(c.query("2025-02-01", "2025-02-28", std::nullopt), k * 606, 1e-6);
        EXPECT_NEAR(c.query("2025-02-01", "2025-02-28", 0), k * 606, 1e-6);
        EXPECT_NEAR(c.query("2025-02-01", "2025-02-01", a), k * 2, 1e-6);
        EXPECT_NEAR(c.query("2025-02-28", "2025-02-28", a), k * 4, 1e-6);
        // The four factors add up to 15, and the two scales to 101: 15 x 101 = 1515.
        EXPECT_NEAR(c.query("2025-01-31", "2025-03-01", std::nullopt), k * 1515, 1e-6);
        EXPECT_EQ(c.query("2025-02-01", "2025-02-28", m + 1), 0);
    }
}

// ---- Stock ----------------------------------------------------------------------------

TEST_F(DbTest, StockValueCountsRemainingQuantityOfProductsOnly) {
    LedgerSeed s;
    const Id a = s.business("Asha Stores");
    const Id m = s.business("Meena Traders");
    const Id soap = s.product(a, "Soap");
    // The product type is read without regard to case, and a product without a type counts as
    // stock. Only the service is left out.
    const Id lower = s.product(a, "Oil", 0, "product");
    const Id untyped = s.product(a, "Salt", 0, std::nullopt);
    const Id service = s.product(a, "Delivery", 0, "SERVICE");
    const Id other = s.product(m, "Rice");
    const Id pa = s.purchase(a, "2025-01-01", 0);
    s.purchase_line(pa, soap, 10, 20, 18, 4.0);  // 80 (GST not counted)
    s.purchase_line(pa, soap, 5, 22, 0, 0.0);    // exhausted: 0
    s.purchase_line(pa, lower, 2, 50);           // 100
    s.purchase_line(pa, untyped, 3, 10);         // 30
    s.purchase_line(pa, service, 1, 1000);       // a service is no stock
    const Id pm = s.purchase(m, "2025-01-01", 0);
    s.purchase_line(pm, other, 1, 7);            // 7
    // 80 + 0 + 100 + 30 = 210. Lines seeded without a remaining quantity count with the full
    // quantity bought.
    EXPECT_DOUBLE_EQ(db::fetch_stock_value(a), 210);
    EXPECT_DOUBLE_EQ(db::fetch_stock_value(m), 7);
    EXPECT_DOUBLE_EQ(db::fetch_stock_value(), 217);
    EXPECT_DOUBLE_EQ(db::fetch_stock_value(0), 217);
}

// Lowest quantity first and, where it is equal, by name: Coffee comes before Tea although Tea was
// added first. A negative quantity is a valid value and sorts ahead of zero.
TEST_F(DbTest, LowStockIsLowestFirstThenByNameAndNeverAService) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id other = s.business("Meena Traders");
    s.product(b, "Tea", 0, "PRODUCT", 2);
    s.product(b, "Coffee", 0, "PRODUCT", 2);
    s.product(b, "Sugar", 0, "PRODUCT", -1);
    s.product(b, "Milk", 0, "PRODUCT", 0);
    s.product(b, "Jam", 0, std::nullopt, 5);
    s.product(b, "Bread", 0, "PRODUCT", 5.5);
    s.product(b, "Repair", 0, "SERVICE", 0);
    s.product(b, "Honey", 0, "product", 4);
    s.product(other, "Rice", 0, "PRODUCT", 1);

    auto names = [](const db::Rows& rows) {
        std::vector<std::string> n;
        for (const auto& r : rows) n.push_back(r[db::low_stock_col::NAME].to_text());
        return n;
    };
    const auto rows = db::fetch_low_stock_items(b);
    EXPECT_EQ(names(rows), (std::vector<std::string>{"Sugar", "Milk", "Coffee", "Tea", "Honey"}));
    EXPECT_DOUBLE_EQ(rows[0][db::low_stock_col::STOCK_QTY].to_double(), -1);
    // The threshold itself is included: Jam with exactly 5 is listed, Bread with 5.5 is not.
    EXPECT_EQ(names(db::fetch_low_stock_items(b, 5, 10)),
              (std::vector<std::string>{"Sugar", "Milk", "Coffee", "Tea", "Honey", "Jam"}));
    // The limit is applied after sorting, so the two lowest stay and Coffee and Tea, which are
    // also within the threshold, are cut off.
    EXPECT_EQ(names(db::fetch_low_stock_items(b, 2, 2)), (std::vector<std::string>{"Sugar", "Milk"}));
    EXPECT_EQ(names(db::fetch_low_stock_items(std::nullopt, 1)), (std::vector<std::string>{"Sugar", "Milk", "Rice"}));
}

// ---- Day-by-day series ------------------------------------------------------------------

TEST_F(DbTest, DailySeriesSumPerDateInAscendingOrder) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    s.invoice(b, "2025-06-03", 10);
    s.invoice(b, "2025-06-01", 5, "DRAFT");
    s.invoice(b, "2025-06-03", 7, "PAID", "Online");
    s.invoice(b, "2025-06-04", 1000, "CANCELLED");
    s.sales_return(b, "2025-06-03", 2);  // not subtracted from the series
    s.expense(b, "2025-06-02", 4, "Loan");
    s.expense(b, "2025-06-02", 6, "Cash");
    s.expense(b, "2025-06-30", 1, "Cash");
    s.purchase(b, "2025-06-05", 30, "PENDING");
    s.purchase(b, "2025-06-05", 20, "PAID");
    s.purchase(b, "2025-07-01", 99, "PAID");

    using Series = std::vector<std::pair<std::string, double>>;
    // Turns the rows into pairs of date and sum, so a whole series can be compared in one step,
    // order included.
    auto series = [](const db::Rows& rows) {
        Series out;
        for (const auto& r : rows)
            out.emplace_back(r[db::daily_col::DATE].to_text(), r[db::daily_col::SUM].to_double());
        return out;
    };
    // The draft counts with 5 and the third gives 10 + 7 = 17. The cancelled invoice leaves no row
    // for 2025-06-04.
    EXPECT_EQ(series(db::fetch_sales_daily("2025-06-01", "2025-06-30")),
              (Series{{"2025-06-01", 5}, {"2025-06-03", 17}}));
    // The loan and the cash expense of one day are added together, 4 + 6. The row of 2025-06-30
    // shows that the end date is included.
    EXPECT_EQ(series(db::fetch_expense_daily("2025-06-01", "2025-06-30")),
              (Series{{"2025-06-02", 10}, {"2025-06-30", 1}}));
    EXPECT_EQ(series(db::fetch_purchase_daily("2025-06-01", "2025-06-30")), (Series{{"2025-06-05", 50}}));
    EXPECT_EQ(series(db::fetch_expense_daily("2025-06-02", "2025-06-02", b)), (Series{{"2025-06-02", 10}}));
}

// ---- Empty ranges ----------------------------------------------------------------------

TEST_F(DbTest, EndBeforeStartYieldsZeroAndNoRows) {
    LedgerSeed s;
    const Id b = s.business("Asha Stores");
    const Id p = s.product(b, "Soap", 18);
    for (const char* d : {"2025-01-10", "2025-01-15", "2025-01-20"}) {
        const Id i = s.invoice(b, d, 100, "PAID", "Cash");
        s.invoice_line(i, p, 1, 100);
        s.invoice(b, d, 50, "DRAFT");
        const Id pur = s.purchase(b, d, 100, "PAID", "Cash");
        s.purchase_line(pur, p, 1, 100, 18);
        s.purchase(b, d, 70, "PENDING");
        s.sales_return(b, d, 5);
        s.purchase_return(b, d, 5);
        s.expense(b, d, 5);
        s.adjustment(b, d, "Add", 5);
        s.transfer(b, d, 5, "LOAN_TO_CASH", std::nullopt, s.loan_account(b));
    }
    for (const db::BusinessId& biz : {db::BusinessId{}, db::BusinessId{b}}) {
        // Documents lie on both of these dates and between them, so a query that swapped the ends
        // or took in either one would return something.
        const std::string start = "2025-01-20", end = "2025-01-10";
        EXPECT_EQ(db::fetch_cash_in_hand(start, end, biz), 0);
        EXPECT_EQ(db::fetch_sales_total(start, end, biz), 0);
        EXPECT_EQ(db::fetch_purchase_total(start, end, biz), 0);
        EXPECT_EQ(db::fetch_expense_total(start, end, biz), 0);
        EXPECT_EQ(db::fetch_receivables_total(start, end, biz), 0);
        EXPECT_EQ(db::fetch_payables_total(start, end, biz), 0);
        EXPECT_EQ(db::fetch_sales_gst_total(start, end, biz), 0);
        EXPECT_EQ(db::fetch_purchase_gst_total(start, end, biz), 0);
        EXPECT_TRUE(db::fetch_purchase_gst_rows(start, end, biz).empty());
        EXPECT_TRUE(db::fetch_receivables_list(start, end, biz).empty());
        EXPECT_TRUE(db::fetch_payables_list(start, end, biz).empty());
        EXPECT_TRUE(db::fetch_sales_daily(start, end, biz).empty());
        EXPECT_TRUE(db::fetch_expense_daily(start, end, biz).empty());
        EXPECT_TRUE(db::fetch_purchase_daily(start, end, biz).empty());
    }
    // The same data over a forward range is not empty, so the zeros above come from the range.
    EXPECT_GT(db::fetch_cash_in_hand("2025-01-10", "2025-01-20"), 0);
    // One paid purchase with a line on each of the three dates; the pending ones without lines add
    // no row.
    EXPECT_EQ(db::fetch_purchase_gst_rows("2025-01-10", "2025-01-20").size(), 3u);
}

// With nothing stored, totals must be a plain 0 and lists empty, without an error. The stock
// queries are called without arguments and so use their defaults.
TEST_F(DbTest, EmptyDatabaseGivesZerosAndNoRows) {
    EXPECT_TRUE(db::fetch_bank_transactions().empty());
    EXPECT_EQ(db::fetch_cash_in_hand(kAllTime, kFarFuture), 0);
    EXPECT_EQ(db::fetch_sales_total(kAllTime, kFarFuture), 0);
    EXPECT_EQ(db::fetch_stock_value(), 0);
    EXPECT_TRUE(db::fetch_low_stock_items().empty());
}
