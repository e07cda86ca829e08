// Settings page.
#include "ui/maintenance/settings.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "db/db.h"
#include "ui/common/kit.h"
#include "ui/sales/invoice_preview.h"
#include "utils/background_work.h"
#include "utils/backup_utils.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/documents/printing.h"
#include "utils/documents/template_preview.h"
#include "utils/preferences.h"

namespace ui {

namespace {

// Builds a page of five cards, one per build method, whose buttons write per-business data to the
// database or application-wide preferences through utils. The constructor first copies the
// businesses into businesses_ and business_ids_, because the cards fill their drop-downs from that
// copy. Three of the cards list businesses with the id as item data, which business_of reads back
// where the id matters. Saving invoice settings updates the database first and then the copy, so
// switching business shows saved values without a new query. Wheel turns in the window are steered
// to the page by WheelScroller, created last.
constexpr const char* DEFAULT_TEMPLATE = "Classic";
constexpr const char* DEFAULT_THERMAL = "80mm";
constexpr const char* DEFAULT_GREEN = "#1f8b2e";
// In pixels, and a minimum width, not a fixed one.
constexpr int SHORT_ROW_FIELD_WIDTH = 320;

// While the page exists, the wheel anywhere in its window scrolls the page: by the turn's
// delta / 120, negated and truncated toward zero, in units of a tenth of the visible height.
// A value field with the keyboard focus keeps its turns (the wheel guard lets only focused
// fields change), and so does another scrolling area of the window that can scroll (the
// sidebar, a table); other windows (the preview, drop-down lists) scroll themselves.
class WheelScroller final : public QObject {
public:
    // As a child of the page this object is destroyed with it, and Qt then drops it from the
    // application's filters by itself, so no removal step is needed.
    WheelScroller(QWidget* page, QScrollArea* area) : QObject(page), page_(page), area_(area) {
        qApp->installEventFilter(this);
    }

protected:
    // Returning false lets the event travel on untouched. Qt runs the filter installed last first,
    // so when the wheel guard was installed earlier, this one sees the turn before it does.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType() || !page_ || !area_) return false;
        auto* target = static_cast<QWidget*>(watched);
        // The window test comes first: keeps_turn climbs towards the page's window and relies on
        // the target being inside it.
        if (target->window() != page_->window() || keeps_turn(target)) return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // No vertical turn (a sideways swipe, the start or end of a touchpad gesture): nothing to scroll.
        if (delta == 0) return false;
        // Small turns (touchpads, free-spinning wheels) add up until they make a whole unit.
        if (pending_ != 0 && (pending_ > 0) != (delta > 0)) pending_ = 0;
        // Three turns of 50 give 50, 100 and 150: the third makes units -1, which scrolls up one
        // unit, and leaves 30 pending. Division and remainder both truncate toward zero, so -150
        // mirrors this with units 1 and -30 left. A change of direction drops the remainder first,
        // so the new direction does not have to work it off.
        pending_ += delta;
        const int units = -(pending_ / 120);
        pending_ %= 120;
        if (units != 0) {
            QScrollBar* bar = area_->verticalScrollBar();
            // With a viewport 600 pixels high a unit is 60 pixels. The minimum of 1 keeps a
            // viewport lower than 10 pixels scrolling, and setValue clamps at both ends of the
            // bar.
            const int unit = std::max(1, area_->viewport()->height() / 10);
            bar->setValue(bar->value() + units * unit);
        }
        // The turn is consumed even when it was too small to scroll or the page is at its end, so
        // the widget under the pointer does not react to it as well.
        event->accept();
        return true;
    }

private:
    // Climbs from the widget under the pointer, which may be an inner part of a field or table, to
    // the window. Areas inside the page are met before area_ and keep the turn if they have a
    // range; reaching area_ ends the search, so nothing outside it counts. An area whose bar has
    // no range is passed over, and the page scrolls instead.
    bool keeps_turn(QWidget* target) const {
        for (QWidget* w = target; w && w != page_->window(); w = w->parentWidget()) {
            const bool value_field = qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
            if (value_field && w->hasFocus()) return true;
            if (w == area_) return false;
            if (auto* other = qobject_cast<QAbstractScrollArea*>(w)) {
                const QScrollBar* bar = other->verticalScrollBar();
                if (bar && bar->maximum() > bar->minimum()) return true;
            }
        }
        return false;
    }

    // Qt clears these when the widgets are destroyed, so an event that arrives during teardown
    // finds null and is let through.
    QPointer<QWidget> page_;
    QPointer<QScrollArea> area_;
    // Turn not yet spent on scrolling, between -119 and 119 once an event is handled.
    int pending_ = 0;
};

// A card of the page's column with its title (Segoe UI 12 bold).
QFrame* titled_card(QWidget* body, const QString& title) {
    QFrame* card = kivo_card(body);
    card->layout()->setSpacing(4);
    QLabel* label = card_label(card, "card_title", 12, true);
    label->setText(title);
    card->layout()->addWidget(label);
    return card;
}

// Appends to the end of the card, so the order of calls is the order on screen. The object name
// lets a particular note be found among several.
QLabel* note(QFrame* card, const QString& text, const char* name = "note") {
    auto* l = new QLabel(text, card);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    set_style_class(l, QStringLiteral("secondary"));
    card->layout()->addWidget(l);
    return l;
}

// One labelled field of a card row.
struct Field {
    const char* label;
    // Must not be null: a short row sets its minimum width directly.
    QWidget* widget;
    QWidget* beside = nullptr;  // a button right after the field, such as "Browse"
};

// A row of a card: the labelled fields side by side, then the given widgets (buttons, a
// swatch) at their own size. The fields share the row's spare width; a short row (one field)
// keeps its field at a readable width and leaves the rest of the row empty.
QWidget* field_row(QFrame* card, std::initializer_list<Field> fields, std::initializer_list<QWidget*> tail = {}) {
    // A labelled field takes two grid columns, label then widget, and a plain widget takes one.
    // The backup row therefore has the folder in 0 and 1, "Browse" in 2, the schedule in 3 and 4,
    // and "Save" in 5.
    auto* row = new QWidget(card);
    int column = 0;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Puts a widget in the next free column and moves it under the row, since the callers create
    // their buttons on the card.
    auto add_plain = [&](QWidget* w) {
        w->setParent(row);
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(0, 8, 12, 8);
        cell->addWidget(w);
        grid->addLayout(cell, 0, column++);
    };
    for (const Field& f : fields) {
        kivo_field(row, QString::fromUtf8(f.label), f.widget, 0, column);
        column += 2;
        if (f.beside) add_plain(f.beside);
    }
    for (QWidget* w : tail) add_plain(w);
    // At this point column is one past the last widget used, so the stretch goes to an empty
    // column that pushes the rest to the left. One field with one button fills 0 to 2, and column
    // 3 takes the spare width. A row without fields, such as the printer row, is handled the same
    // way.
    if (fields.size() <= 1) {
        for (const Field& f : fields) f.widget->setMinimumWidth(SHORT_ROW_FIELD_WIDTH);
        // Column 1 holds the only field; with its stretch at 0 the empty column alone grows.
        if (fields.size() == 1) grid->setColumnStretch(1, 0);
        grid->setColumnStretch(column, 1);
    }
    card->layout()->addWidget(row);
    return row;
}

QComboBox* read_only_combo(QWidget* parent, const char* name, const QStringList& items = {}) {
    QComboBox* c = combo(parent, name, false);
    c->addItems(items);
    return c;
}

// Selects the entry that equals text ignoring case and surrounding blanks; false when none does.
bool select_text(QComboBox* box, const QString& text) {
    // The first match wins, and only the text is trimmed, not the entries. Without a match the
    // selection stays as it was, so each caller chooses its own fallback.
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(text.trimmed(), Qt::CaseInsensitive) == 0) {
            box->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Text that is not blank comes back untrimmed: " 58mm " stays as it is and is trimmed later by
// select_text, while "  " gives the fallback.
QString or_default(const QString& text, const char* fallback) {
    return text.trimmed().isEmpty() ? QString::fromUtf8(fallback) : text;
}

}  // namespace

// Built on the first call and kept until exit, so the reference stays valid. The colour, not the
// label, is what gets saved and compared. The first entry has the same colour as DEFAULT_GREEN, so
// the fallback colour is one of the choices.
const std::vector<Settings::GreenGridChoice>& Settings::green_grid_choices() {
    static const std::vector<GreenGridChoice> choices = {
        {"Green", "#1f8b2e"},  {"Teal", "#0f766e"}, {"Blue", "#2563eb"}, {"Orange", "#f97316"},
        {"Purple", "#7c3aed"}, {"Red", "#dc2626"},  {"Gray", "#6b7280"},
    };
    return choices;
}

Settings::Settings(QWidget* parent) : QFrame(parent) {
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    // scrolled_page has to run first, since the area is looked up by name among the page's
    // children. If none is found, scroll_ is null and WheelScroller lets the turns pass.
    scroll_ = findChild<QScrollArea*>(QStringLiteral("page_scroll"));
    page_header(body, "Settings", "Manage app preferences and defaults");

    namespace col = db::business_col;
    for (const db::Row& row : db::fetch_businesses()) {
        const std::int64_t id = row[col::ID].to_int();
        // Keeps the order of the query, which is the order of the drop-downs.
        business_ids_.push_back(id);
        // The values are positional and must follow the member order of BusinessCopy; they are
        // texts, so two swapped ones would still compile. Blank template, paper and colour columns
        // get their defaults here, so the rest of the page need not deal with them.
        businesses_[id] = {q(row[col::NAME]), or_default(q(row[col::INVOICE_TEMPLATE]), DEFAULT_TEMPLATE),
                           or_default(q(row[col::THERMAL_PAPER_MM]), DEFAULT_THERMAL),
                           or_default(q(row[col::GREEN_GRID_COLOR]), DEFAULT_GREEN), q(row[col::LOGO_PATH]),
                           q(row[col::INVOICE_PREFIX])};
    }

    // The order of these calls is the order of the cards on the page.
    build_business_defaults(body);
    build_financial_year(body);
    build_invoice_settings(body);
    build_app_preferences(body);
    build_backup_settings(body);
    static_cast<QVBoxLayout*>(body->layout())->addStretch(1);

    // Owned by the page through its parent, so no pointer is kept.
    new WheelScroller(this, scroll_);
}

// An empty drop-down has no current data, so without businesses this gives nullopt. Callers must
// handle that case before using an id.
std::optional<std::int64_t> Settings::business_of(const QComboBox* box) const {
    const QVariant id = box->currentData();
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

// ---- Business Defaults ----------------------------------------------------------------------

void Settings::build_business_defaults(QWidget* body) {
    QFrame* card = titled_card(body, "Business Defaults");
    default_business_ = read_only_combo(card, "default_business");
    for (std::int64_t id : business_ids_) default_business_->addItem(businesses_[id].name, QVariant::fromValue(id));
    const auto stored = utils::get_default_business_name();
    // The default is stored by name, not by id. A name that no business has falls back to the
    // first entry, on screen only: nothing is stored until "Save" is pressed.
    if (!stored || !select_text(default_business_, q(*stored))) default_business_->setCurrentIndex(0);
    auto* save = button(card, "Save", "save_default_business");
    field_row(card, {{"Default Business", default_business_}}, {save});
    connect(save, &QPushButton::clicked, this, &Settings::save_default_business);
}

void Settings::save_default_business() {
    const QString name = default_business_->currentText();
    // Empty only when there is no business to choose; the click then does nothing.
    if (name.isEmpty()) return;
    utils::set_default_business_name(s(name));
    show_info("Saved", "Default business updated.", this);
}

// ---- Financial Year -------------------------------------------------------------------------

void Settings::build_financial_year(QWidget* body) {
    QFrame* card = titled_card(body, "Financial Year");
    fy_business_ = read_only_combo(card, "fy_business");
    for (std::int64_t id : business_ids_) fy_business_->addItem(businesses_[id].name, QVariant::fromValue(id));
    existing_fy_ = read_only_combo(card, "existing_fy");
    field_row(card, {{"Business", fy_business_}, {"Existing FY", existing_fy_}});

    QLabel* create = card_label(card, "create_fy_title", 10, true);
    create->setText("Create New FY");
    card->layout()->addWidget(create);
    fy_start_ = new DateField(card);
    fy_start_->setObjectName("fy_start");
    fy_end_ = new DateField(card);
    fy_end_->setObjectName("fy_end");
    auto* create_fy = button(card, "Create FY", "create_fy");
    field_row(card, {{"Start Date", fy_start_}, {"End Date", fy_end_}}, {create_fy});
    note(card, QString::fromUtf8("Default FY (India): April 1 \u2013 March 31"), "fy_note");

    // Connected after the entries were added: adding the first one already changes the index, and
    // the handler needs the year list and both date fields to exist.
    connect(fy_business_, &QComboBox::currentIndexChanged, this, &Settings::choose_fy_business);
    connect(create_fy, &QPushButton::clicked, this, &Settings::create_financial_year);
    // Does the first fill, which the signal missed because it was connected late.
    choose_fy_business();
}

// Runs on each change of business, so dates typed for the previous one are replaced.
void Settings::choose_fy_business() {
    load_financial_years();
    // The Indian year that contains today, whatever the business's own start.
    const db::FinancialYear year = db::financial_year_for(today_iso(), 4, 1);
    // On 10 February 2025 this proposes 2024-04-01 to 2025-03-31; from 1 April 2025 it proposes
    // the year starting that day.
    fy_start_->setDate(QDate::fromString(q(year.start_date), Qt::ISODate));
    fy_end_->setDate(QDate::fromString(q(year.end_date), Qt::ISODate));
}

void Settings::load_financial_years() {
    // Cleared before the lookup, so labels of the previous business do not remain, even if the new
    // one has no years or none is selected.
    existing_fy_->clear();
    if (const auto business = business_of(fy_business_))
        for (const db::Row& row : db::fetch_financial_years(*business))
            existing_fy_->addItem(q(row[db::financial_year_col::LABEL]));
    if (existing_fy_->count() > 0) existing_fy_->setCurrentIndex(0);
}

// The checks run before anything is written, and each failure leaves the typed dates in the fields
// to be corrected.
void Settings::create_financial_year() {
    const auto business = business_of(fy_business_);
    if (!business) {
        show_warning("Missing Business", "Select a business.", this);
        return;
    }
    const QDate start = fy_start_->date();
    const QDate end = fy_end_->date();
    // Must precede the comparison: an invalid QDate sorts before valid ones, so an invalid start
    // would pass the order check.
    if (!start.isValid() || !end.isValid()) {
        show_error("Invalid FY", "Enter valid dates.", this);
        return;
    }
    // Equal dates are refused too, so the end is at least one day later.
    if (end <= start) {
        show_error("Invalid FY", "End date must be after start date.", this);
        return;
    }
    const std::string start_text = s(start.toString(Qt::ISODate));
    const std::string end_text = s(end.toString(Qt::ISODate));
    const std::string label = db::financial_year_label(start_text, end_text);
    if (!run_store_save(this, "Save Failed", "The financial year was not created. ",
                        [&] { db::add_financial_year(*business, label, start_text, end_text); }))
        return;
    // Brings the new year into the list but selects the first entry, which need not be the new
    // one; the message therefore names the label.
    load_financial_years();
    show_info("Saved", "Financial Year " + q(label) + " created.", this);
}

// ---- Invoice Settings -----------------------------------------------------------------------

void Settings::build_invoice_settings(QWidget* body) {
    QFrame* card = titled_card(body, "Invoice Settings");

    invoice_business_ = read_only_combo(card, "invoice_business");
    for (std::int64_t id : business_ids_) invoice_business_->addItem(businesses_[id].name, QVariant::fromValue(id));
    QStringList templates;
    for (const auto& name : utils::get_invoice_template_names()) templates << q(name);
    template_ = read_only_combo(card, "template", templates);
    thermal_paper_ = read_only_combo(card, "thermal_paper", {"80mm", "58mm"});
    // Unlike the template, paper, prefix and colour, the currency symbol is one preference for all
    // businesses, so it is read here and not in load_invoice_settings.
    currency_ = line_edit(card, "currency");
    currency_->setText(q(utils::get_currency_symbol()));
    // Invoice numbers read "<prefix>/<yy-yy>/<nnnn>", one series per business and year.
    invoice_prefix_ = line_edit(card, "invoice_prefix");
    // Stops typing at the database's limit; the content is checked on saving by
    // db::check_invoice_prefix.
    invoice_prefix_->setMaxLength(static_cast<int>(db::INVOICE_PREFIX_MAX));
    add_placeholder(invoice_prefix_, "e.g. SMG");

    green_grid_ = read_only_combo(card, "green_grid");
    for (const auto& choice : green_grid_choices())
        green_grid_->addItem(choice.label, QString::fromLatin1(choice.color));
    swatch_ = new QLabel(card);
    swatch_->setObjectName("green_grid_swatch");
    // The size must be set before the first show_swatch, which makes its pixmap as large as the
    // label.
    swatch_->setFixedSize(22, 22);
    auto* preview = button(card, "Preview Template", "preview_template", "info");
    auto* save = button(card, "Save", "save_invoice_settings");

    // The card's fields, row by row: a new field is one more entry here, plus its lines in
    // load_invoice_settings and save_invoice_settings.
    field_row(card, {{"Business", invoice_business_},
                     {"Template", template_},
                     {"Thermal Paper", thermal_paper_},
                     {"Currency", currency_}});

    auto* options = new QWidget(card);
    auto* options_row = new QHBoxLayout(options);
    options_row->setContentsMargins(0, 8, 0, 8);
    options_row->setSpacing(24);
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut. The three
    // check boxes are application-wide preferences and do not change with the business.
    bw_mode_ = new QCheckBox("Black && White", options);
    bw_mode_->setObjectName("bw_mode");
    bw_mode_->setChecked(utils::get_bw_mode());
    branding_ = new QCheckBox("Show Quillmar Footer", options);
    branding_->setObjectName("branding_enabled");
    branding_->setChecked(utils::get_branding_enabled());
    half_page_ = new QCheckBox("Half-Page Print (A5 Landscape)", options);
    half_page_->setObjectName("half_page_print");
    half_page_->setChecked(utils::get_half_page_print());
    for (QCheckBox* box : {bw_mode_, branding_, half_page_}) options_row->addWidget(box);
    options_row->addStretch(1);
    card->layout()->addWidget(options);

    field_row(card, {{"Invoice Prefix", invoice_prefix_}, {"Green Grid", green_grid_}}, {swatch_, preview, save});

    active_printer_ = card_label(card, "active_printer", 10, false);
    auto* test = button(card, "Test Print", "test_print");
    field_row(card, {}, {active_printer_, test});

    // The signals are connected only after the lists are filled, so filling them runs no handler.
    connect(invoice_business_, &QComboBox::currentIndexChanged, this, &Settings::load_invoice_settings);
    connect(green_grid_, &QComboBox::currentIndexChanged, this, &Settings::show_swatch);
    // activated fires only for a choice by the user, while currentIndexChanged also fires when
    // code sets the index. Loading a business therefore repaints the swatch but does not force its
    // template to "Green Grid".
    connect(green_grid_, &QComboBox::activated, this, &Settings::choose_green_grid_color);
    connect(preview, &QPushButton::clicked, this, &Settings::preview_template);
    connect(save, &QPushButton::clicked, this, &Settings::save_invoice_settings);
    connect(test, &QPushButton::clicked, this, &Settings::test_print);
    load_invoice_settings();
    // Needed when there is no business: load_invoice_settings then returns before it paints the
    // swatch.
    show_swatch();
    refresh_active_printer();
}

// Fills the fields from the copy in memory, not from the database. Changes not yet saved for the
// previous business are lost on switching. Without a business the fields keep their initial
// values.
void Settings::load_invoice_settings() {
    const auto business = business_of(invoice_business_);
    if (!business) return;
    const BusinessCopy& copy = businesses_[*business];
    // A stored template that is no longer offered shows as the default; the database keeps the old
    // value until "Save" is pressed.
    if (!select_text(template_, copy.invoice_template)) template_->setCurrentText(DEFAULT_TEMPLATE);
    if (!select_text(thermal_paper_, copy.thermal_paper)) thermal_paper_->setCurrentText(DEFAULT_THERMAL);
    invoice_prefix_->setText(copy.invoice_prefix);
    // A colour that is none of the choices leaves the previous choice (Green at first).
    for (int i = 0; i < green_grid_->count(); ++i)
        if (green_grid_->itemData(i).toString().compare(copy.green_grid_color.trimmed(), Qt::CaseInsensitive) == 0)
            green_grid_->setCurrentIndex(i);
    // Selecting the colour already selected sends no signal, so the swatch is painted here in any
    // case.
    show_swatch();
}

// Without a selected entry the data is empty, and the default colour stands in.
QString Settings::chosen_color() const {
    const QString color = green_grid_->currentData().toString();
    return color.isEmpty() ? QString::fromLatin1(DEFAULT_GREEN) : color;
}

void Settings::show_swatch() {
    QPixmap fill(swatch_->size());
    fill.fill(QColor(chosen_color()));
    swatch_->setPixmap(fill);
    // Keeps the colour readable from the label, since the pixmap only shows it.
    swatch_->setProperty("color", chosen_color());
}

void Settings::choose_green_grid_color() {
    show_swatch();
    // The colour applies only to the Green Grid template.
    template_->setCurrentText("Green Grid");
}

// The business part comes first, and a bad prefix or a failed write returns at once, so the
// application-wide preferences below are not stored either. Without a business only those
// preferences are saved.
void Settings::save_invoice_settings() {
    if (const auto business = business_of(invoice_business_)) {
        const QString template_name = or_default(template_->currentText(), DEFAULT_TEMPLATE);
        const QString thermal = or_default(thermal_paper_->currentText(), DEFAULT_THERMAL);
        const QString color = chosen_color();
        const QString prefix = invoice_prefix_->text().trimmed();
        if (const std::string problem = db::check_invoice_prefix(s(prefix)); !problem.empty()) {
            show_error("Validation Error", q(problem), this);
            return;
        }
        if (!run_store_save(this, "Save Failed", "The invoice settings were not saved. ", [&] {
                db::update_business_invoice_settings(*business, s(template_name), s(thermal), s(color), s(prefix));
            }))
            return;
        // Reached only after the database accepted the values, so the copy does not run ahead of
        // it.
        BusinessCopy& copy = businesses_[*business];
        copy.invoice_prefix = prefix;
        copy.invoice_template = template_name;
        copy.thermal_paper = thermal;
        copy.green_grid_color = color;
    }
    const QString currency = currency_->text().trimmed();
    // A blank field keeps the stored symbol.
    if (!currency.isEmpty()) utils::set_currency_symbol(s(currency));
    utils::set_bw_mode(bw_mode_->isChecked());
    utils::set_half_page_print(half_page_->isChecked());
    utils::set_branding_enabled(branding_->isChecked());
    show_info("Saved", "Invoice settings updated.", this);
}

// Renders what the form shows now, saved or not; only the business name and logo come from the
// copy. Without a business the request carries no id, name or logo.
void Settings::preview_template() {
    utils::TemplatePreviewRequest rq;
    rq.business_id = business_of(invoice_business_);
    if (rq.business_id) {
        const BusinessCopy& copy = businesses_[*rq.business_id];
        rq.business_name = s(copy.name);
        rq.logo_path = s(copy.logo_path);
    }
    rq.template_name = s(or_default(template_->currentText(), DEFAULT_TEMPLATE));
    rq.currency_symbol = s(currency_->text().trimmed());
    rq.green_grid_color = s(chosen_color());
    rq.today = today_iso();
    std::string html;
    // Rendering comes before the window is created, so a failure shows a message and opens no
    // empty preview.
    try {
        html = utils::render_template_preview(rq);
    } catch (const std::exception& e) {
        show_error("Preview Failed", QString::fromUtf8(e.what()), this);
        return;
    }
    // The page is the parent and so the owner, which is why no pointer is kept.
    new InvoicePreview(this, q(html));
}

void Settings::refresh_active_printer() {
    const auto printer = utils::get_default_printer();
    active_printer_->setText("Active Printer: " + (printer ? q(*printer) : QStringLiteral("Not set")));
}

// Makes a PDF of the test page in a temporary file and prints it. The printer is looked up again
// on each click, and the label is refreshed on both ways out, because the default may have changed
// since the page was built.
void Settings::test_print() {
    if (!utils::get_default_printer()) {
        show_error("Printer Not Found", "No default printer is configured.", this);
        refresh_active_printer();
        return;
    }
    // Qt replaces the run of X with characters that make the name unique and keeps the ".pdf"
    // ending.
    QTemporaryFile file(QDir::tempPath() + "/quillmar_test_print_XXXXXX.pdf");
    bool printed = false;
    // Stays true on failure, so a file that was not printed is removed.
    bool release = true;
    if (file.open()) {
        // Opening was needed only to create the file and get its unique name; html_to_pdf writes
        // to it by path.
        file.close();
        const std::string path = s(file.fileName());
        // Becomes null if the dialog is destroyed while the PDF is being made.
        QPointer<QDialog> loading = show_loading(this, "Preparing print...");
        try {
            Navigator* nav = find_navigator(this);
            // The shared stop token lets the page's background work be told to stop during the
            // conversion; without a navigator the empty token never asks for a stop.
            utils::html_to_pdf(utils::test_print_page_html(), path, std::nullopt,
                               nav ? nav->background_work().stop_token() : std::stop_token{});
            utils::print_file(path);
            printed = true;
            // The Windows print verb's program opens the file after print_file returns.
            release = utils::print_file_done_with_file();
        } catch (const std::exception&) {
        }
        // Stands after the catch, so the dialog closes on success and failure alike, before the
        // result is shown.
        close_loading(loading);
    }
    // Must be set before file goes out of scope, since its destructor does the removal. With false
    // the PDF stays on disk for the program that still has to read it.
    file.setAutoRemove(release);
    if (printed) show_info("Test Print", "Test print sent to the default printer.", this);
    else show_error("Print Failed", "Test print failed. Check printer and try again.", this);
    refresh_active_printer();
}

// ---- App Preferences ------------------------------------------------------------------------

void Settings::build_app_preferences(QWidget* body) {
    QFrame* card = titled_card(body, "App Preferences");
    theme_ = read_only_combo(card, "theme", theme_names());
    // The stored name passes through resolve_theme before it is looked up among the entries.
    theme_->setCurrentText(resolve_theme(q(utils::get_theme())));
    auto* save = button(card, "Save Theme", "save_theme");
    field_row(card, {{"Theme", theme_}}, {save});
    note(card, "Restart required after theme change.", "theme_note");
    connect(save, &QPushButton::clicked, this, &Settings::save_theme);
}

void Settings::save_theme() {
    const QString theme = theme_->currentText();
    if (theme.isEmpty()) return;
    utils::set_theme(s(theme));
    show_info("Saved", "Theme saved. Restart app to apply.", this);
}

// ---- Backup Settings ------------------------------------------------------------------------

void Settings::build_backup_settings(QWidget* body) {
    QFrame* card = titled_card(body, "Backup Settings");
    const utils::BackupSettings stored = utils::get_backup_settings();
    backup_dir_ = line_edit(card, "backup_dir");
    // An empty field stands for "no folder set"; save_backup_settings turns it back into nullopt.
    backup_dir_->setText(q(stored.backup_dir.value_or("")));
    auto* browse = button(card, "Browse", "browse_backup_dir", "info");
    backup_schedule_ = read_only_combo(card, "backup_schedule", {"Manual", "Daily", "Weekly"});
    // An unknown stored schedule shows as "Manual", the first entry.
    if (!select_text(backup_schedule_, q(stored.backup_schedule))) backup_schedule_->setCurrentIndex(0);
    auto* save = button(card, "Save", "save_backup_settings");

    QWidget* row = field_row(card, {{"Backup Folder", backup_dir_, browse}, {"Schedule", backup_schedule_}}, {save});
    // The cast holds because field_row gives each row a grid layout; column 1 is the folder's
    // field and column 4 the schedule's.
    static_cast<QGridLayout*>(row->layout())->setColumnStretch(1, 3);  // the folder path gets the room

    note(card, "Scheduling is stored for now; automation can be added later.", "backup_note");
    last_backup_ = card_label(card, "last_backup", 10, false);
    card->layout()->addWidget(last_backup_);

    connect(browse, &QPushButton::clicked, this, &Settings::browse_backup_folder);
    connect(save, &QPushButton::clicked, this, &Settings::save_backup_settings);
    refresh_last_backup();
}

// Only fills the field; the folder is stored by "Save". Cancelling returns an empty text and keeps
// what was typed. Native separators turn "C:/Backups" into "C:\Backups" on Windows.
void Settings::browse_backup_folder() {
    const QString folder = choose_folder(this, "Select Backup Folder", backup_dir_->text().trimmed());
    if (!folder.isEmpty()) backup_dir_->setText(QDir::toNativeSeparators(folder));
}

void Settings::save_backup_settings() {
    const QString folder = backup_dir_->text().trimmed();
    utils::set_backup_settings(folder.isEmpty() ? std::nullopt : std::optional<std::string>(s(folder)),
                               s(or_default(backup_schedule_->currentText(), "Manual")));
    // Read again after storing, so the label is based on the settings just saved.
    refresh_last_backup();
    show_info("Saved", "Backup settings updated.", this);
}

// A backup that is actually found wins over the stored date, which is used only when none is
// found; "Never" remains when both are missing.
void Settings::refresh_last_backup() {
    QString when = "Never";
    if (const auto latest = utils::get_latest_backup_info()) when = q(latest->timestamp);
    else if (const auto stored = utils::get_last_backup_date()) when = q(*stored);
    last_backup_->setText("Last Backup: " + when);
}

}  // namespace ui
