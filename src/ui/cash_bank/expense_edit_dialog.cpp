// The expense edit pop-up of the ledgers.
#include "ui/cash_bank/expense_edit_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/money.h"
#include "ui/cash_bank/entry_checks.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

// The expense is found by walking the full expense list. The row belongs to that list, which ends
// with the loop, so the constructor copies what it needs into members and widgets and keeps no
// reference to it.
ExpenseEditDialog* ExpenseEditDialog::open_for(QWidget* parent, std::int64_t expense_id) {
    for (const db::Row& e : db::fetch_expenses()) {
        if (e[db::expense_col::ID].to_int() != expense_id) continue;
        auto* dialog = new ExpenseEditDialog(parent, e);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        return dialog;
    }
    return nullptr;
}

ExpenseEditDialog::ExpenseEditDialog(QWidget* parent, const db::Row& e) : QDialog(parent) {
    namespace col = db::expense_col;
    setObjectName("expense_edit_dialog");
    setWindowTitle("Edit Expense");
    setModal(true);
    resize(520, 320);
    expense_id_ = e[col::ID].to_int();
    bank_account_id_ = e[col::BANK_ACCOUNT_ID].opt_int();

    QFrame* card = popup_card(this, {16, 12, 16, 12});
    auto* col_layout = static_cast<QVBoxLayout*>(card->layout());
    auto* fields = new QWidget(card);
    col_layout->addWidget(fields);

    category_ = combo(fields, "category", false);
    for (const db::Row& c : db::fetch_expense_categories()) {
        // category_ids_ runs parallel to the combo: entry i holds the id of combo row i. save()
        // relies on this, so the combo must not be sorted or given extra rows.
        category_ids_.push_back(c[db::expense_category_col::ID].to_int());
        category_->addItem(q(c[db::expense_category_col::NAME]));
    }
    category_->setCurrentText(q(e[col::CATEGORY_NAME]));
    // A stored date that can't be read opens as today, and saving then writes the date shown.
    const QDate stored = QDate::fromString(q(e[col::EXPENSE_DATE]), "yyyy-MM-dd");
    date_ = new DateField(fields, stored.isValid() ? stored : today());
    date_->setObjectName("expense_date");
    amount_ = line_edit(fields, "amount");
    amount_->setText(q(utils::format_decimal(e[col::AMOUNT].to_double())));
    payee_ = line_edit(fields, "payee");
    payee_->setText(q(e[col::PAYEE]));
    mode_ = combo(fields, "payment_mode", false);
    mode_->addItems(EXPENSE_PAYMENT_MODES);
    const QString stored_mode = q(e[col::PAYMENT_MODE]);
    // A stored mode that is not among the choices is shown as Cash, and Cash is what a save then
    // writes.
    mode_->setCurrentText(mode_->findText(stored_mode) >= 0 ? stored_mode : QStringLiteral("Cash"));
    loan_ = combo(fields, "loan_account", false);
    loans_ = loan_account_choices(db::fetch_loan_accounts());
    // The blank first row stands for no loan and shifts the others by one: row i + 1 shows
    // loans_[i]. With loan ids 4 and 9 and a stored 9, the match is at i = 1 and row 2 is
    // selected. The currentIndex() == 0 test keeps the first match if an id occurs twice.
    loan_->addItem(QString());
    const auto loan_id = e[col::LOAN_ACCOUNT_ID].opt_int();
    for (size_t i = 0; i < loans_.size(); ++i) {
        loan_->addItem(loans_[i].label);
        if (loan_id && loans_[i].id == *loan_id && loan_->currentIndex() == 0) loan_->setCurrentIndex(int(i) + 1);
    }
    note_ = line_edit(fields, "note");
    note_->setText(q(e[col::NOTE]));

    kivo_field(fields, "Category", category_, 0, 0);
    kivo_field(fields, "Date", date_, 0, 2);
    kivo_field(fields, "Amount", amount_, 1, 0);
    kivo_field(fields, "Payee", payee_, 1, 2);
    kivo_field(fields, "Mode", mode_, 2, 0);
    kivo_field(fields, "Loan Account", loan_, 2, 2);
    // The note takes the whole row.
    kivo_field(fields, "Note", nullptr, 3, 0);
    auto* note_cell = new QHBoxLayout;
    note_cell->setContentsMargins(0, 8, 20, 8);
    note_cell->addWidget(note_);
    static_cast<QGridLayout*>(fields->layout())->addLayout(note_cell, 3, 1, 1, 3);
    col_layout->addStretch(1);
    auto* save_b = popup_button(card, "Save", "save");

    // Called once by hand because the signal is not connected yet; without it the loan box would
    // stay enabled for an expense that opens in another mode.
    on_mode();
    connect(mode_, &QComboBox::currentTextChanged, this, [this] { on_mode(); });
    connect(save_b, &QPushButton::clicked, this, &ExpenseEditDialog::save);
}

// Leaving "Loan" puts the box back on its blank row, so going to another mode and back means
// choosing the loan again.
void ExpenseEditDialog::on_mode() {
    const bool loan = mode_->currentText() == "Loan";
    if (!loan) loan_->setCurrentIndex(0);
    loan_->setEnabled(loan);
}

// Each check shows its own message and stops, so nothing is written until all have passed.
void ExpenseEditDialog::save() {
    const auto amount = positive_amount(this, amount_->text());
    if (!amount) return;
    const auto date = entered_date(this, date_, "Date");
    if (!date) return;
    const QString mode = mode_->currentText();
    std::optional<std::int64_t> loan_id;
    // Undoes the shift made by the blank row: row 0 gives no loan and row 2 gives loans_[1].
    if (const int i = loan_->currentIndex(); i > 0 && static_cast<size_t>(i) <= loans_.size())
        loan_id = loans_[static_cast<size_t>(i) - 1].id;
    if (mode == "Loan" && !loan_id) {
        show_error("Missing Loan Account", "Please select a loan account.", this);
        return;
    }
    const int c = category_->currentIndex();
    // The index is -1 when nothing is selected, as with an empty category list; it must not reach
    // category_ids_ below.
    if (c < 0 || static_cast<size_t>(c) >= category_ids_.size()) return;
    const auto bank = mode == "Online" ? bank_account_id_ : std::nullopt;
    const bool saved = run_store_save(this, "Save Error", {}, [&] {
        db::update_expense(expense_id_, *date, *amount, s(note_->text().trimmed()),
                           s(payee_->text().trimmed()), s(mode), bank, category_ids_[static_cast<size_t>(c)],
                           mode == "Loan" ? loan_id : std::nullopt);
    });
    // accept() closes the pop-up and emits accepted. After a failed save the window stays open
    // with the typed values in place.
    if (saved) accept();
}

}  // namespace ui
