// Page header, cards, field rows, table style, placeholders, debounce, loading pop-up,
// autocomplete and the phone prompt.
#include "ui/common/page_pieces.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStringListModel>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/common/form_widgets.h"

namespace ui {

namespace {

// Builds the pieces pages are made of on top of Qt layouts: packed children, headers, cards, field
// rows, tables, pop-ups and autocomplete lists. Most layout work goes through pack() and
// kivo_field(), which look at the layout the parent already has and create one if there is none.
// Helpers that must find their earlier work keep it on the widget itself, as a property or a named
// direct child, so it goes away with the widget. Table styling can be applied to one view or,
// through an event filter on the application, to each table and tree as it is first polished. The
// phone prompt takes a detour through the message presenter, whose default version comes back here
// to open the dialog.
constexpr const char* PLACEHOLDER_PROP = "kivo_placeholder";
// Both the creation and the lookup of a completer use this object name, which tells it apart from
// other completers the widget may own.
constexpr const char* AUTOCOMPLETE_NAME = "kivo_autocomplete";
constexpr int TABLE_ROW_HEIGHT = 38;
constexpr int AUTOCOMPLETE_HIDE_MS = 100;

// Gives the parent's box layout, creating a vertical one without margins or spacing if it has no
// layout. A null result means another kind of layout is in place, and Qt does not accept a second
// one on the same widget.
QBoxLayout* box_layout_of(QWidget* parent) {
    if (auto* box = qobject_cast<QBoxLayout*>(parent->layout())) return box;
    if (parent->layout()) return nullptr;
    auto* v = new QVBoxLayout(parent);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    return v;
}

QGridLayout* new_grid(QWidget* owner) {
    auto* g = new QGridLayout(owner);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(0);
    return g;
}

QGridLayout* grid_of(QWidget* parent) {
    if (auto* g = qobject_cast<QGridLayout*>(parent->layout())) return g;
    if (!parent->layout()) return new_grid(parent);
    // The parent lays out in a box (a card does): the fields go into one grid container in it.
    const QString name = QStringLiteral("kivo_fields");
    // The search covers direct children alone, so the field container of a card nested inside this
    // parent is not mistaken for its own.
    if (auto* holder = parent->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        return qobject_cast<QGridLayout*>(holder->layout());
    auto* holder = new QWidget(parent);
    holder->setObjectName(name);
    QGridLayout* g = new_grid(holder);
    // The container takes its place in the box on the first field. Later fields join it there,
    // even if other children were packed below it in the meantime.
    pack(parent, holder);
    return g;
}

QLineEdit* line_edit_of(QWidget* w) {
    if (auto* le = qobject_cast<QLineEdit*>(w)) return le;
    // A drop-down that is not editable has no line edit, so this is null and callers must check
    // for it.
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->lineEdit();
    return nullptr;
}

// Under a style sheet, fonts set on a view or header do not reach their viewports, which
// are what they paint on; so the viewports get the font too.
void set_view_font(QAbstractScrollArea* area, const QFont& font) {
    area->setFont(font);
    area->viewport()->setFont(font);
}

void style_table(QAbstractItemView* view) {
    set_view_font(view, ui_font(10));
    if (auto* table = qobject_cast<QTableView*>(view)) {
        // The minimum is raised along with the default, so that fitting rows to their contents
        // cannot make them lower than 38 pixels.
        table->verticalHeader()->setMinimumSectionSize(TABLE_ROW_HEIGHT);
        table->verticalHeader()->setDefaultSectionSize(TABLE_ROW_HEIGHT);
        set_view_font(table->horizontalHeader(), ui_font(10, true));
    } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
        // Lets the tree measure one row and use that height for the rest, which holds when every
        // item has the same height, as the rule below gives them.
        tree->setUniformRowHeights(true);
        set_view_font(tree->header(), ui_font(10, true));
        // A tree has no vertical header to take a row height, so a style rule sets it. A tree that
        // has its own style sheet keeps that instead.
        if (tree->styleSheet().isEmpty())
            tree->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(TABLE_ROW_HEIGHT));
    }
}

// Styles every table when it is first polished, once kivo_table_style() has been called.
class TableStyler : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends this event once a widget is fully built and before it is first shown. The
        // view's real type is known by then, but a font the page gave the table earlier is
        // replaced here.
        if (event->type() == QEvent::Polish) {
            auto* view = qobject_cast<QAbstractItemView*>(watched);
            // Calendar pop-ups and drop-down lists keep their own compact rows.
            if (view && (qobject_cast<QTableView*>(view) || qobject_cast<QTreeView*>(view)) &&
                !qobject_cast<QCalendarWidget*>(view->parentWidget()) && !view->property("kivo_styled").toBool()) {
                // The mark is set before styling, so a further Polish event that arrives during or
                // after it finds the view done and does not style it again.
                view->setProperty("kivo_styled", true);
                style_table(view);
            }
        }
        // The filter just watches; returning false lets the event go on to its widget.
        return false;
    }
};

// Hides a widget's autocomplete list shortly after the widget loses the focus to anything
// but the list itself, so a click in the list still counts.
class AutocompleteFocusWatch : public QObject {
public:
    AutocompleteFocusWatch(QCompleter* completer, QObject* parent) : QObject(parent), completer_(completer) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            QPointer<QCompleter> c = completer_;
            // The delay lets a click in the list be delivered before the list disappears. The
            // timer is tied to this object, and the completer is held by a guarded pointer, so
            // either may be destroyed while it is pending.
            QTimer::singleShot(AUTOCOMPLETE_HIDE_MS, this, [c] {
                if (c && c->popup()) c->popup()->hide();
            });
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape closes the list without a delay, and the key still reaches the widget
            // afterwards.
            if (completer_ && completer_->popup()) completer_->popup()->hide();
        }
        return false;
    }

private:
    QPointer<QCompleter> completer_;
};

// Returns the widget's single completer, building it on the first call. It belongs to the widget
// the page passed, but works on the line edit, which for an editable drop-down is a different
// object.
QCompleter* ensure_completer(QWidget* widget, QLineEdit* edit) {
    if (auto* c = widget->findChild<QCompleter*>(AUTOCOMPLETE_NAME, Qt::FindDirectChildrenOnly)) return c;
    auto* c = new QCompleter(widget);
    c->setObjectName(AUTOCOMPLETE_NAME);
    c->setModel(new QStringListModel(c));
    // The caller has already picked the values, so the list shows them as given and does not match
    // them against the typed text again.
    c->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    // Attached with setWidget and not with QLineEdit::setCompleter, so typing does not open the
    // list by itself; show_autocomplete_dropdown decides when it appears. It also means that
    // putting the chosen text into the field is left to the connection below.
    c->setWidget(edit);
    QPointer<QLineEdit> target = edit;
    QObject::connect(c, QOverload<const QString&>::of(&QCompleter::activated), edit, [c, target](const QString& v) {
        if (!target) return;
        target->setText(v);
        // Hidden after setText, because the text change signal may run a page's handler that opens
        // the list again.
        c->popup()->hide();
        target->setFocus();
        target->setCursorPosition(static_cast<int>(target->text().size()));
    });
    // The watch is a child of the completer, so both go away together and Qt drops the filter with
    // them.
    auto* watch = new AutocompleteFocusWatch(c, c);
    edit->installEventFilter(watch);
    // An editable drop-down takes the focus itself and hands focus events to its line edit
    // directly, past any filter on the edit: watch the drop-down too.
    if (widget != edit) widget->installEventFilter(watch);
    return c;
}

}  // namespace

// Adds the child at the end of the parent's layout, inside a small layout of its own. That inner
// layout carries the padding, since Qt's box layouts have one spacing for all their items and no
// margins per item.
void pack(QWidget* parent, QWidget* child, const QMargins& padding, int stretch, Qt::Alignment alignment) {
    if (!parent || !child) return;
    if (child->parentWidget() != parent) child->setParent(parent);
    QBoxLayout* box = box_layout_of(parent);
    if (!box) {
        if (auto* grid = qobject_cast<QGridLayout*>(parent->layout())) {
            auto* cell = new QVBoxLayout;
            cell->setContentsMargins(padding);
            cell->addWidget(child, 0, alignment);
            // In a grid the child gets a new row across the full width: with 4 rows and 3 columns
            // it goes into row 4 and spans 3 columns. The stretch factor is not used here.
            grid->addLayout(cell, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
        }
        return;
    }
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(padding);
    cell->setSpacing(0);
    cell->addWidget(child, 0, alignment);
    // The stretch belongs to the cell in the outer box, so it shares out the parent's spare room,
    // while the alignment places the child within its cell.
    box->addLayout(cell, stretch);
}

QFrame* scrolled_page(QWidget* page) {
    auto* outer = qobject_cast<QBoxLayout*>(page->layout());
    if (!outer) {
        // A widget accepts a new layout only after the old one is gone. Deleting is harmless when
        // there was none.
        delete page->layout();
        outer = new QVBoxLayout(page);
    }
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("page_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's size, so its contents use the full page width and scroll
    // bars appear when they need more room than there is.
    scroll->setWidgetResizable(true);
    set_style_class(scroll, QStringLiteral("Dorvex.Main"));
    // The scroll area, its viewport and the body are separate widgets, each with its own
    // background, so each gets the class.
    set_style_class(scroll->viewport(), QStringLiteral("Dorvex.Main"));
    auto* body = new QFrame;
    body->setObjectName(QStringLiteral("page_body"));
    set_style_class(body, QStringLiteral("Dorvex.Main"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The scroll area takes ownership of the body, which is why it was created without a parent.
    // Qt asks for the body's layout to be set before this call.
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // Callers must add their content to the returned body and not to the page, or it would land
    // outside the scrolled part.
    return body;
}

QFrame* page_header(QWidget* parent, const QString& title, const QString& subtitle) {
    auto* bar = new QFrame(parent);
    set_style_class(bar, QStringLiteral("Dorvex.Topbar"));
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(2);
    auto* t = new QLabel(title, bar);
    t->setTextFormat(Qt::PlainText);
    set_style_class(t, QStringLiteral("Dorvex.Topbar.Title"));
    auto* s = new QLabel(subtitle, bar);
    s->setTextFormat(Qt::PlainText);
    set_style_class(s, QStringLiteral("Dorvex.Topbar.Subtitle"));
    col->addWidget(t, 0, Qt::AlignLeft);
    col->addWidget(s, 0, Qt::AlignLeft);
    // Leaves 10 pixels below the bar. A card has no space above it, so in a column without spacing
    // the first card starts 10 pixels under the header.
    pack(parent, bar, QMargins(20, 20, 20, 10));
    return bar;
}

QFrame* kivo_card(QWidget* parent, int padding) {
    auto* card = new QFrame(parent);
    set_style_class(card, QStringLiteral("Dorvex.Card"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(padding, padding, padding, padding);
    col->setSpacing(0);
    // With nothing above and 16 pixels below, cards packed one after another are 16 pixels apart
    // and line up with the header at 20 pixels from each side.
    pack(parent, card, QMargins(20, 0, 20, 16));
    return card;
}

// The dialog must not have a layout yet, because Qt would refuse the one made here. Returns the
// card, whose column takes the dialog's content.
QFrame* popup_card(QDialog* dialog, const QMargins& margins) {
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(dialog);
    set_style_class(card, QStringLiteral("Dorvex.Card"));
    outer->addWidget(card);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(margins);
    return card;
}

// Adds the button as a new row at the end of the card, so it should be called after the content is
// in place. The click is left for the caller to connect.
QPushButton* popup_button(QFrame* card, const QString& text, const char* name) {
    auto* row = new QHBoxLayout;
    // The stretch in front pushes the button to the right edge.
    row->addStretch(1);
    auto* b = button(card, text, name, QStringLiteral("primary"));
    // Pressing Enter in the dialog then triggers this button.
    b->setDefault(true);
    b->setMinimumWidth(110);
    row->addWidget(b);
    if (auto* v = qobject_cast<QBoxLayout*>(card->layout())) v->addLayout(row);
    return b;
}

QLabel* plain_label(QWidget* parent, const QString& text, const char* name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* card_label(QWidget* parent, const char* name, double points, bool bold, const QString& style) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    // The font first: a style class given before it would restore the old font on re-polish.
    l->setFont(ui_font(points, bold));
    set_style_class(l, style);
    return l;
}

QTableWidget* line_table(QWidget* parent, const char* name, const QStringList& headings) {
    // The column count comes from the headings and has to be set before them, since labels are
    // applied to existing columns.
    auto* t = new QTableWidget(0, static_cast<int>(headings.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(headings);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    // Without wrapping, and with the elide mode below, a long text stays on one line and ends in
    // dots instead of making its row higher.
    t->setWordWrap(false);
    t->setTextElideMode(Qt::ElideRight);
    kivo_table_style(t);
    return t;
}

// Each field takes two grid columns, the label in column and the widget in the next. Two fields
// side by side therefore need columns 0 and 2; they fill columns 0 to 3, and the spare width goes
// to columns 1 and 3.
QLabel* kivo_field(QWidget* parent, const QString& label_text, QWidget* widget, int row, int column) {
    QGridLayout* grid = grid_of(parent);
    // In a card the grid sits in the inner container and not in the card, and the label and widget
    // must be children of the widget that owns the grid.
    QWidget* owner = grid->parentWidget() ? grid->parentWidget() : parent;
    auto* label = new QLabel(label_text, owner);
    set_style_class(label, QStringLiteral("secondary"));
    auto* lcell = new QHBoxLayout;
    lcell->setContentsMargins(0, 8, 8, 8);
    lcell->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addLayout(lcell, row, column);
    if (widget) {
        widget->setParent(owner);
        auto* wcell = new QHBoxLayout;
        wcell->setContentsMargins(0, 8, 20, 8);
        wcell->addWidget(widget, 1);
        grid->addLayout(wcell, row, column + 1);
        grid->setColumnStretch(column + 1, 1);
    }
    return label;
}

void kivo_table_style() {
    static TableStyler* styler = nullptr;
    // Installed once, however often this is called. Before the application object exists nothing
    // is stored, so a later call can still install it.
    if (styler || !qApp) return;
    styler = new TableStyler(qApp);
    qApp->installEventFilter(styler);
}

void kivo_table_style(QAbstractItemView* view) {
    if (view) style_table(view);
}

// Empties the widget as well as setting the hint, so it must be called before a value is filled
// in. The hint is also kept as a property for get_widget_text.
void add_placeholder(QWidget* widget, const QString& text) {
    if (!widget) return;
    widget->setProperty(PLACEHOLDER_PROP, text);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(PLACEHOLDER_COLOR));
    widget->setPalette(pal);
    if (auto* le = qobject_cast<QLineEdit*>(widget)) {
        le->clear();
        le->setPlaceholderText(text);
    } else if (auto* cb = qobject_cast<QComboBox*>(widget)) {
        if (cb->isEditable() && cb->lineEdit()) {
            // The inner line edit is what paints the hint in an editable drop-down, so it needs
            // the hint colour too.
            cb->lineEdit()->setPalette(pal);
            cb->lineEdit()->clear();
            cb->lineEdit()->setPlaceholderText(text);
        } else {
            cb->setPlaceholderText(text);
            // A drop-down that is not editable shows its hint while no entry is selected.
            cb->setCurrentIndex(-1);
        }
    } else if (auto* te = qobject_cast<QTextEdit*>(widget)) {
        te->clear();
        te->setPlaceholderText(text);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(widget)) {
        pe->clear();
        pe->setPlaceholderText(text);
    }
}

// Reads the text of any of the handled widget kinds and gives an empty string for null or another
// kind. A spin box's text includes its prefix and suffix.
QString get_widget_text(const QWidget* widget) {
    if (!widget) return {};
    QString text;
    if (auto* le = qobject_cast<const QLineEdit*>(widget))
        text = le->text();
    else if (auto* cb = qobject_cast<const QComboBox*>(widget))
        text = cb->currentText();
    else if (auto* te = qobject_cast<const QTextEdit*>(widget))
        text = te->toPlainText();
    else if (auto* pe = qobject_cast<const QPlainTextEdit*>(widget))
        text = pe->toPlainText();
    else if (auto* sb = qobject_cast<const QAbstractSpinBox*>(widget))
        text = sb->text();
    else if (auto* lb = qobject_cast<const QLabel*>(widget))
        text = lb->text();
    else
        return {};
    const QString placeholder = widget->property(PLACEHOLDER_PROP).toString();
    // Text equal to the hint counts as no input, ignoring spaces at the ends. Other text is
    // returned untrimmed.
    if (!placeholder.isEmpty() && text.trimmed() == placeholder.trimmed()) return {};
    return text;
}

void debounce_call(QWidget* widget, const QString& key, int delay_ms, std::function<void()> callback) {
    if (!widget || !callback) return;
    // Timers need an application object, so without one the callback runs at once and its
    // exceptions are dropped.
    if (!QCoreApplication::instance()) {
        try {
            callback();
        } catch (...) {
        }
        return;
    }
    const QString name = QStringLiteral("kivo_debounce:") + key;
    // One timer per widget and key, found again by name, so different keys on the same widget wait
    // independently.
    auto* timer = widget->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(widget);
        timer->setObjectName(name);
        timer->setSingleShot(true);
    }
    // The newest callback replaces the pending one.
    timer->disconnect();
    QObject::connect(timer, &QTimer::timeout, widget, std::move(callback));
    // Starting again resets the wait. With a delay of 300 ms and calls at 0, 100 and 200 ms, the
    // last callback runs once, at about 500 ms. The timer is the widget's child, so destroying the
    // widget cancels the call.
    timer->start(delay_ms);
}

QPointer<QDialog> show_loading(QWidget* parent, const QString& message) {
    QWidget* main = parent ? parent->window() : QApplication::activeWindow();
    // Custom hints with just a title leave out the close button, so the pop-up stays until
    // close_loading is called.
    auto* popup = new QDialog(main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowStaysOnTopHint);
    // The dialog deletes itself after closing. That is why callers get a QPointer, which turns
    // null by itself, and not a plain pointer.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowTitle(QStringLiteral("Please wait"));
    popup->setWindowModality(Qt::ApplicationModal);
    auto* col = new QVBoxLayout(popup);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto* label = new QLabel(message, popup);
    label->setFont(ui_font(10, true));
    col->addWidget(label);
    auto* bar = new QProgressBar(popup);
    bar->setObjectName(QStringLiteral("loading_bar"));
    // An empty range makes the bar show a moving busy state instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(240);
    set_style_class(bar, QStringLiteral("info"));
    col->addWidget(bar);
    popup->adjustSize();
    // The least width of 272 is the 240 pixel bar plus the 16 pixel margin on each side.
    QSize size = popup->sizeHint().expandedTo(QSize(272, 80));
    if (!size.isValid()) size = QSize(320, 120);
    popup->setFixedSize(size);
    QRect over;
    // A window that has no real size yet gives no useful centre, so the primary screen is used
    // instead.
    if (main && main->width() > 1 && main->height() > 1)
        over = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    // A 272 x 80 pop-up over a window centred at (500, 400) is moved to (364, 360).
    if (over.isValid()) popup->move(over.center() - QPoint(size.width() / 2, size.height() / 2));
    popup->show();
    popup->raise();
    // Callers go on with blocking work: let the pop-up paint first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return popup;
}

void close_loading(QPointer<QDialog> popup) {
    // Null when the pop-up has already been deleted, in which case there is nothing to close.
    if (!popup) return;
    if (auto* bar = popup->findChild<QProgressBar*>(QStringLiteral("loading_bar"))) bar->setRange(0, 1);
    popup->close();
}

void show_autocomplete_dropdown(QWidget* widget, const QStringList& values, int max_items) {
    if (!widget) return;
    QLineEdit* edit = line_edit_of(widget);
    if (!edit) return;
    if (values.isEmpty()) {
        hide_autocomplete_dropdown(widget);
        return;
    }
    QCompleter* c = ensure_completer(widget, edit);
    // Limits the list to max_items but keeps at least one row: 12 values with a limit of 8 give 8
    // rows, and a limit of 0 gives 1. Values beyond that are left out and cannot be scrolled to.
    const int rows = static_cast<int>(std::min<qsizetype>(values.size(), std::max(1, max_items)));
    // The cast relies on ensure_completer, which gives its completer a string list model. The
    // model is refilled in place on each call.
    static_cast<QStringListModel*>(c->model())->setStringList(values.mid(0, rows));
    c->setMaxVisibleItems(rows);
    // Opens the list and lets QCompleter place it. The position and size below must be set
    // afterwards, or this call would overwrite them.
    c->complete(edit->rect());
    if (QAbstractItemView* popup = c->popup()) {
        popup->move(edit->mapToGlobal(QPoint(0, edit->height())));
        // Exactly as high as its rows: QCompleter adds a little slack we do not want.
        const int row_h = popup->sizeHintForRow(0);
        if (row_h > 0) {
            // The frame takes its width at the top and at the bottom: 8 rows of 20 pixels with a 1
            // pixel frame make 162.
            const int frame = 2 * popup->frameWidth();
            popup->setFixedHeight(row_h * rows + frame);
        }
        popup->setFixedWidth(edit->width());
        popup->raise();
    }
}

void hide_autocomplete_dropdown(QWidget* widget) {
    if (!widget) return;
    if (QCompleter* c = autocomplete_of(widget)) {
        if (c->popup()) c->popup()->hide();
    }
}

// Finds the completer on the same widget that was given to show_autocomplete_dropdown; for a
// drop-down that is the drop-down, not its line edit. Null until a list has been shown for it.
QCompleter* autocomplete_of(QWidget* widget) {
    return widget ? widget->findChild<QCompleter*>(AUTOCOMPLETE_NAME, Qt::FindDirectChildrenOnly) : nullptr;
}

std::optional<QString> prompt_phone_number(QWidget* parent, const QString& default_country_code) {
    // Goes through the presenter instead of opening the dialog, so a recording presenter can
    // answer without blocking.
    return ask_phone_number(default_country_code, parent);
}

// Opens the dialog and waits for it. The presenter calls this; pages use prompt_phone_number,
// which also trims the number and treats a blank one as a cancel.
std::optional<QString> run_phone_prompt(QWidget* parent, const QString& default_country_code) {
    QDialog dlg(parent ? parent->window() : QApplication::activeWindow());
    dlg.setWindowTitle(QStringLiteral("Enter Phone Number"));
    dlg.setFixedSize(360, 180);
    dlg.setModal(true);
    auto* col = new QVBoxLayout(&dlg);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    auto* head = new QLabel(QStringLiteral("Customer phone number not found."), &dlg);
    head->setFont(ui_font(10, true));
    auto* hint = new QLabel(QStringLiteral("Enter number with country code (default %1).").arg(default_country_code),
                            &dlg);
    set_style_class(hint, QStringLiteral("secondary"));
    auto* entry = new QLineEdit(&dlg);
    entry->setObjectName(QStringLiteral("phone_entry"));
    // Room for 28 digits in the current font, so the field's width follows the font size.
    entry->setMinimumWidth(entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 28);
    col->addWidget(head);
    col->addWidget(hint);
    col->addWidget(entry, 0, Qt::AlignLeft);
    col->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* send = new QPushButton(QStringLiteral("Send"), &dlg);
    set_style_class(send, QStringLiteral("primary"));
    send->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dlg);
    set_style_class(cancel, QStringLiteral("secondary"));
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    col->addLayout(buttons);
    QObject::connect(send, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(entry, &QLineEdit::returnPressed, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    entry->setFocus();
    // Cancel, Escape and closing the window all end up here without a number.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // The text is copied into the result before the dialog, and the field with it, is destroyed.
    // It may be empty, since Send does not check it.
    return entry->text();
}

}  // namespace ui
