// Shared by the two start-up probes: times the first paint of a watched widget from the
// moment the benchmark started the process, waits while the program idles, then prints one
// line with the figures and quits. Qt only, so the minimal window links nothing else.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace bench {

// How long the program idles after its first page before its memory is read.
inline constexpr int IDLE_MS = 3000;

inline long long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A field of /proc/self/status in KiB (VmRSS, Threads as a count), 0 when missing.
inline long long proc_status(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(static_cast<int>(qstrlen(key)) + 1).trimmed().split(' ')[0].toLongLong();
    return 0;
}

inline long long proc_pss_kib() {
    QFile f("/proc/self/smaps_rollup");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ')[0].toLongLong();
    return 0;
}

// Watches the whole application for the first paint of a widget that is_page accepts; the
// time is taken once that paint has been handled, then the idle wait starts.
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(std::function<bool(QWidget*)> is_page) : QObject(qApp), is_page_(std::move(is_page)) {
        const char* t0 = std::getenv("QUILLMAR_BENCH_T0_NS");
        t0_ = t0 ? std::atoll(t0) : monotonic_ns();
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            is_page_(static_cast<QWidget*>(watched))) {
            painted_ = true;
            // Queued: runs once this paint (and the flush it belongs to) is done.
            QTimer::singleShot(0, this, [this] {
                startup_ms_ = static_cast<double>(monotonic_ns() - t0_) / 1e6;
                QTimer::singleShot(IDLE_MS, this, [this] { report(); });
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void report() {
        std::printf("startup_ms %.2f rss_kib %lld pss_kib %lld threads %lld\n", startup_ms_, proc_status("VmRSS:"),
                    proc_pss_kib(), proc_status("Threads:"));
        std::fflush(stdout);
        QApplication::quit();
    }

    std::function<bool(QWidget*)> is_page_;
    long long t0_ = 0;
    bool painted_ = false;
    double startup_ms_ = 0;
};

}  // namespace bench
