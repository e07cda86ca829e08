// A month of sales for a Maharashtra shop with one document of each kind, shared by the
// GSTR-1 and GSTR-3B tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/gstr1.h"

namespace gstr_month {

namespace g = utils::gstr;

inline const std::string BUSINESS_GSTIN = "27ABCPS1234K1ZM";  // Maharashtra
inline const std::string PATIL = "27AAPFP4321M1ZT";           // registered, Maharashtra
inline const std::string KAVERI = "29AAKFK5678N1ZB";          // registered, Karnataka

inline g::Line soap(double qty, double taxable) { return {"Soap", "3401", "pcs", false, qty, taxable, 18}; }
inline g::Line rice(double qty, double taxable) { return {"Rice", "1006", "kg", false, qty, taxable, 5}; }

inline g::Invoice invoice(std::int64_t id, const std::string& date, const std::string& status,
                          const std::string& gstin, const std::string& pos, std::vector<g::Line> lines) {
    g::Invoice inv;
    inv.id = id;
    inv.number = "SMG/26-27/000" + std::to_string(id);
    inv.date = date;
    inv.status = status;
    inv.customer_name = "Customer " + std::to_string(id);
    inv.customer_gstin = gstin;
    inv.place_of_supply = pos;
    inv.lines = std::move(lines);
    return inv;
}

// May 2026 for a Maharashtra shop: one of each kind of document.
inline g::Input month_of_each_kind() {
    g::Input in;
    in.gstin = BUSINESS_GSTIN;
    in.state_code = "27";
    in.period = {"2026-05-01", "2026-05-31"};
    in.invoices = {
        // B2B intra-state: soap 10 x 45, rice 25 x 52, a delivery service of 200.
        invoice(1, "2026-05-04", "PAID", PATIL, "27",
                {soap(10, 450), rice(25, 1300), {"Delivery charge", "996511", "", true, 1, 200, 18}}),
        // B2B inter-state: 100 soaps at 45 with a 10 % discount = 4,050.
        invoice(2, "2026-05-06", "PAID", KAVERI, "29", {soap(100, 4050)}),
        // B2CL: unregistered, Tamil Nadu, two laptops of 55,000 (value 1,29,800 > 1,00,000).
        invoice(3, "2026-05-08", "PAID", "", "33", {{"Laptop", "8471", "Nos", false, 2, 110000, 18}}),
        // B2CS at 18 % and 5 %, walk-in in Maharashtra.
        invoice(4, "2026-05-10", "PAID", "", "27", {soap(4, 180), rice(10, 520)}),
        // B2CS at 5 %: 157.50 x 5 % = 7.875, each half 3.9375 -> 3.94.
        invoice(5, "2026-05-12", "PAID", "", "27", {rice(3, 157.5)}),
        // B2CS inter-state below the limit: Gujarat.
        invoice(6, "2026-05-14", "PAID", "", "24", {soap(20, 900)}),
        // A draft: issued, unpaid; it counts.
        invoice(7, "2026-05-20", "DRAFT", "", "27", {soap(2, 90)}),
        // Cancelled: only in the documents issued.
        invoice(8, "2026-05-22", "CANCELLED", "", "27", {rice(1000, 52000)}),
        // Outside the month.
        invoice(10, "2026-04-30", "PAID", PATIL, "27", {soap(1, 45)}),
    };
    // Patil returns two soaps of invoice 1.
    g::CreditNote cn;
    cn.id = 1;
    cn.number = "CN-1";
    cn.date = "2026-05-18";
    cn.invoice_id = 1;
    cn.customer_gstin = PATIL;
    cn.place_of_supply = "27";
    cn.invoice_date = "2026-05-04";
    cn.invoice_value = 2132;
    cn.lines = {soap(2, 90)};
    in.credit_notes = {cn};
    // A draft numbered 0009 and then deleted.
    in.dropped_numbers = {{"SMG/26-27/0009", "2026-05-25"}};
    return in;
}

}  // namespace gstr_month
