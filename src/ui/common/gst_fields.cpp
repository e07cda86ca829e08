// State drop-downs and their tie to a GSTIN field.
#include "ui/common/gst_fields.h"

#include <QComboBox>
#include <QLineEdit>

#include "ui/common/strings.h"
#include "utils/gst_rules.h"

namespace ui {

// Fills a drop-down with an empty item followed by the GST states, and lets a GSTIN field drive
// it. Each item's data carries the state code, so choosing and reading go by code and not by
// label. Index 0 stands for "no state", and select_state falls back to it.
QComboBox* state_box(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItem(QString(), QString());
    for (const auto& st : utils::gst_states())
        box->addItem(q(utils::state_label(st.code)), q(st.code));
    box->setCurrentIndex(0);
    return box;
}

QString state_code_of(const QComboBox* box) { return box->currentData().toString(); }

void select_state(QComboBox* box, const QString& code) {
    const int i = code.isEmpty() ? 0 : box->findData(code);
    box->setCurrentIndex(i < 0 ? 0 : i);
}

void tie_state_to_gstin(QLineEdit* gstin, QComboBox* state) {
    const auto follow = [gstin, state] {
        const auto code = utils::gstin_state_code(s(gstin->text()));
        if (code && gstin->text().trimmed().size() >= 2) {
            select_state(state, q(*code));
            state->setEnabled(false);
        } else {
            state->setEnabled(true);
        }
    };
    // The drop-down is the connection's context object, so the connection ends when the drop-down
    // is destroyed.
    QObject::connect(gstin, &QLineEdit::textChanged, state, follow);
    // Runs once by hand because textChanged reports later edits only; a field that is already
    // filled locks its drop-down here.
    follow();
}

QString gstin_problem(const QString& typed) {
    if (typed.trimmed().isEmpty()) return {};
    return q(utils::check_gstin(s(typed)));
}

}  // namespace ui
