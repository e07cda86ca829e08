// app.log record format and its never-failing writes.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "app/app_log.h"
#include "app_test_util.h"
#include "db/connection.h"
#include "support/test_env.h"

using namespace std::chrono;

// Each case adds its microseconds to the same base, so the expected strings differ only in seconds
// and fraction. The fraction is either absent or zero-padded to six digits, so 1 becomes .000001.
TEST(AppLog, TimestampIsLocalIsoWithMicrosecondsOnlyWhenNotZero) {
    // The expected strings are local times, so the zone is fixed: 1778821200 is 05:00 UTC, and
    // India's 5:30 lead makes it 10:30. tzset() makes the C library read the new TZ.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    const system_clock::time_point base{seconds(1778821200)};  // 2026-05-15 10:30:00 in India
    struct Case {
        microseconds extra;
        const char* expected;
    } cases[] = {
        {microseconds(0), "2026-05-15T10:30:00"},
        {microseconds(123456), "2026-05-15T10:30:00.123456"},
        {microseconds(1), "2026-05-15T10:30:00.000001"},
        {microseconds(59'999'999), "2026-05-15T10:30:59.999999"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::format_log_timestamp(base + c.extra), c.expected);
}

TEST(AppLog, RecordsAreAppendedInTheExactLayout) {
    test_support::TempAppData env;
    app::_log_exception("startup", std::make_exception_ptr(db::Error("no such table: invoices")));
    // The line break inside the message must reach the log unescaped, and the two given frames
    // must follow it in order.
    app::_log_exception("show(InvoiceForm)", std::make_exception_ptr(std::runtime_error("bad\nsecond line")),
                        app::CallStack{"frame one", "frame two"});
    const std::string text = app_test::log_text();

    // The lazy group lets the first record carry further lines after its message, while the second
    // record is pinned to the end of the file.
    const QRegularExpression record(
        R"(^\n\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?\] startup\ndb::Error: no such table: invoices\n)"
        R"((.*\n)*?)"
        R"(\n\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?\] show\(InvoiceForm\)\n)"
        R"(std::runtime_error: bad\nsecond line\nCall stack \(innermost first\):\n  frame one\n  frame two\n$)");
    EXPECT_TRUE(record.match(QString::fromStdString(text)).hasMatch()) << text;
}

TEST(AppLog, ExceptionsOfAnyKindAreDescribed) {
    EXPECT_EQ(app::describe_exception(std::make_exception_ptr(42)), "int: (no message)");
    EXPECT_EQ(app::describe_exception(std::make_exception_ptr(std::out_of_range("index 9"))),
              "std::out_of_range: index 9");
    // An empty exception_ptr must not be rethrown, so it needs an answer of its own.
    EXPECT_EQ(app::describe_exception(nullptr), "unknown failure");
}

TEST(AppLog, UnwritableLogIsSkippedSilently) {
    // A plain file takes the place of the data folder, so no log can be created beneath it.
    test_support::TempDir d;
    { std::ofstream(d.path() / "file") << "x"; }
    const char* old = std::getenv("LOCALAPPDATA");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("LOCALAPPDATA", (d.path() / "file").c_str(), 1);
    EXPECT_NO_THROW(app::_log_exception("tk_callback", std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_FALSE(std::filesystem::exists(utils::log_path()));
    setenv("LOCALAPPDATA", saved.c_str(), 1);
}
