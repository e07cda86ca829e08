// The failure log app.log in the application-data folder: append-only, one record per
// failure, no levels.
//
// A record is an empty line, "[<local ISO 8601 time>] <context>", then the failure's kind
// and message ("db::Error: no such table: x") and the call stack where it was caught.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace app {

using CallStack = std::vector<std::string>;

// Local time as "2026-05-15T10:30:00.123456"; the fraction is left out when it is zero.
std::string format_log_timestamp(std::chrono::system_clock::time_point t);

// "<kind>: <message>" for an exception (kind demangled, such as "db::Error").
std::string describe_exception(const std::exception_ptr& e);

// The current thread's call stack, innermost frame first, leaving out this function and
// `skip` more frames (empty where unsupported).
CallStack capture_call_stack(int skip = 0);

// Appends one record to app.log, creating the folder when missing. The stack defaults to
// the caller's current call stack. Never throws: a log that cannot be written is skipped.
void _log_exception(const std::string& context, const std::exception_ptr& e,
                    const std::optional<CallStack>& stack = std::nullopt) noexcept;

// Sends the failures every layer records with platform::log_ignored_failure to app.log.
void install_failure_log();

}  // namespace app
