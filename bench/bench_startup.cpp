// Start-up to the first painted page and idle memory of the program, side by side with a
// minimal Qt Widgets window, in one run. Each side runs as its own fresh process several
// times, alternating; the medians and their ratios are printed.
//
//   ./build/bench/bench_startup [runs] [invoices]      (defaults: 7 runs, the 100,000-invoice shop)
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/shop_generator.h"
#include "bench/startup_report.h"

namespace {

// Holds one process's report and, in main, the medians of a side. Main fills the medians by
// position, so the field order matters there.
struct Sample {
    double startup_ms = 0;
    double rss_mib = 0;
    double pss_mib = 0;
    double threads = 0;
};

// Sorts its own copy; seven values give the fourth smallest, and an empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Returns false if the program cannot start, runs past two minutes or reports no start-up time;
// out is then left unchanged.
bool run_once(const QString& program, Sample& out) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display and no platform chosen, a Qt window could not open on a bare Linux machine.
    // A platform already set by the caller is kept.
    if (!env.contains("QT_QPA_PLATFORM") && !env.contains("DISPLAY") && !env.contains("WAYLAND_DISPLAY"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    // Read just before the launch and handed to the child, so that creating the process and
    // loading its libraries can count as start-up.
    env.insert("QUILLMAR_BENCH_T0_NS", QString::number(bench::monotonic_ns()));
    p.setProcessEnvironment(env);
    // Errors go straight to the console, while standard output stays captured for the parsing
    // below.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, {});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    // The report is names and values in turn: "startup_ms 412.5 rss_kib 51200" gives 412.5 ms and,
    // after the division by 1024, 50 MiB. A last name without a value is ignored, and trimming
    // takes the line end off the last value.
    const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    std::map<QString, double> v;
    for (int i = 0; i + 1 < f.size(); i += 2) v[f[i]] = f[i + 1].trimmed().toDouble();
    // Only the start-up time is required; another figure left out of the report reads as 0.
    if (!v.count("startup_ms")) return false;
    out.startup_ms = v["startup_ms"];
    out.rss_mib = v["rss_kib"] / 1024;
    out.pss_mib = v["pss_kib"] / 1024;
    out.threads = v["threads"];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int invoices = argc > 2 ? std::atoi(argv[2]) : 100000;
    const char* cache = std::getenv("QUILLMAR_BENCH_DATA");
    bench::use_shop(cache && *cache ? cache : QUILLMAR_BENCH_DATA, invoices);

    const QString dir = QCoreApplication::applicationDirPath();
    // The labels are also the keys of both maps and are looked up by the same text for the ratios.
    // A label changed only here would make that lookup create an empty sample of zeros.
    const std::vector<std::pair<const char*, QString>> sides = {
        {"minimal Qt window", dir + "/quillmar_minimal_window"},
        {"Quillmar", dir + "/quillmar_startup_probe"},
    };
    std::map<std::string, std::vector<Sample>> samples;
    for (int r = 0; r < runs; ++r)
        for (const auto& [name, program] : sides) {
            Sample s;
            // One failed launch ends the benchmark, so both sides have the same number of samples
            // whenever medians are printed.
            if (!run_once(program, s)) {
                std::fprintf(stderr, "%s did not report (%s)\n", name, program.toUtf8().constData());
                return 1;
            }
            samples[name].push_back(s);
        }

    std::printf("Start-up to the first painted page and idle memory after %d s, median of %d runs, shop of %d "
                "invoices:\n",
                bench::IDLE_MS / 1000, runs, invoices);
    std::map<std::string, Sample> med;
    for (const auto& [name, program] : sides) {
        std::vector<double> t, rss, pss, th;
        for (const auto& s : samples[name]) {
            t.push_back(s.startup_ms);
            rss.push_back(s.rss_mib);
            pss.push_back(s.pss_mib);
            th.push_back(s.threads);
        }
        // Each figure has its own median, so a printed row can combine values from different runs.
        Sample m{median(t), median(rss), median(pss), median(th)};
        med[name] = m;
        std::printf("  %-18s start-up %8.1f ms   RSS %7.1f MiB   PSS %7.1f MiB   threads %3.0f\n", name,
                    m.startup_ms, m.rss_mib, m.pss_mib, m.threads);
    }
    // Both references stay valid because adding to a std::map does not move its existing elements.
    const Sample& q = med["Quillmar"];
    const Sample& w = med["minimal Qt window"];
    std::printf("\nRatios and goals (this run):\n");
    // For example, 900 ms against 300 ms prints 3.00 x, which just meets the goal; the exit code
    // is 0 either way.
    std::printf("  start-up: %.2f x the minimal window   goal <= 3 x\n", q.startup_ms / w.startup_ms);
    std::printf("  idle memory (RSS): %.2f x the minimal window   goal <= 2.5 x (PSS %.2f x)\n", q.rss_mib / w.rss_mib,
                q.pss_mib / w.pss_mib);
    return 0;
}
