// Whole-database copies through SQLite's online backup interface, the checks a file must pass
// before it may replace the live database, and the record counts shown before a restore.
//
// The online backup reads one consistent snapshot of every committed transaction while other
// connections (the idle one, background writers) stay open, and writes a restore into the
// live file under its own write lock, so no connection ever sees a half-copied file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {

// What a file offered for a restore turned out to be.
enum class FileCheck {
    ok,
    not_a_database,       // missing, not a regular file, or does not open read-only as SQLite
    damaged,              // PRAGMA quick_check reports a problem or cannot finish
    no_businesses_table,  // a sound SQLite file, but not one of this program's databases
};

// Opens path read-only and checks it in that order; never writes to it and never throws.
FileCheck check_database_file(const std::string& path);

// Copies the live database (DB_PATH) into a new file at target (an existing file there is
// replaced), checks the copy with PRAGMA quick_check and leaves it as one self-contained file
// (rollback journal, no -wal companion). Throws Error when the database file does not exist,
// the copy fails or fails its check; target is then removed.
void backup_database_to(const std::string& target);

// Writes the content of the database file at source into the live database through the
// online backup interface, in one write transaction of the live file (other connections see
// the old data until it commits and the new data after), then folds the log into the file.
// The source is opened read-only. Clears the products and parties caches. Throws Error (and
// leaves the live database as it was) when the source cannot be read.
void restore_database_from(const std::string& source);

// The records counted for the restore summary, in the order shown.
struct TableCount {
    std::string label;  // "Businesses", "Products", ...
    std::string table;  // businesses, products_services, ...
    std::int64_t count = 0;
};
// Row counts of the summary tables in the file at path, opened read-only; a table missing
// from the file counts 0. Throws Error when the file cannot be read as a database.
std::vector<TableCount> count_summary_tables(const std::string& path);

}  // namespace db
