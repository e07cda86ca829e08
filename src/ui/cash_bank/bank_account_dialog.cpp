// The bank account pop-up.
#include "ui/cash_bank/bank_account_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/money.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

namespace {
// Shows one bank account as a form and writes it to the store. The constructor builds the fields
// and either fills them from a given row or leaves them blank with an opening balance of 0.0.
// Whether account_id_ holds a value decides everything that differs later: the source of the
// business, the account limit, and update against add. save stops at the first failed check with a
// message and keeps the window open, and only a successful write accepts the dialog, which tells
// the caller to reload.
constexpr int MAX_ACCOUNTS_PER_BUSINESS = 2;
}

BankAccountDialog::BankAccountDialog(QWidget* parent, const std::optional<db::Row>& account) : QDialog(parent) {
    setObjectName("bank_account_dialog");
    setWindowTitle("Bank Account");
    setModal(true);
    setMinimumSize(860, 520);
    resize(900, 560);

    QFrame* card = popup_card(this);
    auto* v = static_cast<QVBoxLayout*>(card->layout());
    auto* fields = new QWidget(card);
    v->addWidget(fields);

    business_ = new BusinessPicker(fields);
    business_->load();
    holder_ = line_edit(fields, "holder");
    number_ = line_edit(fields, "account_no");
    ifsc_ = line_edit(fields, "ifsc");
    bank_ = line_edit(fields, "bank_name");
    upi_ = line_edit(fields, "upi_id");
    opening_ = line_edit(fields, "opening_balance");
    print_ = new QCheckBox("Print bank details on invoice", fields);
    print_->setObjectName("print_on_invoice");
    qr_ = new QCheckBox("Print UPI QR on invoice", fields);
    qr_->setObjectName("print_upi_qr");
    default_ = new QCheckBox("Set as default account", fields);
    default_->setObjectName("is_default");
    for (QCheckBox* c : {print_, qr_, default_}) set_style_class(c, "success");

    kivo_field(fields, "Business", business_->box(), 0, 0);
    kivo_field(fields, "Account Holder", holder_, 0, 2);
    kivo_field(fields, "A/C Number", number_, 1, 0);
    kivo_field(fields, "IFSC Code", ifsc_, 1, 2);
    kivo_field(fields, "Bank Name", bank_, 2, 0);
    kivo_field(fields, "UPI ID", upi_, 2, 2);
    kivo_field(fields, "Opening Balance", opening_, 3, 0);
    // No layout is set on fields here, so this cast relies on the helper calls above having left a
    // QGridLayout there and cannot move before them.
    auto* grid = static_cast<QGridLayout*>(fields->layout());
    // Each box spans one row and two columns, so boxes put at columns 0 and 2 of a row sit side by
    // side without overlapping.
    const auto put = [grid](QCheckBox* box, int row, int column) {
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(0, 8, 20, 8);
        cell->addWidget(box);
        grid->addLayout(cell, row, column, 1, 2);
    };
    put(print_, 4, 0);
    put(qr_, 4, 2);
    put(default_, 5, 0);
    v->addStretch(1);
    connect(popup_button(card, "Save", "save"), &QPushButton::clicked, this, &BankAccountDialog::save);

    if (account) {
        namespace col = db::bank_account_col;
        const db::Row& a = *account;
        account_id_ = a[col::ID].to_int();
        account_business_ = a[col::BUSINESS_ID].to_int();
        // The picker can select this business only because its list was loaded above.
        business_->select_id(account_business_);
        business_->box()->setEnabled(false);
        holder_->setText(q(a[col::HOLDER_NAME]));
        number_->setText(q(a[col::ACCOUNT_NO]));
        ifsc_->setText(q(a[col::IFSC]));
        bank_->setText(q(a[col::BANK_NAME]));
        upi_->setText(q(a[col::UPI_ID]));
        opening_->setText(q(utils::format_decimal(a[col::OPENING_BALANCE].to_double())));
        print_->setChecked(a[col::PRINT_ON_INVOICE].to_int() != 0);
        qr_->setChecked(a[col::PRINT_UPI_QR].to_int() != 0);
        default_->setChecked(a[col::IS_DEFAULT].to_int() != 0);
    } else {
        opening_->setText("0.0");
    }
}

void BankAccountDialog::save() {
    // The trimmed text goes back into the fields, so the checks, the store and the user all see
    // the same value. A field of only spaces becomes empty and counts as missing below.
    for (QLineEdit* e : {holder_, number_, ifsc_, bank_, upi_, opening_}) e->setText(e->text().trimmed());
    const NumberCheck opening = parse_number(opening_->text(), "Opening Balance", 0.0);
    if (!opening.ok) {
        show_error("Invalid Opening", "Enter a valid opening balance.", this);
        return;
    }
    // An edited account keeps its own business.
    const auto business = account_id_ ? std::optional<std::int64_t>(account_business_) : business_->business_id();
    if (!business) {
        show_error("Missing Business", "Please select a business.", this);
        return;
    }
    // The count is read from the store at the moment of saving. With one account stored, 1 >= 2 is
    // false and a second may be added; with two, the save stops here. Edits skip this, since they
    // add nothing.
    if (!account_id_ && db::fetch_bank_accounts(*business).size() >= MAX_ACCOUNTS_PER_BUSINESS) {
        show_error("Limit Reached", "Maximum 2 bank accounts are allowed.", this);
        return;
    }
    const QString holder = holder_->text(), number = number_->text(), ifsc = ifsc_->text(), bank = bank_->text(),
                  upi = upi_->text();
    if (print_->isChecked() && (holder.isEmpty() || number.isEmpty() || ifsc.isEmpty() || bank.isEmpty())) {
        show_error("Missing Details",
                   "Account Holder, A/C Number, IFSC, and Bank Name are required to print bank details.", this);
        return;
    }
    if (qr_->isChecked() && upi.isEmpty()) {
        show_error("Missing UPI", "UPI ID is required to print QR on invoice.", this);
        return;
    }
    // Both store calls take the UPI ID before the bank name, unlike the form. The texts share one
    // type, so the compiler would not notice a swap.
    const bool saved = run_store_save(this, "Save Error", {}, [&] {
        if (account_id_)
            db::update_bank_account(*account_id_, s(holder), s(number), s(ifsc), s(upi), s(bank), opening.value,
                                    print_->isChecked(), qr_->isChecked(), default_->isChecked(), *business);
        else
            db::add_bank_account(*business, s(holder), s(number), s(ifsc), s(upi), s(bank), opening.value,
                                 print_->isChecked(), qr_->isChecked(), default_->isChecked());
    });
    if (saved) accept();
}

}  // namespace ui
