// Opening stock from a spreadsheet: every usable row becomes one stock batch, rows are
// grouped by vendor and date into paid opening purchases, and products that do not exist
// yet are created on the way. Also writes the sample spreadsheet the import reads.
//
// The import runs without widgets, so the page can run it on a worker: it reports progress
// through a callback and stops between rows or groups when asked.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "utils/xlsx.h"

namespace utils::opening_stock {

// The page's fallbacks: the "Purchase Date" text and the "Default Vendor" text (trimmed;
// "Opening Stock" when empty).
struct Defaults {
    std::string purchase_date;
    std::string vendor;
};

inline constexpr const char* DEFAULT_VENDOR = "Opening Stock";

// New batch numbers are "BATCH-<YYYYMMDDHHMMSS>-<n>"; the counter lives as long as the page
// and is never reset between imports.
struct BatchNumbers {
    int counter = 0;
    // Local time as fourteen digits; replaceable for tests.
    std::function<std::string()> stamp;
    std::string next();

private:
    // The clock's text, formatted again only when the second changes.
    std::time_t shown_second = -1;
    std::string shown_stamp;
};

// A vendor-and-date group whose purchase could not be written; nothing of it was kept.
struct FailedGroup {
    std::string vendor;
    std::string date;
    std::vector<int> sheet_rows;  // the spreadsheet's own row numbers
    std::string error;
};

struct Result {
    int imported = 0;   // rows written as batches
    int purchases = 0;  // purchases written
    int skipped = 0;    // rows not imported (blank, no name, no quantity, service, unreadable date, bad HSN/SAC)
    std::vector<int> unreadable_date_rows;  // skipped for a date text that is not a date
    std::vector<int> bad_hsn_rows;          // new products whose HSN/SAC code check_hsn_sac refuses
    std::vector<FailedGroup> failed;
    bool no_data = false;  // no usable row: nothing was written but products created on the way
    bool stopped = false;  // stopped on request before the last row or purchase
    // "Imported N items into M opening purchases." with the skipped, date and failure notes.
    std::string message() const;
};

struct Progress {
    // Rows read, then purchases written: (done, total) of each phase.
    std::function<void(int done, int total)> rows;
    std::function<void(int done, int total)> groups;
    const std::atomic<bool>* stop = nullptr;
};

// Reads a date cell: a date cell or an ISO date (or date-and-time) text gives YYYY-MM-DD;
// a day-first text (DD/MM/YYYY, DD-MM-YYYY, DD.MM.YYYY) gives that date; an empty cell gives
// empty text; anything else gives none.
std::optional<std::string> read_date(const xlsx::Cell& cell);

// Imports the rows of a sheet (first row: headings) into the business. Products are created
// as rows are read; each vendor-and-date group is then written as one paid purchase, in the
// order in which its pair first appeared. All of it is one transaction, each group under a
// savepoint of its own: a group that fails is listed in failed and leaves nothing of itself,
// the rest is committed at the end. Throws db::Error when the products cannot be read or
// created, when a failure ends the whole transaction or the commit fails: nothing is written.
Result import_sheet(std::int64_t business_id, const xlsx::Sheet& sheet, const Defaults& defaults,
                    BatchNumbers& batches, const Progress& progress = {});

// Writes the sample workbook (sheet "OpeningStock": headings and three example rows).
// Throws xlsx::XlsxError when the file cannot be written.
void write_sample(const std::string& path);

}  // namespace utils::opening_stock
