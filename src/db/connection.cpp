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

// The number a text starts with (after blanks), as strtod reads it; b ends with a NUL, as
// every stored text does.
std::optional<double> parse_real(const char* b) {
    while (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r') ++b;
    // An empty or all-blank text gives no number, so callers use their fallback instead of 0.
    if (!*b) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(b, &end);
    // strtod stops at the first character that does not fit: "12abc" gives 12, while "abc"
    // consumes nothing and gives no number.
    if (end == b) return std::nullopt;
    return d;
}

// Whole reals below 1e15 keep one decimal, so 3.0 reads "3.0" and stays distinct from the integer
// 3. The rest take the shortest text that reads back to the same double: 12.5 gives "12.5" and
// 1e15 gives "1e+15".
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

// Stores a copy of v, always with a NUL after it, which parse_real depends on. Nothing held before
// is freed here, so a long text must be released before this is called.
void Value::set_text(std::string_view v) {
    if (v.size() <= SMALL_TEXT) {
        // An empty view may have a null data pointer, which memcpy must not be given even for a
        // length of 0.
        if (!v.empty()) std::memcpy(bytes_, v.data(), v.size());
        bytes_[v.size()] = '\0';
        small_size_ = static_cast<std::uint8_t>(v.size());
        kind_ = Kind::small_text;
        return;
    }
    char* p = new char[v.size() + 1];
    std::memcpy(p, v.data(), v.size());
    p[v.size()] = '\0';
    const std::size_t n = v.size();
    // The heap pointer and then the length are copied byte by byte into the same buffer that holds
    // small texts; kind_ tells which of the two layouts applies.
    std::memcpy(bytes_, &p, sizeof p);
    std::memcpy(bytes_ + sizeof p, &n, sizeof n);
    kind_ = Kind::long_text;
}

bool Value::operator==(const Value& o) const {
    // Texts compare by content, and a text never equals a number. Integers and reals do not match
    // either: 1 and 1.0 differ, because the kinds are compared before the numbers. Two nulls are
    // equal.
    if (is_text() || o.is_text()) return is_text() && o.is_text() && stored_text() == o.stored_text();
    if (kind_ != o.kind_) return false;
    if (is_int()) return stored_int() == o.stored_int();
    if (is_real()) return stored_real() == o.stored_real();
    return true;
}

// Reals and numeric texts are cut towards zero: 3.9 and "3.9 kg" both give 3, and -2.7 gives -2.
// Null and texts that start with no number give the fallback.
std::int64_t Value::to_int(std::int64_t fallback) const {
    if (is_int()) return stored_int();
    if (is_real()) return static_cast<std::int64_t>(stored_real());
    if (is_text()) {
        if (auto d = parse_real(stored_text().data())) return static_cast<std::int64_t>(*d);
    }
    return fallback;
}

double Value::to_double(double fallback) const {
    if (is_real()) return stored_real();
    if (is_int()) return static_cast<double>(stored_int());
    if (is_text()) {
        if (auto d = parse_real(stored_text().data())) return *d;
    }
    return fallback;
}

std::string Value::to_text() const {
    if (is_text()) return std::string(stored_text());
    if (is_int()) return std::to_string(stored_int());
    if (is_real()) return real_to_text(stored_real());
    return {};
}

// Only null comes back empty. A text without a number still gives a value, namely to_int's default
// fallback.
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

// SQLite's own message wins; what is used only when that message is empty. The message is copied
// before the throw, since a later call on the handle may overwrite it.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    if (!what.empty() && msg.empty()) msg = std::string(what);
    throw Error(msg);
}

void bind_params(sqlite3* db, sqlite3_stmt* st, const Params& params) {
    int n = sqlite3_bind_parameter_count(st);
    // The count must match exactly; otherwise SQLite would quietly treat a parameter left unbound
    // as NULL.
    if (n != static_cast<int>(params.size()))
        throw Error("Incorrect number of bindings supplied. The current statement uses " + std::to_string(n) +
                    ", and there are " + std::to_string(params.size()) + " supplied.");
    for (int i = 0; i < n; ++i) {
        const Value& v = params[i];
        int rc = SQLITE_OK;
        if (v.is_int()) rc = sqlite3_bind_int64(st, i + 1, v.stored_int());
        else if (v.is_real()) rc = sqlite3_bind_double(st, i + 1, v.stored_real());
        else if (v.is_text()) {
            const std::string_view t = v.stored_text();
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text need not live
            // until the statement is stepped. Parameters are numbered from 1, hence i + 1.
            rc = sqlite3_bind_text(st, i + 1, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        } else rc = sqlite3_bind_null(st, i + 1);
        if (rc != SQLITE_OK) fail(db, "bind");
    }
}

// One column of the current row, as SQLite holds it.
inline Value column_value(sqlite3_stmt* s, int i) {
    sqlite3_value* v = sqlite3_column_value(s, i);
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return static_cast<long long>(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return sqlite3_value_double(v);
        case SQLITE_NULL: return {};
        default: {
            // Blobs take this branch too and are read as text. The text is asked for before the
            // byte count because the conversion can change the length; using the count keeps any
            // embedded NUL. A null pointer becomes an empty text.
            auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            return std::string_view(t ? t : "", static_cast<size_t>(sqlite3_value_bytes(v)));
        }
    }
}

// The current row's columns, each read once (one call into SQLite per column) and built in
// place in the row: whole-history lists build hundreds of thousands of values.
void read_row(sqlite3_stmt* s, int cols, Row& row) {
    row.reserve(static_cast<size_t>(cols));
    for (int i = 0; i < cols; ++i) row.push_back(column_value(s, i));
}

}  // namespace

// ---- RowReader ---------------------------------------------------------------

std::size_t RowReader::size() const { return static_cast<std::size_t>(sqlite3_column_count(stmt_)); }

bool RowReader::is_int(std::size_t column) const {
    return sqlite3_column_type(stmt_, static_cast<int>(column)) == SQLITE_INTEGER;
}

// Anything but a stored integer gives 0, including null and the real 3.0.
std::int64_t RowReader::stored_int(std::size_t column) const { return int_at(column).value_or(0); }

// One call that looks the column up, then two that only read the value it gives.
std::optional<std::int64_t> RowReader::int_at(std::size_t column) const {
    sqlite3_value* v = sqlite3_column_value(stmt_, static_cast<int>(column));
    // Tests the stored type and converts nothing: a text "3" gives no value, so
    // BusinessNames::find treats such a column as having no business.
    if (sqlite3_value_type(v) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_value_int64(v);
}

Value RowReader::value(std::size_t column) const { return column_value(stmt_, static_cast<int>(column)); }

void RowReader::append_to(Row& row, std::size_t first, std::size_t count) const {
    // Appends columns first to first + count - 1. BusinessNames::add_row with column 2 and end 5
    // appends columns 0 and 1, then the name, then columns 3 and 4.
    for (std::size_t i = first; i < first + count; ++i) row.push_back(column_value(stmt_, static_cast<int>(i)));
}

// ---- Statements ---------------------------------------------------------------

class Connection::Statement {
public:
    // cached: the cache's entry the statement belongs to (marked in use), or null for a one-off.
    Statement(Connection& c, sqlite3_stmt* stmt, CachedStatement* cached, std::string_view key)
        : c_(c), stmt_(stmt), cached_(cached), key_(key) {}
    ~Statement() {
        if (!cached_) {
            sqlite3_finalize(stmt_);
            return;
        }
        // Ends the run (and its read transaction) and frees the bound copies at once.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        // Must come before drop_statement, which leaves entries in use alone.
        cached_->in_use = false;
        if (failed_) c_.drop_statement(key_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    void bind(const Params& params) { bind_params(c_.db_, stmt_, params); }
    // Steps once: true with a row, false when done; a failure throws SQLite's message and
    // drops the statement from the cache.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        failed_ = true;
        fail(c_.db_, "step");
    }

private:
    Connection& c_;
    sqlite3_stmt* stmt_;
    CachedStatement* cached_;
    // Views the key inside the cache entry, not the caller's text, so it holds as long as the
    // entry does. Being marked in use keeps the entry from being evicted during the run.
    std::string_view key_;
    bool failed_ = false;
};

// Hands out a kept statement for the same text when it is idle, else compiles one and keeps it if
// there is room. The returned object gives the statement back, or finalizes a one-off, when it
// goes out of scope.
Connection::Statement Connection::statement(std::string_view sql) {
    if (!db_) throw Error("Cannot operate on a closed database.");
    auto it = statements_.find(sql);
    // The same text can be asked for again while it runs, for instance from a for_each_row
    // callback. Sharing the statement would disturb the outer loop, so the inner call compiles its
    // own.
    if (it != statements_.end() && !it->second.in_use) {
        it->second.in_use = true;
        it->second.last_use = ++statement_uses_;
        return Statement(*this, it->second.stmt, &it->second, it->first);
    }
    sqlite3_stmt* raw = nullptr;
    // Only the first statement of the text is compiled and the rest is ignored; several statements
    // at once need exec_script.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        fail(db_, "prepare");
    // Text without a statement, and a second run of a statement that is running, are not kept.
    CachedStatement* entry = nullptr;
    std::string_view key;
    if (raw && it == statements_.end()) {
        if (statements_.size() >= STATEMENT_CACHE_SIZE) {
            auto oldest = statements_.end();
            // Looks for the idle entry with the lowest last_use. With uses 5, 9 and 12 where 5 is
            // still running, 9 is evicted.
            for (auto e = statements_.begin(); e != statements_.end(); ++e)
                if (!e->second.in_use && (oldest == statements_.end() || e->second.last_use < oldest->second.last_use))
                    oldest = e;
            if (oldest != statements_.end()) {
                sqlite3_finalize(oldest->second.stmt);
                statements_.erase(oldest);
            }
        }
        // Still full when every entry is running; the new statement then stays a one-off.
        if (statements_.size() < STATEMENT_CACHE_SIZE) {
            auto added = statements_.emplace(std::string(sql), CachedStatement{raw, ++statement_uses_, true}).first;
            entry = &added->second;
            key = added->first;
        }
    }
    return Statement(*this, raw, entry, key);
}

void Connection::drop_statement(std::string_view sql) noexcept {
    const auto it = statements_.find(sql);
    if (it == statements_.end() || it->second.in_use) return;
    // sql may be a view of this entry's own key, so it must not be read after the erase.
    sqlite3_finalize(it->second.stmt);
    statements_.erase(it);
}

void Connection::finalize_statements() noexcept {
    // Finalizes running statements as well, so no Statement may be alive when the connection
    // closes; a for_each_row callback must not close its connection.
    for (auto& [sql, st] : statements_) sqlite3_finalize(st.stmt);
    statements_.clear();
}

Connection::Connection(const std::string& path, int busy_timeout_ms, Mode mode) {
    // No connection is ever used by two threads at once, so SQLite's per-call locking of the
    // connection (taken around every step and every column read) is left out.
    const int flags = (mode == Mode::read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that carries the message and has to be
        // closed. That happens here, after copying the message, because the destructor does not
        // run when a constructor throws.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "unable to open database file";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(msg);
    }
    // Keeps result codes to the primary ones, so comparisons with plain codes such as
    // SQLITE_CORRUPT in check_database_file match every variant of the error.
    sqlite3_extended_result_codes(db_, 0);
    // With a negative timeout no busy handler is set, and a locked file fails at once.
    if (busy_timeout_ms >= 0) sqlite3_busy_timeout(db_, busy_timeout_ms);
}

Connection::~Connection() { close(); }

// The source is left closed, and using it throws. A running Statement refers to the connection
// object it came from, so a connection must not be moved during a run.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      on_commit_(std::move(other.on_commit_)),
      statements_(std::move(other.statements_)),
      statement_uses_(other.statement_uses_) {
    other.on_commit_.clear();
    // A moved-from container may still hold entries; clearing it keeps the two connections from
    // finalizing the same statements twice.
    other.statements_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // Rolls back and finalizes what this object held before its members are overwritten.
        close();
        db_ = std::exchange(other.db_, nullptr);
        on_commit_ = std::move(other.on_commit_);
        other.on_commit_.clear();
        statements_ = std::move(other.statements_);
        other.statements_.clear();
        statement_uses_ = other.statement_uses_;
    }
    return *this;
}

void Connection::close() noexcept {
    // Pending actions belong to changes that were never committed, so they are dropped unrun.
    // Closing twice is harmless, as db_ is null the second time.
    on_commit_.clear();
    finalize_statements();
    if (db_) {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

Rows Connection::query(std::string_view sql, const Params& params) {
    Statement st = statement(sql);
    st.bind(params);
    Rows rows;
    // Counted after the first step: a kept statement compiled again for a changed schema may
    // have other columns.
    int cols = -1;
    while (st.step()) {
        if (cols < 0) cols = sqlite3_column_count(st.get());
        read_row(st.get(), cols, rows.emplace_back());
    }
    return rows;
}

void Connection::for_each_row(std::string_view sql, const Params& params,
                              const std::function<void(const RowReader&)>& row) {
    Statement st = statement(sql);
    st.bind(params);
    // Reads the current row in place, so it is valid only inside the callback; values needed later
    // must be copied out.
    const RowReader reader(st.get());
    while (st.step()) row(reader);
}

std::optional<Row> Connection::query_one(std::string_view sql, const Params& params) {
    Statement st = statement(sql);
    st.bind(params);
    if (!st.step()) return std::nullopt;
    Row row;
    // The row is copied before the statement is reset on return. Further result rows are never
    // fetched.
    read_row(st.get(), sqlite3_column_count(st.get()), row);
    return row;
}

Value Connection::scalar(std::string_view sql, const Params& params) {
    auto row = query_one(sql, params);
    // No row and a NULL result look the same to the caller.
    if (!row || row->empty()) return Value();
    return (*row)[0];
}

int Connection::exec(std::string_view sql, const Params& params) {
    Statement st = statement(sql);
    st.bind(params);
    while (st.step()) {
    }
    // SQLite counts the latest INSERT, UPDATE or DELETE, so after any other statement this is
    // still the earlier count.
    return sqlite3_changes(db_);
}

void Connection::exec_script(const std::string& sql) {
    if (!db_) throw Error("Cannot operate on a closed database.");
    char* err = nullptr;
    // Runs the statements in turn and stops at the first failure; outside a transaction the ones
    // before it stay in effect.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw Error(msg);
    }
}

std::int64_t Connection::last_insert_id() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

// Asks SQLite instead of keeping a flag, since some errors, such as a full disk, can end a
// transaction by themselves.
bool Connection::in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }

// IMMEDIATE takes the write lock up front, so a writer waits out the busy timeout for
// another writer instead of failing at once when a read transaction would need upgrading.
void Connection::begin() { exec_script("BEGIN IMMEDIATE"); }

void Connection::commit() {
    if (in_transaction()) {
        try {
            // A COMMIT that fails because the file is busy leaves the transaction open with its
            // actions pending, so the caller can retry or roll back.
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
    // With no commit to wait for, the action runs at once.
    if (!in_transaction()) {
        on_commit_.push_back({std::move(key), std::move(action)});
        run_commit_actions();
        return;
    }
    // The first action registered under a key wins, so a transaction that asks for the same
    // follow-up ten times runs it once.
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

Transaction::Transaction(Connection& c, Nested nested) : c_(c) {
    // The outermost Transaction begins and ends the real one. An inner one either joins it,
    // leaving the outcome to the owner, or opens a savepoint so its own changes can be undone
    // alone.
    if (!c_.in_transaction()) {
        c_.begin();
        owner_ = true;
    } else if (nested == Nested::Savepoint) {
        unit_.emplace(c_);
    }
}

Transaction::~Transaction() {
    // Covers early returns and exceptions. An inner unit needs nothing here, because the
    // savepoint's own destructor undoes it.
    if (owner_ && !done_) c_.rollback();
}

void Transaction::commit() {
    // If the commit throws, done_ stays false and the destructor rolls back.
    if (owner_ && !done_) c_.commit();
    if (unit_ && !done_) unit_->release();
    done_ = true;
}

// ---- Savepoint ------------------------------------------------------------

Savepoint::Savepoint(Connection& c, std::string name) : c_(c), name_(std::move(name)) {
    // Outside a transaction SAVEPOINT would begin one that RELEASE commits without the
    // connection's commit actions.
    if (!c_.in_transaction()) throw Error("A savepoint needs an open transaction.");
    // The quotes allow any name that has no double quote in it.
    c_.exec_script("SAVEPOINT \"" + name_ + "\"");
}

Savepoint::~Savepoint() {
    // Once the surrounding transaction has ended, the savepoint is gone with it.
    if (done_ || !c_.in_transaction()) return;
    try {
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
        c_.exec_script("ROLLBACK TO \"" + name_ + "\"; RELEASE \"" + name_ + "\"");
    } catch (...) {
        platform::log_ignored_failure("rolling back to savepoint " + name_);
    }
}

void Savepoint::release() {
    if (done_) return;
    // The changes now belong to the surrounding transaction and last only if that commits.
    c_.exec_script("RELEASE \"" + name_ + "\"");
    done_ = true;
}

// ---- ReadSnapshot -------------------------------------------------------------

ReadSnapshot::ReadSnapshot(Connection& c) : c_(c) {
    if (!c_.in_transaction()) {
        // A plain BEGIN takes no lock; the snapshot is fixed by the first read after it. Inside an
        // open transaction nothing is started, as its reads are already consistent.
        c_.exec_script("BEGIN");
        owner_ = true;
    }
}

ReadSnapshot::~ReadSnapshot() {
    if (owner_) c_.rollback();
}

// ---- Locations and get_connection -------------------------------------------

namespace {
// Milliseconds, so 30 seconds. A change affects connections opened later by get_connection and the
// deadline of later copy_pages calls.
std::atomic<int> g_busy_ms{30000};
}

std::string APP_DATA_DIR() { return platform::app_data_dir(); }

std::string DB_PATH() { return (std::filesystem::path(APP_DATA_DIR()) / "invoicing.db").string(); }

std::string LEGACY_DB_PATH() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    // When the working directory cannot be read, cwd is empty and the result is the bare relative
    // file name.
    return (cwd / "invoicing.db").string();
}

int connection_busy_timeout_ms() { return g_busy_ms.load(); }
void set_connection_busy_timeout_ms(int ms) { g_busy_ms.store(ms); }

Connection get_connection() {
    std::error_code ec;
    // A failure is ignored here because opening the file then fails and throws.
    std::filesystem::create_directories(APP_DATA_DIR(), ec);
    // Creates the database file when it is missing, which is why backup_database_to checks for the
    // file before calling this.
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
// While this connection is open, closing another is not the last close, at which SQLite would fold
// the write-ahead log into the file and delete it.
std::unique_ptr<Connection> g_idle;
}  // namespace

bool keep_idle_connection() {
    std::lock_guard lock(g_idle_mutex);
    if (g_idle) return true;
    try {
        // Opened under the lock, so two threads calling at once cannot open two.
        g_idle = std::make_unique<Connection>(get_connection());
    } catch (const Error&) {
        platform::log_ignored_failure("keep_idle_connection");
        g_idle.reset();
    }
    return g_idle != nullptr;
}

void release_idle_connection() {
    // Declared outside the locked block so that the connection closes after the mutex is released;
    // closing can take a while if the log has to be folded in.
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
