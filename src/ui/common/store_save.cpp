// The page-side store write with its error box.
#include "ui/common/store_save.h"

#include <exception>

#include "ui/common/message_box.h"

namespace ui {

bool run_store_save(QWidget* parent, const QString& title, const QString& message_prefix,
                    const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        show_error(title, message_prefix + QString::fromUtf8(e.what()), parent);
        return false;
    }
}

}  // namespace ui
