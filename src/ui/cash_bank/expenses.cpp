// Expenses page: filter, entry card, total and the expense list.
#include "ui/cash_bank/expenses.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "db/db.h"
#include "platform/failure_log.h"
#include "ui/cash_bank/entry_checks.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

namespace {

// Every table load rereads all expenses, so a search waits 250 ms instead of running on each key
// press.
constexpr int SEARCH_DELAY_MS = 250;
constexpr int VISIBLE_ROWS = 10;

constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;

// The order here must match COLUMNS and the values list in load_table, since these numbers index
// both the table's columns and that list. A new column has to be added in all three at the same
// position.
enum Column { C_ID, C_BUSINESS, C_CATEGORY, C_DATE, C_AMOUNT, C_PAYEE, C_PAYMENT, C_NOTE, COLUMN_COUNT };

const std::vector<TableColumn> COLUMNS = {
    {"ID", 80, Qt::AlignCenter},       {"Business", 180, LEFT}, {"Category", 160, LEFT},
    {"Date", 120, Qt::AlignCenter},    {"Amount", 120, RIGHT},  {"Payee", 180, LEFT},
    {"Payment", 120, Qt::AlignCenter}, {"Note", 220, LEFT},
};

}  // namespace

Expenses::Expenses(QWidget* parent) : QFrame(parent) {
    setObjectName("Expenses");
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    page_header(body, "Expenses", "Track category-wise business expenses");

    // Filter card: search and period.
    QFrame* filter = kivo_card(body, 16);
    auto* filter_row = new QHBoxLayout;
    filter_row->setSpacing(12);
    search_ = line_edit(filter, "search");
    // Room for 30 digits plus 16 pixels: where a "0" is 7 pixels wide, the box is 7 * 30 + 16 =
    // 226 pixels.
    search_->setFixedWidth(search_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 30 + 16);
    add_placeholder(search_, "Type to search...");
    period_ = new PeriodFilter(filter);
    period_->preset_box()->setObjectName("period");
    period_->from_edit()->setObjectName("from");
    period_->to_edit()->setObjectName("to");
    filter_row->addWidget(search_);
    filter_row->addWidget(period_, 1);
    static_cast<QVBoxLayout*>(filter->layout())->addLayout(filter_row);

    // Entry card: three label-and-field pairs to a row.
    QFrame* entry = kivo_card(body);
    auto* fields = new QWidget(entry);
    entry->layout()->addWidget(fields);
    business_ = new BusinessPicker(fields);
    date_ = new DateField(fields, today());
    date_->setObjectName("expense_date");
    category_ = combo(fields, "category", false);
    amount_ = line_edit(fields, "amount");
    payee_ = line_edit(fields, "payee");
    payment_ = new PaymentPickers(fields, EXPENSE_PAYMENT_MODES, true);
    payment_->mode_box()->setObjectName("payment_mode");
    payment_->bank_box()->setObjectName("bank_account");
    payment_->loan_box()->setObjectName("loan_account");
    note_ = line_edit(fields, "note");
    auto* add = button(fields, "Add Expense", "add_expense", "primary");
    add_plus_icon(add);
    kivo_field(fields, "Business", business_->box(), 0, 0);
    kivo_field(fields, "Expense Date", date_, 0, 2);
    kivo_field(fields, "Category", category_, 0, 4);
    kivo_field(fields, "Amount", amount_, 1, 0);
    kivo_field(fields, "Payee", payee_, 1, 2);
    kivo_field(fields, "Payment Mode", payment_->mode_box(), 1, 4);
    kivo_field(fields, "Bank Account", payment_->bank_box(), 2, 2);
    kivo_field(fields, "Loan Account", payment_->loan_box(), 2, 4);
    kivo_field(fields, "Note", note_, 3, 0);
    static_cast<QGridLayout*>(fields->layout())->addWidget(add, 3, 4, 1, 2, Qt::AlignRight | Qt::AlignVCenter);

    // Summary card.
    QFrame* summary = kivo_card(body, 16);
    total_ = new QLabel("Total Expenses: Rs. 0.00", summary);
    total_->setObjectName("total");
    total_->setFont(ui_font(11, true));
    set_style_class(total_, "Dorvex.Card");
    summary->layout()->addWidget(total_);

    // Table card.
    QFrame* list = kivo_card(body);
    auto* lv = static_cast<QVBoxLayout*>(list->layout());
    lv->setSpacing(10);
    auto* title = new QLabel("Expense Entries", list);
    title->setFont(ui_font(12, true));
    set_style_class(title, "Dorvex.Card");
    lv->addWidget(title);
    kivo_table_style();
    table_ = new QTableWidget(list);
    table_->setObjectName("expenses_table");
    kivo_table_style(table_);
    setup_list_table(table_, COLUMNS, VISIBLE_ROWS, {C_BUSINESS, C_CATEGORY, C_PAYEE, C_NOTE});
    lv->addWidget(table_, 1);
    empty_notice_ = new EmptyStateNotice(table_, "No expenses found.");
    // The stretch goes to the last item of the body's layout, so this has to run after the table
    // card is created.
    if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) box->setStretch(box->count() - 1, 1);

    // Businesses load first because load_accounts() asks the picker for the chosen one. All three
    // fills run before the connections below, so filling the business box does not trigger
    // load_accounts() again.
    business_->load();
    load_categories();
    load_accounts();

    // textEdited is emitted for the user's typing only, so text set from code does not start a
    // search.
    connect(search_, &QLineEdit::textEdited, this,
            [this] { debounce_call(search_, "search", SEARCH_DELAY_MS, [this] { load_table(); }); });
    connect(period_, &PeriodFilter::changed, this, [this] { load_table(); });
    connect(period_->from_edit(), &QDateEdit::dateChanged, this, [this] { load_table(); });
    connect(period_->to_edit(), &QDateEdit::dateChanged, this, [this] { load_table(); });
    // A change of business reloads only the account choices. The list below is not filtered by the
    // entry card's business, so the table needs no reload.
    connect(business_->box(), &QComboBox::currentIndexChanged, this, [this] { load_accounts(); });
    connect(add, &QPushButton::clicked, this, &Expenses::add_expense);

    load_table();
}

// The defaults are ensured before the categories are read, so that newly added ones appear in the
// combo at once.
void Expenses::load_categories() {
    try {
        db::ensure_default_expense_categories();
    } catch (const std::exception&) {
        // The page goes on with the categories there are.
        platform::log_ignored_failure("expenses: ensure_default_expense_categories", std::current_exception());
    }
    // Ids and combo rows are cleared and refilled together: row i of the combo is
    // category_ids_[i], which add_expense() uses to turn the selection into an id.
    category_ids_.clear();
    category_->clear();
    for (const db::Row& c : db::fetch_expense_categories()) {
        category_ids_.push_back(c[db::expense_category_col::ID].to_int());
        category_->addItem(q(c[db::expense_category_col::NAME]));
    }
    if (category_->count() > 0) category_->setCurrentIndex(0);
}

void Expenses::load_accounts() {
    const auto business = business_->business_id();
    if (business) {
        payment_->load_bank_accounts(business);
        payment_->load_loan_accounts(business);
    } else {
        // With no business chosen both lists are emptied, so an account of the previously chosen
        // business can't stay selected.
        payment_->set_bank_accounts({});
        payment_->set_loan_accounts({});
    }
}

// The checks run one after another and stop at the first failure, so the user sees one message at
// a time and the store is not touched until all have passed.
void Expenses::add_expense() {
    const auto business = business_->business_id();
    if (!business) {
        show_error("Missing Business", "Please select a business.", this);
        return;
    }
    const int c = category_->currentIndex();
    // currentIndex() is -1 when there is no selection. The upper bound keeps the later lookup in
    // category_ids_ within range.
    if (c < 0 || static_cast<size_t>(c) >= category_ids_.size()) {
        show_error("Missing Category", "Please select a category.", this);
        return;
    }
    const QString mode = payment_->mode();
    // An account is required only by the mode that uses it: a bank account for "Online" here, a
    // loan account for "Loan" below. The other modes pass without either.
    if (mode == "Online" && !payment_->bank_account_id()) {
        show_error("Missing Bank Account", "Please select a bank account for online payment.", this);
        return;
    }
    if (mode == "Loan" && !payment_->loan_account_id()) {
        show_error("Missing Loan Account", "Please select a loan account for loan payment.", this);
        return;
    }
    // positive_amount and entered_date show their own messages, so an empty result only needs a
    // return.
    const auto amount = positive_amount(this, amount_->text());
    if (!amount) return;
    const auto date = entered_date(this, date_, "Expense Date");
    if (!date) return;
    const bool saved = run_store_save(this, "Save Error", {}, [&] {
        db::add_expense(*business, category_ids_[static_cast<size_t>(c)], *date, *amount,
                        s(note_->text().trimmed()), s(payee_->text().trimmed()), s(mode),
                        payment_->bank_account_id(), payment_->loan_account_id());
    });
    // After a failed save the fields keep their values, so the user can try again without
    // retyping.
    if (!saved) return;
    // Only the amount, payee and note are cleared. Business, date, category and payment mode stay,
    // which suits entering several similar expenses in a row.
    amount_->clear();
    payee_->clear();
    note_->clear();
    load_table();
}

// All expenses are fetched and then filtered here by search text and period. The filter is read
// from the widgets on each call, so any signal can trigger a reload without passing anything
// along.
void Expenses::load_table() {
    namespace col = db::expense_col;
    // Both sides are lowercased, so "REN" finds the category "Rent". The text may match in the
    // category, payee or note; business name and amount are not searched. An empty search matches
    // everything.
    const QString needle = get_widget_text(search_).trimmed().toLower();
    const QString from = period_->from_text();
    const QString to = period_->to_text();
    double total = 0;
    table_->setRowCount(0);
    for (const db::Row& e : db::fetch_expenses()) {
        const QString category = q(e[col::CATEGORY_NAME]);
        const QString payee = q(e[col::PAYEE]);
        const QString note = q(e[col::NOTE]);
        if (!needle.isEmpty() && !category.toLower().contains(needle) && !payee.toLower().contains(needle) &&
            !note.toLower().contains(needle))
            continue;
        const QString date = q(e[col::EXPENSE_DATE]);
        // The dates are compared as strings, which gives calendar order only while all three are
        // YYYY-MM-DD. Both ends are included: for 2024-02-01 to 2024-02-29, an expense of
        // 2024-02-29 is kept and one of 2024-03-01 is left out.
        if (!(from <= date && date <= to)) continue;
        const double amount = e[col::AMOUNT].to_double();
        // Added after both filters, so the total covers exactly the rows shown and not all
        // expenses.
        total += amount;
        QString payment = q(e[col::PAYMENT_MODE]);
        // A loan payment shows the loan's name when the row has one, as in "Loan - Van"; without a
        // name it stays plain "Loan".
        if (payment == "Loan" && !e[col::LOAN_ACCOUNT_NAME].is_null()) payment = "Loan - " + q(e[col::LOAN_ACCOUNT_NAME]);
        const QStringList values = {q(e[col::ID]), q(e[col::BUSINESS_NAME]), category, date,
                                              QString::number(amount, 'f', 2), payee, payment, note};
        // The row count before the insert is the index of the new last row, so rows keep the order
        // in which the store returns them.
        const int r = table_->rowCount();
        table_->insertRow(r);
        set_row_texts(table_, r, COLUMNS, values);
        // This must come after set_row_texts, because item() returns null for a cell that has no
        // item yet. Empty cells get no tooltip.
        for (int k : {C_PAYEE, C_NOTE})
            if (!values[k].isEmpty()) table_->item(r, k)->setToolTip(plain_tooltip(values[k]));
    }
    // Set on every load, so a filter that leaves no rows brings the total back to zero.
    total_->setText("Total Expenses: Rs. " + q(utils::format_amount(total)));
    empty_notice_->update_for(table_->rowCount());
}

}  // namespace ui
