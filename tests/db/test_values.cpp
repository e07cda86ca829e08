// Column values: every kind read back from SQLite as stored, texts short and long kept whole,
// conversions, equality, and copies and moves that own their texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.h"
#include "support/test_env.h"

namespace {

// Sends values of each kind through SQLite and checks that kind, content and text form come back
// as the column's type rules leave them. Value is then tested without a database for conversion,
// equality, copying and moving, with texts on both sides of its SMALL_TEXT limit. The last test
// compares the row-by-row reader with query() and with the rows first stored. Tests that use the
// store create the temporary app data before the connection, so the connection is also destroyed
// first.
enum class Kind { null, integer, real, text };

// Asks the kinds in turn. A value that is none of them is reported as a failure but still returned
// as text, so the caller's comparison goes on.
Kind kind_of(const db::Value& v) {
    if (v.is_null()) return Kind::null;
    if (v.is_int()) return Kind::integer;
    if (v.is_real()) return Kind::real;
    EXPECT_TRUE(v.is_text());
    return Kind::text;
}

// These two sit exactly at the limit and one byte past it, where a mistake in choosing how a text
// is held would show.
const std::string SMALL_MAX(db::Value::SMALL_TEXT, 's');
const std::string ONE_LONGER(db::Value::SMALL_TEXT + 1, 'l');
// The running numbers make every piece different, so a cut, shifted or repeated stretch of the
// 9890 bytes cannot compare equal.
const std::string LONG_TEXT = [] {
    std::string t;
    for (int i = 0; i < 400; ++i) t += "Line " + std::to_string(i) + " of a long note, ";
    return t;
}();

}  // namespace

TEST(Values, ReadBackAsStoredInEveryColumnType) {
    test_support::TempAppData env;
    auto c = db::get_connection();
    // The declared types decide what SQLite converts on insert; any_type has none and keeps values
    // as they were bound.
    c.exec_script("CREATE TABLE t (n INTEGER, r REAL, s TEXT, any_type)");
    struct Case {
        const char* column;
        db::Value stored;
        Kind kind;
        db::Value read;  // what the row holds afterwards
    };
    // An INTEGER column turns "42" into 42, but keeps "4 2" as text because it is not a number,
    // and 2.5 as real because converting would lose the half. The smallest 64-bit integer is
    // written as a subtraction because its digits without the sign do not fit the type.
    const std::vector<Case> cases = {
        {"n", nullptr, Kind::null, nullptr},
        {"n", 0, Kind::integer, 0},
        {"n", -9223372036854775807LL - 1, Kind::integer, -9223372036854775807LL - 1},
        {"n", "42", Kind::integer, 42},          // a number in text takes the column's type
        {"n", "4 2", Kind::text, "4 2"},
        {"n", 2.5, Kind::real, 2.5},
        {"r", 3, Kind::real, 3.0},
        {"r", "12.75", Kind::real, 12.75},
        {"s", 12, Kind::text, "12"},             // a number in a text column is text
        {"s", 1.5, Kind::text, "1.5"},
        {"s", "", Kind::text, ""},
        {"s", SMALL_MAX, Kind::text, SMALL_MAX},
        {"s", ONE_LONGER, Kind::text, ONE_LONGER},
        {"s", LONG_TEXT, Kind::text, LONG_TEXT},
        {"s", "नमस्ते ₹ 1,000", Kind::text, "नमस्ते ₹ 1,000"},
        {"any_type", "007", Kind::text, "007"},
        {"any_type", 7, Kind::integer, 7},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.column) + " <- " + k.stored.to_text().substr(0, 30));
        // Leaves the new row as the only one, which the size check and the unordered SELECT rely
        // on.
        c.exec_script("DELETE FROM t");
        c.exec(std::string("INSERT INTO t (") + k.column + ") VALUES (?)", {k.stored});
        // The column is read twice so that fetching the second value would expose any damage to
        // the first.
        const auto rows = c.query(std::string("SELECT ") + k.column + ", " + k.column + " FROM t");
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 2u);
        for (const auto& v : rows[0]) {
            EXPECT_EQ(kind_of(v), k.kind);
            EXPECT_TRUE(v == k.read);
            EXPECT_EQ(v.to_text(), k.read.to_text());
        }
        // What was bound is what SQLite received.
        EXPECT_EQ(c.scalar(std::string("SELECT typeof(") + k.column + ") FROM t").to_text(),
                  k.kind == Kind::null      ? "null"
                  : k.kind == Kind::integer ? "integer"
                  : k.kind == Kind::real    ? "real"
                                            : "text");
    }
    // Many long texts in one result stay apart.
    c.exec_script("DELETE FROM t");
    // The number at the end tells the texts apart, and ordering by n puts row i at index i for the
    // comparison.
    for (int i = 0; i < 50; ++i) c.exec("INSERT INTO t (n, s) VALUES (?, ?)", {i, LONG_TEXT + std::to_string(i)});
    const auto rows = c.query("SELECT n, s FROM t ORDER BY n");
    ASSERT_EQ(rows.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(rows[i][1].to_text(), LONG_TEXT + std::to_string(i));
}

TEST(Values, TextsConvertFromTheirOwnBytesOnly) {
    struct Case {
        db::Value v;
        std::int64_t as_int;
        double as_double;
        std::string as_text;
    };
    // Conversion skips leading blanks and stops at the first byte that does not continue the
    // number, so "42.5 kg" gives 42 and 42.5. The view covers two bytes of "12345"; reading on to
    // the terminator would give 12345. In "1\0002" the escape takes three octal digits, leaving
    // the bytes 1, NUL and 2, and the explicit length keeps the part after the NUL.
    const std::vector<Case> cases = {
        {std::string_view("12345", 2), 12, 12.0, "12"},  // a view ends where it ends
        {"  \t42.5 kg", 42, 42.5, "  \t42.5 kg"},
        {std::string(40, ' ') + "-7.25", -7, -7.25, std::string(40, ' ') + "-7.25"},
        {std::string(30, '0') + "12.5", 12, 12.5, std::string(30, '0') + "12.5"},
        {"", 0, 0.0, ""},
        {"abc", 0, 0.0, "abc"},
        {std::string("1\0002", 3), 1, 1.0, std::string("1\0002", 3)},
        {2.0, 2, 2.0, "2.0"},
        {-3, -3, -3.0, "-3"},
        {nullptr, 0, 0.0, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.as_text);
        EXPECT_EQ(k.v.to_int(), k.as_int);
        EXPECT_DOUBLE_EQ(k.v.to_double(), k.as_double);
        EXPECT_EQ(k.v.to_text(), k.as_text);
    }
    // The argument replaces the default 0 when a text holds no number.
    EXPECT_EQ(db::Value("abc").to_int(-1), -1);
    EXPECT_EQ(db::Value(nullptr).opt_text(), std::nullopt);
    EXPECT_EQ(db::Value(LONG_TEXT).opt_text(), LONG_TEXT);
    EXPECT_EQ(db::Value(LONG_TEXT).stored_text(), LONG_TEXT);
    // The stored_ readers do not convert: an integer has no stored text, and the text "5" gives 0
    // where to_int() would parse it.
    EXPECT_EQ(db::Value(5).stored_text(), "");
    EXPECT_EQ(db::Value("5").stored_int(), 0);
    EXPECT_EQ(db::Value(2.5).stored_real(), 2.5);
}

TEST(Values, EqualOnlyInKindAndValue) {
    EXPECT_TRUE(db::Value(1) == db::Value(1LL));
    // The kind is part of equality, so 1, 1.0 and "1" all differ even though they convert to the
    // same number.
    EXPECT_FALSE(db::Value(1) == db::Value(1.0));
    EXPECT_FALSE(db::Value(1) == db::Value("1"));
    EXPECT_FALSE(db::Value() == db::Value(""));
    // Two nulls are equal here, unlike in SQL, where NULL = NULL is not true.
    EXPECT_TRUE(db::Value() == db::Value(nullptr));
    EXPECT_TRUE(db::Value(LONG_TEXT) == db::Value(std::string_view(LONG_TEXT)));
    EXPECT_FALSE(db::Value(LONG_TEXT) == db::Value(LONG_TEXT + "x"));
    EXPECT_FALSE(db::Value(SMALL_MAX) == db::Value(ONE_LONGER));
    EXPECT_TRUE(db::Value(true) == db::Value(1));
    EXPECT_TRUE(db::Value(std::optional<int>{}) == db::Value());
    EXPECT_TRUE(db::Value(std::optional<std::string>(LONG_TEXT)) == db::Value(LONG_TEXT));
}

TEST(Values, CopiesAndMovesOwnTheirTexts) {
    for (const std::string& text : {std::string("short"), SMALL_MAX, ONE_LONGER, LONG_TEXT}) {
        SCOPED_TRACE(text.size());
        db::Value a(text);
        db::Value b(a);
        EXPECT_EQ(b.to_text(), text);
        // Replacing the source would spoil b if both shared one text; the next lines repeat this
        // with the roles swapped.
        a = db::Value(7);
        EXPECT_EQ(b.to_text(), text);  // the copy kept its own text
        a = b;
        b = db::Value("x");
        EXPECT_EQ(a.to_text(), text);
        const db::Value& same = a;
        // An assignment that freed the old text before copying would lose it here.
        a = same;  // assigning a value to itself keeps it
        EXPECT_EQ(a.to_text(), text);

        db::Value moved(std::move(a));
        EXPECT_EQ(moved.to_text(), text);
        // The content of a moved-from value is left open; it must merely have a valid kind and
        // accept the assignment that follows.
        EXPECT_TRUE(a.is_text() || a.is_null());
        a = std::move(moved);
        EXPECT_EQ(a.to_text(), text);

        // A row of such values survives growing, copying and reassignment.
        db::Row row;
        // Texts and integers alternate, and the growing row may relocate them many times.
        for (int i = 0; i < 40; ++i) row.emplace_back(i % 2 ? db::Value(text + std::to_string(i)) : db::Value(i));
        db::Rows rows(3, row);
        rows[1] = rows[0];
        // rows[1] is not read after this. Comparing rows[0] with rows[2] shows that the copy and
        // the move both kept the values and left the source row intact.
        rows[2] = std::move(rows[1]);
        for (int i = 0; i < 40; ++i) {
            EXPECT_TRUE(rows[0][i] == rows[2][i]);
            if (i % 2) EXPECT_EQ(rows[2][i].to_text(), text + std::to_string(i));
            else EXPECT_EQ(rows[2][i].to_int(), i);
        }
    }
}

TEST(Values, RowReaderReadsEachRowAsQueryDoes) {
    test_support::TempAppData env;
    auto c = db::get_connection();
    c.exec_script("CREATE TABLE t (a, b)");
    const std::vector<db::Row> stored = {{1, "x"}, {2.5, LONG_TEXT}, {nullptr, 7}, {"9", ""}};
    for (const auto& r : stored) c.exec("INSERT INTO t VALUES (?, ?)", r);
    db::Rows read;
    std::vector<std::int64_t> ints;
    // In a new table the rowids start at 1, so the bound 1 selects all four rows while still using
    // a parameter.
    c.for_each_row("SELECT a, b FROM t WHERE rowid >= ? ORDER BY rowid", {1}, [&](const db::RowReader& r) {
        EXPECT_EQ(r.size(), 2u);
        // Gives 1, 0, 7, 0: the third row has its integer in b, while 2.5 and the text "9" are not
        // stored integers and read as 0.
        ints.push_back(r.is_int(1) ? r.stored_int(1) : r.stored_int(0));
        db::Row& row = read.emplace_back();
        // The two columns enter the row by different calls, so both ways of copying out of the
        // reader are compared with query().
        row.push_back(r.value(0));
        r.append_to(row, 1, 1);
    });
    EXPECT_EQ(read, c.query("SELECT a, b FROM t ORDER BY rowid"));
    // Comparing with query() alone would miss an error that both readers share.
    EXPECT_EQ(read, stored);
    EXPECT_EQ(ints, (std::vector<std::int64_t>{1, 0, 7, 0}));
    EXPECT_THROW(c.for_each_row("SELECT nothing FROM t", {}, [](const db::RowReader&) {}), db::Error);
    // Inside a read snapshot a second statement sees the same rows.
    {
        // The snapshot keeps a transaction open for this block, and leaving the block must end it.
        db::ReadSnapshot snapshot(c);
        EXPECT_TRUE(c.in_transaction());
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t").to_int(), 4);
    }
    EXPECT_FALSE(c.in_transaction());
}
