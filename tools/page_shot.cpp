// Development tool: opens the program's main window offscreen on a page and saves a
// screenshot, to look at a page as a user would without a display.
//
//   page_shot <page key> <out.png> [--size WxH] [--shop N] [--today YYYY-MM-DD] [--arg name=value]...
//             [--click button]...
//
// The data folder is LOCALAPPDATA's, or with --shop a working copy of the generated shop of
// N invoices (as the benchmarks make it). --today fixes the date the pages read as today
// (the generated shops end on 2026-03-31). --click presses the page's buttons of those object
// names in order before the shot: message boxes are recorded and printed (questions answered
// yes), and a file chooser is answered with a file in the temporary folder named after the
// button. Run with QT_QPA_PLATFORM=offscreen.
#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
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
#include <optional>

#include "app/invoice_app.h"
#include "bench/shop_generator.h"
#include "db/db.h"
#include "ui/common/message_box.h"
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
                     "[--arg name=value]... [--click button]...\n");
        return 2;
    }
    int width = 1366, height = 768;
    QVariantMap page_args;
    QStringList clicks;
    for (int i = 3; i + 1 < args.size(); i += 2) {
        if (args[i] == "--size") {
            const auto wh = args[i + 1].split('x');
            width = wh.value(0).toInt();
            height = wh.value(1).toInt();
        } else if (args[i] == "--shop") {
            bench::use_shop(QUILLMAR_BENCH_DATA, args[i + 1].toInt());
        } else if (args[i] == "--today") {
            ui::set_today(QDate::fromString(args[i + 1], QStringLiteral("yyyy-MM-dd")));
        } else if (args[i] == "--click") {
            clicks << args[i + 1];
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
    std::optional<ui::RecordMessages> boxes;
    std::optional<ui::ScriptFileChooser> chooser;
    if (!clicks.isEmpty()) {
        boxes.emplace();
        (*boxes)->default_answer = true;
        chooser.emplace();
    }
    for (const QString& name : clicks) {
        auto* button = window.findChild<QAbstractButton*>(name);
        if (!button) {
            std::fprintf(stderr, "no button %s\n", qPrintable(name));
            return 1;
        }
        (*chooser)->answers.clear();
        (*chooser)->answers.push_back(QDir::temp().filePath("page_shot-" + name));
        button->click();
        wait_ms(500);
    }
    if (boxes)
        for (const auto& b : (*boxes)->boxes) std::printf("%s / %s\n", qPrintable(b.title), qPrintable(b.message));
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
