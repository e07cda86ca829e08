// XLSX spreadsheets: reading a sheet's cell values and writing simple workbooks.
//
// The reader opens the zip package itself (libzip) and streams the workbook, shared strings,
// styles and one worksheet through an XML pull parser (Qt), slice by slice, so its memory
// follows what the sheet holds rather than the size of its parts. Dates are number cells
// whose style has a date format; they come back as dates, with both the 1900 system (and its
// phantom 29 February 1900) and the 1904 system taken into account. The writer uses
// libxlsxwriter.
//
// Limits: the format's own 1,048,576 rows and 16,384 columns (A to XFD), and, far above any
// shop's sheet, MAX_PART_BYTES uncompressed bytes in any one part and MAX_CELLS cells with a
// value in the sheet read. A file beyond them is refused with XlsxError, never read in part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace utils::xlsx {

// Why a spreadsheet could not be read or written; what() is a sentence fit for the user.
class XlsxError : public std::runtime_error {
public:
    enum class Kind {
        NotSpreadsheet,  // not a zip package, or a zip without a workbook
        Damaged,         // a broken archive or unreadable workbook parts
        EmptySheet,      // the sheet holds no values at all
        NoSuchSheet,     // a sheet name that the workbook does not have
        WriteFailed,     // the writer could not build or save the file
        TooLarge,        // a part or the sheet is beyond the reader's limits
    };
    XlsxError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// One cell's value as the spreadsheet stores it.
struct Cell {
    enum class Type { Empty, Text, Number, Boolean, Date, Error };
    Type type = Type::Empty;
    // Text and Error: the text. Date: "YYYY-MM-DD", or "YYYY-MM-DD HH:MM:SS" when the value has
    // a time of day, or "HH:MM:SS" for a time-only format below one day.
    std::string text;
    // Number, Date (the serial number as stored; NaN for an ISO text date) and Boolean (0 or 1).
    double number = 0.0;

    bool is_empty() const { return type == Type::Empty; }
    // Text form: text as stored; numbers in their shortest form without a needless ".0"
    // (18, 150.5, 8901234567890); booleans "TRUE"/"FALSE"; dates as in `text`; empty "".
    std::string to_text() const;
    // Numeric form: numbers, booleans and date serials as stored; text that reads as a decimal
    // number (blanks around it allowed); nothing for empty cells, errors and other text.
    std::optional<double> to_number() const;
    // The calendar date of a date cell, or of text that starts with an ISO date
    // ("2026-02-05" or "2026-02-05T10:00" / "2026-02-05 10:00:00"); nothing otherwise.
    std::optional<std::string> date_iso() const;

    static Cell make_text(std::string s);
    static Cell make_number(double v);
};

inline constexpr std::int64_t MAX_ROWS = 1048576;
inline constexpr std::int64_t MAX_COLUMNS = 16384;
inline constexpr std::uint64_t MAX_PART_BYTES = 256ull << 20;
inline constexpr std::size_t MAX_CELLS = 1000000;

// One row of a sheet. Only the cells that hold a value are stored; the row reads as a dense
// run of cells from column A (index 0) to its last value, a column without a value reading as
// an empty cell.
class SheetRow {
public:
    using Entry = std::pair<std::size_t, Cell>;

    class const_iterator {
    public:
        using value_type = Cell;
        using difference_type = std::ptrdiff_t;
        using reference = const Cell&;
        using pointer = const Cell*;
        using iterator_category = std::forward_iterator_tag;
        const_iterator() = default;
        const_iterator(const SheetRow* row, std::size_t column) : row_(row), column_(column) {}
        const Cell& operator*() const { return (*row_)[column_]; }
        const Cell* operator->() const { return &(*row_)[column_]; }
        const_iterator& operator++() {
            ++column_;
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++column_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return column_ == o.column_; }

    private:
        const SheetRow* row_ = nullptr;
        std::size_t column_ = 0;
    };

    SheetRow() = default;
    // Cells from column A on, as a row read from a file would hold them (empty ones store nothing).
    SheetRow(std::initializer_list<Cell> cells) {
        std::size_t column = 0;
        for (const Cell& c : cells) set(column++, c);
    }

    // One past the last column that holds a value; 0 for a row without values.
    std::size_t size() const { return cells_.empty() ? 0 : cells_.back().first + 1; }
    bool empty() const { return cells_.empty(); }
    // The cell in that column; an empty cell for a column without a value (any column).
    const Cell& operator[](std::size_t column) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Stores a cell (an empty one removes the column's value).
    void set(std::size_t column, Cell cell);
    // Drops every value at or right of the column.
    void truncate(std::size_t columns);
    // The stored cells in column order.
    const std::vector<Entry>& entries() const { return cells_; }

private:
    std::vector<Entry> cells_;  // sorted by column
};

struct Sheet {
    std::string name;
    // Rows from the first row that holds a value (the heading row) down to the last one.
    // A row ends at its last value, so it may be shorter than the heading row, never longer:
    // values right of the heading row's last value are not kept. A blank row inside the sheet
    // is an empty row.
    std::vector<SheetRow> rows;
    // The sheet's own (1-based) number of rows[0].
    int first_row = 1;
};

// The sheet that was active when the file was saved. Throws XlsxError, including
// Kind::EmptySheet ("Excel file is empty.") when it holds no values.
Sheet read_active_sheet(const std::string& path);
// A sheet by its name; throws XlsxError (NoSuchSheet when absent, EmptySheet when empty).
Sheet read_sheet(const std::string& path, const std::string& name);
// The names of the workbook's sheets in tab order.
std::vector<std::string> sheet_names(const std::string& path);

// Writing.

// A date (and time) cell shown with the given number format.
struct DateCell {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0;
    double second = 0.0;
    std::string format = "yyyy-mm-dd";
};

using WriteValue = std::variant<std::monostate, std::string, double, bool, DateCell>;
using WriteRow = std::vector<WriteValue>;

struct SheetData {
    SheetData() = default;
    SheetData(std::string sheet_name, std::vector<WriteRow> sheet_rows)
        : name(std::move(sheet_name)), rows(std::move(sheet_rows)) {}

    std::string name;  // empty gives Sheet1, Sheet2, ...
    std::vector<WriteRow> rows;
    std::vector<double> column_widths;  // in characters, from column A; empty keeps the default
    bool bold_first_row = false;
};

struct WriteOptions {
    int active_sheet = 0;
    // Stream rows with inline strings instead of a shared-string table (for large sheets).
    bool inline_strings = false;
};

// Writes the sheets in order into a new file at path (replacing it). Throws XlsxError
// (WriteFailed) naming the reason: an invalid sheet name, an over-long text, a file that
// cannot be created.
void write_workbook(const std::string& path, const std::vector<SheetData>& sheets, const WriteOptions& options = {});

// Spreadsheet column letters for a 0-based index: 0 -> "A", 27 -> "AB".
std::string column_name(int index);

}  // namespace utils::xlsx
