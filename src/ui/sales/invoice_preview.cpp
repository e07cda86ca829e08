// The preview window: title, size and place, and the HTML view filling it.
#include "ui/sales/invoice_preview.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

#include "ui/common/html_view.h"
#include "ui/common/kit.h"

namespace ui {

// Builds the window and shows it from its own constructor, so creating the object is enough to
// open it; the window then deletes itself when closed. A std::exception while the HTML view is
// made or filled does not stop this: its text goes into a label and the window still opens.
InvoicePreview::InvoicePreview(QWidget* parent, const QString& html) : QWidget(parent, Qt::Window), html_(html) {
    setObjectName(QStringLiteral("InvoicePreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Invoice Preview"));
    setMinimumSize(800, 600);
    resize(1000, 720);
    move(150, 80);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    try {
        view_ = create_html_view(this);
        col->addWidget(view_);
        set_html_view_content(view_, html);
    } catch (const std::exception& e) {
        auto* note = new QLabel(QString::fromUtf8(e.what()), this);
        note->setObjectName(QStringLiteral("preview_unavailable"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        set_style_class(note, QStringLiteral("secondary"));
        col->addWidget(note);
    }
    show();
    raise();
    activateWindow();
    // Null when create_html_view threw, so there is no view to focus.
    if (view_) view_->setFocus();
}

}  // namespace ui
