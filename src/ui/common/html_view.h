// The HTML view widget (Qt WebEngine) that the invoice preview shows documents in.
//
// The program does not link Qt WebEngine: loading it starts Chromium's threads and takes tens
// of megabytes, which a session that never opens a preview should not pay. The widget lives in
// a separately built module (quillmar_html_view), loaded the first time a view is asked for.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace ui {

// A new HTML view inside parent, loading the module on first use. Throws std::runtime_error
// ("The HTML preview is not available: ...") when the module cannot be found or loaded.
QWidget* create_html_view(QWidget* parent);
// Shows html in a view made by create_html_view; local files it names (logos, signatures)
// load as they do in the printed document.
void set_html_view_content(QWidget* view, const QString& html);
// Whether the module (and with it Qt WebEngine) has been loaded in this process.
bool html_view_loaded();
// Where the module is looked for, in order: beside the program, then in the build tree.
QStringList html_view_module_candidates();

}  // namespace ui
