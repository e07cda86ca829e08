// A4 report pages through QPdfWriter: one point per device unit, the file saved whole.
#include "utils/report_pdf.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace utils {

namespace {

// The one place where a position measured from the bottom becomes the page's own top-down one.
QPointF page_point(double x, double y_from_bottom) { return {x, ReportPdf::PAGE_HEIGHT - y_from_bottom}; }

QFont qt_font(const ReportFont& f) {
    QFont font(f.family);
    font.setStyleHint(QFont::Helvetica);
    font.setPointSizeF(f.points);
    font.setBold(f.bold);
    return font;
}

}  // namespace

// The order of the members matters: they are destroyed in reverse, so the painter goes before the
// writer it draws on, and the writer before the file it writes to.
struct ReportPdf::Impl {
    QSaveFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    QString path;
};

ReportPdf::ReportPdf(const std::string& path, const QString& title) : d_(std::make_unique<Impl>()) {
    d_->path = QString::fromStdString(path);
    d_->file.setFileName(d_->path);
    // A throw from the constructor skips ~ReportPdf(), but d_ is already built and is destroyed,
    // which discards the temporary file.
    if (!d_->file.open(QIODevice::WriteOnly)) failed(d_->file.errorString());
    d_->writer = std::make_unique<QPdfWriter>(&d_->file);
    d_->writer->setResolution(72);  // one device unit is one point
    // With zero margins the origin is the corner of the paper, which page_point() relies on when
    // it subtracts from PAGE_HEIGHT.
    d_->writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                          QPageLayout::Point));
    d_->writer->setTitle(title);
    d_->writer->setCreator(QStringLiteral("Quillmar"));
    if (!d_->painter.begin(d_->writer.get())) {
        d_->file.cancelWriting();
        failed(QStringLiteral("the PDF could not be started"));
    }
    set_font(helvetica(10));
}

// After a successful finish() the painter is inactive and the file closed, so both steps do
// nothing.
ReportPdf::~ReportPdf() {
    if (d_->painter.isActive()) d_->painter.end();
    d_->file.cancelWriting();  // not finished: the target is left as it was
}

void ReportPdf::failed(const QString& reason) const {
    const QString name = QFileInfo(d_->path).fileName();
    throw ReportPdfError(QStringLiteral("Could not save the PDF %1 (%2).").arg(name, reason).toStdString());
}

void ReportPdf::set_font(const ReportFont& font) { d_->painter.setFont(qt_font(font)); }

void ReportPdf::set_continuation(std::function<void(ReportPdf&)> continuation) {
    continuation_ = std::move(continuation);
}

// Carries out a page break that down() only noted. Waiting until there is text to draw is what
// keeps an empty last page out of the report. The flag is cleared first because the continuation
// draws through text(), which comes back here.
void ReportPdf::begin_text() {
    if (!break_pending_) return;
    break_pending_ = false;
    const QFont font = d_->painter.font();
    d_->writer->newPage();
    d_->painter.setFont(font);
    ++pages_;
    y_ = TOP;
    // The flag stops a continuation that itself runs below BOTTOM from starting another
    // continuation inside it.
    if (continuation_ && !in_continuation_) {
        in_continuation_ = true;
        continuation_(*this);
        in_continuation_ = false;
        d_->painter.setFont(font);
    }
}

void ReportPdf::text(const QString& s, double x) {
    begin_text();
    d_->painter.drawText(page_point(x, y_), s);
}

void ReportPdf::text(const QString& s, const ReportColumn& column) {
    // Must come before y_ is read, as a page break moves the baseline. For a right-aligned column
    // at x 555, a text 30 points wide starts at 525.
    begin_text();
    double x = column.x;
    if (column.align == ReportAlign::Right) x -= width_of(s);
    else if (column.align == ReportAlign::Centre) x -= width_of(s) / 2;
    d_->painter.drawText(page_point(x, y_), s);
}

void ReportPdf::line(const QString& s, double advance) {
    text(s, LEFT);
    down(advance);
}

// The shorter of the two lists decides how many texts are drawn; the rest are ignored.
void ReportPdf::row(const std::vector<ReportColumn>& columns, const QStringList& texts, double advance) {
    begin_text();
    for (std::size_t i = 0; i < columns.size() && i < static_cast<std::size_t>(texts.size()); ++i)
        text(texts[static_cast<qsizetype>(i)], columns[i]);
    down(advance);
}

void ReportPdf::down(double dy) {
    y_ -= dy;
    // The test is strict: from 74, moving 14 lands on 60 and stays on the page, while from 70 it
    // gives 56 and the next text breaks.
    if (y_ < BOTTOM) break_pending_ = true;
}

double ReportPdf::width_of(const QString& s) const {
    // Measured against the writer, not the screen, so the width is in the same points as the
    // drawing.
    return QFontMetricsF(d_->painter.font(), d_->writer.get()).horizontalAdvance(s);
}

void ReportPdf::finish() {
    // Ending the painter completes the PDF data, so it has to happen before commit() puts the file
    // in place of the target.
    if (!d_->painter.end()) {
        d_->file.cancelWriting();
        failed(QStringLiteral("the PDF could not be completed"));
    }
    if (!d_->file.commit()) failed(d_->file.errorString());
}

void report_header(ReportPdf& pdf, const QString& title, const QStringList& lines) {
    pdf.set_font(helvetica_bold(14));
    pdf.line(title, 20);
    pdf.set_font(helvetica(10));
    for (qsizetype i = 0; i < lines.size(); ++i) pdf.line(lines[i], i + 1 == lines.size() ? 20 : 14);
}

QString cut_to_chars(const QString& s, int max_chars) {
    if (max_chars <= 0) return {};
    qsizetype i = 0;
    // Counts a surrogate pair as one character, so a cut cannot split it. If the second of three
    // characters is a pair, max_chars 2 keeps three UTF-16 units.
    for (int n = 0; n < max_chars && i < s.size(); ++n) i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    return s.left(i);
}

}  // namespace utils
