// The system asking the program to end (log-out, shut-down, kill, a closed terminal).
#pragma once

#include <functional>

class QObject;

namespace platform {

// From now on SIGTERM, SIGHUP and SIGINT no longer end the process at once: the first one
// calls on_request on context's thread, through its event loop, so the program can quit as
// it does when its window is closed. A second such signal ends the process at once (the
// system's default). The handler stays while context lives. Nothing happens on Windows.
void on_termination_request(QObject* context, std::function<void()> on_request);

}  // namespace platform
