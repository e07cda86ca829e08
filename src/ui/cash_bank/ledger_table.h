// The ledger table the cash ledger and the bank ledger share: an "Actions" cell with the
// pencil and trash drawn at its left, then the entry's source, reference, business, date,
// the amount split into Debit (money out) and Credit (money in), its payment mode and, in
// the bank ledger, the account's label.
#pragma once

#include <QString>
#include <QTableWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "db/connection.h"
#include "ui/common/list_patterns.h"

class QLabel;

namespace ui {

// The two actions of an "Actions" cell: a press less than ACTION_EDIT_REGION pixels from
// the cell's left edge edits, any other press in the cell deletes.
enum EntryAction { EDIT_ACTION = 0, DELETE_ACTION = 1 };

// Makes column 0 of view an edit/delete cell: pencil.png and trash.png drawn at the cell's
// left, so the pencil lies in the edit region; presses run on_action(row, EntryAction) once
// the press has selected the row, with or without the icon files.
void install_edit_delete_column(QAbstractItemView* view, std::function<void(int row, int action)> on_action);

// The bold balance line over a ledger table (object name "balance"), shown as plain text.
QLabel* ledger_balance_label(QWidget* parent);

class LedgerTable : public QTableWidget {
    Q_OBJECT
public:
    enum Column { ACTIONS, SOURCE, REF, BUSINESS, DATE, DEBIT, CREDIT, MODE, ACCOUNT };

    // with_account adds the "Account" column; visible_rows sets the height.
    LedgerTable(QWidget* parent, bool with_account, int visible_rows);

    // Replaces the rows by the entries (rows of the ledger layout) in their order; the
    // account column shows account_label(entry) when given.
    void set_entries(const db::Rows& entries, const std::function<QString(const db::Row&)>& account_label = {});

    // The clicked row's entry.
    QString source_at(int row) const;
    std::int64_t ref_at(int row) const;

signals:
    void edit_requested(const QString& source, std::int64_t ref_id);
    void delete_requested(const QString& source, std::int64_t ref_id);

private:
    std::vector<TableColumn> columns() const;

    bool with_account_;
};

}  // namespace ui
