// Whole-date entry field with a calendar pop-up.
#include "ui/common/date_field.h"

#include <QAction>
#include <QCalendarWidget>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "ui/common/theme.h"
#include "ui/common/today.h"

namespace ui {

namespace {

const QString FORMAT = QStringLiteral("yyyy-MM-dd");

// A small calendar sheet drawn in the theme's text colour, so the button needs no icon theme.
QIcon calendar_icon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Without antialiasing the one-pixel lines stay sharp at this size.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(current_scheme().inputfg.isEmpty() ? QStringLiteral("#1F2937") : current_scheme().inputfg);
    p.setPen(ink);
    p.drawRect(1, 3, 13, 11);
    p.fillRect(1, 3, 14, 3, ink);
    p.drawLine(4, 1, 4, 4);
    p.drawLine(11, 1, 11, 4);
    // y takes 8 and 11, x takes 4, 7 and 10, which draws six day marks of 2 by 2 pixels.
    for (int y = 8; y <= 11; y += 3)
        for (int x = 4; x <= 11; x += 3) p.fillRect(x, y, 2, 2, ink);
    return QIcon(pm);
}

}  // namespace

DateField::DateField(QWidget* parent, const QDate& date) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    // Digits and separators only; whether they make a real date is checked where it is read.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/.-]{0,10}")), this));
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 48);
    QAction* pick = addAction(calendar_icon(), QLineEdit::TrailingPosition);
    pick->setToolTip(QStringLiteral("Pick a date"));
    connect(pick, &QAction::triggered, this, &DateField::open_calendar);
    // dateChanged reports complete, valid dates that differ from last_. Typing the final digit of
    // 2024-01-15 emits once; deleting it resets last_ without a signal, so typing it again emits
    // again. Listeners hear nothing when the field is emptied.
    connect(this, &QLineEdit::textChanged, this, [this] {
        const QDate d = this->date();
        if (d.isValid() && d != last_) {
            last_ = d;
            emit dateChanged(d);
        } else if (!d.isValid()) {
            last_ = QDate();
        }
    });
    // Set after the connection, so last_ already holds the starting date.
    setDate(date);
}

QDate DateField::date() const {
    const QString t = text().trimmed();
    // The length check keeps half-typed dates out. The validator also lets 2024/01/15 through, but
    // that does not fit the format and gives an invalid date.
    if (t.size() != 10) return {};
    return QDate::fromString(t, FORMAT);
}

void DateField::setDate(const QDate& date) {
    setText(date.isValid() ? date.toString(FORMAT) : QString());
    setCursorPosition(0);
}

void DateField::open_calendar() {
    if (!isEnabled()) return;
    // The pop-up is built on first use and then reused; as a child of the field it is destroyed
    // with it.
    if (!popup_) {
        popup_ = new QWidget(this, Qt::Popup);
        auto* lay = new QVBoxLayout(popup_);
        lay->setContentsMargins(1, 1, 1, 1);
        calendar_ = new QCalendarWidget(popup_);
        calendar_->setObjectName(QStringLiteral("calendar"));
        calendar_->setGridVisible(true);
        lay->addWidget(calendar_);
        connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
            setDate(d);
            popup_->hide();
            setFocus();
        });
        // activated covers the choice made with the Enter key, besides the mouse click above.
        connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& d) {
            setDate(d);
            popup_->hide();
            setFocus();
        });
    }
    // Preselecting does not emit clicked or activated, so opening the calendar leaves the field's
    // text alone.
    calendar_->setSelectedDate(date().isValid() ? date() : today());
    popup_->adjustSize();
    // The field's lower left corner is converted to screen coordinates, because a pop-up is a
    // window of its own.
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    calendar_->setFocus();
}

}  // namespace ui
