// The returns page: top bar, entry card with its cascade, the list of entries, and the
// save, edit and delete of an entry through the store's one-transaction operations.
#include "ui/common/return_page.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "db/masters.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

namespace {

// Lets the user enter, change and delete returns against a paid document of a business, and lists
// the stored entries. Choices run down a cascade: the business gives the documents and products, a
// document narrows these to its lines, and a line sets rate, tax, stock and the upper limit kept
// in max_. save() checks the form, gathers it into one entry and hands it to store_, through which
// entries are read, written and removed. editing_ marks an edit under way; it raises the limit,
// and the cascade stays locked until end_edit.
constexpr int TABLE_ROWS_SHOWN = 10;
constexpr int COMBO_MIN_CHARS = 16;
const QString ALL_FIRMS = QStringLiteral("All Firms");
const QString PAID = QStringLiteral("PAID");
const QString ONLINE = QStringLiteral("Online");
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");
const QString HEADING_MARK = QStringLiteral("  \u2022");

struct Column {
    const char* heading;  // nullptr: the party's label
    int width;
    Qt::Alignment align;
};
// load_list fills its cells by the same index from its texts array, so a column added, moved or
// removed here needs the same change there.
const Column COLUMNS[] = {
    {"Actions", ACTIONS_COLUMN_WIDTH, Qt::AlignHCenter}, {"ID", 80, Qt::AlignHCenter},
    {"Business", 180, Qt::AlignLeft},                    {nullptr, 180, Qt::AlignLeft},
    {"Date", 120, Qt::AlignHCenter},                     {"Type", 120, Qt::AlignHCenter},
    {"Product", 200, Qt::AlignLeft},                     {"Qty", 90, Qt::AlignRight},
    {"Rate", 100, Qt::AlignRight},                       {"Amount", 120, Qt::AlignRight},
    {"Tax", 100, Qt::AlignRight},                        {"Total", 120, Qt::AlignRight},
    {"Reason", 200, Qt::AlignLeft},
};
constexpr int COLUMN_COUNT = static_cast<int>(std::size(COLUMNS));

// A quantity or rate in a label: 2 -> "2", 12.5 -> "12.5".
QString number_text(double v) { return QString::number(v, 'g', 12); }
// As tables and drop-down labels show stored numbers, unrounded but without the noise of
// binary fractions: 2 -> "2.0", 39.375 -> "39.375", 36 + 6.48 -> "42.48".
QString plain_decimal(double v) {
    // Fifteen significant digits drop the binary noise: 0.1 + 0.2 comes out as 0.3, not
    // 0.30000000000000004.
    QString t = QString::number(v, 'g', 15);
    // An "e", "n" or "i" marks exponent form, nan or inf, where an added ".0" would give nonsense:
    // 1e+20 stays as it is.
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')) && !t.contains(QLatin1Char('n')) &&
        !t.contains(QLatin1Char('i')))
        t += QStringLiteral(".0");
    return t;
}
QString two_decimals(double v) { return QString::number(v, 'f', 2); }

// The id in front keeps two documents of the same party and date apart, which matters because
// choose_document finds the document again by its label.
QString document_label(const QString& id, const QString& party, const QString& date) {
    return id + QStringLiteral(" | ") + party + QStringLiteral(" | ") + date;
}

// A read-only drop-down whose width does not follow its longest entry.
QComboBox* narrow_combo(QWidget* parent, const char* name) {
    QComboBox* c = combo(parent, name, false);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(COMBO_MIN_CHARS);
    return c;
}

// Text that is not a valid date in this format leaves the edit at the date it already shows.
void set_date_text(QDateEdit* e, const QString& text) {
    const QDate d = QDate::fromString(text, DATE_FORMAT);
    if (d.isValid()) e->setDate(d);
}

// The first entry with exactly this name wins. The pointer leads into the vector and holds only
// until that vector is changed or replaced.
template <typename T>
const T* find_named(const std::vector<std::pair<QString, T>>& items, const QString& name) {
    for (const auto& [n, v] : items)
        if (n == name) return &v;
    return nullptr;
}

}  // namespace

ReturnPage::ReturnPage(QWidget* parent, Texts texts, Store store)
    : QFrame(parent), texts_(std::move(texts)), store_(std::move(store)) {
    setObjectName(texts_.object_name);
    set_style_class(this, QStringLiteral("Dorvex.Main"));
    kivo_table_style();
    start();
}

std::optional<std::int64_t> ReturnPage::editing_id() const {
    return editing_ ? std::optional<std::int64_t>(editing_->return_id) : std::nullopt;
}

// ---- Building -----------------------------------------------------------------------------------

void ReturnPage::start() {
    QFrame* body = scrolled_page(this);
    page_header(body, texts_.title, texts_.subtitle);
    build_top_bar(body);
    build_entry_card(body);
    build_list_card(body);
    static_cast<QBoxLayout*>(body->layout())->addStretch(1);
    // Connecting comes after building because adding the first item to business_filter_ already
    // changes its index; connected earlier, that would run load_list before table_ exists.
    connect_signals();

    business_->load();
    // Filling a drop-down from code does not emit activated, so the first step of the cascade is
    // called by hand here.
    choose_business();
    load_party_names();
    load_list();
}

void ReturnPage::build_top_bar(QWidget* body) {
    QFrame* card = kivo_card(body, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    static_cast<QBoxLayout*>(card->layout())->addLayout(row);

    search_ = line_edit(card, "search");
    add_placeholder(search_, QStringLiteral("Type to search..."));
    // 40 characters wide where the window allows, narrower before the bar would overflow.
    search_->setMaximumWidth(search_->fontMetrics().averageCharWidth() * 40 + 16);
    // With an average character of 7 pixels the field may shrink to 114 pixels (7 * 14 + 16) and
    // grow to 296 (7 * 40 + 16).
    search_->setMinimumWidth(search_->fontMetrics().averageCharWidth() * 14 + 16);
    period_ = new PeriodFilter(card);
    period_->preset_box()->setObjectName(QStringLiteral("period"));
    period_->from_edit()->setObjectName(QStringLiteral("from_date"));
    period_->to_edit()->setObjectName(QStringLiteral("to_date"));
    // The dates the page starts with are kept so that load_list can tell whether the user has
    // moved the period and the headings need their mark.
    initial_from_ = period_->from_text();
    initial_to_ = period_->to_text();

    total_ = plain_label(card, QString(), "total_returned");
    // The font first: a style class given before it would restore the old font on re-polish.
    total_->setFont(ui_font(11, true));
    set_style_class(total_, QStringLiteral("Dorvex.Card"));
    business_filter_ = narrow_combo(card, "business_filter");
    business_filter_->addItem(ALL_FIRMS);
    for (const auto& r : db::fetch_businesses()) business_filter_->addItem(q(r[db::business_col::NAME]));
    business_filter_->setCurrentIndex(0);

    row->addWidget(search_, 2);
    row->addWidget(period_, 1);
    row->addWidget(total_);
    row->addWidget(business_filter_);
}

void ReturnPage::build_entry_card(QWidget* body) {
    QFrame* card = kivo_card(body);
    business_ = new BusinessPicker(card);
    business_->box()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    business_->box()->setMinimumContentsLength(COMBO_MIN_CHARS);
    party_ = combo(card, "party", true);
    party_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    party_->setMinimumContentsLength(COMBO_MIN_CHARS);
    add_placeholder(party_, QStringLiteral("Type to search..."));
    return_date_ = make_date_edit(card, today());
    return_date_->setObjectName(QStringLiteral("return_date"));
    document_ = narrow_combo(card, "document");
    line_ = narrow_combo(card, "document_line");
    return_type_ = narrow_combo(card, "return_type");
    for (const char* t : db::RETURN_TYPES) return_type_->addItem(QString::fromLatin1(t));
    return_type_->setCurrentIndex(0);
    payment_ = new PaymentPickers(card);
    payment_->mode_box()->setObjectName(QStringLiteral("payment_mode"));
    payment_->bank_box()->setObjectName(QStringLiteral("bank_account"));
    payment_->bank_box()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    payment_->bank_box()->setMinimumContentsLength(COMBO_MIN_CHARS);
    product_ = narrow_combo(card, "product");
    qty_ = line_edit(card, "qty");
    rate_ = line_edit(card, "rate");
    tax_ = plain_label(card, QStringLiteral("Tax: 0%"), "tax_label");
    reason_ = line_edit(card, "reason");
    stock_ = plain_label(card, QStringLiteral("Stock: 0"), "stock_label");
    max_label_ = plain_label(card, QStringLiteral("Max Qty: -"), "max_label");
    for (QLabel* l : {tax_, stock_, max_label_}) set_style_class(l, QStringLiteral("Dorvex.Card"));
    add_ = button(card, QStringLiteral("Add Return"), "add_return");
    add_plus_icon(add_);
    cancel_edit_ = button(card, QStringLiteral("Cancel Edit"), "cancel_edit", QStringLiteral("secondary"));
    cancel_edit_->hide();

    // A label and its widget take two grid columns, so the pairs start at columns 0, 2 and 4. Row
    // 4 holds one pair and leaves its other four columns to the stock and limit labels and the
    // buttons.
    kivo_field(card, QStringLiteral("Business"), business_->box(), 0, 0);
    kivo_field(card, texts_.party_label, party_, 0, 2);
    kivo_field(card, QStringLiteral("Return Date"), return_date_, 0, 4);
    kivo_field(card, texts_.document_label, document_, 1, 0);
    kivo_field(card, texts_.line_label, line_, 1, 2);
    kivo_field(card, QStringLiteral("Return Type"), return_type_, 1, 4);
    kivo_field(card, QStringLiteral("Payment Mode"), payment_->mode_box(), 2, 0);
    kivo_field(card, QStringLiteral("Bank Account"), payment_->bank_box(), 2, 2);
    kivo_field(card, QStringLiteral("Product"), product_, 3, 0);
    kivo_field(card, QStringLiteral("Qty"), qty_, 3, 2);
    // The tax label sits beside the rate it applies to.
    auto* rate_cell = new QWidget(card);
    auto* rate_row = new QHBoxLayout(rate_cell);
    rate_row->setContentsMargins(0, 0, 0, 0);
    rate_row->setSpacing(12);
    rate_->setParent(rate_cell);
    tax_->setParent(rate_cell);
    rate_row->addWidget(rate_, 1);
    rate_row->addWidget(tax_);
    kivo_field(card, QStringLiteral("Rate"), rate_cell, 3, 4);
    kivo_field(card, QStringLiteral("Reason"), reason_, 4, 0);

    // The labels and buttons that are no label-and-field pair go into the same grid.
    auto* grid = qobject_cast<QGridLayout*>(card->findChild<QWidget*>(QStringLiteral("kivo_fields"))->layout());
    auto* owner = grid->parentWidget();
    for (QWidget* w : std::initializer_list<QWidget*>{stock_, max_label_, add_, cancel_edit_}) w->setParent(owner);
    grid->addWidget(stock_, 4, 2, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(max_label_, 4, 3, Qt::AlignLeft | Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 8);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel_edit_);
    buttons->addWidget(add_);
    grid->addLayout(buttons, 4, 4, 1, 2);
}

void ReturnPage::build_list_card(QWidget* body) {
    QFrame* card = kivo_card(body);
    auto* col = static_cast<QBoxLayout*>(card->layout());
    col->setSpacing(10);
    auto* title = plain_label(card, QStringLiteral("Return Entries"), "list_title");
    title->setFont(ui_font(12, true));
    set_style_class(title, QStringLiteral("Dorvex.Card"));
    col->addWidget(title);

    table_ = new QTableWidget(0, COLUMN_COUNT, card);
    table_->setObjectName(QStringLiteral("returns"));
    // headings_ keeps the plain headings, from which mark_headings later builds the text with or
    // without the mark.
    for (const auto& c : COLUMNS) headings_ << (c.heading ? QString::fromLatin1(c.heading) : texts_.party_label);
    table_->setHorizontalHeaderLabels(headings_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        table_->setColumnWidth(c, COLUMNS[c].width);
        table_->horizontalHeaderItem(c)->setTextAlignment(COLUMNS[c].align | Qt::AlignVCenter);
    }
    if (texts_.scroll_bar_always) table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The style goes on before the height is fixed below, since that sum reads header height, row
    // height and frame width as they are at that moment. Rows of 38 pixels make 380 for the ten
    // rows.
    kivo_table_style(table_);
    install_action_column(
        table_, ActionIcons({QStringLiteral("pencil.png"), QStringLiteral("trash.png")}),
        [this](int row, int index) { index == 1 ? delete_row(row) : edit_row(row); },
        ActionColumnMode::DeleteElseEdit);
    // Ten rows stay in view also while the horizontal scroll bar shows.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() +
                           TABLE_ROWS_SHOWN * table_->verticalHeader()->defaultSectionSize() +
                           2 * table_->frameWidth() + table_->horizontalScrollBar()->sizeHint().height());
    col->addWidget(table_);
    empty_ = new EmptyStateNotice(table_, texts_.empty_text);
}

void ReturnPage::connect_signals() {
    // activated reports only choices made by the user. Code that sets an index itself therefore
    // has to call the next step of the cascade too, as begin_edit and choose_product do.
    connect(business_->box(), &QComboBox::activated, this, [this] { choose_business(); });
    party_->installEventFilter(this);
    party_->lineEdit()->installEventFilter(this);
    // The names are read each time the list is needed, so names loaded later show up without
    // connecting again. Picking from this list, typing, and choosing in the drop-down are three
    // separate ways in, and each one filters the documents.
    attach_autocomplete(party_, [this] { return party_names_; },
                        {.narrow_items = true, .on_pick = [this](const QString& name) { filter_documents(name); }});
    connect(party_->lineEdit(), &QLineEdit::textEdited, this,
            [this] { filter_documents(get_widget_text(party_)); });
    connect(party_, &QComboBox::activated, this, [this](int i) { filter_documents(party_->itemText(i)); });
    connect(document_, &QComboBox::activated, this, [this] { choose_document(); });
    connect(line_, &QComboBox::activated, this, [this](int i) { choose_line(i); });
    connect(product_, &QComboBox::activated, this, [this](int i) { choose_product(product_->itemText(i)); });
    connect(add_, &QPushButton::clicked, this, &ReturnPage::save);
    connect(cancel_edit_, &QPushButton::clicked, this, [this] {
        // The edit ends before refresh_choice runs, so that the limit is worked out again without
        // the quantity of the abandoned entry.
        end_edit();
        qty_->clear();
        reason_->clear();
        refresh_choice();
    });

    // Each further keystroke within 250 ms cancels the waiting reload, so quick typing reads the
    // entries once, after the last key.
    connect(search_, &QLineEdit::textEdited, this, [this] { debounce_call(search_, "search", 250, [this] { load_list(); }); });
    connect(period_, &PeriodFilter::changed, this, &ReturnPage::load_list);
    connect(business_filter_, &QComboBox::currentIndexChanged, this, &ReturnPage::load_list);
    // The presets set both dates and then report changed(); only dates picked by hand reload here.
    for (QDateEdit* e : {period_->from_edit(), period_->to_edit()})
        connect(e, &QDateEdit::dateChanged, this, [this] {
            if (period_->preset() == QStringLiteral("Custom")) load_list();
        });
}

bool ReturnPage::eventFilter(QObject* watched, QEvent* event) {
    // Clicking into the party field loads the names when they could not be loaded yet.
    if ((watched == party_ || watched == party_->lineEdit()) && event->type() == QEvent::FocusIn &&
        !party_names_loaded_)
        load_party_names();
    // The event is only watched: the base class returns false, so the field still receives its
    // focus.
    return QFrame::eventFilter(watched, event);
}

// ---- The cascade --------------------------------------------------------------------------------

void ReturnPage::choose_business() {
    load_business_products();
    documents_.clear();
    if (const auto id = business_->business_id()) {
        // The label is stored beside a copy of the document, so that the text picked in the
        // drop-down leads back to its id and party.
        for (const Document& d : store_.documents(*id))
            documents_.emplace_back(document_label(QString::number(d.id), d.party, d.date), d);
        payment_->load_bank_accounts(id);
    } else {
        payment_->set_bank_accounts({});
    }
    // Another business's document is no longer chosen.
    document_id_.reset();
    document_->setCurrentIndex(-1);
    // document_id_ is empty by now, so this only lists the documents anew. Were it still set, the
    // vanished document would send the call into choose_document, which loads the products a
    // second time.
    filter_documents(get_widget_text(party_));
    lines_.clear();
    line_->clear();
    // An empty max_ means that validate applies no upper limit; the label shows this as "-".
    max_.reset();
    max_label_->setText(QStringLiteral("Max Qty: -"));
}

void ReturnPage::load_business_products() {
    products_.clear();
    if (const auto id = business_->business_id()) {
        namespace col = db::product_col;
        for (const auto& r : db::fetch_products(*id)) {
            const QString type = q(r[col::PRODUCT_TYPE]).toUpper();
            // Services cannot be returned here. A blank type counts as a product, and the case
            // does not matter because the type is in capitals by now.
            if (!type.isEmpty() && type != QStringLiteral("PRODUCT")) continue;
            const QString name = q(r[col::NAME]);
            // The name is the key in the drop-down and in find_named, so of several products with
            // one name only the first row is offered.
            if (find_named(products_, name)) continue;
            // texts_ names the column the price comes from, so the same page can start from a
            // different stored price for each kind of return.
            products_.emplace_back(name, Product{r[col::ID].to_int(), r[texts_.product_price_col].to_double(),
                                                 r[col::GST_RATE].to_double()});
        }
    }
    const QSignalBlocker block(product_);
    product_->clear();
    for (const auto& p : products_) product_->addItem(p.first);
    if (products_.empty()) {
        product_->setCurrentIndex(-1);
        stock_->setText(QStringLiteral("Stock: 0"));
        return;
    }
    product_->setCurrentIndex(0);
    // The index set above does not emit activated, so rate, tax and stock of the first product are
    // filled in by hand.
    show_product(products_.front().first);
}

void ReturnPage::load_party_names() {
    party_names_.clear();
    try {
        for (const auto& r : db::fetch_parties(s(texts_.party_type))) party_names_ << q(r[db::party_col::NAME]);
        // Reached only when the fetch has succeeded. After a db::Error the flag stays false and
        // eventFilter tries again the next time the party field gets the focus.
        party_names_loaded_ = true;
    } catch (const db::Error&) {
        // The list stays empty and the page goes on: any name may still be typed.
    }
    set_items_keeping_text(party_, party_names_);
}

void ReturnPage::filter_documents(const QString& text) {
    const QString typed = text.trimmed();
    QStringList labels;
    // Any part of the party's name is enough, in any case: "mart" keeps a document of "City Mart".
    // Blank text keeps them all.
    for (const auto& [label, d] : documents_)
        if (typed.isEmpty() || d.party.contains(typed, Qt::CaseInsensitive)) labels << label;
    const QString current = document_->currentText();
    {
        const QSignalBlocker block(document_);
        document_->clear();
        document_->addItems(labels);
        // indexOf gives -1 when the former label is gone, which clears the choice; otherwise the
        // document stays chosen although its position may have changed. The test below relies on
        // that -1, and choose_document then finds an empty label and brings back the products of
        // the business.
        document_->setCurrentIndex(static_cast<int>(labels.indexOf(current)));
    }
    // A document that is no longer listed is no longer chosen.
    if (document_id_ && document_->currentIndex() < 0) choose_document();
}

void ReturnPage::choose_document() {
    const QString label = document_->currentText();
    // An empty label means that no document is chosen, and it takes the same way out as a label
    // that is not found.
    const Document* d = label.isEmpty() ? nullptr : find_named(documents_, label);
    lines_.clear();
    {
        const QSignalBlocker block(line_);
        line_->clear();
    }
    // The limit belongs to the former line, so it goes before any return below; left standing it
    // would be applied to a return it was not worked out for.
    max_.reset();
    max_label_->setText(QStringLiteral("Max Qty: -"));
    if (!d) {
        document_id_.reset();
        // The drop-down may still hold just the products of the former document, so the full list
        // of the business is put back.
        load_business_products();
        return;
    }
    document_id_ = d->id;
    // d points into documents_, so a copy keeps the values independent of that vector during the
    // calls below.
    const Document doc = *d;
    // Setting the text from code does not emit textEdited, so the documents are filtered by an
    // explicit call.
    party_->setEditText(doc.party);
    // A document matches its own party, so it stays listed and chosen and filter_documents does
    // not call back into this method.
    filter_documents(doc.party);

    lines_ = store_.lines(doc.id);
    if (lines_.empty()) return;
    // One entry per product name is collected here: two lines of "Soap" at 10 and 12 give a single
    // "Soap" at 12. The line drop-down still offers both, and choose_line takes the price from the
    // line itself.
    std::vector<std::pair<QString, Product>> products;
    for (const Line& l : lines_) {
        const Product p{l.product_id, l.price, l.tax_rate};
        auto it = std::find_if(products.begin(), products.end(), [&](const auto& e) { return e.first == l.product_name; });
        // The last line of a product gives its price and rate.
        if (it == products.end()) products.emplace_back(l.product_name, p);
        else it->second = p;
    }
    // From here on only products of the document can be chosen.
    products_ = std::move(products);
    {
        const QSignalBlocker block(line_);
        // The items follow the order of lines_, because choose_line uses the index in the
        // drop-down as the index into that vector. A line reads "Soap | Qty 2.0 | Rate 39.375".
        for (const Line& l : lines_)
            line_->addItem(l.product_name + QStringLiteral(" | Qty ") + plain_decimal(l.quantity) +
                           QStringLiteral(" | Rate ") + plain_decimal(l.price));
        line_->setCurrentIndex(0);
    }
    {
        const QSignalBlocker block(product_);
        product_->clear();
        for (const auto& p : products_) product_->addItem(p.first);
        product_->setCurrentIndex(0);
    }
    // Sets the limit, rate, tax and stock for the first line, since the indexes set above do not
    // start that step.
    choose_line(0);
}

void ReturnPage::choose_line(int index) {
    // An index of -1, as a drop-down without a choice gives, and one past the lines are ignored,
    // and so is a call without a document.
    if (!document_id_ || index < 0 || index >= static_cast<int>(lines_.size())) return;
    const Line l = lines_[static_cast<size_t>(index)];
    const double maximum = store_.line_maximum(*document_id_, l);
    // During an edit the entry's own stored quantity is added to the store's maximum: with 5 left
    // and 2 in the entry the limit is 7. Without it, saving an entry unchanged could be refused
    // when nothing else is left to return.
    max_ = maximum + (editing_ ? editing_->former_quantity : 0.0);
    max_label_->setText(QStringLiteral("Max Qty: ") + number_text(*max_));
    {
        const QSignalBlocker block(product_);
        // Keeps the product in step with the line, because validate and save read the product from
        // this drop-down.
        product_->setCurrentIndex(product_->findText(l.product_name));
    }
    rate_->setText(two_decimals(l.price));
    tax_rate_ = l.tax_rate;
    tax_->setText(QStringLiteral("Tax: ") + number_text(l.tax_rate) + QStringLiteral("%"));
    // The store gets its own maximum here, not max_, which may include the quantity added for an
    // edit.
    stock_->setText(QStringLiteral("Stock: ") + number_text(store_.line_stock(l, maximum)));
}

void ReturnPage::choose_product(const QString& name) {
    // With a document chosen the product follows its line, so the maximum is the product's.
    if (document_id_) {
        const Product* p = find_named(products_, name);
        for (size_t i = 0; p && i < lines_.size(); ++i) {
            // products_ keeps one id per name, that of the last line with the name, so the id is
            // compared as well: a line with the same name but another product is passed over. The
            // first line that fits is chosen.
            if (lines_[i].product_name == name && lines_[i].product_id == p->id) {
                line_->setCurrentIndex(static_cast<int>(i));
                choose_line(static_cast<int>(i));
                return;
            }
        }
    }
    // Reached without a document, or when none of its lines fits the product.
    show_product(name);
}

// Fills rate, tax and stock from the product alone. The limit is left as it is, since only
// choose_line works one out.
void ReturnPage::show_product(const QString& name) {
    const Product* p = find_named(products_, name);
    if (!p) {
        stock_->setText(QStringLiteral("Stock: 0"));
        return;
    }
    rate_->setText(two_decimals(p->price));
    tax_rate_ = p->tax_rate;
    tax_->setText(QStringLiteral("Tax: ") + number_text(p->tax_rate) + QStringLiteral("%"));
    // document_id_ may be empty here, so the store has to give a stock figure with or without a
    // document.
    stock_->setText(QStringLiteral("Stock: ") + number_text(store_.product_stock(document_id_, *p)));
}

// During an edit the business, party, document, line and product stay fixed, while quantity, rate,
// date, type, reason and payment can still be changed. "Cancel Edit" shows exactly while the lock
// is on.
void ReturnPage::set_cascade_locked(bool locked) {
    // Unlocking opens the business only when there are at least two to choose from.
    business_->box()->setEnabled(!locked && business_->count() > 1);
    for (QWidget* w : std::initializer_list<QWidget*>{party_, document_, line_, product_}) w->setEnabled(!locked);
    cancel_edit_->setVisible(locked);
}

// Works out limit and stock anew after a save, a delete or a cancelled edit. The rate is set as
// well, so one typed by hand gives way to that of the line or product.
void ReturnPage::refresh_choice() {
    if (document_id_ && line_->currentIndex() >= 0)
        choose_line(line_->currentIndex());
    else
        show_product(product_->currentText());
}

// ---- Entries ------------------------------------------------------------------------------------

bool ReturnPage::validate(double& quantity, double& rate) {
    // Returns false so that a failed check can show its message and end validate in one statement.
    // The checks stop at the first failure, and quantity and rate are written only after the last
    // one has passed.
    const auto fail = [this](const QString& title, const QString& text) {
        show_error(title, text, this);
        return false;
    };
    if (!business_->business_id()) return fail(QStringLiteral("Missing Business"), QStringLiteral("Please select a business."));
    if (get_widget_text(party_).trimmed().isEmpty())
        return fail(QStringLiteral("Missing ") + texts_.party_label, texts_.missing_party_text);
    const auto check_product = [&] {
        // The lookup comes first, so the message appears only when no product is found.
        return find_named(products_, product_->currentText()) ||
               fail(QStringLiteral("Missing Product"), QStringLiteral("Please select a product."));
    };
    const auto check_document = [&] {
        if (!document_id_) return fail(texts_.missing_document_title, texts_.missing_document_text);
        // The status is asked of the store at this moment, not taken from the document list loaded
        // earlier, which may have gone stale. A document without a status is refused like an
        // unpaid one; "paid" in small letters passes.
        const auto status = store_.status(*document_id_);
        if (!status || q(*status).toUpper() != PAID) return fail(QStringLiteral("Not Allowed"), texts_.not_allowed_text);
        return true;
    };
    // texts_ decides which of two missing choices is reported first. The short-circuit keeps it to
    // one message, because the second check does not run once the first has failed.
    if (texts_.document_before_product ? !(check_document() && check_product())
                                       : !(check_product() && check_document()))
        return false;
    if (return_type_->currentText().isEmpty())
        return fail(QStringLiteral("Missing Return Type"), QStringLiteral("Please select a return type."));
    // The bank account is required for online payment only; for other modes the check is passed
    // over.
    if (payment_->mode() == ONLINE && !payment_->selected_bank_account())
        return fail(QStringLiteral("Missing Bank Account"),
                    QStringLiteral("Please select a bank account for online payment."));
    const NumberCheck qty = parse_number(qty_->text(), QStringLiteral("Qty"), std::nullopt, false);
    // Written as "not greater than zero" so that nan is refused along with zero and negative
    // numbers.
    if (!qty.ok || !(qty.value > 0)) return fail(QStringLiteral("Invalid Qty"), QStringLiteral("Enter a valid quantity."));
    // A page without this text skips the check. A limit of 0 is then still caught by the next one,
    // since any quantity that got this far is above 0.
    if (!texts_.no_stock_text.isEmpty() && max_ && *max_ <= 0) return fail(QStringLiteral("No Stock"), texts_.no_stock_text);
    // A quantity equal to the limit is allowed: with a limit of 7, 7 passes and 7.5 does not.
    if (max_ && qty.value > *max_) return fail(QStringLiteral("Qty Too High"), texts_.qty_too_high_text);
    const NumberCheck r = parse_number(rate_->text(), QStringLiteral("Rate"), std::nullopt, true, 0.0);
    if (!r.ok) return fail(QStringLiteral("Invalid Rate"), QStringLiteral("Enter a valid rate."));
    quantity = qty.value;
    rate = r.value;
    return true;
}

void ReturnPage::save() {
    double quantity = 0;
    double rate = 0;
    if (!validate(quantity, rate)) return;
    db::ReturnEntry e;
    // Only an edit sets the id; a new entry leaves the field at its default.
    if (editing_) e.return_id = editing_->return_id;
    e.business_id = *business_->business_id();
    e.party_name = s(get_widget_text(party_).trimmed());
    e.document_id = document_id_;
    // validate has just found this product and seen a business chosen, so neither dereference can
    // hit an empty value. Saving without that check would break this.
    e.product_id = find_named(products_, product_->currentText())->id;
    e.quantity = quantity;
    e.price = rate;
    // The tax rate has no input of its own: it is the one left by the last line, product or entry
    // that was shown.
    e.tax_rate = tax_rate_;
    e.return_date = s(return_date_->date().toString(DATE_FORMAT));
    e.return_type = s(return_type_->currentText());
    e.reason = s(reason_->text());
    e.payment_mode = s(payment_->mode());
    e.bank_account_id = payment_->bank_account_id();

    db::ReturnSaveResult result;
    // When the store call fails the method ends here with the form untouched, so the user can try
    // again without typing anything twice.
    if (!run_store_save(this, QStringLiteral("Save Error"),
                        QStringLiteral("The return was not saved and nothing was changed. "),
                        [&] { result = store_.save(e); }))
        return;
    // The entry being edited has gone in the meantime. The edit ends, so that the next save makes
    // a new entry, and the list is read again to drop the row; quantity and reason stay in the
    // form.
    if (result.outcome == db::ReturnSaveOutcome::NotFound) {
        show_error(QStringLiteral("Not Found"), QStringLiteral("This return entry no longer exists."), this);
        end_edit();
        load_list();
        refresh_choice();
        return;
    }
    if (result.outcome != db::ReturnSaveOutcome::Saved) {
        // A refusal by the store leaves the form and a running edit as they are, so the input can
        // be corrected and saved again.
        const auto [title, text] = store_.save_refusal(result.outcome);
        show_error(title, text, this);
        return;
    }
    // Business, party, document and payment stay chosen, so another return on the same document
    // can follow at once.
    qty_->clear();
    reason_->clear();
    // Must come before refresh_choice: with editing_ still set, the old quantity of the saved
    // entry would be added to the new limit.
    end_edit();
    load_list();
    refresh_choice();
}

void ReturnPage::edit_row(int row) {
    // Table row n belongs to listed_[n]. A row outside the list is ignored.
    if (row >= 0 && row < static_cast<int>(listed_.size())) begin_edit(listed_[static_cast<size_t>(row)]);
}

void ReturnPage::delete_row(int row) {
    if (row >= 0 && row < static_cast<int>(listed_.size())) delete_entry(listed_[static_cast<size_t>(row)]);
}

void ReturnPage::begin_edit(std::int64_t return_id) {
    const auto [header, line] = store_.entry(return_id);
    // An entry that cannot be read in full leaves the form and any edit under way untouched.
    if (!header || !line) return;
    namespace hc = db::return_header_col;
    namespace lc = db::return_line_col;
    const db::Row& h = *header;
    const db::Row& l = *line;
    // Drops an edit already running, so that its quantity plays no part while the form is filled
    // for this one.
    end_edit();

    business_->select_id(h[hc::BUSINESS_ID].to_int());
    // The documents of the entry's business must be loaded before its document can be looked up
    // below.
    choose_business();
    const QString party = q(h[hc::PARTY_NAME]);
    party_->setEditText(party);
    set_date_text(return_date_, q(h[hc::RETURN_DATE]));
    // A stored type that is not in the list leaves the present choice standing.
    if (const int i = return_type_->findText(q(h[hc::RETURN_TYPE])); i >= 0) return_type_->setCurrentIndex(i);
    reason_->setText(q(h[hc::REASON]));
    if (!q(h[hc::PAYMENT_MODE]).isEmpty()) payment_->set_mode(q(h[hc::PAYMENT_MODE]));

    // Set before the document and line are chosen, because choose_line adds the former quantity to
    // the limit. Set later, the limit would come out too low by that amount.
    editing_ = Editing{return_id, l[lc::ID].to_int(), l[lc::QUANTITY].to_double()};
    // The stored document, shown even when the party typed no longer matches its own.
    if (const auto doc = h[hc::DOCUMENT_ID].opt_int()) {
        const auto it = std::find_if(documents_.begin(), documents_.end(),
                                     [&](const auto& e) { return e.second.id == *doc; });
        if (it != documents_.end()) {
            // Blank text lists every document of the business, so the stored one can be selected
            // whatever the party field holds.
            filter_documents(QString());
            document_->setCurrentIndex(document_->findText(it->first));
            choose_document();
        }
    }
    const QString product = q(l[lc::PRODUCT_NAME]);
    // choose_document has already chosen the first line; this moves on to the line the entry was
    // made for. When none fits, the first one stays chosen.
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].product_id == l[lc::PRODUCT_ID].to_int() && lines_[i].product_name == product) {
            line_->setCurrentIndex(static_cast<int>(i));
            choose_line(static_cast<int>(i));
            break;
        }
    }
    // choose_document has written the document's party into the field, so the name stored with the
    // entry is put back.
    party_->setEditText(party);
    {
        const QSignalBlocker block(product_);
        if (product_->findText(product) < 0) product_->addItem(product);
        product_->setCurrentIndex(product_->findText(product));
    }
    // The stored values go in last, because choosing the line has filled in its own rate and tax.
    // An entry saved at 90 against a line of 100 has to show 90.00.
    qty_->setText(number_text(l[lc::QUANTITY].to_double()));
    rate_->setText(two_decimals(l[lc::PRICE].to_double()));
    tax_rate_ = l[lc::TAX_RATE].to_double();
    tax_->setText(QStringLiteral("Tax: ") + number_text(tax_rate_) + QStringLiteral("%"));
    if (const auto bank = h[hc::BANK_ACCOUNT_ID].opt_int()) payment_->load_bank_accounts(business_->business_id(), bank);
    set_cascade_locked(true);
}

// Ends the edit state and the lock but leaves the fields and max_ alone. Callers clear what they
// want gone and then call refresh_choice, since the limit may still include the former quantity.
void ReturnPage::end_edit() {
    editing_.reset();
    set_cascade_locked(false);
}

void ReturnPage::delete_entry(std::int64_t return_id) {
    if (!ask_yes_no(QStringLiteral("Delete Return"), QStringLiteral("Delete this return entry?"), this)) return;
    db::ReturnSaveOutcome outcome = db::ReturnSaveOutcome::Saved;
    if (!run_store_save(this, QStringLiteral("Delete Error"),
                        QStringLiteral("The return was not deleted and nothing was changed. "),
                        [&] { outcome = store_.remove(return_id); }))
        return;
    // An entry that no longer exists counts as deleted: there is nothing to refuse, and the reload
    // below takes its row away.
    if (outcome != db::ReturnSaveOutcome::Saved && outcome != db::ReturnSaveOutcome::NotFound) {
        const auto [title, text] = store_.delete_refusal(outcome);
        show_error(title, text, this);
        return;
    }
    // Deleting the entry under edit ends that edit too; otherwise the next save would go to an id
    // that is gone.
    if (editing_ && editing_->return_id == return_id) {
        end_edit();
        qty_->clear();
        reason_->clear();
    }
    load_list();
    // The deleted quantity may be open for return again, so limit and stock are worked out anew.
    refresh_choice();
}

// ---- The list -----------------------------------------------------------------------------------

void ReturnPage::load_list() {
    namespace col = db::return_list_col;
    const QString search = get_widget_text(search_).trimmed();
    const QString firm = business_filter_->currentText();
    // The entries are fetched before the table is emptied, so an error thrown by the fetch leaves
    // the old list in place. All filters are applied here to the full set of rows.
    const db::Rows rows = store_.entries();
    table_->setRowCount(0);
    listed_.clear();
    double total = 0;
    for (const db::Row& r : rows) {
        if (firm != ALL_FIRMS && q(r[col::BUSINESS_NAME]) != firm) continue;
        const QString id = q(r[col::ID]);
        // A hit in the party, the product or the id is enough, and part of it will do: "12" also
        // finds entry 312.
        if (!search.isEmpty() && !q(r[col::PARTY_NAME]).contains(search, Qt::CaseInsensitive) &&
            !q(r[col::PRODUCT_NAME]).contains(search, Qt::CaseInsensitive) && !id.contains(search, Qt::CaseInsensitive))
            continue;
        const QString date = q(r[col::RETURN_DATE]);
        // An entry without a date is passed on as nullopt, so that the period filter decides
        // whether it shows.
        if (!period_->shows(date.isEmpty() ? std::nullopt : std::optional<QString>(date))) continue;

        // The order is that of COLUMNS. The first text is empty because the action icons are drawn
        // in that column.
        const QString texts[] = {QString(),
                                 id,
                                 q(r[col::BUSINESS_NAME]),
                                 q(r[col::PARTY_NAME]),
                                 date,
                                 q(r[col::RETURN_TYPE]),
                                 q(r[col::PRODUCT_NAME]),
                                 plain_decimal(r[col::QUANTITY].to_double()),
                                 plain_decimal(r[col::PRICE].to_double()),
                                 plain_decimal(r[col::AMOUNT].to_double()),
                                 plain_decimal(r[col::TAX_AMOUNT].to_double()),
                                 plain_decimal(r[col::TOTAL].to_double()),
                                 q(r[col::REASON])};
        const int row = table_->rowCount();
        table_->insertRow(row);
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            // setItem hands the item over to the table, which deletes it when the rows are
            // cleared.
            auto* item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(COLUMNS[c].align | Qt::AlignVCenter);
            table_->setItem(row, c, item);
        }
        // One id is added for each row inserted, in the same order, which is what edit_row and
        // delete_row count on. Sorting the table by itself would make them act on the wrong entry.
        listed_.push_back(r[col::ID].to_int());
        // Rows that were filtered out do not get this far, so the total covers just the entries
        // shown.
        total += r[col::TOTAL].to_double();
    }
    total_->setText(QStringLiteral("Total Returned: Rs. ") + q(utils::format_amount(total)));
    // Search text or a changed period marks the headings; the choice of firm does not, as it can
    // be read in its own drop-down.
    mark_headings(!search.isEmpty() || period_->from_text() != initial_from_ || period_->to_text() != initial_to_);
    empty_->update_for(table_->rowCount());
}

// The text is built from headings_ each time, so repeated reloads do not pile up marks and
// clearing the filter takes the mark away.
void ReturnPage::mark_headings(bool filtered) {
    for (int c = 0; c < COLUMN_COUNT; ++c)
        table_->horizontalHeaderItem(c)->setText(headings_[c] + (filtered ? HEADING_MARK : QString()));
}

}  // namespace ui
