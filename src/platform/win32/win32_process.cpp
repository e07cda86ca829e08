// Process-wide Win32 services: the single-instance mutex, the application-data and
// executable folders, the application identity and the pre-GUI message box.
#include "platform/win32/win32_services.h"

#include <windows.h>
#include <shobjidl.h>

#include <vector>

namespace platform::win32 {

// Wraps process-wide Win32 calls, turning their error conventions into states, empty values or
// booleans. The mutex is created without being owned, because the existence of its name is what
// marks a running copy. CreateMutexW returns a valid handle even when the name exists, so the last
// error is cleared before the call and read directly after it. That second handle is closed at
// once, or it would keep the name alive after the first copy ended.
NamedMutex::NamedMutex(const std::wstring& name) {
    SetLastError(0);
    HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD err = GetLastError();
    if (!h) {
        error_ = err;
        state_ = State::Unavailable;
        return;
    }
    if (err == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        state_ = State::HeldElsewhere;
        return;
    }
    handle_ = h;
    state_ = State::Held;
}

NamedMutex::~NamedMutex() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

namespace {
std::wstring environment(const wchar_t* name) {
    // The sizing call counts the terminating null and the second call does not: for a value of 7
    // characters n is 8 and got is 7.
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::vector<wchar_t> buffer(n);
    const DWORD got = GetEnvironmentVariableW(name, buffer.data(), n);
    // A result of n or more means the value grew between the two calls, so the buffer holds no
    // usable text.
    if (got == 0 || got >= n) return {};
    return std::wstring(buffer.data(), got);
}
}  // namespace

std::filesystem::path app_data_dir() {
    std::filesystem::path base;
    if (std::wstring local = environment(L"LOCALAPPDATA"); !local.empty()) {
        base = local;
    } else {
        base = std::filesystem::path(environment(L"USERPROFILE")) / L"AppData" / L"Local";
    }
    return base / L"Quillmar";
}

std::filesystem::path executable_dir() {
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path that does not fit is cut off and the buffer size returned, so that case counts as
    // unknown.
    if (n == 0 || n >= buffer.size()) return {};
    return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
}

bool set_app_user_model_id(const std::wstring& id) {
    return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(id.c_str()));
}

void message_box(const std::wstring& text, const std::wstring& caption) {
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace platform::win32
