// app.log records: timestamp, context, exception kind and message, call stack.
#include "app/app_log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <typeinfo>

#if defined(__GLIBC__) || defined(__APPLE__)
#define QUILLMAR_HAVE_BACKTRACE 1
#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#endif

#include "platform/failure_log.h"
#include "utils/paths.h"

namespace app {

namespace {

// Serves both exception type names and stack frame symbols. A name that cannot be demangled, such
// as plain "main", comes back unchanged.
std::string demangle(const char* name) {
#ifdef QUILLMAR_HAVE_BACKTRACE
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // __cxa_demangle allocates the result with malloc, so it is copied into a string and released
    // with free, not delete.
    if (status == 0 && out) {
        std::string s(out);
        std::free(out);
        return s;
    }
#endif
    return name;
}

// The type name of the exception currently being handled.
std::string current_exception_kind() {
#ifdef QUILLMAR_HAVE_BACKTRACE
    // The runtime knows this type only while a handler is active, so the call must come from
    // inside a catch block, as in describe_exception.
    if (const std::type_info* t = abi::__cxa_current_exception_type()) return demangle(t->name());
#endif
    return "exception";
}

#ifdef QUILLMAR_HAVE_BACKTRACE
// "binary(mangled+0x1f) [0x...]" -> "binary(demangled+0x1f) [0x...]".
std::string demangle_frame(const std::string& frame) {
    const auto open = frame.find('(');
    // The search starts at the parenthesis so that a '+' in the binary's path is not taken for the
    // offset.
    const auto plus = frame.find('+', open == std::string::npos ? 0 : open);
    // A frame such as "binary(+0x1f)" carries no symbol name and is kept as it is.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return frame;
    const std::string mangled = frame.substr(open + 1, plus - open - 1);
    return frame.substr(0, open + 1) + demangle(mangled.c_str()) + frame.substr(plus);
}
#endif

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string format_log_timestamp(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // The cast truncates toward zero, so a time 0.25 s before the epoch gives 0 s and -250000 µs;
    // the borrow below turns that into -1 s and 750000 µs.
    const auto secs = time_point_cast<seconds>(t);
    long long micros = duration_cast<microseconds>(t - secs).count();
    std::time_t tt = system_clock::to_time_t(secs);
    if (micros < 0) {  // before the epoch: borrow a second
        micros += 1000000;
        --tt;
    }
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &tt);
#else
    localtime_r(&tt, &tm);
#endif
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out(buf);
    if (micros != 0) {
        char frac[24];  // room for any long long, though micros is below 10^6
        std::snprintf(frac, sizeof frac, ".%06lld", micros);
        out += frac;
    }
    return out;
}

std::string describe_exception(const std::exception_ptr& e) {
    if (!e) return "unknown failure";
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it lets the handlers below
        // read its type and message.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return current_exception_kind() + ": " + ex.what();
    } catch (...) {
        return current_exception_kind() + ": (no message)";
    }
}

CallStack capture_call_stack(int skip) {
    CallStack out;
#ifdef QUILLMAR_HAVE_BACKTRACE
    void* frames[64];
    const int n = backtrace(frames, 64);
    // The strings live in the same block as the array, so one free releases everything.
    if (char** symbols = backtrace_symbols(frames, n)) {
        // Frame 0 is this function itself.
        for (int i = 1 + (skip > 0 ? skip : 0); i < n; ++i) out.push_back(demangle_frame(symbols[i]));
        std::free(symbols);
    }
#endif
    return out;
}

void _log_exception(const std::string& context, const std::exception_ptr& e,
                    const std::optional<CallStack>& stack) noexcept {
    try {
        // A stack passed in is used even when empty; start-up passes the worker's, since logging
        // happens later on another thread. The skip of 1 drops this function's own frame.
        const CallStack frames = stack ? *stack : capture_call_stack(1);
        std::string record = "\n[" + format_log_timestamp(std::chrono::system_clock::now()) + "] " + context + "\n";
        record += describe_exception(e) + "\n";
        if (!frames.empty()) {
            record += "Call stack (innermost first):\n";
            for (const auto& f : frames) record += "  " + f + "\n";
        }
        // Taken only once the record is complete, so threads wait just for the file work and their
        // records do not interleave.
        std::lock_guard lock(log_mutex());
        // With an error code a failed create does not throw; the open below then decides whether
        // anything is written.
        std::error_code ec;
        std::filesystem::create_directories(utils::APP_DATA_DIR(), ec);
        std::ofstream out(utils::log_path(), std::ios::binary | std::ios::app);
        if (!out) return;
        out << record;
    } catch (...) {
        // Logging never raises.
    }
}

void install_failure_log() {
    platform::set_failure_sink(
        [](const std::string& context, const std::exception_ptr& e) { _log_exception(context, e); });
}

}  // namespace app
