// The replaceable sink for failures that are ignored by design.
#include "platform/failure_log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Passes each ignored failure to the installed sink, or to standard error while none is set. The
// mutex and the sink live in function-local statics, built on first use, so a failure can be
// recorded even during static initialisation.
std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}
FailureSink& sink_slot() {
    static FailureSink s;
    return s;
}

void write_to_stderr(const std::string& context, const std::exception_ptr& failure) {
    std::string what = "unknown failure";
    if (failure) {
        // An exception_ptr can only be inspected by rethrowing it; a null pointer or a type
        // outside std::exception keeps the "unknown failure" text.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
    }
    std::fprintf(stderr, "[ignored failure] %s: %s\n", context.c_str(), what.c_str());
}

}  // namespace

FailureSink set_failure_sink(FailureSink sink) {
    std::lock_guard lock(sink_mutex());
    return std::exchange(sink_slot(), std::move(sink));
}

void log_ignored_failure(const std::string& context, const std::exception_ptr& failure) noexcept {
    try {
        // The sink runs from a copy, outside the lock, so it may log or replace the sink itself
        // without deadlocking.
        FailureSink sink;
        {
            std::lock_guard lock(sink_mutex());
            sink = sink_slot();
        }
        if (sink) sink(context, failure);
        else write_to_stderr(context, failure);
    } catch (...) {
        // Recording a failure never raises.
    }
}

void log_ignored_failure(const std::string& context) noexcept {
    log_ignored_failure(context, std::current_exception());
}

}  // namespace platform
