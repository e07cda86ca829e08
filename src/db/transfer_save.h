// The transfer page's save: a cash/bank/loan transfer with its loan movements and the
// interest expense of a repayment, as one store operation; and the EMI split of a repayment.
//
// Everything runs in one transaction, so a repayment never leaves the bank without lowering
// the loan, nor a disbursement reach the bank without raising it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace db {

// Category of the interest part of loan repayments, found or created by name.
inline constexpr const char* LOAN_INTEREST_CATEGORY = "Loan Interest";

struct EmiSplit {
    double interest = 0;
    double principal = 0;
};

// One month's split of an EMI over the outstanding balance at a yearly rate (percent):
// interest = outstanding x rate / 12 / 100; principal = EMI - interest, at least 0 and at most
// the outstanding balance; interest = EMI - principal, at least 0. None when the EMI is 0 or
// less, the rate below 0, or nothing is outstanding. The parts are not rounded.
std::optional<EmiSplit> emi_split(double emi, double yearly_rate, double outstanding);

struct TransferSaveRequest {
    std::int64_t business_id = 0;
    std::string transfer_date;
    double amount = 0;
    std::string direction;  // CASH_TO_BANK, BANK_TO_CASH, LOAN_TO_BANK, LOAN_TO_CASH, BANK_TO_LOAN, CASH_TO_LOAN
    std::optional<std::int64_t> bank_account_id;
    std::optional<std::int64_t> loan_account_id;
    std::optional<std::string> repayment_type;  // "EMI" or "Custom" for repayments
    double interest = 0;
    double principal = 0;
    std::string note;  // trimmed by the caller
};

struct TransferSaveResult {
    std::int64_t transfer_id = 0;
    std::optional<std::int64_t> loan_movement_id;
    std::optional<std::int64_t> interest_expense_id;
};

// Writes the transfer; for LOAN_TO_BANK and LOAN_TO_CASH a DISBURSEMENT movement of the
// amount; for a repayment a PRINCIPAL_PAID movement of the principal (when above 0) and, for
// an interest part above 0, an expense in the "Loan Interest" category (created when missing)
// with payee "Loan Interest". Movements carry the transfer's date and note and source
// "Transfer". The interest expense has no payment mode: the transfer's own ledger entry
// already moves its whole amount, interest included, out of the bank or the cash box, so the
// expense counts in the expense totals without moving money a second time. Store errors
// throw db::Error after everything has been rolled back.
TransferSaveResult save_transfer(const TransferSaveRequest& request);
TransferSaveResult save_transfer(Connection& c, const TransferSaveRequest& request);

// Test hook: called inside the transaction after each write ("transfer", "movement",
// "category", "expense") and before committing ("commit"); a hook that throws fails the
// save there. An empty function removes it.
using TransferSaveHook = std::function<void(std::string_view step)>;
void set_transfer_save_hook(TransferSaveHook hook);

}  // namespace db
