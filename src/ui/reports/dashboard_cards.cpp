// Metric cards and sparklines of the dashboard.
#include "ui/reports/dashboard_cards.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "db/ledger.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

namespace {

// Draws the money cards: a framed card stacks title, subtitle and a rupee amount, with a line
// chart below if asked for. Chart rows are reduced to plain sums once, when they are set, and the
// lines are worked out from those sums at each paint, so a resize needs no new data. A click is
// reported on release, using a flag left by the press.
constexpr int DEFAULT_CANVAS_WIDTH = 240;
constexpr int CARD_HEIGHT = 150;
constexpr int CARD_PADDING = 16;

QLabel* card_label(QWidget* parent, const QString& text, const char* style, double points, bool bold) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    set_style_class(l, QString::fromLatin1(style));
    l->setFont(ui_font(points, bold));
    return l;
}

}  // namespace

QString rupees(double amount) { return QStringLiteral("₹ ") + q(utils::format_amount(amount)); }

std::vector<SparklineSegment> sparkline_segments(const std::vector<double>& sums, int width, int height) {
    const double w = width > 0 ? width : DEFAULT_CANVAS_WIDTH;
    const double h = height > 0 ? height : SPARKLINE_HEIGHT;
    if (sums.empty()) return {{QLineF(0, h - 5, w, h - 5), QColor(SPARKLINE_BASE_COLOR), 1}};
    double max = *std::max_element(sums.begin(), sums.end());
    // With sums that are all zero the division below would be by zero; a maximum of 1 puts every
    // point on the bottom edge instead.
    if (max == 0) max = 1;
    // Three sums on a width of 240 give a step of 240 / 2 = 120, so points at x = 0, 120 and 240.
    // The lower bound of 1 keeps a single sum from dividing by zero.
    const double step = w / static_cast<double>(std::max<std::size_t>(sums.size() - 1, 1));
    // y grows downwards, hence the subtraction from h. At height 60, sums of 50 and 100 land at 60
    // - 0.5 * 50 = 35 and 60 - 50 = 10.
    auto point = [&](std::size_t i) { return QPointF(static_cast<double>(i) * step, h - sums[i] / max * (h - 10)); };
    std::vector<SparklineSegment> out;
    for (std::size_t i = 1; i < sums.size(); ++i)
        out.push_back({QLineF(point(i - 1), point(i)), QColor(SPARKLINE_LINE_COLOR), 2});
    return out;
}

Sparkline::Sparkline(QWidget* parent) : QWidget(parent) {
    setFixedHeight(SPARKLINE_HEIGHT);
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Sparkline::set_rows(const db::Rows& rows) {
    rows_ = rows;
    sums_.clear();
    sums_.reserve(rows.size());
    for (const auto& r : rows) sums_.push_back(r[db::daily_col::SUM].to_double());
    // Only queues a repaint; paintEvent then reads sums_ at the size the widget has by that time.
    update();
}

std::vector<SparklineSegment> Sparkline::segments() const { return sparkline_segments(sums_, width(), height()); }

void Sparkline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& s : segments()) {
        QPen pen(s.color, s.width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(s.line);
    }
}

MetricCard::MetricCard(QWidget* parent, const QString& name, const QString& title, const QString& subtitle,
                       bool with_chart)
    : QFrame(parent) {
    setObjectName(name);
    set_style_class(this, QStringLiteral("Veltara.Card"));
    setFixedHeight(CARD_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(CARD_PADDING, CARD_PADDING - 4, CARD_PADDING, CARD_PADDING - 4);
    col->setSpacing(0);
    col->addWidget(card_label(this, title, "Dorvex.Card", 12, true));
    subtitle_ = card_label(this, subtitle, "secondary", 10, false);
    subtitle_->setObjectName(name + "_subtitle");
    col->addWidget(subtitle_);
    value_ = card_label(this, rupees(0), "Dorvex.Card", 16, true);
    value_->setObjectName(name + "_value");
    col->addWidget(value_);
    // Takes up the spare height of the fixed-size card, keeping the labels at the top and the
    // chart at the bottom. Without a chart, chart_ stays null, so callers of chart() must check
    // it.
    col->addStretch(1);
    if (with_chart) {
        chart_ = new Sparkline(this);
        chart_->setObjectName(name + "_chart");
        col->addWidget(chart_);
    }
}

void MetricCard::set_value(double amount) { value_->setText(rupees(amount)); }
void MetricCard::set_pending() { value_->setText(PENDING_TEXT); }
void MetricCard::set_subtitle(const QString& text) { subtitle_->setText(text); }
QString MetricCard::value_text() const { return value_->text(); }
QString MetricCard::subtitle_text() const { return subtitle_->text(); }

// Labels and the chart leave presses to the card, so a click anywhere on it lands here.
void MetricCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void MetricCard::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the button is checked, so releasing another button in the middle of a left
    // press also cancels the click.
    const bool was_pressed = std::exchange(pressed_, false);
    if (event->button() != Qt::LeftButton) return QFrame::mouseReleaseEvent(event);
    event->accept();
    // Dragging off the card before letting go cancels the click. The signal comes last, so no
    // member is touched after its handlers have run.
    if (was_pressed && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace ui
