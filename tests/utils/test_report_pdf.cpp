// The A4 report writer, read back with poppler: page size, positions measured from the
// bottom, columns, page continuation, and a file written whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/export_probe.h"
#include "support/test_env.h"
#include "utils/report_pdf.h"

namespace fs = std::filesystem;
using test_support::pdf_lines;
using test_support::PdfLine;
using utils::ReportPdf;

namespace {

// Poppler measures down from the top and the writer up from the bottom; subtracting from this
// height turns one into the other.
constexpr double H = ReportPdf::PAGE_HEIGHT;

// Finds the first line with exactly this text, or null. The pointer leads into `lines`, so it is
// valid only while that vector lives unchanged.
const PdfLine* find_line(const std::vector<PdfLine>& lines, const QString& text) {
    for (const auto& l : lines)
        if (l.text == text) return &l;
    return nullptr;
}

}  // namespace

TEST(ReportPdf, DrawsOnA4FromTheTopAndMeasuresYFromTheBottom) {
    test_support::TempDir dir;
    const std::string path = (dir.path() / "r.pdf").string();
    {
        ReportPdf pdf(path, "Test");
        pdf.set_font(utils::helvetica_bold(14));
        pdf.line("Title", 20);
        pdf.set_font(utils::helvetica(10));
        pdf.line("First", 14);
        // A line is drawn at the current height, which then moves down by the given step: 20 + 14
        // = 34. The position is therefore that of the next line, not of the last one drawn.
        EXPECT_DOUBLE_EQ(pdf.y(), ReportPdf::TOP - 34);
        // `text` draws without moving down, so this and the next call share one baseline, 14
        // points below "First".
        pdf.text("Right", utils::ReportColumn{300, utils::ReportAlign::Right});
        pdf.text("Middle", utils::ReportColumn{400, utils::ReportAlign::Centre});
        pdf.finish();
    }
    // A4 portrait; Qt writes the page box in whole points (595 x 842).
    const auto [width, height] = test_support::pdf_page_size(path);
    EXPECT_NEAR(width, ReportPdf::PAGE_WIDTH, 0.5);
    EXPECT_NEAR(height, ReportPdf::PAGE_HEIGHT, 0.5);
    EXPECT_EQ(test_support::pdf_page_count(path), 1);
    const auto lines = pdf_lines(path);
    const PdfLine* title = find_line(lines, "Title");
    const PdfLine* first = find_line(lines, "First");
    const PdfLine* right = find_line(lines, "Right");
    const PdfLine* middle = find_line(lines, "Middle");
    // All four are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(title && first && right && middle);
    EXPECT_NEAR(title->x_min, 40, 1.5);
    EXPECT_NEAR(first->x_min, 40, 1.5);
    // The title's baseline is 40 points below the top: its box ends just below it (descent).
    EXPECT_GT(title->y_max, 40);
    // The bounds grow with the 14-point size: the box may reach at most 0.35 of it below the
    // baseline and must rise more than 0.6 of it above.
    EXPECT_LT(title->y_max, 40 + 14 * 0.35);
    EXPECT_LT(title->y_min, 40 - 14 * 0.6);
    // 10-point text sits 20 points lower, in a box about two thirds the title's height.
    EXPECT_NEAR(first->y_max - title->y_max, 20 - (14 - 10) * 0.21, 1.0);
    EXPECT_LT(first->y_max - first->y_min, (title->y_max - title->y_min) * 0.8);
    // For a right-aligned column the given position is where the text ends; for a centred one,
    // checked next, it is the middle.
    EXPECT_NEAR(right->x_max, 300, 1.5);
    EXPECT_NEAR((middle->x_min + middle->x_max) / 2, 400, 1.5);
    EXPECT_NEAR(right->y_max, first->y_max + 14, 1.0);
    const QStringList fonts = test_support::pdf_fonts(path);
    EXPECT_EQ(fonts.size(), 2) << fonts.join(", ").toStdString();
    EXPECT_TRUE(fonts.filter("Bold").size() == 1) << fonts.join(", ").toStdString();
}

TEST(ReportPdf, ContinuesOnNewPagesBelowTheBottomWithoutATrailingBlankPage) {
    struct Case {
        int lines;
        int pages;
    };
    // From TOP (801.89) down in steps of 12 the baseline stays at or above 60 for 62 lines.
    const Case cases[] = {{1, 1}, {62, 1}, {63, 2}, {124, 2}, {125, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lines);
        test_support::TempDir dir;
        const std::string path = (dir.path() / "r.pdf").string();
        int continued = 0;
        {
            ReportPdf pdf(path, "Test");
            pdf.set_font(utils::helvetica(9));
            // Runs once for each page after the first, when the position is already back at the
            // top. It draws nothing here, so every page has room for the full 62 rows.
            pdf.set_continuation([&](ReportPdf& p) {
                ++continued;
                EXPECT_DOUBLE_EQ(p.y(), ReportPdf::TOP);
            });
            for (int i = 1; i <= k.lines; ++i) pdf.line(QString("Row %1").arg(i), 12);
            // With 62 or 124 lines the last page is exactly full and no further one is opened: the
            // break happens when a line needs the room, not after the last one that fits.
            EXPECT_EQ(pdf.pages(), k.pages);
            pdf.finish();
        }
        EXPECT_EQ(continued, k.pages - 1);
        ASSERT_EQ(test_support::pdf_page_count(path), k.pages);
        const auto lines = pdf_lines(path);
        ASSERT_EQ(static_cast<int>(lines.size()), k.lines);
        for (const auto& l : lines) {
            // Drops the four characters of "Row " and leaves the number.
            const int n = l.text.mid(4).toInt();
            // Rows 1 to 62 give page 1 and row 63 gives 62 / 62 + 1 = 2. The remainder in the next
            // step restarts the height on each page.
            EXPECT_EQ(l.page, (n - 1) / 62 + 1) << l.text.toStdString();
            // Row n's baseline, from the bottom, on its page.
            const double baseline = ReportPdf::TOP - 12.0 * ((n - 1) % 62);
            EXPECT_GE(baseline, ReportPdf::BOTTOM);
            // The box ends about 0.21 of the font size below the baseline, 1.89 points for this
            // 9-point text.
            EXPECT_NEAR(l.y_max, H - baseline + 9 * 0.21, 1.0) << l.text.toStdString();
        }
    }
}

TEST(ReportPdf, ContinuationRepeatsHeadingsInItsOwnFontThenTheRowFontReturns) {
    test_support::TempDir dir;
    const std::string path = (dir.path() / "r.pdf").string();
    const std::vector<utils::ReportColumn> cols = {{40}, {300, utils::ReportAlign::Right}};
    {
        ReportPdf pdf(path, "Test");
        const auto heading = [&](ReportPdf& p) {
            p.set_font(utils::helvetica_bold(9));
            p.row(cols, {"Name", "Amount"}, 12);
        };
        // The first page's heading is drawn by hand, because the continuation runs only for later
        // pages. It is registered after this.
        heading(pdf);
        pdf.set_font(utils::helvetica(9));
        pdf.set_continuation(heading);
        // The heading takes one of the 62 lines on a page, so items 1 to 61 follow it on the first
        // page and items 62 to 70 go below the repeated heading on the second.
        for (int i = 1; i <= 70; ++i) pdf.row(cols, {QString("Item %1").arg(i), QString("%1.00").arg(i)}, 12);
        pdf.finish();
    }
    ASSERT_EQ(test_support::pdf_page_count(path), 2);
    const QStringList page2 = test_support::pdf_texts(path, 2);
    ASSERT_FALSE(page2.isEmpty());
    EXPECT_EQ(page2.front().toStdString(), "Name");
    EXPECT_TRUE(page2.contains("Item 70"));
    // One heading on the first page: the continuation did not run there as well.
    EXPECT_EQ(test_support::pdf_texts(path, 1).filter("Name").size(), 1);
}

TEST(ReportPdf, AFileThatCannotBeWrittenIsRefusedAndAnUnfinishedReportLeavesTheOldFile) {
    test_support::TempDir dir;
    // The folder does not exist, and the constructor itself reports it, before anything is drawn.
    // The next check makes sure the folder was not created on the way.
    EXPECT_THROW(ReportPdf((dir.path() / "missing" / "r.pdf").string(), "Test"), utils::ReportPdfError);
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));

    const fs::path old = dir.path() / "old.pdf";
    // The temporary stream is closed at the end of this statement, so the old content is on disk
    // before the report opens the same path.
    std::ofstream(old) << "old";
    {
        ReportPdf pdf(old.string(), "Test");
        pdf.line("Never saved", 12);
    }  // dropped without finish()
    std::ifstream in(old);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "old");
    EXPECT_EQ(fs::directory_iterator(dir.path())->path(), old);  // no temporary file left beside it
}

TEST(ReportPdf, CutToCharsCountsCharactersNotBytes) {
    // Its second character is a vowel sign that joins the first letter on screen but counts as one
    // of its own, so a cut at 2 keeps both.
    const QString devanagari = QString::fromUtf8("रिपोर्ट");
    // The emoji takes two units in a QString, so the text has size 4 but three characters. A cut
    // at 2 has to keep the pair whole, where a plain `left(2)` would split it.
    const QString emoji = QString::fromUtf8("a😀b");
    struct Case {
        QString in;
        int n;
        QString out;
    };
    // A limit beyond the length returns the text unchanged, and a limit of 0 returns nothing.
    const Case cases[] = {
        {"abcdef", 3, "abc"}, {"abc", 10, "abc"}, {"abc", 0, ""},
        {devanagari, 2, devanagari.left(2)}, {emoji, 2, QString::fromUtf8("a😀")},
    };
    for (const auto& k : cases) EXPECT_EQ(utils::cut_to_chars(k.in, k.n).toStdString(), k.out.toStdString()) << k.in.toStdString();
}
