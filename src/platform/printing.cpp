// Default printer and shell printing: Win32 on Windows, CUPS (Qt's printer info and lp) elsewhere.
#include "platform/printing.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <winspool.h>

#include <vector>
#else
#include <QPrinterInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#endif

namespace platform {

#ifdef _WIN32

namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string trimmed(std::string s) {
    const char* ws = " \t\r\n";
    s.erase(0, s.find_first_not_of(ws));
    const size_t end = s.find_last_not_of(ws);
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

}  // namespace

std::optional<std::string> get_default_printer() {
    DWORD needed = 0;
    GetDefaultPrinterW(nullptr, &needed);
    if (needed == 0) return std::nullopt;
    std::vector<wchar_t> buf(needed);
    if (!GetDefaultPrinterW(buf.data(), &needed)) return std::nullopt;
    return narrow(std::wstring(buf.data()));
}

void shell_print(const std::string& path, const std::optional<std::string>& printer_name) {
    const std::wstring file = widen(path);
    std::wstring params;
    const wchar_t* verb = L"print";
    if (printer_name) {
        verb = L"printto";
        params = L"\"" + widen(*printer_name) + L"\"";
    }
    SetLastError(0);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, verb, file.c_str(), printer_name ? params.c_str() : nullptr, nullptr, 0));
    if (result > 32) return;
    const DWORD error = GetLastError();
    std::string text = "ShellExecuteW failed with code " + std::to_string(result);
    if (error != 0) {
        text += ", Win32 error " + std::to_string(error);
        wchar_t buf[2048] = {0};
        const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                       buf, 2048, nullptr);
        const std::string message = n ? trimmed(narrow(std::wstring(buf, n))) : std::string();
        if (!message.empty()) text += ": " + message;
    }
    throw std::runtime_error(text);
}

#else

std::optional<std::string> get_default_printer() {
    const QString name = QPrinterInfo::defaultPrinterName();
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

void shell_print(const std::string& path, const std::optional<std::string>& printer_name) {
    QStringList args;
    if (printer_name) args << "-d" << QString::fromStdString(*printer_name);
    args << "--" << QString::fromStdString(path);
    QProcess lp;
    lp.start("lp", args);
    if (!lp.waitForStarted(10000))
        throw std::runtime_error("The print command lp could not be started: " + lp.errorString().toStdString());
    // lp returns as soon as the job is queued.
    if (!lp.waitForFinished(60000)) {
        lp.kill();
        lp.waitForFinished(3000);
        throw std::runtime_error("lp did not finish handing over the print job");
    }
    const int code = lp.exitStatus() == QProcess::CrashExit ? -1 : lp.exitCode();
    if (code == 0) return;
    QString output = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
    if (output.isEmpty()) output = QString::fromLocal8Bit(lp.readAllStandardOutput()).trimmed();
    std::string text = "lp failed with code " + std::to_string(code);
    if (!output.isEmpty()) text += ": " + output.toStdString();
    throw std::runtime_error(text);
}

#endif

}  // namespace platform
