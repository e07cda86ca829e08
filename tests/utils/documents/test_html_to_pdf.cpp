// HTML to PDF: paper choice from the page setup, real headless Chromium, the browser tries,
// the fallback converter, the time bound and the engine probe.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <map>
#include <thread>
#include <tuple>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/test_env.h"
#include "utils/documents/headless_browser.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/paths.h"
#include "utils/preferences.h"

namespace {

namespace fs = std::filesystem;

using test_support::EnvGuard;

// Callers pass absolute paths, because some tests replace PATH. The arguments go to the program
// without a shell, so they need no quoting. A program that does not finish in 30 seconds fails the
// test but does not stop it, and whatever was read is returned.
std::string run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

// Width and height are in points. Zeros mean that the tool printed no such line, as for a missing
// file, and so fail the callers' size and page checks.
struct PdfInfo {
    double w = 0, h = 0;
    int pages = 0;
};

PdfInfo pdf_info(const fs::path& pdf) {
    const QString out = QString::fromStdString(run("/usr/bin/pdfinfo", {QString::fromStdString(pdf.string())}));
    PdfInfo info;
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(out);
    if (size.hasMatch()) {
        info.w = size.captured(1).toDouble();
        info.h = size.captured(2).toDouble();
    }
    const auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(out);
    if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
    return info;
}

// The final dash sends the text to standard output, where run collects it. The layout option keeps
// words in their places on the page, so words on one printed line stay on one line of the result.
std::string pdf_text(const fs::path& pdf) {
    return run("/usr/bin/pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
}

constexpr double MM = 72.0 / 25.4;  // points per millimetre

void expect_paper(const PdfInfo& info, double w_mm, double h_mm) {
    // Chromium rounds page sizes to its own device units, within a point.
    EXPECT_NEAR(info.w, w_mm * MM, 1.0);
    // For A4 the expected figures are 210 * 72 / 25.4 = 595.3 and 297 * 72 / 25.4 = 841.9 points.
    EXPECT_NEAR(info.h, h_mm * MM, 1.0);
}

fs::path write_script(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    // The stream is a temporary and closes at the end of this statement. The script is therefore
    // complete, and no longer open for writing, before anyone runs it; Linux refuses to execute a
    // file that is still open for writing.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

// A page that prints the viewport it was laid out in.
const std::string VIEWPORT_PAGE =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p id=\"v\">x</p><script>"
    "document.getElementById('v').textContent = 'VIEW ' + innerWidth + 'x' + innerHeight;</script></body></html>";

class PdfTest : public ::testing::Test {
protected:
    // Only builds a path. Nothing is created, so a test can check that a failed conversion left no
    // file.
    fs::path out(const std::string& name = "out.pdf") { return dir_.path() / name; }
    // No browser anywhere: the named one is missing and PATH holds nothing.
    void hide_browsers() {
        fs::create_directories(dir_.path() / "empty-bin");
        // Both guards are needed, since a browser can be named by the variable or found on PATH.
        // They are members so that the setting lasts beyond this method, until the test ends.
        path_ = std::make_unique<EnvGuard>("PATH", (dir_.path() / "empty-bin").string());
        chromium_ = std::make_unique<EnvGuard>("QUILLMAR_CHROMIUM", (dir_.path() / "no-chromium").string());
    }
    // Members are destroyed in reverse order, so the environment guards below go before the
    // directories their values point into.
    test_support::TempDir dir_;
    test_support::TempAppData app_data_;
    std::unique_ptr<EnvGuard> path_, chromium_;
};

}  // namespace

TEST(PageSetup, PaperChoiceFromTheStyleSheet) {
    struct Case {
        std::string css;
        std::optional<utils::PageSizeChoice> page;
    };
    // Keywords, units and spacing may vary, and the result is normalised: "58MM Auto" becomes
    // "58mm" and "auto". A5 landscape and explicit millimetres give a choice. A bare auto, A4 by
    // name, a size outside an @page rule and an empty sheet give none.
    const Case cases[] = {
        {"@page { size: a5 Landscape; margin: 6mm; }", utils::PageSizeChoice{"A5", true, "", ""}},
        {"@page{SIZE :  A5   LANDSCAPE}", utils::PageSizeChoice{"A5", true, "", ""}},
        {"@page { size: 210mm 297mm; margin: 10mm; } body { margin: 0 }", utils::PageSizeChoice{"", false, "210mm", "297mm"}},
        {"@page{size:80.5mm 200mm}", utils::PageSizeChoice{"", false, "80.5mm", "200mm"}},
        {"@page { size: 80mm auto; margin: 2mm; }", utils::PageSizeChoice{"", false, "80mm", "auto"}},
        {"@page{SIZE: 58MM Auto}", utils::PageSizeChoice{"", false, "58mm", "auto"}},
        {"@page { size: auto; }", std::nullopt},
        {"@page { size: A4; }", std::nullopt},
        {"body { size: 210mm 297mm }", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = utils::page_size_from_css(c.css);
        // Stops the test on a mismatch, so that neither side is read below while it is empty.
        ASSERT_EQ(got.has_value(), c.page.has_value()) << c.css;
        if (!got) continue;
        EXPECT_EQ(got->format, c.page->format) << c.css;
        EXPECT_EQ(got->landscape, c.page->landscape) << c.css;
        EXPECT_EQ(got->width, c.page->width) << c.css;
        EXPECT_EQ(got->height, c.page->height) << c.css;
    }
}

TEST(PageSetup, ViewportInPixelsAt96PerInch) {
    // Pixels are millimetres / 25.4 * 96, rounded: 210 mm is 793.7, so 794, and 148 mm is 559.4,
    // so 559. An auto height and an unreadable width fall back to the A4 figure, 1123 and 794. 0.1
    // mm would round to 0 and is raised to 1.
    const std::pair<std::optional<utils::PageSizeChoice>, std::pair<int, int>> cases[] = {
        {utils::PageSizeChoice{"A5", true, "", ""}, {794, 559}},
        {utils::PageSizeChoice{"A5", false, "", ""}, {559, 794}},
        {utils::PageSizeChoice{"", false, "210mm", "297mm"}, {794, 1123}},
        {utils::PageSizeChoice{"", false, "80mm", "200mm"}, {302, 756}},
        {utils::PageSizeChoice{"", false, "80mm", "auto"}, {302, 1123}},
        {utils::PageSizeChoice{"", false, "0.1mm", "0.1mm"}, {1, 1}},
        {utils::PageSizeChoice{"", false, "widemm", "297mm"}, {794, 1123}},
        {std::nullopt, {794, 1123}},
    };
    for (const auto& [page, px] : cases) EXPECT_EQ(utils::viewport_pixels(page), px);
}

TEST(PageSetup, StyleElementGoesBeforeTheClosingHeadTagOrInFront) {
    EXPECT_EQ(utils::insert_page_css("<html><head><title>t</title></head><body>b</body></html>", "@page{}"),
              "<html><head><title>t</title><style>@page{}</style></head><body>b</body></html>");
    // With no head to close, the style goes before the whole text, and none of the text is lost.
    EXPECT_EQ(utils::insert_page_css("<p>no head</p>", "x{}"), "<style>x{}</style><p>no head</p>");
}

TEST_F(PdfTest, HalfPageInChromiumIsA5Landscape) {
    utils::html_to_pdf(VIEWPORT_PAGE, out().string(),
                       "@page { size: a5 Landscape; margin: 6mm; } body { margin: 0 }");
    const PdfInfo info = pdf_info(out());
    // The setup names A5 in mixed case, and the paper must come out wider than tall.
    expect_paper(info, 210, 148);
    EXPECT_EQ(info.pages, 1);
    // The page's script saw 794x559, the whole A5 sheet in pixels with the 6 mm margins not taken
    // off. The text shows that the page was laid out for this paper and not merely printed on it.
    EXPECT_NE(pdf_text(out()).find("VIEW 794x559"), std::string::npos) << pdf_text(out());
}

TEST_F(PdfTest, MillimetrePaperInChromiumIsExactlyThatPaper) {
    // No closing head tag: the style element goes in front and still takes effect.
    const std::string html = "<p style=\"background:#ff0000;color:#fff\">Rs. 1,234.50 ₹</p>" + VIEWPORT_PAGE;
    utils::html_to_pdf(html, out().string(), "@page { size: 210mm 297mm; margin: 10mm; }");
    expect_paper(pdf_info(out()), 210, 297);
    const std::string text = pdf_text(out());
    EXPECT_NE(text.find("VIEW 794x1123"), std::string::npos) << text;
    // Finding the rupee sign in the extracted text shows that the character survived the way
    // through the browser as text.
    EXPECT_NE(text.find("Rs. 1,234.50 ₹"), std::string::npos) << text;
}

TEST_F(PdfTest, RollIsOnePageAsTallAsItsContent) {
    // The page's own rule asks for 200 mm sheets with 4 mm margins; the roll setup overrides
    // the margin with 2 mm and the height with the content's.
    auto receipt = [](int content_mm) {
        return "<html><head><style>@page { size: 80mm 200mm; margin: 4mm; } html, body { margin: 0; }</style></head>"
               "<body><div style=\"height:" + std::to_string(content_mm) + "mm;border-top:1px solid #000\">First</div>"
               "<p style=\"margin:0\">Last line</p></body></html>";
    };
    // 30 mm is far shorter than a sheet and 420 mm is taller than A4, so neither a fixed height
    // nor a split into sheets could pass both rounds.
    for (const int content_mm : {30, 420}) {
        SCOPED_TRACE(content_mm);
        // Both rounds write the same file, so the second also covers replacing an existing PDF.
        utils::html_to_pdf(receipt(content_mm), out("roll.pdf").string(), "@page { size: 80mm auto; margin: 2mm; }");
        const PdfInfo info = pdf_info(out("roll.pdf"));
        EXPECT_EQ(info.pages, 1);
        EXPECT_NEAR(info.w, 80 * MM, 1.0);
        // The content, one line of text (under 6 mm), the two margins and under a millimetre of slack.
        EXPECT_GT(info.h, (content_mm + 4) * MM);
        // For 30 mm of content the page must be between 34 and 41 mm tall, for 420 mm between 424
        // and 431.
        EXPECT_LT(info.h, (content_mm + 4 + 7) * MM);
        const std::string text = pdf_text(out("roll.pdf"));
        // The first and last texts stand at the two ends of the content, so a page cut short would
        // lose one of them.
        EXPECT_NE(text.find("First"), std::string::npos);
        EXPECT_NE(text.find("Last line"), std::string::npos);
    }

    // Without a size of its own, the page is A4 (not the browser's Letter).
    utils::html_to_pdf("<html><head></head><body>plain</body></html>", out("plain.pdf").string());
    expect_paper(pdf_info(out("plain.pdf")), 210, 297);
}

TEST_F(PdfTest, RollThroughTheConverterIsOnePageToo) {
    hide_browsers();
    std::string lines;
    // The lines are numbered so that the checks below can look for the first and the last one by
    // name.
    for (int i = 1; i <= 90; ++i) lines += "<p>Receipt line " + std::to_string(i) + "</p>";
    utils::html_to_pdf("<html><head></head><body>" + lines + "</body></html>", out().string(),
                       "@page { size: 58mm auto; margin: 2mm; }");
    const PdfInfo info = pdf_info(out());
    // One page taller than A4 shows that the converter, too, fits the height to the content
    // instead of starting a new sheet.
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.w, 58 * MM, 1.0);
    EXPECT_GT(info.h, 297 * MM);  // ninety lines need more than a sheet
    const std::string text = pdf_text(out());
    EXPECT_NE(text.find("Receipt line 1\n"), std::string::npos);
    EXPECT_NE(text.find("Receipt line 90"), std::string::npos);
}

TEST_F(PdfTest, WorkerThreadsConvertToo) {
    // As WhatsApp sending does: two conversions at once, each on its own plain thread.
    std::string errors[2];
    // Each thread writes only its own slot of errors and its own PDF, so the two need no lock
    // between them.
    std::thread workers[2];
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop changes it while the thread may still be
        // starting. The other captures are references, valid because the threads are joined before
        // the test returns.
        workers[i] = std::thread([&, i] {
            try {
                utils::html_to_pdf("<html><head></head><body>Worker " + std::to_string(i) + "</body></html>",
                                   out("worker" + std::to_string(i) + ".pdf").string(), "@page{size:210mm 297mm}");
            } catch (const std::exception& e) {
                // An exception that left the thread function would end the whole test program, so
                // it is carried out as text.
                errors[i] = e.what();
            }
        });
    }
    // The slots and files may be read only after both threads have ended.
    for (auto& w : workers) w.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errors[i], "");
        const fs::path pdf = out("worker" + std::to_string(i) + ".pdf");
        EXPECT_NE(pdf_text(pdf).find("Worker " + std::to_string(i)), std::string::npos);
        // Skia/PDF is the producer name that Chromium writes into its PDFs. It shows that the
        // browser made the file and not the fallback converter.
        EXPECT_NE(run("/usr/bin/pdfinfo", {QString::fromStdString(pdf.string())}).find("Skia/PDF"), std::string::npos);
    }
}

TEST_F(PdfTest, EdgeFailingAndChromeStartingUsesChrome) {
    const fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    const fs::path edge_mark = dir_.path() / "edge-ran", chrome_mark = dir_.path() / "chrome-ran";
    // PATH will hold only this directory, so the script calls touch by its full path. The mark
    // file records that the browser was tried before it failed with exit code 3.
    write_script(bin, "microsoft-edge", "/usr/bin/touch '" + edge_mark.string() + "'\necho 'edge is broken' >&2\nexit 3");
    // The real Chromium gets a usual PATH back, as it may be a script that needs other programs.
    // With exec it replaces the shell, so the process the caller started is the browser itself.
    write_script(bin, "google-chrome",
                 "/usr/bin/touch '" + chrome_mark.string() + "'\nPATH=/usr/bin:/bin exec /usr/bin/chromium \"$@\"");
    EnvGuard path("PATH", bin.string());
    // A named but missing Chromium makes the search go on to the browsers on PATH.
    EnvGuard chromium("QUILLMAR_CHROMIUM", (dir_.path() / "no-chromium").string());

    utils::html_to_pdf("<html><head></head><body>Made by Chrome</body></html>", out().string());
    // The two marks show that Edge was really tried and did not just go unnoticed, and that Chrome
    // was started after it.
    EXPECT_TRUE(fs::exists(edge_mark));
    EXPECT_TRUE(fs::exists(chrome_mark));
    EXPECT_NE(pdf_text(out()).find("Made by Chrome"), std::string::npos);
    EXPECT_NE(run("/usr/bin/pdfinfo", {QString::fromStdString(out().string())}).find("Skia/PDF"), std::string::npos);
}

TEST_F(PdfTest, NoBrowserForHalfPageFailsWithoutFallback) {
    hide_browsers();
    try {
        utils::html_to_pdf("<html><head></head><body>x</body></html>", out().string(), "@page{size:A5 landscape}");
        // FAIL returns from the test and throws nothing, so the handler below does not catch it.
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        // A result of 0 from rfind with position 0 means that the message starts with this text.
        // The checks after it look for their parts anywhere.
        EXPECT_EQ(what.rfind("Half-page (A5) printing needs the headless Chromium engine", 0), 0u) << what;
        EXPECT_NE(what.find("apt-get install chromium"), std::string::npos);
        EXPECT_NE(what.find("No browser could be launched for PDF rendering"), std::string::npos);
        EXPECT_NE(what.find("Chromium: QUILLMAR_CHROMIUM names a missing file"), std::string::npos) << what;
        // The reasons are joined in the order of the tries: the named Chromium, then Edge, then
        // Chrome.
        EXPECT_NE(what.find(" | Microsoft Edge: not found on PATH | Google Chrome: not found on PATH"),
                  std::string::npos) << what;
    }
    // The refusal must come before any output, or a caller could take a leftover file for a
    // finished print.
    EXPECT_FALSE(fs::exists(out()));
}

TEST_F(PdfTest, NoBrowserFallsBackToTheConverter) {
    hide_browsers();
    // The template element is there because browsers do not show its content, and the converter
    // has to leave it out as well.
    const std::string html =
        "<html><head></head><body><h1>Fallback Invoice</h1><p>Total ₹ 1,234.50</p>"
        "<template><p>hidden layout</p></template></body></html>";
    utils::html_to_pdf(html, out().string(), "@page { size: 210mm 297mm; margin: 10mm; }");
    const PdfInfo info = pdf_info(out());
    expect_paper(info, 210, 297);
    const std::string text = pdf_text(out());
    EXPECT_NE(text.find("Fallback Invoice"), std::string::npos) << text;
    EXPECT_NE(text.find("Total ₹ 1,234.50"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden layout"), std::string::npos);
    // The producer must not be Skia, or a browser was found after all and the fallback went
    // untested.
    EXPECT_EQ(run("/usr/bin/pdfinfo", {QString::fromStdString(out().string())}).find("Skia/PDF"), std::string::npos);

    // A PDF that cannot be written is reported as such.
    EXPECT_THROW(
        {
            try {
                // The folder does not exist, so the file cannot be opened. The inner handler
                // checks the message and throws again, because the outer check has to see the
                // exception itself.
                utils::html_to_pdf(html, (dir_.path() / "no-such-dir" / "x.pdf").string());
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "PDF generation failed");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(PdfTest, HangingBrowserIsEndedWithinTheTimeLimit) {
    hide_browsers();
    const fs::path pid_file = dir_.path() / "pid";
    // The shell writes its own process number and then becomes sleep through exec, which keeps the
    // number. The file thus names the very process that has to be ended.
    const fs::path hang = write_script(dir_.path(), "hang", "echo $$ > '" + pid_file.string() + "'\nexec /bin/sleep 600");
    // Replaces the missing browser set by hide_browsers, so the hanging script is the one browser
    // that can be started.
    EnvGuard chromium("QUILLMAR_CHROMIUM", hang.string());
    // Three seconds keep the test short; the script would sleep for ten minutes.
    utils::set_pdf_browser_timeout_ms(3000);

    utils::html_to_pdf("<html><head></head><body>After the hang</body></html>", out().string());
    // The time limit ends the browser, not the conversion: the PDF is still made, by the
    // converter.
    EXPECT_NE(pdf_text(out()).find("After the hang"), std::string::npos);
    std::ifstream in(pid_file);
    pid_t pid = 0;
    in >> pid;
    // Must hold before the call below, because process number 0 would address the test's own
    // process group.
    ASSERT_GT(pid, 0);
    // Signal 0 is not delivered and only asks whether the process exists. A process that has ended
    // but has not been waited for still counts as existing, so this also needs the browser to have
    // been reaped.
    EXPECT_NE(::kill(pid, 0), 0) << "the hanging browser is still running";
    // The limit outlives this test, so the default is put back for the tests that follow.
    utils::set_pdf_browser_timeout_ms(utils::PDF_BROWSER_TIMEOUT_MS);
}

TEST_F(PdfTest, ProbeOfTheLastDayIsReused) {
    // 23 hours is just inside the day for which a probe stays valid.
    const std::string at = QDateTime::currentDateTime().addSecs(-23 * 3600).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    // The error text "earlier" is one that no new probe would produce, so finding it in the result
    // shows that the stored record was returned.
    utils::set_pdf_engine_status({{"engine", "converter"}, {"ok", true}, {"checked_at", at}, {"chromium_error", "earlier"}});
    // The time is taken after the record is stored, so any later write to the settings file would
    // show.
    const auto before = fs::last_write_time(utils::settings_path());
    hide_browsers();

    const utils::PdfEngineStatus s = utils::check_pdf_engine();
    EXPECT_EQ(s.engine, "converter");
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.checked_at, at);
    EXPECT_EQ(s.chromium_error, std::optional<std::string>("earlier"));
    // An unchanged time means that reusing a probe does not write it again or renew its date.
    EXPECT_EQ(fs::last_write_time(utils::settings_path()), before);
}

TEST_F(PdfTest, OldUnreadableOrForcedProbeIsRedone) {
    hide_browsers();
    const std::string fresh = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    const std::string old = QDateTime::currentDateTime().addSecs(-25 * 3600).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    // The three reasons for a new probe: a record of 25 hours, a time that cannot be read, and a
    // fresh record with force set.
    const std::pair<std::string, bool> cases[] = {{old, false}, {"yesterday", false}, {fresh, true}};
    for (const auto& [checked_at, force] : cases) {
        SCOPED_TRACE(checked_at);
        // The stored record claims chromium while the browsers are hidden. The answer "converter"
        // can therefore come only from a new probe.
        utils::set_pdf_engine_status({{"engine", "chromium"}, {"ok", true}, {"checked_at", checked_at}});
        const utils::PdfEngineStatus s = utils::check_pdf_engine(force);
        EXPECT_EQ(s.engine, "converter");
        EXPECT_TRUE(s.ok);
        // The missing browser is reported even though ok is true: the engine as a whole works
        // through the converter.
        ASSERT_TRUE(s.chromium_error);
        EXPECT_EQ(s.chromium_error->rfind("No browser is available for PDF rendering", 0), 0u) << *s.chromium_error;
        EXPECT_FALSE(s.converter_error);
        const QDateTime at = QDateTime::fromString(QString::fromStdString(s.checked_at), "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(at.isValid()) << s.checked_at;
        // Ten minutes either way leave room for a slow probe, yet exclude the 25 hour old time.
        EXPECT_LT(std::abs(at.secsTo(QDateTime::currentDateTime())), 600);

        // The new result must also be stored, or the next call would find the outdated record and
        // probe again.
        const utils::Json stored = utils::get_pdf_engine_status();
        EXPECT_EQ(stored.value("engine", ""), "converter");
        EXPECT_EQ(stored.value("checked_at", ""), s.checked_at);
        EXPECT_EQ(stored.value("chromium_error", ""), *s.chromium_error);
        // An error that did not occur is left out of the record instead of being stored empty.
        EXPECT_FALSE(stored.contains("converter_error"));
    }
}

TEST_F(PdfTest, ProbeWithChromiumRecordsTheBrowser) {
    // Forced, so that a stored record cannot stand in for starting the browser.
    const utils::PdfEngineStatus s = utils::check_pdf_engine(true);
    EXPECT_EQ(s.engine, "chromium");
    EXPECT_TRUE(s.ok);
    EXPECT_FALSE(s.chromium_error) << s.chromium_error.value_or("");
    const utils::Json stored = utils::get_pdf_engine_status();
    // Comparing the whole text also catches extra keys, such as an empty chromium_error, which
    // checks of single values would miss.
    EXPECT_EQ(stored.dump(), utils::Json({{"engine", "chromium"}, {"ok", true}, {"checked_at", s.checked_at}}).dump());
}

TEST_F(PdfTest, HtmlForTheBrowserGoesToAKeptTemporaryFile) {
    const std::string html = "<html><body>₹ 1,234.50</body></html>";
    const std::string path = utils::print_invoice_html(html);
    EXPECT_EQ(fs::path(path).extension(), ".html");
    // Opened in binary so that the bytes are compared as written, the three of the rupee sign
    // included.
    std::ifstream in(path, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, html);
    // The file is meant to outlive the call, so that a browser can still load it. The test
    // therefore removes it itself.
    fs::remove(path);
}

namespace {

// A small HTTP server on 127.0.0.1 for pages that keep state: /frame is a document that reads
// its cookies, sets one and reports both readings to /report (an image it shows: a frame of
// another site runs in a renderer of its own, which the headless shell does not print, so the
// frame's findings come back through the server), /cached.png an image the browser may cache
// for an hour. Every request's path and Cookie header is recorded.
class StateServer {
public:
    // One signal can stand for several waiting connections, hence the inner loop. The handlers are
    // tied to the socket and end with it. The socket is deleted later, not at once, because the
    // signal that reports its end is still being sent by it.
    StateServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }
    // No port was given to listen, so the system picks a free one, and the address is known only
    // after the constructor has run.
    QString base() const { return QString("http://localhost:%1").arg(server_.serverPort()); }

    // The path includes the query. The cookie stays empty when the request had no such header.
    struct Request {
        QByteArray path, cookie;
    };
    // Kept in order of arrival. It is filled from the event loop of the thread that made the
    // server, the same thread that reads it, so it needs no lock.
    std::vector<Request> requests;
    // The whole path has to match, query included, so this suits /frame and /cached.png but not
    // the reports.
    int hits(const QByteArray& path) const {
        return static_cast<int>(
            std::count_if(requests.begin(), requests.end(), [&](const Request& r) { return r.path == path; }));
    }
    std::vector<Request> reports() const {
        std::vector<Request> out;
        for (const Request& r : requests)
            if (r.path.startsWith("/report?")) out.push_back(r);
        return out;
    }

private:
    // A request can arrive in pieces, so the bytes are collected per socket until the blank line
    // that ends the headers. Until then the method returns and waits for the next call. The
    // requests have no body, so nothing after that line matters.
    void serve(QTcpSocket* s) {
        QByteArray& buf = pending_[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n")) return;
        const QList<QByteArray> lines = buf.split('\n');
        // The lines are copies and survive this. Clearing keeps a finished request from being read
        // again with later bytes.
        buf.clear();
        Request r;
        // From "GET /frame HTTP/1.1" this takes "/frame". With value, a malformed line gives an
        // empty path instead of an access out of range.
        r.path = lines.value(0).split(' ').value(1);
        // Header names may come in any case. The name and its colon are 7 characters, and trimming
        // removes the space and the carriage return left by splitting at line feeds.
        for (const QByteArray& l : lines)
            if (l.toLower().startsWith("cookie:")) r.cookie = l.mid(7).trimmed();
        requests.push_back(r);
        QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n", body;
        if (r.path == "/cached.png" || r.path.startsWith("/report?")) {
            // A one-pixel PNG.
            body = QByteArray::fromBase64(
                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
            // The image may be kept for an hour, so a second request for it means a separate
            // cache. The report must not be kept, or a page's findings might never reach the
            // server.
            head += r.path == "/cached.png" ? "Content-Type: image/png\r\nCache-Control: public, max-age=3600\r\n"
                                            : "Content-Type: image/png\r\nCache-Control: no-store\r\n";
        } else {
            // The script reads the cookies before setting its own, so the first reading shows what
            // earlier pages left and the second shows that cookies work here at all. The cookie's
            // attributes let a frame on another site keep it. Both readings are encoded to fit
            // into the query.
            body = "<!DOCTYPE html><html><body><script>"
                   "var before = document.cookie;"
                   "document.cookie = 'visit=1; Max-Age=3600; SameSite=None; Secure; Partitioned';"
                   "document.write('<img src=\"/report?frame-cookie=[' + encodeURIComponent(before) +"
                   " ']&frame-cookie-now=[' + encodeURIComponent(document.cookie) + ']\">');"
                   "</script></body></html>";
            head += "Content-Type: text/html\r\nCache-Control: no-store\r\n";
        }
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        s->write(head + body);
        // Closes only after the waiting data has been sent, so the answer is not cut off.
        s->disconnectFromHost();
    }
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

}  // namespace

// The conversions of one run share a browser but nothing else: each page sets a cookie (in a
// frame from a real server, which reports what it saw), local storage and a cacheable image,
// and sees the cookie and the storage within itself; the next page of the run sees none of
// them, sends no cookie and fetches the image again.
TEST_F(PdfTest, ARunsConversionsShareNoCookiesStorageOrCache) {
    // The server answers from this thread's event loop, so the conversions have to keep that loop
    // running while they wait for a page. It is declared first so that it outlives both runs.
    StateServer server;
    // The script reads the mark before setting it. A page with storage of its own prints an empty
    // first value and "set" as the second.
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p id=\"s\">x</p><script>"
        "var before = localStorage.getItem('mark');"
        "localStorage.setItem('mark', 'set');"
        "document.getElementById('s').textContent = 'storage=[' + (before || '') + '] storage-now=[' +"
        " localStorage.getItem('mark') + ']';</script>"
        "<iframe src=\"" + server.base().toStdString() + "/frame\" width=\"700\" height=\"60\"></iframe>"
        "<img src=\"" + server.base().toStdString() + "/cached.png\"></body></html>";
    // One by one, then several at once (convert_all: pages under way side by side, each on a
    // connection of its own): three of each.
    {
        // Each run lives in a block of its own, so the first has ended before the second starts.
        utils::PdfRun run;
        for (int i = 0; i < 3; ++i) run.convert(page, out("run" + std::to_string(i) + ".pdf").string());
    }
    {
        utils::PdfRun run;
        std::vector<utils::PdfJob> jobs;
        // Numbers 3 to 5 continue those of the first run, so the checks below can treat the six
        // files alike. The empty last field means no page setup.
        for (int i = 3; i < 6; ++i) jobs.push_back({page, out("run" + std::to_string(i) + ".pdf").string(), {}});
        for (const auto& failure : run.convert_all(jobs)) EXPECT_FALSE(failure);
    }
    for (int i = 0; i < 6; ++i) {
        const std::string text = pdf_text(out("run" + std::to_string(i) + ".pdf"));
        // Each page's own state works within it, and nothing of the pages before it is there.
        EXPECT_NE(text.find("storage-now=[set]"), std::string::npos) << i << ": " << text;
        // An empty first value alone could also mean that storage was switched off; the check
        // above rules that out.
        EXPECT_NE(text.find("storage=[]"), std::string::npos) << i << ": " << text;
    }
    // Every page's frame saw its own cookie and none of an earlier page's...
    const auto reports = server.reports();
    // One report per page. Fewer would mean that a frame did not run, and the loop below would
    // pass without having checked it.
    EXPECT_EQ(reports.size(), 6u);
    for (const auto& r : reports)
        EXPECT_EQ(QUrl::fromPercentEncoding(r.path).toStdString(), "/report?frame-cookie=[]&frame-cookie-now=[visit=1]");
    // ...and the frame and the image were asked for without any cookie.
    for (const auto& r : server.requests) {
        // Reports are left out because they come after the frame has set its cookie and may carry
        // it.
        if (r.path.startsWith("/report?")) continue;
        EXPECT_TRUE(r.cookie.isEmpty()) << r.path.toStdString() << " " << r.cookie.toStdString();
    }
    EXPECT_EQ(server.hits("/frame"), 6);
    // Six fetches for six pages, although the image may be cached for an hour: a cache shared
    // between pages would give fewer.
    EXPECT_EQ(server.hits("/cached.png"), 6);
}

// A second connection to a running browser, made on a plain thread, opens pages of its own
// there: the thread's page loads and prints while the first connection's page stays its own.
TEST_F(PdfTest, ASecondConnectionOnAPlainThreadConvertsBesideTheFirst) {
    // The deadline keeps a browser that never answers from blocking the test run.
    auto browser = utils::HeadlessBrowser::launch(QDeadlineTimer(60000));
    std::string error;
    QByteArray pdf;
    std::thread helper([&] {
        try {
            const auto second = browser->connect_again(QDeadlineTimer(60000));
            // The same work directory on both sides shows that the second connection joined the
            // running browser and did not start another.
            EXPECT_EQ(second->work_dir(), browser->work_dir());
            second->open_page(true);
            second->navigate("data:text/html,<p>Second connection</p>", true);
            pdf = second->print_to_pdf({{"printBackground", true}});
            // This may happen before the first connection has printed, so closing the second must
            // leave the browser and the first page running.
            second->close();
        } catch (const std::exception& e) {
            // Carried out as text, since an exception leaving the thread would end the program.
            error = e.what();
        }
    });
    browser->open_page(true);
    browser->navigate("data:text/html,<p>First connection</p>", true);
    const QByteArray first = browser->print_to_pdf({{"printBackground", true}});
    // Both error and pdf are written by the helper, so they may be read only from here on.
    helper.join();
    ASSERT_EQ(error, "");
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    ASSERT_TRUE(first.startsWith("%PDF-"));
    // Each PDF must contain the text of its own page, which would fail if the two connections had
    // mixed up their pages.
    for (const auto& [bytes, name, text] : {std::tuple{pdf, "second.pdf", "Second connection"},
                                            std::tuple{first, "first.pdf", "First connection"}}) {
        QFile f(QString::fromStdString(out(name).string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing writes out what is still buffered, so pdftotext finds the complete file.
        f.close();
        EXPECT_NE(pdf_text(out(name)).find(text), std::string::npos);
    }
    browser->close();
}

// convert_all gives every job its own file and its own outcome, in the jobs' order: pages of
// several setups side by side, one whose file cannot be written (the failure convert gives
// it), and a run that goes on with convert afterwards.
TEST_F(PdfTest, ConvertAllWritesEveryFileAndReportsEachOutcomeInOrder) {
    const auto body = [](int i) {
        return "<html><head></head><body><p>File " + std::to_string(i) + "</p></body></html>";
    };
    // Jobs take these in turn by i % 4: jobs 0 and 4 have no setup, 1 and 5 the millimetre sheet,
    // 2 and 6 half a page, and 3 the roll.
    const std::optional<std::string> setups[] = {std::nullopt, "@page { size: 210mm 297mm; margin: 10mm; }",
                                                 "@page { size: a5 landscape; margin: 6mm; }",
                                                 "@page { size: 80mm auto; margin: 2mm; }"};
    // The folder is missing, so this job fails on writing its file and not on loading its page. It
    // sits in the middle so that jobs on both sides of it have to survive the failure.
    const std::string unwritable = (dir_.path() / "no-such-folder" / "x.pdf").string();
    std::vector<utils::PdfJob> jobs;
    for (int i = 0; i < 7; ++i)
        jobs.push_back({body(i), i == 4 ? unwritable : out("all" + std::to_string(i) + ".pdf").string(), setups[i % 4]});
    // The expected message comes from a single conversion of the same job, so the test holds both
    // ways to the same wording without spelling it out.
    std::string alone;
    try {
        utils::html_to_pdf(body(4), unwritable, setups[0]);
    } catch (const std::exception& e) {
        alone = e.what();
    }
    // An empty text would mean that the single conversion succeeded, and there would be nothing to
    // compare with.
    ASSERT_FALSE(alone.empty());

    utils::PdfRun run;
    const auto results = run.convert_all(jobs);
    // A failed job keeps its place in the results; otherwise the outcomes after it would shift to
    // the wrong jobs.
    ASSERT_EQ(results.size(), jobs.size());
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        if (i == 4) {
            ASSERT_TRUE(results[i]);
            try {
                // The outcome is a stored exception, and throwing it again is the way to reach its
                // message.
                std::rethrow_exception(results[i]);
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), alone);
            }
            continue;
        }
        EXPECT_FALSE(results[i]);
        // The number in the text shows that each page went to its own file, even if the pages
        // finished in another order.
        EXPECT_NE(pdf_text(out("all" + std::to_string(i) + ".pdf")).find("File " + std::to_string(i)), std::string::npos);
    }
    // Job 1 had the millimetre sheet, job 2 half a page and job 3 the roll, so each size shows
    // that a setup stayed with its job.
    expect_paper(pdf_info(out("all1.pdf")), 210, 297);
    expect_paper(pdf_info(out("all2.pdf")), 210, 148);
    EXPECT_NEAR(pdf_info(out("all3.pdf")).w, 80 * MM, 1.0);
    // The run has to remain usable after a batch in which one job failed.
    run.convert(body(9), out("after.pdf").string());
    EXPECT_NE(pdf_text(out("after.pdf")).find("File 9"), std::string::npos);
}
