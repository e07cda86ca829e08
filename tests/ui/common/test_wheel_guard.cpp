// Wheel turns over a scrolled form: unfocused date and drop-down fields keep their values and pass the turn on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/common/wheel_guard.h"

namespace {

// One notch down over the middle of the widget; returns whether the widget kept the turn. A turn the field
// leaves unaccepted is the one the application hands on to the scrolling page around it.
bool turn_wheel_down(QWidget* w) {
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent ev(local, w->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
    return ev.isAccepted();
}

struct ScrolledForm {
    QScrollArea area;
    QWidget* focus_holder = nullptr;
    QDateEdit* date = nullptr;
    QComboBox* combo = nullptr;

    ScrolledForm() {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        focus_holder = new QWidget(body);
        focus_holder->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(focus_holder);
        date = new QDateEdit(QDate(2026, 12, 20), body);
        date->setDisplayFormat("yyyy-MM-dd");
        layout->addWidget(date);
        combo = new QComboBox(body);
        combo->addItems({"PAID", "PENDING", "DRAFT"});
        layout->addWidget(combo);
        layout->addSpacing(2000);
        area.setWidget(body);
        area.setWidgetResizable(true);
        area.resize(400, 300);
        area.show();
        focus_holder->setFocus();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(WheelGuard, UnfocusedFieldsKeepTheirValuesAndThePageScrolls) {
    ui::install_wheel_guard(*qApp);
    ScrolledForm f;
    EXPECT_FALSE(turn_wheel_down(f.date));
    EXPECT_FALSE(turn_wheel_down(f.combo));
    EXPECT_EQ(f.date->date(), QDate(2026, 12, 20));
    EXPECT_EQ(f.combo->currentText(), "PAID");
    EXPECT_EQ(f.date->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(f.combo->focusPolicy(), Qt::StrongFocus);
}

TEST(WheelGuard, FocusedFieldStillTakesTheWheel) {
    ui::install_wheel_guard(*qApp);
    ui::install_wheel_guard(*qApp);
    ScrolledForm f;
    f.combo->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(f.combo->hasFocus());
    EXPECT_TRUE(turn_wheel_down(f.combo));
    EXPECT_EQ(f.combo->currentText(), "PENDING");
}
