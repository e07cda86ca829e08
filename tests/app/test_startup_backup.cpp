// The scheduled backup installed as the start-up duty: taken after the home page shows when due.
#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>

#include "app/invoice_app.h"
#include "app/run.h"
#include "app/startup_duties.h"
#include "app_test_util.h"
#include "support/test_env.h"
#include "ui/common/message_box.h"
#include "utils/backup_utils.h"
#include "utils/preferences.h"

namespace fs = std::filesystem;

namespace {

// Runs the scheduled backup duty with a real window and a temporary data folder. The duties are
// installed through free functions and outlive a window, so SetUp installs them and TearDown
// clears the backup again. One test waits for the duty to run by itself, the other calls it
// directly.
class StartupBackup : public ::testing::Test {
protected:
    void SetUp() override {
        app::_install_startup_duties();
        app::set_pdf_probe_duty({});  // no browser probe here
        db::init_db();
        app_test::add_business("Shop");
    }
    void TearDown() override { app::set_scheduled_backup_duty({}); }

    fs::path backup_dir() const { return fs::current_path() / "backups"; }
    bool has_backup() const { return !utils::list_backups(backup_dir()).empty(); }

    test_support::TempAppData env_;
    ui::RecordMessages boxes_;
};

}  // namespace

TEST_F(StartupBackup, DueScheduleTakesABackupAfterTheHomePageShows) {
    // No folder is chosen, so the backup is looked for in "backups" under the current directory.
    utils::set_backup_settings(std::nullopt, "Daily");
    app::InvoiceApp w([] { db::init_db(); }, nullptr);
    app_test::stand_in_all(w);
    ASSERT_TRUE(app_test::wait_ready(w));
    EXPECT_TRUE(QTest::qWaitFor([&] { return has_backup(); }, 20000));
    EXPECT_TRUE(utils::get_last_backup_date());
    EXPECT_FALSE(utils::get_backup_status().due);
}

TEST_F(StartupBackup, ManualScheduleTakesNone) {
    app::InvoiceApp w([] { db::init_db(); }, nullptr);
    app_test::stand_in_all(w);
    ASSERT_TRUE(app_test::wait_ready(w));
    // Called directly because waiting could not prove that no backup would come later.
    app::run_scheduled_backup_duty();  // what the timer runs
    EXPECT_FALSE(fs::exists(backup_dir()));
}
