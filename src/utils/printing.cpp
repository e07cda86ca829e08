// PDF printing through SumatraPDF or the system's print command.
#include "utils/printing.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/printing.h"
#include "utils/paths.h"
#include "utils/preferences.h"

namespace utils {

namespace fs = std::filesystem;

// Builds the places to look, in order of preference: the stored setting, the SUMATRAPDF_PATH
// variable, then on Windows the bundled copies and the usual install folders. An empty setting or
// variable adds no entry. Nothing is checked for existence here; find_sumatra_pdf() does that, so
// a changed order changes which program prints.
std::vector<std::string> sumatra_pdf_candidates() {
    std::vector<std::string> out;
    if (auto exe = get_print_settings().pdf_print_exe; exe && !exe->empty()) out.push_back(*exe);
    if (const char* env = std::getenv("SUMATRAPDF_PATH"); env && *env) out.emplace_back(env);
#ifdef _WIN32
    out.push_back(resource_path({"assets", "tools", "SumatraPDF.exe"}).string());
    out.push_back(resource_path({"tools", "SumatraPDF.exe"}).string());
    out.emplace_back("C:\\Program Files\\SumatraPDF\\SumatraPDF.exe");
    out.emplace_back("C:\\Program Files (x86)\\SumatraPDF\\SumatraPDF.exe");
    out.push_back((fs::path(QDir::homePath().toStdWString()) / "AppData" / "Local" / "SumatraPDF" / "SumatraPDF.exe").string());
#endif
    return out;
}

std::optional<std::string> find_sumatra_pdf() {
    for (const auto& candidate : sumatra_pdf_candidates()) {
        std::error_code ec;
        // The error_code overload does not throw, so a candidate that cannot be examined is passed
        // over and the next one is tried.
        const bool exists = fs::exists(fs::path(candidate), ec);
        if (!ec && exists) return candidate;
    }
    return std::nullopt;
}

namespace {
// Atomic because the limit may be set on one thread while another is printing; print_file() reads
// it once, when its wait begins.
std::atomic<int> g_print_timeout_ms{120000};
}

int print_program_timeout_ms() { return g_print_timeout_ms.load(); }
void set_print_program_timeout_ms(int ms) { g_print_timeout_ms.store(ms); }

// Blocks the calling thread until SumatraPDF exits or the time limit passes. Once SumatraPDF has
// been found, its failures are thrown and there is no second try through the system's print
// command, which could print the pages twice.
void print_file(const std::string& path, const std::optional<std::string>& printer_name) {
    const std::string absolute = fs::absolute(fs::path(path)).string();
    if (const auto sumatra = find_sumatra_pdf()) {
        QStringList args;
        if (printer_name) args << "-print-to" << QString::fromStdString(*printer_name);
        else args << "-print-to-default";
        // Each argument is its own list entry, so a path or printer name with spaces needs no
        // quoting.
        args << "-silent" << "-exit-on-print" << QString::fromStdString(absolute);
        QProcess proc;
        proc.start(QString::fromStdString(*sumatra), args);
        if (!proc.waitForStarted(30000))
            throw std::runtime_error("SumatraPDF could not be started: " + proc.errorString().toStdString());
        if (!proc.waitForFinished(print_program_timeout_ms())) {
            proc.kill();
            // The short wait lets the killed process end before proc goes out of scope.
            proc.waitForFinished(3000);
            throw std::runtime_error("SumatraPDF did not finish printing in time and was stopped.");
        }
        // After a crash the exit code carries no meaning, so -1 stands for it and cannot be taken
        // for success.
        const int code = proc.exitStatus() == QProcess::CrashExit ? -1 : proc.exitCode();
        if (code == 0) return;
        QString output = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
        if (output.isEmpty()) output = QString::fromLocal8Bit(proc.readAllStandardOutput()).trimmed();
        std::string text = "SumatraPDF failed with code " + std::to_string(code);
        if (!output.isEmpty()) text += ": " + output.toStdString();
        throw std::runtime_error(text);
    }
    platform::shell_print(absolute, printer_name);
}

std::optional<std::string> get_default_printer() { return platform::get_default_printer(); }

}  // namespace utils
