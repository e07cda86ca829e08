// Application identity: the Windows AppUserModelID, or the desktop file name elsewhere.
#include "platform/app_identity.h"

#include <QGuiApplication>
#include <QString>

#ifdef _WIN32
#include <shobjidl.h>
#include <windows.h>
#endif

namespace platform {

bool set_app_identity(const std::string& id) {
    try {
#ifdef _WIN32
        const std::wstring w = QString::fromStdString(id).toStdWString();
        return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(w.c_str()));
#else
        // Matches quillmar.desktop when one is installed; Wayland uses it as the app id.
        QString name = QString::fromStdString(id).toLower();
        const qsizetype dot = name.indexOf('.');
        if (dot > 0) name = name.left(dot);
        QGuiApplication::setDesktopFileName(name);
        return true;
#endif
    } catch (...) {
        return false;
    }
}

}  // namespace platform
