// The main window: start-up card, database initialisation and the content area.
#pragma once

#include <QMainWindow>

#include "ui/navigator.h"

class InvoiceApp : public QMainWindow, public ui::Navigator {
    Q_OBJECT
public:
    explicit InvoiceApp(QWidget* parent = nullptr);
    void show(const QString& key, const QVariantMap& args = {}) override;
    void _on_business_registered() override;
    using QMainWindow::show;
};
