// The About page: product, maker, version, build date and support contacts.
#pragma once

#include <QFrame>
#include <QString>

namespace ui {

inline constexpr const char* ABOUT_TAGLINE = "Quillmar - GST billing made simple";
inline constexpr const char* ABOUT_MAKER = "Inkwell Softworks, Pune";
inline constexpr const char* SUPPORT_PHONE = "+91 98450 31726";
inline constexpr const char* SUPPORT_EMAIL = "support@quillmar.in";

class About : public QFrame {
    Q_OBJECT
public:
    // today: the build date shown, as YYYY-MM-DD; ui::today() unless given.
    explicit About(QWidget* parent, const QString& today = {});
};

}  // namespace ui
