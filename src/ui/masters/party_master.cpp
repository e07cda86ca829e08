// Parties page: form, filter, debounced search, synchronisation and the table.
#include "ui/masters/party_master.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "db/db.h"
#include "platform/failure_log.h"
#include "ui/common/kit.h"
#include "utils/format.h"
#include "utils/gst_rules.h"

namespace ui {

namespace {

// Keeps customers and vendors through a form above a filtered, searchable table. A listing starts
// in list_parties, which brings the parties up to date from the transactions and hands over to
// show_parties, which reads the store and rebuilds the table; a search runs show_parties alone.
// Double-clicking a row copies it into the form and sets party_id_, and that id decides whether
// save updates a party or creates one. state_codes_ is refilled along with the table and supplies
// the state, which the table has no column for. Saving and deleting write to the store first, then
// clear the form and list again.
constexpr int SEARCH_DELAY_MS = 200;
constexpr int VISIBLE_ROWS = 10;

// The order is shared with COLUMNS and with the values array in show_parties, which are filled by
// position. A column added or moved here must be added or moved in both, and COLUMN_COUNT must
// stay last because it sizes them.
enum Column { COL_ID, COL_TYPE, COL_NAME, COL_PHONE, COL_EMAIL, COL_ADDRESS, COL_GSTIN, COL_CREDIT, COLUMN_COUNT };

// Heading, width in pixels and alignment, used for the header and for the cells. The widths add up
// to 1170, the viewport width below which fit_columns has a shortfall to share out.
const TableColumn COLUMNS[COLUMN_COUNT] = {
    {"ID", 80, Qt::AlignCenter},
    {"Type", 110, Qt::AlignCenter},
    {"Name", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {"Phone", 120, Qt::AlignLeft | Qt::AlignVCenter},
    {"Email", 180, Qt::AlignLeft | Qt::AlignVCenter},
    {"Address", 220, Qt::AlignLeft | Qt::AlignVCenter},
    {"GSTIN", 140, Qt::AlignLeft | Qt::AlignVCenter},
    {"CreditLimit", 120, Qt::AlignRight | Qt::AlignVCenter},
};

// A cell without an item reads as empty text instead of dereferencing null.
QString cell_text(const QTableWidget* t, int row, int col) {
    const QTableWidgetItem* it = t->item(row, col);
    return it ? it->text() : QString();
}

// The credit limit typed in the form: thousands separators ignored, 0 when empty or unreadable.
double credit_limit_of(const QString& text) {
    // open_row puts the formatted table cell back into the field, so the text read here may carry
    // separators the user never typed: "1,50,000.00" becomes "150000.00" before it is parsed.
    QString t = text;
    t.remove(QLatin1Char(','));
    const NumberCheck n = parse_number(t, "Credit Limit", 0.0);
    return n.ok ? n.value : 0.0;
}

}  // namespace

PartyMaster::PartyMaster(QWidget* parent) : QFrame(parent) {
    setObjectName("PartyMaster");
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    page_header(body, "Parties", "Manage customers and vendors");

    // Form card: fields on the left, buttons at the right.
    QFrame* form_card = kivo_card(body);
    auto* card = new QWidget(form_card);
    form_card->layout()->addWidget(card);
    auto* ch = new QHBoxLayout(card);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(12);
    auto* fields = new QWidget(card);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    ch->addWidget(fields, 1);

    type_ = new QComboBox(fields);
    type_->setObjectName("party_type");
    type_->addItems({"CUSTOMER", "VENDOR"});
    auto entry = [fields](const char* name) {
        auto* e = new QLineEdit(fields);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    name_ = entry("name");
    phone_ = entry("phone");
    email_ = entry("email");
    address_ = entry("address");
    gstin_ = entry("gstin");
    credit_limit_ = entry("credit_limit");
    credit_limit_->setText("0");
    state_ = state_box(fields, "party_state");
    // Tied before any party is loaded, so that the GSTIN written by open_row or emptied by
    // clear_form already acts on the state box.
    tie_state_to_gstin(gstin_, state_);
    kivo_field(fields, "Type", type_, 0, 0);
    kivo_field(fields, "Name", name_, 0, 2);
    kivo_field(fields, "Phone", phone_, 1, 0);
    kivo_field(fields, "Email", email_, 1, 2);
    kivo_field(fields, "Address", address_, 2, 0);
    kivo_field(fields, "GSTIN", gstin_, 2, 2);
    kivo_field(fields, "Credit Limit", credit_limit_, 3, 0);
    kivo_field(fields, "State", state_, 3, 2);

    auto* buttons = new QWidget(card);
    auto* bv = new QVBoxLayout(buttons);
    bv->setContentsMargins(0, 8, 0, 8);
    bv->setSpacing(10);
    auto button = [buttons](const char* text, const char* name, const char* style) {
        // The qualified name is needed: inside this initialiser a bare "button" would mean the
        // lambda being declared, not the helper.
        auto* b = ui::button(buttons, text, name, style);
        b->setMinimumWidth(110);
        return b;
    };
    auto* save_b = button("Save", "save", "primary");
    auto* sync_b = button("Sync", "sync", "info");
    auto* delete_b = button("Delete", "delete", "danger");
    bv->addWidget(save_b);
    bv->addWidget(sync_b);
    bv->addWidget(delete_b);
    bv->addStretch(1);
    ch->addWidget(buttons, 0, Qt::AlignTop);

    // List card.
    QFrame* list = kivo_card(body);
    // The cast is unchecked and relies on kivo_card laying its card out with a QVBoxLayout.
    auto* lv = static_cast<QVBoxLayout*>(list->layout());
    lv->setSpacing(10);
    auto* title = new QLabel("Parties", list);
    title->setFont(ui_font(12, true));
    set_style_class(title, "Dorvex.Card");
    lv->addWidget(title);
    auto* filter_row = new QHBoxLayout;
    filter_row->setSpacing(8);
    auto* filter_label = new QLabel("Filter", list);
    set_style_class(filter_label, "Dorvex.Card");
    filter_ = new QComboBox(list);
    filter_->setObjectName("filter");
    filter_->addItems({"ALL", "CUSTOMER", "VENDOR"});
    search_ = new QLineEdit(list);
    search_->setObjectName("search");
    // Room for thirty digits in the current font plus 16 pixels, so the width follows the font
    // size.
    search_->setFixedWidth(search_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 30 + 16);
    add_placeholder(search_, "Type to search...");
    // From here on eventFilter can be called for the search box, while table_ is still null.
    search_->installEventFilter(this);
    filter_row->addWidget(filter_label);
    filter_row->addWidget(filter_);
    filter_row->addWidget(search_);
    filter_row->addStretch(1);
    lv->addLayout(filter_row);

    kivo_table_style();
    table_ = new QTableWidget(0, COLUMN_COUNT, list);
    table_->setObjectName("parties_table");
    kivo_table_style(table_);
    QStringList headings;
    for (const auto& c : COLUMNS) headings << c.heading;
    table_->setHorizontalHeaderLabels(headings);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line per row: a long address is cut short with an ellipsis (full text in its tooltip)
    // instead of wrapping into a row too low for two lines.
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        table_->setColumnWidth(c, COLUMNS[c].width);
        if (auto* h = table_->horizontalHeaderItem(c)) h->setTextAlignment(COLUMNS[c].align);
    }
    table_->horizontalHeader()->setStretchLastSection(true);
    // The viewport is watched rather than the table, since its width is what fit_columns shares
    // out: it excludes the frame and a visible vertical scroll bar.
    table_->viewport()->installEventFilter(this);
    // Ten rows high.
    table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() +
                             VISIBLE_ROWS * table_->verticalHeader()->defaultSectionSize() +
                             2 * table_->frameWidth());
    lv->addWidget(table_, 1);
    empty_notice_ = new EmptyStateNotice(table_, "No parties found.");
    if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) box->setStretch(box->count() - 1, 1);

    connect(save_b, &QPushButton::clicked, this, &PartyMaster::save);
    connect(sync_b, &QPushButton::clicked, this, &PartyMaster::sync);
    connect(delete_b, &QPushButton::clicked, this, &PartyMaster::delete_party);
    // Connected after the filter's items were added, so filling the box did not start a listing;
    // the call at the end of the constructor does the first one.
    connect(filter_, &QComboBox::currentTextChanged, this, [this] { list_parties(); });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { open_row(row); });

    list_parties();
}

// Serves two watched widgets: a key release in the search box schedules a listing, and a resize of
// the table's viewport refits the columns. Both events are then passed on to the base class, so
// the widgets still handle them as usual.
bool PartyMaster::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyRelease)
        debounce_call(search_, "party_search", SEARCH_DELAY_MS, [this] { show_parties(); });
    // The null test covers events of the search box that arrive while the constructor has not yet
    // made the table.
    if (table_ && watched == table_->viewport() && event->type() == QEvent::Resize) fit_columns();
    return QFrame::eventFilter(watched, event);
}

// The columns keep their widths while the table is wide enough for them all (the last one
// takes what is left). A narrower table takes the shortfall from the free-text columns (name,
// e-mail, address) in proportion, so that the codes and the credit limit at the right stay
// whole and in view without scrolling sideways.
void PartyMaster::fit_columns() {
    // Starts from the declared widths each time, not from the current ones, so a table that was
    // narrowed gets its full widths back when it grows. With a viewport of 1050 the shortfall is
    // 1170 - 1050 = 120, shared over 200 + 180 + 220 = 600: name gives up 40, e-mail 36 and
    // address 44, leaving 160, 144 and 176.
    std::vector<int> widths;
    for (const auto& c : COLUMNS) widths.push_back(c.width);
    const std::vector<int> w =
        fitted_column_widths(widths, {COL_NAME, COL_EMAIL, COL_ADDRESS}, table_->viewport()->width());
    for (int c = 0; c < COLUMN_COUNT; ++c) table_->setColumnWidth(c, w[static_cast<size_t>(c)]);
}

void PartyMaster::list_parties() {
    try {
        // Must run before show_parties reads the store, or names first met on a new document would
        // be missing from this listing.
        db::sync_parties_from_transactions();
    } catch (const std::exception&) {
        // The listing still shows the parties stored so far.
        platform::log_ignored_failure("parties: sync_parties_from_transactions");
    }
    show_parties();
}

// Rebuilds the table from nothing: the type filter is applied by the query, the search text here,
// row by row. The table and state_codes_ are emptied together so that they describe the same
// parties afterwards.
void PartyMaster::show_parties() {
    table_->setRowCount(0);
    state_codes_.clear();
    const QString filter = filter_->currentText();
    // "ALL" is not a party type, so it is passed as no type at all.
    const db::Rows rows =
        db::fetch_parties(filter == "ALL" ? std::nullopt : std::optional<std::string>(s(filter)));
    const QString needle = get_widget_text(search_).trimmed().toLower();
    namespace col = db::party_col;
    for (const db::Row& p : rows) {
        // The five searched fields are joined by blanks into one lower-case text, so case does not
        // matter and a search may run from one field into the next: "abc 98" finds the name "Abc"
        // with a phone starting with 98. ID, type and credit limit are not searched.
        if (!needle.isEmpty()) {
            const QString hay =
                QStringList{q(p[col::NAME]), q(p[col::PHONE]), q(p[col::EMAIL]), q(p[col::ADDRESS]), q(p[col::GSTIN])}
                    .join(' ')
                    .toLower();
            if (!hay.contains(needle)) continue;
        }
        const QString values[COLUMN_COUNT] = {
            q(p[col::ID]),    q(p[col::PARTY_TYPE]),
            q(p[col::NAME]),  q(p[col::PHONE]),
            q(p[col::EMAIL]), q(p[col::ADDRESS]),
            q(p[col::GSTIN]), QString::fromStdString(utils::format_amount(p[col::CREDIT_LIMIT].to_double(0))),
        };
        // Stored only for rows that passed the search, which are the rows open_row can be asked
        // for.
        state_codes_[p[col::ID].to_int()] = q(p[col::STATE_CODE]);
        const int r = table_->rowCount();
        table_->insertRow(r);
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            auto* item = new QTableWidgetItem(values[c]);
            item->setTextAlignment(COLUMNS[c].align);
            // The free-text columns may be cut short, so they repeat their text in a tooltip;
            // empty cells get none.
            if (c != COL_ID && c != COL_CREDIT && !values[c].isEmpty()) item->setToolTip(plain_tooltip(values[c]));
            // The table takes ownership of the item and deletes it when setRowCount(0) drops the
            // row.
            table_->setItem(r, c, item);
        }
    }
    empty_notice_->update_for(table_->rowCount());
}

void PartyMaster::open_row(int row) {
    // The method is public, so a row number outside the table is ignored and the form stays as it
    // was.
    if (row < 0 || row >= table_->rowCount()) return;
    // From here on save updates this party and delete_party removes it, until clear_form resets
    // the id.
    party_id_ = cell_text(table_, row, COL_ID).toLongLong();
    const QString type = cell_text(table_, row, COL_TYPE);
    if (type_->findText(type) >= 0) type_->setCurrentText(type);
    name_->setText(cell_text(table_, row, COL_NAME));
    phone_->setText(cell_text(table_, row, COL_PHONE));
    email_->setText(cell_text(table_, row, COL_EMAIL));
    address_->setText(cell_text(table_, row, COL_ADDRESS));
    gstin_->setText(cell_text(table_, row, COL_GSTIN));
    // The GSTIN has been filled in just before, and the state box is tied to it. A box that is
    // disabled at this point is left alone; otherwise the stored code is selected, or the blank
    // one when none is known.
    if (state_->isEnabled()) {
        const auto code = state_codes_.find(*party_id_);
        select_state(state_, code == state_codes_.end() ? QString() : code->second);
    }
    credit_limit_->setText(cell_text(table_, row, COL_CREDIT));
}

void PartyMaster::clear_form() {
    // Without an id the next save creates a party. The filter and the search text are not touched,
    // so the listing keeps its selection after a save.
    party_id_.reset();
    type_->setCurrentText("CUSTOMER");
    for (QLineEdit* e : {name_, phone_, email_, address_, gstin_}) e->clear();
    // Comes after the GSTIN was emptied, because the state box is tied to that field.
    select_state(state_, {});
    credit_limit_->setText("0");
}

// Checks the form, then either updates the opened party or creates a new one. Each refusal returns
// before anything is written and leaves the form filled in for correction.
void PartyMaster::save() {
    if (name_->text().trimmed().isEmpty()) {
        show_error("Validation Error", "Name is required.", this);
        return;
    }
    const QString phone = normalize_phone(phone_->text());
    const QString email = normalize_email(email_->text());
    // The normalised phone and e-mail go back into the form, so the user sees the stored form of
    // them even when a later check stops the save.
    phone_->setText(phone);
    email_->setText(email);
    const QString address = address_->text().trimmed();
    const QString gstin = q(utils::normalize_gstin(s(gstin_->text())));
    if (const QString problem = gstin_problem(gstin); !problem.isEmpty()) {
        show_error("Validation Error", problem, this);
        return;
    }
    // The GSTIN's state, or the one chosen (blank: none).
    const std::optional<std::string> state_code = s(state_code_of(state_));
    const double credit = credit_limit_of(credit_limit_->text());
    // Unreadable text has already become 0 in credit_limit_of, so this refuses only a number below
    // zero.
    if (credit < 0) {
        show_error("Validation Error", "Credit Limit must not be negative.", this);
        return;
    }
    const QString type = type_->currentText();
    // Stored trimmed on update too: documents are matched to parties by their trimmed names, so
    // a name kept with blanks around it would be split into a second party by the next sync.
    const QString name = name_->text().trimmed();
    // The id, not the name, identifies the party here, which is what lets an opened party be
    // renamed. clear_form has to follow the update because it resets that id.
    if (party_id_) {
        db::update_party(*party_id_, s(type), s(name), s(phone), s(email), s(address), s(gstin), credit, state_code);
        clear_form();
        list_parties();
        show_info("Success", "Party updated successfully", this);
        return;
    }
    // A party of that type and name (any case) is kept as it is; the user is told so.
    if (const auto existing = db::fetch_party_by_name(s(type), s(name))) {
        // The two-argument arg() fills both places in one pass, so a "%1" inside a party's name is
        // not replaced. The name shown is the stored spelling, which may differ in case from the
        // one typed.
        show_warning("Party Exists",
                     QString("A %1 named \"%2\" already exists. Nothing was saved; open it from the list to change "
                             "its details.")
                         .arg(type, q((*existing)[db::party_col::NAME])),
                     this);
        return;
    }
    db::get_or_create_party(s(type), s(name), s(phone), s(email), s(address), s(gstin), credit, state_code);
    clear_form();
    list_parties();
    show_info("Success", "Party saved successfully", this);
}

// list_parties synchronises too but only logs a failure. Running it here through run_store_save
// first makes a failure visible to the user, and the list is then left as it was.
void PartyMaster::sync() {
    if (!run_store_save(this, "Sync Failed", {}, [] { db::sync_parties_from_transactions(); })) return;
    list_parties();
}

void PartyMaster::delete_party() {
    if (!party_id_) return;
    if (!ask_yes_no("Delete", "Delete this party?", this)) return;
    // Uses the id before clear_form resets it; clearing also stops a later save from updating a
    // party that is gone.
    db::delete_party(*party_id_);
    clear_form();
    list_parties();
}

}  // namespace ui
