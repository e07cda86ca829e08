// Test environment: temporary application-data folders and a fresh database per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure_log.h"

namespace test_support {

// A new empty folder under the system's temporary folder, removed on destruction.
// A file's whole content (empty when it cannot be read).
std::string read_text_file(const std::filesystem::path& path);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points LOCALAPPDATA at a fresh temporary folder for the object's life, restoring the
// previous value afterwards.
class TempAppData {
public:
    TempAppData();
    ~TempAppData();
    const std::filesystem::path& root() const { return dir_.path(); }
    // root()/Quillmar, the application-data folder the program uses.
    std::filesystem::path app_dir() const;

private:
    TempDir dir_;
    std::string old_;
    bool had_old_ = false;
};

// Sets (or, without a value, unsets) an environment variable for the object's life,
// restoring the previous value afterwards.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::optional<std::string>& value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Fixture: fresh LOCALAPPDATA and an initialised database.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    TempAppData app_data_;
};

// Records what is logged through platform::log_ignored_failure while it lives, one
// "context | message" line per record, in place of the program's app.log.
class RecordedFailures {
public:
    RecordedFailures();
    ~RecordedFailures();
    RecordedFailures(const RecordedFailures&) = delete;
    RecordedFailures& operator=(const RecordedFailures&) = delete;
    std::vector<std::string> records() const;
    // Every record, each followed by a line break.
    std::string text() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    platform::FailureSink previous_;
};

// Held by the test mains for the life of the process: a temporary LOCALAPPDATA and working
// folder, both removed (after stepping out of the working folder) when the process ends.
// Declared before the application object, so it goes after it.
class ProcessEnvironment {
public:
    ProcessEnvironment();
    ~ProcessEnvironment();
    ProcessEnvironment(const ProcessEnvironment&) = delete;
    ProcessEnvironment& operator=(const ProcessEnvironment&) = delete;

private:
    TempDir appdata_;
    TempDir cwd_;
    std::filesystem::path previous_cwd_;
};

// Path of a file in tests/data.
std::filesystem::path test_data(const std::string& name);

}  // namespace test_support
