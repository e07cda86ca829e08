// HTML to PDF: the page-setup style sheet, the headless browser path, the fallback converter,
// the engine probe and the open-in-browser escape hatch.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "db/dates.h"
#include "platform/shell_open.h"
#include "utils/documents/headless_browser.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/preferences.h"

namespace utils {

namespace {

constexpr double MM_PER_INCH = 25.4;

std::atomic<int> browser_timeout_ms{PDF_BROWSER_TIMEOUT_MS};

struct PaperMm {
    double w, h;
};

std::optional<PaperMm> named_format_mm(const std::string& format) {
    if (format == "A4") return PaperMm{210, 297};
    if (format == "A5") return PaperMm{148, 210};
    return std::nullopt;
}

std::optional<double> mm_value(const std::string& text) {
    std::string t = text;
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "mm") == 0) t.resize(t.size() - 2);
    try {
        size_t used = 0;
        const double v = std::stod(t, &used);
        if (used == t.size() && std::isfinite(v) && v > 0) return v;
    } catch (...) {
    }
    return std::nullopt;
}

// Paper in millimetres as the browser should see it (landscape already swapped); A4 when none,
// a roll as its width by an A4 height.
PaperMm viewport_mm(const std::optional<PageSizeChoice>& page) {
    if (page) {
        if (!page->format.empty()) {
            if (auto p = named_format_mm(page->format)) return page->landscape ? PaperMm{p->h, p->w} : *p;
        } else if (page->roll()) {
            if (const auto w = mm_value(page->width)) return {*w, 297};
        } else {
            const auto w = mm_value(page->width), h = mm_value(page->height);
            if (w && h) return {*w, *h};
        }
    }
    return {210, 297};
}

int mm_to_px(double mm) { return std::max(1, static_cast<int>(std::lround(mm * 96.0 / MM_PER_INCH))); }

void write_file(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw std::runtime_error("Could not write the PDF file: " + path);
}

// Longest roll page; a longer receipt continues on further pages of this length.
constexpr double MAX_ROLL_MM = 5000;
// Spare height under a roll's content, so that the browser's rounding of the paper size never
// pushes the last line onto a page of its own.
constexpr double ROLL_SLACK_PX = 2;

// The page margins of the document's @page rules (the last rule setting a side wins), in CSS
// pixels: top, right, bottom, left.
const char* PAGE_MARGINS_JS = R"JS((() => {
  const m = {top: '', right: '', bottom: '', left: ''};
  for (const sheet of Array.from(document.styleSheets)) {
    let rules;
    try { rules = sheet.cssRules; } catch (e) { continue; }
    for (const r of Array.from(rules)) {
      if (!(r instanceof CSSPageRule) || r.selectorText) continue;
      for (const side of Object.keys(m)) {
        const v = r.style.getPropertyValue('margin-' + side);
        if (v) m[side] = v;
      }
    }
  }
  const probe = document.createElement('div');
  probe.style.cssText = 'position:absolute;visibility:hidden;left:0;top:0;height:0';
  document.documentElement.appendChild(probe);
  const px = v => { if (!v) return 0; probe.style.width = v; return probe.getBoundingClientRect().width; };
  const out = [px(m.top), px(m.right), px(m.bottom), px(m.left)];
  probe.remove();
  return out;
})())JS";

double evaluate_number(HeadlessBrowser& browser, const QString& expression) {
    const QJsonObject r = browser.call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (r.contains("exceptionDetails")) throw BrowserError("The page could not be measured");
    return r.value("result").toObject().value("value").toDouble();
}

// A roll page: lays the content out at the roll's printable width (in print media), measures
// its height and pins the page's CSS size to the roll's width by that height, so the template's
// own page size cannot cut it into sheets. Returns the page height in millimetres.
double fit_roll_page(HeadlessBrowser& browser, double width_mm) {
    const QJsonObject margins_reply =
        browser.call("Runtime.evaluate", {{"expression", PAGE_MARGINS_JS}, {"returnByValue", true}});
    const QJsonArray m = margins_reply.value("result").toObject().value("value").toArray();
    auto margin = [&](int i) { return std::max(0.0, m.size() == 4 ? m[i].toDouble() : 0.0); };
    const double top = margin(0), right = margin(1), bottom = margin(2), left = margin(3);
    // Whole pixels, rounded down: never wider than the printed line, so never fewer lines.
    const int content_px = std::max(1, static_cast<int>(std::floor(width_mm * 96.0 / MM_PER_INCH - left - right)));
    browser.call("Emulation.setDeviceMetricsOverride",
                 {{"width", content_px}, {"height", 1}, {"deviceScaleFactor", 1}, {"mobile", false}});
    const double content_h = evaluate_number(browser, "document.documentElement.scrollHeight");
    const double height_mm =
        std::min(MAX_ROLL_MM, (content_h + top + bottom + ROLL_SLACK_PX) * MM_PER_INCH / 96.0);
    const QString pin = QString("(() => { const s = document.createElement('style'); "
                                "s.textContent = '@page { size: %1mm %2mm; }'; "
                                "(document.head || document.documentElement).appendChild(s); return 1; })()")
                            .arg(width_mm, 0, 'f', 3)
                            .arg(height_mm, 0, 'f', 3);
    evaluate_number(browser, pin);
    return height_mm;
}

// One conversion on a fresh isolated page of the browser; the PDF is written as soon as it
// arrives. Page files get a new name each, so no page of a run can meet another's file.
void browser_pdf(HeadlessBrowser& browser, int serial, bool prepare_next, const std::string& html,
                 const std::string& output_path, const std::optional<PageSizeChoice>& page) {
    // The page goes through a file so that file-URI images beside it load as in a browser.
    const QString page_file = browser.work_dir() + QString("/invoice-%1.html").arg(serial);
    {
        QFile f(page_file);
        const QByteArray bytes = QByteArray::fromStdString(html);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw BrowserError("Could not write the page for the browser");
    }
    browser.open_page(true);
    if (prepare_next) browser.prepare_isolated_page();
    const auto [vw, vh] = viewport_pixels(page);
    // Sent without waiting: the page handles its commands in order, before the navigation.
    browser.send("Emulation.setDeviceMetricsOverride",
                 {{"width", vw}, {"height", vh}, {"deviceScaleFactor", 1}, {"mobile", false}});
    // Print media from the start, so the page is laid out once, as it will be printed.
    browser.send("Emulation.setEmulatedMedia", {{"media", "print"}});
    // The load event comes once every image (data or file URI) is in; the pages are
    // self-contained, so waiting for network idle would only add a second.
    browser.navigate(QUrl::fromLocalFile(page_file).toString(QUrl::FullyEncoded), true);

    QJsonObject params{{"printBackground", true}, {"displayHeaderFooter", false},
                       // Margins come only from the page's own rules.
                       {"marginTop", 0}, {"marginBottom", 0}, {"marginLeft", 0}, {"marginRight", 0}};
    if (page && !page->format.empty() && named_format_mm(page->format)) {
        const PaperMm p = *named_format_mm(page->format);
        params.insert("paperWidth", p.w / MM_PER_INCH);
        params.insert("paperHeight", p.h / MM_PER_INCH);
        params.insert("landscape", page->landscape);
        params.insert("preferCSSPageSize", false);
    } else if (page && page->roll() && mm_value(page->width)) {
        const double width_mm = *mm_value(page->width);
        params.insert("paperWidth", width_mm / MM_PER_INCH);
        params.insert("paperHeight", fit_roll_page(browser, width_mm) / MM_PER_INCH);
        params.insert("preferCSSPageSize", true);
    } else if (page && mm_value(page->width) && mm_value(page->height)) {
        params.insert("paperWidth", *mm_value(page->width) / MM_PER_INCH);
        params.insert("paperHeight", *mm_value(page->height) / MM_PER_INCH);
        params.insert("preferCSSPageSize", false);
    } else {
        params.insert("paperWidth", 210 / MM_PER_INCH);
        params.insert("paperHeight", 297 / MM_PER_INCH);
        params.insert("preferCSSPageSize", true);
    }
    write_file(output_path, browser.print_to_pdf(params));
    browser.close_page();
    QFile::remove(page_file);
}

bool converter_available() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The converter does not know inert <template> elements and would print their content.
std::string without_template_elements(const std::string& html) {
    static const std::regex tpl(R"(<template\b[\s\S]*?</template\s*>)", std::regex::icase);
    return std::regex_replace(html, tpl, "");
}

// Returns an empty text on success, else the failure.
std::string converter_pdf(const std::string& html, const std::string& css, const std::optional<PageSizeChoice>& page,
                          const std::string& output_path) {
    const QString out = QString::fromStdString(output_path);
    QFile::remove(out);
    {
        QPdfWriter writer(out);
        PaperMm mm = viewport_mm(page);
        QTextDocument doc;
        doc.setDefaultStyleSheet(QString::fromStdString(css));
        doc.setHtml(QString::fromUtf8(without_template_elements(html).c_str()));
        // A roll gets narrow margins and one page as tall as the laid-out text; the document is
        // laid out as that one page (so printing adds neither its own margins nor page numbers).
        const bool roll = page && page->roll();
        const double margin = roll ? 3 : 10;
        if (roll) {
            const double width_px = std::max(1.0, (mm.w - 2 * margin) * 96.0 / MM_PER_INCH);
            doc.setTextWidth(width_px);
            const double height_px = doc.size().height() + 1;
            mm.h = std::min(MAX_ROLL_MM, height_px * MM_PER_INCH / 96.0 + 2 * margin);
            doc.setPageSize(QSizeF(width_px, (mm.h - 2 * margin) * 96.0 / MM_PER_INCH));
        }
        writer.setPageSize(QPageSize(QSizeF(mm.w, mm.h), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
        writer.setResolution(96);
        writer.setCreator("Quillmar");
        doc.print(&writer);
    }
    QFile written(out);
    if (!written.exists() || written.size() == 0) return "the converter wrote no PDF to " + output_path;
    return {};
}

nlohmann::ordered_json status_to_json(const PdfEngineStatus& s) {
    nlohmann::ordered_json j = {{"engine", s.engine}, {"ok", s.ok}, {"checked_at", s.checked_at}};
    if (s.chromium_error) j["chromium_error"] = *s.chromium_error;
    if (s.converter_error) j["converter_error"] = *s.converter_error;
    return j;
}

PdfEngineStatus status_from_json(const nlohmann::ordered_json& j) {
    PdfEngineStatus s;
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
        return j[key].get<std::string>();
    };
    s.engine = text("engine").value_or("none");
    s.ok = j.contains("ok") && json_truthy(j["ok"]);
    s.checked_at = text("checked_at").value_or("");
    s.chromium_error = text("chromium_error");
    s.converter_error = text("converter_error");
    return s;
}

const char* PROBE_HTML = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>Quillmar PDF Check</body></html>";

}  // namespace

int pdf_browser_timeout_ms() { return browser_timeout_ms.load(); }
void set_pdf_browser_timeout_ms(int ms) { browser_timeout_ms.store(ms > 0 ? ms : PDF_BROWSER_TIMEOUT_MS); }

std::optional<PageSizeChoice> page_size_from_css(const std::string& css) {
    static const std::regex a5(R"(size\s*:\s*a5\s+landscape)", std::regex::icase);
    static const std::regex mm(R"(@page[^{]*\{[^}]*size\s*:\s*([0-9]+(?:\.[0-9]+)?)mm\s+([0-9]+(?:\.[0-9]+)?)mm)",
                               std::regex::icase);
    static const std::regex roll(R"(@page[^{]*\{[^}]*size\s*:\s*([0-9]+(?:\.[0-9]+)?)mm\s+auto\b)", std::regex::icase);
    if (std::regex_search(css, a5)) return PageSizeChoice{"A5", true, {}, {}};
    std::smatch m;
    if (std::regex_search(css, m, mm)) return PageSizeChoice{{}, false, m[1].str() + "mm", m[2].str() + "mm"};
    if (std::regex_search(css, m, roll)) return PageSizeChoice{{}, false, m[1].str() + "mm", "auto"};
    return std::nullopt;
}

std::pair<int, int> viewport_pixels(const std::optional<PageSizeChoice>& page) {
    const PaperMm mm = viewport_mm(page);
    return {mm_to_px(mm.w), mm_to_px(mm.h)};
}

std::string insert_page_css(const std::string& html, const std::string& css) {
    const std::string style = "<style>" + css + "</style>";
    static const std::regex head(R"(</head\s*>)", std::regex::icase);
    std::smatch m;
    if (std::regex_search(html, m, head)) {
        std::string out = html;
        out.insert(static_cast<size_t>(m.position(0)), style);
        return out;
    }
    return style + html;
}

struct PdfRun::Impl {
    std::stop_token stop;
    std::unique_ptr<HeadlessBrowser> browser;
    std::optional<std::string> launch_failure;  // the run's browser could not be started
    int pages = 0;
};

PdfRun::PdfRun(std::stop_token stop) : d_(std::make_unique<Impl>()) { d_->stop = std::move(stop); }

PdfRun::~PdfRun() = default;

namespace {

// The page with its setup style sheet, and the setup's size.
struct PreparedPage {
    std::string html;
    std::optional<PageSizeChoice> page;
};

PreparedPage prepare_page(const std::string& html, const std::optional<std::string>& default_css) {
    return {default_css ? insert_page_css(html, *default_css) : html,
            default_css ? page_size_from_css(*default_css) : std::nullopt};
}

// After the browser failed the page: the fallback converter, or the failure to report.
void convert_without_browser(const PreparedPage& p, const std::optional<std::string>& default_css,
                             const std::string& output_path, const std::string& browser_error) {
    if (p.page && p.page->format == "A5" && p.page->landscape)
        throw std::runtime_error(
            "Half-page (A5) printing needs the headless Chromium engine, which could not be started. Install "
            "Chromium (on Debian: apt-get install chromium) or point QUILLMAR_CHROMIUM at a Chromium, Edge or "
            "Chrome program. Details: " + browser_error);
    if (!converter_available())
        throw std::runtime_error(
            "The Chromium engine is required for PDF export because the fallback converter is missing. Details: " +
            browser_error);
    if (!converter_pdf(p.html, default_css.value_or(""), p.page, output_path).empty())
        throw std::runtime_error("PDF generation failed");
}

// Runs the calling thread's event loop for a moment (the browser connections and anything
// else living on it keep being served).
void pump_events(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

void PdfRun::convert(const std::string& html, const std::string& output_path,
                     const std::optional<std::string>& default_css) {
    const PreparedPage prepared = prepare_page(html, default_css);

    std::string browser_error;
    try {
        throw_if_stopped(d_->stop);
        if (d_->launch_failure) throw BrowserError(*d_->launch_failure);
        const QDeadlineTimer deadline(pdf_browser_timeout_ms());
        if (!d_->browser) {
            try {
                d_->browser = HeadlessBrowser::launch(deadline, d_->stop);
            } catch (const BrowserError& e) {
                d_->launch_failure = e.what();
                throw;
            }
        }
        d_->browser->set_deadline(deadline);
        // From a run's second conversion on, more are likely to follow: the next page is opened
        // while this one loads and prints (a single conversion opens nothing it does not use).
        ++d_->pages;
        browser_pdf(*d_->browser, d_->pages, d_->pages >= 2, prepared.html, output_path, prepared.page);
        return;
    } catch (const StopRequested&) {
        throw;
    } catch (const std::exception& e) {
        browser_error = e.what();
        // A browser that failed a page is not trusted with the next one.
        d_->browser.reset();
    }
    convert_without_browser(prepared, default_css, output_path, browser_error);
}

std::vector<std::exception_ptr> PdfRun::convert_all(const std::vector<PdfJob>& jobs) {
    const std::size_t n = jobs.size();
    std::vector<std::exception_ptr> results(n);
    // One job through convert.
    const auto one_by_one = [&](std::size_t i) {
        try {
            convert(jobs[i].html, jobs[i].output_path, jobs[i].default_css);
        } catch (const StopRequested&) {
            throw;
        } catch (...) {
            results[i] = std::current_exception();
        }
    };
    throw_if_stopped(d_->stop);
    if (n < 2 || d_->launch_failure) {
        for (std::size_t i = 0; i < n; ++i) one_by_one(i);
        return results;
    }
    if (!d_->browser) {
        try {
            d_->browser = HeadlessBrowser::launch(QDeadlineTimer(pdf_browser_timeout_ms()), d_->stop);
        } catch (const BrowserError& e) {
            d_->launch_failure = e.what();
            for (std::size_t i = 0; i < n; ++i) one_by_one(i);
            return results;
        }
    }

    // The jobs are taken in order by whichever connection is free. A connection that fails a
    // page takes no more; its page goes to the fallback converter below.
    enum class State : char { Waiting, Written, BrowserFailed };
    std::vector<State> state(n, State::Waiting);
    std::vector<std::string> browser_error(n);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    const int first_serial = d_->pages;
    d_->pages += static_cast<int>(n);
    const auto work = [&](HeadlessBrowser& browser) {
        while (!stopped) {
            const std::size_t i = next++;
            if (i >= n) return;
            try {
                const PreparedPage prepared = prepare_page(jobs[i].html, jobs[i].default_css);
                browser.set_deadline(QDeadlineTimer(pdf_browser_timeout_ms()));
                browser_pdf(browser, first_serial + static_cast<int>(i) + 1, next < n, prepared.html,
                            jobs[i].output_path, prepared.page);
                state[i] = State::Written;
            } catch (const StopRequested&) {
                stopped = true;
                return;
            } catch (const std::exception& e) {
                browser_error[i] = e.what();
                state[i] = State::BrowserFailed;
                return;
            }
        }
    };
    const int helpers = static_cast<int>(std::min<std::size_t>(PARALLEL, n)) - 1;
    std::atomic<int> finished{0};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < helpers; ++t)
            threads.emplace_back([&] {
                try {
                    const auto connection = d_->browser->connect_again(QDeadlineTimer(pdf_browser_timeout_ms()), d_->stop);
                    work(*connection);
                } catch (const StopRequested&) {
                    stopped = true;
                } catch (...) {
                    // No second connection: the others take the jobs.
                }
                ++finished;
            });
        work(*d_->browser);
        // The helpers' pages may need this thread's event loop (a page's own server, the GUI).
        while (finished < helpers) pump_events(5);
    }
    if (stopped) throw StopRequested();

    bool browser_failed = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (state[i] == State::Written) continue;
        if (state[i] == State::BrowserFailed) {
            if (!browser_failed) d_->browser.reset();  // not trusted with the jobs left
            browser_failed = true;
            try {
                convert_without_browser(prepare_page(jobs[i].html, jobs[i].default_css), jobs[i].default_css,
                                        jobs[i].output_path, browser_error[i]);
            } catch (...) {
                results[i] = std::current_exception();
            }
            continue;
        }
        one_by_one(i);
    }
    return results;
}

void html_to_pdf(const std::string& html, const std::string& output_path, const std::optional<std::string>& default_css,
                 std::stop_token stop) {
    // A single conversion gets a browser of its own, ended with the run.
    PdfRun run(std::move(stop));
    run.convert(html, output_path, default_css);
}

PdfEngineStatus check_pdf_engine(bool force, std::stop_token stop) {
    if (!force) {
        const PdfEngineStatus stored = status_from_json(get_pdf_engine_status());
        const QDateTime at = QDateTime::fromString(QString::fromStdString(stored.checked_at), "yyyy-MM-dd HH:mm:ss");
        if (at.isValid() && at.secsTo(QDateTime::currentDateTime()) < 24 * 3600) return stored;
    }
    PdfEngineStatus status;
    status.checked_at = db::now_timestamp();

    try {
        QTemporaryFile pdf(QDir::tempPath() + "/quillmar-probe-XXXXXX.pdf");
        if (!pdf.open()) throw std::runtime_error("Could not create a temporary PDF file");
        pdf.close();
        std::unique_ptr<HeadlessBrowser> browser;
        try {
            browser = HeadlessBrowser::launch(QDeadlineTimer(pdf_browser_timeout_ms()), stop);
        } catch (const BrowserError& e) {
            throw std::runtime_error(std::string("No browser is available for PDF rendering. ") + e.what());
        }
        const QString page_file = browser->work_dir() + "/probe.html";
        QFile f(page_file);
        if (!f.open(QIODevice::WriteOnly) || f.write(PROBE_HTML) < 0) throw std::runtime_error("Could not write the test page");
        f.close();
        browser->open_page();
        browser->navigate(QUrl::fromLocalFile(page_file).toString(QUrl::FullyEncoded), true);
        const QByteArray bytes = browser->print_to_pdf({{"printBackground", true},
                                                        {"paperWidth", 210 / MM_PER_INCH},
                                                        {"paperHeight", 297 / MM_PER_INCH}});
        browser->close();
        write_file(pdf.fileName().toStdString(), bytes);
        status.engine = "chromium";
        status.ok = true;
        set_pdf_engine_status(status_to_json(status));
        return status;
    } catch (const StopRequested&) {
        throw;
    } catch (const std::exception& e) {
        status.chromium_error = e.what();
    }

    try {
        if (!converter_available()) throw std::runtime_error("The fallback PDF converter is not available");
        QTemporaryFile pdf(QDir::tempPath() + "/quillmar-probe-XXXXXX.pdf");
        if (!pdf.open()) throw std::runtime_error("Could not create a temporary PDF file");
        pdf.close();
        const std::string error = converter_pdf(PROBE_HTML, "", std::nullopt, pdf.fileName().toStdString());
        if (!error.empty()) throw std::runtime_error("PDF generation failed: " + error);
        status.engine = "converter";
        status.ok = true;
    } catch (const std::exception& e) {
        status.converter_error = e.what();
    }
    set_pdf_engine_status(status_to_json(status));
    return status;
}

std::string print_invoice_html(const std::string& html) {
    QTemporaryFile file(QDir::tempPath() + "/quillmar-invoice-XXXXXX.html");
    file.setAutoRemove(false);
    const QByteArray bytes = QByteArray::fromStdString(html);
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("Could not write the invoice HTML file");
    const std::string path = file.fileName().toStdString();
    file.close();
    platform::open_file_with_default_program(path);
    return path;
}

}  // namespace utils
