// The home page: the period's sales, expenses, purchases, receivables and payables, the
// stock, cash and bank figures, the backup status and the latest invoices, with the search
// over them, the global search window, quick buttons and the privacy screen.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "ui/common/list_patterns.h"
#include "ui/reports/global_search.h"
#include "ui/reports/privacy_screen.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTableWidget;
class QVBoxLayout;

namespace ui {

class EmptyStateNotice;
class MetricCard;

// The dashboard's periods for today and a financial year starting on fy_day of fy_month:
// "This Year" from the start of the financial year containing today, "This Quarter" from
// the start of its quarter containing today (both up to today); "This Month" and
// "Last Month" by the calendar; nullopt for "Custom".
std::optional<DateRange> dashboard_period(const QString& preset, const QDate& today, int fy_month = 4,
                                          int fy_day = 1);

class Dashboard : public QFrame {
    Q_OBJECT
public:
    explicit Dashboard(QWidget* parent = nullptr);
    ~Dashboard() override;

    // Reads every figure again for the period and business chosen.
    // Reads the figures and shows them (on the GUI thread: the page waits for its reads).
    void refresh();
    // The figures of the opening are still being read (on the navigator's background work, so
    // that the page paints and the window answers at once); a refresh meanwhile takes over
    // from them. Outside a navigator the opening reads them at once.
    bool loading() const { return loading_; }
    // What one refresh reads.
    struct Figures;
    // Shows the kept latest invoices that match the search box's text.
    void filter_recent();
    // Opens the global search window with the search box's text.
    void open_global_search();
    // The receivables ("You'll Receive") and payables ("You'll Pay") windows.
    void open_receivables();
    void open_payables();

    // The business chosen; none for "All Businesses".
    std::optional<std::int64_t> business_id() const;
    PeriodFilter* period() const { return period_; }
    GlobalSearch* global_search() const { return global_search_; }
    PrivacyScreen* privacy_screen() const { return privacy_screen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Business {
        std::int64_t id;
        QString name;
        int fy_month;
        int fy_day;
    };
    const Business* chosen_business() const;
    void load_opening_figures();
    void apply(const Figures& f);
    void build_left(QWidget* column);
    void build_right(QWidget* column);
    void show_bank_lines(const std::vector<std::pair<QString, double>>& lines);
    void show_low_stocks(const db::Rows& rows);
    void show_backup_status();
    void set_privacy(bool on);
    void open_list_window(const QString& title, const QString& party_heading, const db::Rows& rows);

    std::vector<Business> businesses_;
    db::Rows recent_;

    QLineEdit* search_ = nullptr;
    QComboBox* business_ = nullptr;
    PeriodFilter* period_ = nullptr;
    MetricCard* sale_ = nullptr;
    MetricCard* expenses_ = nullptr;
    MetricCard* receive_ = nullptr;
    MetricCard* pay_ = nullptr;
    MetricCard* purchase_ = nullptr;
    QTableWidget* recent_table_ = nullptr;
    EmptyStateNotice* recent_empty_ = nullptr;
    QScrollArea* right_scroll_ = nullptr;
    QCheckBox* privacy_ = nullptr;
    QLabel* stock_value_ = nullptr;
    QVBoxLayout* low_stocks_ = nullptr;
    QLabel* cash_in_hand_ = nullptr;
    QVBoxLayout* bank_lines_ = nullptr;
    QLabel* backup_status_ = nullptr;
    QLabel* backup_schedule_ = nullptr;
    QLabel* backup_due_ = nullptr;
    QPointer<PrivacyScreen> privacy_screen_;
    QPointer<GlobalSearch> global_search_;
    std::uint64_t generation_ = 0;  // of the latest read; an older one's figures are dropped
    bool loading_ = false;
};

}  // namespace ui
