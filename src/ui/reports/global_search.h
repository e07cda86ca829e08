// The global search window: invoices, parties and products matching a query, opened from
// the dashboard's search box.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QLineEdit;
class QTableView;

namespace ui {

class SearchRowsModel;

class GlobalSearch : public QWidget {
    Q_OBJECT
public:
    // A window of its own in front of the main window, not modal, owned by main_window so it
    // stays open when the page that opened it is left. business: the name of the business
    // whose invoices and products are searched; none for all businesses. Reads the store once
    // and shows what matches query.
    GlobalSearch(QWidget* main_window, const QString& query, const std::optional<QString>& business);
    ~GlobalSearch() override;

    // Reads the invoices, parties and products again, then searches.
    void reload();
    // Shows the rows read last that match the box's text (all rows for an empty text): a row
    // matches when the lower-cased text is part of its lower-cased searched values joined by
    // blanks.
    void search();
    // Puts text into the box and searches.
    void set_query(const QString& text);

    QTableView* invoices() const { return invoice_view_; }
    QTableView* parties() const { return party_view_; }
    QTableView* products() const { return product_view_; }
    // The invoice id of a row shown in the invoices table.
    std::int64_t invoice_id_at(int row) const;
    // Opens the invoice view window for a row shown in the invoices table; it belongs to this
    // window. A double click on the row does the same.
    void open_invoice(int row);

private:
    std::optional<QString> business_;
    QLineEdit* box_ = nullptr;
    QTableView* invoice_view_ = nullptr;
    QTableView* party_view_ = nullptr;
    QTableView* product_view_ = nullptr;
    SearchRowsModel* invoice_rows_ = nullptr;
    SearchRowsModel* party_rows_ = nullptr;
    SearchRowsModel* product_rows_ = nullptr;
};

}  // namespace ui
