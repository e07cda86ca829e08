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

// The file written by hand from the month above.
inline const char* const EXPECTED_MONTH = R"({
  "gstin": "27ABCPS1234K1ZM",
  "fp": "052026",
  "b2b": [
    {"ctin": "27AAPFP4321M1ZT", "inv": [
      {"inum": "SMG/26-27/0001", "idt": "04-05-2026", "val": 2132, "pos": "27", "rchrg": "N", "inv_typ": "R",
       "itms": [
         {"num": 1, "itm_det": {"rt": 5, "txval": 1300, "camt": 32.5, "samt": 32.5, "csamt": 0}},
         {"num": 2, "itm_det": {"rt": 18, "txval": 650, "camt": 58.5, "samt": 58.5, "csamt": 0}}]}]},
    {"ctin": "29AAKFK5678N1ZB", "inv": [
      {"inum": "SMG/26-27/0002", "idt": "06-05-2026", "val": 4779, "pos": "29", "rchrg": "N", "inv_typ": "R",
       "itms": [{"num": 1, "itm_det": {"rt": 18, "txval": 4050, "iamt": 729, "csamt": 0}}]}]}
  ],
  "b2cl": [
    {"pos": "33", "inv": [
      {"inum": "SMG/26-27/0003", "idt": "08-05-2026", "val": 129800,
       "itms": [{"num": 1, "itm_det": {"rt": 18, "txval": 110000, "iamt": 19800, "csamt": 0}}]}]}
  ],
  "b2cs": [
    {"sply_ty": "INTER", "pos": "24", "typ": "OE", "rt": 18, "txval": 900, "iamt": 162, "csamt": 0},
    {"sply_ty": "INTRA", "pos": "27", "typ": "OE", "rt": 5, "txval": 677.5, "camt": 16.94, "samt": 16.94, "csamt": 0},
    {"sply_ty": "INTRA", "pos": "27", "typ": "OE", "rt": 18, "txval": 270, "camt": 24.3, "samt": 24.3, "csamt": 0}
  ],
  "cdnr": [
    {"ctin": "27AAPFP4321M1ZT", "nt": [
      {"ntty": "C", "nt_num": "CN-1", "nt_dt": "18-05-2026", "val": 106.2, "pos": "27", "rchrg": "N", "inv_typ": "R",
       "itms": [{"num": 1, "itm_det": {"rt": 18, "txval": 90, "camt": 8.1, "samt": 8.1, "csamt": 0}}]}]}
  ],
  "hsn": {
    "hsn_b2b": [
      {"num": 1, "hsn_sc": "1006", "desc": "Rice", "uqc": "KGS", "qty": 25, "rt": 5,
       "txval": 1300, "iamt": 0, "camt": 32.5, "samt": 32.5, "csamt": 0},
      {"num": 2, "hsn_sc": "3401", "desc": "Soap", "uqc": "PCS", "qty": 108, "rt": 18,
       "txval": 4410, "iamt": 729, "camt": 32.4, "samt": 32.4, "csamt": 0},
      {"num": 3, "hsn_sc": "996511", "desc": "Delivery charge", "uqc": "NA", "qty": 0, "rt": 18,
       "txval": 200, "iamt": 0, "camt": 18, "samt": 18, "csamt": 0}
    ],
    "hsn_b2c": [
      {"num": 1, "hsn_sc": "1006", "desc": "Rice", "uqc": "KGS", "qty": 13, "rt": 5,
       "txval": 677.5, "iamt": 0, "camt": 16.94, "samt": 16.94, "csamt": 0},
      {"num": 2, "hsn_sc": "3401", "desc": "Soap", "uqc": "PCS", "qty": 26, "rt": 18,
       "txval": 1170, "iamt": 162, "camt": 24.3, "samt": 24.3, "csamt": 0},
      {"num": 3, "hsn_sc": "8471", "desc": "Laptop", "uqc": "NOS", "qty": 2, "rt": 18,
       "txval": 110000, "iamt": 19800, "camt": 0, "samt": 0, "csamt": 0}
    ]
  },
  "doc_issue": {"doc_det": [
    {"doc_num": 1, "doc_typ": "Invoices for outward supply", "docs": [
      {"num": 1, "from": "SMG/26-27/0001", "to": "SMG/26-27/0009", "totnum": 9, "cancel": 2, "net_issue": 7}]},
    {"doc_num": 5, "doc_typ": "Credit Note", "docs": [
      {"num": 1, "from": "CN-1", "to": "CN-1", "totnum": 1, "cancel": 0, "net_issue": 1}]}
  ]}
})";
// How the figures above come about (Maharashtra = 27; CGST and SGST are each half the rate):
// b2b, invoice 1: rate 5: rice 1,300 x 2.5 % = 32.50 each; rate 18: soap 450 + delivery 200
//   = 650, x 9 % = 58.50 each; value 1,300 + 65 + 650 + 117 = 2,132.
// b2b, invoice 2 (Karnataka, IGST): 4,050 x 18 % = 729; value 4,779.
// b2cl, invoice 3 (Tamil Nadu, unregistered, 1,29,800 above the 1,00,000 limit of August 2024
//   on): 1,10,000 x 18 % = 19,800 IGST.
// b2cs INTER 24 18 %: invoice 6, 900 x 18 % = 162.
// b2cs INTRA 27 5 %: invoice 4 rice 520 (13.00 each) + invoice 5 rice 157.50 (3.9375 -> 3.94
//   each) = 677.50 and 16.94 each.
// b2cs INTRA 27 18 %: invoice 4 soap 180 (16.20 each) + the draft 7, 90 (8.10 each) = 270 and
//   24.30 each. The cancelled invoice 8 and invoice 10 of April are not there.
// cdnr: 2 soaps = 90, 8.10 each, value 106.20.
// hsn_b2b (registered buyers, credit notes subtracted): rice of invoice 1; soap 10 + 100 - 2 =
//   108, 450 + 4,050 - 90 = 4,410, IGST 729, CGST 40.50 - 8.10 = 32.40; delivery 200 (a
//   service: unit NA, quantity 0).
// hsn_b2c: rice 10 + 3 kg, 520 + 157.50, 13.00 + 3.94; soap 4 + 20 + 2 = 26,
//   180 + 900 + 90 = 1,170, IGST 162, CGST 16.20 + 8.10 = 24.30; laptops of invoice 3.
// doc_issue: numbers 0001 to 0009 (0009 a deleted draft): 9 in all, 0008 and 0009 cancelled,
//   7 issued, which are the seven invoices above; the one credit note.

}  // namespace gstr_month
