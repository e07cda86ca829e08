// Pre-GUI message box: MessageBoxW on Windows, a replaceable handler elsewhere.
#include "platform/system_message.h"

#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <QString>

#include "platform/win32/win32_services.h"
#endif

namespace platform {

namespace {

// Shows a text through the installed handler, or through the platform default while none is set.
// The handler is kept in a function-local static behind a mutex, and setting it and showing a
// message may happen on different threads.
void default_handler(const std::string& text, const std::string& caption) {
#ifdef _WIN32
    win32::message_box(QString::fromStdString(text).toStdWString(), QString::fromStdString(caption).toStdWString());
#else
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
#endif
}

std::mutex& handler_mutex() {
    static std::mutex m;
    return m;
}

SystemMessageHandler& handler_slot() {
    static SystemMessageHandler h;
    return h;
}

}  // namespace

void show_system_message(const std::string& text, const std::string& caption) {
    // Calling a copy outside the lock keeps other threads from waiting while a box is open, and
    // lets the handler install another one.
    SystemMessageHandler h;
    {
        std::lock_guard lock(handler_mutex());
        h = handler_slot();
    }
    try {
        if (h) h(text, caption);
        else default_handler(text, caption);
    } catch (...) {
        // Failure to show the box is ignored.
    }
}

SystemMessageHandler set_system_message_handler(SystemMessageHandler handler) {
    std::lock_guard lock(handler_mutex());
    // A moved-from std::function has an unspecified state, so the slot is assigned again before
    // the lock is released.
    SystemMessageHandler previous = std::move(handler_slot());
    handler_slot() = std::move(handler);
    return previous;
}

}  // namespace platform
