// Invoice PDFs side by side in one run: one conversion against a cold command-line print of
// the same file by the same browser, and twenty conversions one by one against twenty in one
// run (one browser, a fresh isolated context per file), converted one after another and with
// convert_all (several under way at once).
//
//   ./build/bench/bench_pdf [repeats]      (default 5)
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "bench/shop_generator.h"
#include "utils/documents/headless_browser.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/documents/invoice_utils.h"

namespace {

// Shared by the three twenty-file timings, so their ratios compare equal work; it also sets the
// output names, out-0.pdf to out-19.pdf.
constexpr int RUN_LENGTH = 20;

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the mean of the
// two middle values: 10, 30, 20, 40 gives 25. The list must not be empty, which main ensures by
// doing at least one repeat.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall-clock time of the whole call, including whatever f builds and destroys; dividing
// nanoseconds by 1e6 keeps the fractions of a millisecond.
double timed_ms(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Looks at the first five bytes only, so it tells that a PDF was begun, not that it is complete. A
// file that is absent or shorter gives false.
bool is_pdf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

// chromium --headless --print-to-pdf of the page file, in a fresh profile, until it exits.
void cold_print(const QString& program, const QString& page, const QString& out) {
    // Declared before the process, so it is destroyed after it and the directory is removed last.
    // Creating and removing it counts in the timing, because main times this whole function.
    QTemporaryDir profile(QDir::tempPath() + "/quillmar-bench-profile-XXXXXX");
    QStringList args = {"--headless", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
                        "--user-data-dir=" + profile.path(), "--print-to-pdf=" + out,
                        QUrl::fromLocalFile(page).toString()};
#ifndef _WIN32
    // Chromium will not start as root with its sandbox on, as happens in many containers.
    if (::geteuid() == 0) args.prepend("--no-sandbox");
#endif
    QProcess p;
    // Merged so that the failure message below, which reads standard output, also shows what the
    // browser wrote to standard error.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The wait is false after two minutes and also when the program cannot start. Either ends the
    // whole benchmark, since a failed print would leave a meaningless time in the median.
    if (!p.waitForFinished(120000) || !is_pdf(out)) {
        std::fprintf(stderr, "the command-line print failed: %s\n", p.readAll().constData());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so "abc" or "0" still runs once and the medians
    // have a value.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* cache = std::getenv("QUILLMAR_BENCH_DATA");
    // A variable that is set but empty counts as unset, and the path compiled in is used.
    bench::use_shop(cache && *cache ? cache : QUILLMAR_BENCH_DATA, 1000);

    // The yardstick is the desktop browser's own print from the command line, whichever
    // program the conversions use (Chromium's headless shell where it is installed).
    QString program = QStandardPaths::findExecutable("chromium");
    if (program.isEmpty()) program = QStandardPaths::findExecutable("chromium-browser");
    const auto candidates = utils::browser_candidates();
    // Reached with an empty name only when neither Chromium command was found. It passes over the
    // first candidate and takes the first program of the next one that lists any.
    for (std::size_t i = 1; i < candidates.size() && program.isEmpty(); ++i)
        if (!candidates[i].programs.empty()) program = QString::fromStdString(candidates[i].programs.front());
    if (program.isEmpty()) {
        std::fprintf(stderr, "no desktop browser found for the command-line print\n");
        return 1;
    }
    // Launched outside the timings, only to learn the program's name for the report's heading.
    const std::string engine = utils::HeadlessBrowser::launch(QDeadlineTimer(60000))->program();
    const std::string html = utils::build_invoice_html(1).first;
    QTemporaryDir dir(QDir::tempPath() + "/quillmar-bench-pdf-XXXXXX");
    const QString page = dir.filePath("invoice.html");
    {
        // The block closes the file, which flushes it, before a browser is asked to read the page.
        QFile f(page);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::fromStdString(html)) < 0) return 1;
    }
    const auto out = [&](int i) { return dir.filePath(QString("out-%1.pdf").arg(i)).toStdString(); };

    // Warm the file cache and the browser's files once on each path.
    utils::html_to_pdf(html, out(0));
    cold_print(program, page, dir.filePath("cold.pdf"));

    std::vector<double> single, cold;
    for (int r = 0; r < repeats; ++r) {
        // The two sides take turns within each repeat, so a slow change in the machine's load
        // touches both medians.
        single.push_back(timed_ms([&] { utils::html_to_pdf(html, out(1)); }));
        cold.push_back(timed_ms([&] { cold_print(program, page, dir.filePath("cold.pdf")); }));
    }
    const double twenty_single = timed_ms([&] {
        for (int i = 0; i < RUN_LENGTH; ++i) utils::html_to_pdf(html, out(i));
    });
    // The run is created and destroyed inside the timed call, so its set-up and closing are
    // charged to the twenty files.
    const double twenty_run = timed_ms([&] {
        utils::PdfRun run;
        for (int i = 0; i < RUN_LENGTH; ++i) run.convert(html, out(i));
    });
    // Checked after the clock has stopped, so reading the files back adds nothing to the figure.
    for (int i = 0; i < RUN_LENGTH; ++i)
        if (!is_pdf(QString::fromStdString(out(i)))) return 1;
    const double twenty_side_by_side = timed_ms([&] {
        utils::PdfRun run;
        std::vector<utils::PdfJob> jobs;
        for (int i = 0; i < RUN_LENGTH; ++i) jobs.push_back({html, out(i), std::nullopt});
        // An entry that holds a value is a failed job; one is enough to stop without printing
        // figures.
        for (const auto& failure : run.convert_all(jobs))
            if (failure) std::exit(1);
    });
    for (int i = 0; i < RUN_LENGTH; ++i)
        if (!is_pdf(QString::fromStdString(out(i)))) return 1;

    std::printf("Invoice PDF with %s against %s --headless --print-to-pdf, median of %d:\n", engine.c_str(),
                qPrintable(program), repeats);
    std::printf("  one conversion                   %8.1f ms\n", median(single));
    std::printf("  cold --headless --print-to-pdf   %8.1f ms\n", median(cold));
    std::printf("  %d single conversions            %8.1f ms\n", RUN_LENGTH, twenty_single);
    std::printf("  %d conversions in one run        %8.1f ms\n", RUN_LENGTH, twenty_run);
    std::printf("  %d in one run, %d side by side    %8.1f ms\n", RUN_LENGTH, utils::PdfRun::PARALLEL,
                twenty_side_by_side);
    std::printf("\nRatios and goals (this run):\n");
    std::printf("  %d PDFs in a run, one by one: %.2f x %d single conversions\n", RUN_LENGTH,
                twenty_run / twenty_single, RUN_LENGTH);
    // Both run ratios divide by the same twenty single conversions: 2,500 ms against 10,000 ms
    // prints 0.25 x, within the goal. Goals are only printed, and a missed one does not change the
    // exit code.
    std::printf("  %d PDFs in a run (convert_all): %.2f x %d single conversions   goal <= 0.3 x\n", RUN_LENGTH,
                twenty_side_by_side / twenty_single, RUN_LENGTH);
    std::printf("  one conversion: %.2f x a cold --print-to-pdf   goal <= 1.0 x\n", median(single) / median(cold));
    return 0;
}
