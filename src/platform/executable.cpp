// Executable location from the operating system, without needing a Qt application object.
#include "platform/executable.h"

#include <system_error>

#ifdef _WIN32
#include "platform/win32/win32_services.h"
#endif

namespace platform {

std::filesystem::path executable_dir() {
#ifdef _WIN32
    return win32::executable_dir();
#else
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
#endif
}

}  // namespace platform
