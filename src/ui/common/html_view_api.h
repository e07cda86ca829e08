// The entry point of the HTML view module (src/ui/web), shared by the module and its loader.
// Plain function pointers, so nothing of Qt WebEngine crosses into the program.
#pragma once

class QString;
class QWidget;

namespace ui {

struct HtmlViewApi {
    int version;
    // A new HTML view inside parent (owned by it): scroll bars when needed, the page's console
    // messages dropped.
    QWidget* (*create)(QWidget* parent);
    // Loads html into a view made by create.
    void (*set_html)(QWidget* view, const QString& html);
};

inline constexpr int HTML_VIEW_API_VERSION = 1;
// The name of the module's exported function returning its HtmlViewApi.
inline constexpr const char* HTML_VIEW_ENTRY = "quillmar_html_view_api";
using HtmlViewEntry = const HtmlViewApi* (*)();

}  // namespace ui
