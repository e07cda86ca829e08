// The invoice list and the purchase list at shop scale, offscreen, on the generated shops of
// 1,000, 10,000 and 100,000 invoices with "today" the shops' last day: the page's opening
// (construction to the first paint of its table) and one filter pass after a search text
// (the rows read filtered again, the cards set and the table repainted), beside the store call
// each list reads, alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "bench/page_bench.h"
#include "db/db.h"
#include "ui/purchases/purchase_list.h"
#include "ui/sales/invoice_list.h"

namespace {

using bench::open_page_shop;

// The page sizes, timed by the benchmark itself (the page's work, not its set-up or deletion).
void sizes(benchmark::internal::Benchmark* b) { bench::page_sizes(b->UseManualTime()); }

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// A shown window as wide as a laptop screen, holding one page at a time.
struct Host {
    Host() {
        window.resize(1366, 768);
        auto* v = new QVBoxLayout(&window);
        v->setContentsMargins(0, 0, 0, 0);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

// From the constructor's start to the first paint of the table.
template <typename Page>
void open_list(benchmark::State& state) {
    open_page_shop(state);
    Host host;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto page = std::make_unique<Page>(&host.window);
        host.window.layout()->addWidget(page.get());
        PaintWatch watch;
        page->table()->viewport()->installEventFilter(&watch);
        while (!watch.painted) QApplication::processEvents();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        page->table()->viewport()->removeEventFilter(&watch);
        page.reset();
        QApplication::processEvents();
    }
}

// One pass as the search's debounce runs it, with the table painted again.
template <typename Page>
void filter_list(benchmark::State& state) {
    open_page_shop(state);
    Host host;
    auto* page = new Page(&host.window);
    host.window.layout()->addWidget(page);
    QApplication::processEvents();
    auto* search = page->template findChild<QLineEdit*>("search");
    const QString queries[] = {"s", "sh", "sha", "shar", "sharma", "12", "kumar", ""};
    std::size_t i = 0;
    for (auto _ : state) {
        search->setText(queries[i++ % std::size(queries)]);
        QElapsedTimer t;
        t.start();
        page->apply_filters();
        page->table()->viewport()->repaint();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}

// The store call a list reads, alone.
template <db::Rows (*Fetch)()>
void fetch_alone(benchmark::State& state) {
    open_page_shop(state);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(Fetch());
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}

void BM_fetch_invoices(benchmark::State& state) { fetch_alone<db::fetch_invoices>(state); }
BENCHMARK(BM_fetch_invoices)->Apply(sizes);

void BM_invoice_list_open(benchmark::State& state) { open_list<ui::InvoiceList>(state); }
BENCHMARK(BM_invoice_list_open)->Apply(sizes);

void BM_invoice_list_filter(benchmark::State& state) { filter_list<ui::InvoiceList>(state); }
BENCHMARK(BM_invoice_list_filter)->Apply(sizes);

void BM_fetch_purchases(benchmark::State& state) { fetch_alone<db::fetch_purchases>(state); }
BENCHMARK(BM_fetch_purchases)->Apply(sizes);

void BM_purchase_list_open(benchmark::State& state) { open_list<ui::PurchaseList>(state); }
BENCHMARK(BM_purchase_list_open)->Apply(sizes);

void BM_purchase_list_filter(benchmark::State& state) { filter_list<ui::PurchaseList>(state); }
BENCHMARK(BM_purchase_list_filter)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) { return bench::run_page_benchmarks(argc, argv); }
