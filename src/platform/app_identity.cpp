// Application identity: the Windows AppUserModelID, or the desktop file name elsewhere.
#include "platform/app_identity.h"

#include <QGuiApplication>
#include <QString>

#ifdef _WIN32
#include "platform/win32/win32_services.h"
#endif

namespace platform {

bool set_app_identity(const std::string& id) {
    try {
#ifdef _WIN32
        return win32::set_app_user_model_id(QString::fromStdString(id).toStdWString());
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
