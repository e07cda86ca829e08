// The Windows services the platform layer stands on, through the Win32 API and the C++
// standard library only (no Qt), so they build and are tested on their own. Texts are wide
// strings in and out; callers convert at their own boundary (utf8/wide below for plain
// std::string callers).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::win32 {

// UTF-8 <-> UTF-16 through MultiByteToWideChar / WideCharToMultiByte.
std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);

// The system's text for a Win32 error code (FormatMessageW), trimmed; "Win32 error N" when
// the system has none.
std::wstring error_text(unsigned long code);

// A named mutex (CreateMutexW) held for as long as the object lives.
class NamedMutex {
public:
    enum class State { Held, HeldElsewhere, Unavailable };

    explicit NamedMutex(const std::wstring& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    State state() const { return state_; }
    // The Win32 error CreateMutexW left when the mutex is unavailable.
    unsigned long error() const { return error_; }

private:
    void* handle_ = nullptr;
    State state_ = State::Unavailable;
    unsigned long error_ = 0;
};

// LOCALAPPDATA when set and not empty, else %USERPROFILE%\AppData\Local; then "Quillmar".
std::filesystem::path app_data_dir();

// Folder holding the running executable (GetModuleFileNameW); empty when unknown.
std::filesystem::path executable_dir();

// The default printer's name (GetDefaultPrinterW), or none when the system has none.
std::optional<std::wstring> default_printer();

// Hands an existing file to its program's "print" verb (or "printto" the named printer)
// with ShellExecuteW, without a window. Returns an empty text on success, otherwise why it
// failed ("The file to print does not exist: ...", "ShellExecuteW failed with code N, Win32
// error E: message"). A missing file is refused before the shell is asked.
std::wstring shell_print(const std::wstring& path, const std::optional<std::wstring>& printer);

// Opens an existing file with its default program (ShellExecuteW "open"). False for a
// missing file, without starting anything.
bool open_file(const std::wstring& path);

// True for an http:// or https:// address with a host and no spaces or control characters.
bool is_web_address(const std::wstring& url);
// Opens a web address in the default browser; anything is_web_address refuses is refused
// without starting anything.
bool open_url(const std::wstring& url);

// An information box with an OK button and no owner window (MessageBoxW).
void message_box(const std::wstring& text, const std::wstring& caption);

// SetCurrentProcessExplicitAppUserModelID; false when the system refuses it.
bool set_app_user_model_id(const std::wstring& id);

}  // namespace platform::win32
