// The GSTR-3B summary as shown and exported: its two tables as texts, the lines that meet
// the GST reports page's figures, and the spreadsheet and A4 PDF.
#pragma once

#include <string>
#include <vector>

#include "utils/gstr3b.h"

namespace utils::gstr {

struct Gstr3bReport {
    std::string business_name;
    std::string gstin;
    Period period;
    Gstr3b figures;
};

struct TextTable {
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
};

// Table 3.1: "Nature of supplies", "Taxable value", "IGST", "CGST", "SGST", "Cess".
TextTable outward_table(const Gstr3b& r);
// Table 4: "Details", "IGST", "CGST", "SGST", "Cess".
TextTable itc_table(const Gstr3b& r);
// How table 3.1 (a) meets the GST summary: paid invoices, the paise of rounding item by item,
// unpaid invoices, credit notes.
std::vector<std::string> outward_reconciliation(const Gstr3b& r);
// "2026-05-01 to 2026-05-31".
std::string period_text(const Period& p);

// One sheet "GSTR-3B": a first row with the business, GSTIN and period, both tables with their amounts as
// numbers, and the reconciliation lines. Throws xlsx::XlsxError when it cannot write.
void write_gstr3b_xlsx(const Gstr3bReport& report, const std::string& path);
// The same on an A4 page; throws ReportPdfError when it cannot write.
void write_gstr3b_pdf(const Gstr3bReport& report, const std::string& path);

}  // namespace utils::gstr
