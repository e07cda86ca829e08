// Program entry: one copy per user, then the main window.
#include "app/run.h"

#include <QMessageBox>

#include "app/app_log.h"
#include "app/error_policy.h"
#include "app/invoice_app.h"
#include "app/startup_duties.h"
#include "db/connection.h"
#include "db/schema.h"
#include "platform/system_message.h"
#include "platform/termination.h"
#include "utils/backup_utils.h"
#include "utils/documents/invoice_renderer.h"

namespace app {

namespace {

// Off Windows the pre-GUI box is a Qt message box; an application object is made for it
// when none exists yet.
void install_system_message_box(int argc, char** argv) {
#ifndef _WIN32
    auto previous = platform::set_system_message_handler([argc, argv](const std::string& text, const std::string& caption) mutable {
        std::unique_ptr<QApplication> temporary;
        if (!QApplication::instance()) temporary = std::make_unique<QApplication>(argc, argv);
        QMessageBox::information(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
    });
    if (previous) platform::set_system_message_handler(std::move(previous));  // keep one already installed
#else
    (void)argc;
    (void)argv;
#endif
}

}  // namespace

// The services behind the delayed start-up duties.
void _install_startup_duties() {
    set_scheduled_backup_duty([] { utils::run_scheduled_backup(); });
    set_pdf_probe_duty([](std::stop_token stop) { utils::check_pdf_engine(false, stop); });
}

platform::InstanceLock _acquire_single_instance() { return platform::acquire_single_instance(); }

void _show_already_running_message() { platform::show_system_message(ALREADY_RUNNING_TEXT, "Quillmar"); }

int run_program(int argc, char** argv) {
    static platform::InstanceLock instance;  // held for the life of the process
    instance = _acquire_single_instance();
    if (!instance.ok) {
        install_system_message_box(argc, argv);
        _show_already_running_message();
        return 0;
    }
    install_failure_log();
    QuillmarApplication qapp(argc, argv);
    QApplication::setApplicationName("Quillmar");
    _install_startup_duties();
    // After the database start-up, one idle connection stays open until exit so the
    // write-ahead log is not folded in and deleted after every store call.
    InvoiceApp window(InvoiceApp::StartupTask([] {
                          db::init_db();
                          db::keep_idle_connection();
                      }),
                      nullptr);
    window.show();
    // Log-out, shut-down or kill: quit as when the window is closed (its background work is
    // stopped and joined), even from inside a modal dialog's loop.
    platform::on_termination_request(&window, [&window] {
        window.close();
        QCoreApplication::quit();
    });
    const int status = QApplication::exec();
    db::release_idle_connection();
    return status;
}

}  // namespace app
