// Spreadsheet reading and writing: files written by libxlsxwriter, files saved by a desktop
// spreadsheet program (tests/data/xlsx), and hand-built packages for the rarer cell forms.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/test_env.h"
#include "utils/xlsx.h"

namespace fs = std::filesystem;
using utils::xlsx::Cell;
using utils::xlsx::DateCell;
using utils::xlsx::SheetData;
using utils::xlsx::WriteOptions;
using utils::xlsx::XlsxError;
using Type = Cell::Type;
using Kind = XlsxError::Kind;

namespace {

// Returned as a string so that it can sit beside file() paths in the case tables and go straight
// to the reader.
std::string fixture(const std::string& name) { return test_support::test_data("xlsx/" + name).string(); }

// Builds a zip package from part name -> content; `level` 1 deflates large parts quickly.
void write_zip(const fs::path& path, const std::map<std::string, std::string>& parts, int level = 0) {
    // The ASSERT macros return from this function alone, so after a failure here the test is
    // marked as failed but its remaining lines still run.
    int err = 0;
    // ZIP_TRUNCATE drops the old entries when the path already exists. Tests that rewrite one name
    // in a loop, such as refs.xlsx, rely on this to start from an empty package.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, content] : parts) {
        // With 0 as its last argument libzip neither copies nor frees the buffer. The strings in
        // `parts` must therefore live until zip_close; a temporary map passed by a caller does, as
        // it lasts for the whole call.
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        ASSERT_NE(src, nullptr);
        // Once added, the source belongs to the archive and must not be freed here.
        const zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0);
        // Level 0 leaves libzip's default compression in place.
        if (level > 0) {
            ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                               static_cast<zip_uint32_t>(level)),
                      0);
        }
    }
    // The contents are read and the package is written at this point, so a write problem shows up
    // here and not at zip_file_add.
    ASSERT_EQ(zip_close(z), 0);
}

// The second declaration binds the prefix r, which the r:id attribute in the workbook part needs.
const char* NS = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A one-sheet package with the given sheetData body, styles body and workbookPr attributes.
std::map<std::string, std::string> package(const std::string& sheet_data, const std::string& styles = "",
                                           const std::string& workbook_pr = "",
                                           const std::string& shared_strings = "") {
    // The map is returned unwritten so that a test can replace or erase a part before write_zip,
    // as the broken XML and oversized part cases do. The arguments are pasted in as raw XML, so
    // the caller must escape them.
    std::map<std::string, std::string> p;
    // A stub without entries; the parts are tied together by the relationships below.
    p["[Content_Types].xml"] = "<?xml version=\"1.0\"?><Types/>";
    p["_rels/.rels"] =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // r:id="rId1" is looked up in xl/_rels/workbook.xml.rels, where it means the worksheet. The
    // rId1 in _rels/.rels is a separate id that leads to the workbook.
    p["xl/workbook.xml"] = std::string("<?xml version=\"1.0\"?><workbook ") + NS + "><workbookPr " + workbook_pr +
                           "/><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // The worksheet target is an absolute path, while the styles and shared strings targets below
    // are relative to xl/. Packages with those parts thus need both forms resolved.
    std::string rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"/xl/worksheets/data.xml\"/>";
    // An empty argument leaves out both the relationship and the part, giving a package without
    // styles instead of one with an empty style sheet.
    if (!styles.empty()) {
        rels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "styles\" Target=\"styles.xml\"/>";
        p["xl/styles.xml"] = std::string("<?xml version=\"1.0\"?><styleSheet ") + NS + ">" + styles + "</styleSheet>";
    }
    // The body is a run of <si> items. Their order matters, because a cell with t="s" refers to an
    // item by its position, counted from 0.
    if (!shared_strings.empty()) {
        rels += "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        p["xl/sharedStrings.xml"] = std::string("<?xml version=\"1.0\"?><sst ") + NS + ">" + shared_strings + "</sst>";
    }
    // Written last because the two optional blocks above may still have added relationships.
    p["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    p["xl/worksheets/data.xml"] =
        std::string("<?xml version=\"1.0\"?><worksheet ") + NS + "><sheetData>" + sheet_data + "</sheetData></worksheet>";
    return p;
}

// Googletest builds a new fixture object for each test, so dir_ is not shared and the same file
// names can be used in several tests.
class XlsxTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return (dir_.path() / name).string(); }
    // Writes to one fixed name, so a second call within a test replaces the earlier package. The
    // Sheet is returned by value and can be compared after that.
    utils::xlsx::Sheet read_built(const std::map<std::string, std::string>& parts) {
        const auto path = file("built.xlsx");
        write_zip(path, parts);
        return utils::xlsx::read_active_sheet(path);
    }
    test_support::TempDir dir_;
};

// Turns an expected exception into a value that EXPECT_EQ can compare. Exceptions of other types
// pass through and fail the test in googletest itself.
Kind error_kind(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const XlsxError& e) {
        // Copied into the caller's string because the pointer from what() does not outlive the
        // exception.
        if (message) *message = e.what();
        return e.kind();
    }
    // The failure is recorded before the return, so a call that does not throw fails the test even
    // when the expected kind is WriteFailed, the value returned below to satisfy the signature.
    ADD_FAILURE() << "no XlsxError thrown";
    return Kind::WriteFailed;
}

}  // namespace

TEST_F(XlsxTest, WrittenWorkbookReadsBackWithTypesNamesAndActiveSheet) {
    // The same workbook is written with both ways of storing text and must read back alike.
    for (const bool inline_strings : {false, true}) {
        SCOPED_TRACE(inline_strings ? "inline strings" : "shared strings");
        const auto path = file(inline_strings ? "inline.xlsx" : "shared.xlsx");
        SheetData first{"Summary", {{std::string("Caption"), std::string("Value")}, {std::string("Total"), 1250.5}}};
        SheetData second;
        second.name = "Purchase-wise GST";
        second.bold_first_row = true;
        second.column_widths = {8, 30};
        // The rows cover an empty cell between filled ones, a row with no cells, rows shorter than
        // the heading row and text outside ASCII.
        second.rows = {
            {std::string("ID"), std::string("Vendor"), std::string("Paid"), std::string("Date")},
            {1.0, std::string("Acme Traders"), true, DateCell{2024, 3, 31}},
            {2.0, {}, false, DateCell{2024, 3, 31, 12, 0, 0, "dd/mm/yyyy hh:mm"}},
            {},
            {3.0, std::string("Short row")},
            {std::string("₹ 1,00,000 नमस्ते")},
        };
        // The 1 is the position of the active sheet counted from 0, so read_active_sheet below
        // must return the second sheet.
        utils::xlsx::write_workbook(path, {first, second}, WriteOptions{1, inline_strings});

        EXPECT_EQ(utils::xlsx::sheet_names(path), (std::vector<std::string>{"Summary", "Purchase-wise GST"}));
        const auto sheet = utils::xlsx::read_active_sheet(path);
        EXPECT_EQ(sheet.name, "Purchase-wise GST");
        // Five data rows and the heading. The row without cells keeps its place, so the rows after
        // it do not move up.
        ASSERT_EQ(sheet.rows.size(), 6u);
        ASSERT_EQ(sheet.rows[0].size(), 4u);
        EXPECT_EQ(sheet.rows[0][1].to_text(), "Vendor");
        const auto& r1 = sheet.rows[1];
        EXPECT_EQ(r1[0].type, Type::Number);
        EXPECT_EQ(r1[0].to_text(), "1");
        EXPECT_EQ(r1[1].to_text(), "Acme Traders");
        EXPECT_EQ(r1[2].type, Type::Boolean);
        // to_number gives an optional. Comparing it whole makes a missing number fail the check
        // without being dereferenced.
        EXPECT_EQ(r1[2].to_number(), 1.0);
        EXPECT_EQ(r1[3].type, Type::Date);
        EXPECT_EQ(r1[3].text, "2024-03-31");
        // 1970-01-01 is serial 25569 and 2024-03-31 is 19813 days later, which gives 45382.
        EXPECT_DOUBLE_EQ(r1[3].number, 45382.0);
        const auto& r2 = sheet.rows[2];
        EXPECT_TRUE(r2[1].is_empty());
        EXPECT_EQ(r2[2].to_text(), "FALSE");
        // The time appears in the text because this cell has one, whereas the date in the row
        // above reads back without "00:00:00". date_iso drops the time part.
        EXPECT_EQ(r2[3].text, "2024-03-31 12:00:00");
        EXPECT_EQ(r2[3].date_iso(), "2024-03-31");
        EXPECT_TRUE(sheet.rows[3].empty());
        EXPECT_EQ(sheet.rows[4].size(), 2u);
        EXPECT_EQ(sheet.rows[5][0].text, "₹ 1,00,000 नमस्ते");

        const auto summary = utils::xlsx::read_sheet(path, "Summary");
        ASSERT_EQ(summary.rows.size(), 2u);
        EXPECT_DOUBLE_EQ(*summary.rows[1][1].to_number(), 1250.5);
        EXPECT_EQ(summary.rows[1][1].to_text(), "1250.5");
    }
}

TEST_F(XlsxTest, FirstSheetIsActiveUnlessAnotherIsChosen) {
    const auto path = file("two.xlsx");
    utils::xlsx::write_workbook(path, {SheetData{"A", {{std::string("first")}}}, SheetData{"B", {{std::string("second")}}}});
    EXPECT_EQ(utils::xlsx::read_active_sheet(path).rows[0][0].text, "first");
    // A name that is not in the workbook is an error of its own kind, not an empty sheet.
    EXPECT_EQ(error_kind([&] { utils::xlsx::read_sheet(path, "C"); }), Kind::NoSuchSheet);
}

TEST_F(XlsxTest, WriterDatesFollowThe1900SystemWithItsPhantomLeapDay) {
    const auto path = file("dates.xlsx");
    // The 1900 system gives serial 60 to 29 February 1900, a day that did not exist. So 28
    // February is 59 and 1 March is 61, and later serials are one higher than a true count of
    // days. An hour of 12 adds half a day, 45382.5.
    const std::vector<std::pair<DateCell, double>> cases = {
        {{1900, 1, 1}, 1},        {{1900, 2, 28}, 59},          {{1900, 3, 1}, 61},
        {{1970, 1, 1}, 25569},    {{2024, 3, 31}, 45382},       {{2024, 3, 31, 12}, 45382.5},
    };
    SheetData sd{"Dates", {}};
    // One date per row, so that sheet.rows[i] answers to cases[i] below.
    for (const auto& [d, serial] : cases) sd.rows.push_back({d});
    utils::xlsx::write_workbook(path, {sd});
    const auto sheet = utils::xlsx::read_active_sheet(path);
    ASSERT_EQ(sheet.rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [d, serial] = cases[i];
        const auto& cell = sheet.rows[i][0];
        EXPECT_EQ(cell.type, Type::Date) << i;
        EXPECT_DOUBLE_EQ(cell.number, serial) << i;
        // Built from year, month and day alone, since date_iso must leave out the hour of the last
        // case.
        char want[32];
        std::snprintf(want, sizeof want, "%04d-%02d-%02d", d.year, d.month, d.day);
        EXPECT_EQ(cell.date_iso(), std::string(want)) << i;
    }
}

TEST_F(XlsxTest, SerialNumbersMapToDatesInBothDateSystems) {
    // A cell's s attribute is a position in cellXfs, not a format id. Style 1 leads to the
    // built-in date format 14 and style 2 to the custom format 164, which also shows the time.
    const std::string styles =
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs>";
    // Serial 60 has no real day in the 1900 system and reads as 28 February, the same as 59. From
    // 61 on, the 1904 system gives a date 1462 days later for the same serial, so 45382 moves from
    // 2024-03-31 to 2028-04-01. The fraction .4270833333 is 36899.999997 seconds, so it has to be
    // rounded; cutting it off would give 10:14:59.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
        // serial, style, 1900 text, 1904 text
        {"0", "1", "1899-12-31", "1904-01-01"},
        {"1", "1", "1900-01-01", "1904-01-02"},
        {"59", "1", "1900-02-28", "1904-02-29"},
        {"60", "1", "1900-02-28", "1904-03-01"},
        {"61", "1", "1900-03-01", "1904-03-02"},
        {"45382", "1", "2024-03-31", "2028-04-01"},
        {"43920.5", "2", "2020-03-30 12:00:00", "2024-03-31 12:00:00"},
        {"46568.4270833333", "2", "2027-06-30 10:15:00", "2031-07-01 10:15:00"},
    };
    std::string data;
    for (size_t i = 0; i < cases.size(); ++i)
        data += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" s=\"" +
                std::get<1>(cases[i]) + "\"><v>" + std::get<0>(cases[i]) + "</v></c></row>";
    // The cells stay the same and just the workbook flag changes. The two passes also cover both
    // spellings of a boolean attribute, "1" and "false".
    for (const bool d1904 : {false, true}) {
        SCOPED_TRACE(d1904 ? "1904" : "1900");
        const auto sheet = read_built(package(data, styles, d1904 ? "date1904=\"1\"" : "date1904=\"false\""));
        ASSERT_EQ(sheet.rows.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(sheet.rows[i][0].type, Type::Date) << i;
            EXPECT_EQ(sheet.rows[i][0].text, d1904 ? std::get<3>(cases[i]) : std::get<2>(cases[i])) << i;
        }
    }
}

TEST_F(XlsxTest, NumberFormatsAreClassifiedByTheirFirstSection) {
    // The cells all hold 45382, so the format code alone decides between a number and a date. A
    // cell that stays a number gives its plain value as text, without the format applied.
    const std::vector<std::tuple<std::string, Type, std::string>> cases = {
        {"General", Type::Number, "45382"},
        {"#,##0.00", Type::Number, "45382"},
        {"0.00\" days\"", Type::Number, "45382"},           // letters in quotes do not count
        {"\\d\\a\\y 0", Type::Number, "45382"},             // escaped letters do not count
        {"[h]:mm:ss", Type::Number, "45382"},               // a duration stays a number
        {"[Red]0.00", Type::Number, "45382"},               // colour group
        {"0;[Red]-0;\"zero\";@dd", Type::Number, "45382"},  // only the first section counts
        {"yyyy\\-mm\\-dd", Type::Date, "2024-03-31"},
        {"[$-409]mmmm d, yyyy", Type::Date, "2024-03-31"},
        {"mmm-yy", Type::Date, "2024-03-31"},
    };
    // The style list starts with a General entry at position 0, so case i uses style i + 1 below.
    std::string nf, xf = "<xf numFmtId=\"0\"/>", data;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string code = std::get<0>(cases[i]);
        std::string esc;
        // The code goes into a double-quoted XML attribute, where a bare quote would end the value
        // early. The codes in this table hold no other character that needs escaping.
        for (char c : code) esc += c == '"' ? std::string("&quot;") : std::string(1, c);
        // Built-in formats use the lower ids, and custom ones start at 164.
        nf += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" + esc + "\"/>";
        xf += "<xf numFmtId=\"" + std::to_string(164 + i) + "\"/>";
        data += "<row><c s=\"" + std::to_string(i + 1) + "\"><v>45382</v></c></row>";
    }
    const auto sheet = read_built(package(data, "<numFmts>" + nf + "</numFmts><cellXfs>" + xf + "</cellXfs>"));
    ASSERT_EQ(sheet.rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(sheet.rows[i][0].type, std::get<1>(cases[i])) << std::get<0>(cases[i]);
        EXPECT_EQ(sheet.rows[i][0].to_text(), std::get<2>(cases[i])) << std::get<0>(cases[i]);
    }
}

TEST_F(XlsxTest, TimeOnlyFormatsGiveTheTimeOfDay) {
    // Formats 20 and 18 are built-in time formats, with a 24-hour and a 12-hour clock. Both must
    // give the same 24-hour text: 0.75 of a day is 18:00:00.
    const auto sheet = read_built(package("<row><c s=\"1\"><v>0.4270833333</v></c><c s=\"2\"><v>0.75</v></c></row>",
                                          "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"20\"/><xf numFmtId=\"18\"/></cellXfs>"));
    EXPECT_EQ(sheet.rows[0][0].text, "10:15:00");
    EXPECT_EQ(sheet.rows[0][1].text, "18:00:00");
    // A serial below 1 with a time format stands for no particular day, so there is no date to
    // return.
    EXPECT_EQ(sheet.rows[0][0].date_iso(), std::nullopt);
}

TEST_F(XlsxTest, RarerCellFormsAreRead) {
    // Item 0 keeps its outer spaces. Item 1 joins its formatted runs and leaves out the phonetic
    // text in rPh. Item 2 holds the _xHHHH_ escape for a carriage return.
    const std::string sst =
        "<si><t xml:space=\"preserve\">  padded  </t></si>"
        "<si><r><t>Rich </t></r><r><rPr><b/></rPr><t>text</t></r><rPh><t>ignored</t></rPh></si>"
        "<si><t>Line_x000D_Break</t></si>";
    const std::string data =
        // Cells without references fill from column A; the second row has no row number.
        "<row r=\"2\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c>"
        "<c t=\"inlineStr\"><is><t>fourth</t></is></c><c t=\"inlineStr\"><is><t>fifth</t></is></c></row>"
        "<row><c t=\"inlineStr\"><is><t>inline</t></is></c><c t=\"str\"><f>A1&amp;\"x\"</f><v>cached</v></c>"
        "<c t=\"e\"><v>#DIV/0!</v></c><c t=\"d\"><v>2026-02-05T00:00:00</v></c><c t=\"b\"><v>1</v></c></row>"
        // Gaps between referenced cells are empty cells; styled blanks do not lengthen the row.
        "<row r=\"4\"><c r=\"B4\"><v>-1.5E3</v></c><c r=\"D4\"><v>7</v></c><c r=\"F4\" s=\"0\"/></row>"
        "<row r=\"6\"><c r=\"A6\" s=\"0\"/></row>"
        "<row r=\"7\"><c r=\"C7\" t=\"d\"><v>2026-02-05T10:30:00</v></c></row>";
    const auto sheet = read_built(package(data, "", "", sst));
    ASSERT_EQ(sheet.rows.size(), 6u);  // rows 2..7; row 1 before the first value is left out
    // first_row is the spreadsheet number of rows[0], counted from 1, so rows[k] is row first_row
    // + k. The row without a number follows row 2 and becomes row 3.
    EXPECT_EQ(sheet.first_row, 2);
    EXPECT_EQ(sheet.rows[0][0].text, "  padded  ");
    EXPECT_EQ(sheet.rows[0][1].text, "Rich text");
    EXPECT_EQ(sheet.rows[0][2].text, "Line\rBreak");
    EXPECT_EQ(sheet.rows[0].size(), 5u);  // the heading row: later rows keep five columns at most
    const auto& r = sheet.rows[1];
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].text, "inline");
    EXPECT_EQ(r[1].type, Type::Text);
    // The formula is passed over and the stored result is read.
    EXPECT_EQ(r[1].text, "cached");
    EXPECT_EQ(r[2].type, Type::Error);
    EXPECT_EQ(r[2].to_number(), std::nullopt);
    EXPECT_EQ(r[3].type, Type::Date);
    // A time of midnight is left out of the text, while the 10:30 in row 7 is kept.
    EXPECT_EQ(r[3].text, "2026-02-05");
    EXPECT_EQ(r[4].type, Type::Boolean);
    // Row 4 has cells in B, D and F. F4 is a styled blank, so the row ends at D with four cells,
    // and A and C are there as empty ones.
    ASSERT_EQ(sheet.rows[2].size(), 4u);
    EXPECT_TRUE(sheet.rows[2][0].is_empty());
    EXPECT_DOUBLE_EQ(*sheet.rows[2][1].to_number(), -1500);
    EXPECT_TRUE(sheet.rows[2][2].is_empty());
    EXPECT_EQ(sheet.rows[2][3].to_text(), "7");
    EXPECT_TRUE(sheet.rows[3].empty());  // row 5, absent
    EXPECT_TRUE(sheet.rows[4].empty());  // row 6, a styled blank only
    EXPECT_EQ(sheet.rows[5][2].text, "2026-02-05 10:30:00");
}

TEST_F(XlsxTest, ProductFixtureSavedByASpreadsheetProgram) {
    const auto sheet = utils::xlsx::read_active_sheet(fixture("products_mixed_headings.xlsx"));
    EXPECT_EQ(sheet.name, "Catalogue");
    ASSERT_EQ(sheet.rows.size(), 6u);
    std::vector<std::string> heads;
    for (const auto& c : sheet.rows[0]) heads.push_back(c.to_text());
    // Headings come back as typed, with their case and outer spaces. Matching " gst % " to a known
    // column is left to the caller.
    EXPECT_EQ(heads, (std::vector<std::string>{"Unit", "ITEM", "Selling Price", " gst % ", "Has Expiry", "Barcode",
                                               "Type", "Description"}));
    // The rows differ in length because empty cells at the end are not kept, while those between
    // filled cells are. The USB Cable row has seven cells, with an empty barcode inside it.
    const std::vector<std::vector<std::string>> want = {
        {"Strip", "Paracetamol 500mg", "18", "5", "1", "PRD-001", "PRODUCT", "Pain relief"},
        {"Piece", "USB Cable", "150.5", "18", "0", "", "product"},
        {"", "", "10", "5", "1"},
        {"Hour", "Consultation", "500", "18", "", "", "SERVICE", "Per hour"},
        {"Kg", "Basmati Rice  ", "92.75", "0", "1", "8901234567890"},
    };
    // `want` begins below the heading, so want[r] is compared with sheet.rows[r + 1], which is row
    // r + 2 in the spreadsheet.
    for (size_t r = 0; r < want.size(); ++r) {
        const auto& row = sheet.rows[r + 1];
        // Must stop the test on a mismatch, as the loop below uses the row's length to index
        // want[r].
        ASSERT_EQ(row.size(), want[r].size()) << "row " << r + 2;
        for (size_t c = 0; c < row.size(); ++c) EXPECT_EQ(row[c].to_text(), want[r][c]) << "row " << r + 2 << " col " << c;
    }
    EXPECT_EQ(sheet.rows[2][2].type, Type::Number);
    EXPECT_DOUBLE_EQ(*sheet.rows[2][2].to_number(), 150.5);
    EXPECT_EQ(sheet.rows[5][5].type, Type::Text);  // the long code was typed as text
}

TEST_F(XlsxTest, OpeningStockFixtureReadsTheActiveSecondSheetWithDates) {
    const auto path = fixture("opening_stock_two_sheets.xlsx");
    EXPECT_EQ(utils::xlsx::sheet_names(path), (std::vector<std::string>{"Notes", "Stock"}));
    // The active sheet is the one stored in the file, and here that is not the first.
    const auto sheet = utils::xlsx::read_active_sheet(path);
    EXPECT_EQ(sheet.name, "Stock");
    ASSERT_EQ(sheet.rows.size(), 7u);
    EXPECT_EQ(sheet.rows[0][0].text, "Product");
    EXPECT_EQ(sheet.rows[0][10].text, "Unit");
    const auto& amox = sheet.rows[1];
    EXPECT_EQ(amox[4].type, Type::Date);
    // The expiry column holds both a plain date and, in the next row, a date with a time. date_iso
    // brings both to the same form.
    EXPECT_EQ(amox[4].text, "2027-03-31");
    EXPECT_EQ(amox[8].date_iso(), "2026-02-05");
    EXPECT_EQ(amox[5].text, "AMX-7");
    const auto& vitc = sheet.rows[2];
    EXPECT_EQ(vitc[4].text, "2027-06-30 10:15:00");
    EXPECT_EQ(vitc[4].date_iso(), "2027-06-30");
    EXPECT_TRUE(vitc[5].is_empty());
    EXPECT_EQ(vitc[9].text, "yes");
    const auto& bottle = sheet.rows[3];
    EXPECT_EQ(bottle[8].type, Type::Text);
    // A date typed as text stays text in its own form. date_iso does not try to work out which of
    // 05 and 02 is the month and returns nothing.
    EXPECT_EQ(bottle[8].text, "05/02/2026");
    EXPECT_EQ(bottle[8].date_iso(), std::nullopt);
    EXPECT_TRUE(sheet.rows[4][4].is_empty());  // Green Tea: no expiry
    const auto& nameless = sheet.rows[5];
    ASSERT_EQ(nameless.size(), 4u);  // shorter than the header row
    EXPECT_TRUE(nameless[0].is_empty());
    EXPECT_EQ(nameless[3].to_text(), "2");

    const auto notes = utils::xlsx::read_sheet(path, "Notes");
    EXPECT_FALSE(notes.rows.empty());
}

TEST_F(XlsxTest, UnreadableFilesGiveClearErrors) {
    // A sound zip archive without a workbook, so the expected kind is NotSpreadsheet and not
    // Damaged.
    write_zip(file("no_workbook.xlsx"), {{"readme.txt", "hello"}});
    auto broken_xml = package("<row><c><v>1</v></c></row>");
    // The elements are left open, so the XML ends too early.
    broken_xml["xl/worksheets/data.xml"] = "<worksheet><sheetData><row>";
    write_zip(file("broken_xml.xlsx"), broken_xml);
    // The cell asks for shared string 3 while the list has one item, number 0.
    write_zip(file("bad_index.xlsx"), package("<row><c t=\"s\"><v>3</v></c></row>", "", "", "<si><t>only</t></si>"));
    // A cell with a style but no value does not count as content, so this sheet is reported as
    // empty.
    write_zip(file("blank_cells.xlsx"), package("<row r=\"1\"><c r=\"A1\" s=\"0\"/></row>"));

    // The texts are fragments searched for in the message, so its wording may change around them.
    // missing.xlsx is not created at all.
    const std::vector<std::tuple<std::string, Kind, std::string>> cases = {
        {fixture("not_a_spreadsheet.xlsx"), Kind::NotSpreadsheet, "not an Excel"},
        {fixture("truncated.xlsx"), Kind::Damaged, "damaged"},
        {fixture("empty_sheet.xlsx"), Kind::EmptySheet, "Excel file is empty."},
        {file("missing.xlsx"), Kind::NotSpreadsheet, "Cannot open"},
        {file("no_workbook.xlsx"), Kind::NotSpreadsheet, "no workbook"},
        {file("broken_xml.xlsx"), Kind::Damaged, "damaged"},
        {file("bad_index.xlsx"), Kind::Damaged, "damaged"},
        {file("blank_cells.xlsx"), Kind::EmptySheet, "Excel file is empty."},
    };
    for (const auto& [path, kind, text] : cases) {
        // Declared inside the loop so that text from an earlier case cannot satisfy the search in
        // a later one.
        std::string message;
        EXPECT_EQ(error_kind([&] { utils::xlsx::read_active_sheet(path); }, &message), kind) << path;
        EXPECT_NE(message.find(text), std::string::npos) << path << ": " << message;
        // Shown in message boxes, which cut at the first colon.
        EXPECT_EQ(message.find(':'), std::string::npos) << message;
    }
}

TEST_F(XlsxTest, WriterRefusesBadInputAndLeavesNoFile) {
    std::string message;
    // Excel does not allow square brackets in sheet names. The message must repeat the name so
    // that the user can tell which sheet was refused.
    const auto bad_name = file("bad_name.xlsx");
    EXPECT_EQ(error_kind([&] { utils::xlsx::write_workbook(bad_name, {SheetData{"Bad[name]", {}}}); }, &message),
              Kind::WriteFailed);
    EXPECT_NE(message.find("Bad[name]"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(bad_name));

    // 40000 characters are more than the 32,767 that one cell can hold. The message names the
    // cell, A1.
    const auto long_text = file("long_text.xlsx");
    EXPECT_EQ(error_kind([&] {
                  utils::xlsx::write_workbook(long_text, {SheetData{"S", {{std::string(40000, 'x')}}}});
              }, &message),
              Kind::WriteFailed);
    EXPECT_NE(message.find("A1"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(long_text));

    EXPECT_EQ(error_kind([&] {
                  // The parent folder does not exist and the writer is not expected to create it.
                  utils::xlsx::write_workbook(file("no/such/folder/x.xlsx"), {SheetData{"S", {{1.0}}}});
              }),
              Kind::WriteFailed);
}

TEST(XlsxCell, TextNumberAndDateForms) {
    // Sets the fields directly, giving a date cell both its text and its serial. to_number must
    // then return the serial, and date_iso the date part of the text.
    auto date = [](const std::string& text, double serial) {
        Cell c;
        c.type = Type::Date;
        c.text = text;
        c.number = serial;
        return c;
    };
    Cell boolean;
    boolean.type = Type::Boolean;
    boolean.number = 1;
    // The columns are the cell, its text, its number and its date. Text is read as a number after
    // outer spaces are dropped, but to_text keeps them. Grouping commas, "inf" and hexadecimal
    // give no number, though strtod would take the last two. A date needs a real day, so
    // 2026-02-30 gives none, and nothing may follow it except a time.
    const std::vector<std::tuple<Cell, std::string, std::optional<double>, std::optional<std::string>>> cases = {
        {Cell{}, "", std::nullopt, std::nullopt},
        {Cell::make_number(18), "18", 18, std::nullopt},
        {Cell::make_number(150.5), "150.5", 150.5, std::nullopt},
        {Cell::make_number(-0.1), "-0.1", -0.1, std::nullopt},
        {Cell::make_number(8901234567890), "8901234567890", 8901234567890.0, std::nullopt},
        {Cell::make_number(1e20), "1e+20", 1e20, std::nullopt},
        {boolean, "TRUE", 1, std::nullopt},
        {Cell::make_text(" 12.5 "), " 12.5 ", 12.5, std::nullopt},
        {Cell::make_text("1e3"), "1e3", 1000, std::nullopt},
        {Cell::make_text("abc"), "abc", std::nullopt, std::nullopt},
        {Cell::make_text("1,250.00"), "1,250.00", std::nullopt, std::nullopt},
        {Cell::make_text("inf"), "inf", std::nullopt, std::nullopt},
        {Cell::make_text("0x1A"), "0x1A", std::nullopt, std::nullopt},
        {Cell::make_text(" 2026-02-05 "), " 2026-02-05 ", std::nullopt, "2026-02-05"},
        {Cell::make_text("2026-02-05T10:00:00"), "2026-02-05T10:00:00", std::nullopt, "2026-02-05"},
        {Cell::make_text("2026-02-30"), "2026-02-30", std::nullopt, std::nullopt},
        {Cell::make_text("2026-02-05x"), "2026-02-05x", std::nullopt, std::nullopt},
        {date("2027-06-30 10:15:00", 46568.4270833333), "2027-06-30 10:15:00", 46568.4270833333, "2027-06-30"},
    };
    for (const auto& [cell, text, number, iso] : cases) {
        EXPECT_EQ(cell.to_text(), text) << text;
        // Compared exactly, with no tolerance, and an empty optional equals just another empty
        // one.
        EXPECT_EQ(cell.to_number(), number) << text;
        EXPECT_EQ(cell.date_iso(), iso) << text;
    }
}

TEST(XlsxCell, ColumnNames) {
    // Column names have no zero digit, so AA follows Z directly. One and two letters give 26 + 26
    // * 26 = 702 names, positions 0 to 701, which makes ZZ the last of them and 702 AAA. XFD at
    // 16383 is the last column of the format.
    const std::vector<std::pair<int, std::string>> cases = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"},
                                                            {702, "AAA"}, {16383, "XFD"}};
    for (const auto& [i, name] : cases) EXPECT_EQ(utils::xlsx::column_name(i), name) << i;
}

// ---- Hostile and damaged files: the reader's limits ---------------------------------------------

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;  // the sanitizer's shadow memory and quarantine swamp the figure
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for this feature is nested, not joined with &&, because a preprocessor without
// __has_feature could not parse the call.
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif
#else
constexpr bool kMeasuresMemory = true;
#endif

// A line such as "VmHWM:   12345 kB" of /proc/self/status, in kB; -1 when absent.
long status_kb(const char* key) {
    // Where /proc does not exist the stream fails to open, the first getline fails and the result
    // is -1.
    std::ifstream in("/proc/self/status");
    std::string line;
    // The key includes its colon. The text after it is padding, digits and " kB"; stol skips the
    // padding and stops at the unit.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key) + 1));
    return -1;
}

// How far the resident memory rose above its starting size while `f` ran, in MB; none where
// the peak cannot be reset and read (or under the address sanitizer).
std::optional<double> peak_growth_mb(const std::function<void()>& f) {
    bool reset = false;
    if (kMeasuresMemory) {
        std::ofstream clear("/proc/self/clear_refs");
        // The flush sends the write to the kernel at once, so `reset` shows whether it was
        // accepted, and the peak is cleared before f runs.
        reset = static_cast<bool>(clear << "5" << std::flush);  // 5: reset the peak to the current size
    }
    // Read after the reset and before f. VmHWM holds the highest resident size since the reset, so
    // memory that f frees again still counts towards the growth.
    const long start = status_kb("VmRSS:");
    // Runs even when nothing can be measured, so the sheet that a caller fills inside f is there
    // for its other checks.
    f();
    const long peak = status_kb("VmHWM:");
    if (!reset || start < 0 || peak < 0) return std::nullopt;
    return (peak - start) / 1024.0;
}

// An inline text cell; without a reference when ref is empty.
std::string inline_cell(const std::string& ref, const std::string& text) {
    // The text goes in unescaped and must not contain characters that are special in XML.
    return "<c" + (ref.empty() ? std::string() : " r=\"" + ref + "\"") + " t=\"inlineStr\"><is><t>" + text +
           "</t></is></c>";
}

}  // namespace

TEST_F(XlsxTest, RowAndColumnReferencesBeyondTheFormatAreRefused) {
    // A valid first row, so that the error can come just from the rows under test.
    const std::string head = "<row r=\"1\">" + inline_cell("A1", "Name") + "</row>";
    // The format ends at row 1048576 and column XFD, and several cases lie one step beyond: row
    // 1048577, XFE2 and A1048577. 2147483648 is 2^31, one more than a signed 32-bit integer holds.
    // In the last case the cell without a reference follows XFD2 and would need a column after the
    // last. The second item is the text the message must quote.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // A row number past a 32-bit integer, followed by a row without a number.
        {"<row r=\"2147483648\">" + inline_cell("A2147483648", "x") + "</row><row>" + inline_cell("", "y") + "</row>",
         "row number 2147483648"},
        {"<row r=\"1048577\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>", "row number 1048577"},
        {"<row r=\"0\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>", "row number 0"},
        {"<row r=\"-3\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>", "row number -3"},
        {"<row r=\"99999999999999999999999\"><c><v>1</v></c></row>", "row number 99999999999999999999999"},
        {"<row r=\"2\">" + inline_cell("XFE2", "x") + "</row>", "XFE2"},
        {"<row r=\"2\">" + inline_cell("A1048577", "x") + "</row>", "A1048577"},
        {"<row r=\"2\">" + inline_cell("A99999999999999999999", "x") + "</row>", "A99999999999999999999"},
        {"<row r=\"2\">" + inline_cell("AAAA2", "x") + "</row>", "AAAA2"},
        {"<row r=\"2\"><c r=\"XFD2\"><v>1</v></c><c><v>2</v></c></row>", "beyond the last column"},
    };
    for (const auto& [rows, names] : cases) {
        write_zip(file("refs.xlsx"), package(head + rows));
        std::string message;
        // A reference out of range fails the whole read; the row is not skipped or moved.
        EXPECT_EQ(error_kind([&] { utils::xlsx::read_active_sheet(file("refs.xlsx")); }, &message), Kind::Damaged)
            << rows;
        EXPECT_NE(message.find(names), std::string::npos) << message;
        EXPECT_EQ(message.find(':'), std::string::npos) << message;
    }
    // The last row and column themselves are read.
    const auto sheet = read_built(package("<row r=\"1\">" + inline_cell("A1", "Name") + inline_cell("XFD1", "Far") +
                                          "</row><row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c></row>"));
    // Rows 2 to 1048575 are absent from the XML but still count, as empty rows. The heading in
    // XFD1 is what lets the value in the last column of the last row be kept.
    ASSERT_EQ(sheet.rows.size(), 1048576u);
    EXPECT_EQ(sheet.rows[0].size(), 16384u);
    EXPECT_EQ(sheet.rows[0][16383].text, "Far");
    EXPECT_EQ(sheet.rows.back()[16383].to_text(), "7");
    EXPECT_TRUE(sheet.rows.back()[0].is_empty());
}

TEST_F(XlsxTest, FarColumnsStaySparseAndStopAtTheHeadingRow) {
    // One cell in column XFD on 3,000 rows: rows are not filled out to their last column, and
    // values right of the heading row's last one are not kept.
    std::string data = "<row r=\"1\">" + inline_cell("A1", "Name") + inline_cell("B1", "Qty") + "</row>";
    // Filled out to column XFD, these 3000 rows would need 3000 * 16384, about 49 million cells.
    // Two cells a row are kept.
    for (int r = 2; r <= 3001; ++r) {
        const std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\">" + inline_cell("A" + n, "Item " + n) + "<c r=\"B" + n + "\"><v>" + n +
                "</v></c><c r=\"XFD" + n + "\"><v>1</v></c></row>";
    }
    write_zip(file("far.xlsx"), package(data));
    utils::xlsx::Sheet sheet;
    const auto growth = peak_growth_mb([&] { sheet = utils::xlsx::read_active_sheet(file("far.xlsx")); });
    ASSERT_EQ(sheet.rows.size(), 3001u);
    for (const auto& row : sheet.rows) EXPECT_EQ(row.size(), 2u);
    // The sheet starts at row 1, so rows[3000] is row 3001.
    EXPECT_EQ(sheet.rows[3000][0].text, "Item 3001");
    EXPECT_EQ(sheet.rows[3000][1].to_text(), "3001");
    // Indexing a row past its last cell gives an empty cell, so code that looks up a column need
    // not check the length of a short row first.
    EXPECT_TRUE(sheet.rows[3000][16383].is_empty());
    // The limit is checked just where memory could be measured; the checks on the contents above
    // run everywhere.
    if (growth) {
        EXPECT_LT(*growth, 50.0);
    }

    // A heading far to the right keeps its column, and the rows stay sparse.
    data = "<row r=\"1\">" + inline_cell("A1", "Name") + inline_cell("XFD1", "Note") + "</row>";
    for (int r = 2; r <= 3001; ++r) {
        const std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\">" + inline_cell("A" + n, "Item") + inline_cell("XFD" + n, "n" + n) + "</row>";
    }
    write_zip(file("far_heading.xlsx"), package(data));
    const auto wide_growth = peak_growth_mb([&] { sheet = utils::xlsx::read_active_sheet(file("far_heading.xlsx")); });
    ASSERT_EQ(sheet.rows.size(), 3001u);
    // The length follows the last filled column, XFD, although two cells hold values. rows[5] is
    // row 6, hence "n6".
    EXPECT_EQ(sheet.rows[5].size(), 16384u);
    EXPECT_EQ(sheet.rows[5][16383].text, "n6");
    std::size_t cells = 0;
    for (const auto& c : sheet.rows[5]) cells += c.is_empty() ? 0 : 1;
    EXPECT_EQ(cells, 2u);
    if (wide_growth) {
        EXPECT_LT(*wide_growth, 50.0);
    }
}

TEST_F(XlsxTest, ManyBlankCellsAndSharedStringsStayWellUnderTheirFileSize) {
    // 10^6 styled blank cells.
    std::string data = "<row r=\"1\">" + inline_cell("A1", "Name") + "</row>";
    // 1000 rows of 1000 cells, with a style and a reference but no value. They are more XML than
    // data, and the memory limit below would show it if they were stored.
    for (int r = 2; r <= 1001; ++r) {
        data += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 1000; ++c)
            data += "<c r=\"" + utils::xlsx::column_name(c) + std::to_string(r) + "\" s=\"1\"/>";
        data += "</row>";
    }
    const std::string styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"4\"/></cellXfs>";
    write_zip(file("blanks.xlsx"), package(data, styles), 1);
    data = {};
    utils::xlsx::Sheet sheet;
    auto growth = peak_growth_mb([&] { sheet = utils::xlsx::read_active_sheet(file("blanks.xlsx")); });
    // Blank cells do not create rows, so the heading is all that remains.
    ASSERT_EQ(sheet.rows.size(), 1u);
    if (growth) {
        EXPECT_LT(*growth, 100.0);
    }

    // 2 * 10^6 shared strings, two of them used.
    std::string sst;
    // An item takes at most 28 characters, 56 million for the whole list, so the 62,914,560 bytes
    // reserved here are enough without growing the string.
    sst.reserve(60u << 20);
    for (int i = 0; i < 2000000; ++i) sst += "<si><t>text " + std::to_string(i) + "</t></si>";
    // The two cells use the first and the last item, so the reader has to go through the whole
    // list while keeping its memory low.
    write_zip(file("strings.xlsx"),
              package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1999999</v></c></row>", "",
                      "", sst),
              1);
    sst = {};
    growth = peak_growth_mb([&] { sheet = utils::xlsx::read_active_sheet(file("strings.xlsx")); });
    ASSERT_EQ(sheet.rows.size(), 1u);
    EXPECT_EQ(sheet.rows[0][0].text, "text 0");
    EXPECT_EQ(sheet.rows[0][1].text, "text 1999999");
    if (growth) {
        EXPECT_LT(*growth, 120.0);
    }
}

TEST_F(XlsxTest, PartsAndSheetsBeyondTheLimitsAreRefusedWithTheirOwnError) {
    // A part that inflates past the limit, wherever it is: a zip bomb. It is deflated once and
    // copied, still deflated, into each package in place of one of its parts.
    const fs::path bomb = file("padding.zip");
    {
        // One byte more than a part may hold. The inner block frees this string before the
        // packages are built and read.
        const std::string padding(static_cast<std::size_t>(utils::xlsx::MAX_PART_BYTES) + 1, ' ');
        write_zip(bomb, {{"padding", padding}}, 1);
    }
    // A run of spaces deflates to almost nothing. This makes sure the file is small, so that a
    // check on the package's size alone could not catch the oversized part.
    ASSERT_LT(fs::file_size(bomb), 2u << 20);
    for (const char* part : {"xl/worksheets/data.xml", "xl/sharedStrings.xml", "xl/styles.xml"}) {
        auto p = package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<cellXfs/>", "", "<si><t>x</t></si>");
        // The name must be free, because zip_file_add below is called without the overwrite flag
        // and would fail on a duplicate.
        p.erase(part);
        write_zip(file("bomb.xlsx"), p);
        int err = 0;
        zip_t* source = zip_open(bomb.c_str(), ZIP_RDONLY, &err);
        // Flags of 0 open the existing package for changes, unlike write_zip, which starts an
        // empty one.
        zip_t* target = zip_open(file("bomb.xlsx").c_str(), 0, &err);
        ASSERT_TRUE(source && target);
        // Entry 0 is the one part in padding.zip. Start 0 and length -1 take it whole.
        zip_source_t* copied = zip_source_zip(target, source, 0, 0, 0, -1);
        ASSERT_NE(copied, nullptr);
        ASSERT_GE(zip_file_add(target, part, copied, 0), 0);
        // The copied entry is read from `source` during this close, so `source` has to stay open
        // until it returns.
        ASSERT_EQ(zip_close(target), 0);
        // Releases the archive without writing it; nothing in it was changed.
        zip_discard(source);

        std::string message;
        EXPECT_EQ(error_kind([&] { utils::xlsx::read_active_sheet(file("bomb.xlsx")); }, &message), Kind::TooLarge)
            << part;
        EXPECT_NE(message.find("too large"), std::string::npos) << message;
        // The message must name the part, so that the three cases can be told apart.
        EXPECT_NE(message.find(part), std::string::npos) << message;
        EXPECT_EQ(message.find(':'), std::string::npos) << message;
    }

    // More filled cells than the reader keeps.
    std::string data;
    const std::size_t per_row = 1000;
    // One full row more than the limit allows; with a limit of 1,000,000 that is 1001 rows. The
    // first row is as wide as the others, so no cell is dropped for lying right of the heading.
    for (std::size_t r = 1; r <= utils::xlsx::MAX_CELLS / per_row + 1; ++r) {
        data += "<row r=\"" + std::to_string(r) + "\">";
        for (std::size_t c = 0; c < per_row; ++c) data += "<c><v>1</v></c>";
        data += "</row>";
    }
    write_zip(file("cells.xlsx"), package(data), 1);
    std::string message;
    // Expected to fail with TooLarge and not Damaged, since the file is well formed and just holds
    // more than the reader keeps.
    EXPECT_EQ(error_kind([&] { utils::xlsx::read_active_sheet(file("cells.xlsx")); }, &message), Kind::TooLarge);
    EXPECT_NE(message.find("1,000,000 filled cells"), std::string::npos) << message;
    EXPECT_EQ(message.find(':'), std::string::npos) << message;
}
