// The bank accounts page: the accounts of every business (at most two each) with their add,
// edit and delete, and under them the bank ledger, every "Online" movement of all accounts
// or of one between two dates, with the bank balance at the end date and the same entry
// actions as the cash ledger.
#pragma once

#include <QFrame>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "db/connection.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

namespace ui {

class EmptyStateNotice;
class LedgerEntryActions;
class LedgerTable;

class BankAccounts : public QFrame {
    Q_OBJECT
public:
    explicit BankAccounts(QWidget* parent = nullptr);

    // Reads the accounts, fills their table and rebuilds the account filter.
    void load_accounts();
    // Reads the filtered bank entries and the balance line.
    void load_ledger();
    // The account pop-up, for a new account or the account listed in a row of the table.
    void add_account();
    void edit_account(int row);
    void delete_account(int row);

private:
    void reload();
    std::optional<std::int64_t> filter_account() const;

    std::vector<db::Row> accounts_;  // the rows of the accounts table, in its order
    std::unordered_map<std::int64_t, QString> labels_;
    std::vector<std::int64_t> filter_ids_;  // the filter's accounts after "All Accounts"

    QTableWidget* accounts_table_ = nullptr;
    EmptyStateNotice* accounts_empty_ = nullptr;
    QComboBox* filter_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QLabel* balance_ = nullptr;
    LedgerTable* ledger_ = nullptr;
    EmptyStateNotice* ledger_empty_ = nullptr;
    LedgerEntryActions* actions_ = nullptr;
};

}  // namespace ui
