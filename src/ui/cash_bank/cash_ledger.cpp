// Cash ledger page: date filter, cash in hand, the ledger table and the adjustment pop-up.
#include "ui/cash_bank/cash_ledger.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/ledger.h"
#include "ui/cash_bank/cash_adjustment_dialog.h"
#include "ui/cash_bank/ledger_entry_actions.h"
#include "ui/cash_bank/ledger_table.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

namespace {
constexpr int VISIBLE_ROWS = 12;
}

// Widgets are built first, signals are connected next and load() runs last, because load() reads
// both date edits and writes to the label, the table and the notice. A call placed earlier would
// go through null pointers.
CashLedger::CashLedger(QWidget* parent) : QFrame(parent) {
    setObjectName("CashLedger");
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    page_header(body, "Cash Ledger", "View cash transactions across modules");

    // Filter card: the fixed period text, the two dates and "Adjust Cash" at the right.
    QFrame* filter = kivo_card(body, 16);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* period = new QLabel("This Month", filter);
    period->setFont(ui_font(10, true));
    set_style_class(period, "Dorvex.Card");
    const QDate today_date = today();
    // The range opens on the first of the current month and ends today: on 2024-03-17 it is
    // 2024-03-01 to 2024-03-17. Both ends come from one today() value, so they can't fall on
    // different days around midnight.
    from_ = make_date_edit(filter, QDate(today_date.year(), today_date.month(), 1));
    from_->setObjectName("from");
    to_ = make_date_edit(filter, today_date);
    to_->setObjectName("to");
    auto* adjust = button(filter, "Adjust Cash", "adjust_cash", "primary");
    row->addWidget(period);
    row->addSpacing(12);
    row->addWidget(new QLabel("From", filter));
    row->addWidget(from_);
    row->addWidget(new QLabel("To", filter));
    row->addWidget(to_);
    row->addStretch(1);
    row->addWidget(adjust);
    static_cast<QVBoxLayout*>(filter->layout())->addLayout(row);

    // Ledger card: balance line, title, table.
    QFrame* card = kivo_card(body);
    auto* v = static_cast<QVBoxLayout*>(card->layout());
    v->setSpacing(10);
    balance_ = ledger_balance_label(card);
    v->addWidget(balance_);
    auto* title = new QLabel("Cash Transactions", card);
    title->setFont(ui_font(12, true));
    set_style_class(title, "Dorvex.Card");
    v->addWidget(title);
    kivo_table_style();
    table_ = new LedgerTable(card, false, VISIBLE_ROWS);
    table_->setObjectName("ledger_table");
    v->addWidget(table_, 1);
    empty_notice_ = new EmptyStateNotice(table_, "No cash transactions found.");
    // The last item of the body's layout takes the spare height. Anything added to the body after
    // this line would not get it.
    if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) box->setStretch(box->count() - 1, 1);

    actions_ = new LedgerEntryActions(this, table_, [this] { load(); });
    connect(from_, &QDateEdit::dateChanged, this, [this] { load(); });
    connect(to_, &QDateEdit::dateChanged, this, [this] { load(); });
    connect(adjust, &QPushButton::clicked, this, &CashLedger::adjust_cash);

    load();
}

// The dates go to the store as the text the edits display, so the display format of those edits is
// part of both queries.
void CashLedger::load() {
    const QString from = from_->text();
    const QString to = to_->text();
    // The start is fixed at 1900-01-01 instead of the From date, so the balance carries everything
    // up to the To date. With a range of 2024-05-01 to 2024-05-31, an April receipt counts in the
    // balance but has no row in the table.
    const double cash = db::fetch_cash_in_hand("1900-01-01", s(to));
    balance_->setText("Current Cash In Hand (as of " + to + "): Rs. " + q(utils::format_amount(cash)));
    table_->set_entries(db::fetch_ledger_entries(s(from), s(to), "Cash"));
    // This must follow set_entries, since the notice goes by the row count the table has now.
    empty_notice_->update_for(table_->rowCount());
}

void CashLedger::adjust_cash() {
    auto* dialog = new CashAdjustmentDialog(this);
    // open() returns at once, so the dialog lives on the heap and deletes itself on closing. The
    // reload hangs on accepted, which a cancelled dialog does not emit.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] { load(); });
    dialog->open();
}

}  // namespace ui
