// Transfers with their loan movements and interest expense: the EMI split, what each kind of
// transfer writes, how it moves cash, bank and loan balances, and the one-transaction rule.
#include "db/transfer_save.h"

#include <gtest/gtest.h>

#include "db/db.h"
#include "support/seed.h"
#include "support/test_env.h"

namespace {

// Checks the EMI split as a plain calculation, then saves transfers into a seeded store and
// compares balances before and after. Each fixture test starts from one business with a bank
// account and a loan of 1200, takes most requests from repayment(), and reads the effect back
// through small helpers that query the store again on every call. Tests that look for an exact
// total or an empty table count on nothing else having been booked. The last test makes the save
// throw at named steps and expects the tables to look as they did before.
TEST(EmiSplit, InterestIsOneMonthOfTheYearlyRateAndThePartsAddUpToTheEmi) {
    struct Case {
        double emi, rate, outstanding;
        std::optional<std::pair<double, double>> interest_principal;
    };
    // At 12 % a year, 1200 owes 1200 * 12 / 100 / 12 = 12 for the month, which leaves 488 of the
    // 500. With 100 owed a month's interest would be just 1, yet all 400 above the capped
    // principal counts as interest, so the two parts still make up the EMI. At 24 % on 10000 the
    // month costs 200, more than the EMI of 100, so nothing is left for principal. A zero rate is
    // valid; a negative one gives no split.
    const Case cases[] = {
        {500, 12, 1200, std::pair{12.0, 488.0}},
        {500, 12, 100, std::pair{400.0, 100.0}},  // the principal stops at what is owed
        {500, 0, 1000, std::pair{0.0, 500.0}},
        {500, 0, 300, std::pair{200.0, 300.0}},
        {100, 24, 10000, std::pair{100.0, 0.0}},  // an EMI below a month's interest is all interest
        {0, 12, 1200, std::nullopt},
        {-5, 12, 1200, std::nullopt},
        {500, -1, 1200, std::nullopt},
        {500, 12, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto split = db::emi_split(c.emi, c.rate, c.outstanding);
        // Stops the test on a mismatch, so below this point split and the expected pair are either
        // both present or both empty.
        ASSERT_EQ(split.has_value(), c.interest_principal.has_value()) << c.emi << " " << c.rate << " " << c.outstanding;
        if (!split) continue;
        EXPECT_NEAR(split->interest, c.interest_principal->first, 1e-9);
        EXPECT_NEAR(split->principal, c.interest_principal->second, 1e-9);
    }
}

class TransferSaveTest : public test_support::DbTest {
protected:
    // The base class goes first because the seeding needs its store. The loan's 1200 at 12 with an
    // EMI of 500 matches the 12 and 488 that repayment() sends.
    void SetUp() override {
        DbTest::SetUp();
        business_ = test_support::seed_business();
        bank_ = db::add_bank_account(business_, "Asha", "001234567890", "SBIN0001", "", "SBI", 10000, false, false,
                                     true);
        loan_ = db::add_loan_account(business_, "Car Loan", "HDFC", 1200, "2026-01-01", 12, 500, "Active", "");
    }
    // The hook is set through a free function and outlives the fixture, so a throwing one left
    // behind would make saves in later tests fail.
    ~TransferSaveTest() override { db::set_transfer_save_hook({}); }

    // Builds a valid EMI request whose interest and principal add up to the amount, 12 + 488 =
    // 500. Tests that change one of the three must keep that sum.
    db::TransferSaveRequest repayment(const std::string& direction) {
        db::TransferSaveRequest rq;
        rq.business_id = business_;
        rq.transfer_date = "2026-05-15";
        rq.amount = 500;
        rq.direction = direction;
        if (direction == "BANK_TO_LOAN") rq.bank_account_id = bank_;
        rq.loan_account_id = loan_;
        rq.repayment_type = "EMI";
        rq.interest = 12;
        rq.principal = 488;
        rq.note = "May EMI";
        return rq;
    }
    double bank() { return db::fetch_bank_balances(std::nullopt, business_).of(bank_); }
    // The range runs to the end of 2026 so that it takes in the May 2026 dates used by the tests.
    double cash() { return db::fetch_cash_in_hand("1900-01-01", "2026-12-31", business_); }
    double loan() { return db::fetch_loan_balance_total("2026-12-31", business_); }
    double expenses() { return db::fetch_expense_total("1900-01-01", "2026-12-31", business_); }
    // Counts rows across all businesses. A table name cannot be bound as a parameter, so it is
    // joined into the SQL and must be a literal from the tests.
    static std::int64_t count(const std::string& table) {
        auto c = db::get_connection();
        return c.scalar("SELECT COUNT(*) FROM " + table).to_int();
    }

    std::int64_t business_ = 0, bank_ = 0, loan_ = 0;
};

TEST_F(TransferSaveTest, ABankRepaymentLowersBankAndLoanOnceAndBooksTheInterestAsAnExpense) {
    const double bank_before = bank(), cash_before = cash();
    const auto saved = db::save_transfer(repayment("BANK_TO_LOAN"));
    EXPECT_GT(saved.transfer_id, 0);
    ASSERT_TRUE(saved.interest_expense_id);
    EXPECT_DOUBLE_EQ(bank_before - bank(), 500);  // the interest leaves the bank once, inside the 500
    EXPECT_DOUBLE_EQ(cash(), cash_before);
    // The principal alone reduces the debt: 712 remains, not 700.
    EXPECT_DOUBLE_EQ(loan(), 1200 - 488);
    EXPECT_DOUBLE_EQ(expenses(), 12);

    // front() needs at least one row. One transfer has been saved here, so its interest is the
    // expense that comes back.
    const auto expense = db::fetch_expenses().front();
    EXPECT_EQ(expense[db::expense_col::CATEGORY_NAME].to_text(), "Loan Interest");
    EXPECT_EQ(expense[db::expense_col::PAYEE].to_text(), "Loan Interest");
    EXPECT_EQ(expense[db::expense_col::EXPENSE_DATE].to_text(), "2026-05-15");
    EXPECT_EQ(expense[db::expense_col::NOTE].to_text(), "May EMI");
    // The ledger shows the transfer, not the expense, so no page moves the interest twice.
    for (const auto& e : db::fetch_ledger_entries(std::nullopt, std::nullopt, std::nullopt, business_))
        EXPECT_NE(e[db::ledger_col::SOURCE].to_text(), "Expense");
}

TEST_F(TransferSaveTest, ACashRepaymentLowersCashInHandByExactlyTheAmount) {
    db::add_cash_adjustment(business_, "Add", "2026-05-01", 2000, "");
    // Read after the 2000 is added, so the difference below holds the repayment alone. A drop of
    // 512 would mean that the interest left once inside the transfer and again as an expense.
    const double bank_before = bank(), cash_before = cash();
    db::save_transfer(repayment("CASH_TO_LOAN"));
    EXPECT_DOUBLE_EQ(cash_before - cash(), 500);
    EXPECT_DOUBLE_EQ(bank(), bank_before);
}

TEST_F(TransferSaveTest, TheInterestCategoryIsFoundOrCreatedOnce) {
    db::save_transfer(repayment("BANK_TO_LOAN"));
    // The second request again carries 12 although 712 is now owed, and the total of 24 shows that
    // the interest is booked as sent.
    db::save_transfer(repayment("BANK_TO_LOAN"));
    int found = 0;
    for (const auto& c : db::fetch_expense_categories())
        if (c[db::expense_category_col::NAME].to_text() == "Loan Interest") ++found;
    EXPECT_EQ(found, 1);
    EXPECT_DOUBLE_EQ(expenses(), 24);
}

TEST_F(TransferSaveTest, DisbursementsRaiseTheLoanAndCustomRepaymentsBookNoInterest) {
    // A disbursement sets no repayment type, interest or principal; the whole 300 goes onto the
    // loan, 1200 to 1500.
    db::TransferSaveRequest rq;
    rq.business_id = business_;
    rq.transfer_date = "2026-05-15";
    rq.amount = 300;
    rq.direction = "LOAN_TO_CASH";
    rq.loan_account_id = loan_;
    const double cash_before = cash();
    db::save_transfer(rq);
    EXPECT_DOUBLE_EQ(loan(), 1500);
    EXPECT_DOUBLE_EQ(cash() - cash_before, 300);

    auto custom = repayment("BANK_TO_LOAN");
    custom.repayment_type = "Custom";
    // Without interest the principal has to equal the amount. The loan then goes from 1500 to
    // 1250.
    custom.amount = custom.principal = 250;
    custom.interest = 0;
    const auto saved = db::save_transfer(custom);
    EXPECT_FALSE(saved.interest_expense_id);
    EXPECT_DOUBLE_EQ(loan(), 1250);
    EXPECT_EQ(count("expenses"), 0);
}

TEST_F(TransferSaveTest, AFailureAtAnyStepLeavesNoTransferMovementExpenseOrCategory) {
    // Compared with a starting count rather than zero, since the table may already hold
    // categories.
    const auto categories = count("expense_categories");
    // A failure at "commit" comes after the other writes, so it shows that they are undone
    // together. The rounds share one store, and each relies on the one before having left nothing
    // behind.
    for (const char* failing : {"transfer", "movement", "category", "expense", "commit"}) {
        db::set_transfer_save_hook([failing](std::string_view step) {
            if (step == failing) throw db::Error("disk I/O error");
        });
        EXPECT_THROW(db::save_transfer(repayment("BANK_TO_LOAN")), db::Error) << failing;
        EXPECT_EQ(count("cash_bank_transfers"), 0) << failing;
        EXPECT_EQ(count("loan_transactions"), 0) << failing;
        EXPECT_EQ(count("expenses"), 0) << failing;
        EXPECT_EQ(count("expense_categories"), categories) << failing;
    }
    EXPECT_DOUBLE_EQ(loan(), 1200);
}

}  // namespace
