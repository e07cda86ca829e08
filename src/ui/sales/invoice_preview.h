// A window showing an HTML document (an invoice, or a template sample) in an HTML view.
#pragma once

#include <QString>
#include <QWidget>

namespace ui {

class InvoicePreview : public QWidget {
    Q_OBJECT
public:
    // A window of its own, kept above parent and destroyed when closed (or with parent).
    // The HTML view is made on first use of any preview (html_view.h); when it cannot be
    // loaded the window says so instead.
    InvoicePreview(QWidget* parent, const QString& html);

    // The HTML view widget; nullptr when it could not be loaded.
    QWidget* html_view() const { return view_; }
    // The document the window was opened with.
    const QString& html() const { return html_; }

private:
    QWidget* view_ = nullptr;
    QString html_;
};

}  // namespace ui
