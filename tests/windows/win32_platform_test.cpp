// The Windows services of the platform layer, run as a Windows program (under Wine here).
// Plain checks without a test framework: each failure prints a line, the exit code is the
// number of failures. Started with "child-mutex <name>" it is the second process of the
// mutex checks and exits 0 when it got the mutex, 3 when another process holds it.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/win32_services.h"

namespace w = platform::win32;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

std::wstring self_path() {
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n);
}

// Runs this program again with the arguments and returns its exit code (-1 when it could not start).
long run_self(const std::wstring& arguments) {
    std::wstring command = L"\"" + self_path() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

void mutex_checks() {
    const std::wstring name = L"QuillmarWineTest-" + std::to_wstring(GetCurrentProcessId());
    {
        w::NamedMutex held(name);
        check(held.state() == w::NamedMutex::State::Held, "the first holder gets the named mutex");
        w::NamedMutex again(name);
        check(again.state() == w::NamedMutex::State::HeldElsewhere, "a second holder in the same process is refused");
        check(run_self(L"child-mutex " + name) == 3, "a second process is refused while the mutex is held");
    }
    check(run_self(L"child-mutex " + name) == 0, "the mutex is free again once its holder released it");
    // A process that held the mutex and exited leaves it free.
    check(run_self(L"child-mutex " + name) == 0 && w::NamedMutex(name).state() == w::NamedMutex::State::Held,
          "a holder's exit releases the mutex");
}

void app_data_checks() {
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\QuillmarData");
    check(w::app_data_dir() == std::filesystem::path(L"C:\\QuillmarData\\Quillmar"),
          "the data folder follows LOCALAPPDATA");
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"");
    SetEnvironmentVariableW(L"USERPROFILE", L"C:\\users\\shop");
    check(w::app_data_dir() == std::filesystem::path(L"C:\\users\\shop\\AppData\\Local\\Quillmar"),
          "an empty LOCALAPPDATA falls back to the user profile");
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    check(w::app_data_dir() == std::filesystem::path(L"C:\\users\\shop\\AppData\\Local\\Quillmar"),
          "a missing LOCALAPPDATA falls back to the user profile");
    check(!w::executable_dir().empty() && std::filesystem::exists(w::executable_dir()),
          "the executable folder is found");
}

void text_checks() {
    const std::string rupee = "\xE2\x82\xB9 Sharma & Sons";
    check(w::utf8(w::wide(rupee)) == rupee, "UTF-8 text survives the round trip through UTF-16");
    check(w::wide(rupee).size() == 15, "the rupee sign is one UTF-16 unit");
    const std::wstring not_found = w::error_text(ERROR_FILE_NOT_FOUND);
    check(!not_found.empty() && not_found.find(L"Win32 error") == std::wstring::npos &&
              not_found.back() != L'\n' && not_found.back() != L'.',
          "an error code becomes the system's readable text, trimmed");
    check(w::error_text(0xDEADBEEF) == L"Win32 error 3735928559", "an unknown code still gets a text");
}

void printer_checks() {
    const auto printer = w::default_printer();
    std::printf("     default printer: %ls\n", printer ? printer->c_str() : L"(none)");
    check(!printer || !printer->empty(), "the default printer is a name or none, never an empty name");
}

void shell_checks() {
    const std::wstring missing = L"C:\\no-such-folder\\invoice.pdf";
    const std::wstring why = w::shell_print(missing, std::nullopt);
    check(why.find(L"does not exist") != std::wstring::npos, "printing a missing file is refused with a reason");
    check(w::shell_print(missing, std::wstring(L"Shop Printer")).find(L"does not exist") != std::wstring::npos,
          "printing a missing file to a named printer is refused");
    check(!w::open_file(missing), "opening a missing file is refused");
    check(!w::open_file(L""), "opening no file is refused");
    struct Case {
        const wchar_t* url;
        bool web;
    };
    const Case cases[] = {
        {L"https://example.com/invoice", true}, {L"HTTP://example.com", true},
        {L"https://user@example.com:8443/x", true}, {L"ftp://example.com/file", false},
        {L"file:///C:/Windows/notepad.exe", false}, {L"C:\\Windows\\notepad.exe", false},
        {L"javascript:alert(1)", false}, {L"https://", false}, {L"https:///path", false},
        {L"https://exa mple.com", false}, {L"https://example.com/\nx", false}, {L"", false},
    };
    bool all = true;
    for (const auto& c : cases) {
        if (w::is_web_address(c.url) != c.web) {
            std::printf("     address misjudged: %ls\n", c.url);
            all = false;
        }
    }
    check(all, "only http and https addresses with a host count as web addresses");
    check(!w::open_url(L"ftp://example.com/file") && !w::open_url(L"notepad.exe"),
          "a URL that is not http(s) is refused without starting anything");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"child-mutex") {
        w::NamedMutex mutex(argv[2]);
        return mutex.state() == w::NamedMutex::State::Held ? 0 : 3;
    }
    mutex_checks();
    app_data_checks();
    text_checks();
    printer_checks();
    shell_checks();
    // What a person must see or a real printer must do is linked, not run: the message box,
    // the application identity and the print verbs on an existing file.
    if (argc == 2 && std::wstring(argv[1]) == L"interactive") {
        w::message_box(L"Quillmar is already running.", L"Quillmar");
        check(w::set_app_user_model_id(L"Quillmar.DesktopApp"), "the application identity is set");
    }
    std::printf("%d failure(s)\n", failures);
    return failures;
}
