// Temporary folders and environment for tests.
#include "support/test_env.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "db/db.h"

namespace test_support {

namespace fs = std::filesystem;

// Opened in binary mode, so line ends come back exactly as stored. Inserting an empty or
// unreadable stream only marks the output stream as failed, and the result is then an empty
// string.
std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TempDir::TempDir() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    // create_directory returns true only when it made the folder itself, so a name that is already
    // taken leads to another draw and two objects do not share a folder.
    for (;;) {
        path_ = fs::temp_directory_path() / ("quillmar-test-" + std::to_string(gen()));
        std::error_code ec;
        if (fs::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

TempAppData::TempAppData() {
    if (const char* v = std::getenv("LOCALAPPDATA")) {
        old_ = v;
        had_old_ = true;
    }
    setenv("LOCALAPPDATA", dir_.path().c_str(), 1);
}

TempAppData::~TempAppData() {
    if (had_old_) setenv("LOCALAPPDATA", old_.c_str(), 1);
    else unsetenv("LOCALAPPDATA");
}

// Only the pointer to the name is kept, so the name must outlive the guard, as a string literal
// does. The old value is copied before the change, because setenv may invalidate what getenv
// returned.
EnvGuard::EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

EnvGuard::~EnvGuard() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
}

fs::path TempAppData::app_dir() const { return dir_.path() / "Quillmar"; }

// The app_data_ member is built before SetUp runs, so LOCALAPPDATA already points at the fresh
// folder when the database is initialised.
void DbTest::SetUp() { db::init_db(); }

struct RecordedFailures::State {
    std::mutex m;
    std::vector<std::string> records;
};

RecordedFailures::RecordedFailures() : state_(std::make_shared<State>()) {
    // The sink holds its own share of the state and not this object, so a copy of it that is still
    // running after the destructor writes to live memory.
    previous_ = platform::set_failure_sink([state = state_](const std::string& context, const std::exception_ptr& e) {
        std::string what = "unknown failure";
        try {
            // Rethrowing is the way to reach the message inside an exception_ptr. A null pointer,
            // or an exception not derived from std::exception, keeps "unknown failure".
            if (e) std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            what = ex.what();
        } catch (...) {
        }
        std::lock_guard lock(state->m);
        state->records.push_back(context + " | " + what);
    });
}

// Puts back the sink that was in place before, so nested recorders must end in the reverse order
// of their creation.
RecordedFailures::~RecordedFailures() { platform::set_failure_sink(std::move(previous_)); }

std::vector<std::string> RecordedFailures::records() const {
    std::lock_guard lock(state_->m);
    return state_->records;
}

std::string RecordedFailures::text() const {
    std::string out;
    for (const auto& r : records()) out += r + "\n";
    return out;
}

ProcessEnvironment::ProcessEnvironment() {
    setenv("LOCALAPPDATA", appdata_.path().c_str(), 1);
    std::error_code ec;
    previous_cwd_ = fs::current_path(ec);
    fs::current_path(cwd_.path(), ec);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The invoice preview's WebEngine runs here as the test user, often root, where Chromium's
    // sandbox cannot start.
    if (!std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // Every run sees the same locale and the shops' own time zone, whatever the machine's.
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
}

ProcessEnvironment::~ProcessEnvironment() {
    // Idle store connections may still hold files in the folder open.
    db::release_idle_connection();
    std::error_code ec;
    // This body runs before the TempDir members are destroyed, so the process has left the working
    // folder by the time it is removed. The previous folder is empty when it could not be read at
    // the start, and the system's temporary folder then takes its place.
    fs::current_path(previous_cwd_.empty() ? fs::temp_directory_path(ec) : previous_cwd_, ec);
    // The members remove both folders.
}

fs::path test_data(const std::string& name) { return fs::path(QUILLMAR_TEST_DATA) / name; }

}  // namespace test_support
