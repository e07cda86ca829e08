// The background-work owner: tasks see stop requests and are joined, failures are reported,
// replies reach only live receivers, and a stop ends a real browser job with nothing left.
#include <gtest/gtest.h>

#include <QObject>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/processes.h"
#include "support/test_env.h"
#include "utils/background_work.h"
#include "utils/documents/invoice_renderer.h"

namespace fs = std::filesystem;
using utils::BackgroundWork;

namespace {

void wait_for_stop(const std::stop_token& stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

TEST(BackgroundWork, StopAndJoinEndsEveryTaskAndRefusesNewOnes) {
    BackgroundWork work;
    std::atomic<int> running{0}, ended{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(work.start("loop", [&](std::stop_token stop) {
            ++running;
            wait_for_stop(stop);
            ++ended;
        }));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.load() == 3; }, 10000));
    EXPECT_EQ(work.active(), 3u);
    const std::stop_token gui_work = work.stop_token();
    EXPECT_FALSE(gui_work.stop_requested());
    work.stop_and_join();
    EXPECT_TRUE(gui_work.stop_requested());
    EXPECT_EQ(ended.load(), 3);  // joined: every task has returned
    EXPECT_EQ(work.active(), 0u);
    EXPECT_TRUE(work.stopping());

    bool ran = false;
    EXPECT_FALSE(work.start("late", [&](std::stop_token) { ran = true; }));
    work.stop_and_join();  // a second call is harmless
    EXPECT_FALSE(ran);
}

TEST(BackgroundWork, DestructionStopsAndJoins) {
    std::atomic<bool> ended{false};
    {
        BackgroundWork work;
        ASSERT_TRUE(work.start("loop", [&](std::stop_token stop) {
            wait_for_stop(stop);
            ended = true;
        }));
    }
    EXPECT_TRUE(ended.load());
}

TEST(BackgroundWork, FinishedTasksAreReapedOnTheNextStart) {
    BackgroundWork work;
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(work.start("quick", [&](std::stop_token) { ++done; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return work.active() == 0; }, 10000));
    }
    EXPECT_EQ(done.load(), 20);
}

TEST(BackgroundWork, EscapingFailuresGoToTheHandlerButAStopDoesNot) {
    std::mutex m;
    std::vector<std::string> seen;
    {
        BackgroundWork work([&](const std::string& name, std::exception_ptr e) {
            std::string what;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                what = ex.what();
            }
            std::lock_guard lock(m);
            seen.push_back(name + ": " + what);
        });
        work.start("send", [](std::stop_token) { throw std::runtime_error("no connection"); });
        work.start("probe", [](std::stop_token stop) {
            wait_for_stop(stop);
            utils::throw_if_stopped(stop);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return work.active() == 1; }, 10000));
    }
    EXPECT_EQ(seen, std::vector<std::string>({"send: no connection"}));
}

TEST(ReplyTo, RunsOnTheGuiThreadOnlyWhileTheReceiverLives) {
    BackgroundWork work;
    auto alive = std::make_unique<QObject>();
    auto doomed = std::make_unique<QObject>();
    auto to_alive = utils::reply_to(alive.get());
    auto to_doomed = utils::reply_to(doomed.get());
    std::vector<std::string> calls;
    const std::thread::id gui = std::this_thread::get_id();
    bool on_gui_thread = false;
    work.start("reply", [&, to_alive, to_doomed](std::stop_token) {
        to_alive([&](QObject&) {
            calls.push_back("alive");
            on_gui_thread = std::this_thread::get_id() == gui;
        });
        to_doomed([&](QObject&) { calls.push_back("doomed"); });
    });
    work.stop_and_join();  // the task has sent both replies; no event has been processed yet
    EXPECT_TRUE(calls.empty());  // queued, not run on the worker
    doomed.reset();              // deleted before the event loop runs the reply
    QTest::qWait(20);
    EXPECT_EQ(calls, std::vector<std::string>({"alive"}));
    EXPECT_TRUE(on_gui_thread);
}

// A conversion stopped while the real browser works on a page that never finishes loading
// (its script never ends): the job ends, the browser and its helpers are gone, its profile
// folder is removed, and no PDF is written.
TEST(StoppedBrowserJob, EndsWithNoBrowserAndNoProfileLeft) {
    test_support::TempAppData env;
    const fs::path tmp = env.root() / "tmp";
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);  // the browser's folders and processes name it
    const std::string html = "<html><body><script>for (;;) {}</script></body></html>";
    const fs::path out = env.root() / "out.pdf";

    std::atomic<bool> stopped{false}, other_outcome{false};
    BackgroundWork work;
    ASSERT_TRUE(work.start("conversion", [&](std::stop_token stop) {
        try {
            utils::html_to_pdf(html, out.string(), std::nullopt, stop);
            other_outcome = true;
        } catch (const utils::StopRequested&) {
            stopped = true;
        } catch (...) {
            other_outcome = true;
        }
    }));
    // The page file (invoice-<n>.html) is written once the browser is up and connected.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        std::error_code ec;
        for (const auto& folder : test_support::browser_folders(tmp))
            for (fs::directory_iterator f(folder, ec), end; !ec && f != end; f.increment(ec))
                if (f->path().filename().string().starts_with("invoice")) return true;
        return false;
    }, 30000)) << "the browser never came up";
    QTest::qWait(300);  // into the page load
    ASSERT_FALSE(test_support::processes_mentioning(tmp.string()).empty());
    work.stop_and_join();
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(other_outcome.load());
    EXPECT_TRUE(test_support::no_process_mentions(tmp.string()));
    EXPECT_TRUE(test_support::browser_folders(tmp).empty());
    EXPECT_FALSE(fs::exists(out));
    unsetenv("TMPDIR");
}
