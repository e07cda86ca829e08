// The document lists' shared pieces: the row model under Qt's model tester, stored numbers,
// amount columns and the column widths that grow into a wide table.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "ui/common/document_list.h"
#include "ui/common/strings.h"
#include "ui/common/list_patterns.h"

namespace {

// Feeds hand-made database rows to the list model and the column helpers and compares the text and
// widths that come out. A column's functions read a row by position: the Actions column has no
// text function and no stored value, so table column 2 reads row value 1 and the amount in column
// 3 reads value 2. Rows pass through the model in two steps, first set_rows() and then show_rows()
// with the positions to display. The width checks need neither a model nor a window.
std::vector<ui::DocumentColumn> columns() {
    return {
        {{}, "Actions", 120, Qt::AlignHCenter, false, {}},
        {"ID", "ID", 90, Qt::AlignHCenter, false, [](const db::Row& r) { return QString::number(r[0].to_int()); }},
        {"Name", "Name", 200, Qt::AlignLeft, true, [](const db::Row& r) { return QString::fromStdString(r[1].to_text()); }},
        ui::amount_column("Amount", "Amount", 120, 2),
    };
}

}  // namespace

TEST(DocumentRowsModel, PassesTheModelTesterThroughReadsAndFilters) {
    ui::DocumentRowsModel model(columns());
    // Watches the model from here on and aborts the run at the first broken model rule, such as
    // rows changing without the matching signals.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);
    model.set_rows({{3, "Ravi", 1062.0}, {2, "Meera", 13579.846000000001}, {1, "Kiran", db::Value(5)}});
    EXPECT_EQ(model.rowCount(), 0);  // read, none shown yet
    // The numbers are positions in the rows that were read, not IDs. Positions 0 and 2 put Kiran
    // in the second shown row.
    model.show_rows({0, 2});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, 2).data().toString(), "Kiran");
    EXPECT_EQ(model.index(0, 3).data().toString(), "1,062.00");
    EXPECT_EQ(model.index(0, 0).data().toString(), "");
    EXPECT_EQ(model.index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    // Replaces the earlier selection, so Meera is now shown row 0. Her stored 13579.846000000001
    // is rounded to two decimals for display only.
    model.show_rows({1});
    EXPECT_EQ(model.index(0, 3).data().toString(), "13,579.85");
    EXPECT_EQ(model.shown_row(0)[1].to_text(), "Meera");
    model.set_rows({});
    EXPECT_EQ(model.rowCount(), 0);

    const QString mark = QString::fromUtf8("  \u25BE");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Actions");
    // Only the column whose flag is true carries the mark in its heading.
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Name" + mark);
    EXPECT_FALSE(model.headerData(4, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
}

TEST(DocumentList, StoredNumbersAndAmountColumns) {
    // A real number keeps its decimal point even when whole, an integer has none, null gives an
    // empty text and stored text is passed on unchanged.
    const std::pair<db::Value, const char*> cases[] = {
        {106.2, "106.2"}, {1062.0, "1062.0"}, {db::Value(5), "5"}, {db::Value(), ""}, {"12.50", "12.50"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(ui::stored_number(v), want) << want;
    const ui::DocumentColumn amount = ui::amount_column("Amount", "Amount", 140, 0);
    EXPECT_EQ(amount.text({106.2}), "106.20");
    // A search can match the number as stored, "106.2", as well as the displayed "106.20".
    EXPECT_EQ(amount.also_matches({106.2}), "106.2");
    EXPECT_EQ(amount.align, Qt::AlignRight);
}

TEST(ColumnWidths, GrowingColumnsTakeTheSpareWidth) {
    // These add up to 800. At 1000 the spare 200 is split evenly between the two columns of 220,
    // giving 320 each.
    const std::vector<int> widths{120, 100, 220, 220, 140};
    const std::vector<int> stretching{2, 3};
    // Spare width shared by the stretching columns in proportion; the others stay.
    EXPECT_EQ(ui::fitted_column_widths(widths, stretching, 1000, 80, true), (std::vector<int>{120, 100, 320, 320, 140}));
    // The rounding's remainder goes to the last of them.
    EXPECT_EQ(ui::fitted_column_widths({90, 200, 220}, {1, 2}, 610, 80, true), (std::vector<int>{90, 247, 273}));
    // At exactly 800 there is nothing to share out, and with the last argument false a wider table
    // leaves the widths alone.
    EXPECT_EQ(ui::fitted_column_widths(widths, stretching, 800, 80, true), widths);
    EXPECT_EQ(ui::fitted_column_widths(widths, stretching, 1000, 80, false), widths);
    // Narrower: they give way down to the floor, as without growing.
    EXPECT_EQ(ui::fitted_column_widths(widths, stretching, 600, 80, true), (std::vector<int>{120, 100, 120, 120, 140}));
    // Fitting 300 would take 500 from the two columns, but they stop at the floor of 80. The
    // result is 520 wide, more than the table has.
    EXPECT_EQ(ui::fitted_column_widths(widths, stretching, 300, 80, true), (std::vector<int>{120, 100, 80, 80, 140}));
}
