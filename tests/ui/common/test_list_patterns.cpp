// Period presets, date-range test, empty-state notice, action icons and payment pickers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>

#include "db/masters.h"
#include "db/money.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "support/test_env.h"
#include "ui/common/list_patterns.h"

namespace {

// Gives the year-month-day form that the filter's from_text() and to_text() return, so dates can
// be compared as text and a failure prints readably.
QString iso(const QDate& d) { return d.toString("yyyy-MM-dd"); }

}  // namespace

// Today is passed in, so no row depends on the clock. Periods still running end today, while Last
// Month ends on its own last day. 10 January 2026 has to step back a year to December 2025, and 31
// March 2024 has to land on 29 February, the end of a leap-year month that has no 31st.
TEST(PeriodPresets, DatesForToday) {
    struct Case {
        QDate today;
        QString preset, from, to;
    };
    const Case cases[] = {
        {QDate(2026, 5, 15), "This Quarter", "2026-04-01", "2026-05-15"},
        {QDate(2026, 5, 15), "Last Month", "2026-04-01", "2026-04-30"},
        {QDate(2026, 5, 15), "This Month", "2026-05-01", "2026-05-15"},
        {QDate(2026, 5, 15), "This Year", "2026-01-01", "2026-05-15"},
        {QDate(2026, 1, 10), "Last Month", "2025-12-01", "2025-12-31"},
        {QDate(2026, 1, 10), "This Quarter", "2026-01-01", "2026-01-10"},
        {QDate(2024, 3, 31), "Last Month", "2024-02-01", "2024-02-29"},
        {QDate(2025, 12, 31), "This Quarter", "2025-10-01", "2025-12-31"},
        {QDate(2025, 9, 1), "This Quarter", "2025-07-01", "2025-09-01"},
    };
    for (const auto& c : cases) {
        const auto r = ui::period_dates(c.preset, c.today);
        // Stops the test here on an empty result, because the next lines dereference it.
        ASSERT_TRUE(r) << c.preset.toStdString();
        EXPECT_EQ(iso(r->first), c.from) << c.preset.toStdString() << " " << iso(c.today).toStdString();
        EXPECT_EQ(iso(r->second), c.to) << c.preset.toStdString() << " " << iso(c.today).toStdString();
    }
    // Custom has no dates of its own; the empty result is what tells a caller to leave the dates
    // alone.
    EXPECT_FALSE(ui::period_dates("Custom", QDate(2026, 5, 15)));
}

TEST(PeriodPresets, FilterOpensOnThisMonthAndCustomKeepsDates) {
    // Must stand before the filter, which works out its This Month dates as it is constructed.
    const test_support::FixedToday today(QDate(2026, 5, 15));
    ui::PeriodFilter f(nullptr);
    // Connected after construction, so the counts below start from zero and cover only the changes
    // made in this test.
    QSignalSpy changed(&f, &ui::PeriodFilter::changed);
    EXPECT_EQ(f.preset(), "This Month");
    EXPECT_EQ(f.from_text(), "2026-05-01");
    EXPECT_EQ(f.to_text(), "2026-05-15");
    EXPECT_FALSE(f.from_edit()->isEnabled());
    EXPECT_FALSE(f.to_edit()->isEnabled());
    EXPECT_TRUE(f.from_edit()->calendarPopup());
    EXPECT_EQ(f.preset_box()->count(), 5);

    f.preset_box()->setCurrentText("Last Month");
    EXPECT_EQ(f.from_text(), "2026-04-01");
    EXPECT_EQ(f.to_text(), "2026-04-30");
    // Both ends of the period moved, yet listeners hear of it once; otherwise a list would reload
    // halfway, with one old and one new date.
    EXPECT_EQ(changed.count(), 1);

    f.preset_box()->setCurrentText("Custom");
    EXPECT_TRUE(f.from_edit()->isEnabled());
    EXPECT_TRUE(f.to_edit()->isEnabled());
    EXPECT_EQ(f.from_text(), "2026-04-01");  // left as they were
    // Switching to Custom moves no date but still signals.
    EXPECT_EQ(changed.count(), 2);
    f.from_edit()->setDate(QDate(2026, 1, 3));
    EXPECT_EQ(f.from_text(), "2026-01-03");

    f.set_preset("This Year");
    EXPECT_EQ(f.from_text(), "2026-01-01");
    EXPECT_FALSE(f.from_edit()->isEnabled());
    // The count was 2 before the date was set by hand and the preset changed, so those two steps
    // together add one signal.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(f.shows(QString("2026-03-01")));
    EXPECT_FALSE(f.shows(QString("2025-12-31")));
    // A record without a date is shown whatever the period is.
    EXPECT_TRUE(f.shows(std::nullopt));
}

TEST(PeriodPresets, ResolverOverridesPresets) {
    // The dashboard's financial year: 1 April to today.
    auto fy = [](const QString& preset, const QDate& today) -> std::optional<ui::DateRange> {
        // Only This Year is answered here; the other presets are handed on to period_dates, which
        // is why Last Month below still gives April. For 15 May 2026 the year starts on 2026-04-01
        // instead of 2026-01-01.
        if (preset == "This Year") return ui::DateRange{QDate(today.year(), 4, 1), today};
        return ui::period_dates(preset, today);
    };
    const test_support::FixedToday today(QDate(2026, 5, 15));
    ui::PeriodFilter f(nullptr, fy);
    f.set_preset("This Year");
    EXPECT_EQ(f.from_text(), "2026-04-01");
    f.set_preset("Last Month");
    EXPECT_EQ(f.from_text(), "2026-04-01");
    EXPECT_EQ(f.to_text(), "2026-04-30");
}

// Dates in year-month-day form sort as text in calendar order, and both ends of the range are
// included. A missing date passes, but an empty string is treated as an invalid one. The flag lets
// through only text that is no real date: 2026-02-30 passes with it, while 2026-03-31 is a real
// date outside the range and stays hidden.
TEST(DateRange, TextComparison) {
    const struct {
        std::optional<QString> d;
        bool show_invalid;
        bool want;
    } cases[] = {
        {QString("2026-04-01"), false, true},  {QString("2026-04-30"), false, true},
        {QString("2026-03-31"), false, false}, {QString("2026-05-01"), false, false},
        {std::nullopt, false, true},           {QString(""), false, false},
        {QString("garbage"), false, false},    {QString("garbage"), true, true},
        {QString("2026-02-30"), true, true},   {QString("2026-03-31"), true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::in_date_range("2026-04-01", "2026-04-30", c.d, c.show_invalid), c.want)
            << c.d.value_or("<none>").toStdString();
}

// Icons are 18 pixels wide with gaps of 8, so three take 3 * 18 + 2 * 8 = 70. Centred in a cell of
// 120, the strip starts at (120 - 70) / 2 = 25 and covers 25 to 94, with icons at 25-42, 51-68 and
// 77-94. A press in a gap goes to a neighbour: of the gap 43-50, x 47 still belongs to the first
// icon and 48 to the second. Outside the strip the result is -1.
TEST(ActionIcons, HitTest) {
    EXPECT_EQ(ui::action_strip_width(3), 70);
    EXPECT_EQ(ui::action_strip_width(2), 44);
    EXPECT_EQ(ui::action_strip_width(1), 18);
    const struct {
        int icons, cell, x, want;
    } cases[] = {
        {3, 120, 30, 0},  {3, 120, 45, 0},  {3, 120, 48, 1},  {3, 120, 95, -1}, {3, 120, 24, -1},
        {3, 120, 25, 0},  {3, 120, 47, 0},  {3, 120, 51, 1},  {3, 120, 77, 2},  {3, 120, 94, 2},
        {3, 120, 73, 1},  {3, 120, 74, 2},  // gap after the second icon
        {2, 120, 38, 0},  {2, 120, 81, 1},  {2, 120, 82, -1},
        {3, 60, 0, 0},    {3, 60, 69, 2},   {3, 60, 70, -1},  // narrower than the strip: starts at 0
        {1, 120, 51, 0},  {1, 120, 69, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::action_icon_hit(c.icons, c.cell, c.x), c.want)
            << c.icons << " icons, cell " << c.cell << ", x " << c.x;
}

// One file that can't be loaded makes the whole set unusable, even though the other icon exists,
// so the remaining icons never shift into wrong positions.
TEST(ActionIcons, MissingFileGivesNoStripAndNoHits) {
    ui::ActionIcons icons({"pencil.png", "no-such-icon.png"});
    EXPECT_FALSE(icons.ok());
    EXPECT_EQ(icons.hit(120, 30), -1);
}

// The result is an icon index, 0 for the pencil and 1 for the trash. IconsOnly passes the hit on,
// -1 included, whereas DeleteElseEdit turns each press that is not on the trash into 0. With the
// missing strip even x 70, where the trash would be, gives 0, so a delete can't come from an icon
// the user does not see.
TEST(ActionIcons, DeleteElseEditModeEditsOnEveryPressButTheDeleteIcon) {
    const ui::ActionIcons icons({"pencil.png", "trash.png"});
    const ui::ActionIcons missing({"pencil.png", "no-such-icon.png"});
    // The expected numbers below assume a drawn strip, so the test stops if the two real icons did
    // not load.
    ASSERT_TRUE(icons.ok());
    using Mode = ui::ActionColumnMode;
    // Strip of 44 pixels centred in 120: pencil 38-55, gap 56-63 (its second half goes to
    // the trash), trash 64-81.
    const struct {
        const ui::ActionIcons* icons;
        Mode mode;
        int x, want;
    } cases[] = {
        {&icons, Mode::DeleteElseEdit, 40, 0},   {&icons, Mode::DeleteElseEdit, 60, 0},
        {&icons, Mode::DeleteElseEdit, 61, 1},   {&icons, Mode::DeleteElseEdit, 70, 1},
        {&icons, Mode::DeleteElseEdit, 81, 1},   {&icons, Mode::DeleteElseEdit, 82, 0},
        {&icons, Mode::DeleteElseEdit, 5, 0},    {&icons, Mode::DeleteElseEdit, 115, 0},
        {&missing, Mode::DeleteElseEdit, 70, 0}, {&missing, Mode::DeleteElseEdit, 5, 0},
        {&icons, Mode::IconsOnly, 5, -1},        {&icons, Mode::IconsOnly, 70, 1},
        {&icons, Mode::IconsOnly, 40, 0},        {&missing, Mode::IconsOnly, 40, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::action_column_press(*c.icons, c.mode, 120, c.x), c.want)
            << (c.icons == &missing ? "missing strip, " : "") << "x " << c.x;
}

// Sends real mouse clicks through a table, covering what the pure functions above can't: the
// column width, the row lookup and the callback.
TEST(ActionIcons, PressesInTheColumnActAsTheModeSays) {
    for (const bool with_strip : {true, false}) {
        SCOPED_TRACE(with_strip ? "strip" : "missing icon");
        for (const auto mode : {ui::ActionColumnMode::IconsOnly, ui::ActionColumnMode::DeleteElseEdit}) {
            QTableWidget table(2, 3);
            table.resize(500, 300);
            // Keeps row and icon index in the order of the presses, so the comparison at the end
            // also catches a press that acts twice or out of turn.
            std::vector<std::pair<int, int>> acted;
            ui::install_action_column(
                &table, ui::ActionIcons({"pencil.png", with_strip ? "trash.png" : "no-such-icon.png"}),
                [&](int row, int index) { acted.emplace_back(row, index); }, mode);
            // The table is shown and its events handled before any cell rectangle is read, so the
            // layout has settled when the click points are computed.
            table.show();
            QApplication::processEvents();
            // The click offsets below rely on this width: with two icons the strip starts at (120
            // - 44) / 2 = 38.
            EXPECT_EQ(table.columnWidth(0), 120);
            // Row 1 is used so that a callback that always reports row 0 would fail. The rectangle
            // is in viewport coordinates, which is why the clicks go to the viewport and not to
            // the table.
            const QRect cell = table.visualRect(table.model()->index(1, 0));
            // 5 lies left of the strip, 40 on the pencil and 70 on the trash.
            for (const int x : {5, 40, 70})
                QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, {cell.left() + x, cell.center().y()});
            const QRect other = table.visualRect(table.model()->index(0, 1));
            QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, other.center());  // outside the column
            QApplication::processEvents();
            // Stays empty for IconsOnly without a strip: nothing is drawn, so no press may act.
            std::vector<std::pair<int, int>> want;
            if (mode == ui::ActionColumnMode::DeleteElseEdit)
                want = with_strip ? std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {1, 1}}
                                  : std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {1, 0}};
            else if (with_strip)
                want = {{1, 0}, {1, 1}};
            EXPECT_EQ(acted, want);
        }
    }
}

// The widths add up to 680 and the shrinkable ones to 500. At 580 the missing 100 is split by
// share: 100 * 200 / 500 = 40 and 100 * 300 / 500 = 60. At 579 the shares of 101 are 40.4 and
// 60.6; rounded up to 41 and 61 they leave 159 and 239, so the columns total 578 and never exceed
// the space. At 100 both stop at 80, and the table is then wider than its space.
TEST(ColumnWidths, ANarrowTableShrinksOnlyTheFreeTextColumnsInProportion) {
    const std::vector<int> widths = {80, 200, 100, 300};
    const std::vector<int> shrinkable = {1, 3};
    const struct {
        int available;
        std::vector<int> want;
    } cases[] = {
        {0, {80, 200, 100, 300}},      // not laid out yet
        {680, {80, 200, 100, 300}},    // wide enough
        {580, {80, 160, 100, 240}},    // 100 short: 40 and 60
        {579, {80, 159, 100, 239}},    // cuts round up
        {100, {80, 80, 100, 80}},      // down to the floor, no further
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::fitted_column_widths(widths, shrinkable, c.available), c.want) << c.available;
    QTableWidget table(1, 4);
    table.resize(400, 200);
    ui::keep_columns_fitted(&table, widths, shrinkable);
    table.show();
    EXPECT_EQ(table.columnWidth(0), 80);
    EXPECT_EQ(table.columnWidth(2), 100);
    // Only an upper limit is checked, because the space left for columns depends on the frame and
    // header sizes of the running style.
    EXPECT_LT(table.columnWidth(3), 300);
}

TEST(EmptyState, ShownUntilRowsArrive) {
    QTableWidget table(0, 3);
    table.resize(400, 300);
    ui::EmptyStateNotice notice(&table, "No invoices found.");
    table.show();
    EXPECT_TRUE(notice.label()->isVisible());
    EXPECT_EQ(notice.label()->text(), "No invoices found.");
    const QRect r = notice.label()->geometry();
    // A tolerance of 2 pixels absorbs the halving of odd widths.
    EXPECT_NEAR(r.center().x(), table.viewport()->width() / 2, 2);
    // The table still has no rows here, so the notice follows the count it is given, not the
    // table; whoever fills the table has to pass the new count.
    notice.update_for(3);
    EXPECT_FALSE(notice.label()->isVisible());
    notice.update_for(0);
    EXPECT_TRUE(notice.label()->isVisible());
}

// A bank label ends in the last four characters of the account number, or in all of it when it is
// shorter. An empty number keeps the trailing separator, while a loan without a lender drops it.
TEST(Accounts, Labels) {
    EXPECT_EQ(ui::bank_account_label("HDFC", "Ravi Kumar", "001234567890"), "HDFC | Ravi Kumar | 7890");
    EXPECT_EQ(ui::bank_account_label("SBI", "Asha", "12"), "SBI | Asha | 12");
    EXPECT_EQ(ui::bank_account_label("SBI", "Asha", ""), "SBI | Asha | ");
    EXPECT_EQ(ui::loan_account_label("Car loan", "Axis"), "Car loan | Axis");
    EXPECT_EQ(ui::loan_account_label("Car loan", ""), "Car loan");

    // Rows are read by position: the id is in column 0, the holder in 2, the account number in 3
    // and the bank in 6. The null number in the second row becomes an empty ending, and SBIN0001
    // next to it is not used in its place.
    const db::Rows bank_rows = {
        {7, 1, "Ravi", "99990001", "HDFC0001", "", "HDFC", 100.0, 1, 0, 1},
        {3, 1, "Ravi", db::Value(), "SBIN0001", "", "SBI", 0.0, 0, 0, 0},
    };
    const auto banks = ui::bank_account_choices(bank_rows);
    // The size is asserted first because the lines below index into the list.
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0].id, 7);
    EXPECT_EQ(banks[0].label, "HDFC | Ravi | 0001");
    EXPECT_EQ(banks[1].label, "SBI | Ravi | ");
    const db::Rows loan_rows = {{4, 1, "Machine loan", db::Value(), 50000.0, "2025-04-01", 12.0, 0.0, "Active", ""}};
    const auto loans = ui::loan_account_choices(loan_rows);
    ASSERT_EQ(loans.size(), 1u);
    EXPECT_EQ(loans[0].label, "Machine loan");
}

// The mode decides which account box is enabled, and leaving a mode clears its account. A saved
// payment therefore can't carry a bank account and a loan account at once, or an account along
// with Cash.
TEST(PaymentPickers, ModeEnablesAndClearsAccounts) {
    QWidget host;
    ui::PaymentPickers p(&host, ui::EXPENSE_PAYMENT_MODES, true);
    p.set_bank_accounts({{7, "HDFC | Ravi | 0001"}, {3, "SBI | Ravi | 4321"}});
    p.set_loan_accounts({{4, "Machine loan | Axis"}});
    EXPECT_EQ(p.mode(), "Cash");
    EXPECT_FALSE(p.bank_box()->isEnabled());
    EXPECT_FALSE(p.loan_box()->isEnabled());
    EXPECT_EQ(p.bank_box()->currentText(), "");  // nothing chosen by default
    // Two accounts plus a blank entry at index 0, so index 2 is the second account, id 3.
    EXPECT_EQ(p.bank_box()->count(), 3);

    p.set_mode("Online");
    EXPECT_TRUE(p.bank_box()->isEnabled());
    EXPECT_FALSE(p.loan_box()->isEnabled());
    p.bank_box()->setCurrentIndex(2);
    EXPECT_EQ(p.bank_account_id(), 3);
    EXPECT_EQ(p.loan_account_id(), std::nullopt);

    // Cash after Online clears the chosen bank account.
    p.set_mode("Cash");
    EXPECT_EQ(p.bank_box()->currentText(), "");
    EXPECT_FALSE(p.bank_box()->isEnabled());
    EXPECT_EQ(p.bank_account_id(), std::nullopt);

    p.set_mode("Online");
    p.bank_box()->setCurrentIndex(1);
    // Goes straight from Online to Loan without passing through Cash: one call has to clear the
    // bank box and enable the loan box.
    p.set_mode("Loan");
    EXPECT_EQ(p.bank_box()->currentText(), "");
    EXPECT_FALSE(p.bank_box()->isEnabled());
    EXPECT_TRUE(p.loan_box()->isEnabled());
    p.loan_box()->setCurrentIndex(1);
    EXPECT_EQ(p.loan_account_id(), 4);
    EXPECT_EQ(p.bank_account_id(), std::nullopt);
    p.set_mode("Online");
    EXPECT_EQ(p.loan_box()->currentText(), "");
    EXPECT_EQ(p.loan_account_id(), std::nullopt);
}

TEST(PaymentPickers, LoadingWithAnIdSelectsItsLabel) {
    QWidget host;
    // Without the extra arguments there are two modes and no loan box; loan_box() is then null and
    // must be checked before use.
    ui::PaymentPickers p(&host);
    EXPECT_EQ(p.loan_box(), nullptr);
    EXPECT_EQ(p.mode_box()->count(), 2);
    p.set_mode("Online");
    // The second argument is the id to select, matched against the list being loaded in the same
    // call.
    p.set_bank_accounts({{7, "HDFC | Ravi | 0001"}, {3, "SBI | Ravi | 4321"}}, 3);
    EXPECT_EQ(p.bank_box()->currentText(), "SBI | Ravi | 4321");
    EXPECT_EQ(p.bank_account_id(), 3);
    p.set_bank_accounts({{7, "HDFC | Ravi | 0001"}}, 99);  // an account no longer listed
    // The blank entry is chosen instead of the first account, so an old record does not silently
    // move to another account.
    EXPECT_EQ(p.bank_box()->currentText(), "");
    EXPECT_EQ(p.bank_account_id(), std::nullopt);
    p.set_mode("Loan");  // not offered on documents
    // A mode that is not in the list is ignored and the current one stays.
    EXPECT_EQ(p.mode(), "Online");
}

class PaymentPickersStore : public test_support::DbTest {};

TEST_F(PaymentPickersStore, LoadsTheBusinessAccountsFromTheStore) {
    const auto biz = test_support::seed_business({.name = "Asha Traders", .thermal_paper_mm = "80"});
    // The last argument sets this account as the default one, which puts it first in the list;
    // 001200345678 shortens to 5678 in its label.
    const auto hdfc = db::add_bank_account(biz, "Asha", "001200345678", "HDFC0001", "", "HDFC", 0, false, false, true);
    const auto sbi = db::add_bank_account(biz, "Asha", "", "SBIN0001", "", "SBI", 0, false, false, false);
    const auto loan = db::add_loan_account(biz, "Machine loan", "Axis", 50000, "2025-04-01", 12, 0, "Active", "");

    QWidget host;
    ui::PaymentPickers p(&host, ui::EXPENSE_PAYMENT_MODES, true);
    // The account is selected while the mode is still Cash, and the choice survives the later
    // switch to Online, which then reports its id.
    p.load_bank_accounts(biz, sbi);
    p.load_loan_accounts(biz);
    ASSERT_EQ(p.bank_box()->count(), 3);
    EXPECT_EQ(p.bank_box()->itemText(0), "");
    EXPECT_EQ(p.bank_box()->itemText(1), "HDFC | Asha | 5678");  // the default account first
    EXPECT_EQ(p.bank_box()->itemText(2), "SBI | Asha | ");
    EXPECT_EQ(p.bank_box()->currentText(), "SBI | Asha | ");
    p.set_mode("Online");
    EXPECT_EQ(p.bank_account_id(), sbi);
    p.bank_box()->setCurrentIndex(1);
    EXPECT_EQ(p.bank_account_id(), hdfc);
    p.set_mode("Loan");
    p.loan_box()->setCurrentText("Machine loan | Axis");
    EXPECT_EQ(p.loan_account_id(), loan);
}
