// Main window start-up, error page, first-run gating and page navigation.
#include "app/invoice_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

#include "app/app_log.h"
#include "app/error_policy.h"
#include "app/sidebar.h"
#include "app/startup_duties.h"
#include "db/masters.h"
#include "db/schema.h"
#include "platform/app_identity.h"
#include "ui/common/message_box.h"
#include "ui/common/theme.h"
#include "ui/common/wheel_guard.h"
#include "utils/paths.h"
#include "utils/preferences.h"

namespace app {

// Shared between the start-up worker and the event loop: the error is written first, the
// done flag last (release), and the poll reads the flag (acquire) before the error.
struct StartupState {
    std::atomic<bool> done{false};
    std::exception_ptr error;
    CallStack stack;
};

namespace {

constexpr const char* MUTED = "color: #6b7280;";
const QString PAGE_LOAD_FAILED = QStringLiteral("Unable to load this page. Check logs in app data folder.");
const QString REGISTRATION_TITLE = QStringLiteral("Registration Required");
const QString REGISTRATION_TEXT = QStringLiteral("Please register your business to continue.");

QString asset(const char* name) { return QString::fromStdString(utils::resource_path({"assets", name}).string()); }

QFrame* page_frame(QWidget* parent) {
    auto* f = new QFrame(parent);
    ui::set_style_class(f, "Dorvex.Main");
    return f;
}

QLabel* text_label(const QString& text, double points, bool bold, QWidget* parent, bool muted = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(ui::ui_font(points, bold));
    if (muted) l->setStyleSheet(MUTED);
    return l;
}

}  // namespace

InvoiceApp::InvoiceApp(QWidget* parent) : InvoiceApp(StartupTask(&db::init_db), parent) {}

InvoiceApp::InvoiceApp(StartupTask startup_task, QWidget* parent)
    : QMainWindow(parent), background_([](const std::string& name, std::exception_ptr e) {
          _log_exception("background(" + name + ")", e);
      }) {
    setObjectName("InvoiceApp");
    // Message-box rewriting is built into ui::show_error/show_info/show_warning, so there
    // is nothing to install per process.
    if (auto* qapp = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ui::apply_app_theme(*qapp, QString::fromStdString(utils::get_theme()));
        ui::install_wheel_guard(*qapp);
    }
    setWindowTitle("Quillmar");
    resize(1350, 1350);
    setStyleSheet("QMainWindow#InvoiceApp { background-color: #F4F6FA; }");
    apply_window_icon();
    fit_to_screen();
    show_startup_card();
    start_startup(std::move(startup_task));
}

InvoiceApp::~InvoiceApp() { background_.stop_and_join(); }

void InvoiceApp::closeEvent(QCloseEvent* event) {
    background_.stop_and_join();
    QMainWindow::closeEvent(event);
}

QWidget* InvoiceApp::content_area() const { return content_; }

void InvoiceApp::apply_window_icon() {
    const QString jpeg = asset("quillmar.jpeg");
    if (!QFileInfo(jpeg).isFile()) return;
    platform::set_app_identity();
    QIcon icon;
    for (const char* f : {"app.ico", "app_icon.png"}) {
        const QString path = asset(f);
        if (QFileInfo(path).isFile() && !QImageReader(path).read().isNull()) icon.addFile(path);
    }
    if (icon.isNull()) {
        const QImage logo = QImageReader(jpeg).read();
        if (!logo.isNull()) icon = QIcon(QPixmap::fromImage(logo));
    }
    if (icon.isNull()) return;
    icon_ = icon;
    QApplication::setWindowIcon(icon_);
    setWindowIcon(icon_);
}

void InvoiceApp::fit_to_screen() {
    setWindowState(windowState() | Qt::WindowMaximized);
    // Where the platform does not maximise, cover the screen from its top-left corner.
    // (Without a window manager the state is taken but the size never changes.)
    QTimer::singleShot(0, this, guarded([this] {
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!s || !isVisible()) return;
        const QRect avail = s->availableGeometry();
        if (frameGeometry().width() < avail.width() || frameGeometry().height() < avail.height())
            setGeometry(QRect(QPoint(0, 0), s->size()));
    }));
}

void InvoiceApp::show_startup_card() {
    auto* frame = page_frame(this);
    auto* outer = new QVBoxLayout(frame);
    auto* card = new QFrame(frame);
    ui::set_style_class(card, "Dorvex.Card");
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(24, 24, 24, 24);
    lay->setSpacing(0);

    const QImage logo = QImageReader(asset("quillmar.jpeg")).read();
    if (!logo.isNull()) {
        auto* img = new QLabel(card);
        img->setPixmap(QPixmap::fromImage(logo.scaled(240, 110, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        img->setAlignment(Qt::AlignCenter);
        img->setStyleSheet("border: none;");
        lay->addWidget(img, 0, Qt::AlignHCenter);
        lay->addSpacing(10);
    }
    auto* title = text_label("Starting Quillmar...", 14, true, card);
    title->setStyleSheet("border: none;");
    lay->addWidget(title, 0, Qt::AlignHCenter);
    lay->addSpacing(8);
    auto* sub = text_label("Loading data. Please wait.", 10, false, card);
    sub->setStyleSheet(QString("border: none; ") + MUTED);
    lay->addWidget(sub, 0, Qt::AlignHCenter);
    lay->addSpacing(12);
    auto* bar = new QProgressBar(card);
    bar->setRange(0, 0);  // indeterminate: the style animates it
    bar->setTextVisible(false);
    bar->setFixedWidth(280);
    bar->setFixedHeight(14);
    ui::set_style_class(bar, "info");
    lay->addWidget(bar, 0, Qt::AlignHCenter);

    outer->addStretch(1);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    startup_frame_ = frame;
    startup_bar_ = bar;
    setCentralWidget(frame);
}

void InvoiceApp::start_startup(StartupTask task) {
    startup_ = std::make_shared<StartupState>();
    startup_finished_ = false;
    std::shared_ptr<StartupState> state = startup_;
    // The worker shares only the state; quitting during start-up waits for the database. Once
    // done it also wakes the poll, so the first page does not wait for the next poll tick.
    const auto wake = utils::reply_to(this);
    const bool started = background_.start("startup", [state, wake, task = std::move(task)](std::stop_token) {
        try {
            if (task) task();
        } catch (...) {
            state->error = std::current_exception();
            state->stack = capture_call_stack();
        }
        state->done.store(true, std::memory_order_release);
        wake([state](InvoiceApp& w) {
            if (w.startup_ == state) w.poll_startup();
        });
    });
    if (!started) {
        state->error = std::make_exception_ptr(std::runtime_error("The start-up worker could not be started"));
        state->done.store(true, std::memory_order_release);
    }
    QTimer::singleShot(STARTUP_POLL_MS, this, guarded([this] { poll_startup(); }));
}

void InvoiceApp::poll_startup() {
    if (startup_finished_) return;  // the worker's wake-up came first
    if (!startup_->done.load(std::memory_order_acquire)) {
        QTimer::singleShot(STARTUP_POLL_MS, this, guarded([this] { poll_startup(); }));
        return;
    }
    try {
        if (startup_bar_) startup_bar_->setRange(0, 1);
        if (startup_frame_) {
            startup_frame_->hide();
            startup_frame_->deleteLater();
        }
    } catch (...) {
    }
    startup_finished_ = true;
    if (startup_->error) {
        _log_exception("startup", startup_->error, startup_->stack);
        _show_error_page("Startup failed. Check logs in app data folder.");
        return;
    }
    build_shell();
    QTimer::singleShot(0, this, guarded([this] { post_start(); }));
}

void InvoiceApp::build_shell() {
    auto* root = new QWidget(this);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(load_branding(), root);
    connect(sidebar_, &Sidebar::page_requested, this, [this](const QString& key) { show(key); });
    row->addWidget(sidebar_);
    auto* container = page_frame(root);
    auto* cl = new QVBoxLayout(container);
    cl->setContentsMargins(0, 0, 0, 0);
    content_ = page_frame(container);
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(0);
    cl->addWidget(content_);
    row->addWidget(container, 1);
    setCentralWidget(root);
}

void InvoiceApp::post_start() {
    if (!_has_businesses()) {
        registration_required_ = true;
        sidebar_->set_locked(true);
        ui::show_info(REGISTRATION_TITLE, REGISTRATION_TEXT, this);
        show("business");
        return;  // the home page and the delayed duties wait for the next start
    }
    registration_required_ = false;
    sidebar_->set_locked(false);
    show("home");
    QTimer::singleShot(BACKUP_CHECK_DELAY_MS, this, guarded([] { run_scheduled_backup_duty(); }));
    QTimer::singleShot(PDF_PROBE_DELAY_MS, this, guarded([this] { start_pdf_probe_duty(background_); }));
}

bool InvoiceApp::_has_businesses() {
    try {
        return !db::fetch_businesses().empty();
    } catch (...) {
        return false;
    }
}

void InvoiceApp::_on_business_registered() {
    if (!_has_businesses()) return;
    registration_required_ = false;
    if (sidebar_) sidebar_->set_locked(false);
}

void InvoiceApp::clear_content() {
    if (!content_) return;
    while (QLayoutItem* item = content_layout_->takeAt(0)) delete item;
    // deleteLater: the page asking for the switch may still be inside its own handler.
    // Windows that belong to the content area itself (an invoice view opened by "Save &
    // Print") outlive the switch; a page's own windows go with the page.
    for (QWidget* w : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isWindow()) continue;
        w->hide();
        w->deleteLater();
    }
    current_page_ = nullptr;
    current_class_.clear();
}

void InvoiceApp::_show_error_page(const QString& message) {
    if (content_) clear_content();  // before the page is made, so it is not cleared with the rest
    QWidget* host = content_ ? static_cast<QWidget*>(content_) : this;
    auto* page = page_frame(host);
    page->setObjectName("ErrorPage");
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(40, 40, 40, 40);
    lay->setSpacing(6);
    lay->addWidget(text_label("Something went wrong", 14, true, page), 0, Qt::AlignLeft);
    auto* msg = text_label(message, 10, false, page, true);
    msg->setWordWrap(true);
    msg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lay->addWidget(msg);
    lay->addStretch(1);
    if (content_) {
        content_layout_->addWidget(page);
        page->show();
        current_page_ = page;
        // The page that was shown before is gone: no button stays lit over the error page.
        if (sidebar_) sidebar_->mark_active({});
    } else {
        setCentralWidget(page);
    }
}

void InvoiceApp::page_failed(const QString& context, const std::exception_ptr& e) {
    _log_exception(context.toStdString(), e);
    _show_error_page(PAGE_LOAD_FAILED);
}

void InvoiceApp::show(const QString& key_or_class, const QVariantMap& args) {
    if (!content_) return;  // no navigation before the shell exists
    // A key is a page reference, loaded (and remembered as loaded) here; a class name is
    // the page class itself.
    PageRef* ref = registry_.by_key(key_or_class);
    const bool by_reference = (ref != nullptr);
    if (!ref) ref = registry_.by_class(key_or_class);
    if (!ref) {
        page_failed("load(" + key_or_class + ")",
                    std::make_exception_ptr(PageLoadError(("No page named " + key_or_class).toStdString())));
        return;
    }
    // The first-run lock needs only the class name, which the reference knows before its
    // unit is loaded; so a refused page is refused even when it cannot be loaded.
    if (registration_required_ && ref->class_name != QLatin1String("BusinessForm")) {
        ui::show_error(REGISTRATION_TITLE, REGISTRATION_TEXT, this);
        show("business");
        return;
    }
    PageFactory factory;
    try {
        if (by_reference) {
            factory = ref->load();
        } else {
            if (!ref->factory) throw PageLoadError(("No page class " + ref->class_name).toStdString());
            factory = ref->factory;
        }
    } catch (...) {
        page_failed("load(" + ref->module + ")", std::current_exception());
        return;
    }
    const QString class_name = ref->class_name;
    clear_content();
    QWidget* page = nullptr;
    try {
        page = factory(content_, args);
        if (!page) throw PageLoadError(("Page " + class_name + " was not created").toStdString());
    } catch (...) {
        page_failed("show(" + class_name + ")", std::current_exception());
        return;
    }
    if (page->parentWidget() != content_) page->setParent(content_);
    content_layout_->addWidget(page);
    page->show();
    current_page_ = page;
    current_class_ = class_name;
    mark_active(class_name);
}

void InvoiceApp::mark_active(const QString& class_name) {
    if (!sidebar_) return;
    sidebar_->mark_active([&](const QString& key) {
        const PageRef* r = registry_.by_key(key);
        return r && r->loaded && r->class_name == class_name;
    });
}

}  // namespace app
