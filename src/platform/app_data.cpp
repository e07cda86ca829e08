// Application-data folder lookup shared by the store and the preferences.
#include "platform/app_data.h"

#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include "platform/win32/win32_services.h"
#endif

namespace platform {

#ifndef _WIN32
namespace {
// Builds the per-user data path from environment variables; the Windows build leaves the lookup to
// the win32 layer. An unset variable reads as an empty string here, so unset and empty both fall
// through to the next candidate.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}
}  // namespace
#endif

std::string app_data_dir() {
#ifdef _WIN32
    return win32::utf8(win32::app_data_dir().wstring());
#else
    namespace fs = std::filesystem;
    fs::path base;
    if (std::string local = env("LOCALAPPDATA"); !local.empty()) {
        base = local;
    } else {
        if (std::string xdg = env("XDG_DATA_HOME"); !xdg.empty()) {
            base = xdg;
        } else {
            base = fs::path(env("HOME")) / ".local" / "share";
        }
    }
    // Only composes the path and creates nothing; XDG_DATA_HOME=/data gives /data/Quillmar.
    return (base / "Quillmar").string();
#endif
}

}  // namespace platform
