// Global search window: the rows are read once and kept with their lower-cased search
// texts, so each pass over them only filters and resets the tables' models.
#include "ui/reports/global_search.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

#include "db/db.h"
#include "ui/common/kit.h"
#include "ui/sales/invoice_view.h"
#include "utils/format.h"

namespace ui {

namespace {

// Runs a window with one query box over three tables. Each table's model holds the rows of the
// last read, a lower-cased search text for each row, and the indexes of the rows that match; the
// view sees rows only through those indexes. reload() reads the store and hands new rows to the
// models, which show nothing until the search() at its end filters them. Typing and Enter only
// filter the kept rows, while the Search button reads again. A double click turns the shown
// position back into the stored row to find the invoice id.
constexpr int WINDOW_WIDTH = 900;
constexpr int WINDOW_HEIGHT = 600;
constexpr int SEARCH_DELAY_MS = 200;
constexpr int VISIBLE_ROWS = 6;
const Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;

}  // namespace

// Rows of one table, each with the text a query is matched against, and the rows shown.
class SearchRowsModel : public QAbstractTableModel {
public:
    // The text function is called when a cell is displayed, so the model keeps rows as they were
    // read and formats just the cells the view asks for.
    struct Column {
        const char* heading;
        int width;
        Qt::Alignment align;
        std::function<QString(const db::Row&)> text;
    };

    // The haystack function is separate from the columns, so a row can be found by values that
    // have no column of their own.
    SearchRowsModel(QObject* parent, std::vector<Column> columns, std::function<QString(const db::Row&)> haystack)
        : QAbstractTableModel(parent), columns_(std::move(columns)), haystack_(std::move(haystack)) {}

    const std::vector<Column>& columns() const { return columns_; }

    void set_rows(db::Rows rows) {
        beginResetModel();
        rows_ = std::move(rows);
        haystacks_.clear();
        haystacks_.reserve(rows_.size());
        // haystacks_[i] belongs to rows_[i]; filter() relies on the two staying in step.
        // Lower-casing here saves doing it for every row at each search.
        for (const auto& r : rows_) haystacks_.push_back(haystack_(r).toLower());
        // The old indexes may point past the end of the new rows, so they are dropped. The table
        // therefore stays empty until filter() is called.
        shown_.clear();
        endResetModel();
    }

    // needle is already lower-cased; empty shows every row.
    void filter(const QString& needle) {
        // Matches can appear and vanish anywhere in the list, so the whole model is reset rather
        // than single rows inserted or removed. The view loses its selection with it.
        beginResetModel();
        shown_.clear();
        shown_.reserve(rows_.size());
        // Keeps the stored order. If rows 0 and 2 of three match, shown_ becomes {0, 2}, and table
        // row 1 then stands for stored row 2.
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (needle.isEmpty() || haystacks_[i].contains(needle)) shown_.push_back(i);
        endResetModel();
    }

    // r is a position among the shown rows, not in rows_. An r out of range, negative ones
    // included, makes at() throw. The reference holds only until the next set_rows().
    const db::Row& shown_row(int r) const { return rows_.at(shown_.at(static_cast<std::size_t>(r))); }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent asks for the children of a cell; a flat table has none, so the answer
        // must be 0.
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const auto& col = columns_[static_cast<std::size_t>(index.column())];
        if (role == Qt::DisplayRole) return col.text(shown_row(index.row()));
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(col.align);
        // An empty value for the remaining roles leaves fonts, colours and the like to the view's
        // defaults.
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
        const auto& col = columns_[static_cast<std::size_t>(section)];
        if (role == Qt::DisplayRole) return QString::fromLatin1(col.heading);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(col.align);
        return {};
    }

private:
    std::vector<Column> columns_;
    std::function<QString(const db::Row&)> haystack_;
    db::Rows rows_;
    std::vector<QString> haystacks_;
    std::vector<std::size_t> shown_;
};

namespace {

// Since a blank joins the values, a query may run across two neighbours: "Nut" and "Bolt" become
// "Nut Bolt", which "t b" matches once lower-cased. The order of positions therefore decides which
// such queries succeed.
QString joined(const db::Row& r, std::initializer_list<std::size_t> positions) {
    QStringList parts;
    for (std::size_t p : positions) parts << stored_number(r[p]);
    return parts.join(QLatin1Char(' '));
}

// A card with its title and a table of six visible rows over model.
QTableView* add_table_card(QWidget* body, const QString& title, const char* name, SearchRowsModel* model) {
    QFrame* card = kivo_card(body, 16);
    // The cast is unchecked and relies on kivo_card giving the card a QVBoxLayout.
    auto* col = static_cast<QVBoxLayout*>(card->layout());
    col->setSpacing(8);
    auto* heading = new QLabel(title, card);
    heading->setFont(ui_font(12, true));
    set_style_class(heading, "Dorvex.Card");
    col->addWidget(heading);
    auto* view = new QTableView(card);
    view->setObjectName(QString::fromLatin1(name));
    kivo_table_style(view);
    // The model must be set before the widths below: the header has no sections to size until it
    // knows the columns.
    view->setModel(model);
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    const auto& columns = model->columns();
    for (std::size_t c = 0; c < columns.size(); ++c) view->setColumnWidth(static_cast<int>(c), columns[c].width);
    // The last column takes whatever width is left, so the width listed for it is not what ends up
    // on screen.
    view->horizontalHeader()->setStretchLastSection(true);
    // Header, six rows and the frame at both edges: with rows of 30 pixels the rows take 6 * 30 =
    // 180. Longer results scroll inside the table.
    view->setFixedHeight(view->horizontalHeader()->sizeHint().height() +
                         VISIBLE_ROWS * view->verticalHeader()->defaultSectionSize() + 2 * view->frameWidth());
    col->addWidget(view);
    return view;
}

}  // namespace

GlobalSearch::GlobalSearch(QWidget* main_window, const QString& query, const std::optional<QString>& business)
    : QWidget(main_window, Qt::Window), business_(business) {
    setObjectName("global_search");
    // Closing destroys the window together with its models, so a pointer kept elsewhere has to
    // notice that, as a QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Global Search");
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    set_style_class(this, "Dorvex.Main");

    namespace ic = db::invoice_list_col;
    namespace pc = db::party_col;
    // The models come before the tables because add_table_card reads the column widths from them.
    // The invoice id is searched although no column shows it.
    invoice_rows_ = new SearchRowsModel(
        this,
        {{"Invoice No", 130, Qt::AlignCenter, [](const db::Row& r) { return q(r[ic::INVOICE_NUMBER]); }},
         {"Business", 180, LEFT, [](const db::Row& r) { return q(r[ic::BUSINESS_NAME]); }},
         {"Customer", 180, LEFT, [](const db::Row& r) { return q(r[ic::CUSTOMER_NAME]); }},
         {"Date", 120, Qt::AlignCenter, [](const db::Row& r) { return q(r[ic::INVOICE_DATE]); }},
         {"Amount", 120, RIGHT,
          [](const db::Row& r) { return q(utils::format_amount(r[ic::TOTAL_AMOUNT].to_double())); }},
         {"Status", 100, Qt::AlignCenter, [](const db::Row& r) { return q(r[ic::STATUS]); }}},
        [](const db::Row& r) {
            return joined(r, {ic::INVOICE_NUMBER, ic::ID, ic::BUSINESS_NAME, ic::CUSTOMER_NAME, ic::TOTAL_AMOUNT,
                              ic::INVOICE_DATE, ic::STATUS});
        });
    // Address, GSTIN and credit limit are searched too, so a party can match on a value that is
    // not visible in its row.
    party_rows_ = new SearchRowsModel(
        this,
        {{"Type", 100, Qt::AlignCenter, [](const db::Row& r) { return q(r[pc::PARTY_TYPE]); }},
         {"Name", 200, LEFT, [](const db::Row& r) { return q(r[pc::NAME]); }},
         {"Phone", 140, LEFT, [](const db::Row& r) { return q(r[pc::PHONE]); }},
         {"Email", 220, LEFT, [](const db::Row& r) { return q(r[pc::EMAIL]); }}},
        [](const db::Row& r) {
            return joined(r, {pc::PARTY_TYPE, pc::NAME, pc::PHONE, pc::EMAIL, pc::ADDRESS, pc::GSTIN,
                              pc::CREDIT_LIMIT});
        });
    // Product rows here: the business name, then the product's name, type, unit, barcode, stock.
    enum { P_BUSINESS, P_NAME, P_TYPE, P_UNIT, P_BARCODE, P_STOCK };
    // The enum must follow the order in which reload() puts each product row together. Stock is
    // displayed but left out of the search text.
    product_rows_ = new SearchRowsModel(
        this,
        {{"Business", 180, LEFT, [](const db::Row& r) { return q(r[P_BUSINESS]); }},
         {"Name", 200, LEFT, [](const db::Row& r) { return q(r[P_NAME]); }},
         {"Type", 90, Qt::AlignCenter, [](const db::Row& r) { return q(r[P_TYPE]); }},
         {"Unit", 80, Qt::AlignCenter, [](const db::Row& r) { return q(r[P_UNIT]); }},
         {"Barcode", 140, LEFT, [](const db::Row& r) { return q(r[P_BARCODE]); }},
         {"Stock", 90, RIGHT, [](const db::Row& r) { return stored_number(r[P_STOCK]); }}},
        [](const db::Row& r) { return joined(r, {P_BUSINESS, P_NAME, P_TYPE, P_UNIT, P_BARCODE}); });

    QFrame* body = scrolled_page(this);
    auto* bar = new QWidget(body);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    box_ = new QLineEdit(bar);
    box_->setObjectName("global_query");
    add_placeholder(box_, "Search invoices, parties, products...");
    auto* go = button(bar, "Search", "global_search_button");
    row->addWidget(box_, 1);
    row->addWidget(go);
    pack(body, bar, QMargins(20, 20, 20, 16));

    invoice_view_ = add_table_card(body, "Invoices", "global_invoices", invoice_rows_);
    party_view_ = add_table_card(body, "Parties", "global_parties", party_rows_);
    product_view_ = add_table_card(body, "Products", "global_products", product_rows_);
    if (auto* col = qobject_cast<QBoxLayout*>(body->layout())) col->addStretch(1);

    // textEdited fires for the user's typing but not for setText(), so code that sets the text has
    // to start the search itself.
    connect(box_, &QLineEdit::textEdited, this,
            [this] { debounce_call(this, "global_search", SEARCH_DELAY_MS, [this] { search(); }); });
    connect(box_, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(go, &QPushButton::clicked, this, [this] { reload(); });
    connect(invoice_view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) open_invoice(index.row());
    });

    // The text goes in before reload(), whose closing search() then already applies the query.
    box_->setText(query);
    reload();
}

GlobalSearch::~GlobalSearch() = default;

void GlobalSearch::reload() {
    db::Rows invoices = db::fetch_invoices();
    // Businesses are told apart by name here, so two with the same name would both pass.
    if (business_)
        std::erase_if(invoices, [&](const db::Row& r) { return q(r[db::invoice_list_col::BUSINESS_NAME]) != *business_; });
    invoice_rows_->set_rows(std::move(invoices));
    // Parties are not narrowed by business_: every party read stays searchable whichever business
    // was chosen.
    party_rows_->set_rows(db::fetch_parties());
    db::Rows products;
    namespace bc = db::business_col;
    namespace pc = db::product_col;
    // Products are read per business, and the business name is put in front of each row to fill
    // the Business column. A business that is filtered out costs no product read.
    for (const auto& b : db::fetch_businesses()) {
        const QString name = q(b[bc::NAME]);
        if (business_ && name != *business_) continue;
        for (const auto& p : db::fetch_products(b[bc::ID].to_int()))
            products.push_back({b[bc::NAME], p[pc::NAME], p[pc::PRODUCT_TYPE], p[pc::UNIT], p[pc::BARCODE],
                                p[pc::STOCK_QTY]});
    }
    product_rows_->set_rows(std::move(products));
    // set_rows() left all three tables empty; this fills them again for the text now in the box.
    search();
}

void GlobalSearch::search() {
    // filter() expects a lower-cased needle: compared with lower-cased texts, "INV" as typed would
    // match nothing.
    const QString needle = get_widget_text(box_).toLower();
    invoice_rows_->filter(needle);
    party_rows_->filter(needle);
    product_rows_->filter(needle);
}

void GlobalSearch::set_query(const QString& text) {
    box_->setText(text);
    // Searches at once, without the delay that typing has.
    search();
}

// Each filter can put another invoice at the same row, so take the id before the next search. A
// row that is not shown throws.
std::int64_t GlobalSearch::invoice_id_at(int row) const {
    return invoice_rows_->shown_row(row)[db::invoice_list_col::ID].to_int();
}

void GlobalSearch::open_invoice(int row) {
    // Each call creates a new view, even for an invoice whose view is already open.
    auto* view = new InvoiceView(this, invoice_id_at(row));
    view->show();
    view->raise();
    view->activateWindow();
}

}  // namespace ui
