// Online backup and restore of the database file, file checks and summary counts.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "db/db.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using test_support::DbTest;

namespace {

// Tests backup, restore, file checks and summary counts on real files: the live database of the
// DbTest fixture, and copies or spoiled files in a temporary folder of their own. A test fills the
// live database, makes or damages a file, runs one operation, and then checks the result through a
// connection or the file's bytes. Counts on disk are read by a separate read-only connection,
// which cannot create a missing file and so cannot hide its absence.
std::int64_t count_in(const fs::path& file, const std::string& table) {
    db::Connection c(file.string(), -1, db::Connection::Mode::read_only);
    return c.scalar("SELECT COUNT(*) FROM " + table).to_int();
}

// Each insert commits by itself. In a new database the ids run from 1 to n, which the restore test
// relies on when it deletes id 2.
void add_businesses(int n) {
    auto c = db::get_connection();
    for (int i = 0; i < n; ++i) c.exec("INSERT INTO businesses (name) VALUES (?)", {"Shop " + std::to_string(i)});
}

// Enough rows for the file to span many pages.
void add_parties(int n) {
    auto c = db::get_connection();
    // One transaction spares a commit per row; without the commit at the end the rows would be
    // rolled back. 500 addresses of 200 characters are 100,000 bytes, more than 24 pages of 4096.
    db::Transaction tx(c);
    for (int i = 0; i < n; ++i)
        c.exec("INSERT INTO parties (party_type, name, address) VALUES ('CUSTOMER', ?, ?)",
               {"Party " + std::to_string(i), std::string(200, 'a')});
    tx.commit();
}

// Binary mode keeps the bytes unchanged for comparison; a file that cannot be opened gives an
// empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Backup : public DbTest {
protected:
    fs::path file(const std::string& name) const { return dir_.path() / name; }
    test_support::TempDir dir_;
};

}  // namespace

TEST_F(Backup, CopyHoldsEveryRowCommittedBeforeItWhileAnotherConnectionWrites) {
    ASSERT_TRUE(db::keep_idle_connection());  // as the running program holds it
    add_parties(500);                         // a file of many pages
    // Written by the writer thread and read by the test thread, hence atomic. It is raised after
    // the commit, so it never counts a row that is not yet stored.
    std::atomic<int> committed{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        auto c = db::get_connection();
        for (int i = 1; !stop.load(); ++i) {
            db::Transaction tx(c);
            c.exec("INSERT INTO businesses (name) VALUES (?)", {"Shop " + std::to_string(i)});
            tx.commit();
            committed.store(i);
        }
    });
    while (committed.load() < 20) std::this_thread::yield();
    // At least 20 rows are committed by now. They were there before the copy began, so the copy
    // must hold them all.
    const int before = committed.load();
    const fs::path copy = file("copy.db");
    db::backup_database_to(copy.string());
    const int after = committed.load();
    while (committed.load() < after + 20) std::this_thread::yield();  // the writer went on after the copy
    // The writer looks at the flag between transactions, so it finishes the current one. It must
    // be joined before the test goes on, as it uses variables of this function.
    stop = true;
    writer.join();
    db::release_idle_connection();

    db::Connection c(copy.string(), -1, db::Connection::Mode::read_only);
    const auto rows = c.scalar("SELECT COUNT(*) FROM businesses").to_int();
    EXPECT_GE(rows, before);
    EXPECT_LE(rows, after);
    // One consistent snapshot: the rows 1..n with nothing missing in between.
    EXPECT_EQ(c.scalar("SELECT MAX(id) FROM businesses").to_int(rows), rows);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM parties").to_int(), 500);
    EXPECT_EQ(c.scalar("PRAGMA quick_check").to_text(), "ok");
    // A self-contained single file.
    EXPECT_EQ(c.scalar("PRAGMA journal_mode").to_text(), "delete");
    // Write-ahead mode is recorded in the database file itself, so a plain page copy of the live
    // file would carry it along. The copy must be in "delete" mode, with its content in the one
    // file.
    EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
}

TEST_F(Backup, CopyReplacesAnExistingFileAndNeedsTheDatabase) {
    add_businesses(2);
    const fs::path copy = file("copy.db");
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the backup starts.
    std::ofstream(copy) << "old text";
    db::backup_database_to(copy.string());
    EXPECT_EQ(count_in(copy, "businesses"), 2);

    // SQLite normally creates a missing file when it opens one, so a careless backup would succeed
    // with an empty copy. Neither file may exist afterwards.
    fs::remove(db::DB_PATH());
    const fs::path second = file("second.db");
    // Caught by hand because the message matters as well as the type.
    try {
        db::backup_database_to(second.string());
        FAIL() << "no database file";
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "The database file does not exist.");
    }
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(db::DB_PATH()));  // not created by the attempt
}

TEST_F(Backup, FileChecksTellWhatAFileIs) {
    add_parties(300);
    const fs::path good = file("good.db");
    db::backup_database_to(good.string());

    const fs::path text = file("notes.db");
    std::ofstream(text) << "These are my notes, not a database.\n";

    const fs::path truncated = file("truncated.db");
    fs::copy_file(good, truncated);
    // The first half keeps the SQLite header, so the file is still recognised as a database but
    // lacks pages. That separates "damaged" from "not a database".
    fs::resize_file(truncated, fs::file_size(good) / 2);

    const fs::path foreign = file("foreign.db");
    {
        db::Connection c(foreign.string());
        // A sound database, but of another program: it lacks the businesses table.
        c.exec_script("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
    }
    const fs::path empty = file("empty.db");
    // SQLite takes a file of zero bytes for a valid empty database, so the expected answer is the
    // missing table.
    std::ofstream(empty).flush();
    fs::create_directory(file("folder.db"));

    const struct {
        fs::path path;
        db::FileCheck want;
    } cases[] = {
        {good, db::FileCheck::ok},
        {text, db::FileCheck::not_a_database},
        {truncated, db::FileCheck::damaged},
        {foreign, db::FileCheck::no_businesses_table},
        {empty, db::FileCheck::no_businesses_table},
        {file("folder.db"), db::FileCheck::not_a_database},
        {file("missing.db"), db::FileCheck::not_a_database},
    };
    for (const auto& c : cases) {
        // Taken before the check, to show that checking does not alter the file. The folder and
        // the missing path have no bytes to compare.
        const std::string bytes = fs::is_regular_file(c.path) ? slurp(c.path) : "";
        EXPECT_EQ(db::check_database_file(c.path.string()), c.want) << c.path;
        if (fs::is_regular_file(c.path)) {
            EXPECT_EQ(slurp(c.path), bytes) << "changed " << c.path;
        }
    }
    EXPECT_FALSE(fs::exists(file("missing.db")));
}

TEST_F(Backup, RestoreWritesIntoTheLiveFileThatOpenConnectionsKeepReading) {
    add_businesses(2);
    const fs::path two = file("two.db");
    db::backup_database_to(two.string());
    {
        auto c = db::get_connection();
        // Moves the live data away from the backup: one business fewer and one party more. The
        // restore must undo both.
        c.exec("DELETE FROM businesses WHERE id = 2");
        c.exec("INSERT INTO parties (party_type, name) VALUES ('CUSTOMER', 'Only Live')");
    }
    ASSERT_TRUE(db::keep_idle_connection());
    // Had the restore swapped in a new file, this connection would go on reading the old one;
    // seeing 2 businesses through it shows that the live file itself was written.
    auto held = db::get_connection();  // opened before the restore, like a page's
    ASSERT_EQ(held.scalar("SELECT COUNT(*) FROM businesses").to_int(), 1);
    // Fills the cache with the party that the restore removes, so a cache left standing would show
    // up below.
    ASSERT_EQ(db::fetch_parties().size(), 1u);  // now cached

    db::restore_database_from(two.string());

    EXPECT_EQ(held.scalar("SELECT COUNT(*) FROM businesses").to_int(), 2);
    EXPECT_TRUE(db::fetch_parties().empty());  // the cache was cleared
    EXPECT_EQ(count_in(db::DB_PATH(), "businesses"), 2);
    EXPECT_EQ(held.scalar("PRAGMA quick_check").to_text(), "ok");
    EXPECT_EQ(held.scalar("PRAGMA journal_mode").to_text(), "wal");
    held.close();
    db::release_idle_connection();
    EXPECT_EQ(count_in(two, "businesses"), 2);  // the source is untouched
}

TEST_F(Backup, RestoreTakesAFileOfAnotherPageSize) {
    const fs::path small_pages = file("small.db");
    {
        db::Connection c(small_pages.string());
        // The page size must be set before the first table is made, as it is then fixed. Three
        // names of 900 characters do not fit in one page of 1024 bytes.
        c.exec_script("PRAGMA page_size=1024; CREATE TABLE businesses (id INTEGER PRIMARY KEY, name TEXT)");
        for (int i = 0; i < 3; ++i) c.exec("INSERT INTO businesses (name) VALUES (?)", {std::string(900, 'x')});
    }
    ASSERT_TRUE(db::keep_idle_connection());
    // SQLite's online backup cannot change the page size of a database in write-ahead mode, so
    // these pages cannot simply be copied over. Afterwards the live file still has pages of 4096
    // bytes, and no ".restore" file stays beside it.
    db::restore_database_from(small_pages.string());
    db::release_idle_connection();
    auto c = db::get_connection();
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM businesses").to_int(), 3);
    EXPECT_EQ(c.scalar("PRAGMA page_size").to_int(), 4096);
    EXPECT_FALSE(fs::exists(db::DB_PATH() + ".restore"));
}

TEST_F(Backup, RestoreOfAFileThatIsNoDatabaseChangesNothing) {
    add_businesses(1);
    const fs::path text = file("notes.db");
    std::ofstream(text) << "not a database";
    // Both the unreadable and the missing source must be refused before the live data is touched;
    // the one business is still there afterwards.
    EXPECT_THROW(db::restore_database_from(text.string()), db::Error);
    EXPECT_THROW(db::restore_database_from(file("missing.db").string()), db::Error);
    EXPECT_EQ(count_in(db::DB_PATH(), "businesses"), 1);
    EXPECT_FALSE(fs::exists(file("missing.db")));
}

TEST_F(Backup, SummaryCountsFollowTheFixedListAndCountMissingTablesAsZero) {
    add_businesses(2);
    {
        auto c = db::get_connection();
        c.exec("INSERT INTO parties (party_type, name) VALUES ('VENDOR', 'Mill')");
    }
    const auto counts = db::count_summary_tables(db::DB_PATH());
    // Label and table in the order the summary must return them; the checks by index below depend
    // on it, with 0 for businesses and 2 for parties.
    const std::vector<std::pair<std::string, std::string>> order = {
        {"Businesses", "businesses"}, {"Products", "products_services"}, {"Parties", "parties"},
        {"Invoices", "invoices"},     {"Purchases", "purchases"},        {"Expenses", "expenses"},
        {"Bank Accounts", "bank_accounts"}, {"Loan Accounts", "loan_accounts"}};
    ASSERT_EQ(counts.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(counts[i].label, order[i].first);
        EXPECT_EQ(counts[i].table, order[i].second);
    }
    EXPECT_EQ(counts[0].count, 2);
    EXPECT_EQ(counts[2].count, 1);

    const fs::path partial = file("partial.db");
    {
        db::Connection c(partial.string());
        // Holds one of the listed tables. The others must count as 0 instead of raising an error.
        c.exec_script("CREATE TABLE businesses (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO businesses (name) VALUES ('A')");
    }
    const auto partial_counts = db::count_summary_tables(partial.string());
    EXPECT_EQ(partial_counts[0].count, 1);
    for (size_t i = 1; i < partial_counts.size(); ++i) EXPECT_EQ(partial_counts[i].count, 0) << partial_counts[i].table;

    const fs::path text = file("notes.db");
    std::ofstream(text) << "not a database";
    // A missing table is tolerated, but a file that is no database, or is not there, is an error
    // and not a row of zeros.
    EXPECT_THROW(db::count_summary_tables(text.string()), db::Error);
    EXPECT_THROW(db::count_summary_tables(file("missing.db").string()), db::Error);
}
