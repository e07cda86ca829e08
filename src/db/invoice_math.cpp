// Sales invoice arithmetic: line amounts, totals with GST, quantities per batch.
#include "db/invoice_math.h"

#include <algorithm>

namespace db {

LineAmounts compute_line(double quantity, double rate, double discount_percent) {
    LineAmounts a;
    a.base = quantity * rate;
    a.discount_amount = a.base * discount_percent / 100.0;
    a.amount = a.base - a.discount_amount;
    return a;
}

double clamp_discount(double discount_percent) { return std::clamp(discount_percent, 0.0, 100.0); }

InvoiceTotals compute_totals(const std::vector<TotalsInput>& rows, bool gst_applicable) {
    InvoiceTotals t;
    for (const auto& r : rows) {
        t.line_total += r.amount;
        t.discount += std::max(r.quantity * r.rate - r.amount, 0.0);
        if (gst_applicable) t.gst += r.amount * r.gst_rate / 100.0;
    }
    t.total = t.line_total + t.gst;
    return t;
}

std::map<std::int64_t, double> required_per_batch(const std::vector<BatchDemand>& rows) {
    std::map<std::int64_t, double> need;
    for (const auto& r : rows)
        if (r.batch_id) need[*r.batch_id] += r.quantity;
    return need;
}

}  // namespace db
