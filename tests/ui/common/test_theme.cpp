// Themes: fallback, palettes, the generated style sheet and what styled widgets really paint.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <QIcon>

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/theme.h"

namespace {

// The colour at the middle of the widget as it paints itself.
QString painted_colour(QWidget* w, QPoint at = {-1, -1}) {
    // A fixed size makes the sample point predictable, since a widget that is in no layout has no
    // useful size of its own. grab() paints it without showing it.
    w->resize(120, 40);
    const QImage img = w->grab().toImage();
    // A negative x means no point was given and the middle is used, (60, 20) for an image of 120
    // by 40. Widgets with text in the middle need a point of their own.
    const QPoint p = at.x() < 0 ? QPoint(img.width() / 2, img.height() / 2) : at;
    // name() gives lower-case #rrggbb, so the painted colours are compared in lower case even
    // where the palette spells them in capitals.
    return QColor(img.pixel(p)).name();
}

QString styled_frame_colour(const QString& style) {
    // A bare frame has no text or children, so its middle pixel is the background set by the style
    // class.
    QFrame f;
    ui::set_style_class(&f, style);
    return painted_colour(&f);
}

}  // namespace

TEST(Theme, UnknownOrMissingThemeOpensAsVeltara) {
    // Stored names are trimmed and matched without regard to case, so " Minty " gives minty. Names
    // not on offer, such as darkly and superhero, fall back to veltara just as an empty one does.
    const std::pair<QString, QString> cases[] = {
        {"", "veltara"},      {"darkly", "veltara"}, {"veltara", "veltara"}, {"minty", "minty"},
        {" Minty ", "minty"}, {"YETI", "yeti"},      {"flatly", "flatly"},   {"superhero", "veltara"},
    };
    for (const auto& [stored, want] : cases) EXPECT_EQ(ui::resolve_theme(stored), want) << stored.toStdString();
    // Veltara is not a scheme itself but builds on flatly, which is also the fallback for an
    // unknown name.
    EXPECT_EQ(ui::base_scheme("veltara"), "flatly");
    EXPECT_EQ(ui::base_scheme("nonsense"), "flatly");
    EXPECT_EQ(ui::base_scheme("sandstone"), "sandstone");
    EXPECT_EQ(ui::theme_names().size(), 9);
    for (const QString& n : ui::theme_names()) {
        // Veltara is left out because its palette is fixed and not derived from a scheme of that
        // name.
        if (n != "veltara") {
            EXPECT_TRUE(ui::scheme_colors(n).has_value()) << n.toStdString();
        }
    }
}

TEST(Theme, VeltaraHasTheFixedPaletteAndSchemesDeriveTheirs) {
    // These values are compared as text, so the case of the hex digits counts here.
    const auto v = ui::theme_palette("veltara");
    EXPECT_EQ(v.sidebar_bg, "#1C2730");
    EXPECT_EQ(v.page_bg, "#F3F5F9");
    EXPECT_EQ(v.primary, "#2D7FF9");
    EXPECT_EQ(v.total_bg, "#FFD9A8");
    EXPECT_EQ(v.title_fg, "#1F2A33");

    // Shows which scheme colour goes where: the sidebar takes dark, cards take light, and the
    // three summary cards take success, info and warning.
    const auto m = ui::theme_palette("minty");
    EXPECT_EQ(m.sidebar_bg, "#343A40");  // dark
    EXPECT_EQ(m.card_bg, "#F8F9FA");     // light
    EXPECT_EQ(m.paid_bg, "#56cc9d");     // success
    EXPECT_EQ(m.unpaid_bg, "#6cc3d5");   // info
    EXPECT_EQ(m.total_bg, "#ffce67");    // warning
    EXPECT_EQ(m.sidebar_active, "#78c2ad");
    EXPECT_EQ(m.sidebar_dim, "#f3969a");
    EXPECT_EQ(m.page_bg, "#ffffff");
    EXPECT_EQ(m.title_fg, "#5a5a5a");

    const auto y = ui::theme_palette("yeti");
    // Text and title share one light colour here, unlike minty's dim text, which takes a scheme
    // colour.
    EXPECT_EQ(y.sidebar_text, "#EEEEEE");
    EXPECT_EQ(y.sidebar_title, "#EEEEEE");
}

TEST(Theme, StyleSheetDefinesEveryNamedStyle) {
    // The sheet is built as plain text, without applying it, so this test leaves the application's
    // look alone.
    const QString sheet = ui::build_style_sheet("veltara");
    const char* selectors[] = {
        "QFrame[styleClass=\"Dorvex.Main\"]",
        "QFrame[styleClass=\"Dorvex.Topbar\"]",
        "QLabel[styleClass=\"Dorvex.Topbar.Title\"]",
        "QLabel[styleClass=\"Dorvex.Topbar.Subtitle\"]",
        "QFrame[styleClass=\"Dorvex.Card\"]",
        "QFrame[styleClass=\"Veltara.Card\"]",
        "QLabel[styleClass=\"Dorvex.Card\"]",
        "QFrame[styleClass=\"Dorvex.PaidCard\"]",
        "QFrame[styleClass=\"Dorvex.UnpaidCard\"]",
        "QFrame[styleClass=\"Dorvex.TotalCard\"]",
        "QLabel[styleClass=\"Dorvex.PaidCard\"]",
        "QLabel[styleClass=\"Dorvex.UnpaidCard\"]",
        "QLabel[styleClass=\"Dorvex.TotalCard\"]",
        "QLabel[styleClass=\"Dorvex.Section\"]",
        "QFrame[styleClass=\"Dorvex.Sidebar\"]",
        "QLabel[styleClass=\"Dorvex.Sidebar\"]",
        "QLabel[styleClass=\"Dorvex.Sidebar.Subtle\"]",
        "QPushButton[styleClass=\"Dorvex.Sidebar\"]",
        "QPushButton[styleClass=\"Dorvex.Sidebar\"]:hover",
        "QPushButton[styleClass=\"Dorvex.SidebarActive\"]",
        "QFrame[styleClass=\"Dorvex.SidebarActiveBar\"]",
        "QPushButton[styleClass=\"Dorvex.SidebarToggle\"]",
        "QFrame[styleClass=\"Dorvex.Separator\"]",
        "QLabel[styleClass=\"Veltara.Title\"]",
        "QLabel[styleClass=\"Veltara.SubTitle\"]",
        "QScrollBar[styleClass=\"Dorvex.Sidebar.Vertical\"]",
        "QPushButton[styleClass=\"danger-outline\"]",
        "QLabel[styleClass=\"secondary\"]",
    };
    // A text search shows that a selector is present, not what its rule sets; the painting tests
    // below check results.
    for (const char* s : selectors) EXPECT_TRUE(sheet.contains(QLatin1String(s))) << s;
    // The sidebar button's settings, in this theme's colours.
    const qsizetype at = sheet.indexOf("QPushButton[styleClass=\"Dorvex.Sidebar\"] {");
    // indexOf gives -1 when the rule is missing, and the cut below would then start at the wrong
    // place.
    ASSERT_GE(at, 0);
    // Cuts out one rule, up to its first closing brace, so a setting found in another rule cannot
    // satisfy the checks. The " {" in the search keeps the :hover rule from matching.
    const QString body = sheet.mid(at, sheet.indexOf('}', at) - at);
    for (const char* part : {"padding: 6px 16px", "text-align: left", "border: none", "#C7D0D9", "#1C2730"})
        EXPECT_TRUE(body.contains(QLatin1String(part))) << part;
}

TEST(Theme, EveryImageTheStyleSheetNamesExists) {
    const QString sheet = ui::build_style_sheet("minty");
    // Captures the path between the quotes of url("...").
    static const QRegularExpression url(QStringLiteral("url\\(\"([^\"]+)\"\\)"));
    int found = 0;
    // The count goes up once for each match, in the loop's own step.
    for (auto it = url.globalMatch(sheet); it.hasNext(); ++found) {
        const QString path = it.next().captured(1);
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        // A file can exist and still not be readable as an image; a null QImage catches that.
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    }
    // Without a lower limit the test would pass on a sheet that names no images at all.
    EXPECT_GE(found, 3);  // drop-down arrows and the check mark
}

TEST(Theme, VeltaraWidgetsPaintTheFixedColours) {
    // The theme belongs to the whole application and outlives the test, so each test that paints
    // sets its own first.
    ui::apply_app_theme(*qApp, "veltara");
    EXPECT_EQ(ui::current_theme(), "veltara");
    EXPECT_EQ(styled_frame_colour("Dorvex.Sidebar"), "#1c2730");
    EXPECT_EQ(styled_frame_colour("Dorvex.Main"), "#f3f5f9");
    EXPECT_EQ(styled_frame_colour("Dorvex.SidebarActiveBar"), "#2d7ff9");
    EXPECT_EQ(styled_frame_colour("Dorvex.PaidCard"), "#cff7ea");
    EXPECT_EQ(styled_frame_colour("Dorvex.UnpaidCard"), "#d9e9ff");
    EXPECT_EQ(styled_frame_colour("Dorvex.TotalCard"), "#ffd9a8");
}

TEST(Theme, MintyWidgetsPaintTheSchemeColours) {
    ui::apply_app_theme(*qApp, "minty");
    EXPECT_EQ(styled_frame_colour("Dorvex.Sidebar"), "#343a40");
    EXPECT_EQ(styled_frame_colour("Dorvex.Card"), "#f8f9fa");
    EXPECT_EQ(styled_frame_colour("Dorvex.PaidCard"), "#56cc9d");
    EXPECT_EQ(styled_frame_colour("Dorvex.UnpaidCard"), "#6cc3d5");
}

TEST(Theme, UnknownStoredThemeAppliesVeltara) {
    // The fallback has to work when applying too, not just in resolve_theme(): both the reported
    // name and the painted colour are veltara's.
    ui::apply_app_theme(*qApp, "no-such-theme");
    EXPECT_EQ(ui::current_theme(), "veltara");
    EXPECT_EQ(styled_frame_colour("Dorvex.Sidebar"), "#1c2730");
}

TEST(Theme, ChangingAStyleClassRepaintsTheButton) {
    ui::apply_app_theme(*qApp, "veltara");
    QPushButton b("Home");
    ui::set_style_class(&b, "Dorvex.Sidebar");
    // Sampled at the corner (2, 2), because the middle of the button may hit its text.
    EXPECT_EQ(painted_colour(&b, {2, 2}), "#1c2730");
    // Qt does not restyle a widget by itself when a property used in a selector changes, so
    // set_style_class() must bring that about; the new colour and bold font show that it did.
    ui::set_style_class(&b, "Dorvex.SidebarActive");
    EXPECT_EQ(ui::style_class(&b), "Dorvex.SidebarActive");
    EXPECT_EQ(painted_colour(&b, {2, 2}), "#2b3a45");
    EXPECT_TRUE(b.font().bold());
}

TEST(Theme, NamedLabelFontsAndTheRupeeSign) {
    ui::apply_app_theme(*qApp, "veltara");
    QLabel title("Invoices");
    ui::set_style_class(&title, "Dorvex.Topbar.Title");
    // Style sheet fonts are applied when a widget is polished, normally on first show. This label
    // is never shown, so it is polished by hand.
    title.ensurePolished();
    EXPECT_TRUE(title.font().bold());
    EXPECT_EQ(title.font().pointSizeF(), 18.0);
    EXPECT_EQ(title.palette().color(QPalette::WindowText).name(), "#1f2a33");
    EXPECT_FALSE(ui::ui_font_family().isEmpty());
    // 0x20B9 is the code point of the rupee sign; a font without it would show amounts with a
    // substitute glyph or a box.
    EXPECT_TRUE(QFontMetrics(ui::ui_font(10)).inFontUcs4(0x20B9));
}

TEST(Theme, MessageBoxButtonsShowTextAlone) {
    // A desktop whose platform theme puts icons on dialog buttons (as X11 desktops do).
    class IconsOnButtons : public QProxyStyle {
    public:
        using QProxyStyle::QProxyStyle;
        int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w,
                      QStyleHintReturn* ret) const override {
            // Only this one hint is forced on; the others go to the base style.
            if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
            return QProxyStyle::styleHint(hint, opt, w, ret);
        }
    };
    ui::apply_app_theme(*qApp, "veltara");
    // Set after the theme, so the theme has to hold against a style that asks for icons. The
    // application takes ownership of the proxy, and the proxy of the Fusion style, so neither is
    // deleted here.
    qApp->setStyle(new IconsOnButtons(QStyleFactory::create("Fusion")));
    QMessageBox box(QMessageBox::Information, "Saved", "Invoice saved.", QMessageBox::Ok);
    box.show();
    // Lets the box finish showing, so that its buttons have their final style.
    QApplication::processEvents();
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    // Asks the button's effective style, on behalf of the button box, which is the widget the hint
    // applies to. 0 means the proxy's 1 was overruled.
    EXPECT_EQ(ok->style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr,
                                     box.findChild<QDialogButtonBox*>()),
              0);
    // The text may hold an & marking the shortcut letter. It is removed from a copy, so the button
    // is unchanged.
    EXPECT_EQ(ok->text().remove('&'), "OK");
}

// A disabled entry must look disabled in every theme: its background and text stand apart from
// an enabled entry's (minty's light colour is nearly white and its text grey).
TEST(Theme, DisabledFieldsLookDisabledInEveryTheme) {
    for (const QString& theme : ui::theme_names()) {
        SCOPED_TRACE(theme.toStdString());
        ui::apply_app_theme(*qApp, theme);
        QWidget host;
        auto* lay = new QVBoxLayout(&host);
        // Both fields hold the same text and share one layout, so being enabled is the one
        // difference between them.
        auto* on = new QLineEdit("Rice", &host);
        auto* off = new QLineEdit("Rice", &host);
        off->setEnabled(false);
        lay->addWidget(on);
        lay->addWidget(off);
        host.resize(200, 80);
        host.show();
        QApplication::processEvents();
        const QImage a = on->grab().toImage(), b = off->grab().toImage();
        // Four pixels in from the right edge at half height: inside the border and clear of the
        // left-aligned text.
        const QColor bg_on = a.pixelColor(a.width() - 4, a.height() / 2), bg_off = b.pixelColor(b.width() - 4, b.height() / 2);
        // Adds up the differences of the three channels. White against #f5f5f5 gives 10 + 10 + 10
        // = 30, which just passes.
        const int distance = std::abs(bg_on.red() - bg_off.red()) + std::abs(bg_on.green() - bg_off.green()) +
                             std::abs(bg_on.blue() - bg_off.blue());
        EXPECT_GE(distance, 30) << bg_on.name().toStdString() << " vs " << bg_off.name().toStdString();
    }
}

// File dialogs draw their icons from an installed icon theme, not placeholder dots.
TEST(Theme, AnInstalledIconThemeServesTheFileDialogIcons) {
    ui::apply_app_theme(*qApp, "veltara");
    EXPECT_FALSE(QIcon::themeName().isEmpty());
    // hicolor is the bare fallback name used when no real icon theme is set, so it would not bring
    // the dialog's icons.
    EXPECT_NE(QIcon::themeName(), "hicolor");
    // fromTheme() gives a null icon for a name the theme lacks.
    for (const char* name : {"go-previous", "go-up", "folder-new", "folder"})
        EXPECT_FALSE(QIcon::fromTheme(QString::fromLatin1(name)).isNull()) << name;
}
