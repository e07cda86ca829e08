// The purchase form: header card, items card with the lines table, summary, and the save of
// a new or edited purchase bill.
#include "ui/purchases/purchase_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "db/masters.h"
#include "db/purchase_math.h"
#include "db/purchase_save.h"
#include "db/purchases.h"
#include "db/stock.h"
#include "ui/common/kit.h"
#include "ui/masters/new_party_dialog.h"
#include "utils/format.h"

namespace ui {

namespace {

// Edits one purchase bill in memory and writes it in a single save. Picking a business loads its
// products; a picked product fills the entry row; Add Item checks that row and appends it to
// lines_ and, at the same index, to the table. Totals are computed from lines_ and not from the
// table's text. The same page serves new and existing bills: purchase_id_ tells them apart,
// lines_changed_ decides whether an edit rewrites its lines, and items_locked_ forbids that.
// Handlers are wired mostly to signals of user actions, so code that sets a field must call the
// matching update itself.
enum Column { ColItem, ColQty, ColCost, ColSell, ColTax, ColBatch, ColExpiry, ColAmount, ColTaxAmount, ColTotal };
// The lines table takes the page's spare height and never shows fewer rows than this, so the
// entry row, five lines and the save buttons fit a 1366 x 768 screen.
constexpr int TABLE_ROWS_MIN = 5;
// Starting widths in the order of Column. The first one lasts only until the table's viewport is
// resized, when fit_item_column works out the item width anew.
constexpr int COLUMN_WIDTHS[] = {220, 70, 90, 90, 70, 90, 90, 90, 90, 110};
// The item column gives up width down to this before the table scrolls sideways.
constexpr int ITEM_MIN_WIDTH = 150;
const QString VENDOR = QStringLiteral("VENDOR");
const QString PAID = QStringLiteral("PAID");
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");

QString decimal(double v) { return q(utils::format_decimal(v)); }
QString rupees(double v) { return QStringLiteral("Rs. ") + q(utils::format_amount(v)); }

DateField* date_edit(QWidget* parent, const char* name, const QDate& date) {
    auto* e = new DateField(parent, date);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Sets a date field to a stored YYYY-MM-DD date; text that is no date leaves it as it was.
void set_date_text(DateField* e, const QString& text) {
    // Parsing is strict about the format, and empty text gives an invalid date. A stored bill
    // without a due date therefore keeps the date the form already shows.
    const QDate d = QDate::fromString(text, DATE_FORMAT);
    if (d.isValid()) e->setDate(d);
}

// The date a header field holds, or empty text (after telling the user) when it holds none.
bool read_header_date(QWidget* page, const DateField* e, const QString& field, std::string& out) {
    // Callers must stop on false: out is then untouched and the user has already seen the message
    // naming the field.
    if (!e->date().isValid()) {
        show_error(QStringLiteral("Invalid Input"), field + QStringLiteral(" must be a date as YYYY-MM-DD."), page);
        return false;
    }
    out = s(e->date().toString(DATE_FORMAT));
    return true;
}

// Words the refusal for one draft or several. Ids 4 and 7 give "Draft invoices #4, #7 still
// reserve ... delete those drafts first"; id 4 alone gives "Draft invoice #4 still reserves ...
// delete that draft first". The list is expected to hold at least one id.
QString drafts_text(const std::vector<std::int64_t>& ids) {
    QStringList names;
    for (auto id : ids) names << QStringLiteral("#%1").arg(id);
    const bool one = ids.size() == 1;
    return (one ? QStringLiteral("Draft invoice ") : QStringLiteral("Draft invoices ")) + names.join(", ") +
           (one ? QStringLiteral(" still reserves") : QStringLiteral(" still reserve")) +
           QStringLiteral(" stock from this purchase's batches, so its items cannot be replaced. Finish or "
                          "delete ") +
           (one ? QStringLiteral("that draft") : QStringLiteral("those drafts")) +
           QStringLiteral(" first, then save again.");
}

}  // namespace

// The time stamp goes down to seconds only, so two numbers made within one second differ just by
// the counter. Callers must raise the counter for each new number.
QString new_batch_number(const QDateTime& now, int counter) {
    return QStringLiteral("BATCH-") + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('-') +
           QString::number(counter);
}

// ---- Building -----------------------------------------------------------------------------------

PurchaseForm::PurchaseForm(QWidget* parent, std::optional<std::int64_t> purchase_id)
    : QFrame(parent), purchase_id_(purchase_id) {
    setObjectName(QStringLiteral("PurchaseForm"));
    set_style_class(this, QStringLiteral("Dorvex.Main"));
    kivo_table_style();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The titles start empty because clear_form writes them. page_header hands back only the
    // frame, so the two labels are looked up by their style class; both must be found, since
    // clear_form uses them without a check.
    QFrame* header = page_header(this, QString(), QString());
    for (auto* l : header->findChildren<QLabel*>()) {
        if (style_class(l) == QStringLiteral("Dorvex.Topbar.Title")) title_ = l;
        else if (style_class(l) == QStringLiteral("Dorvex.Topbar.Subtitle")) subtitle_ = l;
    }

    // Only the two cards scroll. The footer is added to the outer layout below, so the totals and
    // the save button stay in view however long the page gets.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("form_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QFrame(scroll);
    set_style_class(page, QStringLiteral("Dorvex.Main"));
    auto* page_col = new QVBoxLayout(page);
    page_col->setContentsMargins(0, 0, 0, 0);
    page_col->setSpacing(0);
    build_header_card(page);
    build_items_card(page);
    page_col->setStretch(page_col->count() - 1, 1);  // the items card takes the spare height
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    build_footer();
    // The widgets of all three cards must exist by now, since the connections and the clear_form
    // call below reach into each of them.
    connect_signals();

    load_businesses();
    clear_form();
    if (purchase_id) {
        // clear_form has just reset purchase_id_, so the id is taken again from the argument. The
        // edit titles also have to come after that call, which sets those of a new purchase.
        purchase_id_ = purchase_id;
        title_->setText(QStringLiteral("Edit Purchase"));
        subtitle_->setText(QStringLiteral("Update purchase details"));
        save_->setText(QStringLiteral("Update Purchase"));
        // The vendor list is not loaded on this path unless the bill is missing. The stored name
        // is enough to show, and eventFilter fetches the list once the vendor field gets the
        // focus.
        load_purchase();
    } else {
        load_vendors();
    }
}

void PurchaseForm::build_header_card(QWidget* page) {
    QFrame* card = kivo_card(page, 12);
    business_ = new BusinessPicker(card);

    auto* vendor_box = new QWidget(card);
    auto* vh = new QHBoxLayout(vendor_box);
    vh->setContentsMargins(0, 0, 0, 0);
    vh->setSpacing(8);
    vendor_ = combo(vendor_box, "vendor", true);
    limit_width(vendor_, 16777215);  // a long vendor name must not widen the page
    add_placeholder(vendor_, QStringLiteral("Type to search..."));
    new_vendor_ = button(vendor_box, QStringLiteral("+ New"), "new_vendor", QStringLiteral("secondary"));
    vh->addWidget(vendor_, 1);
    vh->addWidget(new_vendor_);

    purchase_date_ = date_edit(card, "purchase_date", today());
    status_ = combo(card, "status", false);
    // PAID comes first, so it is the selected status until something else is set.
    status_->addItems({PAID, QStringLiteral("PENDING")});
    payment_ = new PaymentPickers(card);
    payment_->mode_box()->setObjectName(QStringLiteral("payment_mode"));
    payment_->bank_box()->setObjectName(QStringLiteral("bank_account"));
    credit_days_ = line_edit(card, "credit_days");
    due_date_ = date_edit(card, "due_date", today());

    // Two fields per row keep the header short enough for the items to stay in view.
    kivo_field(card, QStringLiteral("Business"), business_->box(), 0, 0);
    kivo_field(card, QStringLiteral("Vendor Name"), vendor_box, 0, 2);
    kivo_field(card, QStringLiteral("Purchase Date"), purchase_date_, 1, 0);
    kivo_field(card, QStringLiteral("Status"), status_, 1, 2);
    kivo_field(card, QStringLiteral("Payment Mode"), payment_->mode_box(), 2, 0);
    kivo_field(card, QStringLiteral("Bank Account"), payment_->bank_box(), 2, 2);
    kivo_field(card, QStringLiteral("Credit Days"), credit_days_, 3, 0);
    kivo_field(card, QStringLiteral("Due Date"), due_date_, 3, 2);
}

void PurchaseForm::build_items_card(QWidget* page) {
    QFrame* card = kivo_card(page, 12);
    auto* col = qobject_cast<QVBoxLayout*>(card->layout());

    auto* entry = new QWidget(card);
    auto* grid = new QGridLayout(entry);
    grid->setContentsMargins(0, 0, 0, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    product_ = combo(entry, "product", true);
    product_->setMinimumWidth(150);
    limit_width(product_, 360);  // long names are cut short; the tooltip holds the full name
    qty_ = line_edit(entry, "qty");
    cost_ = line_edit(entry, "cost");
    sell_price_ = line_edit(entry, "sell_price");
    tax_ = line_edit(entry, "tax");
    batch_ = line_edit(entry, "batch_no");
    // No date until one is entered: an expiring product's line needs one chosen.
    expiry_ = date_edit(entry, "expiry_date", QDate());
    has_expiry_ = new QCheckBox(entry);
    has_expiry_->setObjectName(QStringLiteral("has_expiry"));
    set_style_class(has_expiry_, QStringLiteral("success"));
    has_expiry_->setChecked(true);
    for (QLineEdit* e : {qty_, cost_, sell_price_, tax_}) e->setMaximumWidth(110);
    batch_->setMaximumWidth(180);

    const QStringList headings = {"Product", "Qty", "Cost", "Sell Price", "Tax %", "Batch No", "Expiry Date",
                                  "Has Expiry"};
    // Paired by index with the headings above: a field added to one list must be added to the
    // other at the same place. The eight pairs fill grid columns 0 to 7, which is why the two
    // buttons sit in 8 and 9.
    QWidget* fields[] = {product_, qty_, cost_, sell_price_, tax_, batch_, expiry_, has_expiry_};
    for (int i = 0; i < headings.size(); ++i) {
        auto* h = new QLabel(headings[i], entry);
        set_style_class(h, QStringLiteral("Dorvex.Card"));
        grid->addWidget(h, 0, i);
        grid->addWidget(fields[i], 1, i);
    }
    grid->setColumnStretch(0, 2);
    add_item_ = button(entry, QStringLiteral("Add Item"), "add_item");
    delete_item_ = button(entry, QStringLiteral("Delete Selected"), "delete_item", QStringLiteral("danger"));
    grid->addWidget(add_item_, 1, 8);
    grid->addWidget(delete_item_, 1, 9);
    col->addWidget(entry);

    table_ = new QTableWidget(0, 10, card);
    table_->setObjectName(QStringLiteral("items"));
    table_->setHorizontalHeaderLabels(
        {"Item", "Qty", "Cost", "Sell", "Tax%", "Batch", "Expiry", "Amount", "Tax", "Total"});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    for (int c = 0; c < 10; ++c) table_->setColumnWidth(c, COLUMN_WIDTHS[c]);
    kivo_table_style(table_);
    // Five rows stay in view also while the horizontal scroll bar shows; more when there is room.
    const int height = table_->horizontalHeader()->sizeHint().height() +
                       TABLE_ROWS_MIN * table_->verticalHeader()->defaultSectionSize() + 2 * table_->frameWidth() +
                       table_->horizontalScrollBar()->sizeHint().height();
    table_->setMinimumHeight(height);
    table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Lines stay one text row high, which the minimum height above counts on; long names are cut
    // with an ellipsis and shown in full by the tooltip that append_row sets.
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    // The viewport is watched and not the table, because its width also changes when the vertical
    // scroll bar appears. From here eventFilter may run, and it reads vendor_, so the header card
    // has to be built before this one.
    table_->viewport()->installEventFilter(this);
    col->addWidget(table_, 1);
    lock_note_ = new QLabel(
        QStringLiteral("Items locked: stock has already left this purchase (sold or returned), so its lines can no "
                       "longer be changed. The bill's header can still be updated."),
        card);
    lock_note_->setObjectName(QStringLiteral("lock_note"));
    lock_note_->setWordWrap(true);
    set_style_class(lock_note_, QStringLiteral("warning"));
    lock_note_->hide();
    col->addWidget(lock_note_);
}

void PurchaseForm::build_footer() {
    // One card at the foot of the page: the summary on one line, then "Clear" and the save button.
    QFrame* card = kivo_card(this, 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    // The bill's discount sits beside the summary it changes.
    auto* discount_label = new QLabel(QStringLiteral("Discount (%)"), card);
    set_style_class(discount_label, QStringLiteral("secondary"));
    discount_ = line_edit(card, "discount");
    discount_->setMaximumWidth(90);
    row->addWidget(discount_label);
    // Takes back part of the row's spacing of 20, leaving 20 - 12 = 8 pixels between the label and
    // its field.
    row->addSpacing(-12);
    row->addWidget(discount_);
    row->addStretch(1);
    // Makes one right-aligned summary label and adds it to the row, so the order of the calls
    // below is the order on screen. The labels stay empty until update_summary fills them.
    auto line = [&](const char* name, double points, bool bold) {
        auto* l = new QLabel(card);
        l->setObjectName(QString::fromLatin1(name));
        set_style_class(l, QStringLiteral("Dorvex.Card"));
        l->setFont(ui_font(points, bold));
        // The application style sheet re-polishes labels with the inherited font; a rule of the
        // label's own keeps its size and weight.
        l->setStyleSheet(QStringLiteral("font: %1 %2pt \"%3\";")
                             .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"))
                             .arg(points)
                             .arg(ui_font_family()));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(l, 0, Qt::AlignVCenter);
        return l;
    };
    subtotal_ = line("subtotal", 10, false);
    tax_total_ = line("tax_total", 10, false);
    discount_total_ = line("discount_total", 10, false);
    total_ = line("total", 14, true);
    row->addSpacing(12);
    clear_ = button(card, QStringLiteral("Clear"), "clear", QStringLiteral("secondary"));
    save_ = button(card, QStringLiteral("Save Purchase"), "save", QStringLiteral("success"));
    row->addWidget(clear_);
    row->addWidget(save_);
    static_cast<QBoxLayout*>(card->layout())->addLayout(row);
}

void PurchaseForm::connect_signals() {
    // activated is emitted for a user's pick only. When code changes the business, as
    // load_businesses and load_purchase do, it has to call choose_business itself.
    connect(business_->box(), &QComboBox::activated, this, [this] { choose_business(); });
    vendor_->lineEdit()->installEventFilter(this);
    // The names are passed as a function and not as a list, so the dropdown sees what load_vendors
    // fetched later.
    attach_autocomplete(vendor_, [this] { return vendor_names_; }, {.narrow_items = true});
    connect(new_vendor_, &QPushButton::clicked, this, &PurchaseForm::new_vendor);
    connect(product_, &QComboBox::activated, this, [this](int i) { choose_product(product_->itemText(i)); });
    // A pick from the autocomplete list counts as choosing the product from the list.
    attach_autocomplete(product_, [this] { return products_.labels(); },
                        {.narrow_items = true, .on_pick = [this](const QString& name) { choose_product(name); }});
    // toggled also fires when code changes the box. That is why choose_product and clear_form
    // block it and then set the expiry field themselves.
    connect(has_expiry_, &QCheckBox::toggled, this, &PurchaseForm::set_expiry_enabled);

    // None of these three reacts to a status or credit text set by code, only to the user. A
    // changed purchase date does get through, so loading and clearing block that signal to keep
    // the due date as they set it.
    connect(status_, &QComboBox::activated, this, &PurchaseForm::update_due_date);
    connect(purchase_date_, &DateField::dateChanged, this, &PurchaseForm::update_due_date);
    connect(credit_days_, &QLineEdit::textEdited, this, &PurchaseForm::update_due_date);
    // setText does not emit textEdited, so whoever sets the discount from code calls
    // update_summary afterwards.
    connect(discount_, &QLineEdit::textEdited, this, &PurchaseForm::update_summary);

    connect(add_item_, &QPushButton::clicked, this, &PurchaseForm::add_item);
    connect(delete_item_, &QPushButton::clicked, this, &PurchaseForm::delete_selected);
    connect(clear_, &QPushButton::clicked, this, &PurchaseForm::clear_form);
    connect(save_, &QPushButton::clicked, this, &PurchaseForm::save);
}

bool PurchaseForm::eventFilter(QObject* watched, QEvent* event) {
    // Clicking into the vendor field loads the vendors when they are not loaded yet.
    if (watched == vendor_->lineEdit() && event->type() == QEvent::FocusIn && !vendors_loaded_) load_vendors();
    if (watched == table_->viewport() && event->type() == QEvent::Resize) fit_item_column();
    // The event is passed on in both cases: the filter only reacts to focus and resize and
    // swallows nothing.
    return QFrame::eventFilter(watched, event);
}

void PurchaseForm::fit_item_column() {
    // The item column takes the width the other columns leave, and never less than its own.
    int others = 0;
    // At the starting widths the other nine columns take 790 pixels. A viewport of 1100 leaves 310
    // for the item; one of 900 would leave 110, so the item gets 150 and the table scrolls
    // sideways.
    for (int c = ColItem + 1; c < table_->columnCount(); ++c) others += table_->columnWidth(c);
    table_->setColumnWidth(ColItem, std::max(ITEM_MIN_WIDTH, table_->viewport()->width() - others));
}

// ---- Business, vendors, products ------------------------------------------------------------------

void PurchaseForm::load_businesses() {
    business_->load();
    // Called by hand because filling the picker is no user action; it brings business_id_, the
    // products and the bank accounts in line with the picker.
    choose_business();
}

void PurchaseForm::choose_business() {
    // The rest of the form reads this copy and not the picker, so each change of business has to
    // pass through here. Lines already entered stay on the bill; when lines are written, save
    // checks their products against the newly loaded list.
    business_id_ = business_->business_id();
    load_products();
    // Without a business there are no accounts to offer (not every business's).
    if (business_id_) payment_->load_bank_accounts(business_id_);
    else payment_->set_bank_accounts({});
}

void PurchaseForm::load_products() {
    products_.load(business_id_);
    // The typed product belonged to the previous list, so the field is blanked before the new
    // items go in.
    product_->setEditText(QString());
    set_product_items(product_, products_);
}

void PurchaseForm::load_vendors() {
    vendor_names_.clear();
    try {
        for (const auto& r : db::fetch_parties(s(VENDOR))) vendor_names_ << q(r[db::party_col::NAME].to_text());
    } catch (const db::Error&) {
        // The list stays empty and the page goes on: any name may still be typed.
    }
    // Set after a failure too, so that a broken fetch is not repeated at each focus of the field.
    // The list is then tried again only when load_vendors is called directly, for example after a
    // new vendor was added.
    vendors_loaded_ = true;
    // The text must survive the refill: on an edited bill the vendor's name is already in the
    // field when the list arrives.
    set_items_keeping_text(vendor_, vendor_names_);
}

void PurchaseForm::new_vendor() {
    NewPartyDialog dlg(this, VENDOR);
    if (dlg.exec() != QDialog::Accepted) return;
    // The list is reloaded first, so the new vendor is among the suggestions; the name is set
    // afterwards because the reload keeps whatever text was there.
    load_vendors();
    vendor_->setEditText(dlg.name());
}

// Fills the entry row with the product's latest prices, tax rate and expiry setting. Text that
// matches no label leaves the row untouched, and the quantity is not changed in either case.
void PurchaseForm::choose_product(const QString& label) {
    const ProductChoice* found = products_.find(label);
    if (!found) return;
    const ProductChoice p = *found;
    // Two fixed decimals, so a price of 12.5 appears as "12.50". These are proposals that the user
    // may overwrite before adding the line.
    cost_->setText(QString::number(db::fetch_latest_purchase_price(p.id), 'f', 2));
    sell_price_->setText(QString::number(db::fetch_latest_sell_price(p.id), 'f', 2));
    tax_->setText(decimal(p.gst_rate));
    // Each product's line gets its own expiry: nothing is carried over from the last one.
    expiry_->clear();
    // An item that is not stock has no batch and no expiry, so those inputs are emptied and
    // switched off. Its prices are still shown, but add_item refuses it.
    if (!p.is_stock()) {
        batch_->clear();
        {
            const QSignalBlocker block(has_expiry_);
            has_expiry_->setChecked(false);
        }
        has_expiry_->setEnabled(false);
        expiry_->setEnabled(false);
        return;
    }
    // The item chosen before may have been a non-stock one, which left the box disabled.
    has_expiry_->setEnabled(true);
    {
        const QSignalBlocker block(has_expiry_);
        has_expiry_->setChecked(p.has_expiry);
    }
    // A direct call is needed, since the signal is blocked and would not fire anyway when the box
    // already had this state.
    set_expiry_enabled(p.has_expiry);
}

void PurchaseForm::set_expiry_enabled(bool on) {
    // Switching expiry off drops the date, so switching it on again starts from an empty field and
    // not from an old date.
    if (!on) expiry_->clear();
    expiry_->setEnabled(on);
}

// True means the line may be added, with out holding the date or, when Has Expiry is off, nothing.
// False means the user was told or answered No, and out stays empty.
bool PurchaseForm::read_expiry(QString& out) {
    out.clear();
    if (!has_expiry_->isChecked()) return true;
    // An empty field and an unreadable date are told apart, so the user learns whether a date is
    // missing or mistyped.
    if (expiry_->is_empty()) {
        show_error(QStringLiteral("Missing Expiry"),
                   QStringLiteral("Please enter the expiry date (YYYY-MM-DD) for this product, or switch Has Expiry "
                                  "off."),
                   this);
        expiry_->setFocus();
        return false;
    }
    const QDate d = expiry_->date();
    if (!d.isValid()) {
        show_error(QStringLiteral("Invalid Input"), QStringLiteral("Expiry Date must be a date as YYYY-MM-DD."), this);
        expiry_->setFocus();
        return false;
    }
    const QString text = d.toString(DATE_FORMAT);
    // Tomorrow or later passes without a question. Today and earlier dates are allowed too, but
    // only after a Yes, and the two cases get different wording because a batch expiring today can
    // still be sold today.
    if (d <= today()) {
        const QString question =
            d == today() ? QStringLiteral("The expiry date %1 is today: this batch can be sold only until the end of "
                                          "today.\nAdd it anyway?")
                               .arg(text)
                         : QStringLiteral("The expiry date %1 has already passed: this batch cannot be sold.\nAdd it "
                                          "anyway?")
                               .arg(text);
        if (!ask_yes_no(QStringLiteral("Check Expiry Date"), question, this)) {
            expiry_->setFocus();
            return false;
        }
    }
    out = text;
    return true;
}

// ---- Lines, summary, due date ---------------------------------------------------------------------

QString PurchaseForm::next_batch_number() { return new_batch_number(QDateTime::currentDateTime(), ++batch_counter_); }

void PurchaseForm::add_item() {
    const QString name = product_->currentText();
    // Add Item with no product named does nothing, without a message; a name that is not in the
    // list gets one.
    if (name.trimmed().isEmpty()) return;
    const ProductChoice* found = products_.find(name);
    if (!found) {
        show_error(QStringLiteral("Invalid Product"), QStringLiteral("Please select a product from the list."), this);
        return;
    }
    // Copied, so the line does not depend on a pointer into products_ while the message boxes
    // below are open.
    const ProductChoice p = *found;
    // The order matters twice: the values are read back by index further down, and the first
    // failed check is the one the user sees. With both quantity and cost wrong, only the quantity
    // is reported.
    const NumberCheck checks[] = {
        parse_number(qty_->text(), QStringLiteral("Quantity"), std::nullopt, false, 0.0),
        parse_number(cost_->text(), QStringLiteral("Cost"), std::nullopt, false, 0.0),
        parse_number(sell_price_->text(), QStringLiteral("Sell Price"), 0.0, true, 0.0),
        parse_number(tax_->text(), QStringLiteral("Tax"), 0.0, true, 0.0, 100.0),
    };
    for (const auto& c : checks) {
        if (!c.ok) {
            show_error(QStringLiteral("Invalid Input"), c.message, this);
            return;
        }
    }
    if (!p.is_stock()) {
        show_error(QStringLiteral("Not Allowed"), QStringLiteral("Only PRODUCT items can be purchased for stock."),
                   this);
        return;
    }

    QString expiry;
    // Asked after the other checks, so the question about a past date comes up only for a line
    // that is otherwise ready to be added.
    if (!read_expiry(expiry)) return;

    Line line;
    line.product = p.label;
    line.product_id = p.id;
    line.quantity = checks[0].value;
    line.cost = checks[1].value;
    line.sell_price = checks[2].value;
    line.tax_rate = checks[3].value;
    line.expiry_date = expiry;
    line.batch_no = batch_->text().trimmed();
    if (line.batch_no.isEmpty()) {
        // With no batch typed, an existing batch of this product with the same expiry, sell price
        // and cost is used again. Only when none matches is a new number made, so the counter does
        // not move for a reused batch. A typed batch number is taken as it is.
        const auto match = db::find_matching_batch(p.id, s(line.expiry_date), line.sell_price, line.cost);
        line.batch_no = match ? q(*match) : next_batch_number();
    }
    // The amounts are fixed here and stored in the line. The summary and the save both use these
    // figures and do not work them out again from quantity and cost.
    const auto a = db::compute_purchase_line(line.quantity, line.cost, line.tax_rate);
    line.amount = a.amount;
    line.tax_amount = a.tax_amount;
    line.total = a.total;
    // lines_ and the table must grow together, since delete_selected uses one row index for both.
    lines_.push_back(line);
    lines_changed_ = true;
    append_row(line);

    // The product and the Has Expiry tick stay for another batch of the same item. The date is
    // emptied, so an expiring product needs one entered again for its next line.
    for (QLineEdit* e : {qty_, cost_, sell_price_, tax_, batch_}) e->clear();
    expiry_->clear();
    update_summary();
}

// Adds the display row only; the caller has to put the line into lines_ itself. load_purchase uses
// this for stored lines, which is why lines_changed_ is not touched here.
void PurchaseForm::append_row(const Line& line) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    // Both arrays follow the order of Column, one entry for each of the ten columns.
    const QString texts[] = {line.product,          decimal(line.quantity), decimal(line.cost),
                             decimal(line.sell_price), decimal(line.tax_rate), line.batch_no,
                             line.expiry_date,      decimal(line.amount),   decimal(line.tax_amount),
                             decimal(line.total)};
    const Qt::Alignment align[] = {Qt::AlignLeft,  Qt::AlignHCenter, Qt::AlignRight,  Qt::AlignRight,
                                   Qt::AlignHCenter, Qt::AlignLeft,  Qt::AlignHCenter, Qt::AlignRight,
                                   Qt::AlignRight, Qt::AlignRight};
    for (int c = 0; c < 10; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        item->setTextAlignment(align[c] | Qt::AlignVCenter);
        table_->setItem(row, c, item);
    }
    table_->item(row, ColItem)->setToolTip(plain_tooltip(line.product));
    // Generated batch numbers are longer than the column's 90 pixels: widen it to show them.
    const int batch_width = std::max(90, table_->fontMetrics().horizontalAdvance(line.batch_no) + 20);
    // The column only ever grows, so a later short number does not cut off an earlier long one.
    // The item column is then fitted again, because it lives on the width the others leave.
    if (table_->columnWidth(ColBatch) < batch_width) {
        table_->setColumnWidth(ColBatch, batch_width);
        fit_item_column();
    }
}

void PurchaseForm::delete_selected() {
    const int row = table_->currentRow();
    // currentRow is -1 when no row is current. The upper bound keeps the erase below inside
    // lines_.
    if (row < 0 || row >= static_cast<int>(lines_.size())) return;
    table_->removeRow(row);
    lines_.erase(lines_.begin() + row);
    // Marks an edited bill for a full rewrite of its lines at save, even if the deleted line is
    // later typed in again.
    lines_changed_ = true;
    update_summary();
}

void PurchaseForm::update_summary() {
    std::vector<db::PurchaseLineAmounts> amounts;
    // The three figures go in by position: amount, tax, total. save builds the same list, so the
    // stored totals come from the same calculation as the ones shown.
    for (const auto& l : lines_) amounts.push_back({l.amount, l.tax_amount, l.total});
    // While the discount is no percentage from 0 to 100 the summary shows none; saving refuses it.
    const NumberCheck d = parse_number(discount_->text(), QStringLiteral("Discount"), 0.0, true, 0.0, 100.0);
    const auto sum = db::compute_purchase_summary(amounts, d.ok ? d.value : 0.0);
    subtotal_->setText(QStringLiteral("Subtotal: ") + rupees(sum.subtotal));
    tax_total_->setText(QStringLiteral("Tax: ") + rupees(sum.tax));
    discount_total_->setText(QStringLiteral("Discount: ") + rupees(sum.discount));
    total_->setText(QStringLiteral("Total: ") + rupees(sum.total));
}

void PurchaseForm::update_due_date() {
    const QString status = status_->currentText();
    // A paid bill has no credit period. Days typed while the status is PAID therefore jump back to
    // 0 at once; writing the text here does not call this method again, as only typing does.
    if (status == PAID) credit_days_->setText(QStringLiteral("0"));
    const std::string due = db::propose_due_date(s(status), s(purchase_date_->date().toString(DATE_FORMAT)),
                                                 s(credit_days_->text()), today_iso());
    // If the proposal is no date, the field keeps the one it had. A proposal replaces a due date
    // picked by hand, so that one should be set last.
    set_date_text(due_date_, q(due));
}

// ---- Editing and saving -------------------------------------------------------------------------

void PurchaseForm::load_purchase() {
    // Expects a form that clear_form has just emptied: the stored lines are appended to lines_ and
    // the table without clearing either.
    const auto detail = db::fetch_purchase_detail(*purchase_id_);
    if (!detail) {
        show_error(QStringLiteral("Not Found"), QStringLiteral("Purchase not found."), this);
        // The bill is gone: the page goes on as a new purchase.
        clear_form();
        load_vendors();
        return;
    }
    const auto& d = *detail;
    namespace col = db::purchase_detail_col;
    // The business comes first because it loads the product list, from which the lines below take
    // their labels.
    if (business_->select_id(d[col::BUSINESS_ID].to_int())) choose_business();
    vendor_->setEditText(q(d[col::VENDOR_NAME].to_text()));
    {
        // Blocked so that the stored purchase date does not trigger a new due date proposal.
        const QSignalBlocker block(purchase_date_);
        set_date_text(purchase_date_, q(d[col::PURCHASE_DATE].to_text()));
    }
    // A bill stored without a status is shown as PAID. Setting it from code does not run
    // update_due_date, so the stored credit days are not forced to 0.
    const QString status =
        d[col::STATUS].is_null() || d[col::STATUS].to_text().empty() ? PAID : q(d[col::STATUS].to_text());
    status_->setCurrentText(status);
    if (!d[col::PAYMENT_MODE].is_null() && !d[col::PAYMENT_MODE].to_text().empty())
        payment_->set_mode(q(d[col::PAYMENT_MODE].to_text()));
    // Loaded a second time, now with the bill's own account passed along; choose_business loaded
    // the list without it.
    if (business_id_) payment_->load_bank_accounts(business_id_, d[col::BANK_ACCOUNT_ID].opt_int());
    credit_days_->setText(QString::number(d[col::CREDIT_DAYS].to_int(0)));
    // Comes after the status, purchase date and credit days, so the stored due date is what the
    // form ends up with.
    set_date_text(due_date_, q(d[col::DUE_DATE].to_text()));
    discount_->setText(d[col::DISCOUNT_PERCENT].is_null() ? QStringLiteral("0")
                                                          : decimal(d[col::DISCOUNT_PERCENT].to_double()));

    namespace item = db::purchase_item_col;
    for (const auto& r : db::fetch_purchase_items(*purchase_id_)) {
        Line line;
        line.product_id = r[item::PRODUCT_ID].to_int(0);
        const ProductChoice* known = products_.by_id(line.product_id);
        // The label from the product list is preferred, with the name stored on the bill for a
        // product the list no longer has.
        line.product = known ? known->label : q(r[item::PRODUCT_NAME].to_text());
        line.quantity = r[item::QUANTITY].to_double();
        line.cost = r[item::PRICE].to_double();
        line.sell_price = r[item::SELL_PRICE].to_double();
        line.tax_rate = r[item::TAX_RATE].to_double();
        // The stored amounts are shown as they are, so opening a bill does not alter its figures
        // even if its product's tax rate has changed since.
        line.amount = r[item::AMOUNT].to_double();
        line.tax_amount = r[item::TAX_AMOUNT].to_double();
        line.total = r[item::TOTAL].to_double();
        line.batch_no = q(r[item::BATCH_NO].to_text());
        line.expiry_date = q(r[item::EXPIRY_DATE].to_text());
        // lines_changed_ stays false here, so saving without touching the items rewrites the
        // header alone.
        lines_.push_back(line);
        append_row(line);
    }
    update_summary();
    // A bill that can no longer be deleted has its items locked, while its header fields stay open
    // for editing.
    if (!db::can_delete_purchase(*purchase_id_)) set_items_locked(true);
}

void PurchaseForm::set_items_locked(bool locked) {
    QWidget* items[] = {product_, qty_, cost_, sell_price_, tax_, batch_, expiry_, has_expiry_, add_item_, delete_item_};
    for (QWidget* w : items) w->setEnabled(!locked);
    // save reads this flag and not the state of the widgets, and leaves the stored lines alone
    // while it is set.
    items_locked_ = locked;
    lock_note_->setVisible(locked);
}

void PurchaseForm::clear_form() {
    // From here the page stands for a new purchase: the next save creates a bill. The business and
    // the payment choice are left as they are.
    purchase_id_.reset();
    set_items_locked(false);
    title_->setText(QStringLiteral("New Purchase"));
    subtitle_->setText(QStringLiteral("Record purchases with line items"));
    save_->setText(QStringLiteral("Save Purchase"));
    vendor_->setEditText(QString());
    hide_autocomplete_dropdown(vendor_);
    // The lines, their changed flag and the table rows are reset together; a flag or row left over
    // would count toward the next bill.
    lines_.clear();
    lines_changed_ = false;
    table_->setRowCount(0);
    {
        // Blocked because the status and credit days still belong to the old bill at this point,
        // and a proposal made from them would be wrong.
        const QSignalBlocker block(purchase_date_);
        purchase_date_->setDate(today());
    }
    due_date_->setDate(today());
    discount_->setText(QStringLiteral("0"));
    status_->setCurrentText(PAID);
    // Set by hand, as a status set from code does not run update_due_date, which would otherwise
    // put the 0 there.
    credit_days_->setText(QStringLiteral("0"));
    update_summary();
    {
        const QSignalBlocker block(has_expiry_);
        has_expiry_->setChecked(true);
    }
    // Also covers a box that was ticked before, for which no signal would come; the date field is
    // open again whatever the last product was.
    set_expiry_enabled(true);
}

// Checks the form from top to bottom and stops at the first problem, with nothing written and the
// form kept. Only then is the request filled and handed to db::save_purchase in one call.
void PurchaseForm::save() {
    const auto error = [this](const QString& title, const QString& message) { show_error(title, message, this); };
    if (!business_id_) {
        error(QStringLiteral("Validation Error"), QStringLiteral("Please create a business before saving a purchase."));
        return;
    }
    const QString vendor = get_widget_text(vendor_).trimmed();
    if (vendor.isEmpty()) {
        error(QStringLiteral("Validation Error"), QStringLiteral("Vendor Name is required."));
        return;
    }
    if (lines_.empty()) {
        error(QStringLiteral("Validation Error"), QStringLiteral("Add at least one item."));
        return;
    }
    bool missing_sell = false;
    // Gathered over all lines, so the user gets one question however many prices are missing. A
    // price of 0 is allowed after a Yes.
    for (const auto& l : lines_) missing_sell |= !(l.sell_price > 0);
    if (missing_sell && !ask_yes_no(QStringLiteral("Missing Sell Price"),
                                    QStringLiteral("Some items have Sell Price 0.00.\nDo you want to continue?"), this))
        return;
    // The account is required for "Online" alone; other modes are saved without this check.
    if (payment_->mode() == QStringLiteral("Online") && !payment_->selected_bank_account()) {
        error(QStringLiteral("Missing Bank Account"), QStringLiteral("Please select a bank account for online payment."));
        return;
    }
    const QString credit_text = credit_days_->text().trimmed();
    // An empty field counts as 0 days and "30" as 30, but text that is no whole number stops the
    // save.
    const auto credit_days = credit_text.isEmpty() ? std::optional<int>(0) : db::parse_whole_number(s(credit_text));
    if (!credit_days) {
        error(QStringLiteral("Invalid Input"), QStringLiteral("Credit Days must be a whole number."));
        return;
    }
    // The limits are the same as in update_summary. There a bad discount merely shows as none,
    // while here it is refused, so a bill is not stored with a discount the user did not mean.
    const NumberCheck discount = parse_number(discount_->text(), QStringLiteral("Discount"), 0.0, true, 0.0, 100.0);
    if (!discount.ok) {
        error(QStringLiteral("Invalid Input"), discount.message);
        return;
    }

    db::PurchaseSaveRequest rq;
    rq.purchase_id = purchase_id_;
    rq.business_id = *business_id_;
    rq.vendor_name = s(vendor);
    if (!read_header_date(this, purchase_date_, QStringLiteral("Purchase Date"), rq.purchase_date)) return;
    rq.status = s(status_->currentText());
    rq.credit_days = *credit_days;
    std::string due_date;
    if (!read_header_date(this, due_date_, QStringLiteral("Due Date"), due_date)) return;
    rq.due_date = due_date;
    rq.discount_percent = discount.value;
    std::vector<db::PurchaseLineAmounts> amounts;
    for (const auto& l : lines_) amounts.push_back({l.amount, l.tax_amount, l.total});
    // Worked out afresh from the lines and the checked discount; the labels on screen are rounded
    // text and are not read back.
    const auto sum = db::compute_purchase_summary(amounts, discount.value);
    rq.subtotal = sum.subtotal;
    rq.tax_total = sum.tax;
    rq.discount_amount = sum.discount;
    rq.total_amount = sum.total;
    rq.payment_mode = s(payment_->mode());
    rq.bank_account_id = payment_->bank_account_id();
    // An edit whose table is still as it was loaded keeps the stored lines and rewrites the
    // header alone, so it needs no product ids: a loaded line whose product has since left the
    // product list does not stand in the way of a status, date or vendor change.
    rq.replace_lines = !items_locked_ && (!purchase_id_ || lines_changed_);
    if (rq.replace_lines) {
        for (const auto& l : lines_) {
            // The list holds the products of the business chosen now, so this also stops a line
            // entered under another business before the switch.
            if (!products_.by_id(l.product_id)) {
                // A deleted product's line was loaded without a name.
                error(QStringLiteral("Invalid Product"),
                      l.product.isEmpty()
                          ? QStringLiteral("A product on this bill is no longer in the product list; delete its "
                                           "line before changing the items.")
                          : QStringLiteral("The product %1 is no longer in the product list.").arg(l.product));
                return;
            }
            // Filled by position, so this order has to match the fields of the request's line
            // type.
            rq.lines.push_back({l.product_id, l.quantity, l.cost, l.sell_price, l.tax_rate, l.amount, l.tax_amount,
                                l.total, s(l.batch_no), s(l.expiry_date)});
        }
    }

    db::PurchaseSaveResult result;
    // result has a meaning only when this returns true. After a failure the form keeps all its
    // entries and the user can try again.
    if (!run_store_save(this, QStringLiteral("Save Error"),
                        QStringLiteral("The purchase was not saved and nothing was written. "),
                        [&] { result = db::save_purchase(rq); }))
        return;
    // Each outcome other than Saved returns with the form untouched, so nothing typed is lost.
    switch (result.outcome) {
    case db::PurchaseSaveOutcome::Saved:
        break;
    case db::PurchaseSaveOutcome::HeaderNotCreated:
        error(QStringLiteral("Save Error"), QStringLiteral("Could not create purchase header."));
        return;
    case db::PurchaseSaveOutcome::NotFound:
        error(QStringLiteral("Not Found"), QStringLiteral("Purchase not found."));
        return;
    // Stock can leave after the bill was opened, when the page had not locked the items. The store
    // decides again at save time, and this is where its refusal is shown.
    case db::PurchaseSaveOutcome::LinesDrawnOn:
        error(QStringLiteral("Items Locked"),
              QStringLiteral("Stock has already left this purchase, so its items can no longer be replaced."));
        return;
    case db::PurchaseSaveOutcome::DraftsUseBatches:
        // The ids come from the store's answer, so the message names the very drafts that have to
        // be finished or deleted first.
        error(QStringLiteral("Items In Use"), drafts_text(result.draft_invoice_ids));
        return;
    }
    show_info(QStringLiteral("Success"), QStringLiteral("Purchase saved successfully"), this);
    // An edit ends here as well: the page turns into an empty new purchase and does not stay on
    // the saved bill, so a second click on save cannot write it twice.
    clear_form();
}

}  // namespace ui
