// The document list page: its bars, cards, table model, heading filter pop-up and the
// filtering loop both lists share.
#include "ui/common/document_list.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <string>
#include <utility>
#include <string_view>

#include "db/dates.h"
#include "db/masters.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

namespace {

// Rows are fetched by reload(), kept whole in the model, and narrowed in memory from then on. The
// constructor builds the bars first and the table last, connects the filters, then calls reload(),
// which caches lower-cased search texts and calls apply_filters(). That method reads each filter
// once, asks keeps() about every row, sums the kept amounts and hands the model the positions to
// show. The model's rows and the two lower-cased lists share one index, so they must be replaced
// together. A heading click opens a pop-up whose answer returns through set_heading_filter() to
// the same filtering pass.
constexpr int SEARCH_DELAY_MS = 250;
constexpr int VISIBLE_ROWS = 5;
constexpr int POPUP_WIDTH = 220;
constexpr int POPUP_HEIGHT = 120;
constexpr int POPUP_BELOW_POINTER = 18;
constexpr int NARROWEST_TEXT_COLUMN = 80;

QString card_text(const QString& title, double amount) {
    return title + QStringLiteral("\nRs. ") + q(utils::format_amount(amount));
}

}  // namespace

// Both functions capture the position by value, so the column stays valid after this call returns.
// An amount of 1500 shown as 1,500.00 is found by typing either "1,500" or "1500", because the
// heading filter tries the shown text first and the stored form second.
DocumentColumn amount_column(const QString& key, const QString& heading, int width, std::size_t position) {
    return {key,
            heading,
            width,
            Qt::AlignRight,
            false,
            [position](const db::Row& r) { return q(utils::format_amount(r[position].to_double())); },
            [position](const db::Row& r) { return stored_number(r[position]); }};
}

// ---- Model --------------------------------------------------------------------------------------

DocumentRowsModel::DocumentRowsModel(std::vector<DocumentColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

// The old positions are cleared inside the same reset that replaces the rows. Left in place, they
// could point past the end of a shorter new list, and shown_row() would throw.
void DocumentRowsModel::set_rows(db::Rows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    shown_.clear();
    endResetModel();
}

// Each position must be an index into rows(). The reset makes attached views drop their selection
// and current row, so a row number held from before a filter change no longer names the same
// document.
void DocumentRowsModel::show_rows(std::vector<std::size_t> positions) {
    beginResetModel();
    shown_ = std::move(positions);
    endResetModel();
}

int DocumentRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int DocumentRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The index check also rejects rows that have gone since the index was made. The Actions column
// has no text function, so it yields an empty string instead of calling an empty std::function,
// which would throw.
QVariant DocumentRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const DocumentColumn& col = columns_[static_cast<std::size_t>(index.column())];
    if (role == Qt::DisplayRole) return col.text ? col.text(shown_row(index.row())) : QString();
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(col.align | Qt::AlignVCenter);
    return {};
}

QVariant DocumentRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const DocumentColumn& col = columns_[static_cast<std::size_t>(section)];
    // The mark follows the same test open_heading_filter() uses: a column without a key has no
    // filter to open.
    if (role == Qt::DisplayRole) return col.key.isEmpty() ? col.heading : col.heading + FILTER_MARK;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(col.align | Qt::AlignVCenter);
    return {};
}

// ---- Heading filter pop-up ----------------------------------------------------------------------

HeadingFilterPopup::HeadingFilterPopup(QWidget* parent, const QString& key, const QString& text)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), key_(key) {
    setObjectName(QStringLiteral("heading_filter"));
    // Closing also deletes the pop-up, which is why the page holds it in a QPointer that turns
    // null by itself.
    setAttribute(Qt::WA_DeleteOnClose);
    set_style_class(this, QStringLiteral("Dorvex.Card"));
    setFixedSize(POPUP_WIDTH, POPUP_HEIGHT);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(4);
    auto* title = plain_label(this, QStringLiteral("Filter: ") + key, "filter_title");
    title->setFont(ui_font(10, true));
    set_style_class(title, QStringLiteral("Dorvex.Card"));
    auto* contains = plain_label(this, QStringLiteral("Contains"), "filter_contains");
    set_style_class(contains, QStringLiteral("secondary"));
    field_ = line_edit(this, "filter_text");
    field_->setText(text);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* clear = button(this, QStringLiteral("Clear"), "filter_clear", QStringLiteral("secondary"));
    auto* apply = button(this, QStringLiteral("Apply"), "filter_apply");
    row->addWidget(clear, 1);
    row->addWidget(apply, 1);
    col->addWidget(title);
    col->addWidget(contains);
    col->addWidget(field_);
    col->addLayout(row);
    // Apply and Return take the same path. Clear sends an empty text, which set_heading_filter()
    // treats as removing the filter.
    connect(apply, &QPushButton::clicked, this, [this] { choose(field_->text()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { choose(field_->text()); });
    connect(clear, &QPushButton::clicked, this, [this] { choose(QString()); });
}

// Escape closes without emitting chosen(), so the column's filter stays as it was.
void HeadingFilterPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void HeadingFilterPopup::choose(const QString& text) {
    // Closed first: the page's filtering may take a moment and the pop-up should not linger.
    const QString key = key_;
    // With WA_DeleteOnClose, close() only schedules the deletion for a later turn of the event
    // loop, so the object still exists for the emit below.
    close();
    emit chosen(key, text);
}

// ---- Page ---------------------------------------------------------------------------------------

DocumentList::DocumentList(QWidget* parent, Setup setup) : QFrame(parent), setup_(std::move(setup)) {
    // The parameter was moved from in the initializer list, so everything from here on must read
    // setup_, not setup.
    setObjectName(setup_.object_name);
    set_style_class(this, QStringLiteral("Dorvex.Main"));
    QFrame* body = scrolled_page(this);
    page_header(body, setup_.title, setup_.subtitle);
    build_top_bar(body);
    build_filter_bar(body);
    build_summary(body);
    build_table(body);
    // The stretch goes to the last item of the body's layout, so the table must stay the last part
    // built for it to take the spare height.
    if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) box->setStretch(box->count() - 1, 1);

    // The filters are connected only after all parts are built. Filling the business box earlier
    // changes its index, and a filtering pass at that point would use a model that does not exist
    // yet. textEdited reports typing only, so text set by code does not filter.
    connect(search_, &QLineEdit::textEdited, this,
            [this] { debounce_call(search_, QStringLiteral("search"), SEARCH_DELAY_MS, [this] { apply_filters(); }); });
    connect(period_, &PeriodFilter::changed, this, &DocumentList::apply_filters);
    // The presets set both dates and then report changed(); dates picked by hand filter here.
    for (QDateEdit* e : {period_->from_edit(), period_->to_edit()})
        connect(e, &QDateEdit::dateChanged, this, [this] {
            // Without this test a preset would also filter after each date it moves, once with the
            // new From beside the old To.
            if (period_->preset() == QStringLiteral("Custom")) apply_filters();
        });
    connect(business_filter_, &QComboBox::currentIndexChanged, this, &DocumentList::apply_filters);
    // The derived page is not constructed yet at this point, so the functions given in Setup must
    // not depend on its members.
    reload();
}

void DocumentList::build_top_bar(QWidget* body) {
    QFrame* card = kivo_card(body, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    static_cast<QBoxLayout*>(card->layout())->addLayout(row);
    search_ = line_edit(card, "search");
    add_placeholder(search_, QStringLiteral("Type to search..."));
    row->addWidget(search_, 1);
    for (const Button& b : setup_.buttons) {
        QPushButton* w = button(card, b.text, b.name, b.style);
        if (b.plus_icon) add_plus_icon(w);
        // The action is copied into the connection, so it does not refer back to setup_. A button
        // without an action does nothing, where calling the empty function would throw.
        connect(w, &QPushButton::clicked, this, [action = b.action] {
            if (action) action();
        });
        row->addWidget(w);
    }
}

void DocumentList::build_filter_bar(QWidget* body) {
    QFrame* card = kivo_card(body, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    static_cast<QBoxLayout*>(card->layout())->addLayout(row);
    period_ = new PeriodFilter(card);
    period_->preset_box()->setObjectName(QStringLiteral("period"));
    period_->from_edit()->setObjectName(QStringLiteral("from_date"));
    period_->to_edit()->setObjectName(QStringLiteral("to_date"));
    business_filter_ = combo(card, "business_filter", false);
    business_filter_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    business_filter_->setMinimumContentsLength(16);
    business_filter_->addItem(ALL_FIRMS);
    // The names are read once, when the page is built; reload() reads the documents again but
    // leaves this list as it is.
    for (const db::Row& r : db::fetch_businesses()) business_filter_->addItem(q(r[db::business_col::NAME]));
    business_filter_->setCurrentIndex(0);
    row->addWidget(period_, 1);
    row->addWidget(business_filter_);
}

void DocumentList::build_summary(QWidget* body) {
    QFrame* card = kivo_card(body, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    static_cast<QBoxLayout*>(card->layout())->addLayout(row);
    // Frame and label share one style class. The label starts empty, and update_cards() writes its
    // text at the end of each filtering pass.
    auto add_card = [&](const char* style, const char* name) {
        auto* frame = new QFrame(card);
        set_style_class(frame, QString::fromLatin1(style));
        auto* col = new QVBoxLayout(frame);
        col->setContentsMargins(16, 10, 16, 10);
        QLabel* label = plain_label(frame, QString(), name);
        set_style_class(label, QString::fromLatin1(style));
        col->addWidget(label);
        row->addWidget(frame, 1);
        return label;
    };
    auto add_sign = [&](const char* sign) {
        QLabel* l = plain_label(card, QString::fromLatin1(sign), "sign");
        set_style_class(l, QStringLiteral("Dorvex.Card"));
        l->setFont(ui_font(16, true));
        row->addWidget(l);
    };
    paid_label_ = add_card("Dorvex.PaidCard", "paid");
    add_sign("+");
    unpaid_label_ = add_card("Dorvex.UnpaidCard", "unpaid");
    add_sign("=");
    total_label_ = add_card("Dorvex.TotalCard", "total");
}

void DocumentList::build_table(QWidget* body) {
    QFrame* card = kivo_card(body, 16);
    auto* col = static_cast<QVBoxLayout*>(card->layout());
    col->setSpacing(10);
    QLabel* title = plain_label(card, QStringLiteral("Transactions"), "list_title");
    title->setFont(ui_font(12, true));
    set_style_class(title, QStringLiteral("Dorvex.Card"));
    col->addWidget(title);

    // The model gets its own copy of the columns. A column number means the same in both copies,
    // which keeps() and open_heading_filter() rely on when they index setup_.columns.
    model_ = new DocumentRowsModel(setup_.columns, this);
    table_ = new QTableView(card);
    table_->setObjectName(QStringLiteral("transactions"));
    kivo_table_style(table_);
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(setup_.multi_select ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setSectionsClickable(true);
    // Room for the heading, five rows and both frame edges: with a 30 pixel heading, 28 pixel rows
    // and a 1 pixel frame this gives 30 + 140 + 2 = 172.
    table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() +
                             VISIBLE_ROWS * table_->verticalHeader()->defaultSectionSize() + 2 * table_->frameWidth());
    std::vector<int> widths, stretching;
    for (std::size_t c = 0; c < setup_.columns.size(); ++c) {
        widths.push_back(setup_.columns[c].width);
        if (setup_.columns[c].stretches) stretching.push_back(static_cast<int>(c));
    }
    keep_columns_fitted(table_, widths, stretching, NARROWEST_TEXT_COLUMN, true);
    install_action_column(table_, ActionIcons(setup_.action_icons), [this](int row, int index) {
        // The row is checked against what is shown now, so row_action() gets only positions that
        // shown_row() accepts.
        if (row >= 0 && row < shown_count()) row_action(row, index);
    });
    col->addWidget(table_, 1);
    empty_ = new EmptyStateNotice(table_, setup_.empty_text);

    // Mouse events of a header go to its viewport, so a filter on the header itself would not see
    // them.
    table_->horizontalHeader()->viewport()->installEventFilter(this);
    // sectionClicked comes while the header handles the release, and the event filter runs before
    // that, so header_press_ already holds the position of this click.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { open_heading_filter(column, header_press_); });
    connect(table_, &QTableView::doubleClicked, this, [this] {
        const QModelIndex current = table_->currentIndex();
        if (current.isValid()) row_activated(current.row());
    });
}

bool DocumentList::eventFilter(QObject* watched, QEvent* event) {
    // Where the heading was clicked: the pop-up opens under the pointer.
    if (table_ && watched == table_->horizontalHeader()->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        header_press_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    // The event is only observed. Passing it on lets the header still resize and report clicks.
    return QFrame::eventFilter(watched, event);
}

void DocumentList::row_activated(int) {}

void DocumentList::reload() {
    // Fetching comes before anything is cleared: if it throws, the old rows and their search texts
    // still belong together.
    db::Rows rows = setup_.fetch();
    party_lower_.clear();
    number_lower_.clear();
    party_lower_.reserve(rows.size());
    number_lower_.reserve(rows.size());
    // One entry per row, in row order, because keeps() uses the same index for all three lists.
    // This must happen before the rows are moved into the model.
    for (const db::Row& r : rows) {
        party_lower_.push_back(q(r[setup_.party_col]).toLower());
        number_lower_.push_back(setup_.number(r).toLower());
    }
    model_->set_rows(std::move(rows));
    apply_filters();
}

// A row must pass every test. The search and heading texts must arrive trimmed and lower-cased, as
// apply_filters() prepares them, since they are compared with lower-cased text.
bool DocumentList::keeps(std::size_t i, const std::optional<std::string>& firm, const QString& search, const std::string& from,
                         const std::string& to,
                         const std::vector<std::pair<std::size_t, QString>>& headings) const {
    const db::Row& r = model_->rows()[i];
    if (firm) {
        // The firm must match exactly, including case. A row whose business is null or not text is
        // dropped once a firm is chosen.
        const db::Value& name = r[setup_.business_col];
        if (!name.is_text() || name.stored_text() != *firm) return false;
    }
    if (!search.isEmpty() && !party_lower_[i].contains(search) && !number_lower_[i].contains(search)) return false;
    const db::Value& date = r[setup_.date_col];
    // A row with a null or empty date passes whatever the period.
    if (!date.is_null()) {
        // A text date is viewed in place without a copy. Another type is converted into d, which
        // must outlive the view that points into it.
        const std::string d = date.is_text() ? std::string() : date.to_text();
        const std::string_view text = date.is_text() ? date.stored_text() : std::string_view(d);
        const bool tested = !text.empty() && (!setup_.keep_unreal_dates || db::is_valid_date(std::string(text)));
        // Text order equals date order for YYYY-MM-DD, and both ends are included. With a To of
        // 2024-04-30, that day stays and 2024-05-01 goes. When unreal dates are not exempt,
        // "2024-04-30 10:15" goes too, since a longer text sorts after its own beginning.
        if (tested && (text < from || to < text)) return false;
    }
    for (const auto& [column, needle] : headings) {
        const DocumentColumn& c = setup_.columns[column];
        // The text function is called unchecked, so a column with a key must have one; only
        // also_matches may be left empty.
        if (!c.text(r).toLower().contains(needle) && !(c.also_matches && c.also_matches(r).toLower().contains(needle)))
            return false;
    }
    return true;
}

void DocumentList::apply_filters() {
    // No value means every firm, which also lets rows without a business name through.
    const std::optional<std::string> firm = business_filter_->currentText() == ALL_FIRMS
                                                ? std::nullopt
                                                : std::optional<std::string>(s(business_filter_->currentText()));
    const QString search = get_widget_text(search_).trimmed().toLower();
    const std::string from = s(period_->from_text());
    const std::string to = s(period_->to_text());
    std::vector<std::pair<std::size_t, QString>> headings;
    for (std::size_t c = 0; c < setup_.columns.size(); ++c) {
        // The filters are turned into column numbers and prepared texts once, before the row loop.
        // A filter of blanks only stays stored but removes no rows.
        const auto it = heading_filters_.find(setup_.columns[c].key);
        if (setup_.columns[c].key.isEmpty() || it == heading_filters_.end()) continue;
        const QString needle = it->second.trimmed().toLower();
        if (!needle.isEmpty()) headings.emplace_back(c, needle);
    }

    const db::Rows& rows = model_->rows();
    std::vector<std::size_t> shown;
    paid_ = 0;
    unpaid_ = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!keeps(i, firm, search, from, to, headings)) continue;
        shown.push_back(i);
        const QString status = q(rows[i][setup_.status_col]).toUpper();
        // A status that is not counted leaves its row in the table and out of the sums. With the
        // default rule, PAID 100, UNPAID 50 and PARTIAL 30 give Paid 100 and Unpaid 80.
        if (!setup_.counted(status)) continue;
        (status == QLatin1String("PAID") ? paid_ : unpaid_) += rows[i][setup_.amount_col].to_double();
    }
    // The model is updated first because shown_count() below reads its row count.
    model_->show_rows(std::move(shown));
    update_cards();
    empty_->update_for(shown_count());
}

void DocumentList::update_cards() {
    paid_label_->setText(card_text(QStringLiteral("Paid"), paid_));
    unpaid_label_->setText(card_text(QStringLiteral("Unpaid"), unpaid_));
    total_label_->setText(card_text(QStringLiteral("Total"), paid_ + unpaid_));
}

// Looks the key up without adding it; a column with no filter gives an empty string, which the
// pop-up shows as an empty field.
QString DocumentList::heading_filter(const QString& key) const {
    const auto it = heading_filters_.find(key);
    return it == heading_filters_.end() ? QString() : it->second;
}

void DocumentList::set_heading_filter(const QString& key, const QString& text) {
    if (text.isEmpty())
        heading_filters_.erase(key);
    else
        heading_filters_[key] = text;
    apply_filters();
}

void DocumentList::open_heading_filter(int column, const QPoint& global_pos) {
    // Column 0 holds the actions and has no filter. The upper bound also protects the index into
    // the columns below.
    if (column <= 0 || column >= static_cast<int>(setup_.columns.size())) return;
    const QString key = setup_.columns[static_cast<std::size_t>(column)].key;
    if (key.isEmpty()) return;
    if (popup_) popup_->close();
    auto* popup = new HeadingFilterPopup(this, key, heading_filter(key));
    connect(popup, &HeadingFilterPopup::chosen, this, &DocumentList::set_heading_filter);
    popup->move(global_pos + QPoint(0, POPUP_BELOW_POINTER));
    popup->show();
    popup->raise();
    popup->activateWindow();
    // The focus is set once the window is shown and active, so typing goes straight into the
    // field.
    popup->field()->setFocus();
    popup_ = popup;
}

// The navigator is looked up at the click, not here, so the page need not be placed under one yet.
// If none is found, the click does nothing. The page pointer is kept as is and must outlive the
// button's action.
DocumentList::Button DocumentList::add_sale_button(QWidget* page) {
    return {QStringLiteral("Add Sale"), "add_sale", QStringLiteral("success"), true, [page] {
                if (Navigator* nav = find_navigator(page)) nav->show(QStringLiteral("invoice_form"));
            }};
}

// Works like add_sale_button(), with the same demand on the page pointer, but opens the purchase
// form.
DocumentList::Button DocumentList::add_purchase_button(QWidget* page) {
    return {QStringLiteral("Add Purchase"), "add_purchase", QStringLiteral("info"), true, [page] {
                if (Navigator* nav = find_navigator(page)) nav->show(QStringLiteral("purchase_form"));
            }};
}

}  // namespace ui
