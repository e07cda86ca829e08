// The program itself (the same entry as main), with the first page's paint timed and the
// idle memory read by a watcher installed as the application object is created.
#include "app/invoice_app.h"
#include "app/run.h"
#include "bench/startup_report.h"

namespace {

// The first page: a direct child of the main window's content area, however it came to be shown.
bool is_first_page(QWidget* w) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<app::InvoiceApp*>(top))
            return main->content_area() && w->parentWidget() == main->content_area();
    return false;
}

void install_report() { new bench::FirstPaintReport(&is_first_page); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_report)

int main(int argc, char** argv) { return app::run_program(argc, argv); }
