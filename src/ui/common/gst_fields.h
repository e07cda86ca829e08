// GST fields of the forms: a drop-down of the states and union territories with their GST
// codes, tied to a GSTIN field so that a GSTIN's first two digits choose the state.
#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

namespace ui {

// A read-only drop-down named `name`: an empty first item (no state), then every state as
// "Maharashtra (27)", each carrying its code.
QComboBox* state_box(QWidget* parent, const char* name);
// The chosen state's code; empty for none.
QString state_code_of(const QComboBox* box);
// Chooses the state with this code; the empty item for an empty or unknown code.
void select_state(QComboBox* box, const QString& code);

// While the GSTIN field holds a GSTIN whose first two digits are a state code, the drop-down
// shows that state and cannot be changed; otherwise the state is chosen from the list.
void tie_state_to_gstin(QLineEdit* gstin, QComboBox* state);

// What is wrong with a typed GSTIN (utils::check_gstin); empty for a valid one or an empty field.
QString gstin_problem(const QString& typed);

}  // namespace ui
