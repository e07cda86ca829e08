// Loan accounts page: entry card, list with today's balances, the edit pop-up and delete.
#include "ui/cash_bank/loan_accounts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "db/db.h"
#include "ui/common/business_picker.h"
#include "ui/common/kit.h"
#include "utils/format.h"
#include "utils/preferences.h"

namespace ui {

namespace {

// load_table() builds its cells in this same order. The ID has to stay in column 0, where
// selected_id() reads it back, and the indexes 1, 2 and 3 given to setup_list_table() mean
// Business, Loan and Lender.
const std::vector<TableColumn> COLUMNS = {
    {"ID", 80, Qt::AlignCenter},
    {"Business", 160, Qt::AlignLeft | Qt::AlignVCenter},
    {"Loan", 160, Qt::AlignLeft | Qt::AlignVCenter},
    {"Lender", 160, Qt::AlignLeft | Qt::AlignVCenter},
    {"Opening", 120, Qt::AlignRight | Qt::AlignVCenter},
    {"Start", 120, Qt::AlignCenter},
    {"Rate", 90, Qt::AlignRight | Qt::AlignVCenter},
    {"EMI", 110, Qt::AlignRight | Qt::AlignVCenter},
    {"Status", 100, Qt::AlignCenter},
    {"Balance", 120, Qt::AlignRight | Qt::AlignVCenter},
};

// A number, with empty text counting as 0; negative numbers pass.
std::optional<double> number_or_zero(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A stored start date that is a valid YYYY-MM-DD date, otherwise today.
void set_date_text(QDateEdit* edit, const QString& stored) {
    const QDate d = QDate::fromString(stored, "yyyy-MM-dd");
    edit->setDate(d.isValid() ? d : today());
}

}  // namespace

// Builds the same form for the entry card and for the edit pop-up, so both go through
// read_fields(). Both callers give parent its QGridLayout first and afterwards put their own
// button in row 3, column 5 of that grid. The business drop-down comes from outside because the
// two places use different kinds; the returned pointers do not own the widgets.
LoanAccounts::Fields LoanAccounts::make_fields(QWidget* parent, QComboBox* business) {
    Fields f{};
    f.business = business;
    f.name = line_edit(parent, "loan_name");
    f.lender = line_edit(parent, "lender");
    f.opening = line_edit(parent, "opening_balance");
    f.start = make_date_edit(parent);
    f.start->setObjectName("start_date");
    f.rate = line_edit(parent, "interest_rate");
    f.emi = line_edit(parent, "emi_amount");
    f.status = combo(parent, "status", false);
    f.status->addItems({"Active", "Closed"});
    f.note = line_edit(parent, "note");
    kivo_field(parent, "Business", f.business, 0, 0);
    kivo_field(parent, "Loan Name", f.name, 0, 2);
    kivo_field(parent, "Lender", f.lender, 0, 4);
    kivo_field(parent, "Opening Balance", f.opening, 1, 0);
    kivo_field(parent, "Start Date", f.start, 1, 2);
    kivo_field(parent, "Interest Rate %", f.rate, 1, 4);
    kivo_field(parent, "EMI Amount", f.emi, 2, 0);
    kivo_field(parent, "Status", f.status, 2, 2);
    kivo_field(parent, "Note", f.note, 3, 0);
    return f;
}

// Builds the entry card and the list, then connects the actions, and fills the table last. The
// pop-up is not made here: edit_selected() creates a new one each time.
LoanAccounts::LoanAccounts(QWidget* parent) : QFrame(parent) {
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    page_header(body, "Loan Accounts", "Track loan liabilities and balances");

    QFrame* card = kivo_card(body);
    auto* fields = new QWidget(card);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    card->layout()->addWidget(fields);
    business_ = new BusinessPicker(fields);
    fields_ = make_fields(fields, business_->box());
    add_ = button(fields, "Add Loan", "add_loan");
    grid->addWidget(add_, 3, 5, Qt::AlignRight);

    QFrame* list = kivo_card(body);
    auto* top = new QWidget(list);
    auto* th = new QHBoxLayout(top);
    th->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel("Loan Accounts", top);
    title->setFont(ui_font(12, true));
    set_style_class(title, "Dorvex.Card");
    th->addWidget(title);
    th->addStretch(1);
    auto* edit = button(top, "Edit Selected", "edit_selected", "secondary");
    auto* del = button(top, "Delete Selected", "delete_selected", "danger-outline");
    th->addWidget(edit);
    th->addWidget(del);
    list->layout()->addWidget(top);
    table_ = new QTableWidget(0, static_cast<int>(COLUMNS.size()), list);
    table_->setObjectName("loans_table");
    kivo_table_style(table_);
    // The name columns give way first, so every figure stays in view on a 1366-pixel screen.
    setup_list_table(table_, COLUMNS, 10, {1, 2, 3});
    table_->setTextElideMode(Qt::ElideRight);
    list->layout()->addWidget(table_);
    empty_ = new EmptyStateNotice(table_, "No loan accounts found.");

    // activated fires when the user picks an entry, not when code changes the index. Filling the
    // drop-down therefore does not reload the table, and load_table() has to be called explicitly
    // below.
    connect(business_->box(), &QComboBox::activated, this, [this] { load_table(); });
    connect(add_, &QPushButton::clicked, this, &LoanAccounts::add_loan);
    connect(edit, &QPushButton::clicked, this, &LoanAccounts::edit_selected);
    connect(del, &QPushButton::clicked, this, &LoanAccounts::delete_selected);

    // The picker must be filled first, because load_table() asks it for the current business to
    // filter by.
    business_->load();
    load_table();
}

// Turns the widgets into a Loan without touching the store, so add and edit share one set of
// rules. Checking stops at the first refusal, whose message appears over box_parent: the page when
// adding, the pop-up when editing. An empty rate gives 0, while "abc" gives "Invalid Rate" and no
// loan.
std::optional<LoanAccounts::Loan> LoanAccounts::read_fields(const Fields& f, std::optional<std::int64_t> business_id,
                                                            QWidget* box_parent) {
    if (!business_id) {
        show_error("Missing Business", "Please select a business.", box_parent);
        return std::nullopt;
    }
    Loan loan{};
    loan.business_id = *business_id;
    // Trimming comes before the empty check, so a name made of spaces is refused as missing.
    loan.name = s(f.name->text().trimmed());
    if (loan.name.empty()) {
        show_error("Missing Name", "Please enter a loan name.", box_parent);
        return std::nullopt;
    }
    const auto opening = number_or_zero(f.opening->text());
    if (!opening) {
        show_error("Invalid Opening", "Enter a valid opening balance.", box_parent);
        return std::nullopt;
    }
    const auto rate = number_or_zero(f.rate->text());
    if (!rate) {
        show_error("Invalid Rate", "Enter a valid interest rate.", box_parent);
        return std::nullopt;
    }
    const auto emi = number_or_zero(f.emi->text());
    if (!emi) {
        show_error("Invalid EMI", "Enter a valid EMI amount.", box_parent);
        return std::nullopt;
    }
    loan.opening = *opening;
    loan.rate = *rate;
    loan.emi = *emi;
    loan.lender = s(f.lender->text().trimmed());
    // QDateEdit holds a valid date at any time, so no check is needed here. The ISO form is the
    // one set_date_text() parses when the loan is opened for editing.
    loan.start = s(f.start->date().toString("yyyy-MM-dd"));
    loan.status = s(f.status->currentText().isEmpty() ? QString("Active") : f.status->currentText());
    loan.note = s(f.note->text().trimmed());
    return loan;
}

void LoanAccounts::add_loan() {
    // A refusal has already been shown by read_fields(), so returning silently is enough.
    const auto loan = read_fields(fields_, business_->business_id(), this);
    if (!loan) return;
    if (!run_store_save(this, "Save Failed", "The loan was not saved. ", [&] {
            db::add_loan_account(loan->business_id, loan->name, loan->lender, loan->opening, loan->start, loan->rate,
                                 loan->emi, loan->status, loan->note);
        }))
        return;
    // Reached after a successful save; a failed one returns above and keeps what was typed.
    // Business, start date and status are left as they are for the next loan.
    for (QLineEdit* e : {fields_.name, fields_.lender, fields_.opening, fields_.rate, fields_.emi, fields_.note})
        e->clear();
    load_table();
}

std::optional<std::int64_t> LoanAccounts::selected_id() const {
    // selectedRows() reports rows selected across their full width, so this relies on the table
    // selecting whole rows. With several of them the first in the returned list is used, and with
    // none the callers do nothing.
    const auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const auto* item = table_->item(rows.first().row(), 0);
    if (!item) return std::nullopt;
    // The id is parsed from the shown text, so column 0 must remain a plain number without symbol
    // or grouping.
    return item->text().toLongLong();
}

void LoanAccounts::edit_selected() {
    const auto id = selected_id();
    if (!id) return;
    // The loan is read again from the store, not from the table, whose cells hold amounts
    // formatted with a currency symbol. The unfiltered list is searched by id, and a loan that is
    // no longer there ends the edit without a pop-up.
    std::optional<db::Row> loan;
    for (const auto& r : db::fetch_loan_accounts())
        if (r[db::loan_account_col::ID].to_int() == *id) loan = r;
    if (!loan) return;
    namespace col = db::loan_account_col;

    auto* popup = new QDialog(this);
    popup->setObjectName("edit_loan");
    // The dialog outlives this method, so it deletes itself and its child widgets when it is
    // closed.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowTitle("Edit Loan Account");
    popup->resize(780, 440);
    popup->setMinimumSize(740, 420);
    popup->setModal(true);
    auto* v = new QVBoxLayout(popup);
    auto* fields = new QWidget(popup);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    v->addWidget(fields);
    v->addStretch(1);
    // A plain drop-down is used here instead of a BusinessPicker, which would store the choice as
    // the default business. Moving a loan to another business thus leaves the page's own selection
    // and the preference alone.
    auto* businesses = combo(fields, "business", false);
    std::vector<std::int64_t> ids;
    for (const auto& b : db::fetch_businesses()) {
        businesses->addItem(q(b[db::business_col::NAME]));
        // ids runs parallel to the drop-down: position i in one is the same business as position i
        // in the other. Businesses are not merged by name here, so two with the same name remain
        // separate entries.
        ids.push_back(b[db::business_col::ID].to_int());
    }
    const Fields f = make_fields(fields, businesses);
    // With ids 3, 7 and 9, a loan of business 7 selects index 1.
    const auto own = std::find(ids.begin(), ids.end(), (*loan)[col::BUSINESS_ID].to_int());
    businesses->setCurrentIndex(own == ids.end() ? 0 : static_cast<int>(own - ids.begin()));
    f.name->setText(q((*loan)[col::NAME]));
    f.lender->setText(q((*loan)[col::LENDER]));
    f.opening->setText(q(utils::format_decimal((*loan)[col::OPENING_BALANCE].to_double())));
    set_date_text(f.start, q((*loan)[col::START_DATE]));
    f.rate->setText(q(utils::format_decimal((*loan)[col::INTEREST_RATE].to_double())));
    f.emi->setText(q(utils::format_decimal((*loan)[col::EMI_AMOUNT].to_double())));
    const QString status = q((*loan)[col::STATUS]);
    f.status->setCurrentText(status.isEmpty() ? QString("Active") : status);
    f.note->setText(q((*loan)[col::NOTE]));
    auto* save = button(fields, "Save", "save");
    grid->addWidget(save, 3, 5, Qt::AlignRight);
    const std::int64_t loan_id = *id;
    // open() returns at once, so the handler runs after this method's locals are gone; it
    // therefore copies the field pointers, the id list and the loan id. The popup as context
    // object ends the connection together with the dialog.
    connect(save, &QPushButton::clicked, popup, [this, popup, f, ids, loan_id] {
        const int i = f.business->currentIndex();
        // Without a selection currentIndex() is -1; the missing id then makes read_fields() show
        // "Missing Business" instead of indexing outside ids.
        const auto business_id = i >= 0 && i < static_cast<int>(ids.size())
                                     ? std::optional<std::int64_t>(ids[static_cast<size_t>(i)])
                                     : std::nullopt;
        const auto edited = read_fields(f, business_id, popup);
        if (!edited) return;
        // A failed save returns with the pop-up still open, so the edits are kept for another try.
        if (!run_store_save(popup, "Save Failed", "The loan was not saved. ", [&] {
                db::update_loan_account(loan_id, edited->business_id, edited->name, edited->lender, edited->opening,
                                        edited->start, edited->rate, edited->emi, edited->status, edited->note);
            }))
            return;
        // Closing schedules the deletion for later, so the handler can still finish and reload the
        // page's table.
        popup->close();
        load_table();
    });
    popup->open();
}

void LoanAccounts::delete_selected() {
    const auto id = selected_id();
    if (!id) return;
    if (!ask_yes_no("Delete Loan", "Delete this loan account?", this)) return;
    // The id was taken before the question was asked, so the loan deleted is the one that was
    // selected then. The list is reloaded after a successful delete.
    if (!run_store_save(this, "Delete Failed", "The loan was not deleted. ", [&] { db::delete_loan_account(*id); }))
        return;
    load_table();
}

void LoanAccounts::load_table() {
    const auto business_id = business_->business_id();
    // Without a current business the loans of all businesses are listed.
    const auto loans = business_id ? db::fetch_loan_accounts(*business_id) : db::fetch_loan_accounts();
    QMap<std::int64_t, double> movement;
    namespace bal = db::loan_balance_col;
    // The balances come from a second query, taken up to today with the same business filter, and
    // are matched to the loans by id.
    for (const auto& r : db::fetch_loan_balances(today_iso(), business_id))
        movement.insert(r[bal::ID].to_int(), r[bal::MOVEMENT].to_double());
    QMap<std::int64_t, QString> business_names;
    // Names are looked up from the store rather than from the picker, which keeps a single
    // business for each name and could lack the id of a loan's business.
    for (const auto& b : db::fetch_businesses())
        business_names.insert(b[db::business_col::ID].to_int(), q(b[db::business_col::NAME]));
    const QString symbol = q(utils::get_currency_symbol()) + " ";
    auto money = [&symbol](double v) { return symbol + q(utils::format_amount(v)); };

    namespace col = db::loan_account_col;
    table_->setRowCount(static_cast<int>(loans.size()));
    for (int i = 0; i < static_cast<int>(loans.size()); ++i) {
        const auto& r = loans[static_cast<size_t>(i)];
        const std::int64_t id = r[col::ID].to_int();
        const double opening = r[col::OPENING_BALANCE].to_double();
        const QStringList cells = {
            q(r[col::ID]),
            business_names.value(r[col::BUSINESS_ID].to_int()),
            q(r[col::NAME]),
            q(r[col::LENDER]),
            money(opening),
            q(r[col::START_DATE]),
            QString::number(r[col::INTEREST_RATE].to_double(), 'f', 2),
            money(r[col::EMI_AMOUNT].to_double()),
            q(r[col::STATUS]),
            money(opening + movement.value(id, 0.0)),
        };
        // The balance is the opening amount plus the signed movement: 100000 with a movement of
        // -15000 gives 85000. A loan without a movement row counts 0 and shows its opening amount.
        set_row_texts(table_, i, COLUMNS, cells);
    }
    // This comes after the rows are set, because the notice depends on the final count.
    empty_->update_for(table_->rowCount());
}

}  // namespace ui
