// Main window start-up.
#include "app/invoice_app.h"

#include <QLabel>

#include "db/db.h"

InvoiceApp::InvoiceApp(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Quillmar");
    QString text = "Ready";
    try {
        db::init_db();
    } catch (const std::exception& e) {
        text = QString::fromStdString(e.what());
    }
    setCentralWidget(new QLabel(text, this));
}

void InvoiceApp::show(const QString&, const QVariantMap&) {}

void InvoiceApp::_on_business_registered() {}
