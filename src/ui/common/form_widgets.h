// Small constructors for the named input widgets the page forms are built from.
// The object name lets tests find each field the way a person would pick it.
#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ui {

QLineEdit* line_edit(QWidget* parent, const char* name);
// An editable drop-down leaves matching to the autocomplete list, not inline completion.
QComboBox* combo(QWidget* parent, const char* name, bool editable);
QPushButton* button(QWidget* parent, const QString& text, const char* name, const QString& style = {});

}  // namespace ui
