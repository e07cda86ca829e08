// The parties page: customers and vendors, with the names first met on invoices and
// purchases synchronised into parties before every listing.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class EmptyStateNotice;

class PartyMaster : public QFrame {
    Q_OBJECT
public:
    explicit PartyMaster(QWidget* parent = nullptr);

    // The buttons.
    void save();
    void sync();
    void delete_party();
    // Double click on a row: opens the party in the form.
    void open_row(int row);
    // Synchronises, then lists the parties of the filter's type that match the search text.
    void list_parties();
    // The same listing from the stored parties, without synchronising: what a search keystroke
    // runs, so typing never re-reads every document.
    void show_parties();

    std::optional<std::int64_t> opened_id() const { return party_id_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clear_form();
    void fit_columns();

    std::optional<std::int64_t> party_id_;
    // The listed parties' state codes (the table does not show them).
    std::map<std::int64_t, QString> state_codes_;

    QComboBox* type_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* gstin_ = nullptr;
    QComboBox* state_ = nullptr;  // the GSTIN's state, else chosen
    QLineEdit* credit_limit_ = nullptr;
    QComboBox* filter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTableWidget* table_ = nullptr;
    EmptyStateNotice* empty_notice_ = nullptr;
};

}  // namespace ui
