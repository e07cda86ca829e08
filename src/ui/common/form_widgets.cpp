// Named input widgets for the page forms.
#include "ui/common/form_widgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/common/theme.h"

namespace ui {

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

}  // namespace ui
