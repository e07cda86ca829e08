// Development tool: opens the program's main window offscreen on a page and saves a
// screenshot, to look at a page as a user would without a display.
//
//   page_shot <page key> <out.png> [--size WxH] [--shop N] [--today YYYY-MM-DD] [--arg name=value]...
//
// The data folder is LOCALAPPDATA's, or with --shop a working copy of the generated shop of
// N invoices (as the benchmarks make it). --today fixes the date the pages read as today
// (the generated shops end on 2026-03-31). Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/invoice_app.h"
#include "bench/shop_generator.h"
#include "db/db.h"
#include "ui/common/today.h"

namespace {

void wait_ms(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: page_shot <page key> <out.png> [--size WxH] [--shop N] [--today YYYY-MM-DD] "
                     "[--arg name=value]...\n");
        return 2;
    }
    int width = 1366, height = 768;
    QVariantMap page_args;
    for (int i = 3; i + 1 < args.size(); i += 2) {
        if (args[i] == "--size") {
            const auto wh = args[i + 1].split('x');
            width = wh.value(0).toInt();
            height = wh.value(1).toInt();
        } else if (args[i] == "--shop") {
            bench::use_shop(QUILLMAR_BENCH_DATA, args[i + 1].toInt());
        } else if (args[i] == "--today") {
            ui::set_today(QDate::fromString(args[i + 1], QStringLiteral("yyyy-MM-dd")));
        } else if (args[i] == "--arg") {
            const auto kv = args[i + 1].split('=');
            bool number = false;
            const qlonglong n = kv.value(1).toLongLong(&number);
            page_args.insert(kv.value(0), number ? QVariant(n) : QVariant(kv.value(1)));
        }
    }
    app::InvoiceApp window(app::InvoiceApp::StartupTask([] { db::init_db(); }), nullptr);
    window.show();
    QElapsedTimer started;
    started.start();
    while (!window.startup_finished() && started.elapsed() < 60000) wait_ms(50);
    window.showNormal();
    window.resize(width, height);
    wait_ms(300);
    window.show(args[1], page_args);
    wait_ms(1500);
    QImage shot = window.grab().toImage();
    // Top-level windows the page opened (views, pop-ups) are drawn over the main window.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == &window || !w->isVisible() || w->windowType() == Qt::ToolTip) continue;
        const QImage extra = w->grab().toImage();
        QImage combined(std::max(shot.width(), extra.width()), shot.height() + extra.height(), QImage::Format_RGB32);
        combined.fill(Qt::white);
        QPainter p(&combined);
        p.drawImage(0, 0, shot);
        p.drawImage(0, shot.height(), extra);
        p.end();
        shot = combined;
    }
    if (!shot.save(args[2])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    window.close();
    return 0;
}
