// Backup service: folders, names, the due test, the scheduled backup, the backup list and the
// restore with its refusals, summary and safety copy. Real database files in temporary folders.
#include <gtest/gtest.h>

#include <QDateTime>

#include <filesystem>
#include <fstream>

#include "db/db.h"
#include "support/seed.h"
#include "support/test_env.h"
#include "utils/backup_utils.h"
#include "utils/preferences.h"

namespace fs = std::filesystem;
using test_support::DbTest;

namespace {

// Checks backup and restore by running them on real database files and then opening the results.
// The due-date, name and size tests are plain tables; the rest use a fixture that starts with one
// live business and a fixed clock, so file names and stored dates can be written as literals.
// Files are told apart by how many businesses they hold, counted through a connection of their
// own. The clock is a hook shared by the whole process, so it has to be set before a test body
// runs and cleared after it. Settings and the last backup date are changed inside the tests, and
// later steps of a test often depend on the earlier ones.
void add_business(const std::string& name) {
    auto c = db::get_connection();
    c.exec("INSERT INTO businesses (name) VALUES (?)", {name});
}

// Opens the file directly instead of going through db::get_connection, so it can look into a
// backup as well as the live file, and read-only so that the count cannot change what is being
// checked.
std::int64_t businesses_in(const fs::path& file) {
    db::Connection c(file.string(), -1, db::Connection::Mode::read_only);
    return c.scalar("SELECT COUNT(*) FROM businesses").to_int();
}

// The iterator gives entries in no fixed order, so the names are sorted to make comparisons
// stable. A missing folder throws here, which means an empty result also proves that the folder
// exists.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fixture for the tests that need a live database. Each of them starts with exactly one business,
// so a count of 1 stands for the untouched live data.
class BackupService : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        add_business("Live Shop");
        // From here on create_backup names its file after NOW, which gives
        // backup_20260315_184502.db, and stores the date without seconds, as 2026-03-15 18:45.
        utils::set_backup_clock([] { return NOW; });
    }
    // The hook outlives the fixture object. Without this the fixed time would still be set when
    // the next test in the process starts.
    void TearDown() override { utils::set_backup_clock({}); }
    static inline const QDateTime NOW{QDate(2026, 3, 15), QTime(18, 45, 2)};
    // A backup file holding two businesses, outside the backup folder.
    fs::path two_business_file() {
        // The second shop is in the live database only while the copy is made and is deleted right
        // after. The file then holds 2 businesses against 1 live, the difference the restore tests
        // look for.
        add_business("Second Shop");
        const fs::path f = other_.path() / "two.db";
        db::backup_database_to(f.string());
        auto c = db::get_connection();
        c.exec("DELETE FROM businesses WHERE name = 'Second Shop'");
        return f;
    }
    // Worked out from the working directory at each call and creates nothing, so tests can also
    // use it to show that no backup folder was made.
    fs::path default_dir() const { return fs::current_path() / "backups"; }
    test_support::TempDir other_;
};

}  // namespace

// Days are counted by calendar date, not by hours: daily is due on the 15th after a backup at
// 18:20 on the 14th. Weekly needs seven days, so 1 March is not due on the 7th (6 days) but is on
// the 8th. From 26 February to 5 March is 2 + 5 = 7 days. Schedules other than daily and weekly
// are not due even when no backup was ever made.
TEST(BackupDue, FixedDates) {
    const struct {
        const char* schedule;
        std::optional<std::string> last;
        const char* today;
        bool due;
    } cases[] = {
        {"Daily", "2026-03-14 18:20", "2026-03-15", true},
        {"Daily", "2026-03-15 09:00", "2026-03-15", false},
        {" DAILY ", "2026-03-14 18:20", "2026-03-15", true},
        {"Daily", std::nullopt, "2026-03-15", true},
        {"Weekly", "2026-03-01 10:00", "2026-03-07", false},
        {"Weekly", "2026-03-01 10:00", "2026-03-08", true},
        {"weekly", "2026-02-26 23:59", "2026-03-05", true},  // across a month end
        {"Weekly", std::nullopt, "2026-03-08", true},
        {"Daily", "last Tuesday", "2026-03-15", true},  // not a date: no backup
        {"Weekly", "last Tuesday", "2026-03-15", true},
        {"Daily", "2026-02-30 10:00", "2026-03-15", true},  // not a real day
        {"Daily", "2026-03", "2026-03-15", true},
        {"Daily", "", "2026-03-15", true},
        {"Manual", std::nullopt, "2026-03-15", false},
        {"Manual", "2020-01-01 00:00", "2026-03-15", false},
        {"Monthly", std::nullopt, "2026-03-15", false},
        {"", std::nullopt, "2026-03-15", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::is_backup_due(c.schedule, c.last, c.today), c.due)
            << c.schedule << " / " << c.last.value_or("(none)") << " / " << c.today;
}

TEST(BackupNames, FromTheLocalMoment) {
    const QDateTime t(QDate(2026, 3, 15), QTime(18, 45, 2));
    EXPECT_EQ(utils::backup_file_name(t), "backup_20260315_184502.db");
    EXPECT_EQ(utils::format_backup_size(1234.5), "1,234.5 KB");
    // 0.25 is exact in binary, so this is a true tie between 0.2 and 0.3, and it goes to the even
    // digit.
    EXPECT_EQ(utils::format_backup_size(0.25), "0.2 KB");
    // The unit stays KB however large the number gets; only the thousands are grouped.
    EXPECT_EQ(utils::format_backup_size(1048576.0), "1,048,576.0 KB");
}

TEST_F(BackupService, StatusReadsTheStoredScheduleAndLastBackup) {
    // Nothing has been stored yet, so this shows the defaults: a manual schedule, which is not due
    // although there is no last backup.
    auto s = utils::get_backup_status("2026-03-08");
    EXPECT_EQ(s.schedule, "manual");
    EXPECT_FALSE(s.last_backup);
    EXPECT_FALSE(s.due);

    // The first argument is the folder and the second the schedule; this call gives only the
    // schedule. The blanks and the capital letter are there to show that it comes back trimmed and
    // in lower case.
    utils::set_backup_settings(std::nullopt, " Weekly ");
    utils::set_last_backup_date("2026-03-01 10:00");
    s = utils::get_backup_status("2026-03-07");
    EXPECT_EQ(s.schedule, "weekly");
    EXPECT_EQ(s.last_backup, "2026-03-01 10:00");
    EXPECT_FALSE(s.due);
    EXPECT_TRUE(utils::get_backup_status("2026-03-08").due);
}

TEST_F(BackupService, ByHandIntoTheDefaultFolderUnderTheWorkingDirectory) {
    ASSERT_FALSE(fs::exists(default_dir()));
    // SQLite moves its write-ahead log into the main file when the last connection closes. Holding
    // one open prevents that, so a plain copy of the main file would miss the business added next
    // and the count below would be 1 instead of 2.
    ASSERT_TRUE(db::keep_idle_connection());
    add_business("Written While Idle Held");  // lives in the log, not yet in the main file
    const fs::path path = utils::create_backup();
    db::release_idle_connection();

    EXPECT_EQ(path, default_dir() / "backup_20260315_184502.db");
    EXPECT_EQ(businesses_in(path), 2);
    EXPECT_EQ(names_in(default_dir()), std::vector<std::string>{path.filename().string()});  // no temporary left
    EXPECT_EQ(utils::get_last_backup_date(), "2026-03-15 18:45");

    // A second backup in the same second replaces the first.
    add_business("Third");
    // The clock has not moved, so the name is the same and the path must be too. The count of 3
    // shows that the content is new.
    EXPECT_EQ(utils::create_backup(), path);
    EXPECT_EQ(businesses_in(path), 3);
    EXPECT_EQ(names_in(default_dir()).size(), 1u);

    const auto latest = utils::get_latest_backup_info();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->path, path);
    EXPECT_EQ(latest->name, path.filename().string());
    EXPECT_DOUBLE_EQ(latest->size_kb, static_cast<double>(fs::file_size(path)) / 1024.0);
    // Compared with the entry's own modified time and not with NOW, because the file system stamps
    // the file with the real time while only its name follows the fixed clock.
    EXPECT_EQ(latest->timestamp, latest->modified.toString("yyyy-MM-dd HH:mm").toStdString());
}

TEST_F(BackupService, IntoTheSetFolderAndAGivenFolderCreatedWithParents) {
    const fs::path set = other_.path() / "deep" / "set";
    utils::set_backup_settings(set.string(), std::nullopt);
    EXPECT_EQ(utils::get_backup_dir(), set);
    const fs::path a = utils::create_backup();
    EXPECT_EQ(a.parent_path(), set);
    EXPECT_EQ(businesses_in(a), 1);

    const fs::path given = other_.path() / "given" / "here";
    // The stored setting still points to deep/set, so this shows that a folder passed in wins over
    // it.
    const fs::path b = utils::create_backup(given);
    EXPECT_EQ(b.parent_path(), given);
    EXPECT_TRUE(fs::exists(b));
    EXPECT_FALSE(fs::exists(default_dir()));

    utils::set_backup_settings("relative/dir", std::nullopt);  // under the working directory, reported in full
    const fs::path c = utils::create_backup();
    EXPECT_TRUE(c.is_absolute()) << c;
    EXPECT_EQ(c.parent_path(), fs::current_path() / "relative" / "dir");

    utils::set_backup_settings("", std::nullopt);  // an empty folder means the default one
    EXPECT_EQ(utils::get_backup_dir(), default_dir());
}

TEST_F(BackupService, FailuresChangeNothing) {
    // Serves as a marker: a failed backup must leave this date as it is.
    utils::set_last_backup_date("2026-03-01 10:00");
    const fs::path blocker = other_.path() / "a-file";
    std::ofstream(blocker) << "x";
    try {
        // No folder can be created below a regular file, so this fails before any copying starts.
        utils::create_backup(blocker / "sub");
        FAIL() << "a file stands where the folder should be";
    } catch (const std::runtime_error& e) {
        // Searching backwards from position 0 can only match at the very start, so this tests the
        // beginning of the message and leaves the text after the bracket open.
        EXPECT_EQ(std::string(e.what()).rfind("The backup folder cannot be created (", 0), 0u) << e.what();
        EXPECT_EQ(std::string(e.what()).find(':'), std::string::npos) << e.what();
    }

    fs::remove(db::DB_PATH());
    const fs::path dir = other_.path() / "none";
    try {
        utils::create_backup(dir);
        FAIL() << "no database";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The database file does not exist.");
    }
    // Reaching an empty list means that the folder was created before the missing database was
    // noticed, and that no partial file was left in it.
    EXPECT_TRUE(names_in(dir).empty());
    // The database file is gone by now, so the date has to be kept somewhere outside it.
    EXPECT_EQ(utils::get_last_backup_date(), "2026-03-01 10:00");
}

TEST_F(BackupService, ScheduledBackupRunsOnlyWhenDue) {
    // Manual: nothing, not even the folder.
    auto r = utils::run_scheduled_backup("2026-03-15");
    EXPECT_FALSE(r.ran);
    EXPECT_FALSE(r.path);
    EXPECT_FALSE(fs::exists(default_dir()));

    utils::set_backup_settings(std::nullopt, "Weekly");
    utils::set_last_backup_date("2026-03-10 08:00");
    // Five days after the 10th is too soon for a weekly schedule. The date passed in decides
    // whether a backup is due, while the file name and the stored date come from the clock.
    r = utils::run_scheduled_backup("2026-03-15");
    EXPECT_FALSE(r.ran);
    EXPECT_FALSE(fs::exists(default_dir()));

    utils::set_backup_settings(std::nullopt, "Daily");
    utils::set_last_backup_date("2026-03-14 18:20");
    r = utils::run_scheduled_backup("2026-03-15");
    ASSERT_TRUE(r.ran);
    ASSERT_TRUE(r.path);
    EXPECT_EQ(r.path->parent_path(), default_dir());
    EXPECT_EQ(businesses_in(*r.path), 1);
    EXPECT_EQ(utils::get_last_backup_date(), "2026-03-15 18:45");
}

TEST_F(BackupService, ListNewestNameFirstAndLatestByModificationTime) {
    const fs::path dir = other_.path() / "list";
    // Makes the listing folder and, inside it, a folder whose name ends in .db, which must not be
    // listed as a backup.
    fs::create_directories(dir / "folder.db");
    const auto put = [&](const std::string& name, std::size_t bytes, int minutes_ago) {
        std::ofstream(dir / name, std::ios::binary) << std::string(bytes, 'x');
        // The stream above is a temporary and has closed by now. Setting the time before the write
        // would be undone by the write itself.
        fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::minutes(minutes_ago));
    };
    // Names and times run against each other on purpose: the January name was modified 5 minutes
    // ago and the March name 60, so sorting by the wrong one shows.
    put("backup_20260101_100000.db", 2048, 5);
    put("backup_20260301_100000.db", 1024, 60);
    put("Imported.DB", 512, 1);
    put("notes.txt", 10, 0);
    put("backup_20260302_100000.db.part", 10, 0);

    const auto files = utils::list_backups(dir);
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    // This is descending byte order, in which lower-case b comes after capital I. Ignoring case
    // would put Imported.DB first.
    EXPECT_EQ(names, (std::vector<std::string>{"backup_20260301_100000.db", "backup_20260101_100000.db", "Imported.DB"}));
    EXPECT_DOUBLE_EQ(files[1].size_kb, 2.0);

    const auto latest = utils::get_latest_backup_info(dir);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->name, "Imported.DB");

    EXPECT_TRUE(utils::list_backups(other_.path() / "missing").empty());
    EXPECT_FALSE(utils::get_latest_backup_info(other_.path() / "missing"));
    EXPECT_FALSE(utils::get_latest_backup_info());  // the default folder does not exist yet
}

TEST_F(BackupService, SummaryShowsBothSidesAndTheQuestion) {
    const fs::path two = two_business_file();
    const auto summary = utils::restore_summary(two);
    ASSERT_TRUE(summary.current);
    ASSERT_TRUE(summary.backup);
    // Entry 0 is the business count, the first line of the question text below.
    EXPECT_EQ(summary.current->at(0).count, 1);
    EXPECT_EQ(summary.backup->at(0).count, 2);
    EXPECT_EQ(utils::restore_question(summary),
              "Restoring will overwrite the current database.\n\n"
              "Current database:\n"
              "- Businesses: 1\n- Products: 0\n- Parties: 0\n- Invoices: 0\n- Purchases: 0\n- Expenses: 0\n"
              "- Bank Accounts: 0\n- Loan Accounts: 0\n"
              "\n"
              "Backup file:\n"
              "- Businesses: 2\n- Products: 0\n- Parties: 0\n- Invoices: 0\n- Purchases: 0\n- Expenses: 0\n"
              "- Bank Accounts: 0\n- Loan Accounts: 0\n"
              "\n"
              "Do you want to continue?");

    // With no counts for the backup, the question drops both lists, even though those of the
    // current database could be read.
    const fs::path text = other_.path() / "notes.db";
    std::ofstream(text) << "not a database";
    const auto unreadable = utils::restore_summary(text);
    EXPECT_TRUE(unreadable.current);
    EXPECT_FALSE(unreadable.backup);
    EXPECT_EQ(utils::restore_question(unreadable),
              "Restoring will overwrite the current database.\nDo you want to continue?");
}

TEST_F(BackupService, RestoreKeepsASafetyCopyAndWritesTheBackupIntoTheLiveDatabase) {
    const fs::path two = two_business_file();
    // These rows are added after two.db was written, so they exist only in the live database and
    // have to be gone after the restore.
    test_support::seed_party({.name = "Only Live"});
    test_support::seed_product({.business_id = 1, .name = "Only Live Soap"});
    // Both fetches fill the caches. Without them the empty results after the restore would say
    // nothing about stale entries.
    ASSERT_EQ(db::fetch_parties().size(), 1u);  // cached
    ASSERT_EQ(db::fetch_products(1).size(), 1u);
    // Keeps another connection to the live database open, so the restore has to work beside it.
    ASSERT_TRUE(db::keep_idle_connection());
    EXPECT_FALSE(utils::restore_refusal(two));

    const auto result = utils::restore_backup(two);

    ASSERT_TRUE(result.safety_copy);
    EXPECT_EQ(result.safety_copy->parent_path(), default_dir());
    EXPECT_EQ(result.safety_copy->filename(), "backup_20260315_184502.db");
    EXPECT_EQ(businesses_in(*result.safety_copy), 1);  // the data as it was
    const auto listed = utils::list_backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, *result.safety_copy);

    EXPECT_EQ(businesses_in(db::DB_PATH()), 2);
    EXPECT_TRUE(db::fetch_parties().empty());  // caches cleared
    EXPECT_TRUE(db::fetch_products(1).empty());
    EXPECT_FALSE(utils::get_last_backup_date());  // a safety copy is not a backup of the live data
    db::release_idle_connection();
    EXPECT_EQ(businesses_in(two), 2);
}

TEST_F(BackupService, RestoreRefusesWhatIsNoBackupAndChangesNothing) {
    const fs::path truncated = other_.path() / "truncated.db";
    for (int i = 0; i < 300; ++i)  // a file of many pages
        test_support::seed_party({.type = "VENDOR", .name = "P" + std::to_string(i), .address = std::string(200, 'z')});
    db::backup_database_to(truncated.string());
    // SQLite keeps its header at the start of the file, so the half that remains still looks like
    // a database but lacks pages the header counts. That makes it damaged, not something other
    // than a database.
    fs::resize_file(truncated, fs::file_size(truncated) / 2);

    const fs::path text = other_.path() / "notes.db";
    std::ofstream(text) << "These are my notes.\n";
    const fs::path foreign = other_.path() / "foreign.db";
    {
        // A sound database without a businesses table. The block closes the connection before the
        // checks open the file.
        db::Connection c(foreign.string());
        c.exec_script("CREATE TABLE notes (body TEXT)");
    }
    // The live file under another spelling of its path.
    const fs::path live_again = fs::path(db::APP_DATA_DIR()) / "." / "invoicing.db";

    const struct {
        fs::path file;
        const char* message;
    } cases[] = {
        {db::DB_PATH(), utils::CURRENT_DATABASE_TEXT},
        {live_again, utils::CURRENT_DATABASE_TEXT},
        {text, utils::NOT_A_DATABASE_TEXT},
        {other_.path() / "missing.db", utils::NOT_A_DATABASE_TEXT},
        {truncated, utils::DAMAGED_DATABASE_TEXT},
        {foreign, utils::NO_BUSINESSES_TEXT},
    };
    // restore_backup must refuse by itself with the same text, so a caller that skips
    // restore_refusal is stopped as well. ADD_FAILURE, unlike FAIL, does not leave the function,
    // so the remaining cases still run.
    for (const auto& c : cases) {
        EXPECT_EQ(utils::restore_refusal(c.file), c.message) << c.file;
        try {
            utils::restore_backup(c.file);
            ADD_FAILURE() << "restored " << c.file;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(std::string(c.message).find(':'), std::string::npos);  // error boxes cut at a colon
    }
    EXPECT_EQ(businesses_in(db::DB_PATH()), 1);
    EXPECT_FALSE(fs::exists(default_dir()));  // no safety copy was made
}

TEST_F(BackupService, RestoreNeverReplacesTheChosenBackup) {
    // The chosen file sits in the backup folder under the name the safety copy would take now;
    // the safety copy takes a name of its own.
    const fs::path two = two_business_file();
    fs::create_directories(default_dir());
    const fs::path chosen = default_dir() / "backup_20260315_184502.db";
    const fs::path taken = default_dir() / "backup_20260315_184502_1.db";
    fs::copy_file(two, chosen);
    fs::copy_file(two, taken);
    const auto result = utils::restore_backup(chosen);
    ASSERT_TRUE(result.safety_copy);
    // The plain name and _1 are both taken, so the copy gets _2. create_backup, in contrast,
    // replaces a file of the same second.
    EXPECT_EQ(*result.safety_copy, default_dir() / "backup_20260315_184502_2.db");
    EXPECT_EQ(businesses_in(*result.safety_copy), 1);
    EXPECT_EQ(businesses_in(chosen), 2);
    EXPECT_EQ(businesses_in(taken), 2);
    EXPECT_EQ(businesses_in(db::DB_PATH()), 2);
}

TEST_F(BackupService, RestoreOfAnOlderFileBringsItToTheCurrentSchema) {
    const fs::path old = other_.path() / "old.db";
    {
        // A businesses table with few columns and no other tables. It has no green_grid_color, so
        // finding that column after the restore proves that the schema was brought up to date.
        db::Connection c(old.string());
        c.exec_script(
            "CREATE TABLE businesses (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, address TEXT, "
            "phone TEXT, email TEXT, website TEXT, logo_path TEXT);"
            "INSERT INTO businesses (name) VALUES ('Old One'), ('Old Two');");
    }
    utils::restore_backup(old);
    auto c = db::get_connection();
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM businesses").to_int(), 2);
    const auto columns = db::table_columns(c, "businesses");
    EXPECT_NE(std::find(columns.begin(), columns.end(), "green_grid_color"), columns.end());
    EXPECT_EQ(db::read_schema_version(c), db::SCHEMA_VERSION);
    EXPECT_EQ(db::fetch_businesses().size(), 2u);
}
