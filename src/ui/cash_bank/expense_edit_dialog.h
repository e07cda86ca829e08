// The "Edit Expense" pop-up the cash and bank ledgers open on an expense entry.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <vector>

#include "db/connection.h"
#include "ui/common/list_patterns.h"

class QComboBox;
class QLineEdit;

namespace ui {

class DateField;

// A modal window (520 x 320) with the expense's category, date, amount, payee, payment mode,
// loan account (every loan of every business; usable only for "Loan") and note. "Save" checks
// the amount and the loan account, writes the expense (its business never changes) and
// accepts. The bank account stays the expense's own while the mode is "Online" and is
// dropped for any other mode.
class ExpenseEditDialog : public QDialog {
    Q_OBJECT
public:
    // The pop-up for the expense, opened (window-modal, deleted when closed); nullptr and
    // nothing opened when the expense is not found.
    static ExpenseEditDialog* open_for(QWidget* parent, std::int64_t expense_id);

    ExpenseEditDialog(QWidget* parent, const db::Row& expense);

    void save();

private:
    void on_mode();

    std::int64_t expense_id_;
    std::optional<std::int64_t> bank_account_id_;
    std::vector<std::int64_t> category_ids_;
    std::vector<AccountChoice> loans_;
    QComboBox* category_;
    DateField* date_;
    QLineEdit* amount_;
    QLineEdit* payee_;
    QComboBox* mode_;
    QComboBox* loan_;
    QLineEdit* note_;
};

}  // namespace ui
