// Application-data folder lookup shared by the store and the preferences.
#include "platform/app_data.h"

#include <cstdlib>
#include <filesystem>

namespace platform {

namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}
}  // namespace

std::string app_data_dir() {
    namespace fs = std::filesystem;
    fs::path base;
    if (std::string local = env("LOCALAPPDATA"); !local.empty()) {
        base = local;
    } else {
#ifdef _WIN32
        base = fs::path(env("USERPROFILE")) / "AppData" / "Local";
#else
        if (std::string xdg = env("XDG_DATA_HOME"); !xdg.empty()) {
            base = xdg;
        } else {
            base = fs::path(env("HOME")) / ".local" / "share";
        }
#endif
    }
    return (base / "Quillmar").string();
}

}  // namespace platform
