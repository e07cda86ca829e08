// The idle connection that keeps the write-ahead log alive between store calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "db/db.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using test_support::DbTest;

namespace {

bool wal_exists() { return fs::exists(db::DB_PATH() + "-wal"); }

void small_write() {
    auto c = db::get_connection();
    db::Transaction tx(c);
    c.exec("INSERT INTO parties (party_type, name) VALUES ('CUSTOMER', 'Ravi')");
    tx.commit();
}

}  // namespace

TEST_F(DbTest, WithoutIdleConnectionTheLastCloseRemovesTheLog) {
    ASSERT_FALSE(db::has_idle_connection());
    small_write();
    EXPECT_FALSE(wal_exists());
}

TEST_F(DbTest, IdleConnectionKeepsTheLogAndWritesStayVisible) {
    ASSERT_TRUE(db::keep_idle_connection());
    EXPECT_TRUE(db::has_idle_connection());
    EXPECT_TRUE(db::keep_idle_connection());  // a second call keeps the one held
    small_write();
    EXPECT_TRUE(wal_exists());
    {
        auto c = db::get_connection();
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM parties WHERE name = 'Ravi'").to_int(), 1);
    }
    // The idle connection holds no transaction: a checkpoint folds everything into the file.
    {
        auto c = db::get_connection();
        auto r = c.query_one("PRAGMA wal_checkpoint(TRUNCATE)");
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)[0].to_int(), 0);  // not busy
    }
    db::release_idle_connection();
    EXPECT_FALSE(db::has_idle_connection());
    EXPECT_FALSE(wal_exists());
    auto c = db::get_connection();
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM parties WHERE name = 'Ravi'").to_int(), 1);
}

TEST(IdleConnection, FailsQuietlyWhenTheFileCannotBeOpened) {
    test_support::TempDir dir;
    const fs::path blocker = dir.path() / "not-a-folder";
    std::ofstream(blocker) << "x";
    setenv("LOCALAPPDATA", blocker.c_str(), 1);
    EXPECT_FALSE(db::keep_idle_connection());
    EXPECT_FALSE(db::has_idle_connection());
    db::release_idle_connection();  // nothing held: no effect
}
