// The pieces every page is built from: header, cards, label-and-field rows, table style,
// placeholders, debounced calls, the loading pop-up, autocomplete lists and the phone prompt.
// Pages include ui/common/kit.h, which brings these with every other shared piece.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "ui/common/input_rules.h"
#include "ui/common/list_patterns.h"
#include "ui/common/message_box.h"
#include "ui/common/theme.h"

class QAbstractItemView;
class QTableWidget;
class QCompleter;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ui {

// Adds child to parent's box layout (creating a vertical one without margins when the parent
// has none) with the given outer padding, like packing a frame across its parent.
void pack(QWidget* parent, QWidget* child, const QMargins& padding = {}, int stretch = 0,
          Qt::Alignment alignment = {});

// Fills page with a frameless scroll area and returns the page-styled frame inside it, into
// which the page packs its header and cards. A page taller or wider than the content area
// then scrolls instead of pushing the window past the screen.
QFrame* scrolled_page(QWidget* page);

// A top bar with the title and, under it, the subtitle, packed across the page.
QFrame* page_header(QWidget* parent, const QString& title, const QString& subtitle);
// A white card packed across its parent. It has a vertical box layout with the given inner
// margin: add rows to card->layout(); kivo_field puts its grid into the card.
QFrame* kivo_card(QWidget* parent, int padding = 20);
// The body of a pop-up window: a card filling the dialog with a vertical box layout of the
// given inner margins, into which the pop-up adds its rows.
QFrame* popup_card(QDialog* dialog, const QMargins& margins = {20, 16, 20, 16});
// A primary button at the bottom right of a pop-up card (its layout's last row); the
// window's default button.
QPushButton* popup_button(QFrame* card, const QString& text, const char* name);
// A label (secondary colour) in grid cell (row, column) of parent and widget in the next
// column, stretched across it; the widget's column takes the spare width. Returns the label.
QLabel* kivo_field(QWidget* parent, const QString& label_text, QWidget* widget, int row, int column);
// A label showing text as plain text, with its object name.
QLabel* plain_label(QWidget* parent, const QString& text, const char* name);
// A plain-text label on a card (card background, no border) with its object name and font.
QLabel* card_label(QWidget* parent, const char* name, double points, bool bold,
                   const QString& style = QStringLiteral("Dorvex.Card"));
// A table of lines with the given headings: read-only, whole rows selected one at a time, no
// row numbers, each cell on one line (cut short with an ellipsis), in the table style.
QTableWidget* line_table(QWidget* parent, const char* name, const QStringList& headings);
// From now on every table is drawn with 10-point text, 38-pixel rows and bold headings.
void kivo_table_style();
// The same for one table at once.
void kivo_table_style(QAbstractItemView* view);

inline constexpr const char* PLACEHOLDER_COLOR = "#9AA7B2";
inline constexpr const char* TEXT_COLOR = "#1F2937";

// Grey placeholder text on a line edit or drop-down.
void add_placeholder(QWidget* widget, const QString& text);
// The widget's text; empty while the placeholder shows or when the text, trimmed, equals
// the placeholder; empty for a widget that has no text.
QString get_widget_text(const QWidget* widget);

// Per widget and key: cancels the pending call and schedules callback after delay_ms.
void debounce_call(QWidget* widget, const QString& key, int delay_ms, std::function<void()> callback);

// A modal "Please wait" pop-up with the message and a moving bar over the main window;
// a null pointer when it cannot be made.
QPointer<QDialog> show_loading(QWidget* parent, const QString& message = QStringLiteral("Please wait..."));
void close_loading(QPointer<QDialog> popup);

// A list of at most max_items values under widget (a line edit or an editable drop-down),
// exactly as wide as it and as high as its rows. Choosing a value (click or Return) puts it
// into the widget; Escape, or the widget losing the focus, hides the list. No values hides it.
// Pages call it from the field's textEdited signal with the matching names; keys typed while
// the list is open still reach the field.
void show_autocomplete_dropdown(QWidget* widget, const QStringList& values, int max_items = 8);
void hide_autocomplete_dropdown(QWidget* widget);
// The completer behind a widget's list, or nullptr before the first use.
QCompleter* autocomplete_of(QWidget* widget);

// Asks for a phone number; the trimmed text when "Send" was used with something typed,
// otherwise nullopt. It goes through the message presenter (ask_phone_number), so a test's
// RecordMessages answers it without a window.
std::optional<QString> prompt_phone_number(QWidget* parent, const QString& default_country_code = "91");
// The prompt's modal window itself ("Enter Phone Number"), as the default presenter shows it:
// the text typed when "Send" (or Return) closed it, nullopt for "Cancel" or Escape.
std::optional<QString> run_phone_prompt(QWidget* parent, const QString& default_country_code);

}  // namespace ui
