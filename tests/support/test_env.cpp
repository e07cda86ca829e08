// Temporary folders and environment for tests.
#include "support/test_env.h"

#include <cstdlib>
#include <random>

#include "db/db.h"

namespace test_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (;;) {
        path_ = fs::temp_directory_path() / ("quillmar-test-" + std::to_string(gen()));
        std::error_code ec;
        if (fs::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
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

fs::path TempAppData::app_dir() const { return dir_.path() / "Quillmar"; }

void DbTest::SetUp() { db::init_db(); }

void prepare_process_environment() {
    // Leaked on purpose: lives for the whole process; the folder goes with the OS temp cleanup.
    static TempDir* appdata = new TempDir();
    static TempDir* cwd = new TempDir();
    setenv("LOCALAPPDATA", appdata->path().c_str(), 1);
    std::error_code ec;
    fs::current_path(cwd->path(), ec);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

fs::path test_data(const std::string& name) { return fs::path(QUILLMAR_TEST_DATA) / name; }

}  // namespace test_support
