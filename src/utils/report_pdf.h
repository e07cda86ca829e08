// A4 portrait report pages drawn line by line: the balance sheet, the GST report and any
// other summary that is a title, some lines and tables of text.
//
// Positions are in points with y measured up from the bottom edge of the page, a text's
// baseline sitting at the current y; the writer turns them into the page's own top-down
// coordinates in one place. Moving down below BOTTOM puts the next text at the top of a
// new page in the current font (a page with nothing on it is never added), where an optional
// continuation step can repeat headings.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace utils {

// Why a report could not be written; what() is a sentence fit for the user, naming the file
// and the reason: "Could not save the PDF gst.pdf (Permission denied)."
class ReportPdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReportFont {
    QString family = QStringLiteral("Helvetica");
    double points = 10;
    bool bold = false;
};
inline ReportFont helvetica(double points) { return {QStringLiteral("Helvetica"), points, false}; }
inline ReportFont helvetica_bold(double points) { return {QStringLiteral("Helvetica"), points, true}; }

enum class ReportAlign { Left, Right, Centre };

// A table column: x is its left edge (Left), right edge (Right) or centre (Centre).
struct ReportColumn {
    double x;
    ReportAlign align = ReportAlign::Left;
};

class ReportPdf {
public:
    static constexpr double PAGE_WIDTH = 595.28;   // A4 portrait, points
    static constexpr double PAGE_HEIGHT = 841.89;
    static constexpr double LEFT = 40;                // left edge of the text
    static constexpr double TOP = PAGE_HEIGHT - 40;   // first baseline of every page
    static constexpr double BOTTOM = 60;              // below it the next text goes onto a new page

    // Starts a report for path with the document title given. Nothing reaches path before
    // finish(): the file is written whole then, or not at all.
    ReportPdf(const std::string& path, const QString& title);
    ~ReportPdf();
    ReportPdf(const ReportPdf&) = delete;
    ReportPdf& operator=(const ReportPdf&) = delete;

    // The font of the texts that follow, kept across page breaks.
    void set_font(const ReportFont& font);
    // Run at the top of every page after the first, before the text that starts it (for
    // instance to repeat a table's headings; it may draw and move down).
    void set_continuation(std::function<void(ReportPdf&)> continuation);

    // The current baseline, in points from the bottom.
    double y() const { return y_; }
    // Pages begun so far.
    int pages() const { return pages_; }

    // A text at the current baseline, its left edge at x.
    void text(const QString& s, double x = LEFT);
    // A text placed by a column.
    void text(const QString& s, const ReportColumn& column);
    // A text at LEFT, then down(advance).
    void line(const QString& s, double advance);
    // texts[i] placed by columns[i] on one baseline, then down(advance).
    void row(const std::vector<ReportColumn>& columns, const QStringList& texts, double advance);
    // Moves the baseline down; once it is below BOTTOM, the next text begins a new page at TOP.
    void down(double dy);
    // The width of s in the current font, in points.
    double width_of(const QString& s) const;

    // Ends the document and writes the file; throws ReportPdfError when it cannot.
    void finish();

private:
    void begin_text();
    [[noreturn]] void failed(const QString& reason) const;

    struct Impl;
    std::unique_ptr<Impl> d_;
    std::function<void(ReportPdf&)> continuation_;
    double y_ = TOP;
    int pages_ = 1;
    bool break_pending_ = false;
    bool in_continuation_ = false;
};

// The opening of a report: title in Helvetica-Bold 14 at the top, 20 points down, then each
// line in Helvetica 10, 14 points apart and 20 points after the last; the font stays Helvetica 10.
void report_header(ReportPdf& pdf, const QString& title, const QStringList& lines);

// The first max_chars characters (code points) of s.
QString cut_to_chars(const QString& s, int max_chars);

}  // namespace utils
