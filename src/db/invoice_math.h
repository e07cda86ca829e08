// Sales invoice arithmetic shared by the invoice form and its save: line amounts after
// discount, the totals with GST, and the quantity each stock batch must supply.
// Pure functions over doubles; nothing here is rounded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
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

// True when a supply crosses a state line: both state codes are known and they differ. Such an
// invoice carries IGST at the full rate; any other carries CGST and SGST at half the rate each.
bool is_inter_state(std::string_view supplier_state_code, std::string_view place_of_supply);

// A GST amount as the invoice shows it: IGST alone, or CGST and SGST of half each.
struct GstSplit {
    double cgst = 0;
    double sgst = 0;
    double igst = 0;
};
GstSplit split_gst(double gst, bool inter_state);

struct InvoiceTotals {
    double line_total = 0;  // sum of the row amounts (also the summary's subtotal)
    double discount = 0;    // sum of max(quantity x rate - amount, 0)
    double gst = 0;         // sum of amount x gst_rate / 100 when GST applies, else 0
    double total = 0;       // line_total + gst
    GstSplit split;         // gst as IGST (inter-state) or CGST + SGST
};

InvoiceTotals compute_totals(const std::vector<TotalsInput>& rows, bool gst_applicable, bool inter_state = false);

// One row as the stock check sees it: rows without a batch (services) take no part.
struct BatchDemand {
    std::optional<std::int64_t> batch_id;
    double quantity = 0;
};

// Sum of the quantities per named batch, in batch-id order.
std::map<std::int64_t, double> required_per_batch(const std::vector<BatchDemand>& rows);

}  // namespace db
