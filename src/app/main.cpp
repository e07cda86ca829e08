// Program entry.
#include <QApplication>

#include "app/invoice_app.h"

// Creates the main window, shows it maximized and returns the event loop's exit status.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InvoiceApp w;
    w.showMaximized();
    return app.exec();
}
