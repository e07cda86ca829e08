// The catch-all for events and callbacks, and its one report.
#include "app/error_policy.h"

#include "app/app_log.h"
#include "ui/common/message_box.h"

namespace app {

namespace {
bool& reporting() {
    static bool flag = false;  // event-loop thread only
    return flag;
}
}  // namespace

void report_callback_exception(const std::exception_ptr& e) noexcept {
    _log_exception("tk_callback", e);
    if (reporting()) return;
    reporting() = true;
    try {
        ui::show_error("Error", CALLBACK_FAILURE_MESSAGE);
    } catch (...) {
        // A failure to show the box is ignored.
    }
    reporting() = false;
}

QuillmarApplication::QuillmarApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuillmarApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_callback_exception(std::current_exception());
        return false;
    }
}

}  // namespace app
