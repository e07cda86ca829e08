// Keeps the mouse wheel from changing dates, numbers and drop-down choices the user is only scrolling past.
#pragma once

class QApplication;

namespace ui {

// Installs one application-wide filter: a date, number or drop-down field takes wheel turns only while it
// has the keyboard focus; otherwise the turn goes on to the page around it, which scrolls. Such fields also
// stop taking the focus from the wheel. Installing twice keeps one filter.
void install_wheel_guard(QApplication& app);

}  // namespace ui
