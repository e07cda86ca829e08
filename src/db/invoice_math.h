// Sales invoice arithmetic shared by the invoice form and its save: line amounts after
// discount, the totals with GST, and the quantity each stock batch must supply.
// Pure functions over doubles; nothing here is rounded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace db {

struct LineAmounts {
    double base = 0;             // quantity x rate
    double discount_amount = 0;  // base x discount / 100
    double amount = 0;           // base - discount_amount
};

// The line's amounts for a discount percent taken as given.
LineAmounts compute_line(double quantity, double rate, double discount_percent);

// The discount percent a saved line stores: clamped to 0..100.
double clamp_discount(double discount_percent);

// One row as the totals see it.
struct TotalsInput {
    double quantity = 0;
    double rate = 0;
    double amount = 0;    // the row's amount after discount
    double gst_rate = 0;  // percent; 0 for a product no longer known
};

struct InvoiceTotals {
    double line_total = 0;  // sum of the row amounts (also the summary's subtotal)
    double discount = 0;    // sum of max(quantity x rate - amount, 0)
    double gst = 0;         // sum of amount x gst_rate / 100 when GST applies, else 0
    double total = 0;       // line_total + gst
};

InvoiceTotals compute_totals(const std::vector<TotalsInput>& rows, bool gst_applicable);

// One row as the stock check sees it: rows without a batch (services) take no part.
struct BatchDemand {
    std::optional<std::int64_t> batch_id;
    double quantity = 0;
};

// Sum of the quantities per named batch, in batch-id order.
std::map<std::int64_t, double> required_per_batch(const std::vector<BatchDemand>& rows);

}  // namespace db
