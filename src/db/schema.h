// The database's shape: table creation and the migrations of older files (version 1: columns
// and derived data; version 2: indexes; version 3: HSN/SAC, state codes, place of supply and
// invoice numbers).
#pragma once

#include <string>
#include <vector>

#include "db/connection.h"

namespace db {

// Creates the folder and file (copying the legacy file once), creates missing tables and
// migrates files below SCHEMA_VERSION. Throws db::Error when the file cannot be used.
void init_db();

// The indexes the version 2 migration creates, by name.
std::vector<std::string> index_names();

// The 21 table names in creation order.
const std::vector<std::string>& table_names();

// The file's schema version: app_meta "schema_version" as a whole number, else 0.
int read_schema_version(Connection& c);

// Column names of a table in declaration order (table names come from our fixed list).
std::vector<std::string> table_columns(Connection& c, const std::string& table);

}  // namespace db
