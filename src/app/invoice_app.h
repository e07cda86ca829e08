// The main window: start-up card, database start-up on a worker thread, the error page,
// first-run gating, and page navigation between the sidebar and the content area.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "app/page_registry.h"
#include "ui/common/navigator.h"
#include "utils/background_work.h"

class QFrame;
class QProgressBar;
class QVBoxLayout;

namespace app {

class Sidebar;
struct StartupState;

inline constexpr int STARTUP_POLL_MS = 120;
inline constexpr int BACKUP_CHECK_DELAY_MS = 1000;
inline constexpr int PDF_PROBE_DELAY_MS = 800;

class InvoiceApp : public QMainWindow, public ui::Navigator {
    Q_OBJECT
public:
    // The database start-up the worker runs; the program uses db::init_db.
    using StartupTask = std::function<void()>;

    explicit InvoiceApp(QWidget* parent = nullptr);
    InvoiceApp(StartupTask startup_task, QWidget* parent);
    ~InvoiceApp() override;

    // Shows the page registered under key (a page reference) or the page class of that
    // name, with named arguments such as {"invoice_id", 12}.
    void show(const QString& key_or_class, const QVariantMap& args = {}) override;
    using QMainWindow::show;
    void _on_business_registered() override;
    utils::BackgroundWork& background_work() override { return background_; }
    // True when at least one business exists; any failure counts as false.
    static bool _has_businesses();
    // Replaces the content area (or, before it exists, the whole window) with the error page.
    void _show_error_page(const QString& message = QStringLiteral("Unable to load this page."));

    // Introspection for the shell's own checks and tests.
    bool startup_finished() const { return startup_finished_; }
    bool registration_required() const { return registration_required_; }
    Sidebar* sidebar() const { return sidebar_; }
    QWidget* content_area() const;
    QWidget* current_page() const { return current_page_; }
    QString current_class() const { return current_class_; }
    PageRegistry& registry() { return registry_; }

protected:
    // Closing the window quits: background work is stopped and joined first.
    void closeEvent(QCloseEvent* event) override;

private:
    void apply_window_icon();
    void fit_to_screen();
    void show_startup_card();
    void start_startup(StartupTask task);
    void poll_startup();
    void build_shell();
    void post_start();
    void clear_content();
    void page_failed(const QString& context, const std::exception_ptr& e);
    void mark_active(const QString& class_name);

    // Before every widget member, so it is joined before they go.
    utils::BackgroundWork background_;
    PageRegistry registry_;
    std::shared_ptr<StartupState> startup_;
    QPointer<QFrame> startup_frame_;
    QPointer<QProgressBar> startup_bar_;
    bool startup_finished_ = false;
    bool registration_required_ = false;
    Sidebar* sidebar_ = nullptr;
    QFrame* content_ = nullptr;
    QVBoxLayout* content_layout_ = nullptr;
    QPointer<QWidget> current_page_;
    QString current_class_;
    QIcon icon_;
};

}  // namespace app
