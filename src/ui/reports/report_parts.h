// Pieces the report pages (balance sheet, GST reports) share: the page frame with its filter
// card, the card title, the row of
// "Refresh" / "Export Excel" / "Export PDF" buttons, and saving an export.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace ui {

// Sets a report page up: the page style, a scrolled body with the page header, and under it
// the filter card with an empty grid of fields (kivo_field rows go into fields).
struct ReportFrame {
    QFrame* body;
    QWidget* fields;
    QGridLayout* grid;
};
ReportFrame report_page(QFrame* page, const QString& title, const QString& subtitle);

// A bold title as the card's next row.
QLabel* report_card_title(QFrame* card, const QString& text);

// The three buttons (object names "refresh", "export_excel", "export_pdf") in a row, for
// the caller to place in its filter grid.
struct ReportButtons {
    QHBoxLayout* row;
    QPushButton* refresh;
    QPushButton* excel;
    QPushButton* pdf;
};
ReportButtons report_buttons(QWidget* parent);

enum class ReportFile { Excel, Pdf, Json };

// Asks for a path with a save-file dialog titled title (file type "Excel Files" *.xlsx,
// "PDF Files" *.pdf or "JSON Files" *.json, the extension added when the answer lacks it), writes the file with
// write(path) and shows "Export Complete" / "Saved: <path>", or "Export Failed" with the
// reason when write throws. Cancelling does nothing. Returns the path written, or empty.
QString export_report_file(QWidget* parent, ReportFile kind, const QString& title, const QString& suggested_name,
                           const std::function<void(const std::string& path)>& write);

}  // namespace ui
