// Privacy screen window.
#include "ui/reports/privacy_screen.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/common/kit.h"

namespace ui {

// Covers the main window's frame with a black top-level window that goes away at the first mouse
// press.
PrivacyScreen::PrivacyScreen(QWidget* main_window)
    : QWidget(main_window, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("privacy_screen");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowOpacity(PRIVACY_SCREEN_OPACITY);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setStyleSheet(QStringLiteral("QWidget#privacy_screen { background-color: black; }"));
    auto* col = new QVBoxLayout(this);
    auto* words = new QLabel(QStringLiteral("Privacy Mode"), this);
    words->setObjectName("privacy_words");
    words->setTextFormat(Qt::PlainText);
    words->setFont(ui_font(18, true));
    words->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    words->setAlignment(Qt::AlignCenter);
    // Lets a press on the words reach the window behind them, whose mousePressEvent closes it.
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(words);
    // Without a main window there is no frame to copy, so the default geometry stays.
    if (main_window) setGeometry(main_window->frameGeometry());
}

void PrivacyScreen::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Emitted before close, because closing leads to deletion through WA_DeleteOnClose.
    emit dismissed();
    close();
}

}  // namespace ui
