// Loading the HTML view module on first use.
#include "ui/common/html_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "ui/common/html_view_api.h"

namespace ui {

namespace {

// Finds, loads and checks the HTML view module on first use, then forwards calls through its
// function table. Both create_html_view and set_html_view_content go through module(), which keeps
// the outcome of load_module for the whole process. html_view_loaded reads this flag alone, so
// asking never starts a load.
std::atomic<bool> loaded{false};

struct LoadedModule {
    const HtmlViewApi* api = nullptr;
    std::string error;
};

LoadedModule load_module() {
    LoadedModule m;
    QStringList tried;
    for (const QString& path : html_view_module_candidates()) {
        if (!QFileInfo::exists(path)) continue;
        // Kept loaded for the life of the process: views made from it may live until exit.
        auto* lib = new QLibrary(path);
        auto entry = reinterpret_cast<HtmlViewEntry>(lib->resolve(HTML_VIEW_ENTRY));
        const HtmlViewApi* api = entry ? entry() : nullptr;
        // The version is compared before the function pointers are read. A module that fails here
        // counts as a failed candidate, and the next path is tried.
        if (api && api->version == HTML_VIEW_API_VERSION && api->create && api->set_html) {
            m.api = api;
            loaded = true;
            return m;
        }
        tried << path + QStringLiteral(" (") + lib->errorString() + QStringLiteral(")");
        lib->unload();
        delete lib;
    }
    m.error = tried.isEmpty() ? std::string("the module ") + QUILLMAR_HTML_VIEW_FILE_NAME + " was not found"
                              : tried.join(QStringLiteral("; ")).toStdString();
    return m;
}

const LoadedModule& module() {
    static std::once_flag once;
    static LoadedModule m;
    // A load that returns with an error is kept too: later calls report the same error without
    // searching again.
    std::call_once(once, [] { m = load_module(); });
    return m;
}

}  // namespace

QStringList html_view_module_candidates() {
    QStringList out;
    const QString name = QStringLiteral(QUILLMAR_HTML_VIEW_FILE_NAME);
    // applicationDirPath needs an application object; without one, only the build path is offered.
    if (QCoreApplication::instance()) out << QDir(QCoreApplication::applicationDirPath()).filePath(name);
    out << QStringLiteral(QUILLMAR_HTML_VIEW_BUILD_PATH);
    out.removeDuplicates();
    return out;
}

QWidget* create_html_view(QWidget* parent) {
    const LoadedModule& m = module();
    if (!m.api) throw std::runtime_error("The HTML preview is not available: " + m.error);
    return m.api->create(parent);
}

void set_html_view_content(QWidget* view, const QString& html) {
    const LoadedModule& m = module();
    if (view && m.api) m.api->set_html(view, html);
}

bool html_view_loaded() { return loaded; }

}  // namespace ui
