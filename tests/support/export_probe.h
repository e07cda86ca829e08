// Reads exported files back: a PDF with poppler's tools (pdfinfo, pdftotext, pdffonts) for
// its page count, its text lines with their positions and its fonts; a spreadsheet's first
// two columns with our reader.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <string>
#include <utility>
#include <vector>

#include "utils/xlsx.h"

namespace test_support {

// Standard output of a poppler tool; empty when it fails.
inline QString run_poppler(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdf_page_count(const std::string& path) {
    const QString info = run_poppler("pdfinfo", {QString::fromStdString(path)});
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return 0;
}

// Width and height of the first page in points, as pdfinfo gives them.
inline std::pair<double, double> pdf_page_size(const std::string& path) {
    const QString info = run_poppler("pdfinfo", {QString::fromStdString(path)});
    for (const QString& line : info.split('\n')) {
        if (!line.startsWith("Page size:")) continue;
        const QStringList parts = line.mid(10).simplified().split(' ');
        return {parts.value(0).toDouble(), parts.value(2).toDouble()};
    }
    return {0, 0};
}

// One line of text as pdftotext finds it: page (from 1), its box in points from the page's
// top-left corner, and its words joined by single blanks.
struct PdfLine {
    int page = 0;
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    QString text;
};

inline std::vector<PdfLine> pdf_lines(const std::string& path) {
    const QString xml = run_poppler("pdftotext", {"-bbox-layout", QString::fromStdString(path), "-"});
    std::vector<PdfLine> out;
    QXmlStreamReader r(xml);
    int page = 0;
    PdfLine current;
    QStringList words;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto a = r.attributes();
            if (r.name() == QLatin1String("page")) ++page;
            else if (r.name() == QLatin1String("line")) {
                current = {page, a.value("xMin").toDouble(), a.value("yMin").toDouble(), a.value("xMax").toDouble(),
                           a.value("yMax").toDouble(), {}};
                words.clear();
            } else if (r.name() == QLatin1String("word")) {
                words << r.readElementText();
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("line")) {
            current.text = words.join(' ');
            out.push_back(current);
        }
    }
    return out;
}

// The texts of pdf_lines, page by page.
inline QStringList pdf_texts(const std::string& path, int page = 0) {
    QStringList out;
    for (const auto& l : pdf_lines(path))
        if (page == 0 || l.page == page) out << l.text;
    return out;
}

// The names of the fonts the file uses (pdffonts' first column, subset prefix dropped).
inline QStringList pdf_fonts(const std::string& path) {
    const QStringList lines = run_poppler("pdffonts", {QString::fromStdString(path)}).split('\n');
    QStringList out;
    for (int i = 2; i < lines.size(); ++i) {
        const QString name = lines[i].section(' ', 0, 0, QString::SectionSkipEmpty);
        if (!name.isEmpty()) out << name.section('+', -1);
    }
    return out;
}

// Columns A and B of every row of the named sheet as text ("" for an empty cell).
inline std::vector<std::pair<std::string, std::string>> sheet_ab(const std::string& path, const std::string& sheet) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : utils::xlsx::read_sheet(path, sheet).rows) out.emplace_back(r[0].to_text(), r[1].to_text());
    return out;
}

}  // namespace test_support
