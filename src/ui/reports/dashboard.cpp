// Dashboard page: layout, periods, refresh, the recent-invoice filter, the list windows,
// the backup card and the privacy screen.
#include "ui/reports/dashboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <future>

#include "db/db.h"
#include "ui/common/kit.h"
#include "ui/reports/dashboard_cards.h"
#include "ui/reports/global_search.h"
#include "ui/reports/privacy_screen.h"
#include "utils/background_work.h"
#include "utils/backup_utils.h"
#include "utils/format.h"
#include "utils/preferences.h"

namespace ui {

namespace {

// Builds the business overview page and fills it from the store. Figures take one path: the period
// and business choice give dates and an id, read_figures() collects everything into one Figures
// value on worker threads, and apply() writes that value into the cards on the GUI thread. The
// first load runs in the background with placeholders on show, while later changes go through
// refresh(), which waits for the reads. Both raise generation_, so a late opening reply can't
// overwrite newer figures. Typing in the search box only filters the rows kept in recent_ and
// reads nothing.
constexpr const char* ALL_BUSINESSES = "All Businesses";
constexpr int SEARCH_DELAY_MS = 200;
constexpr int RECENT_VISIBLE_ROWS = 6;
constexpr int LIST_VISIBLE_ROWS = 10;
constexpr int LIST_WINDOW_WIDTH = 640;
constexpr int LIST_WINDOW_HEIGHT = 420;
// Ten rows of the usual height do not fit a window 420 pixels high.
constexpr int LIST_ROW_HEIGHT = 30;
// Qt reports wheel turns in eighths of a degree; 120 is one notch of an ordinary wheel.
constexpr int WHEEL_UNIT = 120;
constexpr int SCROLL_STEP = 20;
constexpr int CARD_GAP = 12;
// The ledger's first day: cash in hand on a date is the cash movement from here to it.
constexpr const char* LEDGER_BEGINNING = "1900-01-01";

const Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;

QLabel* text_line(QWidget* parent, const QString& text, const char* style = "Dorvex.Card", double points = 10,
                  bool bold = false) {
    // Plain text format matters because many of these labels show names from the store: a name
    // holding "<b>" appears as typed instead of being taken for markup.
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    set_style_class(l, QString::fromLatin1(style));
    l->setFont(ui_font(points, bold));
    return l;
}

// A card of the right column: a white frame with 16 pixels of inner margin.
QFrame* side_card(QWidget* parent, QVBoxLayout* column) {
    // The card always gets a QVBoxLayout, and build_right() relies on that when it casts
    // card->layout() without a check. Changing the layout type here means changing those casts
    // too.
    auto* card = new QFrame(parent);
    set_style_class(card, "Dorvex.Card");
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(4);
    column->addWidget(card);
    return card;
}

// A value as a table shows it "as read": numbers in their shortest decimal form.
QString as_read(const db::Value& v) {
    // Only real numbers need the formatting, so that a quantity such as 2.5 is shown without
    // padding zeros; integers, text and the rest go straight through q().
    if (v.is_real()) return q(utils::format_decimal(v.to_double()));
    return q(v);
}

// Document totals are stored unrounded; tables show them with two decimals and separators.
QString amount_text(const db::Value& v) { return q(utils::format_amount(v.to_double())); }

// The kit's list columns; a width of 0 keeps the table's default.
// visible_rows rows high; row_height replaces the tables' usual height when given.
QTableWidget* make_table(QWidget* parent, const char* name, const std::vector<TableColumn>& columns, int visible_rows,
                         int row_height = 0) {
    kivo_table_style();
    auto* t = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    kivo_table_style(t);
    QStringList headings;
    for (const auto& c : columns) headings << QString::fromLatin1(c.heading);
    t->setHorizontalHeaderLabels(headings);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setWordWrap(false);
    t->setTextElideMode(Qt::ElideRight);
    for (int c = 0; c < t->columnCount(); ++c) {
        const auto& column = columns[static_cast<std::size_t>(c)];
        if (column.width) t->setColumnWidth(c, column.width);
        if (auto* h = t->horizontalHeaderItem(c)) h->setTextAlignment(column.align);
    }
    // The last column takes whatever width is left over, so a width given for it in the column
    // list does not hold.
    t->horizontalHeader()->setStretchLastSection(true);
    if (row_height) {
        // The minimum is set along with the default, since a larger minimum from the style would
        // otherwise keep the rows taller than row_height.
        t->verticalHeader()->setMinimumSectionSize(row_height);
        t->verticalHeader()->setDefaultSectionSize(row_height);
    }
    // Worked out last, because the style and row_height above decide the header and row heights it
    // adds up. With the list windows' values this is 10 * 30 = 300 pixels of rows, plus the header
    // and the frame on both sides. Rows beyond visible_rows are reached by scrolling.
    t->setFixedHeight(t->horizontalHeader()->sizeHint().height() +
                      visible_rows * t->verticalHeader()->defaultSectionSize() + 2 * t->frameWidth());
    return t;
}

void fill_table(QTableWidget* t, const std::vector<QStringList>& rows, const std::vector<TableColumn>& columns) {
    // Going through zero rows drops the old cells first, so nothing of a previous filling stays
    // behind. Each row must hold its texts in the same order as columns.
    t->setRowCount(0);
    t->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < t->rowCount(); ++r) set_row_texts(t, r, columns, rows[static_cast<std::size_t>(r)]);
}

void clear_box(QVBoxLayout* box) {
    // takeAt() hands over ownership of the item, and the item does not own its widget, so both are
    // deleted here. Only direct widgets are handled: the widgets of a nested layout would stay on
    // screen, so whatever is put into such a box must be a single widget.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        delete item;
    }
}

// The order here is the order in which filter_recent() lists its values; change both together.
const std::vector<TableColumn> RECENT_COLUMNS = {
    {"Invoice No", 130, Qt::AlignCenter}, {"Customer", 200, LEFT},  {"Date", 110, Qt::AlignCenter},
    {"Amount", 120, RIGHT},       {"Status", 100, Qt::AlignCenter},
};

QString capitalized(const std::string& text) {
    QString t = q(text);
    // The first character may only be touched when there is one, hence the test for empty text.
    if (!t.isEmpty()) t[0] = t[0].toUpper();
    return t;
}

}  // namespace

// What one refresh reads from the store.
struct Dashboard::Figures {
    // Each member is written by exactly one of the tasks in read_figures(), which is why they can
    // fill one shared object without a lock. A new member should be filled by a single task as
    // well.
    double sale = 0, expense = 0, purchase = 0, receive = 0, pay = 0, stock = 0, cash = 0;
    db::Rows low_stocks, sales_daily, expense_daily, purchase_daily, accounts, recent;
    db::BankBalances balances;
};

namespace {

// The reads are independent and each opens its own connection, so they run side by side,
// grouped by the tables they scan, on threads that are all joined before this returns
// (a future's destructor waits for its thread, so a failure leaves none running). They
// touch no widget; a store error reaches the caller from get().
Dashboard::Figures read_figures(const std::string& from, const std::string& to, db::BusinessId biz) {
    // The tasks write into f by reference. It is declared before the futures, so when get()
    // throws, the futures are destroyed first and wait for their threads while f still exists.
    Dashboard::Figures f;
    const std::function<void()> reads[] = {
        [&] {
            f.sale = db::fetch_sales_total(from, to, biz);
            f.sales_daily = db::fetch_sales_daily(from, to, biz);
        },
        [&] {
            f.receive = db::fetch_receivables_total(from, to, biz);
            // Takes the business but no dates: the recent invoices do not follow the chosen
            // period. The same goes for the stock value, the low stock items and the bank accounts
            // below.
            f.recent = db::fetch_recent_invoices(biz);
        },
        [&] {
            f.expense = db::fetch_expense_total(from, to, biz);
            f.expense_daily = db::fetch_expense_daily(from, to, biz);
        },
        [&] {
            f.purchase = db::fetch_purchase_total(from, to, biz);
            f.purchase_daily = db::fetch_purchase_daily(from, to, biz);
            f.pay = db::fetch_payables_total(from, to, biz);
        },
        [&] {
            f.stock = db::fetch_stock_value(biz);
            f.low_stocks = db::fetch_low_stock_items(biz);
        },
        // The cash in hand on the To date: every cash movement up to it, as the cash
        // ledger's balance line counts it.
        [&] { f.cash = db::fetch_cash_in_hand(LEDGER_BEGINNING, to, biz); },
        // Bank balances of every date, the period aside, summed in one pass.
        [&] {
            f.accounts = db::fetch_bank_accounts(biz);
            f.balances = db::fetch_bank_balances(std::nullopt, biz);
        },
    };
    std::vector<std::future<void>> running;
    // The async policy is needed to get threads at all times; the default policy may defer a task
    // until get(), and the reads would then run one after another.
    for (const auto& read : reads) running.push_back(std::async(std::launch::async, read));
    // The results are collected in list order, so if several reads fail, the caller sees the
    // exception of the earliest one in the list.
    for (auto& r : running) r.get();
    return f;
}

}  // namespace

// Turns a preset into dates. Only the year and quarter presets depend on the financial-year start;
// others are left to period_dates(). Both end today, not at the end of the year or quarter. With a
// start of 1 April and today 10 February 2025, "This Year" runs from 2024-04-01 and "This Quarter"
// from 2025-01-01, each to 2025-02-10.
std::optional<DateRange> dashboard_period(const QString& preset, const QDate& today, int fy_month, int fy_day) {
    if (preset != "This Year" && preset != "This Quarter") return period_dates(preset, today);
    const db::Date d{std::chrono::year{today.year()}, std::chrono::month{static_cast<unsigned>(today.month())},
                     std::chrono::day{static_cast<unsigned>(today.day())}};
    const std::string start = preset == "This Year" ? db::financial_year_for(d, fy_month, fy_day).start_date
                                                    : db::format_date(db::financial_quarter_start(d, fy_month, fy_day));
    return DateRange{QDate::fromString(q(start), QStringLiteral("yyyy-MM-dd")), today};
}

// The order of the steps matters. The filter bar is filled before its signals are connected, so
// adding the first business entry, which changes the current index, triggers no refresh on a
// half-built page. The columns are built before the first load, which writes into their cards.
Dashboard::Dashboard(QWidget* parent) : QFrame(parent) {
    setObjectName("Dashboard");
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    page_header(body, "Dashboard", "Business overview");

    // Top bar: the search box and the quick buttons.
    auto* top = new QWidget(body);
    auto* top_row = new QHBoxLayout(top);
    top_row->setContentsMargins(0, 0, 0, 0);
    top_row->setSpacing(8);
    search_ = line_edit(top, "search");
    add_placeholder(search_, "Type to search...");
    top_row->addWidget(search_, 1);
    struct Quick {
        const char* text;
        const char* name;
        const char* style;
        const char* page;
    };
    for (const Quick& b : {Quick{"Add Expense", "add_expense", "secondary", "expenses"},
                           Quick{"Add Purchase", "add_purchase", "info", "purchase_form"},
                           Quick{"Add Sale", "add_sale", "danger", "invoice_form"}}) {
        auto* btn = button(top, b.text, b.name, b.style);
        add_plus_icon(btn);
        top_row->addWidget(btn);
        // The page name is copied into the handler, because the loop's Quick values are gone by
        // the time a click arrives.
        const QString page = QString::fromLatin1(b.page);
        connect(btn, &QPushButton::clicked, this, [this, page] {
            // The navigator is looked up at the click, not while the page is being built; without
            // one the click does nothing.
            if (Navigator* nav = find_navigator(this)) nav->show(page);
        });
    }
    pack(body, top, QMargins(20, 0, 20, 10));

    // Filter bar: period, business, From and To.
    period_ = new PeriodFilter(body, [this](const QString& preset, const QDate& today) {
        const Business* b = chosen_business();
        return b ? dashboard_period(preset, today, b->fy_month, b->fy_day) : dashboard_period(preset, today);
    });
    period_->preset_box()->setObjectName("period");
    period_->from_edit()->setObjectName("from");
    period_->to_edit()->setObjectName("to");
    business_ = new QComboBox(period_);
    business_->setObjectName("business");
    business_->addItem(ALL_BUSINESSES);
    namespace bc = db::business_col;
    // Names and entries are added in step, so combo index i belongs to businesses_[i - 1], index 0
    // being all businesses. chosen_business() depends on this; sorting the combo box or inserting
    // another fixed entry would pick the wrong business. Going by position also keeps two
    // businesses of the same name apart.
    for (const auto& r : db::fetch_businesses()) {
        businesses_.push_back({r[bc::ID].to_int(), q(r[bc::NAME]), static_cast<int>(r[bc::FY_START_MONTH].to_int(4)),
                               static_cast<int>(r[bc::FY_START_DAY].to_int(1))});
        business_->addItem(businesses_.back().name);
    }
    business_->setMinimumWidth(180);
    // Index 1 places the business box right after the first item of the period's own row.
    if (auto* row = qobject_cast<QHBoxLayout*>(period_->layout())) row->insertWidget(1, business_);
    pack(body, period_, QMargins(20, 0, 20, 12));

    // Two columns, the left three times as wide as the right.
    auto* columns = new QWidget(body);
    auto* cols = new QHBoxLayout(columns);
    cols->setContentsMargins(0, 0, 0, 0);
    cols->setSpacing(CARD_GAP);
    auto* left = new QWidget(columns);
    build_left(left);
    cols->addWidget(left, 3);
    auto* right = new QWidget(columns);
    build_right(right);
    cols->addWidget(right, 1);
    pack(body, columns, QMargins(20, 0, 20, 20), 1);

    connect(period_, &PeriodFilter::changed, this, [this] { refresh(); });
    for (QDateEdit* e : {period_->from_edit(), period_->to_edit()})
        connect(e, &QDateEdit::dateChanged, this, [this] {
            // Presets set both dates themselves and refresh once afterwards.
            if (period_->preset() == "Custom") refresh();
        });
    // The period goes first: another business can have another financial-year start, which moves
    // the dates of "This Year" and "This Quarter". refresh() then reads the dates as they stand in
    // the edits.
    connect(business_, &QComboBox::currentIndexChanged, this, [this] {
        period_->refresh();
        refresh();
    });
    // textEdited fires for the user's typing, not for text set by code. The short delay spares
    // refilling the table at each keystroke.
    connect(search_, &QLineEdit::textEdited, this,
            [this] { debounce_call(search_, "recent", SEARCH_DELAY_MS, [this] { filter_recent(); }); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { open_global_search(); });

    // Must come before the load, which takes its From and To from the period.
    period_->refresh();
    load_opening_figures();
}

Dashboard::~Dashboard() = default;

// Fills the page for the first time without holding up its opening. Without a navigator there is
// no background worker to use, so it falls back to a plain refresh().
void Dashboard::load_opening_figures() {
    Navigator* nav = find_navigator(this);
    if (!nav) {
        refresh();
        return;
    }
    // The number marks this load. If it is 5 and the user picks another business before the reply,
    // refresh() makes generation_ 6, and the reply carrying 5 is dropped.
    const std::uint64_t generation = ++generation_;
    loading_ = true;
    for (MetricCard* card : {sale_, expenses_, purchase_, receive_, pay_}) card->set_pending();
    stock_value_->setText(PENDING_TEXT);
    cash_in_hand_->setText(PENDING_TEXT);
    // Dates and business are taken from the widgets here, on the GUI thread; the job gets copies,
    // since widgets must not be read from another thread.
    const std::string from = s(period_->from_text()), to = s(period_->to_text());
    const auto biz = business_id();
    const auto reply = utils::reply_to(this);
    const bool started = nav->background_work().start("dashboard", [reply, generation, from, to, biz](std::stop_token) {
        // Shared ownership lets the reply carry the figures to the GUI thread after the job itself
        // has finished, without copying all the rows.
        auto figures = std::make_shared<Figures>();
        std::exception_ptr error;
        // A failure is carried over to the reply instead of escaping from the worker. The reply
        // rethrows it before apply(), so the zeros of an unfilled Figures are not shown as real
        // amounts.
        try {
            *figures = read_figures(from, to, biz);
        } catch (...) {
            error = std::current_exception();
        }
        reply([generation, figures, error](Dashboard& d) {
            if (d.generation_ != generation) return;  // a refresh has shown newer figures
            d.loading_ = false;
            if (error) std::rethrow_exception(error);  // to the program's error handling, as a refresh's
            d.apply(*figures);
        });
    });
    // No job means no reply, so the figures are read at once. refresh() also clears loading_ and
    // replaces the placeholders.
    if (!started) refresh();
}

void Dashboard::build_left(QWidget* column) {
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(CARD_GAP);

    auto* first = new QHBoxLayout;
    first->setSpacing(CARD_GAP);
    // The last argument is true for exactly the three cards whose chart() is filled in apply():
    // sale, expenses and purchase. The two cards created with false open a list when clicked
    // instead.
    sale_ = new MetricCard(column, "sale", "Sale", "Total Sale", true);
    expenses_ = new MetricCard(column, "expenses", "Expenses", "This Month", true);
    first->addWidget(sale_, 1);
    first->addWidget(expenses_, 1);
    col->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(CARD_GAP);
    receive_ = new MetricCard(column, "receive", "You'll Receive", "Receivables", false);
    pay_ = new MetricCard(column, "pay", "You'll Pay", "Payables", false);
    purchase_ = new MetricCard(column, "purchase", "Purchase", "This Month", true);
    second->addWidget(receive_, 1);
    second->addWidget(pay_, 1);
    second->addWidget(purchase_, 1);
    col->addLayout(second);
    connect(receive_, &MetricCard::clicked, this, [this] { open_receivables(); });
    connect(pay_, &MetricCard::clicked, this, [this] { open_payables(); });

    auto* recent = new QFrame(column);
    set_style_class(recent, "Dorvex.Card");
    auto* rv = new QVBoxLayout(recent);
    rv->setContentsMargins(16, 16, 16, 16);
    rv->setSpacing(10);
    rv->addWidget(text_line(recent, "Recent Invoices", "Dorvex.Card", 12, true));
    recent_table_ = make_table(recent, "recent_invoices", RECENT_COLUMNS, RECENT_VISIBLE_ROWS);
    rv->addWidget(recent_table_);
    recent_empty_ = new EmptyStateNotice(recent_table_, "No recent invoices yet.");
    col->addWidget(recent);
    // The stretch takes up spare height, so the cards stay at the top at their own size.
    col->addStretch(1);
}

void Dashboard::build_right(QWidget* column) {
    auto* outer = new QVBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    right_scroll_ = new QScrollArea(column);
    right_scroll_->setObjectName("right_column");
    right_scroll_->setFrameShape(QFrame::NoFrame);
    right_scroll_->setWidgetResizable(true);
    right_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    set_style_class(right_scroll_, "Dorvex.Main");
    set_style_class(right_scroll_->viewport(), "Dorvex.Main");
    right_scroll_->verticalScrollBar()->setSingleStep(SCROLL_STEP);
    // Wheel events over a scroll area reach its viewport, so the filter has to sit there and not
    // on the scroll area itself.
    right_scroll_->viewport()->installEventFilter(this);
    outer->addWidget(right_scroll_);

    // In the scroll area before anything goes into it, so the labels keep their fonts.
    auto* stack = new QFrame;
    stack->setObjectName("right_stack");
    set_style_class(stack, "Dorvex.Main");
    right_scroll_->setWidget(stack);
    auto* col = new QVBoxLayout(stack);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(CARD_GAP);

    // Privacy.
    QFrame* privacy = side_card(stack, col);
    auto* prow = new QHBoxLayout;
    prow->addWidget(text_line(privacy, "Privacy", "Dorvex.Card", 11, true));
    prow->addStretch(1);
    privacy_ = new QCheckBox(privacy);
    privacy_->setObjectName("privacy");
    set_style_class(privacy_, "success");
    prow->addWidget(privacy_);
    static_cast<QVBoxLayout*>(privacy->layout())->addLayout(prow);
    connect(privacy_, &QCheckBox::toggled, this, [this](bool on) { set_privacy(on); });

    // Stock Inventory.
    QFrame* stock = side_card(stack, col);
    auto* sv = static_cast<QVBoxLayout*>(stock->layout());
    sv->addWidget(text_line(stock, "Stock Inventory", "Dorvex.Card", 11, true));
    sv->addWidget(text_line(stock, "Stock Value", "secondary"));
    // Besides showing the amount, this label leads show_low_stocks() to the card: its parent
    // widget becomes the parent of the low stock lines. cash_in_hand_ does the same for the bank
    // lines. Moving either label into another container moves those parents as well.
    stock_value_ = text_line(stock, rupees(0), "Dorvex.Card", 12, true);
    stock_value_->setObjectName("stock_value");
    sv->addWidget(stock_value_);
    sv->addSpacing(6);
    sv->addWidget(text_line(stock, "Low Stocks", "Dorvex.Card", 11, true));
    // An inner layout of its own, so that clear_box() can empty the list on each refresh without
    // touching the headings and the value above it.
    low_stocks_ = new QVBoxLayout;
    low_stocks_->setSpacing(2);
    sv->addLayout(low_stocks_);

    // Cash & Bank.
    QFrame* cash = side_card(stack, col);
    auto* cv = static_cast<QVBoxLayout*>(cash->layout());
    cv->addWidget(text_line(cash, "Cash & Bank", "Dorvex.Card", 11, true));
    cv->addWidget(text_line(cash, "Cash In Hand", "secondary"));
    cash_in_hand_ = text_line(cash, rupees(0), "Dorvex.Card", 12, true);
    cash_in_hand_->setObjectName("cash_in_hand");
    cv->addWidget(cash_in_hand_);
    cv->addSpacing(6);
    cv->addWidget(text_line(cash, "Bank Accounts", "Dorvex.Card", 11, true));
    bank_lines_ = new QVBoxLayout;
    bank_lines_->setSpacing(2);
    cv->addLayout(bank_lines_);

    // Backup Status.
    QFrame* backup = side_card(stack, col);
    auto* bv = static_cast<QVBoxLayout*>(backup->layout());
    bv->addWidget(text_line(backup, "Backup Status", "Dorvex.Card", 11, true));
    backup_status_ = text_line(backup, QString(), "Dorvex.Card");
    backup_status_->setObjectName("backup_status");
    backup_status_->setWordWrap(true);
    bv->addWidget(backup_status_);
    backup_schedule_ = text_line(backup, QString(), "secondary");
    backup_schedule_->setObjectName("backup_schedule");
    bv->addWidget(backup_schedule_);
    backup_due_ = text_line(backup, QString(), "success");
    backup_due_->setObjectName("backup_due");
    bv->addWidget(backup_due_);
    bv->addSpacing(6);
    auto* open_backup = button(backup, "Open Backup & Restore", "open_backup", "primary");
    bv->addWidget(open_backup);
    connect(open_backup, &QPushButton::clicked, this, [this] {
        if (Navigator* nav = find_navigator(this)) nav->show("backup_restore");
    });

    col->addStretch(1);
}

// Gives null for "All Businesses", for no selection (index -1) and before the combo box exists,
// which the period's callback could otherwise run into. The pointer leads into businesses_, so use
// it at once and do not keep it across changes to that vector.
const Dashboard::Business* Dashboard::chosen_business() const {
    const int i = business_ ? business_->currentIndex() : 0;
    if (i <= 0 || i > static_cast<int>(businesses_.size())) return nullptr;
    return &businesses_[static_cast<std::size_t>(i - 1)];
}

// An empty result means no restriction: the reads then cover all businesses.
std::optional<std::int64_t> Dashboard::business_id() const {
    const Business* b = chosen_business();
    return b ? std::optional<std::int64_t>(b->id) : std::nullopt;
}

// Reads on the spot and returns once everything is shown; the caller waits for the slowest read.
// Raising generation_ before reading makes an opening load still under way out of date, whatever
// moment its reply arrives.
void Dashboard::refresh() {
    ++generation_;
    loading_ = false;
    apply(read_figures(s(period_->from_text()), s(period_->to_text()), business_id()));
}

// The shared last step of refresh() and the opening load. It touches widgets throughout, so it
// belongs on the GUI thread.
void Dashboard::apply(const Figures& f) {
    sale_->set_value(f.sale);
    expenses_->set_value(f.expense);
    purchase_->set_value(f.purchase);
    receive_->set_value(f.receive);
    pay_->set_value(f.pay);
    // The subtitle names the preset, so it replaces the "This Month" given at construction when
    // another period is chosen.
    expenses_->set_subtitle(period_->preset());
    purchase_->set_subtitle(period_->preset());

    stock_value_->setText(rupees(f.stock));
    show_low_stocks(f.low_stocks);
    cash_in_hand_->setText(rupees(f.cash));

    sale_->chart()->set_rows(f.sales_daily);
    expenses_->chart()->set_rows(f.expense_daily);
    purchase_->chart()->set_rows(f.purchase_daily);

    namespace ac = db::bank_account_col;
    // Each line joins bank, holder and the last four characters of the account number: 12345678
    // appears as 5678, and a number of four characters or fewer appears whole. The balance is
    // looked up by account id, so the two results need not be in the same order.
    std::vector<std::pair<QString, double>> lines;
    for (const auto& a : f.accounts)
        lines.emplace_back(q(a[ac::BANK_NAME]) + " • " + q(a[ac::HOLDER_NAME]) + " • " + q(a[ac::ACCOUNT_NO]).right(4),
                           f.balances.of(a[ac::ID].to_int()));
    show_bank_lines(lines);

    show_backup_status();

    // The unfiltered rows are kept, so shortening the search text can bring rows back. Filtering
    // right away applies text already in the search box to the new rows.
    recent_ = f.recent;
    filter_recent();
}

void Dashboard::show_low_stocks(const db::Rows& rows) {
    // Emptied first, since each refresh adds its lines anew and they would otherwise pile up.
    clear_box(low_stocks_);
    QWidget* owner = stock_value_->parentWidget();
    if (rows.empty()) low_stocks_->addWidget(text_line(owner, "No low stock items", "secondary"));
    for (const auto& r : rows)
        low_stocks_->addWidget(text_line(
            owner, q(r[db::low_stock_col::NAME]) + "  " + as_read(r[db::low_stock_col::STOCK_QTY]), "secondary"));
}

void Dashboard::show_bank_lines(const std::vector<std::pair<QString, double>>& lines) {
    clear_box(bank_lines_);
    QWidget* owner = cash_in_hand_->parentWidget();
    if (lines.empty()) bank_lines_->addWidget(text_line(owner, "No bank accounts", "secondary"));
    // The account on the left (wrapping when long), its balance at the right kept whole.
    for (const auto& [account, balance] : lines) {
        // A widget, not just a layout, holds the pair: clear_box() deletes this one widget, and
        // the name and amount go with it as its children.
        auto* line = new QWidget(owner);
        line->setObjectName("bank_line");
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* name = text_line(line, account, "secondary");
        name->setObjectName("bank_account");
        name->setWordWrap(true);
        auto* amount = text_line(line, rupees(balance), "secondary");
        amount->setObjectName("bank_balance");
        amount->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(name, 1, Qt::AlignTop);
        row->addWidget(amount, 0, Qt::AlignTop);
        bank_lines_->addWidget(line);
    }
}

void Dashboard::show_backup_status() {
    const utils::BackupStatus status = utils::get_backup_status(today_iso());
    const auto latest = utils::get_latest_backup_info();
    const auto folder = utils::get_backup_settings().backup_dir;
    // The recorded backup time comes first, then the time of the newest backup file, and "Never"
    // remains only when both are absent.
    QString last = "Never";
    if (status.last_backup)
        last = q(*status.last_backup);
    else if (latest)
        last = q(latest->timestamp);
    QString text = "Last Backup: " + last;
    if (latest) text += "\nLatest File: " + q(latest->name);
    if (folder && !folder->empty()) text += "\nFolder: " + q(*folder);
    backup_status_->setText(text);
    // An empty schedule counts as manual and reads "Schedule: Manual".
    backup_schedule_->setText("Schedule: " + capitalized(status.schedule.empty() ? "manual" : status.schedule));
    backup_due_->setText(status.due ? "Status: Backup due" : "Status: Up to date");
    // Set again at each call, in both directions, so the warning look goes away once a backup is
    // no longer due.
    set_style_class(backup_due_, status.due ? "warning" : "success");
}

void Dashboard::filter_recent() {
    namespace rc = db::recent_invoice_col;
    // Lower case on both sides makes the search ignore case.
    const QString needle = get_widget_text(search_).toLower();
    std::vector<QStringList> shown;
    for (const auto& r : recent_) {
        const QStringList values = {q(r[rc::INVOICE_NUMBER]), q(r[rc::CUSTOMER_NAME]), q(r[rc::INVOICE_DATE]),
                                    amount_text(r[rc::TOTAL_AMOUNT]), q(r[rc::STATUS])};
        // The columns are searched as one text joined by spaces, in the form the table shows them.
        // A search can therefore run across neighbouring columns, and an amount is found as it is
        // displayed: "1,500" finds 1,500.00. Empty search text keeps every row.
        if (needle.isEmpty() || values.join(QLatin1Char(' ')).toLower().contains(needle)) shown.push_back(values);
    }
    fill_table(recent_table_, shown, RECENT_COLUMNS);
    // Counts the rows left after filtering, so the notice also reacts when a search matches
    // nothing.
    recent_empty_->update_for(recent_table_->rowCount());
}

void Dashboard::open_global_search() {
    const QString text = get_widget_text(search_);
    // A search window that is already there is reused and only gets the new text; the chosen
    // business is passed just when the window is created.
    if (global_search_) {
        global_search_->set_query(text);
    } else {
        const Business* b = chosen_business();
        global_search_ = new GlobalSearch(window(), text, b ? std::optional<QString>(b->name) : std::nullopt);
    }
    global_search_->show();
    global_search_->raise();
    global_search_->activateWindow();
}

// Reads the list at the click, with the dates and business in the filter bar at that moment.
// open_payables() works the same way.
void Dashboard::open_receivables() {
    open_list_window("Receivables", "Customer",
                     db::fetch_receivables_list(s(period_->from_text()), s(period_->to_text()), business_id()));
}

void Dashboard::open_payables() {
    open_list_window("Payables", "Vendor",
                     db::fetch_payables_list(s(period_->from_text()), s(period_->to_text()), business_id()));
}

void Dashboard::open_list_window(const QString& title, const QString& party_heading, const db::Rows& rows) {
    auto* dlg = new QDialog(this);
    dlg->setObjectName(title.toLower() + "_window");
    dlg->setWindowTitle(title);
    // Nothing keeps a pointer to the dialog; closing it deletes it together with its table, and
    // each click builds a new one. show() returns at once, while the modal flag blocks input to
    // the page meanwhile.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setModal(true);
    dlg->resize(LIST_WINDOW_WIDTH, LIST_WINDOW_HEIGHT);
    auto* col = new QVBoxLayout(dlg);
    col->setContentsMargins(12, 12, 12, 12);
    // Kept in a named variable because constData() points into it: the heading must stay alive as
    // long as columns is in use.
    const QByteArray party = party_heading.toLatin1();
    const std::vector<TableColumn> columns = {{"ID", 0, Qt::AlignCenter},
                                             {party.constData(), 0, LEFT},
                                             {"Date", 0, Qt::AlignCenter},
                                             {"Amount", 0, LEFT},
                                             {"Status", 0, LEFT}};
    auto* table = make_table(dlg, "list_table", columns, LIST_VISIBLE_ROWS, LIST_ROW_HEIGHT);
    // Both list layouts have the same positions: id, party, date, amount, status.
    namespace lc = db::receivable_col;
    // Payables are read below through the receivable positions. If either layout changes, this
    // stops the build instead of letting columns show the wrong values.
    static_assert(lc::ID == db::payable_col::ID && lc::CUSTOMER_NAME == db::payable_col::VENDOR_NAME &&
                  lc::INVOICE_DATE == db::payable_col::PURCHASE_DATE &&
                  lc::TOTAL_AMOUNT == db::payable_col::TOTAL_AMOUNT && lc::STATUS == db::payable_col::STATUS);
    std::vector<QStringList> shown;
    for (const auto& r : rows)
        shown.push_back({as_read(r[lc::ID]), q(r[lc::CUSTOMER_NAME]), q(r[lc::INVOICE_DATE]),
                         amount_text(r[lc::TOTAL_AMOUNT]), q(r[lc::STATUS])});
    fill_table(table, shown, columns);
    col->addWidget(table);
    col->addStretch(1);
    dlg->show();
}

// Keeps at most one privacy screen and the check box in step with it. When the screen is
// dismissed, the pointer is cleared before the box is unchecked: unchecking calls back here with
// false, and the null pointer keeps it from closing the screen a second time.
void Dashboard::set_privacy(bool on) {
    if (on && !privacy_screen_) {
        privacy_screen_ = new PrivacyScreen(window());
        connect(privacy_screen_, &PrivacyScreen::dismissed, this, [this] {
            privacy_screen_ = nullptr;  // it closes itself
            privacy_->setChecked(false);
        });
        privacy_screen_->show();
        privacy_screen_->raise();
    } else if (!on && privacy_screen_) {
        privacy_screen_->close();
        privacy_screen_ = nullptr;
    }
}

// The right column scrolls one unit per 120 units of wheel turn, and one unit up for a
// turn without an amount.
bool Dashboard::eventFilter(QObject* watched, QEvent* event) {
    if (right_scroll_ && watched == right_scroll_->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // Turning the wheel up gives a positive delta, while a smaller scroll bar value means
        // further up, hence the minus sign. A delta of 240 gives -2 units, which at a step of 20
        // moves the column up by 40 pixels.
        const int units = delta == 0 ? -1 : -(delta / WHEEL_UNIT);
        QScrollBar* bar = right_scroll_->verticalScrollBar();
        bar->setValue(bar->value() + units * bar->singleStep());
        // Reports the event as handled; passed on, it would make the scroll area scroll once more
        // by its own rule.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace ui
