// Database creation: tables, columns, version.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/db.h"
#include "support/test_env.h"

using test_support::DbTest;

TEST_F(DbTest, FreshFileHasAllTablesInOrderAndVersionOne) {
    auto c = db::get_connection();
    auto rows = c.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid");
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r[0].to_text());
    EXPECT_EQ(names, db::table_names());
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(c.scalar("SELECT value FROM app_meta WHERE key = 'schema_version'").to_text(), "1");
    EXPECT_TRUE(std::filesystem::exists(db::DB_PATH()));
}

TEST_F(DbTest, MigratedColumnsAreAppendedAfterCreationColumns) {
    auto c = db::get_connection();
    auto cols = db::table_columns(c, "invoices");
    std::vector<std::string> expected = {"id", "business_id", "customer_name", "customer_address", "invoice_date",
                                         "due_date", "total_amount", "status", "gst_applicable", "payment_mode",
                                         "bank_account_id", "whatsapp_status", "whatsapp_id", "whatsapp_sent_at",
                                         "whatsapp_last_error", "party_id"};
    EXPECT_EQ(cols, expected);
}

TEST(Connection, ValuesRoundTripAndTransactionsRollBack) {
    test_support::TempAppData env;
    auto c = db::get_connection();
    c.exec_script("CREATE TABLE t (a INTEGER, b REAL, c TEXT)");
    {
        db::Transaction tx(c);
        c.exec("INSERT INTO t VALUES (?, ?, ?)", {7, 2.5, "x'); DROP TABLE t; --"});
    }  // not committed: rolled back
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t").to_int(), 0);
    {
        db::Transaction tx(c);
        c.exec("INSERT INTO t VALUES (?, ?, ?)", {7, 2.5, nullptr});
        tx.commit();
    }
    auto row = c.query_one("SELECT a, b, c FROM t");
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0].to_int(), 7);
    EXPECT_DOUBLE_EQ((*row)[1].to_double(), 2.5);
    EXPECT_TRUE((*row)[2].is_null());
    EXPECT_EQ(db::Value(2.0).to_text(), "2.0");
    EXPECT_EQ(db::Value(12.5).to_text(), "12.5");
    EXPECT_THROW(c.exec("INSERT INTO nowhere VALUES (1)"), db::Error);
}
