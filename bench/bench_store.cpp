// Store calls that pages make when they open, timed on generated shops of 1,000, 10,000 and
// 100,000 invoices. The shop size is the benchmark argument, so the growth shows in the
// figures and in the fitted complexity.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "bench/shop_generator.h"
#include "db/db.h"

namespace {

std::string cache_dir() {
    if (const char* v = std::getenv("QUILLMAR_BENCH_DATA"); v && *v) return v;
    return QUILLMAR_BENCH_DATA;
}

int open_shop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::use_shop(cache_dir(), n);
    state.SetComplexityN(n);
    return n;
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 10000, 100000}) b->Arg(n);
    b->Unit(benchmark::kMicrosecond)->Complexity();
}

// With and without one idle connection kept open for the whole run.
void sizes_and_idle(benchmark::internal::Benchmark* b) {
    b->ArgNames({"invoices", "idle"});
    for (int idle : {0, 1})
        for (int n : {1000, 10000, 100000}) b->Args({n, idle});
    b->Unit(benchmark::kMicrosecond);
}

std::optional<db::Connection> idle_connection(const benchmark::State& state) {
    std::optional<db::Connection> c;
    if (state.range(1)) c.emplace(db::get_connection());
    return c;
}

// ---- Connections ------------------------------------------------------------------

void BM_get_connection(benchmark::State& state) {
    open_shop(state);
    auto idle = idle_connection(state);
    for (auto _ : state) {
        auto c = db::get_connection();
        benchmark::DoNotOptimize(c.handle());
    }
}
BENCHMARK(BM_get_connection)->Apply(sizes_and_idle);

// One small write as every store write makes it: open, begin, update one row, commit, close.
void BM_small_write(benchmark::State& state) {
    open_shop(state);
    auto idle = idle_connection(state);
    std::int64_t k = 0;
    for (auto _ : state) {
        auto c = db::get_connection();
        db::Transaction tx(c);
        c.exec("UPDATE invoices SET whatsapp_last_error = ? WHERE id = 1", {std::to_string(++k)});
        tx.commit();
    }
}
BENCHMARK(BM_small_write)->Apply(sizes_and_idle);

// ---- Ledger and reports --------------------------------------------------------------

void BM_fetch_bank_transactions(benchmark::State& state) {
    open_shop(state);
    size_t rows = 0;
    for (auto _ : state) rows = db::fetch_bank_transactions().size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_fetch_bank_transactions)->Apply(sizes);

void BM_fetch_cash_in_hand(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state) benchmark::DoNotOptimize(db::fetch_cash_in_hand("1900-01-01", bench::SHOP_LAST_DATE));
}
BENCHMARK(BM_fetch_cash_in_hand)->Apply(sizes);

void BM_fetch_sales_total(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(db::fetch_sales_total(bench::SHOP_YEAR_START, bench::SHOP_LAST_DATE, 1));
}
BENCHMARK(BM_fetch_sales_total)->Apply(sizes);

void BM_fetch_sales_gst_total(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(db::fetch_sales_gst_total(bench::SHOP_YEAR_START, bench::SHOP_LAST_DATE, 1));
}
BENCHMARK(BM_fetch_sales_gst_total)->Apply(sizes);

void BM_fetch_stock_value(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state) benchmark::DoNotOptimize(db::fetch_stock_value(1));
}
BENCHMARK(BM_fetch_stock_value)->Apply(sizes);

void BM_fetch_low_stock_items(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state) benchmark::DoNotOptimize(db::fetch_low_stock_items(1).size());
}
BENCHMARK(BM_fetch_low_stock_items)->Apply(sizes);

// ---- Masters ------------------------------------------------------------------------

void BM_sync_parties_from_transactions(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state) db::sync_parties_from_transactions();
}
BENCHMARK(BM_sync_parties_from_transactions)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
