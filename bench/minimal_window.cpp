// The comparator of the start-up benchmark: the smallest Qt Widgets program with a window
// like the main one (maximised, one label as its page), timed and measured the same way.
#include <QLabel>
#include <QMainWindow>

#include "bench/startup_report.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Minimal");
    auto* page = new QLabel("A minimal Qt window", &window);
    window.setCentralWidget(page);
    bench::FirstPaintReport report([page](QWidget* w) { return w == page; });
    window.showMaximized();
    return QApplication::exec();
}
