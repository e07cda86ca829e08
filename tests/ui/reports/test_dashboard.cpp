// Dashboard: financial-year periods, cards and charts, cash in hand and bank lines, the
// recent-invoice search, the list windows, the backup card, the privacy screen and the
// global search window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <memory>

#include "db/db.h"
#include "db/ledger_seed.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "ui/common/theme.h"
#include "ui/reports/dashboard.h"
#include "ui/reports/dashboard_cards.h"
#include "ui/reports/global_search.h"
#include "ui/reports/privacy_screen.h"
#include "ui/sales/invoice_view.h"
#include "utils/preferences.h"

using namespace test_support;
using ui::Dashboard;
using ui::MetricCard;

namespace {

// Most tests seed a store, open the page and read its widgets by object name. The page is normally
// used through open(), because its figures arrive after construction and reading them earlier
// would give the placeholder.
class DashboardTest : public PageTest {
protected:
    // The page as it stands once its opening figures have been read.
    Dashboard* open() {
        Dashboard* d = show_page<Dashboard>();
        // Waits up to 1000 x 10 ms, about ten seconds, while serving events so that the background
        // answer can be delivered. The check after it turns a timeout into a failure instead of a
        // hang.
        for (int i = 0; i < 1000 && d->loading(); ++i) QTest::qWait(10);
        EXPECT_FALSE(d->loading());
        // The layouts take in what the figures added (nested ones over several passes).
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
        return d;
    }
    // The cast is unchecked, so it is valid only after open() and until a test deletes the page.
    Dashboard* page() { return static_cast<Dashboard*>(page_); }
    QDateEdit* picker(const char* name) { return w<QDateEdit>(name); }
    MetricCard* card(const char* name) { return w<MetricCard>(name); }
    QString value(const char* name) { return card(name)->value_text(); }
    QTableWidget* recent() { return w<QTableWidget>("recent_invoices"); }
    // Reads a column as displayed, top to bottom, so one comparison covers the row count, the
    // order and the text.
    QStringList column(QTableWidget* t, int col) {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r) out << cell(t, r, col);
        return out;
    }
    // The same for views that have a model instead of items; the text comes from the model's
    // display role.
    static QStringList column(const QTableView* t, int col) {
        QStringList out;
        for (int r = 0; r < t->model()->rowCount(); ++r) out << t->model()->index(r, col).data().toString();
        return out;
    }
    // "account  ₹ balance" for each bank line, as the card shows them.
    QStringList bank_lines() {
        QStringList out;
        for (QWidget* line : page_->findChildren<QWidget*>("bank_line"))
            out << line->findChild<QLabel*>("bank_account")->text() + "  " +
                       line->findChild<QLabel*>("bank_balance")->text();
        return out;
    }
    void set_period(const QString& preset) { choose(box("period"), preset); }
    // "Custom" has to come first: under a preset the pickers are disabled and hold the preset's
    // own dates.
    void set_range(const QDate& from, const QDate& to) {
        set_period("Custom");
        picker("from")->setDate(from);
        picker("to")->setDate(to);
    }
};

QDate day(const char* iso) { return QDate::fromString(iso, "yyyy-MM-dd"); }

// Runs what is queued, closed windows' deletion included.
void settle() {
    // processEvents alone may leave deleteLater requests pending when no event loop is running, so
    // these are sent explicitly. Without that, a QPointer to a closed window could still be set
    // when a test checks it.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// ---- Periods ------------------------------------------------------------------------

TEST_F(DashboardTest, PeriodsFollowTheChosenBusinessFinancialYear) {
    struct Case {
        const char* today;
        int fy_month, fy_day;  // of the one business, chosen in the drop-down; 0: "All Businesses"
        const char* preset;
        const char *from, *to;
    };
    // Quarters are counted from the business's year start, not from January. With a start on 15
    // April they begin on 15 April and 15 July, so 10 July is still in the first. With a start on
    // 31 May the third begins on 31 November, which becomes 30 November. Every period but "Last
    // Month" ends today.
    const Case cases[] = {
        {"2026-05-15", 0, 0, "This Year", "2026-04-01", "2026-05-15"},
        {"2026-02-10", 0, 0, "This Year", "2025-04-01", "2026-02-10"},  // January to March: last year's April
        {"2026-03-31", 0, 0, "This Year", "2025-04-01", "2026-03-31"},
        {"2026-05-15", 0, 0, "This Quarter", "2026-04-01", "2026-05-15"},
        {"2026-02-10", 0, 0, "This Quarter", "2026-01-01", "2026-02-10"},
        {"2026-11-20", 1, 1, "This Quarter", "2026-10-01", "2026-11-20"},
        {"2026-11-20", 1, 1, "This Year", "2026-01-01", "2026-11-20"},
        {"2026-07-10", 4, 15, "This Quarter", "2026-04-15", "2026-07-10"},
        {"2026-04-10", 4, 15, "This Year", "2025-04-15", "2026-04-10"},
        // The 31st in a 30-day quarter month: that month's last day.
        {"2026-12-05", 5, 31, "This Quarter", "2026-11-30", "2026-12-05"},
        {"2026-05-15", 1, 1, "This Month", "2026-05-01", "2026-05-15"},
        {"2026-01-15", 1, 1, "Last Month", "2025-12-01", "2025-12-31"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.today) + " " + k.preset + " fy " + std::to_string(k.fy_month));
        // A month of 0 seeds an ordinary April business but leaves the box on "All Businesses",
        // whose year begins on 1 April.
        seed_business({.name = "Shop", .fy_start_month = k.fy_month ? k.fy_month : 4,
                       .fy_start_day = k.fy_day ? k.fy_day : 1});
        // Today has to be fixed before the page is built, since the page works out its opening
        // period from it.
        FixedToday today(day(k.today));
        open();
        if (k.fy_month) choose(box("business"), "Shop");
        set_period(k.preset);
        EXPECT_EQ(picker("from")->text(), k.from);
        EXPECT_EQ(picker("to")->text(), k.to);
        // Under a preset the pickers just display the range; typing into them is possible only
        // under "Custom".
        EXPECT_FALSE(picker("from")->isEnabled());
        EXPECT_FALSE(picker("to")->isEnabled());
    }
}

TEST_F(DashboardTest, OpensOnThisMonthForAllBusinessesAndCustomEnablesThePickers) {
    seed_business({.name = "Shop"});
    open();
    EXPECT_EQ(box("period")->currentText(), "This Month");
    EXPECT_EQ(box("business")->currentText(), "All Businesses");
    // The one shop and the "All Businesses" entry in front of it.
    EXPECT_EQ(box("business")->count(), 2);
    EXPECT_EQ(picker("from")->text(), "2026-05-01");
    EXPECT_EQ(picker("to")->text(), "2026-05-15");
    EXPECT_EQ(card("sale")->subtitle_text(), "Total Sale");
    // The expenses and purchase cards name the chosen period, while the sale, receivable and
    // payable cards keep a fixed subtitle; the changes of period below check both kinds.
    EXPECT_EQ(card("expenses")->subtitle_text(), "This Month");
    EXPECT_EQ(card("purchase")->subtitle_text(), "This Month");

    set_period("Custom");
    EXPECT_TRUE(picker("from")->isEnabled());
    EXPECT_TRUE(picker("to")->isEnabled());
    // Switching to "Custom" starts from the dates of the preset before it instead of clearing
    // them.
    EXPECT_EQ(picker("from")->text(), "2026-05-01");  // kept
    EXPECT_EQ(card("sale")->subtitle_text(), "Total Sale");
    EXPECT_EQ(card("expenses")->subtitle_text(), "Custom");
    EXPECT_EQ(card("purchase")->subtitle_text(), "Custom");
    EXPECT_EQ(card("receive")->subtitle_text(), "Receivables");
    EXPECT_EQ(card("pay")->subtitle_text(), "Payables");
    set_period("Last Month");
    EXPECT_EQ(card("expenses")->subtitle_text(), "Last Month");
}

// ---- Cards --------------------------------------------------------------------------

TEST_F(DashboardTest, CardsShowThePeriodTotalsOfTheChosenBusiness) {
    // The two shops get different mixes of paid, draft and returned amounts, so that a wrong
    // filter on shop or status changes at least one card.
    Id a = 0, b = 0;
    {
        LedgerSeed seed;
        a = seed.business("Asha Stores");
        b = seed.business("Bharat Mart");
        seed.invoice(a, "2026-05-02", 1000, "PAID");
        seed.invoice(a, "2026-05-03", 250.5, "DRAFT");
        seed.invoice(a, "2026-04-30", 9999, "PAID");  // before the month
        seed.invoice(b, "2026-05-04", 2000, "DRAFT");
        seed.sales_return(a, "2026-05-05", 100);
        seed.expense(a, "2026-05-06", 300);
        seed.expense(b, "2026-05-06", 40, "Loan");
        seed.purchase(a, "2026-05-07", 1234567.891, "PENDING");
        seed.purchase(b, "2026-05-07", 500, "PAID");
        seed.purchase_return(b, "2026-05-08", 50);
    }
    open();
    EXPECT_EQ(value("sale"), "₹ 3,150.50");  // 1000 + 250.5 + 2000 - 100
    // Expenses of both shops, 300 + 40, whatever the fourth argument given to the seed.
    EXPECT_EQ(value("expenses"), "₹ 340.00");
    // Purchases less returns, paid or not: 1,234,567.891 + 500 - 50 = 1,235,017.891, rounded to
    // two decimals for display.
    EXPECT_EQ(value("purchase"), "₹ 1,235,017.89");
    // The drafts of both shops, 250.5 + 2,000. The sales return of 100 lowers the sale figure but
    // not this one.
    EXPECT_EQ(value("receive"), "₹ 2,250.50");
    // Just the pending purchase is owed; the paid one of 500 is not.
    EXPECT_EQ(value("pay"), "₹ 1,234,567.89");

    choose(box("business"), "Bharat Mart");
    EXPECT_EQ(value("sale"), "₹ 2,000.00");
    EXPECT_EQ(value("expenses"), "₹ 40.00");
    // For this shop alone, 500 - 50. The purchase was paid, so its payables below are zero.
    EXPECT_EQ(value("purchase"), "₹ 450.00");
    EXPECT_EQ(value("receive"), "₹ 2,000.00");
    EXPECT_EQ(value("pay"), "₹ 0.00");
    (void)a;
    (void)b;
}

// The opening figures are read in the background, so the page is built (and painted) before
// they arrive; a refresh made meanwhile shows newer figures, which the opening's never replace.
TEST_F(DashboardTest, TheOpeningReadsInTheBackgroundAndAnEarlierRefreshKeepsItsFigures) {
    LedgerSeed seed;
    const Id a = seed.business("Shop");
    seed.invoice(a, "2026-05-02", 1000, "PAID");
    // The page is built directly, since open() would wait until the very state under test is over.
    auto* d = new Dashboard(nav_.get());  // no event served yet: the opening's answer cannot have come
    EXPECT_TRUE(d->loading());
    EXPECT_EQ(d->findChild<MetricCard*>("sale")->value_text(), "…");  // no false 0.00 meanwhile
    // Added after the opening read was started, so its answer may lack this invoice.
    seed.invoice(a, "2026-05-03", 500, "PAID");
    // The refresh reads before it returns: loading ends and 1,000 + 500 is shown without any event
    // being served.
    d->refresh();
    EXPECT_FALSE(d->loading());
    EXPECT_EQ(d->findChild<MetricCard*>("sale")->value_text(), "₹ 1,500.00");
    // Serving events gives the late answer its chance to arrive. If it were not dropped, it could
    // put 1,000.00 back over the newer figure.
    QTest::qWait(500);  // the opening's answer arrives and is dropped
    EXPECT_EQ(d->findChild<MetricCard*>("sale")->value_text(), "₹ 1,500.00");

    // Without a refresh, the opening's figures are shown when they arrive.
    auto* e = new Dashboard(nav_.get());
    // The second page is left to finish on its own, which shows that dropping an answer depends on
    // the refresh and is not the usual case.
    for (int i = 0; i < 1000 && e->loading(); ++i) QTest::qWait(10);
    EXPECT_EQ(e->findChild<MetricCard*>("sale")->value_text(), "₹ 1,500.00");
}

TEST_F(DashboardTest, SparklinesFollowTheDrawingRulesAndAreRedrawnOnResize) {
    {
        LedgerSeed seed;
        const Id a = seed.business("Shop");
        seed.invoice(a, "2026-05-02", 400);  // sales on a single day
        seed.expense(a, "2026-05-02", 100);
        // An expense of zero still makes a day of its own, which puts a point on the bottom edge
        // between the other two.
        seed.expense(a, "2026-05-05", 0);
        seed.expense(a, "2026-05-09", 50);
    }
    open();
    ui::Sparkline* sale = card("sale")->chart();
    ui::Sparkline* expenses = card("expenses")->chart();
    ui::Sparkline* purchase = card("purchase")->chart();
    ASSERT_TRUE(sale && expenses && purchase);
    EXPECT_EQ(card("receive")->chart(), nullptr);
    EXPECT_EQ(sale->height(), 60);

    // One sales day: no line at all.
    EXPECT_EQ(sale->rows().size(), 1u);
    // One point cannot form a line. This differs from having no days, where the base line is drawn
    // instead.
    EXPECT_TRUE(sale->segments().empty());
    // No purchases: the grey base line 5 pixels above the bottom, across the canvas.
    ASSERT_EQ(purchase->segments().size(), 1u);
    const auto base = purchase->segments()[0];
    EXPECT_EQ(base.color, QColor("#C7D0D9"));
    EXPECT_EQ(base.line, QLineF(0, 55, purchase->width(), 55));

    // Three days: points at equal steps, the largest 10 pixels below the top, zero on the bottom.
    const int w = expenses->width();
    // The day sums are 100, 0 and 50. The largest sits at y = 10 and zero at y = 60, so 50 falls
    // halfway, at 35. The points are w / 2 apart although the dates are 3 and 4 days apart: days
    // without expenses take up no room.
    auto segs = expenses->segments();
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].color, QColor("#2E7D32"));
    EXPECT_EQ(segs[0].width, 2);
    EXPECT_EQ(segs[0].line, QLineF(0, 10, w / 2.0, 60));
    EXPECT_EQ(segs[1].line, QLineF(w / 2.0, 60, w, 35));

    // The canvas paints what it computes: green pixels only where there are lines.
    auto has_green = [](QWidget* canvas) {
        // Rendering the widget checks the painting itself. The line colour #2E7D32 is (46, 125,
        // 50) and passes the three limits; greys and white fail because their red and blue are as
        // high as their green.
        const QImage img = canvas->grab().toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (const QColor c = img.pixelColor(x, y); c.green() > 90 && c.red() < 90 && c.blue() < 90) return true;
        return false;
    };
    EXPECT_TRUE(has_green(expenses));
    EXPECT_FALSE(has_green(sale));

    // A wider window gives wider canvases, and the chart spans the new width.
    nav_->resize(1600, 1000);
    // The new size reaches the cards only once the layout events have been served.
    QApplication::processEvents();
    // Stops here if the canvas did not grow, because the check after it would then say nothing
    // about redrawing.
    ASSERT_GT(expenses->width(), w);
    segs = expenses->segments();
    EXPECT_EQ(segs.back().line.p2().x(), expenses->width());
}

// The segments come from a free function, so these cases need neither a store nor a page.
TEST(Sparkline, DefaultsAndFlatSeries) {
    // A canvas reporting no size draws on 240 x 60.
    auto base = ui::sparkline_segments({}, 0, 0);
    ASSERT_EQ(base.size(), 1u);
    // The base line lies 5 above the bottom of the assumed height: 60 - 5 = 55.
    EXPECT_EQ(base[0].line, QLineF(0, 55, 240, 55));
    // All sums zero: the largest counts as 1, so the line lies on the bottom edge.
    auto flat = ui::sparkline_segments({0, 0}, 100, 60);
    // Two days of zero are still two points and so give one line. Without the floor of 1 for the
    // largest sum, scaling would divide zero by zero.
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].line, QLineF(0, 60, 100, 60));
}

// ---- Cash and bank ----------------------------------------------------------------------

TEST_F(DashboardTest, CashInHandIsTheBalanceOnTheToDateOfTheChosenBusiness) {
    {
        LedgerSeed seed;
        const Id a = seed.business("Asha Stores");
        const Id b = seed.business("Bharat Mart");
        seed.invoice(a, "2026-04-10", 1000, "PAID", "Cash");  // before the period
        seed.invoice(a, "2026-05-03", 500, "DRAFT", "Cash");  // drafts move no cash
        seed.expense(a, "2026-05-06", 300, "Cash");
        seed.adjustment(a, "2026-05-08", "Reduce", 50);
        seed.invoice(b, "2026-05-02", 70, "PAID", "Cash");
        seed.invoice(a, "2026-05-20", 5000, "PAID", "Cash");  // after To
    }
    open();
    // This Month's movement of every business is 70 - 300 - 50; the cash in hand is the balance.
    EXPECT_EQ(w<QLabel>("cash_in_hand")->text(), "₹ 720.00");
    choose(box("business"), "Asha Stores");
    EXPECT_EQ(w<QLabel>("cash_in_hand")->text(), "₹ 650.00");
    // The same figure comes from the ledger query when it starts in 1900, so the page must not
    // pass its From date as the start.
    EXPECT_EQ(w<QLabel>("cash_in_hand")->text(),
              ui::rupees(db::fetch_cash_in_hand("1900-01-01", "2026-05-15", page()->business_id())));
    set_range(day("2026-05-01"), day("2026-05-07"));
    // Up to 7 May the reduction of 50 on the 8th has not happened yet: 1,000 - 300 = 700. The
    // April receipt counts although From is 1 May.
    EXPECT_EQ(w<QLabel>("cash_in_hand")->text(), "₹ 700.00");
    set_range(day("2026-05-01"), day("2026-05-31"));
    // Moving To past 20 May lets the later receipt in: 650 + 5,000.
    EXPECT_EQ(w<QLabel>("cash_in_hand")->text(), "₹ 5,650.00");
}

TEST_F(DashboardTest, BankLinesShowEveryMovementWhateverItsDate) {
    {
        LedgerSeed seed;
        const Id a = seed.business("Asha Stores");
        const Id b = seed.business("Bharat Mart");
        // Seeded accounts share the same bank, holder and number text, so in the lines below just
        // the balance tells them apart.
        const Id acc = seed.bank_account(a, 1000);
        const Id other = seed.bank_account(b, 50);
        seed.invoice(a, "2026-05-02", 200, "PAID", "Online", acc);
        seed.expense(a, "2026-06-30", 80, "Online", acc);        // after To
        seed.transfer(a, "2027-01-01", 500, "CASH_TO_BANK", acc);  // long after To
        seed.purchase(b, "2026-05-03", 20, "PAID", "Online", other);
    }
    open();
    set_range(day("2026-05-01"), day("2026-05-10"));
    // In the order of the accounts list: newest first.
    EXPECT_EQ(bank_lines(), QStringList({"Bank • Holder • 1234  ₹ 30.00", "Bank • Holder • 1234  ₹ 1,620.00"}));
    choose(box("business"), "Bharat Mart");
    EXPECT_EQ(bank_lines(), QStringList({"Bank • Holder • 1234  ₹ 30.00"}));
}

TEST_F(DashboardTest, EmptyShopShowsZeroesAndTheEmptyLines) {
    seed_business({.name = "Shop"});
    open();
    // Once loading is over an empty shop has to show real zeroes, not the placeholder used while
    // figures are on their way.
    for (const char* name : {"sale", "expenses", "purchase", "receive", "pay"}) EXPECT_EQ(value(name), "₹ 0.00");
    EXPECT_EQ(w<QLabel>("stock_value")->text(), "₹ 0.00");
    EXPECT_EQ(w<QLabel>("cash_in_hand")->text(), "₹ 0.00");
    // Each empty list says so in a line of its own instead of leaving a blank area.
    EXPECT_TRUE(shows_label("No low stock items"));
    EXPECT_TRUE(shows_label("No bank accounts"));
    EXPECT_TRUE(shows_label("No recent invoices yet."));
    EXPECT_EQ(recent()->rowCount(), 0);
}

TEST_F(DashboardTest, StockValueAndLowStocks) {
    {
        LedgerSeed seed;
        const Id a = seed.business("Shop");
        const Id soap = seed.product(a, "Soap", 0, "PRODUCT", 2);
        seed.product(a, "Oil", 0, "PRODUCT", 2);
        seed.product(a, "Repair", 0, "SERVICE", 0);
        seed.product(a, "Rice", 0, "PRODUCT", 40);
        const Id p = seed.purchase(a, "2025-01-01", 0);
        // Ten were bought at 12.5 and 2 are left; the value has to follow what is left, not what
        // was bought.
        seed.purchase_line(p, soap, 10, 12.5, 0, 2);
    }
    open();
    set_range(day("2020-01-01"), day("2020-01-31"));  // stock is now, whatever the period
    // Serves the queued events and deferred deletions after the change of period, before labels
    // are searched by their text.
    settle();
    // 2 x 12.5 = 25. Oil and Rice have stock figures but no purchase line behind them, so they add
    // nothing to the value.
    EXPECT_EQ(w<QLabel>("stock_value")->text(), "₹ 25.00");
    EXPECT_TRUE(shows_label("Oil  2.0"));
    EXPECT_TRUE(shows_label("Soap  2.0"));
    EXPECT_FALSE(shows_label("No low stock items"));
}

// ---- Recent invoices --------------------------------------------------------------------

TEST_F(DashboardTest, SearchingPaidMatchesTheStatusAndNamesContainingIt) {
    {
        LedgerSeed seed;
        const Id a = seed.business("Shop");
        seed.invoice(a, "2026-05-01", 100, "PAID", "Cash", {}, 1, "Asha");
        seed.invoice(a, "2026-05-02", 1234.5, "DRAFT", "Cash", {}, 1, "Unpaid Traders");
        seed.invoice(a, "2026-05-03", 300, "DRAFT", "Cash", {}, 1, "Ravi");
        seed.invoice(a, "2026-05-04", 400, "CANCELLED", "Cash", {}, 1, "Meena");
    }
    open();
    // Newest first, with drafts and cancelled invoices included; the statuses are not filtered
    // until something is typed.
    EXPECT_EQ(column(recent(), 1), QStringList({"Meena", "Ravi", "Unpaid Traders", "Asha"}));
    EXPECT_EQ(cell(recent(), 2, 3), "1,234.50");
    // Amounts are aligned to the right so that their decimals line up.
    EXPECT_EQ(recent()->item(2, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    type(edit("search"), "paid");
    // Checked directly after typing, with no events served for the pause timer, so the old rows
    // must still be there.
    EXPECT_EQ(recent()->rowCount(), 4);  // nothing until the pause after the last key
    EXPECT_TRUE(QTest::qWaitFor([&] { return recent()->rowCount() == 2; }, 2000));
    // One row matches by its customer's name, which contains the letters, though its status is
    // DRAFT; the other matches by its status PAID. Case is ignored.
    EXPECT_EQ(column(recent(), 1), QStringList({"Unpaid Traders", "Asha"}));
    EXPECT_EQ(column(recent(), 4), QStringList({"DRAFT", "PAID"}));

    type(edit("search"), "zzz");
    EXPECT_TRUE(QTest::qWaitFor([&] { return recent()->rowCount() == 0; }, 2000));
    // A search without a match shows the same line as an empty shop.
    EXPECT_TRUE(shows_label("No recent invoices yet."));
    type(edit("search"), "1,234");
    // Here the amount matches as displayed, with its thousands comma: the text is found in
    // "1,234.50".
    EXPECT_TRUE(QTest::qWaitFor([&] { return recent()->rowCount() == 1; }, 2000));
    edit("search")->clear();
    // Calling the filter directly skips the typing pause, so the four rows are back without
    // waiting.
    page()->filter_recent();
    EXPECT_EQ(recent()->rowCount(), 4);
}

// ---- Receivables, payables and quick buttons ---------------------------------------------

TEST_F(DashboardTest, ReceivableAndPayableCardsOpenTheirLists) {
    {
        LedgerSeed seed;
        const Id a = seed.business("Shop");
        // The draft is the open amount. The paid invoice after it is there to be left out of the
        // list.
        seed.invoice(a, "2026-05-02", 250, "DRAFT", "Cash", {}, 1, "Ravi");
        seed.invoice(a, "2026-05-03", 100, "PAID", "Cash", {}, 1, "Asha");
        seed.purchase(a, "2026-05-04", 75, "PENDING", "Cash", {}, "Metro Supplies");
    }
    open();
    // A click on the card's value label reaches the card.
    QTest::mouseClick(w<QLabel>("receive_value"), Qt::LeftButton);
    // The window is looked up as a child of the page, so it has to be created with the page as its
    // parent.
    auto* dlg = page_->findChild<QDialog*>("receivables_window");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Receivables");
    // Modal windows usually block the caller, but this one must be shown without waiting, or the
    // test would never get past the click.
    EXPECT_TRUE(dlg->isModal());
    EXPECT_EQ(dlg->size(), QSize(640, 420));
    auto* t = dlg->findChild<QTableWidget*>("list_table");
    ASSERT_EQ(t->rowCount(), 1);
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Customer");
    EXPECT_EQ(column(t, 1), QStringList{"Ravi"});
    EXPECT_EQ(column(t, 4), QStringList{"DRAFT"});
    dlg->close();
    // Lets the closed window be deleted; otherwise the count of dialogs at the end would still
    // find it.
    settle();

    QTest::mouseClick(card("pay"), Qt::LeftButton);
    dlg = page_->findChild<QDialog*>("payables_window");
    ASSERT_NE(dlg, nullptr);
    t = dlg->findChild<QTableWidget*>("list_table");
    // Both lists have the same layout; the party column changes its heading from customer to
    // vendor.
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Vendor");
    EXPECT_EQ(column(t, 1), QStringList{"Metro Supplies"});
    EXPECT_EQ(column(t, 3), QStringList{"75.00"});
    dlg->close();
    settle();

    // The other cards do nothing.
    QTest::mouseClick(card("sale"), Qt::LeftButton);
    // Both earlier windows are gone by now, so a count of zero also shows that this click opened
    // nothing.
    EXPECT_EQ(page_->findChildren<QDialog*>().size(), 0);
}

TEST_F(DashboardTest, QuickButtonsSwitchPages) {
    seed_business({.name = "Shop"});
    open();
    click("add_sale");
    click("add_purchase");
    click("add_expense");
    click("open_backup");
    // The test's navigator records the names of the pages asked for, in order, so the comparison
    // covers the targets and that each click asks for exactly one page.
    EXPECT_EQ(nav_->shown, QStringList({"invoice_form", "purchase_form", "expenses", "backup_restore"}));
}

// ---- Backup card --------------------------------------------------------------------------

TEST_F(DashboardTest, BackupCardShowsTheStatus) {
    seed_business({.name = "Shop"});
    open();
    EXPECT_EQ(label("backup_status"), "Last Backup: Never");
    EXPECT_EQ(label("backup_schedule"), "Schedule: Manual");
    // A manual schedule never falls due, even when no backup has been made.
    EXPECT_EQ(label("backup_due"), "Status: Up to date");
    EXPECT_EQ(ui::style_class(w<QLabel>("backup_due")), "success");

    // The folder name contains a space, so a path split at spaces would be caught here.
    const auto folder = std::filesystem::current_path() / "my backups";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder / "backup_20260101_101010.db") << "x"; }
    // Sets a folder and a schedule but no backup moment, so the page has to fall back on the file
    // it finds there.
    utils::set_backup_settings(folder.string(), "daily");
    open();
    // Leaves out the first line, which holds the file's own time and differs from run to run; the
    // next check looks at just the start of it.
    EXPECT_EQ(label("backup_status").section('\n', 1), "Latest File: backup_20260101_101010.db\nFolder: " +
                                                            QString::fromStdString(folder.string()));
    EXPECT_TRUE(label("backup_status").startsWith("Last Backup: 20"));  // the file's time, with no stored moment
    EXPECT_EQ(label("backup_schedule"), "Schedule: Daily");
    // The file supplies a time to show, but without a stored moment a daily schedule is still
    // reported as due.
    EXPECT_EQ(label("backup_due"), "Status: Backup due");
    EXPECT_EQ(ui::style_class(w<QLabel>("backup_due")), "warning");

    utils::set_last_backup_date("2026-05-15 09:30");
    open();
    // The stored moment now takes precedence over the file's time, and since it lies on today's
    // date the daily backup is no longer due.
    EXPECT_TRUE(label("backup_status").startsWith("Last Backup: 2026-05-15 09:30\n"));
    EXPECT_EQ(label("backup_due"), "Status: Up to date");
}

// ---- Windows of their own -------------------------------------------------------------------

TEST_F(DashboardTest, PrivacyScreenCoversTheWindowAndOutlivesThePage) {
    seed_business({.name = "Shop"});
    open();
    auto* box = w<QCheckBox>("privacy");
    box->setChecked(true);
    // A QPointer turns null when its object is deleted, so the checks below test that the screen
    // is really destroyed and not merely hidden.
    QPointer<ui::PrivacyScreen> screen = page()->privacy_screen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isWindow());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(screen->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_DOUBLE_EQ(screen->windowOpacity(), 0.6);
    // The frame geometry includes the title bar, so the caption is covered as well as the
    // contents.
    EXPECT_EQ(screen->geometry(), nav_->frameGeometry());
    EXPECT_EQ(screen->findChild<QLabel*>("privacy_words")->text(), "Privacy Mode");

    // Clearing the box removes it; ticking again shows a new one; a click removes it and clears the box.
    box->setChecked(false);
    settle();
    EXPECT_FALSE(screen);
    box->setChecked(true);
    screen = page()->privacy_screen();
    ASSERT_TRUE(screen);
    QTest::mouseClick(screen, Qt::LeftButton);
    // The screen must be deleted before the next check, and its removal has to reach the box: the
    // two are kept in step both ways.
    settle();
    EXPECT_FALSE(screen);
    EXPECT_FALSE(box->isChecked());

    // Leaving the page leaves a shown screen, until it is clicked.
    box->setChecked(true);
    screen = page()->privacy_screen();
    delete page_;
    // The fixture's lookups go through this pointer, so it must not be left pointing at the
    // deleted page.
    page_ = nullptr;
    settle();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    // The page and its box no longer exist, so closing the screen has to work without reaching
    // back to them.
    QTest::mouseClick(screen, Qt::LeftButton);
    settle();
    EXPECT_FALSE(screen);
}

TEST_F(DashboardTest, ReturnOnAnEmptySearchOpensTheGlobalSearchWithEverything) {
    {
        LedgerSeed seed;
        const Id a = seed.business("Asha Stores");
        const Id b = seed.business("Bharat Mart");
        seed.invoice(a, "2026-05-01", 1500, "PAID", "Cash", {}, 1, "Ravi");
        seed.invoice(b, "2026-05-02", 99.5, "DRAFT", "Cash", {}, 1, "Meena");
        seed.product(a, "Soap", 0, "PRODUCT", 3);
        seed.product(b, "Oil", 0, "PRODUCT", 7);
    }
    // Parties are seeded without a business, which is why choosing one later does not narrow them.
    seed_party({.type = "VENDOR", .name = "Metro Supplies", .phone = "9876543210"});
    seed_party({.type = "CUSTOMER", .name = "Ravi"});
    open();
    // Return opens the window at once, without the pause that typing waits for.
    QTest::keyClick(edit("search"), Qt::Key_Return);
    QPointer<ui::GlobalSearch> gs = page()->global_search();
    ASSERT_TRUE(gs);
    EXPECT_TRUE(gs->isWindow());
    EXPECT_FALSE(gs->isModal());
    EXPECT_EQ(gs->windowTitle(), "Global Search");
    EXPECT_EQ(gs->size(), QSize(900, 600));
    // Invoices of both shops are listed, because no business has been chosen yet.
    EXPECT_EQ(column(gs->invoices(), 2), QStringList({"Meena", "Ravi"}));  // newest first
    EXPECT_EQ(column(gs->invoices(), 4), QStringList({"99.50", "1,500.00"}));
    EXPECT_EQ(column(gs->parties(), 1), QStringList({"Metro Supplies", "Ravi"}));
    EXPECT_EQ(column(gs->products(), 0), QStringList({"Asha Stores", "Bharat Mart"}));
    // Stock is displayed with one decimal, money with two and a thousands comma.
    EXPECT_EQ(column(gs->products(), 5), QStringList({"3.0", "7.0"}));
    // Closing and settling clears the first window away, so that the next Return is seen to open a
    // fresh one with the new choice.
    gs->close();
    settle();

    // With one business chosen: its invoices and products, and every party.
    choose(box("business"), "Bharat Mart");
    type(edit("search"), "");
    QTest::keyClick(edit("search"), Qt::Key_Return);
    gs = page()->global_search();
    ASSERT_TRUE(gs);
    EXPECT_EQ(column(gs->invoices(), 2), QStringList({"Meena"}));
    EXPECT_EQ(column(gs->products(), 1), QStringList({"Oil"}));
    // Both parties stay although one business is chosen, while invoices and products shrink to one
    // row.
    EXPECT_EQ(gs->parties()->model()->rowCount(), 2);

    // It stays open when the page is left.
    delete page_;
    page_ = nullptr;
    settle();
    // Still set after the page's deletion was served, so the search window cannot be owned by the
    // page.
    EXPECT_TRUE(gs);
}

TEST_F(DashboardTest, GlobalSearchMatchesTheJoinedValuesAsTyped) {
    {
        LedgerSeed seed;
        const Id a = seed.business("Asha Stores");
        seed.invoice(a, "2026-05-01", 1500, "PAID", "Cash", {}, 1, "Ravi");
        seed.invoice(a, "2026-04-02", 80, "DRAFT", "Cash", {}, 1, "Meena");
        seed.product(a, "Ravioli", 0, "PRODUCT", 3);
    }
    // The search text occurs in this party's address and not in its name, so a search by name
    // alone would miss it.
    seed_party({.type = "CUSTOMER", .name = "Meena", .address = "MG Road, Ravipur"});
    open();
    type(edit("search"), "RAVI");
    QTest::keyClick(edit("search"), Qt::Key_Return);
    ui::GlobalSearch* gs = page()->global_search();
    ASSERT_NE(gs, nullptr);
    auto* query = gs->findChild<QLineEdit*>("global_query");
    EXPECT_EQ(query->text(), "RAVI");
    // The text typed on the page is already applied when the window opens, ignoring case. The
    // other invoice stays out although its customer's address matches: an invoice is searched by
    // its own values.
    EXPECT_EQ(column(gs->invoices(), 2), QStringList({"Ravi"}));
    EXPECT_EQ(column(gs->parties(), 1), QStringList({"Meena"}));  // by its address
    EXPECT_EQ(column(gs->products(), 1), QStringList({"Ravioli"}));

    // Typing searches again after the pause; the amount matches as stored, the date as shown.
    type(query, "2026-04");
    // The month finds the April invoice by its date. Waiting on the expected rows instead of a
    // fixed time keeps the test quick and tolerant of slow machines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return column(gs->invoices(), 2) == QStringList({"Meena"}); }, 2000));
    type(query, "1500");
    // The table displays 1,500.00, but the plain digits match, unlike the recent list on the page,
    // where the displayed form with its comma is searched.
    EXPECT_TRUE(QTest::qWaitFor([&] { return column(gs->invoices(), 2) == QStringList({"Ravi"}); }, 2000));
    EXPECT_EQ(gs->products()->model()->rowCount(), 0);

    // A double click on an invoice opens its view, a window of the search window's own.
    QTableView* t = gs->invoices();
    // The rectangle is in viewport coordinates, so the mouse events have to go to the viewport and
    // not to the table itself.
    const QRect r = t->visualRect(t->model()->index(0, 0));
    // An item view accepts a double click only on the cell it last saw pressed, so a plain click
    // must come first, as with a real mouse.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
    // Searching below the search window also proves the ownership: a view created under the page
    // would not be found.
    auto* view = gs->findChild<ui::InvoiceView*>();
    ASSERT_NE(view, nullptr);
    // The row's position has to lead to the right invoice after filtering, when row numbers no
    // longer follow the unfiltered list.
    EXPECT_EQ(view->invoice_id(), gs->invoice_id_at(0));
    EXPECT_EQ(view->windowTitle(), QString("Invoice #%1").arg(view->invoice_id()));
    EXPECT_TRUE(view->isVisible());
}

// ---- Right column -----------------------------------------------------------------------------

TEST_F(DashboardTest, RightColumnScrollsOneUnitPerWheelStep) {
    {
        LedgerSeed seed;
        const Id a = seed.business("Shop");
        // Thirty bank lines make the column taller than its viewport; without that there would be
        // nothing to scroll.
        for (int i = 0; i < 30; ++i) seed.bank_account(a, i);
    }
    open();
    auto* area = w<QScrollArea>("right_column");
    QScrollBar* bar = area->verticalScrollBar();
    // The range of the bar grows as the layouts settle, so this waits up to 200 x 10 ms for more
    // than three steps of room.
    for (int i = 0; i < 200 && bar->maximum() <= 3 * bar->singleStep(); ++i) QTest::qWait(10);
    // With less room the scroll of two steps below could be cut off at the end of the range and
    // give a misleading value.
    ASSERT_GT(bar->maximum(), 3 * bar->singleStep());
    EXPECT_EQ(area->widget()->width(), area->viewport()->width());  // as wide as the column
    // Sends the event straight to the viewport. Qt counts 120 for one notch of an ordinary wheel,
    // with negative values turning towards the user, which scrolls down.
    auto wheel = [&](int delta) {
        const QPointF at(10, 10);
        QWheelEvent e(at, area->viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &e);
    };
    // -240 is two notches, so the bar goes from 0 to two single steps, not the several lines per
    // notch that Qt scrolls by default.
    wheel(-240);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    wheel(120);
    EXPECT_EQ(bar->value(), bar->singleStep());
    wheel(0);  // no amount: one unit up
    // The bar stood at one step, so a single unit up lands exactly on 0.
    EXPECT_EQ(bar->value(), 0);
}
