// SQLite connection wrapper, value conversions and the store's file locations.
#include "db/connection.h"

#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/app_data.h"
#include "platform/failure_log.h"

namespace db {

// ---- Value ----------------------------------------------------------------

namespace {

std::optional<double> parse_real(const std::string& s) {
    const char* b = s.c_str();
    while (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r') ++b;
    if (!*b) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(b, &end);
    if (end == b) return std::nullopt;
    return d;
}

std::string real_to_text(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 1);
        return std::string(buf, r.ptr);
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

}  // namespace

std::int64_t Value::to_int(std::int64_t fallback) const {
    if (auto p = std::get_if<std::int64_t>(&v_)) return *p;
    if (auto p = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*p);
    if (auto p = std::get_if<std::string>(&v_)) {
        if (auto d = parse_real(*p)) return static_cast<std::int64_t>(*d);
    }
    return fallback;
}

double Value::to_double(double fallback) const {
    if (auto p = std::get_if<double>(&v_)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*p);
    if (auto p = std::get_if<std::string>(&v_)) {
        if (auto d = parse_real(*p)) return *d;
    }
    return fallback;
}

std::string Value::to_text() const {
    if (auto p = std::get_if<std::string>(&v_)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v_)) return std::to_string(*p);
    if (auto p = std::get_if<double>(&v_)) return real_to_text(*p);
    return {};
}

std::optional<std::int64_t> Value::opt_int() const {
    if (is_null()) return std::nullopt;
    return to_int();
}
std::optional<double> Value::opt_double() const {
    if (is_null()) return std::nullopt;
    return to_double();
}
std::optional<std::string> Value::opt_text() const {
    if (is_null()) return std::nullopt;
    return to_text();
}

// ---- Connection -----------------------------------------------------------

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    if (!what.empty() && msg.empty()) msg = std::string(what);
    throw Error(msg);
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

void prepare(sqlite3* db, std::string_view sql, const Params& params, Stmt& st) {
    if (!db) throw Error("Cannot operate on a closed database.");
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st.s, nullptr) != SQLITE_OK)
        fail(db, "prepare");
    int n = sqlite3_bind_parameter_count(st.s);
    if (n != static_cast<int>(params.size()))
        throw Error("Incorrect number of bindings supplied. The current statement uses " + std::to_string(n) +
                    ", and there are " + std::to_string(params.size()) + " supplied.");
    for (int i = 0; i < n; ++i) {
        const auto& v = params[i].storage();
        int rc = SQLITE_OK;
        if (auto p = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(st.s, i + 1, *p);
        else if (auto p = std::get_if<double>(&v)) rc = sqlite3_bind_double(st.s, i + 1, *p);
        else if (auto p = std::get_if<std::string>(&v))
            rc = sqlite3_bind_text(st.s, i + 1, p->data(), static_cast<int>(p->size()), SQLITE_TRANSIENT);
        else rc = sqlite3_bind_null(st.s, i + 1);
        if (rc != SQLITE_OK) fail(db, "bind");
    }
}

// The current row's columns, each read once (one call into SQLite per column) and built in
// place in the row: whole-history lists build hundreds of thousands of values.
void read_row(sqlite3_stmt* s, int cols, Row& row) {
    row.reserve(static_cast<size_t>(cols));
    for (int i = 0; i < cols; ++i) {
        sqlite3_value* v = sqlite3_column_value(s, i);
        switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER: row.emplace_back(static_cast<long long>(sqlite3_value_int64(v))); break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_value_double(v)); break;
            case SQLITE_NULL: row.emplace_back(); break;
            default: {
                auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
                row.emplace_back(std::string_view(t ? t : "", static_cast<size_t>(sqlite3_value_bytes(v))));
            }
        }
    }
}

}  // namespace

Connection::Connection(const std::string& path, int busy_timeout_ms, Mode mode) {
    // No connection is ever used by two threads at once, so SQLite's per-call locking of the
    // connection (taken around every step and every column read) is left out.
    const int flags = (mode == Mode::read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "unable to open database file";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(msg);
    }
    sqlite3_extended_result_codes(db_, 0);
    if (busy_timeout_ms >= 0) sqlite3_busy_timeout(db_, busy_timeout_ms);
}

Connection::~Connection() { close(); }

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), on_commit_(std::move(other.on_commit_)) {
    other.on_commit_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        on_commit_ = std::move(other.on_commit_);
        other.on_commit_.clear();
    }
    return *this;
}

void Connection::close() noexcept {
    on_commit_.clear();
    if (db_) {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

Rows Connection::query(std::string_view sql, const Params& params) {
    Stmt st;
    prepare(db_, sql, params, st);
    Rows rows;
    const int cols = sqlite3_column_count(st.s);
    for (;;) {
        int rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(db_, "step");
        read_row(st.s, cols, rows.emplace_back());
    }
    return rows;
}

std::optional<Row> Connection::query_one(std::string_view sql, const Params& params) {
    Stmt st;
    prepare(db_, sql, params, st);
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(db_, "step");
    Row row;
    read_row(st.s, sqlite3_column_count(st.s), row);
    return row;
}

Value Connection::scalar(std::string_view sql, const Params& params) {
    auto row = query_one(sql, params);
    if (!row || row->empty()) return Value();
    return (*row)[0];
}

int Connection::exec(std::string_view sql, const Params& params) {
    Stmt st;
    prepare(db_, sql, params, st);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(db_, "step");
    return sqlite3_changes(db_);
}

void Connection::exec_script(const std::string& sql) {
    if (!db_) throw Error("Cannot operate on a closed database.");
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw Error(msg);
    }
}

std::int64_t Connection::last_insert_id() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

bool Connection::in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }

// IMMEDIATE takes the write lock up front, so a writer waits out the busy timeout for
// another writer instead of failing at once when a read transaction would need upgrading.
void Connection::begin() { exec_script("BEGIN IMMEDIATE"); }

void Connection::commit() {
    if (in_transaction()) {
        try {
            exec_script("COMMIT");
        } catch (...) {
            // A COMMIT that failed and ended the transaction rolled it back.
            if (!in_transaction()) on_commit_.clear();
            throw;
        }
    }
    run_commit_actions();
}

void Connection::rollback() noexcept {
    on_commit_.clear();
    if (in_transaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::on_commit(std::string key, std::function<void()> action) {
    if (!action) return;
    if (!in_transaction()) {
        on_commit_.push_back({std::move(key), std::move(action)});
        run_commit_actions();
        return;
    }
    for (const auto& pending : on_commit_)
        if (pending.key == key) return;
    on_commit_.push_back({std::move(key), std::move(action)});
}

void Connection::run_commit_actions() noexcept {
    // Taken out first: an action may use the connection and register more.
    auto actions = std::move(on_commit_);
    on_commit_.clear();
    for (auto& a : actions) {
        try {
            a.run();
        } catch (...) {
            // The change is committed; a failing follow-up does not turn it into a failure.
            platform::log_ignored_failure("after commit: " + a.key);
        }
    }
}

// ---- Transaction ----------------------------------------------------------

Transaction::Transaction(Connection& c) : c_(c) {
    if (!c_.in_transaction()) {
        c_.begin();
        owner_ = true;
    }
}

Transaction::~Transaction() {
    if (owner_ && !done_) c_.rollback();
}

void Transaction::commit() {
    if (owner_ && !done_) c_.commit();
    done_ = true;
}

// ---- Locations and get_connection -------------------------------------------

namespace {
std::atomic<int> g_busy_ms{30000};
}

std::string APP_DATA_DIR() { return platform::app_data_dir(); }

std::string DB_PATH() { return (std::filesystem::path(APP_DATA_DIR()) / "invoicing.db").string(); }

std::string LEGACY_DB_PATH() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return (cwd / "invoicing.db").string();
}

int connection_busy_timeout_ms() { return g_busy_ms.load(); }
void set_connection_busy_timeout_ms(int ms) { g_busy_ms.store(ms); }

Connection get_connection() {
    std::error_code ec;
    std::filesystem::create_directories(APP_DATA_DIR(), ec);
    Connection c(DB_PATH(), connection_busy_timeout_ms());
    try {
        c.exec_script("PRAGMA journal_mode=WAL");
    } catch (const Error&) {
        // The setting is best effort; a real problem shows on the first statement.
    }
    return c;
}

// ---- Idle connection ----------------------------------------------------------

namespace {
std::mutex g_idle_mutex;
std::unique_ptr<Connection> g_idle;
}  // namespace

bool keep_idle_connection() {
    std::lock_guard lock(g_idle_mutex);
    if (g_idle) return true;
    try {
        g_idle = std::make_unique<Connection>(get_connection());
    } catch (const Error&) {
        platform::log_ignored_failure("keep_idle_connection");
        g_idle.reset();
    }
    return g_idle != nullptr;
}

void release_idle_connection() {
    std::unique_ptr<Connection> closing;
    {
        std::lock_guard lock(g_idle_mutex);
        closing = std::move(g_idle);
    }
}

bool has_idle_connection() {
    std::lock_guard lock(g_idle_mutex);
    return g_idle != nullptr;
}

}  // namespace db
