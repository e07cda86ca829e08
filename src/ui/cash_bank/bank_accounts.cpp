// Bank accounts page: the accounts table and pop-up, the bank ledger and its balance line.
#include "ui/cash_bank/bank_accounts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "db/db.h"
#include "ui/cash_bank/bank_account_dialog.h"
#include "ui/cash_bank/ledger_entry_actions.h"
#include "ui/cash_bank/ledger_table.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

namespace {

// Builds the page once and then keeps two tables in step with the store. load_accounts fills the
// accounts table and, from the same rows, the account filter with its labels; load_ledger reads
// the filter and the two dates to show the balance and the entries. The accounts must load first,
// because the ledger depends on the filter ids and labels they leave behind. A change of filter or
// date reloads only the ledger, while a saved or deleted account reloads both. Rows of the
// accounts table are positions in accounts_, which edit and delete use to find their account.
constexpr int ACCOUNT_ROWS = 4;
constexpr int LEDGER_ROWS = 8;
const QString ALL_ACCOUNTS = QStringLiteral("All Accounts");

constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;

// The order must match ACCOUNT_SPECS and the list of values in load_accounts, since texts and
// headings are matched by position.
enum AccountColumn {
    A_ACTIONS, A_ID, A_BUSINESS, A_HOLDER, A_ACCOUNT, A_IFSC, A_UPI, A_BANK, A_OPENING, A_PRINT, A_QR, A_DEFAULT,
    ACCOUNT_COLUMNS
};

const std::vector<TableColumn> ACCOUNT_SPECS = {
    {"Actions", ACTIONS_COLUMN_WIDTH, Qt::AlignCenter},
    {"ID", 80, Qt::AlignCenter},
    {"Business", 160, LEFT},
    {"Holder", 160, LEFT},
    {"Account", 140, LEFT},
    {"IFSC", 100, LEFT},
    {"UPI", 140, LEFT},
    {"Bank", 140, LEFT},
    {"Opening", 110, RIGHT},
    {"Print", 80, Qt::AlignCenter},
    {"QR", 80, Qt::AlignCenter},
    {"Default", 80, Qt::AlignCenter},
};

QString yes_no(const db::Value& v) { return v.to_int() != 0 ? QStringLiteral("Yes") : QStringLiteral("No"); }

// The title is appended to the layout, so it has to be added before the card's other contents to
// stand on top.
void card_title(QWidget* parent, QVBoxLayout* v, const QString& text) {
    auto* title = new QLabel(text, parent);
    title->setFont(ui_font(12, true));
    set_style_class(title, "Dorvex.Card");
    v->addWidget(title);
}

}  // namespace

BankAccounts::BankAccounts(QWidget* parent) : QFrame(parent) {
    setObjectName("BankAccounts");
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    page_header(body, "Bank Accounts", "Manage bank details and view bank ledger");

    QFrame* add_card = kivo_card(body, 16);
    auto* add_row = new QHBoxLayout;
    auto* add = button(add_card, "Add Bank Account", "add_account", "primary");
    add_plus_icon(add);
    add_row->addWidget(add);
    add_row->addStretch(1);
    static_cast<QVBoxLayout*>(add_card->layout())->addLayout(add_row);

    // The accounts.
    kivo_table_style();
    QFrame* accounts_card = kivo_card(body);
    auto* av = static_cast<QVBoxLayout*>(accounts_card->layout());
    av->setSpacing(10);
    card_title(accounts_card, av, "Bank Accounts (Max 2)");
    accounts_table_ = new QTableWidget(accounts_card);
    accounts_table_->setObjectName("accounts_table");
    kivo_table_style(accounts_table_);
    setup_list_table(accounts_table_, ACCOUNT_SPECS, ACCOUNT_ROWS, {A_BUSINESS, A_HOLDER, A_UPI, A_BANK});
    install_edit_delete_column(accounts_table_, [this](int row, int action) {
        if (action == EDIT_ACTION)
            edit_account(row);
        else
            delete_account(row);
    });
    av->addWidget(accounts_table_);
    accounts_empty_ = new EmptyStateNotice(accounts_table_, "No bank accounts found.");

    // The bank ledger.
    QFrame* ledger_card = kivo_card(body);
    auto* lv = static_cast<QVBoxLayout*>(ledger_card->layout());
    lv->setSpacing(10);
    card_title(ledger_card, lv, "Bank Ledger (Online)");
    auto* filter_row = new QHBoxLayout;
    filter_row->setSpacing(8);
    filter_ = combo(ledger_card, "account_filter", false);
    filter_->setMinimumWidth(260);
    // One reading of today serves both dates, so they cannot fall on different days around
    // midnight. On 17 March the range starts as 1 March to 17 March.
    const QDate today_date = today();
    from_ = make_date_edit(ledger_card, QDate(today_date.year(), today_date.month(), 1));
    from_->setObjectName("from");
    to_ = make_date_edit(ledger_card, today_date);
    to_->setObjectName("to");
    filter_row->addWidget(filter_);
    filter_row->addSpacing(12);
    filter_row->addWidget(new QLabel("From", ledger_card));
    filter_row->addWidget(from_);
    filter_row->addWidget(new QLabel("To", ledger_card));
    filter_row->addWidget(to_);
    filter_row->addStretch(1);
    lv->addLayout(filter_row);
    balance_ = ledger_balance_label(ledger_card);
    lv->addWidget(balance_);
    ledger_ = new LedgerTable(ledger_card, true, LEDGER_ROWS);
    ledger_->setObjectName("ledger_table");
    lv->addWidget(ledger_, 1);
    ledger_empty_ = new EmptyStateNotice(ledger_, "No bank transactions found.");
    // The last item of the page layout takes the spare height. This runs once the ledger card is
    // in place, and a card added after it would not get the stretch.
    if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) box->setStretch(box->count() - 1, 1);

    // A change to a ledger entry refreshes the ledger and its balance but leaves the accounts
    // table as it is.
    actions_ = new LedgerEntryActions(this, ledger_, [this] { load_ledger(); });
    connect(add, &QPushButton::clicked, this, &BankAccounts::add_account);
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { load_ledger(); });
    connect(from_, &QDateEdit::dateChanged, this, [this] { load_ledger(); });
    connect(to_, &QDateEdit::dateChanged, this, [this] { load_ledger(); });

    // The signals above were connected after the dates got their first values, so this is what
    // first fills the page.
    reload();
}

void BankAccounts::reload() {
    load_accounts();
    load_ledger();
}

void BankAccounts::load_accounts() {
    namespace col = db::bank_account_col;
    const db::Rows rows = db::fetch_bank_accounts();
    // Names are collected once and looked up by id for each row. An account whose business is not
    // in the list shows an empty name.
    std::unordered_map<std::int64_t, QString> business_names;
    for (const db::Row& b : db::fetch_businesses())
        business_names[b[db::business_col::ID].to_int()] = q(b[db::business_col::NAME]);

    accounts_.assign(rows.begin(), rows.end());
    labels_.clear();
    // Going through zero rows drops the old cells before the table grows to its new size.
    accounts_table_->setRowCount(0);
    accounts_table_->setRowCount(static_cast<int>(rows.size()));
    std::vector<AccountChoice> choices = bank_account_choices(rows);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& a = rows[static_cast<size_t>(r)];
        const auto business = business_names.find(a[col::BUSINESS_ID].to_int());
        const QStringList values = {
            QString(),
            q(a[col::ID]),
            business == business_names.end() ? QString() : business->second,
            q(a[col::HOLDER_NAME]),
            q(a[col::ACCOUNT_NO]),
            q(a[col::IFSC]),
            q(a[col::UPI_ID]),
            q(a[col::BANK_NAME]),
            q(utils::format_amount(a[col::OPENING_BALANCE].to_double())),
            yes_no(a[col::PRINT_ON_INVOICE]),
            yes_no(a[col::PRINT_UPI_QR]),
            yes_no(a[col::IS_DEFAULT]),
        };
        set_row_texts(accounts_table_, r, ACCOUNT_SPECS, values);
    }
    accounts_empty_->update_for(accounts_table_->rowCount());

    // The filter keeps the chosen account when it is still listed.
    const auto chosen = filter_account();
    // The chosen account had to be read before this line: filter_account translates the combo's
    // position through the old ids, which are lost here.
    filter_ids_.clear();
    // Clearing and refilling the combo moves its current index, and each move would otherwise run
    // load_ledger on a half-built filter. The block lasts to the end of the function, so the
    // caller has to refresh the ledger, as reload does.
    const QSignalBlocker block(filter_);
    filter_->clear();
    filter_->addItem(ALL_ACCOUNTS);
    int select = 0;
    for (const AccountChoice& c : choices) {
        labels_[c.id] = c.label;
        filter_ids_.push_back(c.id);
        filter_->addItem(c.label);
        // The entry just added is the last one. With ids 3 and 7 and account 7 chosen before,
        // select becomes 2; if 7 is gone, it stays 0 for all accounts.
        if (chosen && c.id == *chosen) select = filter_->count() - 1;
    }
    filter_->setCurrentIndex(select);
}

// Position 0 stands for all accounts, so position i belongs to filter_ids_[i - 1]. An empty combo
// reports -1, which also means no single account.
std::optional<std::int64_t> BankAccounts::filter_account() const {
    const int i = filter_->currentIndex();
    if (i <= 0 || static_cast<size_t>(i) > filter_ids_.size()) return std::nullopt;
    return filter_ids_[static_cast<size_t>(i) - 1];
}

void BankAccounts::load_ledger() {
    namespace col = db::ledger_col;
    const QString from = from_->text();
    const QString to = to_->text();
    const auto account = filter_account();
    // The balance depends on the end date alone, so moving the start date changes the listed
    // entries but not this figure.
    const db::BankBalances balances = db::fetch_bank_balances(s(to));
    const double balance = account ? balances.of(*account) : balances.all();
    balance_->setText("Current Bank Balance (" + QString(account ? "Selected Account" : "All Accounts") + ") as of " +
                      to + ": Rs. " + q(utils::format_amount(balance)));

    db::Rows entries = db::fetch_ledger_entries(s(from), s(to), "Online");
    // An entry without a bank account holds an empty optional, which never equals a chosen
    // account, so it shows only under all accounts.
    if (account)
        std::erase_if(entries, [&](const db::Row& e) { return e[col::BANK_ACCOUNT_ID].opt_int() != account; });
    ledger_->set_entries(entries, [this](const db::Row& e) {
        const auto id = e[col::BANK_ACCOUNT_ID].opt_int();
        // Entries with no account, or with one that is no longer listed, get an empty label.
        const auto it = id ? labels_.find(*id) : labels_.end();
        return it == labels_.end() ? QString() : it->second;
    });
    ledger_empty_->update_for(ledger_->rowCount());
}

void BankAccounts::add_account() {
    // open returns at once, so the dialog lives on after this function and deletes itself when
    // closed. Cancelling emits no accepted signal and leaves the page untouched.
    auto* dialog = new BankAccountDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] { reload(); });
    dialog->open();
}

void BankAccounts::edit_account(int row) {
    if (row < 0 || static_cast<size_t>(row) >= accounts_.size()) return;
    // The form is filled from the row as last loaded, not from a fresh read of the store.
    auto* dialog = new BankAccountDialog(this, accounts_[static_cast<size_t>(row)]);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] { reload(); });
    dialog->open();
}

void BankAccounts::delete_account(int row) {
    if (row < 0 || static_cast<size_t>(row) >= accounts_.size()) return;
    // The id is taken before the question is shown, so the answer applies to the clicked account
    // even if accounts_ is refilled meanwhile.
    const std::int64_t id = accounts_[static_cast<size_t>(row)][db::bank_account_col::ID].to_int();
    if (!ask_yes_no("Delete Account", "Delete this bank account?", this)) return;
    if (!run_store_save(this, "Delete Failed", {}, [&] { db::delete_bank_account(id); })) return;
    reload();
}

}  // namespace ui
