// Opening stock import at shop scale: 10,000 spreadsheet rows into the generated shop of
// 10,000 invoices (3,000 products), timed per row beside SQLite's own rate for plain inserts
// of one row each in a single transaction on the same file. Both hold the idle connection the
// program keeps open while it runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/shop_generator.h"
#include "db/db.h"
#include "utils/opening_stock.h"

namespace {

constexpr int ROWS = 10000;
constexpr int SHOP = 10000;

std::string cache_dir() {
    if (const char* v = std::getenv("QUILLMAR_BENCH_DATA"); v && *v) return v;
    return QUILLMAR_BENCH_DATA;
}

// Nine rows in ten name products the shop has; the rest are new. Twenty vendors on five dates
// make a hundred opening purchases; every third row gives its own batch number.
utils::xlsx::Sheet stock_sheet(std::int64_t business_id) {
    using utils::xlsx::Cell;
    const auto products = db::fetch_products(business_id, false);
    utils::xlsx::Sheet sheet;
    sheet.rows.push_back({Cell::make_text("Name"), Cell::make_text("Quantity"), Cell::make_text("Purchase Price"),
                          Cell::make_text("Sell Price"), Cell::make_text("Expiry"), Cell::make_text("Batch No"),
                          Cell::make_text("Vendor"), Cell::make_text("GST"), Cell::make_text("Date")});
    for (int i = 0; i < ROWS; ++i) {
        const std::string name =
            i % 10 == 9 ? "Imported Item " + std::to_string(i)
                        : products[static_cast<size_t>(i) % products.size()][db::product_col::NAME].to_text();
        sheet.rows.push_back({Cell::make_text(name), Cell::make_number(5 + i % 20), Cell::make_number(10 + i % 7),
                              Cell::make_number(15 + i % 7), Cell::make_text("2027-0" + std::to_string(1 + i % 9) + "-28"),
                              i % 3 == 0 ? Cell::make_text("OB-" + std::to_string(i)) : Cell(),
                              Cell::make_text("Vendor " + std::to_string(i % 20)), Cell::make_number(i % 2 ? 12 : 5),
                              Cell::make_text("2026-04-0" + std::to_string(1 + i % 5))});
    }
    return sheet;
}

void BM_opening_stock_import(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::use_shop(cache_dir(), SHOP);
        const std::int64_t business = db::fetch_businesses().front()[db::business_col::ID].to_int();
        const auto sheet = stock_sheet(business);
        utils::opening_stock::BatchNumbers batches;
        db::keep_idle_connection();
        state.ResumeTiming();
        const auto result = utils::opening_stock::import_sheet(business, sheet, {"2026-04-01", ""}, batches);
        benchmark::DoNotOptimize(result.imported);
        state.counters["purchases"] = result.purchases;
    }
    db::release_idle_connection();
    state.counters["per_row_us"] = benchmark::Counter(ROWS, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_opening_stock_import)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparator: ROWS plain one-row inserts in one transaction on the same shop file.
void BM_plain_inserts_one_transaction(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::use_shop(cache_dir(), SHOP);
        auto c = db::get_connection();
        c.exec("DROP TABLE IF EXISTS bench_rows");
        c.exec("CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, name TEXT, qty REAL, price REAL)");
        db::keep_idle_connection();
        state.ResumeTiming();
        db::Transaction tx(c);
        for (int i = 0; i < ROWS; ++i)
            c.exec("INSERT INTO bench_rows (name, qty, price) VALUES (?, ?, ?)",
                   {"Item " + std::to_string(i), 5.0 + i % 20, 10.0 + i % 7});
        tx.commit();
    }
    db::release_idle_connection();
    state.counters["per_row_us"] = benchmark::Counter(ROWS, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_plain_inserts_one_transaction)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same comparator on the table the import fills: ROWS batch rows inserted into
// purchase_items (its two indexes and AUTOINCREMENT included) in one transaction, so the
// ratio shows what the import adds beyond writing its rows.
void BM_plain_batch_inserts_one_transaction(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::use_shop(cache_dir(), SHOP);
        auto c = db::get_connection();
        const auto purchase = c.scalar("SELECT MAX(id) FROM purchases").to_int();
        const auto products = c.query("SELECT id FROM products_services ORDER BY id");
        db::keep_idle_connection();
        state.ResumeTiming();
        db::Transaction tx(c);
        for (int i = 0; i < ROWS; ++i) {
            const double quantity = 5 + i % 20, price = 10 + i % 7;
            c.exec("INSERT INTO purchase_items (purchase_id, product_service_id, quantity, price, sell_price, "
                   "tax_rate, amount, tax_amount, total, batch_no, expiry_date, remaining_qty) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {purchase, products[static_cast<size_t>(i) % products.size()][0], quantity, price, 15.0 + i % 7,
                    12.0, quantity * price, quantity * price * 0.12, quantity * price * 1.12,
                    "OB-" + std::to_string(i), "2027-0" + std::to_string(1 + i % 9) + "-28", quantity});
        }
        tx.commit();
    }
    db::release_idle_connection();
    state.counters["per_row_us"] = benchmark::Counter(ROWS, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_plain_batch_inserts_one_transaction)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
