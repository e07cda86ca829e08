// The dashboard's metric cards and their small line charts.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLineF>
#include <QString>
#include <QWidget>
#include <vector>

#include "db/connection.h"

class QLabel;

namespace ui {

inline constexpr const char* SPARKLINE_BASE_COLOR = "#C7D0D9";
inline constexpr const char* SPARKLINE_LINE_COLOR = "#2E7D32";
inline constexpr int SPARKLINE_HEIGHT = 60;
// What an amount shows while it is being read.
inline constexpr const char* PENDING_TEXT = "…";

struct SparklineSegment {
    QLineF line;
    QColor color;
    int width;
};

// The drawing of day-by-day sums on a canvas width x height (0 for either means 240 x 60):
// with no sums one grey base line 5 pixels above the bottom; otherwise the points, one per
// sum at equal steps across the width (days without rows take no place), the largest sum
// 10 pixels below the top and zero on the bottom edge, joined by green lines 2 pixels wide.
// A single sum therefore draws nothing.
std::vector<SparklineSegment> sparkline_segments(const std::vector<double>& sums, int width, int height);

// A canvas that draws the (date, sum) rows last given to it, again at every size it takes.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    explicit Sparkline(QWidget* parent = nullptr);

    // Rows of the daily_col layout.
    void set_rows(const db::Rows& rows);
    const db::Rows& rows() const { return rows_; }
    // What the canvas draws at its current size.
    std::vector<SparklineSegment> segments() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    db::Rows rows_;
    std::vector<double> sums_;
};

// A metric card: title, subtitle, value ("₹ 0.00" at first) and, for chart cards, a
// Sparkline. A click anywhere on it, its labels or its chart emits clicked().
class MetricCard : public QFrame {
    Q_OBJECT
public:
    // The object name is name; its labels are name_subtitle and name_value, its chart name_chart.
    MetricCard(QWidget* parent, const QString& name, const QString& title, const QString& subtitle, bool with_chart);

    void set_value(double amount);
    // Shown while the amount is being read: no figure rather than a false 0.00.
    void set_pending();
    void set_subtitle(const QString& text);
    QString value_text() const;
    QString subtitle_text() const;
    Sparkline* chart() const { return chart_; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* subtitle_;
    QLabel* value_;
    Sparkline* chart_ = nullptr;
    bool pressed_ = false;
};

// "₹ " and the amount with a comma between thousands and two decimals.
QString rupees(double amount);

}  // namespace ui
