// Store calls that pages make when they open, timed on generated shops of 1,000, 10,000 and
// 100,000 invoices. The shop size is the benchmark argument, so the growth shows in the
// figures and in the fitted complexity.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/shop_generator.h"
#include "db/db.h"
#include "db/invoice_save.h"
#include "db/purchase_save.h"

namespace {

std::string cache_dir() {
    if (const char* v = std::getenv("QUILLMAR_BENCH_DATA"); v && *v) return v;
    return QUILLMAR_BENCH_DATA;
}

// The first day of the generated data's last month, where the ledger pages open.
constexpr const char* SHOP_LAST_MONTH = "2026-03-01";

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

// Holds the store's idle connection for the benchmark when its second argument is 1.
struct IdleConnection {
    explicit IdleConnection(const benchmark::State& state) {
        if (state.range(1) && !db::keep_idle_connection()) throw db::Error("cannot open the idle connection");
    }
    ~IdleConnection() { db::release_idle_connection(); }
};

// ---- Connections ------------------------------------------------------------------

void BM_get_connection(benchmark::State& state) {
    open_shop(state);
    IdleConnection idle(state);
    for (auto _ : state) {
        auto c = db::get_connection();
        benchmark::DoNotOptimize(c.handle());
    }
}
BENCHMARK(BM_get_connection)->Apply(sizes_and_idle);

// One small write: the WhatsApp outcome of one invoice (its own connection and transaction).
void BM_small_write(benchmark::State& state) {
    open_shop(state);
    IdleConnection idle(state);
    for (auto _ : state) db::update_invoice_whatsapp(1, std::string("SENT"), std::string("wamid.1"));
}
BENCHMARK(BM_small_write)->Apply(sizes_and_idle);

// ---- Saves ---------------------------------------------------------------------------

// One plain single-row insert transaction (a cash adjustment): the yardstick for the saves.
void BM_plain_insert(benchmark::State& state) {
    open_shop(state);
    if (!db::keep_idle_connection()) state.SkipWithError("cannot open the idle connection");
    for (auto _ : state) db::add_cash_adjustment(1, "Add", bench::SHOP_LAST_DATE, 1.0, "bench");
    db::release_idle_connection();
}
BENCHMARK(BM_plain_insert)->Apply(sizes);

// Fifty fresh batches, one for each of the fifty busiest products, with stock for every
// iteration; bought once per shop, outside the timing.
std::vector<std::pair<std::int64_t, std::int64_t>> save_batches() {
    static std::map<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>> by_shop;
    auto& batches = by_shop[db::DB_PATH()];
    if (!batches.empty()) return batches;
    db::PurchaseSaveRequest rq;
    rq.business_id = 1;
    rq.vendor_name = "Bench Supplies";
    rq.purchase_date = bench::SHOP_LAST_DATE;
    rq.status = "PAID";
    rq.payment_mode = "Cash";
    const auto products = bench::busiest_products(50);
    for (auto pid : products) {
        db::PurchaseSaveLine l;
        l.product_id = pid;
        l.quantity = 1e7;
        l.price = 10;
        l.sell_price = 12;
        l.amount = l.total = l.quantity * l.price;
        l.batch_no = "BENCH";
        rq.lines.push_back(l);
    }
    const auto saved = db::save_purchase(rq);
    auto c = db::get_connection();
    for (const auto& r : c.query("SELECT id, product_service_id FROM purchase_items WHERE purchase_id = ? ORDER BY id",
                                 {saved.purchase_id}))
        batches.emplace_back(r[0].to_int(), r[1].to_int());
    return batches;
}

// The invoice form's save of a 50-line PAID invoice: header, lines, free-quantity check of
// every batch, the draws and the products' stock totals, in one transaction.
void BM_save_paid_invoice_50_lines(benchmark::State& state) {
    open_shop(state);
    if (!db::keep_idle_connection()) state.SkipWithError("cannot open the idle connection");
    db::InvoiceSaveRequest rq;
    rq.business_id = 1;
    rq.customer_name = "Bench Customer";
    rq.invoice_date = bench::SHOP_LAST_DATE;
    rq.status = db::INVOICE_PAID;
    rq.payment_mode = "Cash";
    for (const auto& [batch, product] : save_batches()) {
        db::InvoiceSaveLine l;
        l.product_id = product;
        l.quantity = 1;
        l.rate = 12;
        l.batch_id = batch;
        rq.lines.push_back(l);
    }
    for (auto _ : state) {
        const auto result = db::save_invoice(rq);
        if (result.outcome != db::InvoiceSaveOutcome::Saved) state.SkipWithError("the invoice was not saved");
    }
    db::release_idle_connection();
}
BENCHMARK(BM_save_paid_invoice_50_lines)->Apply(sizes);

// ---- Lists the pages open with --------------------------------------------------------

void BM_fetch_invoices(benchmark::State& state) {
    open_shop(state);
    size_t rows = 0;
    for (auto _ : state) rows = db::fetch_invoices().size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_fetch_invoices)->Apply(sizes);

void BM_fetch_purchases(benchmark::State& state) {
    open_shop(state);
    size_t rows = 0;
    for (auto _ : state) rows = db::fetch_purchases().size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_fetch_purchases)->Apply(sizes);

// The sales returns page's invoice list: the business's invoices with a stock line.
void BM_fetch_sales_invoices(benchmark::State& state) {
    open_shop(state);
    size_t rows = 0;
    for (auto _ : state) rows = db::fetch_sales_invoices(1).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_fetch_sales_invoices)->Apply(sizes);

// What the invoice form does when a product is picked: list its usable batches, then ask
// each batch for its free quantity (one call, and one connection, per batch).
void BM_product_batches_with_available(benchmark::State& state) {
    open_shop(state);
    const std::int64_t product = bench::busiest_product();
    size_t batches = 0;
    for (auto _ : state) {
        const auto rows = db::fetch_product_batches(product, std::string(bench::SHOP_LAST_DATE));
        double free = 0;
        for (const auto& r : rows) free += db::fetch_batch_available(r[0].to_int());
        benchmark::DoNotOptimize(free);
        batches = rows.size();
    }
    state.counters["batches"] = static_cast<double>(batches);
}
BENCHMARK(BM_product_batches_with_available)->Apply(sizes);

// The same list as the invoice form now builds it: the batches, then every batch's free
// quantity from one call.
void BM_product_batches_with_batched_available(benchmark::State& state) {
    open_shop(state);
    const std::int64_t product = bench::busiest_product();
    size_t batches = 0;
    for (auto _ : state) {
        const auto rows = db::fetch_product_batches(product, std::string(bench::SHOP_LAST_DATE));
        std::vector<std::int64_t> ids;
        for (const auto& r : rows) ids.push_back(r[0].to_int());
        double free = 0;
        for (const auto& [id, qty] : db::fetch_batches_available(ids)) free += qty;
        benchmark::DoNotOptimize(free);
        batches = rows.size();
    }
    state.counters["batches"] = static_cast<double>(batches);
}
BENCHMARK(BM_product_batches_with_batched_available)->Apply(sizes);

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

// ---- Cash and bank pages: the store calls each page makes when it opens ----------------

// The cash ledger on its opening month: the month's cash entries and the cash in hand.
void BM_cash_ledger_page(benchmark::State& state) {
    open_shop(state);
    size_t rows = 0;
    for (auto _ : state) {
        rows = db::fetch_ledger_entries(SHOP_LAST_MONTH, std::string(bench::SHOP_LAST_DATE), "Cash").size();
        benchmark::DoNotOptimize(db::fetch_cash_in_hand("1900-01-01", bench::SHOP_LAST_DATE));
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_cash_ledger_page)->Apply(sizes);

// The bank accounts page: the accounts, the month's bank entries and the balance line.
void BM_bank_accounts_page(benchmark::State& state) {
    open_shop(state);
    size_t rows = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db::fetch_bank_accounts().size());
        rows = db::fetch_ledger_entries(SHOP_LAST_MONTH, std::string(bench::SHOP_LAST_DATE), "Online").size();
        benchmark::DoNotOptimize(db::fetch_bank_balances(std::string(bench::SHOP_LAST_DATE)).all());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_bank_accounts_page)->Apply(sizes);

// The same balance line computed from every ledger row in memory, for comparison.
void BM_bank_balance_from_full_ledger(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            db::bank_balances(db::fetch_bank_accounts(), db::fetch_bank_transactions(), bench::SHOP_LAST_DATE).all());
}
BENCHMARK(BM_bank_balance_from_full_ledger)->Apply(sizes);

// The expenses page: the categories (with the defaults ensured) and every expense.
void BM_expenses_page(benchmark::State& state) {
    open_shop(state);
    size_t rows = 0;
    for (auto _ : state) {
        db::ensure_default_expense_categories();
        benchmark::DoNotOptimize(db::fetch_expense_categories().size());
        rows = db::fetch_expenses().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_expenses_page)->Apply(sizes);

// ---- Masters ------------------------------------------------------------------------

void BM_sync_parties_from_transactions(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state) db::sync_parties_from_transactions();
}
BENCHMARK(BM_sync_parties_from_transactions)->Apply(sizes);

// ---- Stock rebuild --------------------------------------------------------------------

void BM_recalc_remaining_qty(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state) db::recalc_remaining_qty();
}
BENCHMARK(BM_recalc_remaining_qty)->Apply(sizes);

// ---- Ratios ----------------------------------------------------------------------------

// The console table, plus every run's mean real time in seconds by benchmark name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<double> time(const std::string& name) const {
        const auto it = seconds.find(name);
        if (it == seconds.end()) return std::nullopt;
        return it->second;
    }
};

// The goals, from the runs of this process (a benchmark left out by the filter is skipped).
void print_ratios(const RatioReporter& r) {
    std::printf("\nRatios and goals (this run):\n");
    for (int n : {1000, 10000, 100000}) {
        const std::string arg = "/" + std::to_string(n);
        const auto save = r.time("BM_save_paid_invoice_50_lines" + arg), insert = r.time("BM_plain_insert" + arg);
        if (save && insert)
            std::printf("  50-line PAID invoice save at %6d invoices: %8.2f ms = %6.1f x one plain insert "
                        "(%.3f ms)%s\n",
                        n, *save * 1e3, *save / *insert, *insert * 1e3, n == 100000 ? "   goal <= 10 x" : "");
    }
    if (const auto t = r.time("BM_product_batches_with_batched_available/100000"))
        std::printf("  batch listing of the busiest product at 100000: %.2f ms   goal <= 20 ms\n", *t * 1e3);
    const char* pages[] = {"BM_fetch_invoices",          "BM_fetch_purchases",
                           "BM_fetch_sales_invoices",    "BM_fetch_bank_transactions",
                           "BM_fetch_cash_in_hand",      "BM_fetch_sales_total",
                           "BM_fetch_sales_gst_total",   "BM_fetch_stock_value",
                           "BM_fetch_low_stock_items",   "BM_cash_ledger_page",
                           "BM_bank_accounts_page",      "BM_expenses_page",
                           "BM_sync_parties_from_transactions", "BM_product_batches_with_batched_available"};
    std::string slowest;
    double worst = 0;
    for (const char* p : pages)
        if (const auto t = r.time(std::string(p) + "/100000"); t && *t > worst) {
            worst = *t;
            slowest = p;
        }
    if (!slowest.empty())
        std::printf("  slowest page-opening call at 100000: %s %.2f ms   goal <= 100 ms\n", slowest.c_str(),
                    worst * 1e3);
}

}  // namespace

// ---- Backups ----------------------------------------------------------------------

// The online backup of the whole shop into a fresh file (with its quick_check), beside a plain
// file copy of the same database for the ratio.
void BM_backup_database_to(benchmark::State& state) {
    open_shop(state);
    IdleConnection idle(state);
    const std::string target = db::APP_DATA_DIR() + "/bench-backup.db";
    for (auto _ : state) db::backup_database_to(target);
    state.counters["kb"] = static_cast<double>(std::filesystem::file_size(target)) / 1024.0;
}
BENCHMARK(BM_backup_database_to)->Apply(sizes_and_idle);

void BM_plain_file_copy(benchmark::State& state) {
    open_shop(state);
    const std::string target = db::APP_DATA_DIR() + "/bench-copy.db";
    for (auto _ : state)
        std::filesystem::copy_file(db::DB_PATH(), target, std::filesystem::copy_options::overwrite_existing);
}
BENCHMARK(BM_plain_file_copy)->Apply(sizes);

// The checks a file to restore passes before anything is written.
void BM_check_database_file(benchmark::State& state) {
    open_shop(state);
    for (auto _ : state) benchmark::DoNotOptimize(db::check_database_file(db::DB_PATH()));
}
BENCHMARK(BM_check_database_file)->Apply(sizes);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
