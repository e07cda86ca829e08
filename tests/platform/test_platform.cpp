// Operating-system services: single-instance lock, pre-GUI box, identity, default programs.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>
#include <fstream>

#include "platform/app_identity.h"
#include "platform/shell_open.h"
#include "platform/single_instance.h"
#include "platform/system_message.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

// Exercises the single-instance lock, the message box hook, the desktop identity and the opening
// of files and addresses. In the lock tests ok tells whether the program may run, while handle
// owns the lock and frees it when reset. Temporary folders keep the lock files away from the
// user's own data. Tests that change the environment or the message handler put back what they
// found before they end.
TEST(SingleInstance, SecondLockFailsWhileTheFirstIsHeld) {
    test_support::TempAppData env;
    auto first = platform::acquire_single_instance();
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(first.handle);
    EXPECT_TRUE(fs::exists(platform::single_instance_lock_path()));
    EXPECT_EQ(fs::path(platform::single_instance_lock_path()).parent_path(), env.app_dir());

    auto second = platform::acquire_single_instance();
    EXPECT_FALSE(second.ok);
    EXPECT_FALSE(second.handle);
    // The first copy keeps its lock.
    EXPECT_FALSE(platform::acquire_single_instance().ok);

    // Dropping the handle is what frees the lock, so the third attempt succeeds within the same
    // process.
    first.handle.reset();
    auto third = platform::acquire_single_instance();
    EXPECT_TRUE(third.ok);
    EXPECT_TRUE(third.handle);
}

TEST(SingleInstance, DifferentNamesDoNotCollide) {
    test_support::TempAppData env;
    // Both handles stay alive together, so the second success cannot come from the first lock
    // having been released.
    auto a = platform::acquire_single_instance("A");
    auto b = platform::acquire_single_instance("B");
    EXPECT_TRUE(a.ok && a.handle);
    EXPECT_TRUE(b.ok && b.handle);
}

TEST(SingleInstance, UncreatableLockRunsAsTheOnlyCopy) {
    test_support::TempDir d;
    std::ofstream(d.path() / "file") << "x";
    const char* old = std::getenv("LOCALAPPDATA");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    // The data folder is now a regular file, so nothing can be created beneath it.
    setenv("LOCALAPPDATA", (d.path() / "file").c_str(), 1);
    auto lock = platform::acquire_single_instance();
    EXPECT_TRUE(lock.ok);
    // No lock could be taken, so there is no handle, and callers must not take ok as proof of one.
    // The next attempt succeeds as well because nothing is held.
    EXPECT_FALSE(lock.handle);
    EXPECT_TRUE(platform::acquire_single_instance().ok);
    setenv("LOCALAPPDATA", saved.c_str(), 1);
}

TEST(SystemMessage, HandlerReceivesTextAndCaptionAndFailuresAreIgnored) {
    std::string text, caption;
    // The handler writes to locals by reference, so it has to be replaced before the test returns.
    auto previous = platform::set_system_message_handler([&](const std::string& t, const std::string& c) {
        text = t;
        caption = c;
    });
    platform::show_system_message("Quillmar is already running.", "Quillmar");
    EXPECT_EQ(text, "Quillmar is already running.");
    EXPECT_EQ(caption, "Quillmar");

    // Throws an int, which a catch for std::exception would let through.
    platform::set_system_message_handler([](const std::string&, const std::string&) { throw 1; });
    EXPECT_NO_THROW(platform::show_system_message("x", "y"));
    platform::set_system_message_handler(previous);
}

TEST(AppIdentity, SetsTheDesktopIdentity) {
    EXPECT_TRUE(platform::set_app_identity());
    EXPECT_EQ(QGuiApplication::desktopFileName(), "quillmar");
}

TEST(ShellOpen, RefusesMissingFilesAndNonWebAddresses) {
    test_support::TempDir d;
    EXPECT_FALSE(platform::open_file_with_default_program(""));
    EXPECT_FALSE(platform::open_file_with_default_program((d.path() / "missing.pdf").string()));
    EXPECT_FALSE(platform::open_file_with_default_program(d.path().string()));  // a folder
    // Covers an empty address, one without a scheme, schemes other than web ones, and https with
    // no host.
    for (const char* url : {"", "not a url", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x",
                            "https://"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(platform::open_url(url));
    }
}
