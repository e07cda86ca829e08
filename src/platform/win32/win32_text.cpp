// Text conversion and error texts for the Win32 services.
#include "platform/win32/win32_services.h"

#include <windows.h>

namespace platform::win32 {

// Converts between UTF-8 and UTF-16 by measuring first and then filling a string of that size, and
// turns Win32 error codes into one trimmed message.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    // The source length is passed explicitly and counts no terminator, so n is exactly the length
    // of the result and nothing has to be cut off.
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = (n && buffer) ? std::wstring(buffer, n) : std::wstring();
    // FormatMessageW allocated this buffer, so it goes back through LocalFree once its text is
    // copied.
    if (buffer) LocalFree(buffer);
    const wchar_t* ws = L" \t\r\n.";
    const size_t end = text.find_last_not_of(ws);
    // Removes the closing full stop and line break, so callers can append the message to their own
    // sentence. A text of nothing else becomes empty and falls back to the code's number.
    text.erase(end == std::wstring::npos ? 0 : end + 1);
    text.erase(0, text.find_first_not_of(L" \t\r\n"));
    if (text.empty()) text = L"Win32 error " + std::to_wstring(code);
    return text;
}

}  // namespace platform::win32
