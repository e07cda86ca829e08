// The home page at shop scale: a full dashboard refresh (cards, charts, stock, cash, bank
// lines, backup card and recent invoices), the global search window's opening and one
// search pass over what it read, on the generated shops of 1,000, 10,000 and 100,000
// invoices. Runs offscreen; "today" is the shops' last day, so "This Month" holds a month
// of documents.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QLineEdit>
#include <memory>
#include <string>

#include "bench/page_bench.h"
#include "db/db.h"
#include "ui/reports/dashboard.h"
#include "ui/reports/global_search.h"

namespace {

using bench::open_page_shop;
using bench::page_sizes;

// One refresh as the page runs it when a period, business or date is chosen (the same
// work as its opening, without building the widgets).
void BM_dashboard_refresh(benchmark::State& state) {
    open_page_shop(state);
    QWidget host;
    host.resize(1366, 768);
    auto* page = new ui::Dashboard(&host);
    for (auto _ : state) page->refresh();
}
BENCHMARK(BM_dashboard_refresh)->Apply(page_sizes);

// The same for one business, "This Year".
void BM_dashboard_refresh_one_business_year(benchmark::State& state) {
    open_page_shop(state);
    QWidget host;
    auto* page = new ui::Dashboard(&host);
    page->findChild<QComboBox*>("business")->setCurrentIndex(1);
    page->period()->set_preset("This Year");
    for (auto _ : state) page->refresh();
}
BENCHMARK(BM_dashboard_refresh_one_business_year)->Apply(page_sizes);

// Opening the window: every invoice, party and product read and made searchable.
void BM_global_search_open(benchmark::State& state) {
    open_page_shop(state);
    QWidget host;
    for (auto _ : state) {
        auto gs = std::make_unique<ui::GlobalSearch>(&host, QString(), std::nullopt);
        benchmark::DoNotOptimize(gs.get());
    }
}
BENCHMARK(BM_global_search_open)->Apply(page_sizes);

// One pass as the user types: the rows read at opening filtered and shown again.
void BM_global_search_pass(benchmark::State& state) {
    open_page_shop(state);
    QWidget host;
    ui::GlobalSearch gs(&host, QString(), std::nullopt);
    const QString queries[] = {"s", "sh", "sha", "shar", "sharma", "2026-03", "paid", ""};
    std::size_t i = 0;
    for (auto _ : state) gs.set_query(queries[i++ % std::size(queries)]);
}
BENCHMARK(BM_global_search_pass)->Apply(page_sizes);

}  // namespace

int main(int argc, char** argv) { return bench::run_page_benchmarks(argc, argv); }
