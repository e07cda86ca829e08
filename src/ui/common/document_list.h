// The page the invoice list and the purchase list are built on: every document of every
// business, filtered in memory and summed into paid and unpaid.
//
// Top bar: the search field and the page's buttons; filter bar: the period with From and To
// and the business filter; summary: "Paid" + "Unpaid" = "Total"; then "Transactions" over
// one table whose rows a DocumentRowsModel holds (every row read, and the positions of the
// rows shown). A click on a heading other than "Actions" opens its HeadingFilterPopup. The
// rows are read at opening and by reload() (after the page's own changes); the search (after
// 250 ms without a key), the period, the business and the heading filters only filter the rows
// read again.
//
// InvoiceList and PurchaseList give their texts, columns, the positions they read a row by,
// their counting rule, buttons and row actions (DocumentList::Setup).
#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ui {

class EmptyStateNotice;
class PeriodFilter;

// One column of a document list. The Actions column (the first) has no key and no text.
struct DocumentColumn {
    QString key;  // the heading filter's key, such as "Business"
    QString heading;
    int width = 0;
    Qt::Alignment align;
    bool stretches = false;  // takes the table's spare width (and gives way first when narrow)
    // The row's value as shown, which the heading filter matches.
    std::function<QString(const db::Row&)> text;
    // A second text the heading filter matches (an amount's stored form); none when empty.
    std::function<QString(const db::Row&)> also_matches = {};
};

// An amount column: shown with two decimals and thousands separators (stored figures carry
// binary noise such as 13579.846000000001), matched by the heading filter also as stored.
DocumentColumn amount_column(const QString& key, const QString& heading, int width, std::size_t position);

// The rows of a document list: every row read, and which of them are shown, in order.
// Headings carry FILTER_MARK (all but the Actions column).
class DocumentRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    inline static const QString FILTER_MARK = QStringLiteral("  \u25BE");

    DocumentRowsModel(std::vector<DocumentColumn> columns, QObject* parent = nullptr);

    const std::vector<DocumentColumn>& columns() const { return columns_; }
    // Replaces the rows read; none is shown until show_rows.
    void set_rows(db::Rows rows);
    const db::Rows& rows() const { return rows_; }
    // Shows the rows at these positions of rows(), in this order.
    void show_rows(std::vector<std::size_t> positions);
    const db::Row& shown_row(int row) const { return rows_.at(shown_.at(static_cast<std::size_t>(row))); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<DocumentColumn> columns_;
    db::Rows rows_;
    std::vector<std::size_t> shown_;
};

// The column filter pop-up: a borderless 220 x 120 window under the pointer with "Filter: "
// and the key, "Contains", the text field (holding the column's filter, with the focus),
// "Clear" and "Apply". Apply or Return hands the text over, Clear an empty text, and both close
// it; Escape or a click elsewhere closes it without change.
class HeadingFilterPopup : public QFrame {
    Q_OBJECT
public:
    HeadingFilterPopup(QWidget* parent, const QString& key, const QString& text);
    const QString& key() const { return key_; }
    QLineEdit* field() const { return field_; }

signals:
    void chosen(const QString& key, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(const QString& text);

    QString key_;
    QLineEdit* field_;
};

class DocumentList : public QFrame {
    Q_OBJECT
public:
    inline static const QString ALL_FIRMS = QStringLiteral("All Firms");

    // A button of the top bar.
    struct Button {
        QString text;
        const char* name;
        QString style;
        bool plus_icon = false;
        std::function<void()> action;
    };

    // What the two lists say and read differently.
    struct Setup {
        QString object_name;
        QString title, subtitle, empty_text;
        std::vector<DocumentColumn> columns;  // the first is Actions
        std::function<db::Rows()> fetch;
        // Positions in a fetched row.
        std::size_t business_col = 0, party_col = 0, date_col = 0, amount_col = 0, status_col = 0;
        // The document's number as the list shows it; the search matches it too.
        std::function<QString(const db::Row&)> number;
        // A date that is not a real YYYY-MM-DD date is always kept (else compared as text).
        bool keep_unreal_dates = false;
        // Whether a row of this status (upper-cased) counts in the cards at all; the rows
        // counted go to Paid when PAID, else to Unpaid.
        std::function<bool(const QString& status)> counted = [](const QString&) { return true; };
        QStringList action_icons;
        bool multi_select = false;
        std::vector<Button> buttons;  // left to right, right of the search field
    };

    // The table, its model and the rows shown.
    QTableView* table() const { return table_; }
    DocumentRowsModel* model() const { return model_; }
    int shown_count() const { return model_->rowCount(); }
    double paid_total() const { return paid_; }
    double unpaid_total() const { return unpaid_; }
    // The row shown at that position.
    const db::Row& shown_row(int row) const { return model_->shown_row(row); }

    // Reads every document again and shows those the filters keep.
    void reload();
    // Shows the documents read that the filters keep, and their sums.
    void apply_filters();

    QString heading_filter(const QString& key) const;
    // Sets (empty: clears) a column's heading filter and filters again, as the pop-up does.
    void set_heading_filter(const QString& key, const QString& text);
    // Opens the pop-up of a data column at global_pos (closing one still open).
    void open_heading_filter(int column, const QPoint& global_pos);
    HeadingFilterPopup* heading_popup() const { return popup_; }

    static Button add_sale_button(QWidget* page);
    static Button add_purchase_button(QWidget* page);

protected:
    // Builds the page and reads the rows.
    DocumentList(QWidget* parent, Setup setup);
    // A press on icon index of the shown row.
    virtual void row_action(int row, int index) = 0;
    // A double click on the shown row; nothing unless the page says otherwise.
    virtual void row_activated(int row);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_top_bar(QWidget* body);
    void build_filter_bar(QWidget* body);
    void build_summary(QWidget* body);
    void build_table(QWidget* body);
    bool keeps(std::size_t i, const std::optional<std::string>& firm, const QString& search, const std::string& from,
               const std::string& to, const std::vector<std::pair<std::size_t, QString>>& headings) const;
    void update_cards();

    Setup setup_;
    DocumentRowsModel* model_ = nullptr;
    // Lower-cased party names and numbers of the rows read, for the search.
    std::vector<QString> party_lower_, number_lower_;
    std::map<QString, QString> heading_filters_;
    QPointer<HeadingFilterPopup> popup_;
    QPoint header_press_;
    double paid_ = 0, unpaid_ = 0;

    QLineEdit* search_ = nullptr;
    PeriodFilter* period_ = nullptr;
    QComboBox* business_filter_ = nullptr;
    QLabel* paid_label_ = nullptr;
    QLabel* unpaid_label_ = nullptr;
    QLabel* total_label_ = nullptr;
    QTableView* table_ = nullptr;
    EmptyStateNotice* empty_ = nullptr;
};

}  // namespace ui
