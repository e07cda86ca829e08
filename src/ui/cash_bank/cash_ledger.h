// The cash ledger page: every cash movement of every business between two dates, split into
// Debit and Credit, the cash in hand at the end date, the cash adjustment pop-up, and the
// edit and delete actions on entries at their source.
#pragma once

#include <QFrame>

class QDateEdit;
class QLabel;

namespace ui {

class EmptyStateNotice;
class LedgerEntryActions;
class LedgerTable;

class CashLedger : public QFrame {
    Q_OBJECT
public:
    explicit CashLedger(QWidget* parent = nullptr);

    // Reads the range's cash entries and the cash in hand at the To date.
    void load();
    // Opens the adjustment pop-up; the page reloads when it saves.
    void adjust_cash();

private:
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QLabel* balance_ = nullptr;
    LedgerTable* table_ = nullptr;
    EmptyStateNotice* empty_notice_ = nullptr;
    LedgerEntryActions* actions_ = nullptr;
};

}  // namespace ui
