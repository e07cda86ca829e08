// What the page benchmarks share: the cache of generated shops, opening one of them with
// "today" on its last day, and the shop sizes they run on.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <cstdlib>
#include <string>

#include "bench/shop_generator.h"
#include "db/schema.h"
#include "ui/common/today.h"

namespace bench {

inline std::string cache_dir() {
    if (const char* v = std::getenv("QUILLMAR_BENCH_DATA"); v && *v) return v;
    return QUILLMAR_BENCH_DATA;
}

// A working copy of the shop of state.range(0) invoices, initialised as at the program's start,
// with "today" the shop's last day, so "This Month" holds a month of documents.
inline void open_page_shop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    use_shop(cache_dir(), n);
    db::init_db();
    ui::set_today(QDate::fromString(SHOP_LAST_DATE, "yyyy-MM-dd"));
    state.SetComplexityN(n);
}

// The shops of 1,000, 10,000 and 100,000 invoices, timed in milliseconds.
inline void page_sizes(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 10000, 100000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Complexity();
}

// The benchmarks' main: a QApplication (offscreen unless QT_QPA_PLATFORM says otherwise)
// around Google Benchmark's run.
inline int run_page_benchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
