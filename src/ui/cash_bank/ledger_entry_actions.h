// The edit and delete actions on a ledger entry, by its source, shared by the cash ledger and
// the bank ledger: draft invoices open in the invoice form or are deleted, pending purchases
// can be deleted while their stock is untouched, expenses are edited in a pop-up or deleted;
// every other entry, and every paid document, is refused with a message.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace ui {

class LedgerTable;

class LedgerEntryActions : public QObject {
    Q_OBJECT
public:
    // Runs on the table's edit and delete requests; page hosts the messages and pop-ups;
    // changed runs after an entry was changed or deleted.
    LedgerEntryActions(QWidget* page, LedgerTable* table, std::function<void()> changed);

    void edit(const QString& source, std::int64_t ref_id);
    void remove(const QString& source, std::int64_t ref_id);

private:
    QWidget* page_;
    std::function<void()> changed_;
};

}  // namespace ui
