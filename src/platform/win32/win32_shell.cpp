// Shell services: the default printer, the "print"/"printto" and "open" verbs.
#include "platform/win32/win32_services.h"

#include <windows.h>
#include <shellapi.h>
#include <winspool.h>

#include <cwctype>
#include <vector>

namespace platform::win32 {

namespace {

// Hands files and web addresses to the Windows shell and looks up the default printer. The file
// functions first need an existing path that is not a directory, and open_url needs an http or
// https address with a host. All three then go through shell_execute, whose result counts as
// success only above 32. shell_print reports a failure as text and success as an empty string,
// while the open functions return a bool.
bool is_existing_file(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ShellExecuteW reports success as a value above 32.
INT_PTR shell_execute(const wchar_t* verb, const std::wstring& file, const wchar_t* parameters, int show) {
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb, file.c_str(), parameters, nullptr, show));
}

}  // namespace

std::optional<std::wstring> default_printer() {
    DWORD needed = 0;
    // With no buffer the call fails but sets needed to the length including the terminator, so a
    // six-letter name gives 7. It stays 0 when there is no default printer.
    GetDefaultPrinterW(nullptr, &needed);
    if (needed == 0) return std::nullopt;
    std::vector<wchar_t> buffer(needed);
    if (!GetDefaultPrinterW(buffer.data(), &needed)) return std::nullopt;
    std::wstring name(buffer.data());
    if (name.empty()) return std::nullopt;
    return name;
}

std::wstring shell_print(const std::wstring& path, const std::optional<std::wstring>& printer) {
    if (!is_existing_file(path)) return L"The file to print does not exist: " + path;
    std::wstring parameters;
    const wchar_t* verb = L"print";
    if (printer) {
        verb = L"printto";
        // The quotes keep a printer name with spaces together as one parameter.
        parameters = L"\"" + *printer + L"\"";
    }
    // Cleared so that an error code read after the call is not a leftover from earlier work.
    SetLastError(0);
    const INT_PTR result = shell_execute(verb, path, printer ? parameters.c_str() : nullptr, SW_HIDE);
    if (result > 32) return {};
    const DWORD error = GetLastError();
    std::wstring text = L"ShellExecuteW failed with code " + std::to_wstring(static_cast<long long>(result));
    if (error != 0) text += L", Win32 error " + std::to_wstring(error) + L": " + error_text(error);
    return text;
}

bool open_file(const std::wstring& path) {
    if (!is_existing_file(path)) return false;
    return shell_execute(L"open", path, nullptr, SW_SHOWNORMAL) > 32;
}

bool is_web_address(const std::wstring& url) {
    for (const wchar_t ch : url)
        if (ch <= 0x20 || ch == 0x7f) return false;
    size_t scheme_end = url.find(L"://");
    if (scheme_end == std::wstring::npos) return false;
    std::wstring scheme = url.substr(0, scheme_end);
    for (auto& ch : scheme) ch = static_cast<wchar_t>(std::towlower(ch));
    if (scheme != L"http" && scheme != L"https") return false;
    const size_t host_start = scheme_end + 3;
    const size_t host_end = url.find_first_of(L"/?#", host_start);
    std::wstring authority = url.substr(host_start, host_end == std::wstring::npos ? std::wstring::npos
                                                                                      : host_end - host_start);
    // The host follows the last @: "u@host:80" becomes "host:80", and the port cut below leaves
    // "host". An authority of just ":80" leaves nothing and is refused.
    if (const size_t at = authority.rfind(L'@'); at != std::wstring::npos) authority.erase(0, at + 1);
    const size_t colon = authority.rfind(L':');
    const std::wstring host = colon == std::wstring::npos ? authority : authority.substr(0, colon);
    return !host.empty();
}

bool open_url(const std::wstring& url) {
    if (!is_web_address(url)) return false;
    return shell_execute(L"open", url, nullptr, SW_SHOWNORMAL) > 32;
}

}  // namespace platform::win32
