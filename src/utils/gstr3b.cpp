// GSTR-3B tables 3.1 and 4 (see gstr3b.h).
#include "utils/gstr3b.h"

#include <cctype>

namespace utils::gstr {

namespace {

// Builds the figures of tables 3.1 and 4: the outward side is taken from GSTR-1 totals, the credit
// side is summed here from purchase documents. Bills must lie in the period and be paid, returns
// need only the period, and tax_of turns each list into paise. Dates are compared as text, which
// needs YYYY-MM-DD; the cut to ten characters keeps a last day with a time of day inside the
// period.
bool in_period(const Period& p, const std::string& date) {
    const std::string d = date.substr(0, 10);
    return d >= p.start && d <= p.end;
}

bool is_paid(const std::string& status) {
    std::string s;
    for (char c : status)
        if (!std::isspace(static_cast<unsigned char>(c))) s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s == "PAID";
}

// Tax of documents summed unrounded and rounded once per column.
Amounts tax_of(const std::vector<const InwardDocument*>& docs) {
    double taxable = 0, inter = 0, intra = 0;
    for (const InwardDocument* d : docs) {
        taxable += d->taxable;
        (d->inter ? inter : intra) += d->tax;
    }
    Amounts a;
    a.taxable = to_paise(taxable);
    a.igst = to_paise(inter);
    // Halving before the conversion and copying the result keeps CGST and SGST equal: 18.00 of tax
    // gives 900 paise in each.
    a.cgst = to_paise(intra / 2.0);
    a.sgst = a.cgst;
    return a;
}

}  // namespace

Gstr3b compute_gstr3b(const Totals& sales, const Period& period, const std::vector<InwardDocument>& purchases,
                      const std::vector<InwardDocument>& purchase_returns) {
    Gstr3b r;
    r.paid_invoices = sales.paid_outward_once;
    r.paid_tax = sales.paid_tax_once;
    // The difference is negative when item rounding lost paise.
    r.rounding = sales.paid_outward.tax() - sales.paid_tax_once;
    r.unpaid_invoices = sales.outward;
    r.unpaid_invoices -= sales.paid_outward;
    r.credit_notes = sales.credit_notes;
    r.outward_taxable = sales.outward;
    r.outward_taxable -= sales.credit_notes;
    r.nil_rated.taxable = sales.nil_rated.taxable;

    std::vector<const InwardDocument*> paid, returned;
    for (const InwardDocument& d : purchases)
        if (in_period(period, d.date) && is_paid(d.status)) paid.push_back(&d);
    for (const InwardDocument& d : purchase_returns)
        if (in_period(period, d.date)) returned.push_back(&d);
    r.itc_available = tax_of(paid);
    r.itc_reversed = tax_of(returned);
    // Table 4 carries tax only, so the taxable sums are cleared before the net is derived from
    // these two.
    r.itc_available.taxable = r.itc_reversed.taxable = 0;
    r.itc_net = r.itc_available;
    r.itc_net -= r.itc_reversed;
    return r;
}

Gstr3b compute_gstr3b(const Input& sales, const std::vector<InwardDocument>& purchases,
                      const std::vector<InwardDocument>& purchase_returns) {
    return compute_gstr3b(build_gstr1(sales).totals, sales.period, purchases, purchase_returns);
}

}  // namespace utils::gstr
