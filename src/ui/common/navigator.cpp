// Locating the main window from inside a page.
#include "ui/common/navigator.h"

#include <QWidget>

namespace ui {

Navigator::~Navigator() = default;

Navigator* find_navigator(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* n = dynamic_cast<Navigator*>(p)) return n;
    }
    return nullptr;
}

}  // namespace ui
