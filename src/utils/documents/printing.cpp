// PDF printing through SumatraPDF or the system's print command.
#include "utils/documents/printing.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "platform/printing.h"
#include "utils/paths.h"
#include "utils/preferences.h"

namespace utils {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace {

// A path as UTF-8 text; std::filesystem's narrow form is the ANSI code page on Windows.
std::string utf8_path(const fs::path& p) {
    // In C++20 u8string() yields char8_t, which does not convert to std::string, so the bytes are
    // copied across unchanged.
    const std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace
#endif

// The order is the priority, because find_sumatra_pdf stops at the first entry that exists.
// Nothing is checked here, so the list may hold paths that do not.
std::vector<std::string> sumatra_pdf_candidates() {
    std::vector<std::string> out;
    if (auto exe = get_print_settings().pdf_print_exe; exe && !exe->empty()) out.push_back(*exe);
    // Qt reads the variable as UTF-16 on Windows, so non-ASCII paths survive.
    if (const QString env = qEnvironmentVariable("SUMATRAPDF_PATH"); !env.isEmpty()) out.push_back(env.toStdString());
#ifdef _WIN32
    out.push_back(utf8_path(resource_path({"assets", "tools", "SumatraPDF.exe"})));
    out.push_back(utf8_path(resource_path({"tools", "SumatraPDF.exe"})));
    out.emplace_back("C:\\Program Files\\SumatraPDF\\SumatraPDF.exe");
    out.emplace_back("C:\\Program Files (x86)\\SumatraPDF\\SumatraPDF.exe");
    out.push_back(QDir::toNativeSeparators(QDir::homePath() + "/AppData/Local/SumatraPDF/SumatraPDF.exe").toStdString());
#endif
    return out;
}

std::optional<std::string> find_sumatra_pdf() {
    for (const auto& candidate : sumatra_pdf_candidates()) {
        std::error_code ec;
        // The candidates are UTF-8, and building the path from a u8string makes it decode them as
        // such instead of by the narrow code page. The error_code overload reports a failed test
        // through ec rather than by throwing.
        const bool exists = fs::exists(fs::path(std::u8string(candidate.begin(), candidate.end())), ec);
        if (!ec && exists) return candidate;
    }
    return std::nullopt;
}

namespace {
// Atomic, so the limit can be changed on one thread while a print on another reads it.
std::atomic<int> g_print_timeout_ms{120000};
}

int print_program_timeout_ms() { return g_print_timeout_ms.load(); }
void set_print_program_timeout_ms(int ms) { g_print_timeout_ms.store(ms); }

void print_file(const std::string& path, const std::optional<std::string>& printer_name) {
    // Made absolute so that the file found does not depend on the directory the printing program
    // works in.
    const std::string absolute =
        QDir::toNativeSeparators(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toStdString();
    if (const auto sumatra = find_sumatra_pdf()) {
        QStringList args;
        // Arguments go as a list, so a printer name with spaces stays one argument without quoting
        // here.
        if (printer_name) args << "-print-to" << QString::fromStdString(*printer_name);
        else args << "-print-to-default";
        args << "-silent" << "-exit-on-print" << QString::fromStdString(absolute);
        QProcess proc;
        proc.start(QString::fromStdString(*sumatra), args);
        if (!proc.waitForStarted(30000))
            throw std::runtime_error("SumatraPDF could not be started: " + proc.errorString().toStdString());
        if (!proc.waitForFinished(print_program_timeout_ms())) {
            proc.kill();
            // kill() only asks for the end; this short wait lets the process go before proc is
            // destroyed.
            proc.waitForFinished(3000);
            throw std::runtime_error("SumatraPDF did not finish printing in time and was stopped.");
        }
        // The exit code means nothing after a crash, so -1 stands in and the zero test below
        // cannot take a crash for success.
        const int code = proc.exitStatus() == QProcess::CrashExit ? -1 : proc.exitCode();
        if (code == 0) return;
        // Error output is preferred, and standard output is used only when that is blank. With
        // neither, the message ends after the code.
        QString output = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
        if (output.isEmpty()) output = QString::fromLocal8Bit(proc.readAllStandardOutput()).trimmed();
        std::string text = "SumatraPDF failed with code " + std::to_string(code);
        if (!output.isEmpty()) text += ": " + output.toStdString();
        throw std::runtime_error(text);
    }
    // Reached only when no candidate exists: the branch above either returns or throws, so a
    // failed SumatraPDF print is not sent a second time.
    platform::shell_print(absolute, printer_name);
}

// Repeats print_file's lookup, so the answer matches the route taken as long as the candidates
// have not changed in between.
bool print_file_done_with_file() { return find_sumatra_pdf().has_value() || platform::shell_print_done_with_file(); }

std::string test_print_page_html() {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quillmar Test Print</title><style>"
           "@page { size: A4; margin: 12mm; } body { font-family: Arial, sans-serif; font-size: 12px; }"
           "</style></head><body><h1>Quillmar Test Print</h1><hr>"
           "<p>If this page prints correctly, your printer and PDF engine are working.</p><hr></body></html>\n";
}

}  // namespace utils
