// Failures the program deliberately goes on after (migration fix-ups, start-up duties,
// actions run after a commit) are still recorded, with their context, so they leave a trace.
//
// Every layer reports through log_ignored_failure; the program's entry installs a sink that
// appends to app.log. Until a sink is installed a record goes to standard error.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace platform {

using FailureSink = std::function<void(const std::string& context, const std::exception_ptr& failure)>;

// Installs the sink (an empty one restores standard error); returns the previous sink.
FailureSink set_failure_sink(FailureSink sink);

// Records the failure with what the program was doing ("migration: recalc_remaining_qty").
// Never throws; called inside a catch block, the overload without a failure records the one
// being handled.
void log_ignored_failure(const std::string& context, const std::exception_ptr& failure) noexcept;
void log_ignored_failure(const std::string& context) noexcept;

}  // namespace platform
