// Application-wide wheel filter for value fields (see wheel_guard.h).
#include "ui/common/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace ui {
namespace {

bool is_value_field(QObject* o) {
    return qobject_cast<QAbstractSpinBox*>(o) != nullptr || qobject_cast<QComboBox*>(o) != nullptr;
}

class WheelGuard final : public QObject {
public:
    explicit WheelGuard(QObject* parent) : QObject(parent) { setObjectName("quillmar_wheel_guard"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || !is_value_field(watched)) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Polish) {
            // Wheel focus would hand the field the focus just before the turn arrives, defeating the check below.
            if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
        } else if (event->type() == QEvent::Wheel && !w->hasFocus()) {
            // Filtered but not accepted: the application passes the turn on to the parent widgets.
            event->ignore();
            return true;
        }
        return false;
    }
};

}  // namespace

void install_wheel_guard(QApplication& app) {
    if (app.findChild<WheelGuard*>("quillmar_wheel_guard", Qt::FindDirectChildrenOnly)) return;
    app.installEventFilter(new WheelGuard(&app));
}

}  // namespace ui
