// The balance sheet page: for one business, a financial year and an as-of date, the four
// asset lines, the two liability lines, their totals and the equity, with their spreadsheet
// and PDF exports. The exports write the business, dates and figures of the last refresh.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "db/masters.h"
#include "utils/balance_sheet_report.h"

class QComboBox;
class QLabel;

namespace ui {

class BusinessPicker;
class DateField;

class BalanceSheet : public QFrame {
    Q_OBJECT
public:
    explicit BalanceSheet(QWidget* parent = nullptr);

    // Reads the figures for the chosen business and year up to the as-of date as it stands.
    void refresh();
    void export_excel();
    void export_pdf();

    // The figures on show and what they were computed for; none before the first refresh.
    const std::optional<utils::BalanceSheetFigures>& shown() const { return shown_; }

private:
    void choose_business();
    void load_years();
    void choose_year();
    // The chosen business's financial-year start (month, day), 1 April when unknown.
    std::pair<int, int> fy_start() const;
    // The year the next refresh uses: the chosen option, else the year containing the as-of date.
    db::FinancialYear current_year() const;
    void show_figures(const utils::BalanceSheetFigures& f);

    BusinessPicker* business_ = nullptr;
    QComboBox* year_ = nullptr;
    DateField* as_of_ = nullptr;
    QLabel* fy_range_ = nullptr;
    std::vector<QLabel*> lines_;
    std::map<std::int64_t, std::pair<int, int>> fy_starts_;
    std::vector<db::FinancialYear> years_;
    std::optional<utils::BalanceSheetFigures> shown_;
};

}  // namespace ui
