// The connection's kept statements: reused by SQL text, reset after every call, compiled again
// after schema changes, dropped after a failure, bounded, finalized on close.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/db.h"
#include "support/test_env.h"

namespace {

db::Connection table_connection(const char* schema = "CREATE TABLE t (a INTEGER UNIQUE NOT NULL, b TEXT)") {
    auto c = db::get_connection();
    c.exec_script(schema);
    return c;
}

}  // namespace

TEST(StatementCache, OneStatementPerTextServesEveryCallWithItsOwnParameters) {
    test_support::TempAppData env;
    auto c = table_connection();
    for (int i = 1; i <= 5; ++i) c.exec("INSERT INTO t (a, b) VALUES (?, ?)", {i, "row " + std::to_string(i)});
    EXPECT_EQ(c.cached_statements(), 1u);
    for (int i = 1; i <= 5; ++i) {
        const auto row = c.query_one("SELECT a, b FROM t WHERE a >= ? ORDER BY a", {i});
        ASSERT_TRUE(row);
        EXPECT_EQ((*row)[0].to_int(), i);
        EXPECT_EQ((*row)[1].to_text(), "row " + std::to_string(i));
        EXPECT_EQ(c.query("SELECT a FROM t WHERE a >= ? ORDER BY a", {i}).size(), static_cast<size_t>(6 - i));
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t WHERE a < ?", {i}).to_int(), i - 1);
    }
    EXPECT_EQ(c.cached_statements(), 4u);
    // A NULL parameter after a text one: nothing of the earlier binding is left over.
    EXPECT_EQ(c.scalar("SELECT COALESCE(?, 'none')", {"text"}).to_text(), "text");
    EXPECT_EQ(c.scalar("SELECT COALESCE(?, 'none')", {nullptr}).to_text(), "none");
}

// A call that reads only the first row ends the statement's run: the connection's next read
// sees what another connection committed in between (a statement left running would hold the
// old snapshot of the write-ahead log).
TEST(StatementCache, AStatementReadOnlyInPartHoldsNoSnapshot) {
    test_support::TempAppData env;
    auto c = table_connection();
    for (int i = 1; i <= 3; ++i) c.exec("INSERT INTO t (a) VALUES (?)", {i});
    ASSERT_TRUE(c.query_one("SELECT a FROM t ORDER BY a"));
    auto other = db::get_connection();
    other.exec("INSERT INTO t (a) VALUES (4)");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t").to_int(), 4);
    // The other connection can fold the log back into the file: no reader holds it.
    const auto checkpoint = other.query_one("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ((*checkpoint)[0].to_int(), 0);
}

TEST(StatementCache, KeptStatementsFollowSchemaChangesOfAnyConnection) {
    test_support::TempAppData env;
    auto c = table_connection();
    c.exec("INSERT INTO t (a, b) VALUES (1, 'x')");
    ASSERT_EQ(c.query("SELECT * FROM t").front().size(), 2u);

    // A column added by another connection shows in the same text's next run.
    auto other = db::get_connection();
    other.exec_script("ALTER TABLE t ADD COLUMN c REAL DEFAULT 2.5");
    auto rows = c.query("SELECT * FROM t");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows.front().size(), 3u);
    EXPECT_DOUBLE_EQ(rows.front()[2].to_double(), 2.5);
    ASSERT_EQ(c.query_one("SELECT * FROM t")->size(), 3u);

    // The table dropped: the kept statement fails as a fresh one would; re-created with other
    // columns, the same text reads the new table.
    c.exec_script("DROP TABLE t");
    try {
        c.query("SELECT * FROM t");
        ADD_FAILURE() << "a dropped table was read";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()), "no such table: t");
    }
    c.exec_script("CREATE TABLE t (z TEXT)");
    c.exec("INSERT INTO t (z) VALUES ('new')");
    rows = c.query("SELECT * FROM t");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows.front().size(), 1u);
    EXPECT_EQ(rows.front()[0].to_text(), "new");
}

// The store's migration on a file whose connection has statements kept from before it.
TEST(StatementCache, KeptStatementsReadAFileMigratedUnderThem) {
    test_support::TempAppData env;
    auto c = db::get_connection();
    c.exec_script("CREATE TABLE businesses (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
    c.exec("INSERT INTO businesses (name) VALUES (?)", {"Shop"});
    ASSERT_EQ(c.query("SELECT * FROM businesses").front().size(), 2u);
    db::init_db();
    const auto rows = c.query("SELECT * FROM businesses");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GT(rows.front().size(), 2u);
    EXPECT_EQ(rows.front()[1].to_text(), "Shop");
    EXPECT_EQ(c.scalar("SELECT value FROM app_meta WHERE key = 'schema_version'").to_int(), db::SCHEMA_VERSION);
}

TEST(StatementCache, AFailedRunLeavesTheNextRunOfTheSameTextWorking) {
    test_support::TempAppData env;
    auto c = table_connection();
    const char* insert = "INSERT INTO t (a, b) VALUES (?, ?)";
    c.exec(insert, {1, "one"});
    struct Case {
        const char* what;
        db::Params params;
        const char* message;
    };
    const Case cases[] = {
        {"duplicate", {1, "again"}, "UNIQUE constraint failed: t.a"},
        {"null", {nullptr, "none"}, "NOT NULL constraint failed: t.a"},
        {"too few parameters", {2},
         "Incorrect number of bindings supplied. The current statement uses 2, and there are 1 supplied."},
    };
    int next = 2;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        try {
            c.exec(insert, k.params);
            ADD_FAILURE() << "the insert was accepted";
        } catch (const db::Error& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
        EXPECT_EQ(c.exec(insert, {next, "fine"}), 1);
        ++next;
    }
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t").to_int(), next - 1);

    // Inside a transaction: the failure rolls back with the rest, the statement still works.
    {
        db::Transaction tx(c);
        c.exec(insert, {100, "kept?"});
        EXPECT_THROW(c.exec(insert, {100, "twice"}), db::Error);
    }
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t WHERE a = 100").to_int(), 0);
    {
        db::Transaction tx(c);
        c.exec(insert, {100, "kept"});
        tx.commit();
    }
    EXPECT_EQ(c.scalar("SELECT b FROM t WHERE a = 100").to_text(), "kept");
}

TEST(StatementCache, KeepsAtMostItsSizeAndFinalizesEverythingOnClose) {
    test_support::TempAppData env;
    auto c = table_connection();
    const auto size = db::Connection::STATEMENT_CACHE_SIZE;
    for (std::size_t i = 0; i < size + 10; ++i)
        EXPECT_EQ(c.scalar("SELECT " + std::to_string(i) + " + ?", {1}).to_int(), static_cast<long>(i) + 1);
    EXPECT_EQ(c.cached_statements(), size);
    // The evicted texts still run (compiled again).
    EXPECT_EQ(c.scalar("SELECT 0 + ?", {1}).to_int(), 1);
    EXPECT_EQ(c.cached_statements(), size);

    // A moved connection takes its statements along.
    db::Connection moved = std::move(c);
    EXPECT_EQ(moved.cached_statements(), size);
    EXPECT_EQ(moved.scalar("SELECT 1 + ?", {1}).to_int(), 2);

    // Closing the last connection removes the write-ahead log, which SQLite does only when no
    // statement of the connection is left unfinalized.
    moved.close();
    EXPECT_EQ(moved.cached_statements(), 0u);
    EXPECT_FALSE(std::filesystem::exists(db::DB_PATH() + "-wal"));
    EXPECT_THROW(moved.scalar("SELECT 1"), db::Error);
}
