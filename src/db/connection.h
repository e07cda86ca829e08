// SQLite connection, positional rows and transactions for the data store.
//
// Every store function opens its own connection with get_connection(), runs its
// statements inside a Transaction, commits and lets the connection close. Writing
// operations also come in an internal form that takes a Connection& whose
// transaction the caller holds, so compound saves can commit as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// A store failure; what() carries SQLite's message (or the store's own refusal).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One column value: NULL, integer, real or text, as SQLite stores it.
//
// A value takes 24 bytes: a text of up to SMALL_TEXT bytes is kept inside it and a longer
// one in one allocation of its own (always followed by a NUL), so the hundreds of thousands
// of values of a whole-history list take a third less memory than a variant holding a
// std::string and need an allocation only for their long texts.
class Value {
public:
    static constexpr std::size_t SMALL_TEXT = 21;

    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    Value(std::nullopt_t) noexcept {}
    Value(int v) noexcept : Value(static_cast<long long>(v)) {}
    Value(long v) noexcept : Value(static_cast<long long>(v)) {}
    Value(long long v) noexcept : kind_(Kind::integer) { std::memcpy(bytes_, &v, sizeof v); }
    Value(bool v) noexcept : Value(static_cast<long long>(v ? 1 : 0)) {}
    Value(double v) noexcept : kind_(Kind::real) { std::memcpy(bytes_, &v, sizeof v); }
    Value(std::string_view v) { set_text(v); }
    Value(const std::string& v) { set_text(v); }
    Value(const char* v) { set_text(v); }
    template <typename T>
    Value(const std::optional<T>& v) {
        if (v) *this = Value(*v);
    }
    Value(const Value& o) { copy_from(o); }
    // A moved-from text is an empty text (as a moved-from std::string is); other kinds keep
    // their value.
    Value(Value&& o) noexcept { take(o); }
    Value& operator=(const Value& o) {
        if (this != &o) {
            Value copy(o);
            release();
            take(copy);
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~Value() { release(); }

    bool is_null() const { return kind_ == Kind::null; }
    bool is_int() const { return kind_ == Kind::integer; }
    bool is_real() const { return kind_ == Kind::real; }
    bool is_text() const { return kind_ == Kind::small_text || kind_ == Kind::long_text; }

    // Conversions follow SQLite's own: text is parsed as a number where it can be,
    // NULL reads as the fallback.
    std::int64_t to_int(std::int64_t fallback = 0) const;
    double to_double(double fallback = 0.0) const;
    // NULL reads as "", numbers in SQLite's text form (1.0 stays "1.0").
    std::string to_text() const;
    std::optional<std::int64_t> opt_int() const;
    std::optional<double> opt_double() const;
    std::optional<std::string> opt_text() const;

    // The value as stored, without a conversion or a copy: each reads its own kind and gives
    // 0, 0.0 or an empty view for any other (check is_int(), is_real() or is_text() first).
    // The view lives as long as the value and is not changed by it.
    std::int64_t stored_int() const {
        std::int64_t v = 0;
        if (kind_ == Kind::integer) std::memcpy(&v, bytes_, sizeof v);
        return v;
    }
    double stored_real() const {
        double v = 0;
        if (kind_ == Kind::real) std::memcpy(&v, bytes_, sizeof v);
        return v;
    }
    std::string_view stored_text() const {
        if (kind_ == Kind::small_text) return {bytes_, small_size_};
        if (kind_ == Kind::long_text) return {long_data(), long_size()};
        return {};
    }

    // Same kind and same value (an integer never equals a real; NaN equals nothing).
    bool operator==(const Value& o) const;

private:
    enum class Kind : std::uint8_t { null, integer, real, small_text, long_text };

    void set_text(std::string_view v);
    void copy_from(const Value& o) {
        if (o.kind_ == Kind::long_text) set_text(o.stored_text());
        else std::memcpy(static_cast<void*>(this), &o, sizeof *this);
    }
    void take(Value& o) noexcept {
        std::memcpy(static_cast<void*>(this), &o, sizeof *this);
        if (o.kind_ == Kind::long_text) {
            o.kind_ = Kind::small_text;
            o.small_size_ = 0;
            o.bytes_[0] = '\0';
        }
    }
    void release() noexcept {
        if (kind_ == Kind::long_text) delete[] long_data();
        kind_ = Kind::null;
    }
    char* long_data() const {
        char* p;
        std::memcpy(&p, bytes_, sizeof p);
        return p;
    }
    std::size_t long_size() const {
        std::size_t n;
        std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
        return n;
    }

    // An integer, a real, a small text with its NUL, or a long text's pointer and size.
    alignas(8) char bytes_[SMALL_TEXT + 1] = {};
    std::uint8_t small_size_ = 0;
    Kind kind_ = Kind::null;
};
static_assert(sizeof(Value) == 24);

using Row = std::vector<Value>;
using Rows = std::vector<Row>;
using Params = std::vector<Value>;

// The current row of a statement run by Connection::for_each_row, read in place: valid only
// during the call it is given to.
class RowReader {
public:
    explicit RowReader(sqlite3_stmt* stmt) : stmt_(stmt) {}
    std::size_t size() const;
    bool is_int(std::size_t column) const;
    // The column's integer when it holds one (0 otherwise).
    std::int64_t stored_int(std::size_t column) const;
    // The column's integer; none when it holds anything else.
    std::optional<std::int64_t> int_at(std::size_t column) const;
    // The column as query() reads it.
    Value value(std::size_t column) const;
    // Appends the columns [first, first + count) to row as query() reads them.
    void append_to(Row& row, std::size_t first, std::size_t count) const;

private:
    sqlite3_stmt* stmt_;
};

// One connection is used by one thread at a time (it may be handed over, never shared): it is
// opened without SQLite's own per-call locking.
//
// query, query_one, scalar and exec keep each statement they prepare, keyed by its SQL text,
// for the life of the connection (the most recently used STATEMENT_CACHE_SIZE of them): a
// save or an import that runs the same statement for every line compiles it once. A kept
// statement is reset and its bindings cleared as soon as its call returns, so it holds no
// read transaction and no copy of a parameter; after a schema change SQLite compiles it
// again on its next run, and one whose run failed is dropped and compiled afresh next time.
class Connection {
public:
    enum class Mode { read_write, read_only };
    // Opens the file at path: read_write creates it when missing, read_only never writes to it.
    // busy_timeout_ms < 0 keeps SQLite's default.
    explicit Connection(const std::string& path, int busy_timeout_ms = -1, Mode mode = Mode::read_write);
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement with bound parameters and returns every row.
    Rows query(std::string_view sql, const Params& params = {});
    // Runs one statement with bound parameters and calls row(reader) for every row instead of
    // building them: for a whole-table read that keeps a few of its rows or a number of each.
    void for_each_row(std::string_view sql, const Params& params, const std::function<void(const RowReader&)>& row);
    // The first row, if any.
    std::optional<Row> query_one(std::string_view sql, const Params& params = {});
    // The first column of the first row; NULL when there is no row.
    Value scalar(std::string_view sql, const Params& params = {});
    // Runs one statement; returns the number of rows it changed.
    int exec(std::string_view sql, const Params& params = {});
    // Runs several statements without parameters (schema scripts, pragmas).
    void exec_script(const std::string& sql);

    std::int64_t last_insert_id() const;
    bool in_transaction() const;
    void begin();   // BEGIN IMMEDIATE
    // COMMIT when a transaction is open, then the actions registered with on_commit.
    void commit();
    // ROLLBACK when a transaction is open; the registered actions are dropped.
    void rollback() noexcept;

    // Runs action once the open transaction has committed; a rollback (or closing the
    // connection with the transaction open) drops it. With no transaction open the change is
    // already committed and the action runs at once. An action whose key is already pending
    // is not added again, so nested internal forms that clear the same cache clear it once.
    // Actions run in registration order; one that throws is logged and the rest still run.
    void on_commit(std::string key, std::function<void()> action);

    sqlite3* handle() const { return db_; }
    void close() noexcept;

    static constexpr std::size_t STATEMENT_CACHE_SIZE = 64;
    // Statements kept for reuse (tests look at it).
    std::size_t cached_statements() const { return statements_.size(); }

    // A statement ready to run: kept in the cache, or a one-off (when the cache's copy is
    // running already) that is finalized when done. Internal to Connection's calls.
    class Statement;

private:
    struct CommitAction {
        std::string key;
        std::function<void()> run;
    };
    struct CachedStatement {
        sqlite3_stmt* stmt = nullptr;
        std::uint64_t last_use = 0;
        bool in_use = false;
    };
    struct SqlHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    void run_commit_actions() noexcept;
    Statement statement(std::string_view sql);
    void drop_statement(std::string_view sql) noexcept;
    void finalize_statements() noexcept;

    sqlite3* db_ = nullptr;
    std::vector<CommitAction> on_commit_;
    std::unordered_map<std::string, CachedStatement, SqlHash, std::equal_to<>> statements_;
    std::uint64_t statement_uses_ = 0;
};

// Begins a transaction on construction unless one is already open; commit() ends it,
// A savepoint inside the connection's open transaction, for a unit of work that must apply
// whole or leave nothing while the transaction around it goes on: release() keeps its writes,
// the destructor rolls back to it what was not released. When a failure made SQLite end the
// whole transaction, there is nothing left to roll back to and the destructor does nothing.
class Savepoint {
public:
    explicit Savepoint(Connection& c, std::string name = "unit");
    ~Savepoint();
    void release();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

private:
    Connection& c_;
    std::string name_;
    bool done_ = false;
};
// the destructor rolls back what was not committed. Nested guards on a connection
// whose transaction is already open do nothing, so internal forms can use them freely;
// with Nested::Savepoint a nested guard takes a savepoint instead, so that the unit it
// guards (one bill of an import) applies whole or leaves nothing while the caller's
// transaction goes on.
class Transaction {
public:
    enum class Nested { Join, Savepoint };
    explicit Transaction(Connection& c, Nested nested = Nested::Join);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& c_;
    bool owner_ = false;
    bool done_ = false;
    std::optional<Savepoint> unit_;
};

// One read transaction (BEGIN, which takes no lock before the first read and never the write
// lock) for reads that must see the same state of the file; ended when the guard goes. With
// a transaction already open it does nothing.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection& c);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Connection& c_;
    bool owner_ = false;
};


// The application-data folder ("Quillmar" under LOCALAPPDATA or the system's equivalent).
std::string APP_DATA_DIR();
// invoicing.db inside APP_DATA_DIR().
std::string DB_PATH();
// invoicing.db in the current working directory, where earlier versions kept it.
std::string LEGACY_DB_PATH();
// 1: the completed columns and rebuilt derived data; 2: the look-up indexes; 3: HSN/SAC, state
// codes, place of supply and invoice numbers.
constexpr int SCHEMA_VERSION = 3;

// Busy wait of get_connection connections, in milliseconds (30 s; tests shorten it).
int connection_busy_timeout_ms();
void set_connection_busy_timeout_ms(int ms);

// A new connection to DB_PATH(): folder created if missing, 30 s busy wait, WAL journal.
Connection get_connection();

// The public form of a writing operation: runs f(Connection&) on a new connection inside
// one transaction, commits, and returns f's result. A throw rolls everything back.
template <typename F>
auto with_transaction(F&& f) -> decltype(f(std::declval<Connection&>())) {
    Connection c = get_connection();
    Transaction tx(c);
    if constexpr (std::is_void_v<decltype(f(c))>) {
        f(c);
        tx.commit();
    } else {
        auto result = f(c);
        tx.commit();
        return result;
    }
}

// One idle connection to DB_PATH() held open for the life of the process. SQLite folds the
// write-ahead log into the file and deletes it (and the shared-memory file) whenever the
// last connection closes, so without it every store call recreates both and every write
// pays a checkpoint. The idle connection runs no statement and holds no transaction, so it
// never blocks a writer or a checkpoint. Best effort: returns false (nothing held) when the
// file cannot be opened. Calling it again while one is held does nothing.
bool keep_idle_connection();
// Closes the idle connection, if any. Call it before anything replaces or deletes the
// database file (restoring a backup) and at exit.
void release_idle_connection();
bool has_idle_connection();

}  // namespace db
