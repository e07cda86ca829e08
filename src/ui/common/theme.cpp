// Theme palettes and the generated application style sheet.
#include "ui/common/theme.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QPalette>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <array>

#include "utils/paths.h"

namespace ui {

namespace {

// Turns a theme name into colours, and the colours into one style sheet and a QPalette for the
// whole application. The name is first resolved; from it base_scheme picks the scheme row that
// colours the toolkit's widgets, and theme_palette gives the role colours of the named styles.
// build_style_sheet passes both through one SheetWriter, where the order of the rules matters
// because the later of two equally specific rules wins. apply_app_theme stores the resolved name
// in a single static slot, which the current_ functions read. Widgets join in through the
// styleClass property, which set_style_class sets and the selectors from sel match.
struct NamedScheme {
    const char* name;
    SchemeColors colors;
};

// The Bootswatch colours of the eight light base schemes.
const std::array<NamedScheme, 8>& schemes() {
    // The values are positional and must follow the member order of SchemeColors: primary to dark
    // first, then bg, fg, selectbg, selectfg, border, inputfg, inputbg, active. In the flatly row
    // "#212529" is fg and the "#95a5a6" after it is selectbg. All members are QString, so a
    // swapped pair still compiles. Names must be lower case, because resolve_theme lowers the
    // stored name before an exact comparison.
    static const std::array<NamedScheme, 8> table = {{
        {"flatly",
         {"#2c3e50", "#95a5a6", "#18bc9c", "#3498db", "#f39c12", "#e74c3c", "#ECF0F1", "#7B8A8B", "#ffffff",
          "#212529", "#95a5a6", "#ffffff", "#ced4da", "#212529", "#ffffff", "#e2e2e2"}},
        {"cosmo",
         {"#2780e3", "#7E8081", "#3fb618", "#9954bb", "#ff7518", "#ff0039", "#F8F9FA", "#373A3C", "#ffffff",
          "#373a3c", "#7e8081", "#ffffff", "#ced4da", "#373a3c", "#fdfdfe", "#efefef"}},
        {"litera",
         {"#4582ec", "#adb5bd", "#02b875", "#17a2b8", "#f0ad4e", "#d9534f", "#F8F9FA", "#343A40", "#ffffff",
          "#343a40", "#adb5bd", "#ffffff", "#bfbfbf", "#343a40", "#ffffff", "#e5e5e5"}},
        {"journal",
         {"#eb6864", "#aaaaaa", "#22b24c", "#336699", "#f5e625", "#f57a00", "#F8F9FA", "#222222", "#ffffff",
          "#222222", "#aaaaaa", "#ffffff", "#ced4da", "#565656", "#ffffff", "#e5e5e5"}},
        {"minty",
         {"#78c2ad", "#f3969a", "#56cc9d", "#6cc3d5", "#ffce67", "#ff7851", "#F8F9FA", "#343A40", "#ffffff",
          "#5a5a5a", "#f3969a", "#ffffff", "#ced4da", "#696969", "#ffffff", "#e5e5e5"}},
        {"sandstone",
         {"#325D88", "#8e8c84", "#93c54b", "#29abe0", "#f47c3c", "#d9534f", "#F8F5F0", "#3E3F3A", "#ffffff",
          "#3e3f3a", "#8e8c84", "#ffffff", "#ced4da", "#6E6D69", "#ffffff", "#e5e5e5"}},
        {"united",
         {"#e95420", "#aea79f", "#38b44a", "#17a2b8", "#efb73e", "#df382c", "#E9ECEF", "#772953", "#ffffff",
          "#333333", "#aea79f", "#ffffff", "#ced4da", "#333333", "#ffffff", "#e5e5e5"}},
        {"yeti",
         {"#008cba", "#707070", "#43ac6a", "#5bc0de", "#e99002", "#f04124", "#EEEEEE", "#222222", "#ffffff",
          "#222222", "#707070", "#ffffff", "#cccccc", "#222222", "#ffffff", "#e5e5e5"}},
    }};
    return table;
}

// Positional like the scheme table, in the member order of ThemePalette: the first line runs from
// primary to sidebar_title, the second from page_bg to title_fg.
const ThemePalette VELTARA_PALETTE = {
    "#2D7FF9", "#6C7A89", "#1C2730", "#C7D0D9", "#2B3A45", "#9AA7B2", "#FFFFFF",
    "#F3F5F9", "#FFFFFF", "#CFF7EA", "#D9E9FF", "#FFD9A8", "#1F2A33",
};

// Fixed colours of the sidebar scrollbar; they do not follow the theme.
constexpr const char* SIDEBAR_SCROLL_BG = "#1F2A33";
// Also the base of the scroll handle's colour, which is this one darkened.
constexpr const char* SIDEBAR_SCROLL_ARROW = "#9AA7B2";

// Holds resolved names only: it starts as DEFAULT_THEME and apply_app_theme is its one writer.
// current_scheme relies on this when it dereferences its lookup.
QString& current_theme_slot() {
    static QString t = DEFAULT_THEME;
    return t;
}

// The factor is a percentage around 100, where higher is darker. 115 calls darker(115), which
// divides the brightness by 1.15; 85 calls lighter(115), which multiplies it by 1.15; 100 changes
// nothing.
QString shade(const QString& color, int factor) {
    QColor c(color);
    return (factor >= 100 ? c.darker(factor) : c.lighter(200 - factor)).name();
}

// color moved towards white by the given share (0..1): the look of a disabled control.
QString fade(const QString& color, double share) {
    // Adding 0.5 before the cast rounds to the nearest integer. With share 0.55 a channel of 44
    // becomes 44 + 211 * 0.55 = 160.05, stored as 160. The result is an opaque colour, so it does
    // not depend on what lies behind the control.
    const QColor c(color);
    auto mixed = [share](int v) { return static_cast<int>(v + (255 - v) * share + 0.5); };
    return QColor(mixed(c.red()), mixed(c.green()), mixed(c.blue())).name();
}

// generic_string gives forward slashes on every platform; a backslash would be read as an escape
// inside the style sheet. Callers put the result in quotes within url(), so a path with blanks
// still works.
QString asset_url(const char* file) {
    return QString::fromStdString(utils::resource_path({"assets", file}).generic_string());
}

// A readable text colour on the given background.
QString text_on(const QString& bg) {
    // Weights the channels by how bright they look to the eye. Flatly's warning "#f39c12" comes to
    // about 166 and gets white text; its light "#ECF0F1" comes to about 239 and gets dark text.
    const QColor c(bg);
    const double luma = 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
    return luma > 170 ? QStringLiteral("#212529") : QStringLiteral("#ffffff");
}

// Collects the sheet as text, append only, so the order of the rule calls is the order in which Qt
// weighs equally specific rules.
class SheetWriter {
public:
    explicit SheetWriter(QString family) : family_(std::move(family)) {}
    // Selector and body go in unchecked, so each body must bring its own semicolons.
    void rule(const QString& selector, const QString& body) { out_ += selector + " {\n    " + body + "\n}\n"; }
    // The result ends in a semicolon without a blank, which is why callers start the text they
    // append with one.
    QString font(double pt, bool bold) const {
        return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
            .arg(family_)
            .arg(pt)
            .arg(bold ? "bold" : "normal");
    }
    QString text() const { return out_; }

private:
    QString family_;
    QString out_;
};

// Builds an attribute selector: kind "QPushButton", name "primary" and tail ":hover" give
// QPushButton[styleClass="primary"]:hover. The quotes are needed for names with a dot, such as
// "Dorvex.Card". An attribute counts as much as a pseudo-state in Qt's specificity, so such a
// selector ties with a plain "QPushButton:hover" and wins only by coming later.
QString sel(const char* kind, const QString& name, const char* tail = "") {
    return QStringLiteral("%1[styleClass=\"%2\"]%3").arg(kind, name, tail);
}

// Writes the rules for whole widget types first and the colour variants after them. A variant sets
// only what differs, so a "danger" button still takes its font, padding and corner radius from the
// general button rule.
void write_base_scheme(SheetWriter& w, const SchemeColors& s) {
    // Default button: the toolkit's primary button; it applies to buttons that name no style.
    w.rule("QPushButton, QToolButton",
           w.font(10, false) + QStringLiteral(" padding: 8px 14px; color: %1; background-color: %2;"
                                              " border: 1px solid %2; border-radius: 4px;")
                                   .arg(s.selectfg, s.primary));
    w.rule("QPushButton:hover, QToolButton:hover",
           QStringLiteral("background-color: %1; border-color: %1;").arg(shade(s.primary, 115)));
    // Must stay after the hover rule: a button pressed with the mouse is also hovered, both
    // selectors weigh the same, and the later one decides.
    w.rule("QPushButton:pressed, QToolButton:pressed",
           QStringLiteral("background-color: %1; border-color: %1;").arg(shade(s.primary, 130)));
    w.rule("QPushButton:disabled, QToolButton:disabled",
           QStringLiteral("background-color: %1; border-color: %1; color: %2;")
               .arg(fade(s.primary, 0.55), QStringLiteral("#f8f9fa")));
    w.rule("QPushButton:focus", "outline: none;");
    // The file dialog's tool buttons (back, up, new folder, views) show the icon theme's dark
    // icons: light buttons, not the primary colour.
    w.rule("QFileDialog QToolButton",
           QStringLiteral("padding: 3px; background-color: %1; border: 1px solid %2;").arg(s.light, s.border));
    // The dialog buttons need their own hover and disabled rules. The general "QToolButton:hover"
    // and "QToolButton:disabled" are more specific than the plain "QFileDialog QToolButton" and
    // would bring the primary colour back in those states.
    w.rule("QFileDialog QToolButton:hover, QFileDialog QToolButton:checked",
           QStringLiteral("background-color: %1; border-color: %2;").arg(shade(s.light, 108), s.primary));
    w.rule("QFileDialog QToolButton:disabled",
           QStringLiteral("background-color: %1; border-color: %1;").arg(s.light));

    // The names are the styleClass values that widgets carry, so renaming one here silently drops
    // the look of the widgets using it.
    const std::pair<const char*, QString> variants[] = {
        {"primary", s.primary}, {"secondary", s.secondary}, {"success", s.success}, {"info", s.info},
        {"warning", s.warning}, {"danger", s.danger},       {"light", s.light},     {"dark", s.dark},
    };
    for (const auto& [name, color] : variants) {
        const QString n = QString::fromLatin1(name);
        // The text colour is computed from the background instead of taken from selectfg, since
        // variants range from nearly white to dark.
        w.rule(sel("QPushButton", n),
               QStringLiteral("color: %1; background-color: %2; border: 1px solid %2;").arg(text_on(color), color));
        w.rule(sel("QPushButton", n, ":hover"),
               QStringLiteral("background-color: %1; border-color: %1;").arg(shade(color, 115)));
        w.rule(sel("QPushButton", n, ":pressed"),
               QStringLiteral("background-color: %1; border-color: %1;").arg(shade(color, 130)));
        w.rule(sel("QPushButton", n, ":disabled"),
               QStringLiteral("background-color: %1; border-color: %1; color: #f8f9fa;").arg(fade(color, 0.55)));
        // Gives names such as "danger-outline". Outlines exist for push buttons only.
        const QString outline = n + "-outline";
        w.rule(sel("QPushButton", outline),
               QStringLiteral("color: %1; background-color: transparent; border: 1px solid %1;").arg(color));
        w.rule(sel("QPushButton", outline, ":hover"),
               QStringLiteral("color: %1; background-color: %2; border-color: %2;").arg(text_on(color), color));
        // Sets no background: the transparent one of the plain outline rule ties with the general
        // "QPushButton:disabled" rule and wins by coming later.
        w.rule(sel("QPushButton", outline, ":disabled"),
               QStringLiteral("color: %1; border-color: %1;").arg(fade(color, 0.55)));
        w.rule(sel("QLabel", n), QStringLiteral("color: %1;").arg(color));
        w.rule(sel("QProgressBar", n, "::chunk"), QStringLiteral("background-color: %1;").arg(color));
        w.rule(sel("QCheckBox", n, "::indicator"),
               QStringLiteral("width: 14px; height: 14px; border: 1px solid %1; border-radius: 3px;"
                              " background-color: %2;")
                   .arg(s.border, s.inputbg));
        // The tick is a white picture, so it relies on the filled background set here to be
        // visible.
        w.rule(sel("QCheckBox", n, "::indicator:checked"),
               QStringLiteral("background-color: %1; border-color: %1; image: url(\"%2\");")
                   .arg(color, asset_url("check-white.png")));
        // A disabled toggle reads as switched off for editing, ticked or not.
        w.rule(sel("QCheckBox", n, "::indicator:disabled"), QStringLiteral("background-color: %1;").arg(s.light));
        // Two states make this more specific than either the checked or the disabled rule, so the
        // faded colour replaces the light fill while the tick image from the checked rule remains.
        w.rule(sel("QCheckBox", n, "::indicator:checked:disabled"),
               QStringLiteral("background-color: %1; border-color: %1;").arg(fade(color, 0.55)));
    }

    // Entries, drop-downs and date pickers.
    const QString field = QStringLiteral(
                              "color: %1; background-color: %2; border: 1px solid %3; border-radius: 4px;"
                              " padding: 4px 6px; selection-background-color: %4; selection-color: %5;")
                              .arg(s.inputfg, s.inputbg, s.border, s.selectbg, s.selectfg);
    // Line edits alone get an explicit font size here; the other fields, in the next rule, share
    // only the colours and the box.
    w.rule("QLineEdit", w.font(11, false) + " " + field);
    w.rule("QComboBox, QDateEdit, QSpinBox, QDoubleSpinBox, QPlainTextEdit, QTextEdit", field);
    w.rule("QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, "
           "QPlainTextEdit:focus, QTextEdit:focus",
           QStringLiteral("border: 1px solid %1;").arg(s.primary));
    // Disabled fields are greyed against the scheme's own input colours, so they look disabled
    // also where the scheme's light colour is nearly white and its text already grey (minty).
    w.rule("QLineEdit:disabled, QComboBox:disabled, QDateEdit:disabled, QSpinBox:disabled, "
           "QDoubleSpinBox:disabled",
           QStringLiteral("background-color: %1; color: %2; border-color: %3;")
               .arg(shade(s.inputbg, 108), fade(s.inputfg, 0.5), fade(s.border, 0.3)));
    // The drop-down button: a flat strip inside the field's border, with the style's own arrow.
    w.rule("QComboBox::drop-down, QDateEdit::drop-down",
           QStringLiteral("subcontrol-origin: padding; subcontrol-position: center right; width: 20px;"
                          " border: none; background: transparent;"));
    w.rule("QComboBox::down-arrow, QDateEdit::down-arrow",
           QStringLiteral("image: url(\"%1\"); width: 10px; height: 10px;").arg(asset_url("chevron-down.png")));
    // Swaps the picture only; the 10px size still comes from the rule before it.
    w.rule("QComboBox::down-arrow:disabled, QDateEdit::down-arrow:disabled",
           QStringLiteral("image: url(\"%1\");").arg(asset_url("chevron-down-disabled.png")));
    // The popup is a list view and also matches the general list rule below, but the descendant
    // selector is more specific. Its entries therefore use the field's text colour: in journal
    // that is "#565656" rather than the "#222222" of ordinary lists.
    w.rule("QComboBox QAbstractItemView",
           QStringLiteral("background-color: %1; color: %2; border: 1px solid %3;"
                          " selection-background-color: %4; selection-color: %5;")
               .arg(s.inputbg, s.inputfg, s.border, s.selectbg, s.selectfg));

    // Tables and lists.
    w.rule("QTableView, QTreeView, QListView",
           QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; gridline-color: %4;"
                          " selection-background-color: %5; selection-color: %6;")
               .arg(s.inputbg, s.fg, s.border, shade(s.border, 85), s.selectbg, s.selectfg));
    // Lines are drawn on the right and bottom only, so neighbouring sections share a single line
    // instead of showing two.
    w.rule("QHeaderView::section",
           QStringLiteral("background-color: %1; color: %2; border: none; border-right: 1px solid %3;"
                          " border-bottom: 1px solid %3; padding: 4px 8px;")
               .arg(s.light, s.fg, s.border));
    w.rule("QProgressBar",
           QStringLiteral("border: 1px solid %1; border-radius: 3px; background-color: %2; text-align: center;")
               .arg(s.border, s.light));
    // For bars without a styleClass. The variant chunks written earlier still win, because their
    // attribute selector is more specific.
    w.rule("QProgressBar::chunk", QStringLiteral("background-color: %1;").arg(s.primary));
    // Message-box buttons carry their text alone, as on the desktop the program targets.
    w.rule("QDialogButtonBox", "dialogbuttonbox-buttons-have-icons: 0;");
}

// Colours come from the role palette p; the scheme s supplies just the card border. Labels repeat
// the background of the surface they belong to, so both must be changed together.
void write_named_styles(SheetWriter& w, const ThemePalette& p, const SchemeColors& s) {
    w.rule(sel("QFrame", "Dorvex.Main"), QStringLiteral("background-color: %1;").arg(p.page_bg));
    w.rule(sel("QFrame", "Dorvex.Topbar"), QStringLiteral("background-color: %1;").arg(p.card_bg));
    w.rule(sel("QLabel", "Dorvex.Topbar.Title"),
           w.font(18, true) + QStringLiteral(" color: %1; background-color: %2;").arg(p.title_fg, p.card_bg));
    w.rule(sel("QLabel", "Dorvex.Topbar.Subtitle"),
           w.font(10, false) + QStringLiteral(" color: %1; background-color: %2;").arg(p.secondary, p.card_bg));
    const QString card_frame = QStringLiteral("background-color: %1; border: 1px solid %2;").arg(p.card_bg, s.border);
    w.rule(sel("QFrame", "Dorvex.Card"), card_frame);
    w.rule(sel("QFrame", "Veltara.Card"), card_frame);
    // QLabel derives from QFrame, so a label of this name also matches the card frame rule above.
    // The border is switched off here, after that rule, or each label would be boxed inside its
    // card.
    w.rule(sel("QLabel", "Dorvex.Card"),
           QStringLiteral("background-color: %1; color: %2; border: none;").arg(p.card_bg, p.title_fg));
    const std::pair<const char*, QString> summary[] = {
        {"Dorvex.PaidCard", p.paid_bg}, {"Dorvex.UnpaidCard", p.unpaid_bg}, {"Dorvex.TotalCard", p.total_bg}};
    for (const auto& [name, bg] : summary)
        w.rule(sel("QFrame", name), QStringLiteral("background-color: %1; border: none;").arg(bg));
    // These labels match the frame rules of the first loop as well, and add the font and text
    // colour to them.
    for (const auto& [name, bg] : summary)
        w.rule(sel("QLabel", name),
               w.font(11, true) + QStringLiteral(" background-color: %1; color: %2; border: none;").arg(bg, p.title_fg));
    w.rule(sel("QLabel", "Dorvex.Section"),
           w.font(9, true) + QStringLiteral(" color: %1; background-color: %2;").arg(p.sidebar_dim, p.sidebar_bg));
    w.rule(sel("QFrame", "Dorvex.Sidebar"), QStringLiteral("background-color: %1; border: none;").arg(p.sidebar_bg));
    w.rule(sel("QLabel", "Dorvex.Sidebar"),
           w.font(11, true) + QStringLiteral(" color: %1; background-color: %2;").arg(p.sidebar_title, p.sidebar_bg));
    w.rule(sel("QLabel", "Dorvex.Sidebar.Subtle"),
           w.font(9, false) + QStringLiteral(" color: %1; background-color: %2;").arg(p.sidebar_text, p.sidebar_bg));
    w.rule(sel("QPushButton", "Dorvex.Sidebar"),
           w.font(10, false) + QStringLiteral(" color: %1; background-color: %2; border: none; border-radius: 0px;"
                                              " outline: none; padding: 6px 16px; text-align: left;")
                                   .arg(p.sidebar_text, p.sidebar_bg));
    // The tail belongs to one selector, so each state needs the full selector in the comma list.
    w.rule(sel("QPushButton", "Dorvex.Sidebar", ":hover") + ", " + sel("QPushButton", "Dorvex.Sidebar", ":pressed"),
           QStringLiteral("color: #FFFFFF; background-color: %1;").arg(p.sidebar_active));
    // Dividing the brightness by 1.6 dims the light sidebar text: "#C7D0D9" falls from 217 to
    // about 135 in its strongest channel.
    w.rule(sel("QPushButton", "Dorvex.Sidebar", ":disabled"),
           QStringLiteral("color: %1; background-color: %2;").arg(shade(p.sidebar_text, 160), p.sidebar_bg));
    // Has no hover rule and needs none: it ties with the general "QPushButton:hover" and comes
    // later, so the active entry keeps its look under the mouse.
    w.rule(sel("QPushButton", "Dorvex.SidebarActive"),
           w.font(10, true) + QStringLiteral(" color: %1; background-color: %2; border: none; border-radius: 0px;"
                                             " outline: none; padding: 6px 10px; text-align: left;")
                                  .arg(p.sidebar_title, p.sidebar_active));
    w.rule(sel("QFrame", "Dorvex.SidebarActiveBar"),
           QStringLiteral("background-color: %1; border: none;").arg(p.primary));
    w.rule(sel("QPushButton", "Dorvex.SidebarToggle"),
           w.font(9, true) + QStringLiteral(" color: %1; background-color: %2; border: none; border-radius: 0px;"
                                            " outline: none; padding: 0px 6px;")
                                 .arg(p.sidebar_text, p.sidebar_bg));
    w.rule(sel("QPushButton", "Dorvex.SidebarToggle", ":hover"),
           QStringLiteral("color: #FFFFFF; background-color: %1;").arg(p.sidebar_active));
    w.rule(sel("QFrame", "Dorvex.Separator"), QStringLiteral("background-color: %1; border: none;").arg(p.sidebar_bg));
    // The two Veltara label styles set no background and show whatever lies behind them.
    w.rule(sel("QLabel", "Veltara.Title"), w.font(20, true) + QStringLiteral(" color: %1;").arg(p.primary));
    w.rule(sel("QLabel", "Veltara.SubTitle"), w.font(11, false) + QStringLiteral(" color: %1;").arg(p.secondary));

    // The sidebar's scrollbar, in fixed colours.
    const QString sb = sel("QScrollBar", "Dorvex.Sidebar.Vertical");
    // The 12px margins at top and bottom hold the two line buttons, whose height below is also
    // 12px and whose origin is the margin. Change these numbers together, or the buttons overlap
    // the track or leave a gap.
    w.rule(sb, QStringLiteral("background: %1; border: 1px solid %1; width: 10px; margin: 12px 0px 12px 0px;")
                   .arg(SIDEBAR_SCROLL_BG));
    // The minimum height keeps the handle easy to grab when the content is very long.
    w.rule(sb + "::handle:vertical", QStringLiteral("background: %1; min-height: 24px; border-radius: 4px;")
                                         .arg(shade(SIDEBAR_SCROLL_ARROW, 160)));
    w.rule(sb + "::add-line:vertical, " + sb + "::sub-line:vertical",
           QStringLiteral("background: %1; border: none; height: 12px; subcontrol-origin: margin;")
               .arg(SIDEBAR_SCROLL_BG));
    w.rule(sb + "::sub-line:vertical", "subcontrol-position: top;");
    w.rule(sb + "::add-line:vertical", "subcontrol-position: bottom;");
    // A 4px square with a 2px radius is drawn as a round dot in place of an arrow.
    w.rule(sb + "::up-arrow:vertical, " + sb + "::down-arrow:vertical",
           QStringLiteral("background: %1; width: 4px; height: 4px; border-radius: 2px;").arg(SIDEBAR_SCROLL_ARROW));
    // Paints the track on both sides of the handle in the background colour, so only the handle
    // and the dots stand out.
    w.rule(sb + "::add-page:vertical, " + sb + "::sub-page:vertical",
           QStringLiteral("background: %1;").arg(SIDEBAR_SCROLL_BG));
}

}  // namespace

// Built once, on the first call, from the default and then the scheme table in table order. A new
// row in the table thus becomes a selectable theme without a change here.
const QStringList& theme_names() {
    static const QStringList names = [] {
        QStringList n{DEFAULT_THEME};
        for (const auto& s : schemes()) n << QString::fromLatin1(s.name);
        return n;
    }();
    return names;
}

// " Cosmo " gives "cosmo"; an empty or unknown name gives "veltara". Resolving a resolved name
// returns it unchanged, so the functions below can each resolve their own argument.
QString resolve_theme(const QString& stored) {
    const QString t = stored.trimmed().toLower();
    return theme_names().contains(t) ? t : QString::fromLatin1(DEFAULT_THEME);
}

// The result is a name from the scheme table whatever the input, which is what lets callers
// dereference scheme_colors(base_scheme(...)) without a check.
QString base_scheme(const QString& theme) {
    const QString t = resolve_theme(theme);
    return t == DEFAULT_THEME ? QStringLiteral("flatly") : t;
}

// Compares exactly, without trimming or lowering, and does not know "veltara". Pass a name that
// went through base_scheme when a value is required.
std::optional<SchemeColors> scheme_colors(const QString& scheme) {
    for (const auto& s : schemes())
        if (scheme == QLatin1String(s.name)) return s.colors;
    return std::nullopt;
}

ThemePalette theme_palette(const QString& theme) {
    const QString t = resolve_theme(theme);
    if (t == DEFAULT_THEME) return VELTARA_PALETTE;
    // Cannot be empty here: t is resolved and is not the default, so it names a row of the table.
    const SchemeColors c = *scheme_colors(t);
    return {c.primary, c.secondary, c.dark,    c.light,   c.primary, c.secondary, c.light,
            c.bg,      c.light,     c.success, c.info,    c.warning, c.fg};
}

// The default theme mixes two sources: flatly's scheme for the toolkit's widgets and the fixed
// veltara palette for the named styles. For other themes both come from the same row.
QString build_style_sheet(const QString& theme) {
    const QString t = resolve_theme(theme);
    const SchemeColors scheme = *scheme_colors(base_scheme(t));
    SheetWriter w(ui_font_family());
    // The base scheme must be written first. Named styles such as the sidebar buttons tie with its
    // hover and disabled rules and win only by coming later.
    write_base_scheme(w, scheme);
    write_named_styles(w, theme_palette(t), scheme);
    return w.text();
}

// Can be called again to switch themes, as it replaces the palette, font and style sheet as a
// whole.
void apply_app_theme(QApplication& app, const QString& theme_name) {
    const QString t = resolve_theme(theme_name);
    current_theme_slot() = t;
    const SchemeColors s = *scheme_colors(base_scheme(t));

    // create returns null when the style is not available, and the current style then stays.
    // setStyle takes ownership of the object.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    // Starts from the style's standard palette, not the application's current one, so roles not
    // set below keep nothing from an earlier theme. The style must be set before this for the same
    // reason.
    QPalette pal = app.style()->standardPalette();
    // setColor without a group sets the active, inactive and disabled colours alike. The greyed
    // look of disabled controls comes from the style sheet's disabled rules, not from this
    // palette.
    pal.setColor(QPalette::Window, QColor(s.bg));
    pal.setColor(QPalette::WindowText, QColor(s.fg));
    pal.setColor(QPalette::Base, QColor(s.inputbg));
    pal.setColor(QPalette::AlternateBase, QColor(s.light));
    pal.setColor(QPalette::Text, QColor(s.inputfg));
    pal.setColor(QPalette::Button, QColor(s.light));
    pal.setColor(QPalette::ButtonText, QColor(s.fg));
    pal.setColor(QPalette::Highlight, QColor(s.selectbg));
    pal.setColor(QPalette::HighlightedText, QColor(s.selectfg));
    pal.setColor(QPalette::PlaceholderText, QColor("#9AA7B2"));
    pal.setColor(QPalette::ToolTipBase, QColor(s.light));
    pal.setColor(QPalette::ToolTipText, QColor(s.fg));
    pal.setColor(QPalette::Link, QColor(s.primary));
    app.setPalette(pal);
    // The default for widgets whose style rule names no font.
    app.setFont(ui_font(10));
    app.setStyleSheet(build_style_sheet(t));
    use_installed_icon_theme();
}

void use_installed_icon_theme() {
    const QString current = QIcon::themeName();
    // Keeps a theme the platform has chosen. "hicolor" is the freedesktop fallback theme and is
    // treated as no choice. After one success the name is set, so later calls end here.
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
    // Some platform plugins (offscreen, minimal) name no search paths: the system's data
    // folders hold the installed themes.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(data).filePath(QStringLiteral("icons"));
        // Only folders that exist and are not yet listed are added, and at the end, so the
        // platform's own paths are searched first.
        if (QDir(icons).exists() && !paths.contains(icons)) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // The name is the outer loop: breeze in the last folder is preferred to Adwaita in the first.
    // If neither is found, the theme name stays as it was.
    for (const char* name : {"breeze", "Adwaita"}) {
        for (const QString& dir : QIcon::themeSearchPaths()) {
            // A folder counts as a theme only when it holds index.theme, the file that describes
            // an icon theme.
            if (QDir(dir).exists(QString::fromLatin1(name) + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(QString::fromLatin1(name));
                return;
            }
        }
    }
}

QString current_theme() { return current_theme_slot(); }

// Worked out anew on each call and returned by value, so a copy kept by a caller does not follow a
// later theme change.
ThemePalette current_palette() { return theme_palette(current_theme_slot()); }

SchemeColors current_scheme() { return *scheme_colors(base_scheme(current_theme_slot())); }

// The answer is cached at the first call, which must come after the application object exists
// because the font database needs it. Fonts installed later are not noticed.
QString ui_font_family() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        // Segoe UI first; then humanist sans faces that also carry the rupee sign.
        for (const char* f : {"Segoe UI", "Noto Sans", "DejaVu Sans", "Liberation Sans"})
            if (installed.contains(QString::fromLatin1(f))) return QString::fromLatin1(f);
        // Reached when none of the four is installed; the system's general font then names the
        // family.
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

// The size is in points and may be fractional; it must be above zero, as Qt rejects other values.
QFont ui_font(double point_size, bool bold) {
    QFont f(ui_font_family());
    f.setPointSizeF(point_size);
    f.setBold(bold);
    return f;
}

// A null widget is ignored. The property is set before the polish below, which is when the style
// sheet looks at it.
void set_style_class(QWidget* w, const QString& style_name) {
    if (!w) return;
    w->setProperty("styleClass", style_name);
    // Plain containers only paint a style-sheet background when asked to.
    w->setAttribute(Qt::WA_StyledBackground, true);
    // Qt does not match attribute selectors again when a property changes. Dropping the old polish
    // and applying it anew makes it choose the rules for the new name; only w is polished here,
    // not its children.
    if (QStyle* st = w->style()) {
        st->unpolish(w);
        st->polish(w);
    }
    w->update();
}

// Empty for a null widget and for one that was never given a style.
QString style_class(const QWidget* w) { return w ? w->property("styleClass").toString() : QString(); }

}  // namespace ui
