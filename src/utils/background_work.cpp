// Owned worker threads: started, stopped on request and joined.
#include "utils/background_work.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace utils {

// Runs each task on a thread of its own and keeps that thread owned until it is joined. Starting a
// task also clears away workers that have finished, and stopping refuses new ones and waits for
// the rest. The mutex guards the list and the stopping flag, while finished is atomic because the
// worker sets it without the lock.
struct BackgroundWork::Worker {
    std::atomic<bool> finished{false};
    std::jthread thread;
};

BackgroundWork::BackgroundWork(FailureHandler on_failure)
    : on_failure_(std::make_shared<const FailureHandler>(std::move(on_failure))) {}

BackgroundWork::~BackgroundWork() { stop_and_join(); }

void BackgroundWork::reap_finished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->finished.load(std::memory_order_acquire)) {
            (*it)->thread.join();  // past its last statement: returns at once
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool BackgroundWork::start(const std::string& name, Task task) {
    std::lock_guard lock(mutex_);
    if (stopping_ || !task) return false;
    reap_finished();
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    try {
        // The raw pointer stays valid: moving the unique_ptr into the list does not move the
        // Worker, which is destroyed only after its thread has been joined.
        w->thread = std::jthread([w, name, task = std::move(task), on_failure = on_failure_](std::stop_token stop) {
            try {
                task(stop);
            } catch (const StopRequested&) {
            } catch (...) {
                // An exception leaving the thread function would end the program, so one thrown by
                // the handler itself is dropped.
                try {
                    if (*on_failure) (*on_failure)(name, std::current_exception());
                } catch (...) {
                }
            }
            w->finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    workers_.push_back(std::move(worker));
    return true;
}

void BackgroundWork::stop_and_join() noexcept {
    std::list<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Taking the list out lets the joins run without the mutex; a task that calls start or
        // stopping meanwhile would otherwise deadlock. A second call finds an empty list.
        workers.swap(workers_);
    }
    quit_.request_stop();
    // All are asked to stop before the first join, so they wind down side by side.
    for (auto& w : workers) w->thread.request_stop();
    for (auto& w : workers)
        if (w->thread.joinable()) w->thread.join();
}

bool BackgroundWork::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

std::size_t BackgroundWork::active() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& w : workers_)
        if (!w->finished.load(std::memory_order_acquire)) ++n;
    return n;
}

}  // namespace utils
