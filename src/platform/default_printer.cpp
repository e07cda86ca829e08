// The default printer's name: Win32 on Windows, CUPS through Qt's printer info elsewhere. Its own
// file, so only a program that asks for the default printer links (and loads) Qt Print Support.
#include "platform/printing.h"

#include <QString>

#ifdef _WIN32
#include "platform/win32/win32_services.h"
#else
#include <QPrinterInfo>
#endif

namespace platform {

std::optional<std::string> get_default_printer() {
#ifdef _WIN32
    const auto name = win32::default_printer();
    if (!name) return std::nullopt;
    return QString::fromStdWString(*name).toStdString();
#else
    const QString name = QPrinterInfo::defaultPrinterName();
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
#endif
}

}  // namespace platform
