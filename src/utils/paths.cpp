// File locations: application data, preferences, resources.
#include "utils/paths.h"

#include <mutex>
#include <system_error>

#include "platform/app_data.h"
#include "platform/executable.h"

namespace utils {

namespace fs = std::filesystem;

fs::path APP_DATA_DIR() { return fs::path(platform::app_data_dir()); }

fs::path settings_path() { return APP_DATA_DIR() / "settings.json"; }

// If the working directory cannot be determined, for instance because it was deleted, the result
// is a bare relative name instead of an exception.
fs::path legacy_settings_path() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return fs::path("settings.json");
    return cwd / "settings.json";
}

fs::path log_path() { return APP_DATA_DIR() / "app.log"; }

fs::path resource_dir() {
    std::error_code ec;
    const fs::path exe = platform::executable_dir();
    if (!exe.empty()) {
        // Installed as <prefix>/bin/quillmar with resources in <prefix>/share/quillmar.
        fs::path installed = exe.parent_path() / QUILLMAR_INSTALL_RESOURCES;
        // With the executable in /usr/bin, parent_path() is /usr, so this tests
        // /usr/share/quillmar. A failed check counts as "not a directory" and the search goes on.
        if (fs::is_directory(installed, ec)) return installed;
        // Resources unpacked beside the executable (a portable folder).
        if (fs::is_directory(exe / "assets", ec) || fs::is_directory(exe / "templates", ec)) return exe;
    }
    fs::path source = QUILLMAR_SOURCE_RESOURCES;
    if (fs::is_directory(source, ec)) return source;
    // Nothing matched: this path is unchecked, and empty when the executable's folder is unknown.
    return exe;
}

fs::path resource_path(std::initializer_list<std::string_view> parts) {
    fs::path p = resource_dir();
    // Parts must be relative, because /= with an absolute path discards everything joined so far.
    for (std::string_view part : parts) p /= fs::path(std::string(part));
    return p;
}

namespace {
std::mutex packaged_override_mutex;
std::optional<fs::path> packaged_override;
}  // namespace

fs::path packaged_settings_path() {
    {
        // The override is copied out under the lock, which is released before resource_path()
        // touches the disk.
        std::lock_guard lock(packaged_override_mutex);
        if (packaged_override) return *packaged_override;
    }
    return resource_path({"settings.json"});
}

void set_packaged_settings_path_for_tests(const std::optional<fs::path>& path) {
    std::lock_guard lock(packaged_override_mutex);
    packaged_override = path;
}

}  // namespace utils
