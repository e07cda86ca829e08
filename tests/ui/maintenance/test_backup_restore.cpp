// Backup and restore page: a backup by hand into the set folder and its row, the restore
// refusals, the question with both sides' counts, and the restore itself.
#include "ui/maintenance/backup_restore.h"

#include <fstream>
#include <thread>

#include "db/db.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "utils/backup_utils.h"
#include "utils/preferences.h"

namespace {

using test_support::PageTest;

// Drives the backup page with scripted answers: files_ stands in for the file dialog and rec_ for
// the yes/no question. Each test has its own backup folder and one stored business, and the
// business count tells whether a restore replaced the data.
class BackupRestorePageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        test_support::seed_business({.name = "Asha Stores"});
        // Set before any page opens, so that backups land in the temporary folder; Manual leaves
        // the making of backups to the test.
        utils::set_backup_settings(folder_.path().string(), std::string("Manual"));
    }
    QTableWidget* table() { return w<QTableWidget>("backups_table"); }
    QString path_of(const std::string& name) { return QString::fromStdString((folder_.path() / name).string()); }

    ui::ScriptFileChooser files_;
    test_support::TempDir folder_;
};

TEST_F(BackupRestorePageTest, BackupNowSavesIntoTheFolderAndListsIt) {
    show_page<ui::BackupRestore>();
    EXPECT_EQ(label("database_path"), "Database file: " + QString::fromStdString(db::DB_PATH()));
    EXPECT_EQ(table()->rowCount(), 0);
    click("backup_now");
    EXPECT_EQ(boxes().back().title, "Backup Created");
    EXPECT_TRUE(boxes().back().message.startsWith("Backup saved:"));
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_TRUE(test_support::cell(table(), 0, 0).startsWith("backup_"));
    EXPECT_TRUE(test_support::cell(table(), 0, 2).endsWith(" KB"));
    // A backup by hand also records its date.
    EXPECT_TRUE(utils::get_last_backup_date().has_value());
}

TEST_F(BackupRestorePageTest, FilesThatAreNotBackupsAreRefusedBeforeAnyQuestion) {
    {
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the page reads it.
        std::ofstream("" + (folder_.path() / "notes.db").string()) << "not a database";
    }
    show_page<ui::BackupRestore>();
    const QString current = QString::fromStdString(db::DB_PATH());
    struct Case {
        QString file;
        QString box;
    };
    const Case cases[] = {
        {current, "Restore Failed / Selected file is the current database. Please choose a backup file."},
        {path_of("notes.db"), QString("Restore Failed / ") + utils::NOT_A_DATABASE_TEXT},
    };
    for (const auto& c : cases) {
        files_->answers = {c.file};
        click("restore_backup");
        EXPECT_EQ(last_box(), c.box);
    }
    // Both files must be turned down before the user is asked to confirm anything.
    for (const auto& b : boxes()) EXPECT_NE(b.title, "Restore Backup");  // never asked
    EXPECT_EQ(files_->requests.back().title, "Select backup file");
    EXPECT_EQ(count("businesses"), 1);
}

TEST_F(BackupRestorePageTest, ARestoreShowsBothSidesAndReplacesTheDataOnlyOnYes) {
    {
        // The connection lives only in this block, so it is gone before the backup is made.
        auto c = db::get_connection();
        c.exec("INSERT INTO businesses (name) VALUES ('Second Shop')");
    }
    const auto backup = utils::create_backup();
    {
        auto c = db::get_connection();
        // Now the two sides differ: the backup holds 2 businesses, the current data 1.
        c.exec("DELETE FROM businesses WHERE name = 'Second Shop'");
    }
    show_page<ui::BackupRestore>();
    files_->answers = {QString::fromStdString(backup.string())};
    // First a no: the question shows both counts and the data stays at 1.
    rec_->answers = {false};
    click("restore_backup");
    const QString question = boxes().back().message;
    EXPECT_EQ(boxes().back().title, "Restore Backup");
    EXPECT_TRUE(question.contains("Current database:\n- Businesses: 1\n")) << question.toStdString();
    EXPECT_TRUE(question.contains("Backup file:\n- Businesses: 2\n")) << question.toStdString();
    EXPECT_EQ(count("businesses"), 1);

    files_->answers = {QString::fromStdString(backup.string())};
    // The same file again, this time with yes.
    rec_->answers = {true};
    click("restore_backup");
    EXPECT_EQ(last_box(), QString("Restore Complete / ") + utils::RESTORE_COMPLETE_TEXT);
    EXPECT_EQ(count("businesses"), 2);
    EXPECT_EQ(table()->rowCount(), 2);  // the backup and the safety copy of the data it replaced
}

TEST_F(BackupRestorePageTest, NoRestoreWhileBackgroundWorkStillRuns) {
    const auto backup = utils::create_backup();
    show_page<ui::BackupRestore>();
    // A worker that runs until told to stop, so it is certain to be busy when the restore is
    // clicked.
    ASSERT_TRUE(nav_->work.start("send", [](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    files_->answers = {QString::fromStdString(backup.string())};
    // Yes is ready, so a refusal cannot come from the user's answer.
    rec_->answers = {true};
    click("restore_backup");
    EXPECT_EQ(boxes().back().title, "Restore Not Started");
    // The worker would never end by itself; it is stopped and joined before the fixture goes away.
    nav_->work.stop_and_join();
}

}  // namespace
