// Builds realistic shop databases for the store benchmarks and keeps them cached.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Bump when the generated data changes, so cached files are rebuilt.
inline constexpr int GENERATOR_VERSION = 3;

// Writes a complete shop with the given number of sales invoices into the database file at
// db_path (which must already hold the schema): two businesses, a few thousand products and
// parties, purchases whose lines are stock batches, paid, draft and cancelled invoices drawing
// on those batches, returns, expenses, cash adjustments, transfers and loans, spread over three
// financial years. The same size always gives the same data. Bulk inserts in one transaction.
void generate_shop(const std::string& db_path, int invoices);

// Points LOCALAPPDATA at a working copy of the shop of that size for this process, building
// the cached original under cache_dir first when it is missing. The working copy is fresh
// for each process, so benchmarks that write never change the cached original; init_db runs
// on it once, as at the program's start.
void use_shop(const std::string& cache_dir, int invoices);

// The product of the current shop with the most usable batches on SHOP_LAST_DATE (ties:
// lowest id), the one whose batch list the invoice form takes longest to show.
long long busiest_product();

// The n products of the first business with the most batches (ties: lowest id), busiest first.
std::vector<long long> busiest_products(int n);

// The last date of the generated data ("2026-03-31") and the start of its last financial year.
inline constexpr const char* SHOP_LAST_DATE = "2026-03-31";
inline constexpr const char* SHOP_YEAR_START = "2025-04-01";

}  // namespace bench
