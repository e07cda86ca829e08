// GSTR-3B summary of a period: table 3.1 (outward supplies and the tax on them) from the same
// items as GSTR-1, and table 4 (input tax credit) from paid purchase bills.
//
// Table 3.1 (a) is what the GSTR-1 of the period declares: issued invoices (PAID and DRAFT)
// less credit notes, added up from the same rounded items, so the two returns agree to the
// paisa. The lines that meet the GST reports page start from its own figure, the paid
// invoices' tax summed unrounded and rounded once, and name the paise the item-by-item
// rounding adds or takes. Input tax credit is the tax on paid bills as the page counts it:
// summed unrounded and rounded once per column; purchase returns of the period are shown as
// credit reversed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/gstr1.h"

namespace utils::gstr {

// A purchase bill, or a purchase return, with its GST.
struct InwardDocument {
    std::int64_t id = 0;
    std::string date;
    std::string status;  // bills: PAID counts, every other status is unpaid; returns: empty
    double taxable = 0;
    double tax = 0;
    bool inter = false;  // IGST; otherwise CGST and SGST, half each
};

struct Gstr3b {
    Amounts outward_taxable;  // 3.1 (a): outward taxable supplies
    Amounts nil_rated;        // 3.1 (c): nil rated and exempted supplies (taxable value only)
    Amounts itc_available;    // 4 (A)(5): all other ITC
    Amounts itc_reversed;     // 4 (B)(2): reversed, others
    Amounts itc_net;          // 4 (C): (A) - (B)
    // How 3.1 (a) meets the GST reports page's output GST, which counts paid invoices only:
    // paid_tax (the page's figure, paid_invoices its parts) + rounding (paise) + the tax of
    // unpaid_invoices - that of credit_notes.
    Amounts paid_invoices, unpaid_invoices, credit_notes;
    std::int64_t paid_tax = 0, rounding = 0;
};

// The period's figures; purchases and returns outside the period are skipped.
Gstr3b compute_gstr3b(const Input& sales, const std::vector<InwardDocument>& purchases,
                      const std::vector<InwardDocument>& purchase_returns);
// The same from a GSTR-1 already built from the same sales.
Gstr3b compute_gstr3b(const Totals& sales, const Period& period, const std::vector<InwardDocument>& purchases,
                      const std::vector<InwardDocument>& purchase_returns);

}  // namespace utils::gstr
