// The privacy screen: a borderless, partly see-through black window over the main window
// that hides what it shows until it is clicked.
#pragma once

#include <QWidget>

namespace ui {

inline constexpr double PRIVACY_SCREEN_OPACITY = 0.6;

// A window of its own, owned by the main window (so it outlives the page that opened it),
// placed once over the main window's position and size; it does not follow later moves.
// A click removes it (it is destroyed) after emitting dismissed().
class PrivacyScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyScreen(QWidget* main_window);

signals:
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace ui
