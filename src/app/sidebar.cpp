// Sidebar layout, sections and the active-button marking.
#include "app/sidebar.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "db/masters.h"
#include "ui/common/theme.h"
#include "utils/paths.h"
#include "utils/preferences.h"

namespace app {

namespace {

// Builds the fixed-width navigation column: branding on top, then a scrolling list of page buttons
// and collapsible sections. The constructor loads the icons first, because buttons and section
// headers read icons_ while they are being built, and it creates items_ before adding rows.
// Clicking a page button emits page_requested with its target; clicking a section header or its
// arrow runs toggle_section(), which keeps at most one section open and may request a default
// page. A click does not light a button here: that waits for a call to mark_active(). The locking,
// marking and lookup methods all work from the records in buttons_ and sections_.
constexpr int ICON_SIZE = 28;
constexpr int LOGO_SIZE = 48;
const QString EXPANDED_MARK = QString::fromUtf8("\u25BE");   // ▾
const QString COLLAPSED_MARK = QString::fromUtf8("\u25B8");  // ▸

QString asset(const char* name) {
    return QString::fromStdString(utils::resource_path({"assets", name}).string());
}

// An image file decoded as RGBA; a null image when missing or unreadable.
QImage read_image(const QString& path) {
    // Testing for a regular file first turns an empty path, a missing file or a directory into a
    // null image before a decoder is tried.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    // Must be set before read(): it applies the orientation stored in the file, so a photo saved
    // sideways comes out upright.
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull()) return {};
    return img.convertToFormat(QImage::Format_RGBA8888);
}

QFrame* sidebar_frame(QWidget* parent) {
    auto* f = new QFrame(parent);
    ui::set_style_class(f, "Dorvex.Sidebar");
    return f;
}

}  // namespace

// Reads no database or preference itself; the only outside state it consults is whether the logo
// files exist. With businesses "A" and "B", a default of "B" picks B, while a default of "C", or
// none, falls back to A, the first row. The logo falls back from the chosen business's file to the
// product logo, and then to whatever Branding starts with.
Branding choose_branding(const db::Rows& businesses, const std::optional<std::string>& default_name,
                         const QString& product_logo) {
    Branding b;
    if (QFileInfo(product_logo).isFile()) b.logo_path = product_logo;
    if (businesses.empty()) return b;
    const db::Row* chosen = &businesses.front();
    if (default_name) {
        for (const auto& row : businesses) {
            // NAME is a column index, so the size test must come before the access; a row too
            // short to hold a name is skipped. The first match wins when names repeat.
            if (row.size() > db::business_col::NAME && row[db::business_col::NAME].to_text() == *default_name) {
                chosen = &row;
                break;
            }
        }
    }
    if (chosen->size() > db::business_col::NAME) {
        const QString name = QString::fromStdString((*chosen)[db::business_col::NAME].to_text());
        // An empty name leaves the one Branding starts with.
        if (!name.isEmpty()) b.name = name;
    }
    if (chosen->size() > db::business_col::LOGO_PATH) {
        const QString logo = QString::fromStdString((*chosen)[db::business_col::LOGO_PATH].to_text());
        // A stored path whose file has since been moved or deleted keeps the product logo set
        // above.
        if (!logo.isEmpty() && QFileInfo(logo).isFile()) b.logo_path = logo;
    }
    return b;
}

Branding load_branding() {
    const QString product_logo = asset("quillmar.jpeg");
    try {
        // Both reads are made inside the try, so a failure of either the database or the
        // preference lands in the handler below.
        return choose_branding(db::fetch_businesses(), utils::get_default_business_name(), product_logo);
    } catch (...) {
        return choose_branding({}, std::nullopt, product_logo);  // keep the product branding
    }
}

// The first of each pair is an icon name, not a page target: the "products" button uses "items"
// and the "cashbank" section uses "bank". The list is built on the first call and shared
// afterwards, so returning a reference is sound.
const std::vector<std::pair<QString, QString>>& sidebar_icon_files() {
    static const std::vector<std::pair<QString, QString>> files = {
        {"home", "home-main.png"},      {"business", "user.png"},          {"items", "storage.png"},
        {"party", "parties.png"},       {"sale", "selling.png"},           {"purchase", "add-to-cart.png"},
        {"expenses", "expenses-main.png"}, {"bank", "bank-main.png"},      {"report", "report-main.png"},
        {"backup", "data-recovery.png"}, {"about", "aboutUs.png"},         {"settings", "settings.png"},
    };
    return files;
}

// The order of calls below is the order on screen. Top-level buttons pass the scroll body, items_
// and an indent of 0; section buttons pass the frame returned for their section, an indent of 10
// and no layout. The indent also decides click behaviour, as sidebar_btn() treats 0 as top level.
Sidebar::Sidebar(const Branding& branding, QWidget* parent) : QFrame(parent) {
    ui::set_style_class(this, "Dorvex.Sidebar");
    setFixedWidth(WIDTH);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    load_icons();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(build_branding(branding), 0, 0);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's size; without it the rows would not fill the width and
    // the final stretch would have no spare height to take.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // hides itself when not needed
    ui::set_style_class(scroll->verticalScrollBar(), "Dorvex.Sidebar.Vertical");
    ui::set_style_class(scroll, "Dorvex.Sidebar");
    // The viewport is a widget of its own behind the body, so it needs the style class as well.
    ui::set_style_class(scroll->viewport(), "Dorvex.Sidebar");
    auto* body = sidebar_frame(scroll);
    items_ = new QVBoxLayout(body);
    items_->setContentsMargins(0, 0, 0, 12);
    items_->setSpacing(0);
    scroll->setWidget(body);
    grid->addWidget(scroll, 1, 0);
    // Gives spare height to the scroll area, leaving the branding at its natural height.
    grid->setRowStretch(1, 1);

    sidebar_btn("Home", "home", "home", 0, body, items_);
    sidebar_btn("Business Profile", "business", "business", 0, body, items_);
    sidebar_btn("Products & Services", "products", "items", 0, body, items_);
    sidebar_btn("Parties", "parties", "party", 0, body, items_);
    sidebar_divider();

    // Opening this section requests "invoice_list", which has no button of its own; PURCHASE does
    // the same with "purchase_list". Sections given an empty default page only reveal their rows.
    QFrame* sales = sidebar_section_collapsible("SALES", "sales", "sale", false, "invoice_list");
    sidebar_btn("New Invoice", "invoice_form", {}, 10, sales, nullptr);
    sidebar_btn("Sales Returns", "sales_return", {}, 10, sales, nullptr);
    sidebar_divider();

    QFrame* purchase = sidebar_section_collapsible("PURCHASE", "purchase", "purchase", false, "purchase_list");
    sidebar_btn("New Purchase", "purchase_form", {}, 10, purchase, nullptr);
    sidebar_btn("Purchase Returns", "purchase_return", {}, 10, purchase, nullptr);
    sidebar_btn("Opening Stock Import", "opening_stock", {}, 10, purchase, nullptr);
    sidebar_divider();

    QFrame* expenses = sidebar_section_collapsible("EXPENSES", "expenses", "expenses", false, {});
    sidebar_btn("Add Expense", "expenses", {}, 10, expenses, nullptr);
    sidebar_divider();

    QFrame* cashbank = sidebar_section_collapsible("CASH & BANK", "cashbank", "bank", false, {});
    sidebar_btn("Bank Accounts", "bank_accounts", {}, 10, cashbank, nullptr);
    sidebar_btn("Loan Accounts", "loan_accounts", {}, 10, cashbank, nullptr);
    sidebar_btn("Cash Ledger", "cash_ledger", {}, 10, cashbank, nullptr);
    sidebar_btn("Cash <-> Bank Transfer", "cash_transfer", {}, 10, cashbank, nullptr);
    sidebar_divider();

    QFrame* reports = sidebar_section_collapsible("REPORTS", "reports", "report", false, {});
    sidebar_btn("Balance Sheet", "balance_sheet", {}, 10, reports, nullptr);
    sidebar_btn("GST Reports", "gst_reports", {}, 10, reports, nullptr);
    sidebar_divider();

    QFrame* backup = sidebar_section_collapsible("BACKUP", "backup", "backup", false, {});
    sidebar_btn("Backup & Restore", "backup_restore", {}, 10, backup, nullptr);
    sidebar_divider();

    sidebar_btn("About", "about", "about", 0, body, items_);
    sidebar_btn("Settings", "settings", "settings", 0, body, items_);
    // Takes up the height left below Settings, so the rows stay packed at the top.
    items_->addStretch(1);
}

// Must run before any button or section is built. Each image is forced to 28 by 28, so one that is
// not square gets stretched. Users of icons_ check contains() first, which is why a skipped file
// does no harm.
void Sidebar::load_icons() {
    for (const auto& [key, file] : sidebar_icon_files()) {
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid while asset() uses it.
        const QImage img = read_image(asset(file.toUtf8().constData()));
        if (img.isNull()) continue;  // a missing icon is left out
        icons_.insert(key, QIcon(QPixmap::fromImage(
                               img.scaled(ICON_SIZE, ICON_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
    }
}

QWidget* Sidebar::build_branding(const Branding& branding) {
    auto* frame = sidebar_frame(this);
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(20, 14, 20, 10);
    lay->setSpacing(0);
    const QImage logo = read_image(branding.logo_path);
    // A file that exists but cannot be decoded also ends here: no label is made, brand_logo_ is
    // not assigned, and the name moves up to the top.
    if (!logo.isNull()) {
        brand_logo_ = new QLabel(frame);
        ui::set_style_class(brand_logo_, "Dorvex.Sidebar");
        brand_logo_->setPixmap(QPixmap::fromImage(
            logo.scaled(LOGO_SIZE, LOGO_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        brand_logo_->setFixedSize(LOGO_SIZE, LOGO_SIZE);
        lay->addWidget(brand_logo_, 0, Qt::AlignLeft);
        lay->addSpacing(6);
    }
    brand_name_ = new QLabel(branding.name, frame);
    brand_name_->setTextFormat(Qt::PlainText);  // the business's name as typed
    ui::set_style_class(brand_name_, "Dorvex.Sidebar");
    brand_name_->setWordWrap(true);
    lay->addWidget(brand_name_);
    auto* subtle = new QLabel("Desktop Invoicing", frame);
    ui::set_style_class(subtle, "Dorvex.Sidebar.Subtle");
    lay->addWidget(subtle);
    return frame;
}

// Builds one row, records it in buttons_ and wires its click. With a layout in into the row goes
// there; with nullptr it goes into the parent's own layout, which is how section rows end up under
// their header.
QPushButton* Sidebar::sidebar_btn(const QString& text, const QString& target, const QString& icon, int indent,
                                  QWidget* parent, QVBoxLayout* into) {
    auto* row = sidebar_frame(parent);
    auto* lay = new QHBoxLayout(row);
    // Rows are kept tight so every item fits a 768-pixel-high window with the sections closed.
    lay->setContentsMargins(12 + indent, 2, 12, 2);
    lay->setSpacing(0);
    // "&" would otherwise mark a keyboard mnemonic and vanish ("Products & Services").
    auto* btn = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), row);
    ui::set_style_class(btn, "Dorvex.Sidebar");
    btn->setCursor(Qt::PointingHandCursor);
    btn->setFocusPolicy(Qt::NoFocus);
    btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (!icon.isEmpty() && icons_.contains(icon)) {
        btn->setIcon(icons_.value(icon));
        btn->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
    }
    // The active bar sits right of the button with 8 pixels after it, only while shown.
    auto* bar_holder = sidebar_frame(row);
    auto* bar_lay = new QHBoxLayout(bar_holder);
    bar_lay->setContentsMargins(0, 0, 8, 0);
    auto* bar = new QFrame(bar_holder);
    ui::set_style_class(bar, "Dorvex.SidebarActiveBar");
    bar->setFixedWidth(4);
    bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    bar_lay->addWidget(bar);
    // Hiding the holder rather than the bar also removes the 8-pixel margin, so the button gets
    // the full width. mark_active() and bar_shown() reach the holder as the bar's parent.
    bar_holder->hide();
    lay->addWidget(btn, 1);
    lay->addWidget(bar_holder);

    const bool top_level = (indent == 0);
    // The record holds plain pointers; the widgets belong to their Qt parents.
    buttons_.push_back({target, btn, bar, top_level});
    // The target is copied into the handler because the parameter is a reference that may not
    // outlive this call. A top-level click closes the open section before asking for the page; a
    // click inside a section leaves that section open.
    connect(btn, &QPushButton::clicked, this, [this, target, top_level] {
        if (top_level) collapse_all();
        emit page_requested(target);
    });

    if (into) {
        into->addWidget(row);
    } else if (auto* body_lay = qobject_cast<QVBoxLayout*>(parent->layout())) {
        body_lay->addWidget(row);
    }
    return btn;
}

// Adds a header and, right after it, a separate body to items_; opening and closing only shows or
// hides the body. The returned body is the parent to pass to sidebar_btn() for the section's rows,
// and its vertical layout is created here so that those rows have somewhere to go.
QFrame* Sidebar::sidebar_section_collapsible(const QString& label, const QString& key, const QString& icon,
                                             bool expanded, const QString& default_page) {
    Section s;
    s.key = key;
    s.default_page = default_page;

    s.header = sidebar_frame(this);
    s.header->setCursor(Qt::PointingHandCursor);
    auto* hl = new QHBoxLayout(s.header);
    hl->setContentsMargins(12, 6, 12, 2);
    hl->setSpacing(8);
    if (icons_.contains(icon)) {
        auto* icon_label = new QLabel(s.header);
        ui::set_style_class(icon_label, "Dorvex.Section");
        icon_label->setPixmap(icons_.value(icon).pixmap(ICON_SIZE, ICON_SIZE));
        // The icon, the text and the header each get the filter and the key, so a click anywhere
        // on the header toggles the section. The arrow button is left out because it has its own
        // clicked handler.
        icon_label->installEventFilter(this);
        icon_label->setProperty("sectionKey", key);
        hl->addWidget(icon_label);
    }
    auto* text = new QLabel(label, s.header);
    ui::set_style_class(text, "Dorvex.Section");
    text->installEventFilter(this);
    text->setProperty("sectionKey", key);
    hl->addWidget(text, 1);
    s.toggle = new QPushButton(COLLAPSED_MARK, s.header);
    ui::set_style_class(s.toggle, "Dorvex.SidebarToggle");
    s.toggle->setFocusPolicy(Qt::NoFocus);
    s.toggle->setCursor(Qt::PointingHandCursor);
    hl->addWidget(s.toggle);
    s.header->installEventFilter(this);
    s.header->setProperty("sectionKey", key);
    // Captures the key instead of the section, since s is a local that is copied into sections_
    // further down.
    connect(s.toggle, &QPushButton::clicked, this, [this, key] { toggle_section(key); });

    s.body = sidebar_frame(this);
    s.body_layout = new QVBoxLayout(s.body);
    s.body_layout->setContentsMargins(0, 0, 0, 0);
    s.body_layout->setSpacing(0);
    s.body->hide();

    items_->addWidget(s.header);
    items_->addWidget(s.body);
    sections_.push_back(s);
    // Works on the stored copy; changing s after push_back would not reach sections_.
    if (expanded) set_expanded(sections_.back(), true);
    return s.body;
}

// The holder's margins inset the line by 12 pixels on both sides and make the row ask for 4 + 1 +
// 4 = 9 pixels of height.
void Sidebar::sidebar_divider() {
    auto* holder = sidebar_frame(this);
    auto* lay = new QVBoxLayout(holder);
    lay->setContentsMargins(12, 4, 12, 4);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    ui::set_style_class(line, "Dorvex.Separator");
    // The separator style shares the sidebar background; the rule itself is drawn in the
    // theme's hover colour so it stays visible on every palette.
    line->setStyleSheet(QStringLiteral("background-color: %1;").arg(ui::current_palette().sidebar_active));
    lay->addWidget(line);
    items_->addWidget(holder);
}

// This version lets toggle_section() change the entry it finds; the const one below serves the
// read-only queries. Both give nullptr for an unknown key.
Sidebar::Section* Sidebar::section(const QString& key) {
    for (auto& s : sections_)
        if (s.key == key) return &s;
    return nullptr;
}

const Sidebar::Section* Sidebar::section(const QString& key) const {
    for (const auto& s : sections_)
        if (s.key == key) return &s;
    return nullptr;
}

// Flag, body and arrow change together here, so other methods should go through this one to keep
// them in step. It emits nothing, so closing a section never changes the page.
void Sidebar::set_expanded(Section& s, bool expanded) {
    s.expanded = expanded;
    s.body->setVisible(expanded);
    s.toggle->setText(expanded ? EXPANDED_MARK : COLLAPSED_MARK);
}

// With SALES open, a click on PURCHASE closes SALES, opens PURCHASE and requests "purchase_list".
// A second click on PURCHASE takes the early return: it closes the section and requests nothing.
void Sidebar::toggle_section(const QString& key) {
    Section* s = section(key);
    if (!s) return;
    if (s->expanded) {
        set_expanded(*s, false);
        return;
    }
    // Closing the others first is what keeps a single section open at a time.
    for (auto& other : sections_)
        if (other.expanded) set_expanded(other, false);
    set_expanded(*s, true);
    // Sent last, so a slot that calls is_expanded() during the signal already sees the new state.
    if (!s->default_page.isEmpty()) emit page_requested(s->default_page);
}

void Sidebar::collapse_all() {
    for (auto& s : sections_)
        if (s.expanded) set_expanded(s, false);
}

bool Sidebar::is_expanded(const QString& key) const {
    const Section* s = section(key);
    return s && s->expanded;
}

QWidget* Sidebar::section_header(const QString& key) const {
    const Section* s = section(key);
    return s ? s->header : nullptr;
}

QPushButton* Sidebar::section_toggle(const QString& key) const {
    const Section* s = section(key);
    return s ? s->toggle : nullptr;
}

QWidget* Sidebar::section_body(const QString& key) const {
    const Section* s = section(key);
    return s ? s->body : nullptr;
}

void Sidebar::set_locked(bool locked) {
    // While locked, only the "business" button stays enabled. With locked false the first half of
    // the test is true for each entry, so all of them are enabled again.
    for (auto& b : buttons_) b.button->setEnabled(!locked || b.target == QLatin1String("business"));
}

// The predicate is asked about each target separately, so it may light several buttons or none. An
// empty function clears all the marks; testing lit first matters because calling an empty
// std::function throws.
void Sidebar::mark_active(const std::function<bool(const QString& key)>& lit) {
    for (auto& b : buttons_) {
        const bool on = lit && lit(b.target);
        // The style is set in both cases, so the button lit before loses its mark in the same
        // pass.
        ui::set_style_class(b.button, on ? "Dorvex.SidebarActive" : "Dorvex.Sidebar");
        b.bar->parentWidget()->setVisible(on);
    }
}

// Finds page buttons only: "invoice_list", reached through its section header, gives nullptr.
QPushButton* Sidebar::button(const QString& target) const {
    for (const auto& b : buttons_)
        if (b.target == target) return b.button;
    return nullptr;
}

QWidget* Sidebar::active_bar(const QString& target) const {
    for (const auto& b : buttons_)
        if (b.target == target) return b.bar;
    return nullptr;
}

bool Sidebar::bar_shown(const QString& target) const {
    for (const auto& b : buttons_)
        if (b.target == target) return !b.bar->parentWidget()->isHidden();
    // An unknown target counts as not shown. The test above uses isHidden(), which reads the
    // holder's own flag, so a lit button inside a closed section still counts as shown, where
    // isVisible() would say no.
    return false;
}

// Lists the buttons in the order they were built; the sections' default pages are not included.
QStringList Sidebar::targets() const {
    QStringList out;
    for (const auto& b : buttons_) out << b.target;
    return out;
}

// Handles left-button releases on the widgets that carry a sectionKey property. A widget without
// it yields an empty key, so its events go on to the base class.
bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QString key = watched->property("sectionKey").toString();
        if (me->button() == Qt::LeftButton && !key.isEmpty()) {
            toggle_section(key);
            // Returning true ends the delivery. Otherwise a release on the icon or text could pass
            // on to the header, whose filter would toggle the section straight back.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace app
