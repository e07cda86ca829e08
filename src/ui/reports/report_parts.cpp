// The report pages' shared pieces.
#include "ui/reports/report_parts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <exception>

#include "ui/common/kit.h"

namespace ui {

// Builds the frame that report pages share and runs the save step common to their exports.
// report_page and report_buttons hand back plain pointers for the page to fill, place and connect,
// while the widgets belong to their Qt parents. export_report_file does the asking and the
// reporting, so a writer only has to write to the path or throw.
ReportFrame report_page(QFrame* page, const QString& title, const QString& subtitle) {
    set_style_class(page, QStringLiteral("Dorvex.Main"));
    QFrame* body = scrolled_page(page);
    page_header(body, title, subtitle);
    QFrame* filter = kivo_card(body);
    auto* fields = new QWidget(filter);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    filter->layout()->addWidget(fields);
    return {body, fields, grid};
}

// The card needs its layout beforehand, since the title is added to it.
QLabel* report_card_title(QFrame* card, const QString& text) {
    QLabel* title = card_label(card, "card_title", 12, true);
    title->setText(text);
    card->layout()->addWidget(title);
    return title;
}

ReportButtons report_buttons(QWidget* parent) {
    ReportButtons b;
    // Has no parent yet; the layout the caller adds it to takes ownership.
    b.row = new QHBoxLayout;
    b.row->setContentsMargins(0, 8, 0, 8);
    b.row->setSpacing(8);
    b.refresh = button(parent, QStringLiteral("Refresh"), "refresh", QStringLiteral("primary"));
    b.excel = button(parent, QStringLiteral("Export Excel"), "export_excel", QStringLiteral("info"));
    b.pdf = button(parent, QStringLiteral("Export PDF"), "export_pdf", QStringLiteral("secondary"));
    for (QPushButton* p : {b.refresh, b.excel, b.pdf}) b.row->addWidget(p);
    b.row->addStretch(1);
    return b;
}

QString export_report_file(QWidget* parent, ReportFile kind, const QString& title, const QString& suggested_name,
                           const std::function<void(const std::string& path)>& write) {
    const QString extension = kind == ReportFile::Excel ? QStringLiteral(".xlsx")
                              : kind == ReportFile::Pdf ? QStringLiteral(".pdf")
                                                        : QStringLiteral(".json");
    const QString filter = kind == ReportFile::Excel ? QStringLiteral("Excel Files (*.xlsx)")
                           : kind == ReportFile::Pdf ? QStringLiteral("PDF Files (*.pdf)")
                                                     : QStringLiteral("JSON Files (*.json)");
    QString path = choose_save_file(parent, title, suggested_name + extension, filter);
    // Cancelling gives the same empty result as a failed write, but without a message.
    if (path.isEmpty()) return {};
    // Compared without regard to case: "gst.XLSX" stays as it is, "gst" becomes "gst.xlsx" and
    // "gst.xls" becomes "gst.xls.xlsx".
    if (!path.endsWith(extension, Qt::CaseInsensitive)) path += extension;
    try {
        write(s(path));
    } catch (const std::exception& e) {
        show_error(QStringLiteral("Export Failed"), QString::fromUtf8(e.what()), parent);
        return {};
    }
    show_info(QStringLiteral("Export Complete"), QStringLiteral("Saved: ") + path, parent);
    return path;
}

}  // namespace ui
