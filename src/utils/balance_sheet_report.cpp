// Balance sheet: figures from the money and ledger queries, the financial-year options and
// the two exports.
#include "utils/balance_sheet_report.h"

#include <QString>

#include "db/ledger.h"
#include "db/money.h"
#include "utils/format.h"
#include "utils/report_pdf.h"
#include "utils/xlsx.h"

namespace utils {

namespace {
std::string rs(double v) { return "Rs. " + format_amount(v); }
}  // namespace

// The dates are not checked against each other here. fy_end and business_name take no part in the
// sums; they travel in f.query so that the exports can print them. The stock query takes no date,
// so a sheet for a past as_of still combines today's stock with that day's bank and loan balances.
BalanceSheetFigures compute_balance_sheet(const BalanceSheetQuery& query) {
    // No id and an id of 0 both become nullopt, so the queries below see a single form of "every
    // business"; an id of 7 passes through as 7. f.query keeps the id as it was given.
    const auto business = query.business_id.value_or(0) ? query.business_id : std::nullopt;
    BalanceSheetFigures f;
    f.query = query;
    f.cash_in_hand = db::fetch_cash_in_hand(query.fy_start, query.as_of, business);
    f.bank_balance = db::fetch_bank_balances(query.as_of, business).listed_total();
    f.receivables = db::fetch_receivables_total(query.fy_start, query.as_of, business);
    f.stock_value = db::fetch_stock_value(business);
    f.payables = db::fetch_payables_total(query.fy_start, query.as_of, business);
    f.loans = db::fetch_loan_balance_total(query.as_of, business);
    return f;
}

std::vector<BalanceSheetLine> balance_sheet_lines(const BalanceSheetFigures& f) {
    // The spreadsheet export finds its groups by position in this list, so adding or moving a line
    // means changing the indexes there too.
    return {
        {"Cash In Hand", "Cash In Hand: " + rs(f.cash_in_hand)},
        {"Bank Balance", "Bank Balance: " + rs(f.bank_balance)},
        {"Receivables", "Receivables: " + rs(f.receivables)},
        {"Stock Value", "Stock Value: " + rs(f.stock_value)},
        {"Total Assets", "Total Assets: " + rs(f.total_assets())},
        {"Payables", "Payables: " + rs(f.payables)},
        {"Loans", "Loans: " + rs(f.loans)},
        {"Total Liabilities", "Total Liabilities: " + rs(f.total_liabilities())},
        {"Equity", "Equity (Assets - Liabilities): " + rs(f.equity())},
    };
}

std::string fy_range_text(const std::string& start, const std::string& end) { return start + " to " + end; }

std::vector<db::FinancialYear> balance_sheet_years(std::optional<std::int64_t> business_id, int fy_start_month,
                                                   int fy_start_day, const db::Date& today) {
    namespace col = db::financial_year_col;
    std::vector<db::FinancialYear> years;
    if (business_id.value_or(0)) {
        // This read is outside the try below, so an exception from it reaches the caller, unlike
        // one from storing a year.
        for (const db::Row& r : db::fetch_financial_years(*business_id))
            years.push_back({r[col::LABEL].to_text(), r[col::START_DATE].to_text(), r[col::END_DATE].to_text()});
        // Stored years are returned as they are, even when none of them contains today.
        if (!years.empty()) return years;
        const db::FinancialYear fy = db::financial_year_for(today, fy_start_month, fy_start_day);
        try {
            db::add_financial_year(*business_id, fy.label, fy.start_date, fy.end_date);
        } catch (const std::exception&) {
            // The year is still offered; it is stored again on a later opening.
        }
        return {fy};
    }
    // The start month and day passed in are ignored here, as they belong to a single business.
    return {db::financial_year_for(today, 4, 1)};
}

void write_balance_sheet_xlsx(const BalanceSheetFigures& f, const std::string& path) {
    using xlsx::WriteRow;
    const auto lines = balance_sheet_lines(f);
    xlsx::SheetData sheet;
    sheet.name = "Balance Sheet";
    sheet.column_widths = {18, 50};
    sheet.rows = {
        WriteRow{std::string("Business"), f.query.business_name},
        WriteRow{std::string("As Of"), f.query.as_of},
        WriteRow{std::string("Financial Year"), fy_range_text(f.query.fy_start, f.query.fy_end)},
    };
    // Assets, liabilities and equity, an empty row before each group.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Index 0 is cash in hand, 5 is payables and 8 is equity. After the three heading rows,
        // row 4 is empty, assets fill rows 5 to 9, liabilities 11 to 13, and equity is row 15.
        if (i == 0 || i == 5 || i == 8) sheet.rows.emplace_back();
        // The second cell is the whole text, such as "Cash In Hand: Rs. 700.00", not a number a
        // formula could add up.
        sheet.rows.push_back(WriteRow{lines[i].caption, lines[i].text});
    }
    xlsx::write_workbook(path, {sheet});
}

void write_balance_sheet_pdf(const BalanceSheetFigures& f, const std::string& path) {
    // fromStdString reads the bytes as UTF-8, so names must arrive in that encoding.
    const auto u = [](const std::string& s) { return QString::fromStdString(s); };
    ReportPdf pdf(path, QStringLiteral("Balance Sheet"));
    report_header(pdf, QStringLiteral("Balance Sheet"),
                  {"Business: " + u(f.query.business_name), "As Of: " + u(f.query.as_of),
                   "Financial Year: " + u(fy_range_text(f.query.fy_start, f.query.fy_end))});
    // Only the text is printed, since it already begins with the caption.
    for (const auto& line : balance_sheet_lines(f)) pdf.line(u(line.text), 14);
    pdf.finish();
}

}  // namespace utils
