// Products and services page: form, type rules, barcodes, table and spreadsheet import.
#include "ui/masters/product_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <cmath>

#include "db/db.h"
#include "ui/common/kit.h"
#include "utils/gst_rules.h"
#include "utils/xlsx.h"

namespace ui {

namespace {

// Manages the products and services of the business chosen in the picker. list_products fills the
// table and three maps keyed by product id with values the table does not show; open_row combines
// both into the form and sets editing_id_, which update_product needs. Saving and updating share
// read_values for their checks. The spreadsheet import goes row by row: Headings finds the
// columns, RowReader reads cells, read_import_row builds the product, and import_excel checks and
// stores it. The first bad row ends the import through an exception, while rows stored before it
// remain.
enum Column { COL_ID, COL_NAME, COL_PRICE, COL_UNIT, COL_GST, COL_TYPE, COL_STOCK, COL_BARCODE, COLUMN_COUNT };

// Width 0: the column takes the spare width.
const TableColumn COLUMNS[COLUMN_COUNT] = {
    {"ID", 70, Qt::AlignCenter},          {"Name", 0, Qt::AlignLeft | Qt::AlignVCenter},
    {"Price", 100, Qt::AlignRight | Qt::AlignVCenter}, {"Unit", 70, Qt::AlignCenter},
    {"GST %", 80, Qt::AlignCenter},       {"Type", 90, Qt::AlignCenter},
    {"Stock", 80, Qt::AlignCenter},       {"Barcode", 140, Qt::AlignLeft | Qt::AlignVCenter},
};

// A cell without an item reads as empty text. The product id is read back from the table this way
// too, so the ID column has to hold the plain number.
QString cell_text(const QTableWidget* t, int row, int col) {
    const QTableWidgetItem* it = t->item(row, col);
    return it ? it->text() : QString();
}

// ---- Spreadsheet import ----

// A numeric cell that holds something other than a number.
struct BadNumber {
    int row;  // 1-based sheet row
    // 0-based position in the row; import_excel turns it into the sheet's column name for the
    // message.
    int column;
    // As kept by Headings, so trimmed and in lower case rather than as written in the sheet.
    QString heading;
    // The cell's content, quoted back to the user.
    QString text;
};

// Columns of the sheet by lower-cased, trimmed heading; a heading repeated further right wins.
class Headings {
public:
    explicit Headings(const utils::xlsx::SheetRow& header) {
        // Runs from left to right and overwrites, which is why the rightmost of two equal headings
        // counts: with "Name" in columns 0 and 3, "name" ends up at 3.
        for (size_t i = 0; i < header.size(); ++i)
            index_[q(header[i].to_text()).trimmed().toLower()] = static_cast<int>(i);
    }
    // The column of the first accepted heading the sheet has and the row reaches; -1 for none.
    int find(const utils::xlsx::SheetRow& row, std::initializer_list<const char*> names) const {
        // The order of the accepted names decides, not the order in the sheet: for name, product,
        // item and a sheet with "Item" in column 0 and "Product" in column 2, the result is 2.
        for (const char* n : names) {
            const auto it = index_.find(QString::fromLatin1(n));
            // A row may be shorter than the heading row. The length test keeps the returned index
            // valid for this row, and a column the row does not reach lets the next accepted name
            // have its turn.
            if (it != index_.end() && it->second < static_cast<int>(row.size())) return it->second;
        }
        return -1;
    }
    // Searches the map backwards, from column to heading, which is only needed for an error
    // message. Each column stands in the map at most once; one whose heading was overwritten by a
    // later column gives an empty text, but find never returns such a column.
    QString heading_of(int col) const {
        for (const auto& [h, c] : index_)
            if (c == col) return h;
        return {};
    }

private:
    // Normalised heading to 0-based column. The names passed to find must therefore be written in
    // lower case.
    std::map<QString, int> index_;
};

// One sheet row turned into product values, not yet checked for range or HSN/SAC rules. The
// optionals stay unset when the sheet gives no barcode or code, which is different from holding an
// empty string.
struct ImportRow {
    QString name, description, unit, type;
    std::optional<std::string> barcode, hsn_sac;
    double gst = 0, sell_price = 0, purchase_price = 0;
    bool has_expiry = true;
};

class RowReader {
public:
    // Keeps references, not copies: the headings and the row must outlive the reader. import_excel
    // makes a new reader for each row while the sheet and its headings stay in place.
    RowReader(const Headings& h, const utils::xlsx::SheetRow& row, int sheet_row)
        : h_(h), row_(row), sheet_row_(sheet_row) {}

    // A missing column, a row that ends too early and a blank cell all give the same empty text,
    // so callers need one test for "not given".
    QString text(std::initializer_list<const char*> names) const {
        const int c = h_.find(row_, names);
        return c < 0 ? QString() : q(row_[static_cast<size_t>(c)].to_text()).trimmed();
    }
    // The cell's number; empty cells (and a missing column) give fallback. Throws BadNumber.
    double number(std::initializer_list<const char*> names, double fallback) const {
        const int c = h_.find(row_, names);
        if (c < 0) return fallback;
        const auto& cell = row_[static_cast<size_t>(c)];
        // A text cell holding only blanks counts as empty, so a stray space in a number column
        // gives the fallback instead of stopping the import.
        if (cell.is_empty() || (cell.type == utils::xlsx::Cell::Type::Text && q(cell.text).trimmed().isEmpty()))
            return fallback;
        if (const auto v = cell.to_number()) return *v;
        // Carries the sheet position and the original text, and leaves through read_import_row to
        // the handler in import_excel that ends the import.
        throw BadNumber{sheet_row_, c, h_.heading_of(c), q(cell.to_text())};
    }

private:
    const Headings& h_;
    const utils::xlsx::SheetRow& row_;
    // Used only to tell the user where a bad number stands.
    int sheet_row_;
};

// A row whose GST % or price is outside what a product may hold.
struct OutOfRange {
    int row;  // 1-based sheet row
    QString name;
};

// A row whose HSN/SAC code the rules refuse.
struct BadHsn {
    int row;  // 1-based sheet row
    QString name;
    // The text returned by check_hsn_sac, shown to the user as it is.
    QString problem;
};

const char* const GST_RANGE_MESSAGE = "GST % must be a number from 0 to 100.";
// Both ends are allowed, so 0 and 100 pass. A NaN fails both comparisons and is refused. The form
// and the import use this same test.
bool in_gst_range(double gst) { return gst >= 0 && gst <= 100; }

// Collects one product under the headings accepted for each value. Missing numbers become 0 and a
// missing expiry mark becomes 1, that is yes. A cell that is not a number throws BadNumber; the
// GST range, negative prices and the HSN/SAC rules are left to import_excel.
ImportRow read_import_row(const RowReader& r) {
    ImportRow out;
    out.name = r.text({"name", "product", "item"});
    out.description = r.text({"description", "desc"});
    out.unit = r.text({"unit"});
    out.gst = r.number({"gst", "gst %", "gst%", "tax"}, 0);
    // Upper case matters because the type is later compared with "SERVICE" exactly: "Service" in
    // the sheet would otherwise be checked as a product. Words other than the two known types are
    // kept too.
    out.type = r.text({"type", "product_type"}).toUpper();
    if (out.type.isEmpty()) out.type = "PRODUCT";
    const QString barcode = r.text({"barcode"});
    if (!barcode.isEmpty()) out.barcode = s(barcode);
    const std::string hsn =
        utils::hsn_from_sheet(s(r.text({"hsn", "hsn_code", "hsn code", "hsn/sac", "hsn_sac", "sac"})));
    // Left unset for an empty code, and import_excel then leaves out the code check.
    if (!hsn.empty()) out.hsn_sac = hsn;
    out.sell_price = r.number({"sell_price", "sell price", "selling_price", "selling price"}, 0);
    out.purchase_price = r.number({"purchase_price", "purchase price", "cost_price", "cost price"}, 0);
    // A whole number: the fraction is dropped, so only values of at least 1 in size mean yes.
    out.has_expiry = std::fabs(r.number({"has_expiry", "expiry", "has expiry"}, 1)) >= 1.0;
    return out;
}

}  // namespace

QString generate_barcode() {
    // Id128 writes the UUID as 32 hexadecimal digits without braces or hyphens. The first ten are
    // kept, so a UUID starting 3f2a9c41d07b gives PRD-3F2A9C41D0, 14 characters in all. Nothing
    // here compares the result with barcodes already stored.
    return "PRD-" + QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
}

ProductForm::ProductForm(QWidget* parent) : QFrame(parent) {
    setObjectName("ProductForm");
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    page_header(body, "Products & Services", "Manage billable items for your businesses");

    // Form card.
    QFrame* form_card = kivo_card(body);
    auto* title = new QLabel("Add Product / Service", form_card);
    title->setFont(ui_font(12, true));
    set_style_class(title, "Dorvex.Card");
    form_card->layout()->addWidget(title);
    auto* card = new QWidget(form_card);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setSpacing(0);
    form_card->layout()->addWidget(card);

    auto entry = [card](const char* name) {
        auto* e = new QLineEdit(card);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    business_ = new BusinessPicker(card);
    name_ = entry("name");
    description_ = entry("description");
    price_ = entry("price");
    unit_ = entry("unit");
    gst_ = entry("gst");
    gst_->setText("0");
    type_ = new QComboBox(card);
    type_->setObjectName("type");
    type_->addItems({"PRODUCT", "SERVICE"});
    barcode_ = entry("barcode");
    hsn_ = entry("hsn_sac");
    add_placeholder(hsn_, "4, 6 or 8 digits; SAC 99xxxx");
    has_expiry_box_ = new QCheckBox(card);
    has_expiry_box_->setObjectName("has_expiry");
    has_expiry_box_->setChecked(true);
    has_expiry_box_->setText("On");
    set_style_class(has_expiry_box_, "success");
    // toggled is also emitted when code changes the box, so the caption stays right when
    // apply_type, clear_form or open_row sets it.
    connect(has_expiry_box_, &QCheckBox::toggled, has_expiry_box_,
            [box = has_expiry_box_](bool on) { box->setText(on ? "On" : "Off"); });

    // The barcode field and its Generate button share one place in the form, so this box goes to
    // kivo_field instead of the field itself.
    auto* barcode_box = new QWidget(card);
    auto* bh = new QHBoxLayout(barcode_box);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->setSpacing(8);
    barcode_->setParent(barcode_box);
    bh->addWidget(barcode_, 1);
    auto* gen = new QPushButton("Generate", barcode_box);
    gen->setObjectName("generate");
    set_style_class(gen, "secondary");
    bh->addWidget(gen);

    kivo_field(card, "Business", business_->box(), 1, 0);
    kivo_field(card, "Name *", name_, 2, 0);
    kivo_field(card, "Description", description_, 2, 2);
    kivo_field(card, "Price", price_, 3, 0);
    kivo_field(card, "Unit", unit_, 3, 2);
    kivo_field(card, "GST %", gst_, 4, 0);
    kivo_field(card, "Type", type_, 4, 2);
    kivo_field(card, "Barcode", barcode_box, 5, 0);
    kivo_field(card, "Has Expiry", has_expiry_box_, 5, 2);
    kivo_field(card, "HSN/SAC", hsn_, 6, 0);

    // Action row.
    auto* actions = new QWidget(form_card);
    auto* ah = new QHBoxLayout(actions);
    ah->setContentsMargins(0, 12, 0, 0);
    ah->setSpacing(8);
    save_button_ = button(actions, "Save Product", "save_product", "primary");
    update_button_ = button(actions, "Update Product", "update_product", "warning");
    import_button_ = button(actions, "Import Excel", "import_excel");
    delete_button_ = button(actions, "Delete", "delete_product", "danger");
    // Save and Update take turns: open_row shows Update and hides Save, and a completed update or
    // deletion swaps them back.
    update_button_->hide();
    ah->addWidget(save_button_);
    ah->addWidget(update_button_);
    ah->addStretch(1);
    ah->addWidget(import_button_);
    ah->addWidget(delete_button_);
    actions->setParent(form_card);
    form_card->layout()->addWidget(actions);

    // List card.
    QFrame* list = kivo_card(body);
    auto* lv = static_cast<QVBoxLayout*>(list->layout());
    lv->setSpacing(10);
    auto* list_title = new QLabel("Products / Services", list);
    list_title->setFont(ui_font(12, true));
    set_style_class(list_title, "Dorvex.Card");
    lv->addWidget(list_title);
    kivo_table_style();
    table_ = new QTableWidget(0, COLUMN_COUNT, list);
    table_->setObjectName("products_table");
    kivo_table_style(table_);
    QStringList headings;
    for (const auto& c : COLUMNS) headings << c.heading;
    table_->setHorizontalHeaderLabels(headings);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(false);
    // One line per row: long names are cut short with an ellipsis rather than wrapped.
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    auto* header = table_->horizontalHeader();
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        // The fixed columns can still be dragged by the user. The one with width 0, the name,
        // stretches and so absorbs what the others leave.
        if (COLUMNS[c].width > 0) {
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            table_->setColumnWidth(c, COLUMNS[c].width);
        } else {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        }
        if (auto* h = table_->horizontalHeaderItem(c)) h->setTextAlignment(COLUMNS[c].align);
    }
    // At least six rows stay visible; a smaller window scrolls the page instead.
    table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() +
                             6 * table_->verticalHeader()->defaultSectionSize() + 2 * table_->frameWidth());
    lv->addWidget(table_, 1);
    empty_notice_ = new EmptyStateNotice(table_, "No products found.");
    // The list card takes the page's spare height.
    if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) box->setStretch(box->count() - 1, 1);

    connect(type_, &QComboBox::currentTextChanged, this, &ProductForm::apply_type);
    connect(gen, &QPushButton::clicked, this, &ProductForm::generate);
    connect(save_button_, &QPushButton::clicked, this, &ProductForm::save_product);
    connect(update_button_, &QPushButton::clicked, this, &ProductForm::update_product);
    connect(delete_button_, &QPushButton::clicked, this, &ProductForm::delete_product);
    connect(import_button_, &QPushButton::clicked, this, &ProductForm::import_excel);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { open_row(row); });

    // PRODUCT is already current because it was added first, so this emits no change signal. The
    // type's rules are applied by the direct call that follows.
    type_->setCurrentText("PRODUCT");
    apply_type("PRODUCT");
    // Loaded before the picker's signal is connected, so filling it starts no listing; the single
    // call below does that.
    business_->load();
    connect(business_->box(), &QComboBox::currentTextChanged, this, [this] { list_products(); });
    list_products();
}

// Empty when no business is chosen: the list then stays empty, and saving and importing are
// refused.
std::optional<std::int64_t> ProductForm::selected_business_id() const { return business_->business_id(); }

void ProductForm::list_products() {
    table_->setRowCount(0);
    // The three maps are emptied with the table, also when no business is chosen, so they never
    // hold products of a previously listed business.
    has_expiry_.clear();
    purchase_price_.clear();
    hsn_sac_.clear();
    const auto business_id = selected_business_id();
    if (!business_id) {
        empty_notice_->update_for(0);
        return;
    }
    const db::Rows rows = db::fetch_products(*business_id);
    // All rows are made at once, so the loop only has to fill the cells; r is both the table row
    // and the position in the result.
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& p = rows[static_cast<size_t>(r)];
        namespace col = db::product_col;
        // Filled by position in the order of Column. The price is shown with two decimals, 12.5 as
        // "12.50", while the GST rate is shown as stored.
        const QString values[COLUMN_COUNT] = {
            q(p[col::ID]),        q(p[col::NAME]),     QString::number(p[col::SELL_PRICE].to_double(), 'f', 2),
            q(p[col::UNIT]),      q(p[col::GST_RATE]), q(p[col::PRODUCT_TYPE]),
            q(p[col::STOCK_QTY]), q(p[col::BARCODE]),
        };
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            auto* item = new QTableWidgetItem(values[c]);
            item->setTextAlignment(COLUMNS[c].align);
            if (c == COL_NAME || c == COL_BARCODE) item->setToolTip(plain_tooltip(values[c]));  // cut short when long
            table_->setItem(r, c, item);
        }
        // The table has no columns for the next three values. open_row takes the expiry mark and
        // the HSN/SAC code from these maps, and update_product the purchase price.
        const std::int64_t id = p[col::ID].to_int();
        // A stored 0 means no expiry and other numbers mean yes; 1 is given as the fallback.
        has_expiry_[id] = p[col::HAS_EXPIRY].to_int(1) != 0;
        purchase_price_[id] = p[col::PURCHASE_PRICE].to_double(0);
        hsn_sac_[id] = q(p[col::HSN_SAC]);
    }
    empty_notice_->update_for(table_->rowCount());
}

// Sets which fields the type allows. A service cannot have an expiry and gets an open price field;
// for a product the expiry box opens and the price field is emptied and locked. Any other text,
// including the empty one that clear_form causes, changes nothing.
void ProductForm::apply_type(const QString& type) {
    if (type == "SERVICE") {
        has_expiry_box_->setChecked(false);
        has_expiry_box_->setEnabled(false);
        price_->setEnabled(true);
    } else if (type == "PRODUCT") {
        has_expiry_box_->setEnabled(true);
        price_->clear();
        price_->setEnabled(false);
    }
}

// Returns the form to its state for a new item but keeps the chosen business. It does not swap the
// Save and Update buttons, so callers that end an edit do that themselves.
void ProductForm::clear_form() {
    editing_id_.reset();
    for (QLineEdit* e : {name_, description_, price_, unit_, gst_, barcode_, hsn_}) e->clear();
    // No type is selected afterwards, and read_values takes that as PRODUCT. The signal reaches
    // apply_type with an empty text, which has no effect, so the expiry box and the price field
    // are set by hand below.
    type_->setCurrentIndex(-1);
    has_expiry_box_->setEnabled(true);
    has_expiry_box_->setChecked(true);
    price_->setEnabled(false);
    gst_->setText("0");
    // open_row may have disabled Delete for a product in use; that must not outlast the edit.
    delete_button_->setEnabled(true);
}

void ProductForm::generate() { barcode_->setText(generate_barcode()); }

void ProductForm::open_row(int row) {
    // Called with a row number from outside too, so one outside the table is ignored.
    if (row < 0 || row >= table_->rowCount()) return;
    const std::int64_t id = cell_text(table_, row, COL_ID).toLongLong();
    // Marks the form as editing this product; update_product does nothing without it.
    editing_id_ = id;
    name_->setText(cell_text(table_, row, COL_NAME));
    // Neither the table nor the maps hold the description, so it is fetched from the store; a
    // product without one gives an empty field.
    description_->setText(q(db::fetch_product_description(id).value_or("")));
    const QString type = cell_text(table_, row, COL_TYPE);
    const QString price = cell_text(table_, row, COL_PRICE);
    if (!price.isEmpty()) price_->setText(price);
    unit_->setText(cell_text(table_, row, COL_UNIT));
    gst_->setText(cell_text(table_, row, COL_GST));
    // The import keeps types other than the two in the box. Such a type is added first, because
    // setCurrentText cannot select a text that a non-editable box does not list.
    if (type_->findText(type) < 0 && !type.isEmpty()) type_->addItem(type);
    type_->setCurrentText(type);
    // setCurrentText emits its signal only when the text changes. Opening two products of the same
    // type in a row would otherwise leave the second without the type's rules.
    apply_type(type);
    barcode_->setText(cell_text(table_, row, COL_BARCODE));
    const auto hsn = hsn_sac_.find(id);
    hsn_->setText(hsn == hsn_sac_.end() ? QString() : hsn->second);
    const auto it = has_expiry_.find(id);
    // Comes after apply_type, which may have unticked the box. A service is never ticked;
    // otherwise the stored mark is used, and a product without one counts as having an expiry.
    has_expiry_box_->setChecked(type == "SERVICE" ? false : (it == has_expiry_.end() || it->second));
    // Disables Delete for a product in use as soon as it is opened; delete_product asks the store
    // again before it deletes.
    delete_button_->setEnabled(!db::is_product_used(id));
    save_button_->hide();
    update_button_->show();
}

// Checks and collects what saving and updating have in common, and shows its own message before
// returning false, so callers simply return. On false, out may be partly filled and must not be
// used. The name and the business are checked by the callers.
bool ProductForm::read_values(Values& out) {
    const NumberCheck price = parse_number(price_->text(), "Price", 0.0);
    if (!price.ok) {
        show_error("Validation Error", "Enter valid prices.", this);
        return false;
    }
    if (price.value < 0) {
        show_error("Validation Error", "Price must not be negative.", this);
        return false;
    }
    const NumberCheck gst = parse_number(gst_->text(), "GST %", 0.0);
    if (!gst.ok) {
        show_error("Validation Error", gst.message, this);
        return false;
    }
    if (!in_gst_range(gst.value)) {
        show_error("Validation Error", GST_RANGE_MESSAGE, this);
        return false;
    }
    out.price = price.value;
    out.gst = gst.value;
    out.type = type_->currentText().isEmpty() ? QString("PRODUCT") : type_->currentText();
    out.barcode = barcode_->text();
    out.hsn_sac = hsn_->text().trimmed();
    // The rules differ for goods and services, so the type has to be settled before this call.
    // Unlike in the import, an empty code goes through the check as well.
    if (const std::string problem = utils::check_hsn_sac(s(out.hsn_sac), out.type == "SERVICE"); !problem.empty()) {
        show_error("Validation Error", q(problem), this);
        return false;
    }
    return true;
}

void ProductForm::save_product() {
    // Runs before the checks, so the code is already in the field when read_values reads it, and
    // it stays there if a later check refuses the form.
    if (barcode_->text().trimmed().isEmpty()) generate();
    const auto business_id = selected_business_id();
    if (!business_id) {
        show_error("Validation Error", "Please select a business", this);
        return;
    }
    if (name_->text().trimmed().isEmpty()) {
        show_error("Validation Error", "Name is required", this);
        return;
    }
    Values v;
    if (!read_values(v)) return;
    // Names are kept without surrounding blanks, so the document forms find what was typed.
    if (!run_store_save(this, "Validation Error", {}, [&] {
            // The 0 is the purchase price, for which the form has no field.
            db::add_product(*business_id, s(name_->text().trimmed()), s(description_->text()), 0, v.price,
                            s(unit_->text()), v.gst, s(v.type), s(v.barcode), has_expiry_box_->isChecked(),
                            s(v.hsn_sac));
        }))
        return;
    // Reached only when the store accepted the product. After a failure the form keeps its values,
    // so the user can correct them and try again.
    show_info("Success", "Product saved successfully", this);
    clear_form();
    list_products();
}

void ProductForm::update_product() {
    // Without an opened product there is nothing to update.
    if (!editing_id_) return;
    if (barcode_->text().trimmed().isEmpty()) generate();
    // Saving refuses a nameless item; so does updating, or the item would vanish from name lookups.
    if (name_->text().trimmed().isEmpty()) {
        show_error("Validation Error", "Name is required", this);
        return;
    }
    Values v;
    if (!read_values(v)) return;
    // The form has no purchase-price field: the stored one is kept.
    const auto pp = purchase_price_.find(*editing_id_);
    const double purchase_price = pp == purchase_price_.end() ? 0.0 : pp->second;
    if (!run_store_save(this, "Validation Error", {}, [&] {
            // Uses editing_id_, which clear_form resets, so the form may be cleared only after the
            // store has been written.
            db::update_product(*editing_id_, s(name_->text().trimmed()), s(description_->text()), purchase_price,
                               v.price, s(unit_->text()), v.gst, s(v.type), s(v.barcode),
                               has_expiry_box_->isChecked(), s(v.hsn_sac));
        }))
        return;
    show_info("Updated", "Product updated successfully", this);
    clear_form();
    list_products();
    // The form is ready for a new item again, so Save takes the place of Update.
    update_button_->hide();
    save_button_->show();
}

// Deletes the row selected in the table, not the product opened in the form, so a product can be
// deleted without opening it first.
void ProductForm::delete_product() {
    const auto selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        show_warning("Select Product", "Please select a product to delete", this);
        return;
    }
    const std::int64_t id = cell_text(table_, selected.front().row(), COL_ID).toLongLong();
    const QString question = "Are you sure you want to delete this product/service?";
    if (!ask_yes_no("Delete Product", question, this)) return;
    // The Delete button is disabled only for a used product that was opened. One that is merely
    // selected gets this far, so its use is checked here and the deletion refused with the reason.
    if (db::is_product_used(id)) {
        show_error("Cannot Delete",
                   "This product/service is already used in invoices.\n\nDeletion is not allowed to protect invoice "
                   "history.",
                   this);
        return;
    }
    if (!ask_yes_no("Delete Product", question, this)) return;
    db::delete_product(id);
    clear_form();
    update_button_->hide();
    save_button_->show();
    list_products();
    show_info("Deleted", "Product deleted successfully", this);
}

// Adds the products of a sheet to the chosen business. Nothing is written until the file has been
// read completely; after that each row is checked and stored by itself, so an error further down
// leaves the earlier rows in place.
void ProductForm::import_excel() {
    const auto business_id = selected_business_id();
    if (!business_id) {
        show_error("Validation Error", "Please select a business before importing.", this);
        return;
    }
    const QString path = choose_open_file(this, "Select Excel File", {}, "Excel Files (*.xlsx)");
    // An empty path means that no file was chosen, which is not an error.
    if (path.isEmpty()) return;

    // Declared outside the try block because the headings and the row readers below work on it.
    utils::xlsx::Sheet sheet;
    try {
        sheet = utils::xlsx::read_active_sheet(s(path));
    } catch (const utils::xlsx::XlsxError& e) {
        show_error("Import Failed", QString::fromUtf8(e.what()), this);
        return;
    }
    if (sheet.rows.empty()) {
        show_error("Import Failed", "Excel file is empty.", this);
        return;
    }

    // The first row of the sheet supplies the headings, so the data starts at index 1.
    const Headings headings(sheet.rows.front());
    int imported = 0;
    // Rows naming a product the business already has (or an earlier row of the sheet) are
    // skipped and counted: the existing product, its stock and its prices stay as they are.
    QStringList skipped;
    try {
        for (size_t i = 1; i < sheet.rows.size(); ++i) {
            // The row number as the user sees it in the sheet, which need not start at 1: with
            // first_row 3, the row at index 1 is reported as row 4.
            const int sheet_row = sheet.first_row + static_cast<int>(i);
            const RowReader reader(headings, sheet.rows[i], sheet_row);
            // Rows without a name are passed over without being counted, and before their other
            // cells are read, so a totals line or a note under the list cannot stop the import.
            if (reader.text({"name", "product", "item"}).isEmpty()) continue;
            const ImportRow r = read_import_row(reader);
            // Checked before add_product, so the offending row itself is never stored. The
            // exception leaves the loop and later rows are not looked at.
            if (!in_gst_range(r.gst) || r.sell_price < 0 || r.purchase_price < 0)
                throw OutOfRange{sheet_row, r.name};
            if (r.hsn_sac) {
                // The row's type chooses between the goods and service rules, with a blank type
                // already turned into PRODUCT.
                const std::string problem = utils::check_hsn_sac(*r.hsn_sac, r.type == "SERVICE");
                if (!problem.empty()) throw BadHsn{sheet_row, r.name, q(problem)};
            }
            // This inner handler is what makes a duplicate name cost one row only; the loop goes
            // on with the next, whereas the exceptions handled further down end the import.
            try {
                db::add_product(*business_id, s(r.name), s(r.description), r.purchase_price, r.sell_price,
                                s(r.unit), r.gst, s(r.type), r.barcode, r.has_expiry, r.hsn_sac);
                ++imported;
            } catch (const db::DuplicateProductName&) {
                skipped << r.name;
            }
        }
    } catch (const BadNumber& bad) {
        // The rows before the bad one are already stored, so the list is refreshed before the
        // message appears. If rows 2 to 5 went in and row 6 fails, the message counts 4 products;
        // importing the corrected sheet again then skips those four as duplicates.
        list_products();
        show_error("Import Failed",
                   QString("Row %1, column %2 (%3) is not a number (\"%4\"). %5 products were imported before it.")
                       .arg(bad.row)
                       .arg(q(utils::xlsx::column_name(bad.column)))
                       .arg(bad.heading, bad.text)
                       .arg(imported),
                   this);
        return;
    } catch (const BadHsn& bad) {
        // As above, the list shows what was stored before the refused row.
        list_products();
        show_error("Import Failed",
                   QString("Row %1 (%2) has an HSN/SAC code the rules refuse. %3 %4 products were imported before it.")
                       .arg(bad.row)
                       .arg(bad.name, bad.problem)
                       .arg(imported),
                   this);
        return;
    } catch (const OutOfRange& bad) {
        // Here too the products imported so far have to appear, since they are kept.
        list_products();
        show_error("Import Failed",
                   QString("Row %1 (%2) has a GST % outside 0 to 100 or a negative price. %3 products were "
                           "imported before it.")
                       .arg(bad.row)
                       .arg(bad.name)
                       .arg(imported),
                   this);
        return;
    }
    list_products();
    QString message = QString("Imported %1 products.").arg(imported);
    // Reached only when no row ended the import. Skipped names are listed so the user can see
    // which products kept their old values: two of them add "Skipped 2 rows" and both names,
    // separated by a comma.
    if (!skipped.isEmpty()) {
        message += QString(" Skipped %1 rows naming products that already exist, left unchanged - %2.")
                       .arg(skipped.size())
                       .arg(skipped.join(", "));
    }
    show_info("Import Complete", message, this);
}

}  // namespace ui
