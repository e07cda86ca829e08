// The cash adjustment pop-up.
#include "ui/cash_bank/cash_adjustment_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/db.h"
#include "ui/cash_bank/entry_checks.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

// Records a manual increase or decrease of one business's cash. The constructor stacks the
// captioned fields and connects the button to save, which checks the amount, the business, the
// date and, for a decrease, the available cash, in that order. The first failed check ends the
// save with the window still open and the input kept. A successful write accepts the dialog.
CashAdjustmentDialog::CashAdjustmentDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("cash_adjustment_dialog");
    setWindowTitle("Cash In Hand");
    setModal(true);
    resize(560, 520);

    QFrame* card = popup_card(this, {24, 20, 24, 20});
    auto* v = static_cast<QVBoxLayout*>(card->layout());
    v->setSpacing(6);
    // The field widgets are created before this is called; the calls alone decide their order on
    // screen.
    auto add = [&](const QString& caption, QWidget* field) {
        auto* l = new QLabel(caption, card);
        set_style_class(l, "secondary");
        v->addWidget(l);
        v->addWidget(field);
        v->addSpacing(10);
    };

    business_ = new BusinessPicker(card);
    business_->load();
    type_ = combo(card, "adjustment_type", false);
    // save compares the current text with "Reduce Cash", so a change of wording here must be made
    // there too.
    type_->addItems({"Add Cash", "Reduce Cash"});
    amount_ = line_edit(card, "amount");
    date_ = new DateField(card, today());
    date_->setObjectName("adjustment_date");
    note_ = line_edit(card, "description");
    add("BUSINESS", business_->box());
    add("ADJUSTMENT", type_);
    add("ENTER AMOUNT", amount_);
    add("ENTER ADJUSTMENT DATE", date_);
    add("DESCRIPTION", note_);
    v->addStretch(1);
    connect(popup_button(card, "Save", "save"), &QPushButton::clicked, this, &CashAdjustmentDialog::save);
}

void CashAdjustmentDialog::save() {
    const auto amount = positive_amount(this, amount_->text());
    if (!amount) return;
    const auto business = business_->business_id();
    if (!business) {
        show_error("Missing Business", "Please select a business.", this);
        return;
    }
    const auto date = entered_date(this, date_, "Adjustment Date");
    if (!date) return;
    const bool reduce = type_->currentText() == "Reduce Cash";
    if (reduce) {
        // Against the cash in hand today, whatever the adjustment's date.
        const double available = db::fetch_cash_in_hand("1900-01-01", today_iso(), business);
        // Taking out exactly what is available is allowed: with 500.00 in hand, 500.00 passes and
        // 500.01 is refused.
        if (*amount > available) {
            show_error("Insufficient Cash",
                       "Available cash is Rs. " + q(utils::format_amount(available)) + ". Reduce amount is too high.",
                       this);
            return;
        }
    }
    const bool saved = run_store_save(this, "Save Error", {}, [&] {
        // The store gets the short words "Reduce" and "Add", not the texts of the list, and the
        // amount is positive in both cases.
        db::add_cash_adjustment(*business, reduce ? "Reduce" : "Add", *date, *amount,
                                s(note_->text().trimmed()));
    });
    if (saved) accept();
}

}  // namespace ui
