// Cash, bank and loan transfer page.
#include "ui/cash_bank/cash_bank_transfer.h"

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
#include <cmath>

#include "db/db.h"
#include "ui/common/business_picker.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

namespace {

// Records money moved between cash, bank accounts and loans, and lists past transfers. Choosing a
// business refills the bank and loan lists, the transfer type then enables the lists it needs, and
// show_split decides whether the amount is typed or fixed by the loan's EMI. That chain runs in
// one direction: choose_business calls apply_type_rule, which calls show_split. The lists show
// labels, and banks_ and loans_ turn a label back into its account. save checks the choices again,
// works out the split afresh, writes one request and reloads the history.
const QMap<QString, QString> DIRECTIONS = {
    {"Cash -> Bank", "CASH_TO_BANK"}, {"Bank -> Cash", "BANK_TO_CASH"},
    {"Loan -> Bank", "LOAN_TO_BANK"}, {"Loan -> Cash", "LOAN_TO_CASH"},
    {"Bank -> Loan (Repayment)", "BANK_TO_LOAN"}, {"Cash -> Loan (Repayment)", "CASH_TO_LOAN"},
};

// load_history lists its cells in this order, and the column numbers given to setup_list_table
// count from 0 here, so a new column means changing all three.
const std::vector<TableColumn> COLUMNS = {
    {"ID", 60, Qt::AlignCenter},
    {"Business", 180, Qt::AlignLeft | Qt::AlignVCenter},
    {"Date", 120, Qt::AlignCenter},
    {"Direction", 160, Qt::AlignLeft | Qt::AlignVCenter},
    {"Amount", 120, Qt::AlignRight | Qt::AlignVCenter},
    {"Bank", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {"Loan", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {"Repay", 80, Qt::AlignCenter},
    {"Interest", 110, Qt::AlignRight | Qt::AlignVCenter},
    {"Principal", 110, Qt::AlignRight | Qt::AlignVCenter},
    {"Note", 200, Qt::AlignLeft | Qt::AlignVCenter},
};

// "Bank | Holder | last four digits of the account number".
QString bank_label(const db::Row& r) {
    namespace col = db::bank_account_col;
    const QString number = q(r[col::ACCOUNT_NO]);
    // A number of four characters or fewer appears whole, and a missing part leaves its place
    // between the bars empty.
    return QStringList{q(r[col::BANK_NAME]), q(r[col::HOLDER_NAME]), number.right(4)}.join(" | ");
}

// "CASH_TO_BANK" -> "Cash To Bank".
QString direction_text(const QString& code) {
    QStringList words = code.toLower().split('_', Qt::SkipEmptyParts);
    // Taking w[0] needs a non-empty word, which skipping empty parts ensures. An empty code gives
    // an empty text.
    for (auto& w : words) w[0] = w[0].toUpper();
    return words.join(' ');
}

QString amount_text(double v) { return q(utils::format_amount(v)); }

std::optional<double> positive_number(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || !(v > 0)) return std::nullopt;
    return v;
}

}  // namespace

CashBankTransfer::CashBankTransfer(QWidget* parent) : QFrame(parent) {
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    page_header(body, "Cash/Bank/Loan Transfer", "Record transfers between cash, bank, and loan accounts");

    QFrame* card = kivo_card(body);
    auto* fields = new QWidget(card);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    card->layout()->addWidget(fields);
    business_ = new BusinessPicker(fields);
    type_ = combo(fields, "transfer_type", false);
    type_->addItems(TRANSFER_TYPES);
    bank_ = combo(fields, "bank_account", false);
    loan_ = combo(fields, "loan_account", false);
    amount_ = line_edit(fields, "amount");
    repayment_ = combo(fields, "repayment_type", false);
    repayment_->addItems({"EMI", "Custom"});
    date_ = make_date_edit(fields);
    date_->setObjectName("date");
    note_ = line_edit(fields, "note");
    split_ = new QLabel(fields);
    split_->setObjectName("split");
    split_->setTextFormat(Qt::PlainText);
    set_style_class(split_, "secondary");
    kivo_field(fields, "Business", business_->box(), 0, 0);
    kivo_field(fields, "Transfer Type", type_, 0, 2);
    kivo_field(fields, "Bank Account", bank_, 1, 0);
    kivo_field(fields, "Loan Account", loan_, 1, 2);
    kivo_field(fields, "Amount", amount_, 2, 0);
    kivo_field(fields, "Repayment Type", repayment_, 2, 2);
    kivo_field(fields, "Date", date_, 3, 0);
    kivo_field(fields, "Note", note_, 3, 2);
    kivo_field(fields, "Split", split_, 4, 0);
    auto* actions = new QWidget(card);
    auto* ah = new QHBoxLayout(actions);
    ah->setContentsMargins(0, 8, 0, 0);
    ah->addStretch(1);
    save_ = button(actions, "Save", "save");
    ah->addWidget(save_);
    card->layout()->addWidget(actions);

    QFrame* list = kivo_card(body);
    auto* title = new QLabel("Transfer History", list);
    title->setFont(ui_font(12, true));
    set_style_class(title, "Dorvex.Card");
    list->layout()->addWidget(title);
    history_ = new QTableWidget(0, static_cast<int>(COLUMNS.size()), list);
    history_->setObjectName("history");
    kivo_table_style(history_);
    // The name columns give way first, so every figure stays in view on a 1366-pixel screen.
    setup_list_table(history_, COLUMNS, 8, {1, 3, 5, 6, 10});
    history_->setTextElideMode(Qt::ElideRight);
    list->layout()->addWidget(history_);
    empty_ = new EmptyStateNotice(history_, "No transfers found.");

    // activated fires only on a user's choice, not when the list is filled by code, so the
    // constructor calls choose_business itself after loading the businesses.
    connect(business_->box(), &QComboBox::activated, this, [this] { choose_business(); });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { apply_type_rule(); });
    connect(repayment_, &QComboBox::currentIndexChanged, this, [this] { show_split(); });
    connect(loan_, &QComboBox::currentIndexChanged, this, [this] { show_split(); });
    connect(save_, &QPushButton::clicked, this, &CashBankTransfer::save);

    business_->load();
    choose_business();
    load_history();
}

QString CashBankTransfer::type() const { return type_->currentText(); }

// A disabled list counts as no choice, whatever text it shows. A list without a current entry
// gives an empty text, which finds no account either.
std::optional<std::int64_t> CashBankTransfer::chosen_bank() const {
    const auto it = banks_.constFind(bank_->currentText());
    if (!bank_->isEnabled() || it == banks_.constEnd()) return std::nullopt;
    return *it;
}

// The pointer leads into loans_ and is valid only until choose_business clears that map, so it
// must not be kept beyond the current call. Null means no loan is chosen or the type needs none.
const CashBankTransfer::Loan* CashBankTransfer::chosen_loan() const {
    const auto it = loans_.constFind(loan_->currentText());
    if (!loan_->isEnabled() || it == loans_.constEnd()) return nullptr;
    return &*it;
}

// Both maps are emptied first, so without a business the lists end up empty and no account of the
// previous business can be found.
void CashBankTransfer::choose_business() {
    banks_.clear();
    loans_.clear();
    const auto business_id = business_->business_id();
    QStringList bank_labels, loan_labels;
    if (business_id) {
        for (const auto& r : db::fetch_bank_accounts(*business_id)) {
            const QString label = bank_label(r);
            // The map is keyed by label, so a label enters the visible list once.
            if (!banks_.contains(label)) bank_labels << label;
            banks_.insert(label, r[db::bank_account_col::ID].to_int());
        }
        namespace col = db::loan_account_col;
        for (const auto& r : db::fetch_loan_accounts(*business_id)) {
            QString label = q(r[col::NAME]);
            if (!q(r[col::LENDER]).trimmed().isEmpty()) label += " | " + q(r[col::LENDER]);
            if (!loans_.contains(label)) loan_labels << label;
            loans_.insert(label, Loan{r[col::ID].to_int(), r[col::INTEREST_RATE].to_double(),
                                      r[col::EMI_AMOUNT].to_double()});
        }
    }
    {
        // Adding entries to an empty combo selects the first one. Blocking the signals keeps
        // show_split from running between the two lists; apply_type_rule brings it up to date
        // afterwards.
        const QSignalBlocker b1(bank_), b2(loan_);
        bank_->clear();
        bank_->addItems(bank_labels);
        loan_->clear();
        loan_->addItems(loan_labels);
    }
    apply_type_rule();
}

// Signals are blocked while the three lists change, so show_split runs once at the end with all of
// them settled. A list that lost its choice stays blank when it is enabled again, and the user has
// to pick an entry.
void CashBankTransfer::apply_type_rule() {
    {
        const QSignalBlocker b1(bank_), b2(loan_), b3(repayment_);
        // A list the type does not need loses its choice; a needed one offers its entries again.
        bank_->setEnabled(needs_bank());
        if (!needs_bank()) bank_->setCurrentIndex(-1);
        loan_->setEnabled(needs_loan());
        if (!needs_loan()) loan_->setCurrentIndex(-1);
        // Leaving a repayment type resets the list to "EMI", so the next repayment starts from
        // there.
        if (!is_repayment()) repayment_->setCurrentText("EMI");
        repayment_->setEnabled(is_repayment());
    }
    show_split();
}

// The outstanding amount is the opening balance plus the movement for the date in the form: 100000
// and -20000 give 80000. A loan missing from the balances counts as 0. An empty result means that
// no loan or business is chosen, or that emi_split gave none.
std::optional<db::EmiSplit> CashBankTransfer::current_emi_split() const {
    const Loan* loan = chosen_loan();
    const auto business_id = business_->business_id();
    if (!loan || !business_id) return std::nullopt;
    double outstanding = 0;
    namespace col = db::loan_balance_col;
    for (const auto& r : db::fetch_loan_balances(s(date_->date().toString("yyyy-MM-dd")), *business_id))
        if (r[col::ID].to_int() == loan->id) outstanding = r[col::OPENING_BALANCE].to_double() + r[col::MOVEMENT].to_double();
    return db::emi_split(loan->emi, loan->rate, outstanding);
}

// Sets the split text and, in most cases, whether the amount can be typed. Without a chosen loan
// it only clears the text and leaves the amount field as it was.
void CashBankTransfer::show_split() {
    if (!is_repayment()) {
        split_->clear();
        amount_->setEnabled(true);
        return;
    }
    if (!chosen_loan()) {
        split_->clear();
        return;
    }
    if (repayment_->currentText() == "Custom") {
        split_->setText("Custom: full amount goes to principal.");
        amount_->setEnabled(true);
        return;
    }
    const auto split = current_emi_split();
    if (!split) {
        split_->setText("Set EMI amount and interest rate for this loan.");
        amount_->setEnabled(true);
        return;
    }
    // An EMI payment has a fixed amount, so the field shows it and is locked. save relies on this
    // lock to tell a typed amount from a filled one.
    amount_->setText(QString::number(chosen_loan()->emi, 'f', 2));
    amount_->setEnabled(false);
    split_->setText(QString("EMI split: Interest %1, Principal %2")
                        .arg(QString::number(split->interest, 'f', 2), QString::number(split->principal, 'f', 2)));
}

void CashBankTransfer::save() {
    const auto business_id = business_->business_id();
    if (!business_id) return show_error("Missing Business", "Please select a business.", this);
    if (type().isEmpty()) return show_error("Missing Transfer Type", "Please select a transfer type.", this);
    const auto bank = chosen_bank();
    if (needs_bank() && !bank) return show_error("Missing Bank", "Please select a bank account.", this);
    const Loan* loan = chosen_loan();
    if (needs_loan() && !loan) return show_error("Missing Loan", "Please select a loan account.", this);

    db::TransferSaveRequest rq;
    rq.business_id = *business_id;
    rq.transfer_date = s(date_->date().toString("yyyy-MM-dd"));
    // The text of the type is the key here, so the offered types must match DIRECTIONS letter for
    // letter; an unknown text would give an empty direction.
    rq.direction = s(DIRECTIONS.value(type()));
    if (needs_bank()) rq.bank_account_id = bank;
    if (needs_loan()) rq.loan_account_id = loan->id;
    if (is_repayment() && repayment_->currentText() == "EMI") {
        // Worked out again instead of read from the label, so it uses the date now in the form. A
        // split exists only with a chosen loan, which makes the use of loan below valid.
        const auto split = current_emi_split();
        if (!split)
            return show_error("EMI Not Ready",
                              "Please set EMI amount, interest rate, and ensure outstanding balance exists.", this);
        // The amount comes from the loan itself, not from the two-decimal text in the field.
        rq.amount = loan->emi;
        rq.interest = split->interest;
        rq.principal = split->principal;
    } else {
        const auto amount = positive_number(amount_->text());
        if (!amount) return show_error("Invalid Amount", "Enter a valid amount.", this);
        rq.amount = *amount;
        // A custom repayment goes entirely to principal: 5000 typed gives an amount and a
        // principal of 5000, and interest is not set.
        if (is_repayment()) rq.principal = *amount;
    }
    if (is_repayment()) rq.repayment_type = s(repayment_->currentText());

    // Only the types that take money out of cash are checked. The limit is the cash up to today,
    // whatever the transfer's date, and spending all of it is allowed.
    if (rq.direction == "CASH_TO_BANK" || rq.direction == "CASH_TO_LOAN") {
        const double cash = db::fetch_cash_in_hand("1900-01-01", today_iso(), *business_id);
        if (rq.amount > cash) {
            const QString what = rq.direction == "CASH_TO_BANK" ? "Deposit" : "Payment";
            return show_error("Insufficient Cash",
                              QString("Available cash is Rs. %1. %2 amount is too high.").arg(amount_text(cash), what),
                              this);
        }
    }
    rq.note = s(note_->text().trimmed());
    // A failed write returns before anything is cleared, so the user can try again with the same
    // input.
    if (!run_store_save(this, "Transfer Failed", "The transfer was not saved. ", [&] { db::save_transfer(rq); }))
        return;
    // Clears a typed amount but leaves a locked EMI amount in place. This comes before show_split,
    // which may fill or lock the field again, and which now works from the balance after the saved
    // transfer.
    if (amount_->isEnabled()) amount_->clear();
    note_->clear();
    load_history();
    show_split();
}

void CashBankTransfer::load_history() {
    QMap<std::int64_t, QString> bank_labels;
    // Labels are collected for the accounts of all businesses, because the history is not limited
    // to the business chosen in the form.
    for (const auto& r : db::fetch_bank_accounts()) bank_labels.insert(r[db::bank_account_col::ID].to_int(), bank_label(r));
    const auto rows = db::fetch_cash_bank_transfers();
    history_->setRowCount(static_cast<int>(rows.size()));
    namespace col = db::transfer_col;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const auto& r = rows[static_cast<size_t>(i)];
        // A transfer without a bank account, or with one that is no longer listed, leaves the bank
        // cell empty.
        const auto bank = r[col::BANK_ACCOUNT_ID].opt_int();
        const QStringList cells = {
            q(r[col::ID]),
            q(r[col::BUSINESS_NAME]),
            q(r[col::TRANSFER_DATE]),
            direction_text(q(r[col::DIRECTION])),
            amount_text(r[col::AMOUNT].to_double()),
            bank ? bank_labels.value(*bank) : QString(),
            q(r[col::LOAN_ACCOUNT_NAME]),
            q(r[col::REPAYMENT_TYPE]),
            amount_text(r[col::INTEREST_AMOUNT].to_double()),
            amount_text(r[col::PRINCIPAL_AMOUNT].to_double()),
            q(r[col::NOTE]),
        };
        set_row_texts(history_, i, COLUMNS, cells);
    }
    empty_->update_for(history_->rowCount());
}

}  // namespace ui
