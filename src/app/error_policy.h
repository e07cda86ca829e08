// What happens to an exception that escapes an event handler, a timer callback or a
// widget command: it is logged with the context "tk_callback" and reported once with
// "Something went wrong. Please restart the app."; the program keeps running.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <utility>

namespace app {

inline constexpr const char* CALLBACK_FAILURE_MESSAGE = "Something went wrong. Please restart the app.";

// Logs and reports one escaped exception. While a report box is open, further failures
// are logged but not shown, so one fault cannot stack up boxes. Never throws.
void report_callback_exception(const std::exception_ptr& e) noexcept;

// Wraps a callback (timer, queued call) so that an exception leaving it is reported.
template <typename F>
auto guarded(F f) {
    return [f = std::move(f)]() mutable {
        try {
            f();
        } catch (...) {
            report_callback_exception(std::current_exception());
        }
    };
}

// The program's application object: every event is delivered inside a catch-all.
class QuillmarApplication : public QApplication {
public:
    QuillmarApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace app
