// Sales invoice arithmetic: line amounts, totals with GST, quantities per batch.
#include "db/invoice_math.h"

#include <algorithm>

namespace db {

// Turns quantities, rates and percents into invoice amounts without touching the store. The caller
// feeds the row amounts from compute_line into compute_totals, which adds GST on the discounted
// amounts and hands the sum to split_gst. No state is kept between calls.
LineAmounts compute_line(double quantity, double rate, double discount_percent) {
    LineAmounts a;
    a.base = quantity * rate;
    a.discount_amount = a.base * discount_percent / 100.0;
    a.amount = a.base - a.discount_amount;
    return a;
}

double clamp_discount(double discount_percent) { return std::clamp(discount_percent, 0.0, 100.0); }

bool is_inter_state(std::string_view supplier_state_code, std::string_view place_of_supply) {
    return !supplier_state_code.empty() && !place_of_supply.empty() && supplier_state_code != place_of_supply;
}

GstSplit split_gst(double gst, bool inter_state) {
    GstSplit s;
    if (inter_state) {
        s.igst = gst;
    } else {
        s.cgst = gst / 2.0;
        s.sgst = gst / 2.0;
    }
    return s;
}

InvoiceTotals compute_totals(const std::vector<TotalsInput>& rows, bool gst_applicable, bool inter_state) {
    InvoiceTotals t;
    for (const auto& r : rows) {
        t.line_total += r.amount;
        // The discount is worked back from the amount, so a row needs no percent: 10 x 50 with
        // amount 450 gives 50. An amount above quantity x rate counts as 0 instead of lowering the
        // sum.
        t.discount += std::max(r.quantity * r.rate - r.amount, 0.0);
        if (gst_applicable) t.gst += r.amount * r.gst_rate / 100.0;
    }
    t.total = t.line_total + t.gst;
    t.split = split_gst(t.gst, inter_state);
    return t;
}

std::map<std::int64_t, double> required_per_batch(const std::vector<BatchDemand>& rows) {
    std::map<std::int64_t, double> need;
    for (const auto& r : rows)
        if (r.batch_id) need[*r.batch_id] += r.quantity;
    return need;
}

}  // namespace db
