// Small constructors for the named input widgets the page forms are built from.
// The object name lets tests find each field the way a person would pick it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ui {

QLineEdit* line_edit(QWidget* parent, const char* name);
// An editable drop-down leaves matching to the autocomplete list, not inline completion.
QComboBox* combo(QWidget* parent, const char* name, bool editable);
QPushButton* button(QWidget* parent, const QString& text, const char* name, const QString& style = {});

// A drop-down whose width does not follow its longest item: at most max_width pixels, long
// text cut short in the field and the list, the shown text's full form in its tooltip.
void limit_width(QComboBox* box, int max_width);

// The names that contain typed (any case), in the order given.
QStringList matching_names(const QStringList& names, const QString& typed);
// Replaces a drop-down's items without changing what its field shows or emitting its signals.
void set_items_keeping_text(QComboBox* box, const QStringList& items);

struct AutocompleteOptions {
    // The drop-down's own items follow the matches too (all names again for empty text).
    bool narrow_items = false;
    // Called with the name picked from the autocomplete list.
    std::function<void(const QString&)> on_pick = {};
};
// Gives an editable drop-down its autocomplete list: every edit shows the names (read from
// names() at that moment) that contain the typed text, trimmed; an edit that leaves only
// blanks, or matches nothing, hides the list.
void attach_autocomplete(QComboBox* box, std::function<QStringList()> names, AutocompleteOptions options = {});

}  // namespace ui
