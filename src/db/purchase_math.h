// Purchase bill arithmetic shared by the purchase form and its save: line amounts, the bill
// summary (the discount applies to the amount including tax) and the proposed due date.
// Pure functions over doubles; nothing here is rounded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/dates.h"

namespace db {

struct PurchaseLineAmounts {
    double amount = 0;      // quantity x cost
    double tax_amount = 0;  // amount x tax rate / 100
    double total = 0;       // amount + tax_amount
};

PurchaseLineAmounts compute_purchase_line(double quantity, double cost, double tax_rate);

struct PurchaseSummary {
    double subtotal = 0;  // sum of the lines' amounts
    double tax = 0;       // sum of the lines' tax amounts
    double discount = 0;  // (subtotal + tax) x discount percent / 100
    double total = 0;     // subtotal + tax - discount
};

PurchaseSummary compute_purchase_summary(const std::vector<PurchaseLineAmounts>& lines, double discount_percent);

// A whole number as typed: optional blanks, an optional sign and digits only ("30", " +7 ",
// "-2"); none for anything else, including values beyond the range of int.
std::optional<int> parse_whole_number(const std::string& text);

// The due date the form proposes. For "PAID" it is the purchase date; otherwise the purchase
// date plus the credit days, counted as 0 when they are no whole number (or more than two
// million days either way, which no calendar date is). A purchase date that is not a valid
// YYYY-MM-DD date counts as today.
std::string propose_due_date(const std::string& status, const std::string& purchase_date,
                             const std::string& credit_days, const std::string& today = today_iso());

}  // namespace db
