// The sales invoice form: header, item lines with their stock batches, totals with GST, and
// the save through db::save_invoice.
#include "ui/sales/invoice_form.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

#include "db/dates.h"
#include "db/invoice_math.h"
#include "db/invoice_save.h"
#include "db/invoices.h"
#include "db/masters.h"
#include "db/stock.h"
#include "platform/failure_log.h"
#include "ui/common/kit.h"
#include "ui/masters/new_party_dialog.h"
#include "ui/sales/invoice_view.h"
#include "utils/format.h"
#include "utils/gst_rules.h"

namespace ui {

namespace {

// Keeps the invoice being written in lines_, with table_ as its visible copy: row i shows
// lines_[i], and append_row and delete_line change both together. Choosing a business loads its
// products and bank accounts, choosing a product loads its batches, and choosing a batch sets the
// rate; add_line then checks the entry fields and turns them into a line. update_totals works the
// amounts out again from lines_ and the GST rates in products_. save builds its request from the
// header fields and lines_, not from the table's cells, and turns the store's outcome into a
// message.
enum Column { ColItem, ColCode, ColBatch, ColQty, ColRate, ColDisc, ColAmount, ColBatchId, ColumnCount };
// The lines table takes the page's spare height and never shows fewer rows than this, so the
// entry row, five lines and the save buttons fit a 1366 x 768 screen.
constexpr int TABLE_ROWS_MIN = 5;
const QString CUSTOMER = QStringLiteral("CUSTOMER");

// "YYYY-MM-DD", or that followed by one space and "HH:MM" or "HH:MM:SS" (the document
// splits a time off the date).
bool valid_invoice_date(const std::string& text) {
    if (!db::is_valid_date(text.substr(0, 10))) return false;
    // A bare date must return here, because substr(11) below throws on a text of ten characters.
    if (text.size() == 10) return true;
    // The length picks the format: "2024-04-01 09:30" has 16 characters and is read as HH:mm, and
    // other lengths are tried as HH:mm:ss. "2024-04-01 9:30" has 15 and fails.
    const QTime t = QTime::fromString(QString::fromStdString(text.substr(11)), text.size() == 16 ? "HH:mm" : "HH:mm:ss");
    // The separator is tested as well, so "2024-04-01T09:30" is refused although its time is
    // valid.
    return text[10] == ' ' && t.isValid();
}
QString decimal(double v) { return q(utils::format_decimal(v)); }
QString amount_text(double v) { return q(utils::format_amount(v)); }
// Two decimals without grouping, rounded exactly as the summary's amounts are (a tie such as
// 6.125 must not read 6.13 here and 6.12 there).
QString plain_amount_text(double v) { return amount_text(v).remove(QLatin1Char(',')); }

// A batch reference as stored: null, or empty text on older lines, means none.
std::optional<std::int64_t> batch_ref(const db::Value& v) {
    if (v.is_null() || (v.is_text() && v.to_text().empty())) return std::nullopt;
    return v.to_int();
}

// Text put in by the form shows from its start, as typed text would, not scrolled to its end.
void fill(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

}  // namespace

QString stock_quantity_text(double qty) { return qty == 0 ? QStringLiteral("0") : decimal(qty); }

// A batch B12 without an expiry date and with nothing left reads "B12 | Exp NA | Qty 0".
QString batch_label(const QString& batch_no, const QString& expiry_date, double qty) {
    return batch_no + QStringLiteral(" | Exp ") + (expiry_date.isEmpty() ? QStringLiteral("NA") : expiry_date) +
           QStringLiteral(" | Qty ") + stock_quantity_text(qty);
}

// ---- Building -----------------------------------------------------------------------------------

InvoiceForm::InvoiceForm(QWidget* parent, std::optional<std::int64_t> invoice_id)
    : QFrame(parent), invoice_id_(invoice_id) {
    setObjectName(QStringLiteral("InvoiceForm"));
    set_style_class(this, QStringLiteral("Dorvex.Main"));
    kivo_table_style();

    // The header and the items scroll when the window is too small for them; the totals and
    // the save buttons stay in view at the foot of the page.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("form_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    auto* page = new QFrame(scroll);
    set_style_class(page, QStringLiteral("Dorvex.Main"));
    scroll->setWidget(page);

    if (invoice_id_)
        page_header(page, QStringLiteral("Edit Invoice"), QStringLiteral("Update invoice details"));
    else
        page_header(page, QStringLiteral("New Invoice"), QStringLiteral("Create new invoice"));
    // The header comes before the items card because the stretch below goes to the last entry of
    // the page's layout, which has to be the items card.
    build_header_card(page);
    build_items_card(page);
    // The items card takes the spare height (its table grows).
    if (auto* box = qobject_cast<QBoxLayout*>(page->layout())) box->setStretch(box->count() - 1, 1);
    build_summary_card(this);
    // Connected once the widgets exist and before anything is loaded, so a place of supply set
    // during loading already refreshes the totals labels.
    connect_signals();

    // The order matters: this step chooses a business and loads its products, and load_invoice
    // then looks its lines up among them.
    load_businesses();
    load_customer_names();
    if (invoice_id_) load_invoice();
}

void InvoiceForm::build_header_card(QWidget* page) {
    QFrame* card = kivo_card(page, 12);

    business_ = new BusinessPicker(card);
    customer_ = combo(card, "customer", true);
    limit_width(customer_, 16777215);  // a long customer name must not widen the page
    add_placeholder(customer_, QStringLiteral("Type to search..."));
    // eventFilter uses this to notice when the focus leaves the field.
    customer_->installEventFilter(this);
    auto* customer_row = new QWidget(card);
    auto* row = new QHBoxLayout(customer_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    new_party_ = button(customer_row, QStringLiteral("+ New"), "new_party", QStringLiteral("secondary"));
    row->addWidget(customer_, 1);
    row->addWidget(new_party_);

    mobile_ = line_edit(card, "mobile");
    date_ = line_edit(card, "invoice_date");
    // Only a new invoice starts with today's date; an existing one gets its own date in
    // load_invoice.
    if (!invoice_id_) date_->setText(today_text());
    status_ = combo(card, "status", false);
    status_->addItems({db::INVOICE_DRAFT, db::INVOICE_PAID, db::INVOICE_CANCELLED});
    status_->setCurrentText(db::INVOICE_DRAFT);
    payment_ = new PaymentPickers(card);
    payment_->mode_box()->setObjectName(QStringLiteral("payment_mode"));
    payment_->bank_box()->setObjectName(QStringLiteral("bank_account"));
    address_ = line_edit(card, "address");
    customer_gstin_ = line_edit(card, "customer_gstin");
    add_placeholder(customer_gstin_, QStringLiteral("For a registered buyer"));
    place_of_supply_ = state_box(card, "place_of_supply");

    kivo_field(card, QStringLiteral("Business"), business_->box(), 0, 0);
    kivo_field(card, QStringLiteral("Customer"), customer_row, 0, 2);
    kivo_field(card, QStringLiteral("Mobile"), mobile_, 1, 0);
    kivo_field(card, QStringLiteral("Invoice Date"), date_, 1, 2);
    kivo_field(card, QStringLiteral("Status"), status_, 2, 0);
    kivo_field(card, QStringLiteral("Payment Mode"), payment_->mode_box(), 2, 2);
    kivo_field(card, QStringLiteral("Bank Account"), payment_->bank_box(), 3, 0);
    kivo_field(card, QStringLiteral("Address"), address_, 3, 2);
    // A third column, so the header keeps its four rows on a 768-pixel screen.
    kivo_field(card, QStringLiteral("Customer GSTIN"), customer_gstin_, 0, 4);
    kivo_field(card, QStringLiteral("Place of Supply"), place_of_supply_, 1, 4);
}

void InvoiceForm::build_items_card(QWidget* page) {
    QFrame* card = kivo_card(page, 12);
    // The cast is not checked at run time, so it holds only while kivo_card gives its cards a box
    // layout. The summary card and the action bar depend on the same thing.
    auto* col = static_cast<QBoxLayout*>(card->layout());
    col->setSpacing(8);

    auto* inputs = new QHBoxLayout;
    inputs->setSpacing(8);
    product_ = combo(card, "product", true);
    add_placeholder(product_, QStringLiteral("Select item"));
    batch_ = combo(card, "batch", false);
    add_placeholder(batch_, QStringLiteral("Select batch"));
    qty_ = line_edit(card, "qty");
    add_placeholder(qty_, QStringLiteral("Qty"));
    rate_ = line_edit(card, "rate");
    add_placeholder(rate_, QStringLiteral("Rate"));
    discount_ = line_edit(card, "discount");
    add_placeholder(discount_, QStringLiteral("Disc%"));
    // Applies to the first line only. After each added line clear_line_inputs empties the field.
    discount_->setText(QStringLiteral("0"));
    for (QLineEdit* e : {qty_, rate_, discount_}) e->setFixedWidth(90);
    add_item_ = button(card, QStringLiteral("Add Item"), "add_item");
    delete_item_ = button(card, QStringLiteral("Delete Selected"), "delete_item", QStringLiteral("danger-outline"));
    // Long names and batch labels are cut short within a sensible width; the tooltip holds the
    // full text.
    limit_width(product_, 420);
    limit_width(batch_, 300);
    inputs->addWidget(product_, 3);
    inputs->addWidget(batch_, 2);
    inputs->addWidget(qty_);
    inputs->addWidget(rate_);
    inputs->addWidget(discount_);
    inputs->addWidget(add_item_);
    inputs->addWidget(delete_item_);
    col->addLayout(inputs);

    // Long batch labels are cut short on one line; the full label is the cell's tooltip.
    table_ = line_table(card, "items", {"Item", "Code", "Batch", "Qty", "Rate", "Disc%", "Amount", "BatchId"});
    QHeaderView* head = table_->horizontalHeader();
    // The item name takes whatever width is left over, while the columns listed below keep theirs.
    head->setSectionResizeMode(ColItem, QHeaderView::Stretch);
    const std::pair<int, int> widths[] = {{ColCode, 140}, {ColBatch, 140}, {ColQty, 80},
                                          {ColRate, 100}, {ColDisc, 80},   {ColAmount, 120}};
    for (const auto& [c, w] : widths) {
        head->setSectionResizeMode(c, QHeaderView::Fixed);
        table_->setColumnWidth(c, w);
    }
    // The batch id rides along with each row without being seen.
    table_->setColumnHidden(ColBatchId, true);
    // Header, rows and both frame edges added up: a header of 30, five rows of 24 and a frame of 1
    // give 30 + 120 + 2 = 152 pixels. The table can grow beyond this but not shrink below it.
    table_->setMinimumHeight(head->sizeHint().height() +
                             TABLE_ROWS_MIN * table_->verticalHeader()->defaultSectionSize() + 2 * table_->frameWidth());
    table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    col->addWidget(table_, 1);
}

void InvoiceForm::build_summary_card(QWidget* page) {
    // One line under the items: the lines' total on the left, the summary on the right.
    QFrame* card = kivo_card(page, 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    // These labels start without amounts; update_totals writes their texts.
    line_total_ = card_label(card, "line_total", 12, true);
    subtotal_ = card_label(card, "subtotal", 10, false);
    discount_total_ = card_label(card, "discount_total", 10, false);
    gst_total_ = card_label(card, "gst_total", 10, false);
    gst_split_ = card_label(card, "gst_split", 10, false);
    grand_total_ = card_label(card, "grand_total", 14, true);
    row->addWidget(line_total_);
    row->addStretch(1);
    for (QLabel* l : {subtotal_, discount_total_, gst_total_, gst_split_, grand_total_})
        row->addWidget(l, 0, Qt::AlignVCenter);
    auto* col = static_cast<QBoxLayout*>(card->layout());
    col->setSpacing(6);
    col->addLayout(row);
    // Placed in the summary card, which lies outside the scroll area, so the buttons remain
    // visible while the items scroll.
    build_action_bar(card);
}

void InvoiceForm::build_action_bar(QWidget* card) {
    // Under the summary, from the right: save, save and print, cancel.
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    save_ = button(card, invoice_id_ ? QStringLiteral("Update Invoice") : QStringLiteral("Save Invoice"), "save");
    // Qt takes a single & in a button text as the mark of a shortcut key, so it is doubled to show
    // one.
    save_print_ = button(card, QStringLiteral("Save && Print"), "save_print", QStringLiteral("info"));
    cancel_ = button(card, QStringLiteral("Cancel"), "cancel", QStringLiteral("secondary"));
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(save_print_);
    row->addWidget(save_);
    static_cast<QBoxLayout*>(card->layout())->addLayout(row);
}

// QComboBox emits activated only for a choice made by the user. Code that sets an index itself
// therefore has to call choose_business or choose_batch afterwards, as the load methods do.
void InvoiceForm::connect_signals() {
    connect(business_->box(), &QComboBox::activated, this, [this] { choose_business(); });
    connect(customer_, &QComboBox::activated, this, [this](int) { look_up_customer(); });
    // The list is handed over through a function, so names reloaded after a new party is added are
    // used without connecting again.
    attach_autocomplete(customer_, [this] { return customer_names_; });
    connect(new_party_, &QPushButton::clicked, this, &InvoiceForm::new_party);
    connect(product_, &QComboBox::activated, this, [this](int i) { choose_product(product_->itemText(i)); });
    // A pick from the autocomplete list counts as choosing the product, so its batches and
    // rate come in just as for a choice from the field's own list.
    attach_autocomplete(product_, [this] { return products_.labels(); },
                        {.on_pick = [this](const QString& name) { choose_product(name); }});
    connect(batch_, &QComboBox::activated, this, [this](int) { choose_batch(); });
    connect(add_item_, &QPushButton::clicked, this, &InvoiceForm::add_line);
    connect(delete_item_, &QPushButton::clicked, this, &InvoiceForm::delete_line);
    connect(save_, &QPushButton::clicked, this, &InvoiceForm::save_and_go_back);
    connect(save_print_, &QPushButton::clicked, this, &InvoiceForm::save_and_print);
    connect(cancel_, &QPushButton::clicked, this, &InvoiceForm::go_back);
    // Unlike activated, this signal also fires when code changes the index, so a state set from a
    // customer or a GSTIN brings the totals up to date too.
    connect(place_of_supply_, &QComboBox::currentIndexChanged, this, [this] { update_totals(); });
    // A buyer's GSTIN names the state the supply goes to.
    connect(customer_gstin_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires for typing but not for setText, so filling in a stored GSTIN does not
        // replace the state that came with it. While no state code can be read from the text, the
        // current state stays.
        if (const auto code = utils::gstin_state_code(s(text))) select_state(place_of_supply_, q(*code));
    });
}

bool InvoiceForm::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the customer field looks the name up (but not when focus only moves to its list).
    if (watched == customer_ && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        look_up_customer();
    // The event is passed on, so the field still handles its own loss of focus.
    return QFrame::eventFilter(watched, event);
}

// ---- Businesses, products, customers, bank accounts --------------------------------------------

void InvoiceForm::load_businesses() {
    business_->load();
    // With no business to choose, choose_business never gets as far as the totals, so they are
    // written here to give the labels their amounts.
    if (business_->count() == 0) {
        update_totals();
        return;
    }
    choose_business();
}

void InvoiceForm::choose_business() {
    // Stored even when empty, because save and load_bank_accounts test business_id_ to see whether
    // there is a business.
    business_id_ = business_->business_id();
    if (!business_id_) return;
    // A business without a GSTIN charges no GST; the flag goes into the totals, the tax invoice
    // check and the save request.
    gst_applicable_ = !business_->gstin().trimmed().isEmpty();
    // A walk-in sale is supplied where the business is, until a customer says otherwise.
    if (state_code_of(place_of_supply_).isEmpty()) select_state(place_of_supply_, business_->state_code());
    load_products();
    // No account is picked here. For an existing invoice load_invoice loads the list again with
    // the stored account selected.
    load_bank_accounts(std::nullopt);
    // Comes after the product list, the state and the GST flag, since lines already entered are
    // worked out again with all three.
    update_totals();
}

void InvoiceForm::load_products() {
    products_.load(business_id_);
    set_product_items(product_, products_);
    // The product, batch and prices chosen so far came from the previous list and must not be
    // carried over.
    clear_product_inputs();
}

void InvoiceForm::load_customer_names() {
    customer_names_.clear();
    for (const auto& r : db::fetch_parties(CUSTOMER.toStdString()))
        customer_names_ << q(r[db::party_col::NAME].to_text());
    // Refilling the list must not change what the field shows.
    const QString typed = customer_->currentText();
    customer_->clear();
    customer_->addItems(customer_names_);
    // Adding items to an empty combo box selects the first and shows its name, so the selection is
    // removed before the typed text goes back.
    customer_->setCurrentIndex(-1);
    customer_->setEditText(typed);
}

void InvoiceForm::load_bank_accounts(std::optional<std::int64_t> select_id) {
    // Without a business there are no accounts to offer (not every business's).
    if (business_id_)
        payment_->load_bank_accounts(business_id_, select_id);
    else
        payment_->set_bank_accounts({});
}

// Runs on a pick from the list and when the field loses focus. An unknown name changes nothing, so
// details typed for a new customer stay; a known one replaces the mobile, address, GSTIN and state
// with those of the party record.
void InvoiceForm::look_up_customer() {
    const QString name = get_widget_text(customer_).trimmed();
    if (name.isEmpty()) return;
    const auto party = db::fetch_party_by_name(CUSTOMER.toStdString(), name.toStdString());
    if (!party) return;
    namespace col = db::party_col;
    fill(mobile_, q((*party)[col::PHONE].to_text()));
    // The form has no field for the email, so it is kept here until save sends it along.
    customer_email_ = q((*party)[col::EMAIL].to_text());
    fill(address_, q((*party)[col::ADDRESS].to_text()));
    fill(customer_gstin_, q((*party)[col::GSTIN].to_text()));
    // The customer's state, else the business's.
    const QString state = q((*party)[col::STATE_CODE]);
    select_state(place_of_supply_, state.isEmpty() ? business_->state_code() : state);
}

void InvoiceForm::new_party() {
    NewPartyDialog dlg(this, CUSTOMER);
    // Closing the dialog without accepting leaves the form as it was.
    if (dlg.exec() != QDialog::Accepted) return;
    // Must come before the new name is set, because reloading the list puts back the text the
    // field showed before.
    load_customer_names();
    customer_->setEditText(dlg.name());
    customer_->lineEdit()->setCursorPosition(0);
    fill(mobile_, dlg.phone());
    customer_email_ = dlg.email();
    fill(address_, dlg.address());
    fill(customer_gstin_, dlg.gstin());
    select_state(place_of_supply_, dlg.state_code().isEmpty() ? business_->state_code() : dlg.state_code());
}

// ---- Products and batches -------------------------------------------------------------------------

void InvoiceForm::choose_product(const QString& label) {
    const ProductChoice* found = products_.find(label);
    // A label that is not in the product list leaves the current choice and its batches untouched.
    if (!found) return;
    // Copied, so that p does not depend on the list entry found points to.
    const ProductChoice p = *found;
    // Records whose batches are on offer, which add_line compares with the product named in the
    // field.
    chosen_product_ = p.id;
    if (p.is_stock()) {
        batch_->setEnabled(true);
        load_batches(p);
    } else {
        batch_->clear();
        batch_->setCurrentIndex(-1);
        // A product that is not a stock item has no batch to choose, and add_line asks for none.
        batch_->setEnabled(false);
        batch_prices_.clear();
    }
    // When a batch was selected, choose_batch has already set the rate. Otherwise a stock product
    // is left with an empty rate, and another product gets its own selling price: 120 shows as
    // "120.00".
    if (batch_->currentIndex() < 0) {
        rate_->clear();
        if (!p.is_stock()) rate_->setText(QString::number(p.sell_price, 'f', 2));
    }
}

void InvoiceForm::load_batches(const ProductChoice& product) {
    batch_->clear();
    batch_prices_.clear();
    const db::Rows batches = db::fetch_product_batches(product.id, today_iso());
    namespace col = db::batch_col;
    std::vector<std::int64_t> ids;
    ids.reserve(batches.size());
    for (const auto& r : batches) ids.push_back(r[col::ID].to_int());
    // One call fetches the availability of all the batches, so the loop below needs no query for
    // each of them.
    const auto available = db::fetch_batches_available(ids, invoice_id_);
    for (const auto& r : batches) {
        const std::int64_t id = r[col::ID].to_int();
        const double free = available.at(id);
        // A batch with nothing free is left out, so a product whose batches are all used up ends
        // with no selection.
        if (free <= 0) continue;
        batch_->addItem(batch_label(q(r[col::BATCH_NO].to_text()), q(r[col::EXPIRY_DATE].to_text()), free),
                        QVariant::fromValue<qlonglong>(id));
        // Keyed by batch id for choose_batch; a batch without a selling price counts as 0.
        batch_prices_.insert(id, r[col::SELL_PRICE].to_double(0.0));
    }
    if (batch_->count() > 0) {
        // Setting the index from code does not emit activated, so the batch's rate has to be
        // brought in by the call that follows.
        batch_->setCurrentIndex(0);
        choose_batch();
    } else {
        batch_->setCurrentIndex(-1);
    }
}

void InvoiceForm::choose_batch() {
    if (batch_->currentIndex() < 0) return;
    const std::int64_t id = batch_->currentData().toLongLong();
    // Replaces whatever the rate field held, including a typed rate; add_line saves and restores
    // one when it triggers this itself.
    rate_->setText(decimal(batch_prices_.value(id, 0.0)));
}

// ---- Lines and totals -----------------------------------------------------------------------------

void InvoiceForm::add_line() {
    const QString name = get_widget_text(product_).trimmed();
    // An empty product field is taken as nothing to add and gives no message.
    if (name.isEmpty()) return;
    const ProductChoice* found = products_.find(get_widget_text(product_));
    if (!found) {
        show_error(QStringLiteral("Invalid Product"), QStringLiteral("Please select a product from the list."), this);
        return;
    }
    const ProductChoice p = *found;
    if (chosen_product_ != p.id) {
        // A name typed in full without a pick: its batches come in now; a rate typed stays.
        const QString typed_rate = get_widget_text(rate_);
        // This may also select a first batch, so the batch test below sees the batches of the
        // right product.
        choose_product(p.label);
        if (!typed_rate.isEmpty()) rate_->setText(typed_rate);
    }

    std::optional<std::int64_t> batch;
    if (p.is_stock()) {
        // A stock product is not added without a batch, since the save takes its quantity from the
        // batch given with the line.
        if (batch_->currentIndex() < 0) {
            show_error(QStringLiteral("Missing Batch"), QStringLiteral("Please select a batch for this product."), this);
            return;
        }
        batch = batch_->currentData().toLongLong();
    }
    const QString invalid = QStringLiteral("Invalid Input");
    // The three numbers are checked in turn and the first bad one ends the attempt. The inputs are
    // not cleared, so the user can correct that one field.
    const NumberCheck qty = parse_number(get_widget_text(qty_), QStringLiteral("Quantity"), {}, false, 0.0);
    if (!qty.ok) return show_error(invalid, qty.message, this);
    const NumberCheck rate = parse_number(get_widget_text(rate_), QStringLiteral("Rate"), {}, false, 0.0);
    if (!rate.ok) return show_error(invalid, rate.message, this);
    // A percentage from 0 to 100; the 0.0 before the flag is the value used when the field is
    // empty.
    const NumberCheck disc = parse_number(get_widget_text(discount_), QStringLiteral("Discount"), 0.0, true, 0.0, 100.0);
    if (!disc.ok) return show_error(invalid, disc.message, this);

    if (batch) {
        // Rows already in the table for this batch are not counted here; the save checks the sum.
        const double free = db::fetch_batch_available(*batch, invoice_id_);
        // With 5 free, a quantity of 6 is refused here, but two separate lines of 3 each get
        // through and are met only by the save.
        if (qty.value > free) {
            show_error(QStringLiteral("Out of Stock"),
                       QStringLiteral("Available stock in batch: ") + stock_quantity_text(free) +
                           QStringLiteral(". Cannot add this item."),
                       this);
            return;
        }
    }

    ItemLine line;
    line.name = p.label;
    line.barcode = p.barcode;
    // The text as offered at this moment; the quantity in it does not change when further lines
    // use the same batch.
    line.batch_label = batch ? batch_->currentText() : QString();
    line.quantity = qty.value;
    line.rate = rate.value;
    line.discount = disc.value;
    // Worked out once and kept with the line, so the table and the totals use the same amount.
    line.amount = db::compute_line(qty.value, rate.value, disc.value).amount;
    line.product_id = p.id;
    line.batch_id = batch;
    append_row(line);

    // Has to follow append_row and the reading of the fields, as it empties the batch list and the
    // three number fields.
    clear_line_inputs();
    product_->setFocus();
    update_totals();
}

void InvoiceForm::append_row(const ItemLine& line) {
    // The line is appended at the same position as the row inserted below, which keeps the two
    // indexes equal.
    lines_.push_back(line);
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto cell = [&](int column, const QString& text, Qt::Alignment align) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(align | Qt::AlignVCenter);
        // The table takes ownership of the item; the returned pointer serves only to set a
        // tooltip.
        table_->setItem(row, column, item);
        return item;
    };
    // Long names and batch labels are cut short; the full text is the cell's tooltip.
    cell(ColItem, line.name, Qt::AlignLeft)->setToolTip(plain_tooltip(line.name));
    cell(ColCode, line.barcode, Qt::AlignLeft)->setToolTip(plain_tooltip(line.barcode));
    cell(ColBatch, line.batch_label, Qt::AlignLeft)->setToolTip(plain_tooltip(line.batch_label));
    cell(ColQty, decimal(line.quantity), Qt::AlignHCenter);
    cell(ColRate, decimal(line.rate), Qt::AlignRight);
    cell(ColDisc, decimal(line.discount), Qt::AlignHCenter);
    cell(ColAmount, decimal(line.amount), Qt::AlignRight);
    cell(ColBatchId, line.batch_id ? QString::number(*line.batch_id) : QString(), Qt::AlignLeft);
}

void InvoiceForm::delete_line() {
    const int row = table_->currentRow();
    // currentRow is -1 when no cell is current, and then nothing is deleted.
    if (row < 0 || row >= static_cast<int>(lines_.size())) return;
    table_->removeRow(row);
    // Removed at the same index as the table row. Dropping only one of the two would make later
    // deletions hit the wrong line.
    lines_.erase(lines_.begin() + row);
    update_totals();
}

void InvoiceForm::update_totals() {
    std::vector<db::TotalsInput> rows;
    rows.reserve(lines_.size());
    for (const auto& l : lines_) {
        // The GST rate is looked up each time and not stored with the line. A product that the
        // current list does not hold counts as 0 percent.
        const ProductChoice* p = products_.by_id(l.product_id);
        rows.push_back({l.quantity, l.rate, l.amount, p ? p->gst_rate : 0.0});
    }
    // Compares the state of the business with the place of supply. States 27 and 29 make an
    // inter-state sale with one IGST amount; 27 and 27 split the tax into CGST and SGST.
    const bool inter = db::is_inter_state(s(business_->state_code()), s(state_code_of(place_of_supply_)));
    const db::InvoiceTotals t = db::compute_totals(rows, gst_applicable_, inter);
    line_total_->setText(QStringLiteral("Total: ₹ ") + plain_amount_text(t.line_total));
    // The same sum as the line total on the left, but with digit grouping.
    subtotal_->setText(QStringLiteral("Subtotal: Rs. ") + amount_text(t.line_total));
    discount_total_->setText(QStringLiteral("Discount: Rs. ") + amount_text(t.discount));
    gst_total_->setText(QStringLiteral("GST: Rs. ") + amount_text(t.gst));
    gst_split_->setText(inter ? QStringLiteral("IGST: Rs. ") + amount_text(t.split.igst)
                              : QStringLiteral("CGST: Rs. ") + amount_text(t.split.cgst) +
                                    QStringLiteral("  SGST: Rs. ") + amount_text(t.split.sgst));
    grand_total_->setText(QStringLiteral("Total: Rs. ") + amount_text(t.total));
}

void InvoiceForm::clear_product_inputs() {
    hide_autocomplete_dropdown(product_);
    product_->setCurrentIndex(-1);
    product_->clearEditText();
    // Without this, naming the same product again would look like a finished choice to add_line,
    // and its batches would not be loaded again.
    chosen_product_.reset();
    batch_->clear();
    batch_->setCurrentIndex(-1);
    batch_prices_.clear();
}

void InvoiceForm::clear_line_inputs() {
    clear_product_inputs();
    // The inputs show their placeholders again; an empty discount counts as 0.
    for (QLineEdit* e : {qty_, rate_, discount_}) e->clear();
}

void InvoiceForm::disable_editing() {
    for (QWidget* w : std::initializer_list<QWidget*>{business_->box(), customer_, mobile_, date_, status_, address_,
                                                      customer_gstin_, place_of_supply_, product_, batch_, qty_, rate_,
                                                      discount_, add_item_, delete_item_, save_, cancel_})
        w->setEnabled(false);
}

// ---- Loading an invoice ----------------------------------------------------------------------------

void InvoiceForm::load_invoice() {
    // A missing invoice leaves the form without header details or lines after the message.
    const auto header = db::fetch_invoice_header(*invoice_id_);
    if (!header) {
        show_error(QStringLiteral("Error"), QStringLiteral("Invoice not found"), this);
        return;
    }
    const db::Row& h = *header;
    namespace hdr = db::invoice_header_col;
    namespace item = db::invoice_line_col;
    // Comes first because it loads the products the lines are matched with, and because it may
    // preset the place of supply, which the stored one then replaces.
    if (business_->select_id(h[hdr::BUSINESS_ID].to_int())) choose_business();
    customer_->setEditText(q(h[hdr::CUSTOMER_NAME].to_text()));
    customer_->lineEdit()->setCursorPosition(0);
    // The address stored with the invoice is shown, not the one in the party record.
    fill(address_, q(h[hdr::CUSTOMER_ADDRESS].to_text()));
    // The GSTIN, by contrast, is read from the party of that name; if there is none, the field
    // stays empty.
    if (const auto party = db::fetch_party_by_name(CUSTOMER.toStdString(), h[hdr::CUSTOMER_NAME].to_text()))
        fill(customer_gstin_, q((*party)[db::party_col::GSTIN]));
    select_state(place_of_supply_, q(h[hdr::PLACE_OF_SUPPLY]));
    date_->setText(q(h[hdr::INVOICE_DATE].to_text()));
    const QString status = q(h[hdr::STATUS].to_text());
    status_->setCurrentText(status);
    // An invoice stored without a payment mode keeps the picker's own default.
    if (!h[hdr::PAYMENT_MODE].to_text().empty()) payment_->set_mode(q(h[hdr::PAYMENT_MODE].to_text()));

    const std::string today = today_iso();
    for (const auto& r : db::fetch_invoice_lines(*invoice_id_)) {
        ItemLine line;
        line.product_id = r[item::PRODUCT_ID].to_int();
        const ProductChoice* known = products_.by_id(line.product_id);
        // Products in the list show their current label; others fall back to the name read with
        // the line.
        line.name = known ? known->label : q(r[item::PRODUCT_NAME].to_text());
        line.barcode = q(r[item::BARCODE].to_text());
        line.quantity = r[item::QUANTITY].to_double();
        line.rate = r[item::PRICE].to_double();
        line.discount = r[item::DISCOUNT_PERCENT].to_double(0.0);
        // A line stored without an amount gets quantity times rate, so 3 at 50 counts as 150.
        line.amount = r[item::AMOUNT].is_null() ? line.quantity * line.rate : r[item::AMOUNT].to_double();
        line.batch_id = batch_ref(r[item::PURCHASE_ITEM_ID]);
        // A stock line stored without a batch takes the first batch fetched for its product, and
        // that batch goes into the request at the next save. If there is none, the line stays
        // without one.
        if (!line.batch_id && known && known->is_stock()) {
            const db::Rows usable = db::fetch_product_batches(known->id, today);
            if (!usable.empty()) line.batch_id = usable.front()[db::batch_col::ID].to_int();
        }
        if (line.batch_id) {
            namespace batch = db::batch_record_col;
            // If the batch record cannot be found, the line keeps its batch id and shows an empty
            // label.
            if (const auto b = db::fetch_batch(*line.batch_id))
                line.batch_label =
                    batch_label(q((*b)[batch::BATCH_NO].to_text()), q((*b)[batch::EXPIRY_DATE].to_text()),
                                (*b)[batch::REMAINING_QTY].to_double());
        }
        append_row(line);
    }
    update_totals();
    // Draft invoices remain editable. The fields are locked only after they have been filled.
    if (status == db::INVOICE_PAID || status == db::INVOICE_CANCELLED) disable_editing();
    // Repeats the load made by choose_business, this time with the invoice's account selected; an
    // account id stored as null or empty text selects none.
    load_bank_accounts(batch_ref(h[hdr::BANK_ACCOUNT_ID]));
}

// ---- Saving ------------------------------------------------------------------------------------------

std::optional<std::int64_t> InvoiceForm::save() {
    const QString validation = QStringLiteral("Validation Error");
    if (!business_id_) {
        show_error(validation, QStringLiteral("Please create a business before saving an invoice."), this);
        return std::nullopt;
    }
    db::InvoiceSaveRequest rq;
    rq.invoice_id = invoice_id_;
    rq.business_id = *business_id_;
    rq.customer_name = get_widget_text(customer_).trimmed().toStdString();
    rq.mobile = mobile_->text().trimmed().toStdString();
    rq.email = customer_email_.trimmed().toStdString();
    // The address goes out twice: trimmed for the party record, and as typed for the invoice.
    rq.party_address = address_->text().trimmed().toStdString();
    rq.customer_address = address_->text().toStdString();
    rq.invoice_date = date_->text().trimmed().toStdString();
    rq.status = status_->currentText().toStdString();
    if (rq.customer_name.empty()) {
        show_error(validation, QStringLiteral("Customer name is required."), this);
        return std::nullopt;
    }
    if (rq.invoice_date.empty()) {
        show_error(validation, QStringLiteral("Invoice date is required."), this);
        return std::nullopt;
    }
    // Dates are kept as text and compared as text by every list and report, so only a real
    // YYYY-MM-DD date (optionally followed by a space and a time) may be stored.
    if (!valid_invoice_date(rq.invoice_date)) {
        show_error(validation, QStringLiteral("Invoice date must be a valid date as YYYY-MM-DD."), this);
        return std::nullopt;
    }
    // Normalised before it is checked, so the text that passes the check is the text that is
    // saved.
    rq.gstin = utils::normalize_gstin(s(customer_gstin_->text()));
    if (const QString problem = gstin_problem(q(rq.gstin)); !problem.isEmpty()) {
        show_error(validation, problem, this);
        return std::nullopt;
    }
    rq.place_of_supply = s(state_code_of(place_of_supply_));
    rq.payment_mode = payment_->mode().toStdString();
    rq.bank_account_id = payment_->bank_account_id();
    rq.gst_applicable = gst_applicable_;
    utils::TaxInvoiceFacts facts;
    facts.gst_applicable = gst_applicable_;
    facts.customer_gstin = rq.gstin;
    facts.customer_address = rq.customer_address;
    facts.place_of_supply = *rq.place_of_supply;
    std::vector<db::TotalsInput> totals;
    // One pass fills the request lines, the rows for the total and the facts for the tax invoice
    // check, so all three list the same lines in the same order. A product not in the list gives a
    // GST rate of 0 and an empty HSN/SAC code.
    for (const auto& l : lines_) {
        const ProductChoice* p = products_.by_id(l.product_id);
        rq.lines.push_back({l.product_id, l.quantity, l.rate, l.discount, l.batch_id, p ? p->gst_rate : 0.0});
        totals.push_back({l.quantity, l.rate, l.amount, p ? p->gst_rate : 0.0});
        facts.lines.push_back({s(l.name), p ? s(p->hsn_sac) : std::string()});
    }
    facts.total = db::compute_totals(totals, gst_applicable_).total;
    // What a B2B or large B2C tax invoice still lacks is named; the user may save it anyway.
    if (const auto gaps = utils::tax_invoice_gaps(facts); !gaps.empty()) {
        // The gaps are joined into one question, so the user answers once for all of them; a
        // refusal ends the save before the store is called.
        QString list;
        for (const auto& g : gaps) list += QStringLiteral("\n- ") + q(g);
        if (!ask_yes_no(QStringLiteral("Tax Invoice Check"),
                        QStringLiteral("This invoice is not yet a complete GST tax invoice. It lacks:") + list +
                            QStringLiteral("\n\nSave it anyway?"),
                        this))
            return std::nullopt;
    }

    // Declared outside the callback, which fills it by reference, so the outcome can be read once
    // the store call is over.
    db::InvoiceSaveResult result;
    if (!run_store_save(this, QStringLiteral("Save Error"), QStringLiteral("Failed to save invoice:\n\n"),
                        [&] { result = db::save_invoice(rq); }))
        return std::nullopt;
    // Every outcome but Saved shows its message and drops to the empty return at the end.
    switch (result.outcome) {
        case db::InvoiceSaveOutcome::Saved:
            show_info(QStringLiteral("Success"), QStringLiteral("Invoice saved successfully"), this);
            return result.invoice_id;
        case db::InvoiceSaveOutcome::NotFound:
            show_error(QStringLiteral("Error"), QStringLiteral("Invoice not found"), this);
            break;
        case db::InvoiceSaveOutcome::MissingBankAccount:
            show_error(QStringLiteral("Missing Bank Account"),
                       QStringLiteral("Please select a bank account for online payment."), this);
            break;
        case db::InvoiceSaveOutcome::HeaderNotCreated:
            show_error(QStringLiteral("Save Error"), QStringLiteral("Could not create invoice header."), this);
            break;
        case db::InvoiceSaveOutcome::OutOfStock:
            // Shows the quantity the store found available during the save, which can be less than
            // add_line saw when the line was entered.
            show_error(QStringLiteral("Out of Stock"),
                       QStringLiteral("Insufficient stock for batch. Available: ") + stock_quantity_text(result.available),
                       this);
            break;
        case db::InvoiceSaveOutcome::AllocationFailed:
            show_error(QStringLiteral("Stock Allocation Failed"),
                       QStringLiteral("Unable to allocate stock for the selected batch."), this);
            break;
    }
    return std::nullopt;
}

void InvoiceForm::save_and_go_back() {
    // Stays on the form after a failed save, so the entries can be corrected and saved again.
    if (save()) go_back();
}

void InvoiceForm::save_and_print() {
    // The invoice is already stored once this returns an id, so nothing that follows can undo the
    // save.
    const auto id = save();
    if (!id) return;
    // The view belongs to the content area, not to this form, so it stays open over the
    // invoice list that replaces the form.
    QWidget* owner = parentWidget() ? parentWidget() : window();
    try {
        auto* view = new InvoiceView(owner, *id);
        view->show();
        view->print_invoice();
    } catch (...) {
        // A view that fails to open or print is only logged. The form still closes, since the
        // invoice has been saved.
        platform::log_ignored_failure("save_and_print", std::current_exception());
    }
    go_back();
}

void InvoiceForm::go_back() {
    // When no navigator is found around the form, the call does nothing.
    if (Navigator* nav = find_navigator(this)) nav->show(QStringLiteral("invoice_list"));
}

}  // namespace ui
