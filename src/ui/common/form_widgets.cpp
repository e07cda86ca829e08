// Named input widgets for the page forms.
#include "ui/common/form_widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <memory>

#include "ui/common/page_pieces.h"
#include "ui/common/strings.h"
#include "ui/common/theme.h"

namespace ui {

// Widgets are created under the given parent, which owns and deletes them. For autocomplete, each
// edit of a drop-down reads the names afresh, narrows them with matching_names(), optionally
// refills the box through set_items_keeping_text(), and then shows or hides the list.
QLineEdit* line_edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox* combo(QWidget* parent, const char* name, bool editable) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    if (editable) {
        // Return would otherwise add the typed text to the items.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setCompleter(nullptr);
    }
    return c;
}

QPushButton* button(QWidget* parent, const QString& text, const char* name, const QString& style) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!style.isEmpty()) set_style_class(b, style);
    return b;
}

void limit_width(QComboBox* box, int max_width) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    box->setMaximumWidth(max_width);
    box->view()->setTextElideMode(Qt::ElideRight);
    // The tooltip follows later changes only; text already shown at this call gets none until it
    // changes.
    QObject::connect(box, &QComboBox::currentTextChanged, box,
                     [box](const QString& text) { box->setToolTip(plain_tooltip(text)); });
}

// An empty typed text matches every name.
QStringList matching_names(const QStringList& names, const QString& typed) {
    QStringList out;
    for (const auto& n : names)
        if (n.contains(typed, Qt::CaseInsensitive)) out << n;
    return out;
}

void set_items_keeping_text(QComboBox* box, const QStringList& items) {
    QLineEdit* e = box->lineEdit();
    const QString text = box->currentText();
    const int cursor = e ? e->cursorPosition() : 0;
    // Blocked before clear(), since emptying and refilling would otherwise report index and text
    // changes nobody made.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    // Adding items to an empty box selects the first one, so the selection is removed before the
    // text is put back.
    box->setCurrentIndex(-1);
    box->setEditText(text);
    // Setting the text moves the cursor to the end; restoring it lets someone keep typing
    // mid-word.
    if (e) e->setCursorPosition(cursor);
}

void attach_autocomplete(QComboBox* box, std::function<QStringList()> names, AutocompleteOptions options) {
    QLineEdit* edit = box->lineEdit();
    // A drop-down that is not editable has no line edit and is left unchanged.
    if (!edit) return;
    // The completer the pick callback is connected to (the list's completer is made on first use).
    auto connected = std::make_shared<QPointer<QCompleter>>();
    QObject::connect(edit, &QLineEdit::textEdited, box, [box, names = std::move(names), options, connected] {
        const QString typed = get_widget_text(box).trimmed();
        if (typed.isEmpty()) {
            if (options.narrow_items) set_items_keeping_text(box, names());
            hide_autocomplete_dropdown(box);
            return;
        }
        const QStringList found = matching_names(names(), typed);
        if (options.narrow_items) set_items_keeping_text(box, found);
        show_autocomplete_dropdown(box, found);
        QCompleter* c = autocomplete_of(box);
        // Connecting on every edit would call on_pick several times for one pick, so each
        // completer is connected once.
        if (options.on_pick && c && *connected != c) {
            QObject::connect(c, qOverload<const QString&>(&QCompleter::activated), box, options.on_pick);
            *connected = c;
        }
    });
}

}  // namespace ui
