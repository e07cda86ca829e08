// Balance sheet page: business, financial year and as-of filters, the asset, liability and
// equity cards, and the exports of the last refresh.
#include "ui/reports/balance_sheet.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/kit.h"
#include "ui/reports/report_parts.h"

namespace ui {

namespace {

// The nine lines in the order of utils::balance_sheet_lines, with the card each sits on.
enum class Card { Assets, Liabilities, Summary };
// Describes one figure's label: the name given to it, the card that holds it and whether it is
// bold. The text is not here, as show_figures fills it in later.
struct LineLayout {
    const char* name;
    Card card;
    bool bold;
};
// Texts are matched to labels by position alone and the names are never compared, so a row moved
// here without the same move in balance_sheet_lines would show figures in the wrong place.
constexpr LineLayout LINES[] = {
    {"cash_in_hand", Card::Assets, false},      {"bank_balance", Card::Assets, false},
    {"receivables", Card::Assets, false},       {"stock_value", Card::Assets, false},
    {"total_assets", Card::Assets, true},       {"payables", Card::Liabilities, false},
    {"loans", Card::Liabilities, false},        {"total_liabilities", Card::Liabilities, true},
    {"equity", Card::Summary, true},
};

}  // namespace

// Builds the filters and cards, connects them, and ends by choosing the loaded business, which
// fills the years and computes the first figures. The labels must therefore exist before that last
// call.
BalanceSheet::BalanceSheet(QWidget* parent) : QFrame(parent) {
    setObjectName("BalanceSheet");
    const ReportFrame frame = report_page(this, "Balance Sheet", "Assets, liabilities, and equity as of a selected date");
    QFrame* body = frame.body;
    QWidget* fields = frame.fields;
    QGridLayout* grid = frame.grid;
    business_ = new BusinessPicker(fields);
    year_ = combo(fields, "financial_year", false);
    as_of_ = new DateField(fields, today());
    as_of_->setObjectName("as_of");
    fy_range_ = card_label(fields, "fy_range", 10, false);
    kivo_field(fields, "Business", business_->box(), 0, 0);
    kivo_field(fields, "Financial Year", year_, 0, 2);
    kivo_field(fields, "As Of", as_of_, 0, 4);
    kivo_field(fields, "FY Range", fy_range_, 1, 0);
    const ReportButtons buttons = report_buttons(fields);
    grid->addLayout(buttons.row, 1, 2, 1, 4);

    // Assets and liabilities side by side, the equity under them.
    auto* pair = new QWidget(body);
    auto* sides = new QHBoxLayout(pair);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(0);
    pack(body, pair);
    QFrame* assets = kivo_card(pair);
    QFrame* liabilities = kivo_card(pair);
    QFrame* summary = kivo_card(body);
    report_card_title(assets, "Assets");
    report_card_title(liabilities, "Liabilities");
    for (const LineLayout& l : LINES) {
        QFrame* card = l.card == Card::Assets ? assets : l.card == Card::Liabilities ? liabilities : summary;
        QLabel* line = card_label(card, l.name, 11, l.bold);
        if (l.card != Card::Summary) line->setContentsMargins(0, 6, 0, 0);  // below the card's title
        card->layout()->addWidget(line);
        // Kept in the order of LINES across all three cards, which lets show_figures address them
        // by index.
        lines_.push_back(line);
    }
    static_cast<QVBoxLayout*>(liabilities->layout())->addStretch(1);
    if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) box->addStretch(1);

    // The activated signal comes only from a choice by the user, not from changes made in code.
    // Refilling the year box in load_years therefore starts no refresh, and choose_business has to
    // call choose_year itself.
    connect(business_->box(), &QComboBox::activated, this, [this] { choose_business(); });
    connect(year_, &QComboBox::activated, this, [this] { choose_year(); });
    connect(buttons.refresh, &QPushButton::clicked, this, &BalanceSheet::refresh);
    connect(buttons.excel, &QPushButton::clicked, this, &BalanceSheet::export_excel);
    connect(buttons.pdf, &QPushButton::clicked, this, &BalanceSheet::export_pdf);

    namespace bc = db::business_col;
    // Must be filled before choose_business, which reads it through fy_start. A business without a
    // stored month or day gets 4 and 1, the first of April.
    for (const db::Row& r : db::fetch_businesses())
        fy_starts_[r[bc::ID].to_int()] = {static_cast<int>(r[bc::FY_START_MONTH].to_int(4)),
                                          static_cast<int>(r[bc::FY_START_DAY].to_int(1))};
    business_->load();
    choose_business();
}

// Returns month and day. Without a chosen business, or with one missing from the map, it falls
// back to the first of April.
std::pair<int, int> BalanceSheet::fy_start() const {
    const auto id = business_->business_id();
    const auto it = id ? fy_starts_.find(*id) : fy_starts_.end();
    return it == fy_starts_.end() ? std::pair{4, 1} : it->second;
}

// The order matters: choose_year reads the index that load_years has just set, and then refreshes.
void BalanceSheet::choose_business() {
    load_years();
    choose_year();
}

void BalanceSheet::load_years() {
    const auto [month, day] = fy_start();
    // The entries of years_ and of the combo box run in parallel, so an index into one is valid
    // for the other. Both are replaced together here.
    years_ = utils::balance_sheet_years(business_->business_id(), month, day, today_date());
    year_->clear();
    for (const auto& y : years_) year_->addItem(q(y.label));
    year_->setCurrentIndex(years_.empty() ? -1 : 0);
}

// Moves the As Of date to the end of the chosen year, replacing a date typed earlier. When no year
// is selected the date stays as it is, and the refresh still runs.
void BalanceSheet::choose_year() {
    const int i = year_->currentIndex();
    if (i >= 0 && i < static_cast<int>(years_.size())) {
        const auto& y = years_[static_cast<std::size_t>(i)];
        as_of_->setDate(QDate::fromString(q(y.end_date), "yyyy-MM-dd"));
        fy_range_->setText(q(utils::fy_range_text(y.start_date, y.end_date)));
    }
    refresh();
}

// Prefers the year selected in the box. Without one it derives the year from the As Of date and
// the business's start day, and uses today when that date cannot be read.
db::FinancialYear BalanceSheet::current_year() const {
    const int i = year_->currentIndex();
    if (i >= 0 && i < static_cast<int>(years_.size())) return years_[static_cast<std::size_t>(i)];
    const auto [month, day] = fy_start();
    const auto as_of = db::parse_date(s(as_of_->text().trimmed()));
    return db::financial_year_for(as_of ? *as_of : today_date(), month, day);
}

// The year range is updated before the date is checked. With an invalid date the user gets a
// warning, while the figures on the cards and those kept for export stay as the last successful
// refresh left them.
void BalanceSheet::refresh() {
    const db::FinancialYear year = current_year();
    fy_range_->setText(q(utils::fy_range_text(year.start_date, year.end_date)));
    const QString as_of = as_of_->text().trimmed();
    if (!db::is_valid_date(s(as_of))) {
        show_warning("Invalid Date", "Enter the As Of date as YYYY-MM-DD.", this);
        return;
    }
    show_figures(utils::compute_balance_sheet(
        {business_->business_id(), s(business_->business_name()), year.start_date, year.end_date, s(as_of)}));
}

void BalanceSheet::show_figures(const utils::BalanceSheetFigures& f) {
    const auto lines = utils::balance_sheet_lines(f);
    // Stops at the shorter of the two lists, so a differing number of lines cannot read past the
    // end.
    for (std::size_t i = 0; i < lines.size() && i < lines_.size(); ++i) lines_[i]->setText(q(lines[i].text));
    // Remembered together with their query, so the exports need neither the filters nor a new
    // calculation.
    shown_ = f;
}

// Exports what the last refresh showed, even if the filters have been changed since, and does
// nothing before there are figures. The file name takes its date from the figures too: as of
// 2024-03-31 it suggests Balance_Sheet_2024-03-31.
void BalanceSheet::export_excel() {
    if (!shown_) return;
    // A local copy, so the writer's figures stay the same even if shown_ is replaced while the
    // export is under way.
    const utils::BalanceSheetFigures f = *shown_;
    export_report_file(this, ReportFile::Excel, "Save Balance Sheet", "Balance_Sheet_" + q(f.query.as_of),
                       [&](const std::string& path) { utils::write_balance_sheet_xlsx(f, path); });
}

// Works from the same remembered figures as the Excel export, so both files agree unless a refresh
// comes between them.
void BalanceSheet::export_pdf() {
    if (!shown_) return;
    const utils::BalanceSheetFigures f = *shown_;
    export_report_file(this, ReportFile::Pdf, "Save Balance Sheet PDF", "Balance_Sheet_" + q(f.query.as_of),
                       [&](const std::string& path) { utils::write_balance_sheet_pdf(f, path); });
}

}  // namespace ui
