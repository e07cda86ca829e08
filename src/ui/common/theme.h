// Themes: the nine named looks, their palettes, and the one style sheet that defines every
// named widget style.
//
// A widget takes a named style by carrying its name in the dynamic property "styleClass"
// (set it with set_style_class, which also re-polishes the widget). Besides the program's own
// names (Dorvex.*, Veltara.*) the sheet knows the base scheme's colour variants:
//   buttons  "primary", "secondary", "success", "info", "warning", "danger", "light", "dark",
//            and "<colour>-outline" (such as "danger-outline");
//   labels   "primary", "secondary", "success", "info", "warning", "danger" (text colour);
//   progress bars and check boxes: the same colour names.
// A button without a styleClass has the default button look (primary colour).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QApplication;
class QFont;
class QWidget;

namespace ui {

// Named colours of a base scheme.
struct SchemeColors {
    QString primary, secondary, success, info, warning, danger, light, dark;
    QString bg, fg, selectbg, selectfg, border, inputfg, inputbg, active;
};

// The thirteen role colours the named styles are made of.
struct ThemePalette {
    QString primary, secondary, sidebar_bg, sidebar_text, sidebar_active, sidebar_dim, sidebar_title;
    QString page_bg, card_bg, paid_bg, unpaid_bg, total_bg, title_fg;
};

inline constexpr const char* DEFAULT_THEME = "veltara";

// "veltara" first, then the eight base schemes.
const QStringList& theme_names();
// The theme that opens: the stored name when it is one of the nine (ignoring case and
// surrounding blanks), otherwise "veltara".
QString resolve_theme(const QString& stored);
// "flatly" for veltara, else the theme itself (after resolve_theme).
QString base_scheme(const QString& theme);
// Colours of one of the eight base schemes; nullopt for any other name.
std::optional<SchemeColors> scheme_colors(const QString& scheme);
// The fixed veltara palette, or the palette derived from the base scheme's colours.
ThemePalette theme_palette(const QString& theme);

// The whole application style sheet for a theme.
QString build_style_sheet(const QString& theme);

// Applies the theme to the application: Fusion style, palette, default font and style sheet.
// Remembers the theme for current_theme().
void apply_app_theme(QApplication& app, const QString& theme_name);
// Where the platform names no icon theme (a bare X session), file dialogs would draw
// placeholder dots for their icons: an installed freedesktop theme (breeze, else Adwaita) is
// used instead. apply_app_theme calls it.
void use_installed_icon_theme();
// The theme last applied (resolved), "veltara" before any.
QString current_theme();
ThemePalette current_palette();
SchemeColors current_scheme();

// "Segoe UI" when installed, otherwise the closest sans installed here.
QString ui_font_family();
QFont ui_font(double point_size, bool bold = false);

// Gives w the named style and re-polishes it so the change shows at once.
void set_style_class(QWidget* w, const QString& style_name);
QString style_class(const QWidget* w);

}  // namespace ui
