// Default-program opening: ShellExecuteW "open" on Windows, QDesktopServices (xdg-open) elsewhere.
#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#ifdef _WIN32
#include "platform/win32/win32_services.h"
#endif

namespace platform {

// Checks a path or address before handing it to the desktop, and reports refusals and exceptions
// alike as false.
bool open_file_with_default_program(const std::string& path) {
    try {
        const QFileInfo info(QString::fromStdString(path));
        // isFile refuses folders as well as missing paths; a link to a file passes.
        if (path.empty() || !info.isFile()) return false;
#ifdef _WIN32
        return win32::open_file(QDir::toNativeSeparators(info.absoluteFilePath()).toStdWString());
#else
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
#endif
    } catch (...) {
        return false;
    }
}

bool open_url(const std::string& url) {
    try {
        const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
        if (!u.isValid() || u.host().isEmpty()) return false;
        const QString scheme = u.scheme().toLower();
        if (scheme != "http" && scheme != "https") return false;
#ifdef _WIN32
        return win32::open_url(u.toString(QUrl::FullyEncoded).toStdWString());
#else
        return QDesktopServices::openUrl(u);
#endif
    } catch (...) {
        return false;
    }
}

}  // namespace platform
