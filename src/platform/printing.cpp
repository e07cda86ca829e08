// Shell printing: Win32 on Windows, lp elsewhere. The default printer is in default_printer.cpp,
// so that printing does not bring Qt Print Support (and CUPS) into the program's start.
#include "platform/printing.h"

#include <stdexcept>

#include <QString>

#ifdef _WIN32
#include "platform/win32/win32_services.h"
#else
#include <QProcess>
#include <QStringList>
#endif

namespace platform {

#ifdef _WIN32

void shell_print(const std::string& path, const std::optional<std::string>& printer_name) {
    std::optional<std::wstring> printer;
    if (printer_name) printer = QString::fromStdString(*printer_name).toStdWString();
    const std::wstring failure = win32::shell_print(QString::fromStdString(path).toStdWString(), printer);
    if (!failure.empty()) throw std::runtime_error(QString::fromStdWString(failure).toStdString());
}

bool shell_print_done_with_file() { return false; }

#else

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

bool shell_print_done_with_file() { return true; }

#endif

}  // namespace platform
