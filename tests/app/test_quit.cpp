// Quitting while the start-up PDF check has a real browser running: closing the window, or
// the system's termination signal, leaves no browser process and no profile folder behind;
// a program killed outright still takes its browser with it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <filesystem>

#include "app/startup_duties.h"
#include "app_test_util.h"
#include "support/processes.h"
#include "support/test_env.h"
#include "ui/common/message_box.h"
#include "utils/documents/invoice_renderer.h"

namespace fs = std::filesystem;
using test_support::browser_folders;
using test_support::no_process_mentions;
using test_support::processes_mentioning;

namespace {

// A data folder with one business (so the PDF check runs after start-up) and a private
// temporary folder, which every browser process and profile folder of the program names.
class QuitWhileBrowsing : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = env_.root() / "tmp";
        fs::create_directories(tmp_);
        db::init_db();
        app_test::add_business("Sharma Traders");
    }

    bool browser_running() const { return !processes_mentioning(tmp_.string()).empty(); }
    bool wait_for_browser() const {
        return QTest::qWaitFor([&] { return browser_running(); }, 30000);
    }

    test_support::TempAppData env_;
    fs::path tmp_;
};

}  // namespace

TEST_F(QuitWhileBrowsing, ClosingTheWindowEndsTheCheck) {
    setenv("TMPDIR", tmp_.c_str(), 1);
    ui::RecordMessages boxes;
    auto previous = app::set_pdf_probe_duty([](std::stop_token stop) { utils::check_pdf_engine(false, stop); });
    {
        app::InvoiceApp w;
        app_test::stand_in_all(w);
        w.show();
        ASSERT_TRUE(app_test::wait_ready(w));
        ASSERT_TRUE(wait_for_browser()) << "the PDF check never started a browser";
        w.close();
        EXPECT_EQ(w.background_work().active(), 0u);  // stopped and joined by the close
        EXPECT_TRUE(no_process_mentions(tmp_.string()));
        EXPECT_TRUE(browser_folders(tmp_).empty());
    }
    app::set_pdf_probe_duty(previous);
    unsetenv("TMPDIR");
    EXPECT_TRUE(boxes->boxes.empty());
}

namespace {

struct SignalCase {
    const char* name;
    int signal;
    bool quits_itself;  // ends normally, removing its profile folders
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ProgramSignal : public QuitWhileBrowsing, public ::testing::WithParamInterface<SignalCase> {};

}  // namespace

TEST_P(ProgramSignal, LeavesNoBrowserBehind) {
    const SignalCase c = GetParam();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", QString::fromStdString(tmp_.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setProgram(QUILLMAR_PROGRAM);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    if (!wait_for_browser()) {
        program.kill();
        program.waitForFinished(10000);
        FAIL() << "the PDF check never started a browser";
    }
    ::kill(static_cast<pid_t>(program.processId()), c.signal);
    ASSERT_TRUE(program.waitForFinished(60000));
    if (c.quits_itself) {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
    EXPECT_TRUE(no_process_mentions(tmp_.string()));
    if (c.quits_itself) {
        EXPECT_TRUE(browser_folders(tmp_).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignal,
                         ::testing::Values(SignalCase{"Term", SIGTERM, true}, SignalCase{"Hangup", SIGHUP, true},
                                           SignalCase{"Kill", SIGKILL, false}),
                         [](const auto& info) { return std::string(info.param.name); });
