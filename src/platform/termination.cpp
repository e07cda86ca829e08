// Termination signals turned into an event-loop call: the signal handler only writes one byte
// to a pipe (async-signal-safe); a socket notifier on the pipe's other end runs the request.
#include "platform/termination.h"

#include <QObject>
#include <QSocketNotifier>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

#ifndef _WIN32

namespace {

int wake_pipe[2] = {-1, -1};

extern "C" void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

bool open_wake_pipe() {
    if (wake_pipe[0] >= 0) return true;
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
        return false;
    }
    return true;
}

}  // namespace

void on_termination_request(QObject* context, std::function<void()> on_request) {
    if (!context || !open_wake_pipe()) return;
    auto* notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [on_request = std::move(on_request)] {
        char buffer[64];
        while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
        }
        if (on_request) on_request();
    });
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    // One-shot: the handler resets itself, so a second signal takes the default action.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
}

#else

void on_termination_request(QObject*, std::function<void()>) {}

#endif

}  // namespace platform
