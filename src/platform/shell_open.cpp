// Default-program opening through QDesktopServices (ShellExecute on Windows, xdg-open elsewhere).
#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace platform {

bool open_file_with_default_program(const std::string& path) {
    try {
        const QFileInfo info(QString::fromStdString(path));
        if (path.empty() || !info.isFile()) return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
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
        return QDesktopServices::openUrl(u);
    } catch (...) {
        return false;
    }
}

}  // namespace platform
