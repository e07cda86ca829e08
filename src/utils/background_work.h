// The owner of the program's background work: every worker thread is started here, sees a
// stop request, and is joined before its owner goes away (the main window, on quit).
//
// A task runs on its own thread and must touch no widget. It reports back to the GUI thread
// through a ReplyTo made on the GUI thread before the task starts: the call is queued to the
// event loop and dropped when the receiver has been deleted meanwhile. A task never blocks on
// the GUI thread (no blocking queued calls), since the GUI thread joins it on quit.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>

namespace utils {

// Thrown by work that noticed a stop request and ended early; the owner ignores it.
class StopRequested : public std::runtime_error {
public:
    StopRequested() : std::runtime_error("The work was stopped") {}
};

// Throws StopRequested when stop has been requested.
inline void throw_if_stopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw StopRequested();
}

class BackgroundWork {
public:
    using Task = std::function<void(std::stop_token)>;
    // Receives what escaped a task (other than StopRequested), on the task's thread.
    using FailureHandler = std::function<void(const std::string& name, std::exception_ptr)>;

    explicit BackgroundWork(FailureHandler on_failure = {});
    // Stops and joins every task.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs task on a new thread with that thread's stop token. False when the owner is
    // stopping (or no thread could be started): the task is then not run.
    bool start(const std::string& name, Task task);
    // Requests every task to stop and waits for all of them; later starts are refused.
    // Call it on the thread that owns the work (the GUI thread), never from a task.
    void stop_and_join() noexcept;
    bool stopping() const;
    // Stopped when stop_and_join begins: for work the GUI thread runs itself (a conversion in
    // a local event loop), so that it too ends when the program quits.
    std::stop_token stop_token() const { return quit_.get_token(); }
    // Tasks started and not yet finished.
    std::size_t active() const;

private:
    struct Worker;
    void reap_finished();  // with mutex_ held

    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Worker>> workers_;
    bool stopping_ = false;
    std::stop_source quit_;
    std::shared_ptr<const FailureHandler> on_failure_;
};

// A way back to a QObject on the GUI thread from a task. Make it on the GUI thread (where the
// receiver lives) and copy it into the task; calling it from any thread queues f(receiver) on
// the event loop, where it runs only if the receiver still exists.
template <typename T>
class ReplyTo {
public:
    explicit ReplyTo(T* receiver) : receiver_(receiver) {}

    template <typename F>
    void operator()(F&& f) const {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [receiver = receiver_, f = std::forward<F>(f)]() mutable {
                if (receiver) f(*receiver);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<T> receiver_;
};

template <typename T>
ReplyTo<T> reply_to(T* receiver) {
    return ReplyTo<T>(receiver);
}

}  // namespace utils
