// The balance sheet of one business on an as-of date within a financial year: four asset
// lines, two liability lines, their totals and the equity as their difference (a summary of
// store figures, not a double-entry statement); its shown lines and its spreadsheet and PDF
// exports. A sheet keeps the business and dates it was computed for, and its exports write
// exactly those beside its figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/masters.h"

namespace utils {

struct BalanceSheetQuery {
    std::optional<std::int64_t> business_id;  // none or 0: every business
    std::string business_name;
    std::string fy_start;  // the financial year's dates, YYYY-MM-DD
    std::string fy_end;
    std::string as_of;
};

struct BalanceSheetFigures {
    BalanceSheetQuery query;
    double cash_in_hand = 0;  // net cash movement from the year's start to the as-of date
    double bank_balance = 0;  // opening balances and every bank movement up to the as-of date
    double receivables = 0;   // unpaid invoices from the year's start to the as-of date
    double stock_value = 0;   // stock on hand now
    double payables = 0;      // pending purchases from the year's start to the as-of date
    double loans = 0;         // loan balances at the as-of date

    double total_assets() const { return cash_in_hand + bank_balance + receivables + stock_value; }
    double total_liabilities() const { return payables + loans; }
    double equity() const { return total_assets() - total_liabilities(); }
};

BalanceSheetFigures compute_balance_sheet(const BalanceSheetQuery& query);

// One line as shown: the spreadsheet's caption and the page's text ("Cash In Hand: Rs. 700.00").
struct BalanceSheetLine {
    std::string caption;
    std::string text;
};
// The nine lines in order: cash in hand, bank balance, receivables, stock value, total
// assets, payables, loans, total liabilities, equity.
std::vector<BalanceSheetLine> balance_sheet_lines(const BalanceSheetFigures& f);
// Start + " to " + end.
std::string fy_range_text(const std::string& start, const std::string& end);

// The financial years the balance sheet offers for a business, newest first: its stored
// years, or when it has none the year containing today by the business's start month and
// day, which is then stored (a failure to store it is ignored). Without a business the
// computed year (1 April start) is offered and nothing is stored.
std::vector<db::FinancialYear> balance_sheet_years(std::optional<std::int64_t> business_id, int fy_start_month,
                                                   int fy_start_day, const db::Date& today);

// One sheet "Balance Sheet"; throws xlsx::XlsxError when it cannot write.
void write_balance_sheet_xlsx(const BalanceSheetFigures& f, const std::string& path);
// The A4 report; throws ReportPdfError.
void write_balance_sheet_pdf(const BalanceSheetFigures& f, const std::string& path);

}  // namespace utils
