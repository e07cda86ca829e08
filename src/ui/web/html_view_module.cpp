// The HTML view module: a Qt WebEngine view behind the plain entry point of html_view_api.h.
// Built as its own shared module so that only a process that opens a preview loads WebEngine.
#include <QCoreApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QTemporaryFile>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "ui/common/html_view_api.h"

// Qt's own setter of the context every OpenGL context shares with (QtGui, qopenglcontext_p.h).
// The program sets no Qt::AA_ShareOpenGLContexts at start (it would make an OpenGL context for
// every run, preview or not), so the module makes the shared context when WebEngine first needs it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// Once, before the first view: the shared OpenGL context WebEngine composites through, made as
// QGuiApplication makes it under Qt::AA_ShareOpenGLContexts (kept even when OpenGL is not
// available, so WebEngine sees it tried and draws in software).
void prepare_web_engine() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    if (QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext;  // lives until the process ends, as WebEngine does
    context->create();
    qt_gl_set_global_share_context(context);
}

// A page that keeps its console messages to itself.
class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

QWidget* create(QWidget* parent) {
    prepare_web_engine();
    auto* view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("html_view"));
    view->setPage(new QuietPage(view));
    view->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, true);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}

// The document is loaded from a file, not with setHtml: setHtml refuses content over 2 MB (a
// large logo embedded in the page), and a file page reaches the local images the document names.
// The file lives as long as the view.
void set_html(QWidget* widget, const QString& html) {
    auto* view = qobject_cast<QWebEngineView*>(widget);
    if (!view) return;
    for (auto* old : view->findChildren<QTemporaryFile*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
    auto* file = new QTemporaryFile(QDir::temp().filePath(QStringLiteral("quillmar-preview-XXXXXX.html")), view);
    if (file->open()) {
        file->write(html.toUtf8());
        file->flush();
        view->load(QUrl::fromLocalFile(file->fileName()));
    } else {
        delete file;
        view->setHtml(html, QUrl::fromLocalFile(QDir::tempPath() + QLatin1Char('/')));
    }
}

const ui::HtmlViewApi API{ui::HTML_VIEW_API_VERSION, &create, &set_html};

}  // namespace

extern "C" Q_DECL_EXPORT const ui::HtmlViewApi* quillmar_html_view_api() { return &API; }
