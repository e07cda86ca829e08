// Transfers with their loan movements and interest expense in one transaction.
#include "db/transfer_save.h"

#include <algorithm>
#include <mutex>

#include "db/money.h"

namespace db {

namespace {

// Writes one transfer and whatever its direction implies for the loan, collecting the new row ids
// in the result. The save_transfer overload without a connection runs the other one inside
// with_transaction; a caller that passes its own connection provides the transaction itself. The
// hook is shared by the whole process, guarded by the mutex, and reached through step after each
// write, so an exception from it leaves the save at that point.
std::mutex hook_mutex;
TransferSaveHook save_hook;

// Copies the hook under the lock and calls it after the lock is released, so a hook may replace or
// remove itself without deadlocking on this non-recursive mutex.
void step(std::string_view name) {
    TransferSaveHook hook;
    {
        std::lock_guard lock(hook_mutex);
        hook = save_hook;
    }
    if (hook) hook(name);
}

bool is_repayment(const std::string& direction) { return direction == "BANK_TO_LOAN" || direction == "CASH_TO_LOAN"; }
bool is_disbursement(const std::string& direction) {
    return direction == "LOAN_TO_BANK" || direction == "LOAN_TO_CASH";
}

// The id of the category named exactly name, created when missing.
std::int64_t category_id(Connection& c, const std::string& name) {
    if (auto row = c.query_one("SELECT id FROM expense_categories WHERE name = ?", {name})) return (*row)[0].to_int();
    return add_expense_category(c, name);
}

}  // namespace

std::optional<EmiSplit> emi_split(double emi, double yearly_rate, double outstanding) {
    // Written as !(x > 0) so that a NaN EMI or balance is refused along with zero and negative
    // ones.
    if (!(emi > 0) || yearly_rate < 0 || !(outstanding > 0)) return std::nullopt;
    EmiSplit split;
    const double interest = outstanding * yearly_rate / 12.0 / 100.0;
    // Interest is taken as the remainder, so the two parts add up to the EMI even when the
    // principal is clamped. At 12 percent on 50000 the month's interest is 500: an EMI of 1200
    // splits into 700 principal and 500 interest, while an EMI of 400 gives 0 principal and 400
    // interest.
    split.principal = std::min(std::max(emi - interest, 0.0), outstanding);
    split.interest = std::max(emi - split.principal, 0.0);
    return split;
}

void set_transfer_save_hook(TransferSaveHook hook) {
    std::lock_guard lock(hook_mutex);
    save_hook = std::move(hook);
}

TransferSaveResult save_transfer(Connection& c, const TransferSaveRequest& rq) {
    TransferSaveResult result;
    result.transfer_id = add_cash_bank_transfer(c, rq.business_id, rq.transfer_date, rq.amount, rq.direction,
                                                rq.bank_account_id, rq.loan_account_id, rq.repayment_type,
                                                rq.interest, rq.principal, rq.note);
    step("transfer");
    if (rq.loan_account_id && is_disbursement(rq.direction)) {
        result.loan_movement_id = add_loan_transaction(c, *rq.loan_account_id, rq.transfer_date, LOAN_DISBURSEMENT,
                                                       rq.amount, rq.note, std::string(LOAN_SOURCE_TRANSFER));
        step("movement");
    }
    if (rq.loan_account_id && is_repayment(rq.direction)) {
        // The two parts are tested separately: an interest-only repayment writes an expense and
        // leaves loan_movement_id empty.
        if (rq.principal > 0) {
            result.loan_movement_id =
                add_loan_transaction(c, *rq.loan_account_id, rq.transfer_date, LOAN_PRINCIPAL_PAID, rq.principal,
                                     rq.note, std::string(LOAN_SOURCE_TRANSFER));
            step("movement");
        }
        if (rq.interest > 0) {
            const std::int64_t category = category_id(c, LOAN_INTEREST_CATEGORY);
            step("category");
            result.interest_expense_id = add_expense(c, rq.business_id, category, rq.transfer_date, rq.interest,
                                                     rq.note, LOAN_INTEREST_CATEGORY, "", std::nullopt);
            step("expense");
        }
    }
    return result;
}

TransferSaveResult save_transfer(const TransferSaveRequest& rq) {
    return with_transaction([&](Connection& c) {
        auto result = save_transfer(c, rq);
        step("commit");
        return result;
    });
}

}  // namespace db
