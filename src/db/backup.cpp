// Online backup and restore of the database file, file checks and summary counts.
#include "db/backup.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "db/connection.h"
#include "db/masters.h"
#include "platform/failure_log.h"

namespace db {

namespace fs = std::filesystem;

namespace {

// The summary tables; the only table names count_summary_tables puts into SQL.
const std::pair<const char*, const char*> SUMMARY_TABLES[] = {
    {"Businesses", "businesses"},       {"Products", "products_services"}, {"Parties", "parties"},
    {"Invoices", "invoices"},           {"Purchases", "purchases"},        {"Expenses", "expenses"},
    {"Bank Accounts", "bank_accounts"}, {"Loan Accounts", "loan_accounts"},
};

void remove_with_companions(const fs::path& p) {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(p.string() + suffix, ec);
}

bool passes_quick_check(Connection& c) {
    const Rows rows = c.query("PRAGMA quick_check");
    return rows.size() == 1 && !rows[0].empty() && rows[0][0].to_text() == "ok";
}

// Copies every page of from's main database into to's in one step. A lock held by another
// connection on either side is waited for up to the connections' busy time.
void copy_pages(Connection& from, Connection& to) {
    sqlite3_backup* b = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!b) throw Error(sqlite3_errmsg(to.handle()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connection_busy_timeout_ms());
    int rc;
    while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        sqlite3_sleep(20);
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        // backup_finish leaves the step's error on the destination handle.
        const char* msg = sqlite3_errmsg(to.handle());
        throw Error(sqlite3_errcode(to.handle()) != SQLITE_OK && msg ? msg : sqlite3_errstr(rc));
    }
}

void best_effort(Connection& c, const std::string& sql) {
    try {
        c.exec_script(sql);
    } catch (...) {
        platform::log_ignored_failure("restore: " + sql);
    }
}

}  // namespace

FileCheck check_database_file(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return FileCheck::not_a_database;
    try {
        Connection c(path, -1, Connection::Mode::read_only);
        std::set<std::string> tables;
        try {
            for (const Row& r : c.query("SELECT name FROM sqlite_master WHERE type = 'table'"))
                tables.insert(r[0].to_text());
        } catch (const Error&) {
            // A readable header over broken schema pages is damage; anything else is not SQLite.
            return sqlite3_errcode(c.handle()) == SQLITE_CORRUPT ? FileCheck::damaged : FileCheck::not_a_database;
        }
        try {
            if (!passes_quick_check(c)) return FileCheck::damaged;
        } catch (const Error&) {
            return FileCheck::damaged;
        }
        return tables.count("businesses") ? FileCheck::ok : FileCheck::no_businesses_table;
    } catch (...) {
        return FileCheck::not_a_database;
    }
}

void backup_database_to(const std::string& target) {
    std::error_code ec;
    if (!fs::exists(DB_PATH(), ec)) throw Error("The database file does not exist.");
    remove_with_companions(target);
    try {
        Connection from = get_connection();
        Connection to(target);
        copy_pages(from, to);
        from.close();
        // The copy carries the live file's write-ahead-log flag; a backup is one plain file.
        to.exec_script("PRAGMA journal_mode=DELETE");
        if (!passes_quick_check(to)) throw Error("The backup copy failed its integrity check.");
    } catch (...) {
        remove_with_companions(target);
        throw;
    }
}

void restore_database_from(const std::string& source) {
    Connection from(source, -1, Connection::Mode::read_only);
    Connection to = get_connection();
    const auto page_size = [](Connection& c) { return c.scalar("PRAGMA page_size").to_int(); };
    const std::int64_t live_page_size = page_size(to);
    if (page_size(from) == live_page_size) {
        copy_pages(from, to);
    } else {
        // A write-ahead-logged file cannot take pages of another size: rebuild the source with
        // the live page size in a staging file beside the database first.
        const fs::path staging = DB_PATH() + ".restore";
        remove_with_companions(staging);
        try {
            Connection stage(staging.string());
            copy_pages(from, stage);
            stage.exec_script("PRAGMA journal_mode=DELETE");
            stage.exec_script("PRAGMA page_size=" + std::to_string(live_page_size) + "; VACUUM");
            copy_pages(stage, to);
        } catch (...) {
            remove_with_companions(staging);
            throw;
        }
        remove_with_companions(staging);
    }
    from.close();
    best_effort(to, "PRAGMA wal_checkpoint(TRUNCATE)");
    invalidate_products_cache();
    invalidate_parties_cache();
}

std::vector<TableCount> count_summary_tables(const std::string& path) {
    Connection c(path, -1, Connection::Mode::read_only);
    std::set<std::string> present;
    for (const Row& r : c.query("SELECT name FROM sqlite_master WHERE type = 'table'")) present.insert(r[0].to_text());
    std::vector<TableCount> counts;
    for (const auto& [label, table] : SUMMARY_TABLES) {
        std::int64_t n = 0;
        if (present.count(table)) n = c.scalar(std::string("SELECT COUNT(*) FROM ") + table).to_int();
        counts.push_back({label, table, n});
    }
    return counts;
}

}  // namespace db
