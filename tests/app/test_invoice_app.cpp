// Start-up, error page, first-run gating, navigation and the callback catch-all.
#include <gtest/gtest.h>

#include <QFile>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "app/app_log.h"
#include "app/error_policy.h"
#include "app/run.h"
#include "app/startup_duties.h"
#include "app_test_util.h"
#include "platform/failure_log.h"
#include "platform/system_message.h"
#include "support/test_env.h"
#include "ui/common/message_box.h"

using app::InvoiceApp;
using app_test::add_business;
using app_test::log_text;
using app_test::page_texts;
using app_test::stand_in_all;
using app_test::wait_ready;
using app_test::wait_started;
namespace fs = std::filesystem;

namespace {

// Allocations made while one is held are left out of LeakSanitizer's report (nothing without it).
#if defined(__SANITIZE_ADDRESS__)
using LeakCheckPause = __lsan::ScopedDisabler;
#else
struct LeakCheckPause {};
#endif

const QString PAGE_LOAD_FAILED = "Unable to load this page. Check logs in app data folder.";

// Fresh data folder, recorded message boxes, and counting hooks for the delayed duties.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        backups_ = 0;
        probes_ = 0;
        app::set_scheduled_backup_duty([] { ++backups_; });
        app::set_pdf_probe_duty([](std::stop_token) { ++probes_; });
    }
    void TearDown() override {
        app::set_scheduled_backup_duty({});
        app::set_pdf_probe_duty({});
    }

    test_support::TempAppData env_;
    ui::RecordMessages boxes_;
    static inline std::atomic<int> backups_{0};
    static inline std::atomic<int> probes_{0};
};

}  // namespace

TEST_F(Shell, StartupCardShowsUntilTheDatabaseIsReady) {
    std::atomic<bool> release{false};
    InvoiceApp w([&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        db::init_db();
    }, nullptr);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Quillmar");
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(w.windowIcon().isNull());  // the assets hold the logo and the icons

    // While the worker runs, the event loop keeps polling and the card stays.
    QTest::qWait(400);
    EXPECT_FALSE(w.startup_finished());
    QWidget* card_page = w.centralWidget();
    ASSERT_NE(card_page, nullptr);
    QStringList texts;
    bool has_logo = false;
    for (auto* l : card_page->findChildren<QLabel*>()) {
        if (!l->pixmap().isNull()) {
            has_logo = true;
            EXPECT_LE(l->pixmap().width(), 240);
            EXPECT_LE(l->pixmap().height(), 110);
        } else {
            texts << l->text();
        }
    }
    EXPECT_TRUE(has_logo);
    EXPECT_EQ(texts, QStringList({"Starting Quillmar...", "Loading data. Please wait."}));
    auto* bar = card_page->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), 280);
    EXPECT_EQ(bar->maximum(), 0);  // moving, not a percentage

    release = true;
    ASSERT_TRUE(wait_ready(w));
    QTest::qWait(10);
    EXPECT_TRUE(w.findChildren<QProgressBar*>().isEmpty());  // the card is gone
    EXPECT_NE(w.sidebar(), nullptr);
}

TEST_F(Shell, NotADatabaseEndsOnTheErrorPageAndKeepsTheFile) {
    fs::create_directories(env_.app_dir());
    const std::string garbage(4096, 'Q');
    { std::ofstream(env_.app_dir() / "invoicing.db", std::ios::binary) << garbage; }

    InvoiceApp w;
    ASSERT_TRUE(wait_started(w));
    EXPECT_EQ(w.sidebar(), nullptr);
    EXPECT_EQ(w.content_area(), nullptr);
    QWidget* page = w.centralWidget();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "ErrorPage");
    EXPECT_EQ(page_texts(page), "Something went wrong\nStartup failed. Check logs in app data folder.");

    const std::string log = log_text();
    EXPECT_NE(log.find("] startup\n"), std::string::npos) << log;
    EXPECT_NE(log.find("db::Error"), std::string::npos) << log;
    EXPECT_EQ(app_test::slurp(env_.app_dir() / "invoicing.db"), garbage);
}

TEST_F(Shell, UncreatableDataFolderEndsOnTheErrorPage) {
    { std::ofstream(env_.root() / "blocker") << "x"; }
    setenv("LOCALAPPDATA", (env_.root() / "blocker").c_str(), 1);
    InvoiceApp w;
    ASSERT_TRUE(wait_started(w));
    EXPECT_EQ(w.sidebar(), nullptr);
    EXPECT_EQ(page_texts(w.centralWidget()), "Something went wrong\nStartup failed. Check logs in app data folder.");
    EXPECT_TRUE(boxes_->boxes.empty());
}

TEST_F(Shell, StartupFailureFromAnyTaskIsLoggedWithItsMessage) {
    InvoiceApp w([] { throw std::runtime_error("disk on fire"); }, nullptr);
    ASSERT_TRUE(wait_started(w));
    EXPECT_NE(log_text().find("std::runtime_error: disk on fire"), std::string::npos);
    EXPECT_EQ(w.sidebar(), nullptr);
}

TEST_F(Shell, FirstRunLocksEverythingButTheBusinessProfile) {
    InvoiceApp w;
    stand_in_all(w);
    ASSERT_TRUE(wait_ready(w));
    EXPECT_TRUE(w.registration_required());
    EXPECT_EQ(w.current_class(), "BusinessForm");
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].kind, ui::BoxKind::Information);
    EXPECT_EQ(boxes_->boxes[0].title, "Registration Required");
    EXPECT_EQ(boxes_->boxes[0].message, "Please register your business to continue.");
    for (const QString& target : w.sidebar()->targets())
        EXPECT_EQ(w.sidebar()->button(target)->isEnabled(), target == "business") << target.toStdString();

    // Expanding SALES asks for the invoice list: refused, back on the business profile.
    QTest::mouseClick(w.sidebar()->section_toggle("sales"), Qt::LeftButton);
    EXPECT_TRUE(w.sidebar()->is_expanded("sales"));
    EXPECT_EQ(w.current_class(), "BusinessForm");
    ASSERT_EQ(boxes_->boxes.size(), 2u);
    EXPECT_EQ(boxes_->boxes[1].kind, ui::BoxKind::Error);
    EXPECT_EQ(boxes_->boxes[1].title, "Registration Required");
    EXPECT_EQ(boxes_->boxes[1].message, "Please register your business to continue.");

    // Pages asking by class are refused the same way.
    w.show("Dashboard");
    EXPECT_EQ(w.current_class(), "BusinessForm");

    // Nothing changes until a business exists.
    w._on_business_registered();
    EXPECT_TRUE(w.registration_required());
    add_business("Sharma Traders");
    w._on_business_registered();
    EXPECT_FALSE(w.registration_required());
    for (const QString& target : w.sidebar()->targets())
        EXPECT_TRUE(w.sidebar()->button(target)->isEnabled()) << target.toStdString();
    w.show("home");
    EXPECT_EQ(w.current_class(), "Dashboard");

    // The delayed duties wait for the next start.
    QTest::qWait(1500);
    EXPECT_EQ(backups_.load(), 0);
    EXPECT_EQ(probes_.load(), 0);
}

TEST_F(Shell, FirstRunRefusesPagesThatCannotBeLoadedWithTheRegistrationBox) {
    // The invoice list is not built into the program: the lock still answers first.
    InvoiceApp w;
    stand_in_all(w);
    w.registry().set_factory("invoice_list", {});
    w.registry().set_factory("home", {});
    ASSERT_TRUE(wait_ready(w));
    ASSERT_TRUE(w.registration_required());

    QTest::mouseClick(w.sidebar()->section_toggle("sales"), Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_EQ(w.current_class(), "BusinessForm");
    ASSERT_EQ(boxes_->boxes.size(), 2u);
    EXPECT_EQ(boxes_->boxes[1].kind, ui::BoxKind::Error);
    EXPECT_EQ(boxes_->boxes[1].title, "Registration Required");
    EXPECT_EQ(boxes_->boxes[1].message, "Please register your business to continue.");
    w.show("Dashboard");
    EXPECT_EQ(w.current_class(), "BusinessForm");
    EXPECT_EQ(boxes_->boxes.size(), 3u);
    EXPECT_FALSE(fs::exists(utils::log_path())) << log_text();

    // Once registered, the same page takes the load-failure path.
    add_business("Sharma Traders");
    w._on_business_registered();
    QTest::mouseClick(w.sidebar()->section_toggle("sales"), Qt::LeftButton);  // collapse
    QTest::mouseClick(w.sidebar()->section_toggle("sales"), Qt::LeftButton);  // open again
    QTest::qWait(10);
    ASSERT_NE(w.current_page(), nullptr);
    EXPECT_EQ(w.current_page()->objectName(), "ErrorPage");
    EXPECT_NE(log_text().find("] load(ui.invoice_list)\n"), std::string::npos);
}

TEST_F(Shell, WithABusinessHomeIsShownAndTheDutiesRun) {
    db::init_db();
    add_business("Sharma Traders");
    InvoiceApp w;
    stand_in_all(w);
    ASSERT_TRUE(wait_ready(w));
    EXPECT_FALSE(w.registration_required());
    EXPECT_EQ(w.current_class(), "Dashboard");
    EXPECT_TRUE(boxes_->boxes.empty());
    EXPECT_EQ(w.sidebar()->button("home")->property("styleClass").toString(), "Dorvex.SidebarActive");
    EXPECT_TRUE(QTest::qWaitFor([] { return backups_.load() == 1 && probes_.load() == 1; }, 20000));
}

TEST_F(Shell, FailingDutiesAreLoggedAndOtherwiseIgnored) {
    app::install_failure_log();
    db::init_db();
    add_business("Sharma Traders");
    std::atomic<bool> probed{false};
    app::set_scheduled_backup_duty([] { throw std::runtime_error("backup folder gone"); });
    app::set_pdf_probe_duty([&](std::stop_token) {
        probed = true;
        throw std::runtime_error("no browser");
    });
    InvoiceApp w;
    stand_in_all(w);
    ASSERT_TRUE(wait_ready(w));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probed.load(); }, 20000));
    // Each failure leaves a record with its context in app.log, and no message box.
    const auto logged = [](const std::string& record) { return log_text().find(record) != std::string::npos; };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return logged("startup duty: scheduled backup\nstd::runtime_error: backup folder gone\n") &&
                   logged("startup duty: PDF engine probe\nstd::runtime_error: no browser\n");
        },
        20000))
        << log_text();
    EXPECT_TRUE(boxes_->boxes.empty());
    platform::set_failure_sink({});
}

TEST_F(Shell, PagesWithoutAFactoryFailToLoad) {
    db::init_db();
    add_business("Sharma Traders");
    InvoiceApp w;
    stand_in_all(w);
    w.registry().set_factory("settings", {});
    ASSERT_TRUE(wait_ready(w));
    w.show("settings");
    QTest::qWait(10);  // let replaced widgets go
    ASSERT_NE(w.current_page(), nullptr);
    EXPECT_EQ(w.current_page()->objectName(), "ErrorPage");
    EXPECT_EQ(w.content_area()->findChildren<QWidget*>("ErrorPage").size(), 1);
    EXPECT_EQ(page_texts(w.current_page()), "Something went wrong\n" + PAGE_LOAD_FAILED);
    EXPECT_NE(log_text().find("] load(ui.settings)\n"), std::string::npos) << log_text();
    ASSERT_NE(w.sidebar(), nullptr);  // the sidebar stays usable
    w.show("home");
    EXPECT_EQ(w.current_class(), "Dashboard");
}

TEST_F(Shell, ThrowingPageConstructorEndsOnTheErrorPage) {
    db::init_db();
    add_business("Sharma Traders");
    InvoiceApp w;
    stand_in_all(w);
    w.registry().set_factory("products", [](QWidget* parent, const QVariantMap&) -> QWidget* {
        new QLabel("half built", parent);
        throw db::Error("no such column: barcode");
    });
    ASSERT_TRUE(wait_ready(w));
    QTest::mouseClick(w.sidebar()->button("parties"), Qt::LeftButton);
    ASSERT_EQ(w.sidebar()->button("parties")->property("styleClass").toString(), "Dorvex.SidebarActive");
    QTest::mouseClick(w.sidebar()->button("products"), Qt::LeftButton);
    QTest::qWait(10);  // let replaced widgets go
    ASSERT_NE(w.current_page(), nullptr);
    EXPECT_EQ(w.current_page()->objectName(), "ErrorPage");
    // No button stays lit over the error page, neither the page before nor the failed one.
    for (const QString& target : w.sidebar()->targets()) {
        EXPECT_EQ(w.sidebar()->button(target)->property("styleClass").toString(), "Dorvex.Sidebar") << target.toStdString();
        EXPECT_FALSE(w.sidebar()->bar_shown(target)) << target.toStdString();
    }
    EXPECT_EQ(page_texts(w.current_page()), "Something went wrong\n" + PAGE_LOAD_FAILED);
    const std::string log = log_text();
    EXPECT_NE(log.find("] show(ProductForm)\ndb::Error: no such column: barcode\n"), std::string::npos) << log;
    EXPECT_TRUE(boxes_->boxes.empty());
    // The next page replaces the error page.
    QTest::mouseClick(w.sidebar()->button("parties"), Qt::LeftButton);
    QTest::qWait(0);
    EXPECT_EQ(w.current_class(), "PartyMaster");
    EXPECT_EQ(w.content_area()->findChildren<QLabel*>("PartyMaster").size(), 1);
}

TEST_F(Shell, ShowByClassPassesNamedArgumentsAndLightsOnlyLoadedReferences) {
    db::init_db();
    add_business("Sharma Traders");
    InvoiceApp w;
    stand_in_all(w);
    QVariantMap seen;
    w.registry().set_factory("invoice_form", app_test::stand_in("InvoiceForm", &seen));
    ASSERT_TRUE(wait_ready(w));
    auto style = [&](const QString& target) { return w.sidebar()->button(target)->property("styleClass").toString(); };

    w.show("InvoiceForm", {{"invoice_id", 42}});
    EXPECT_EQ(w.current_class(), "InvoiceForm");
    EXPECT_EQ(seen.value("invoice_id").toInt(), 42);
    // Shown by class before its reference was ever loaded: no button lights.
    EXPECT_EQ(style("invoice_form"), "Dorvex.Sidebar");
    EXPECT_EQ(style("home"), "Dorvex.Sidebar");

    w.show("invoice_form");
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(style("invoice_form"), "Dorvex.SidebarActive");
    EXPECT_TRUE(w.sidebar()->bar_shown("invoice_form"));
    w.show("InvoiceForm", {{"invoice_id", 7}});
    EXPECT_EQ(style("invoice_form"), "Dorvex.SidebarActive");

    w.show("no_such_page");
    QTest::qWait(10);
    ASSERT_NE(w.current_page(), nullptr);
    EXPECT_EQ(w.current_page()->objectName(), "ErrorPage");
    EXPECT_NE(log_text().find("] load(no_such_page)\n"), std::string::npos);
}

TEST_F(Shell, EscapedCallbackExceptionsAreLoggedAndReported) {
    db::init_db();
    add_business("Sharma Traders");
    InvoiceApp w;
    stand_in_all(w);
    ASSERT_TRUE(wait_ready(w));

    // A timer callback.
    QTimer::singleShot(0, &w, [] { throw std::runtime_error("timer broke"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_->boxes.empty(); }, 5000));
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].kind, ui::BoxKind::Error);
    EXPECT_EQ(boxes_->boxes[0].title, "Error");
    EXPECT_EQ(boxes_->boxes[0].message, "Something went wrong. Please restart the app.");

    // A button's command.
    {
        // Qt's event delivery has no exception cleanups, so the event and the button's
        // accessibility record that the throw passes over are never freed: not ours to report.
        [[maybe_unused]] const LeakCheckPause pause;
        auto* button = new QPushButton("Go", w.current_page());
        QObject::connect(button, &QPushButton::clicked, [] { throw db::Error("database is locked"); });
        button->show();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_EQ(boxes_->boxes.size(), 2u);
    EXPECT_EQ(boxes_->boxes[1].message, "Something went wrong. Please restart the app.");

    const std::string log = log_text();
    EXPECT_NE(log.find("] tk_callback\nstd::runtime_error: timer broke\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] tk_callback\ndb::Error: database is locked\n"), std::string::npos) << log;
    // The program goes on: navigation still works.
    w.show("about");
    EXPECT_EQ(w.current_class(), "About");
}

TEST_F(Shell, GuardedCallbacksReportOnce) {
    auto cb = app::guarded([] { throw std::logic_error("guarded"); });
    EXPECT_NO_THROW(cb());
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].message, "Something went wrong. Please restart the app.");
    EXPECT_NE(log_text().find("] tk_callback\nstd::logic_error: guarded\n"), std::string::npos);
}

TEST(SecondCopy, ShowsTheNoticeAndExitsWithZero) {
    test_support::TempAppData env;
    auto first = app::_acquire_single_instance();
    ASSERT_TRUE(first.ok);
    std::vector<std::pair<std::string, std::string>> shown;
    auto previous = platform::set_system_message_handler(
        [&](const std::string& t, const std::string& c) { shown.emplace_back(t, c); });
    char name[] = "quillmar";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(app::run_program(1, argv), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Quillmar is already running.");
    EXPECT_EQ(shown[0].second, "Quillmar");
    // The first copy still holds its lock.
    EXPECT_FALSE(app::_acquire_single_instance().ok);
    platform::set_system_message_handler(previous);
}

#ifdef __linux__
// Qt WebEngine (tens of megabytes and dozens of threads) is not loaded by the program's start:
// the main window up with its first page, no WebEngine library is mapped into the process.
TEST_F(Shell, StartingDoesNotLoadQtWebEngine) {
    db::init_db();
    add_business("Shop");
    InvoiceApp w;
    w.show();
    ASSERT_TRUE(wait_ready(w));
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libQt6WebEngine")) << "Qt WebEngine is loaded at start";
    EXPECT_TRUE(mapped.contains("libQt6Widgets"));  // the check reads the real mappings
}
#endif

// A window that belongs to the content area itself (the invoice view opened by "Save &
// Print") stays open when the page switches; a page's own windows go with the page.
TEST_F(Shell, PageSwitchKeepsTheContentAreasOwnWindows) {
    db::init_db();
    add_business("Sharma Traders");
    InvoiceApp w;
    stand_in_all(w);
    ASSERT_TRUE(wait_ready(w));
    w.show("parties");
    QPointer<QWidget> kept = new QWidget(w.content_area(), Qt::Window);
    kept->show();
    QPointer<QWidget> pages_own = new QWidget(w.current_page(), Qt::Window);
    pages_own->show();
    w.show("products");
    QTest::qWait(10);  // let replaced widgets go
    EXPECT_EQ(w.current_class(), "ProductForm");
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_TRUE(pages_own.isNull());
    // Only the new page sits in the content area's layout.
    EXPECT_EQ(w.content_area()->layout()->count(), 1);
}
