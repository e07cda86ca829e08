// Executable location from the operating system, without needing a Qt application object.
#include "platform/executable.h"

#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

std::filesystem::path executable_dir() {
#ifdef _WIN32
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    if (n == 0 || n >= std::size(buf)) return {};
    return std::filesystem::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
#endif
}

}  // namespace platform
