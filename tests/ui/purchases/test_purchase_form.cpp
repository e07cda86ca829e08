// The purchase form, driven offscreen through its fields and buttons as a person would.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTest>
#include <QScrollArea>
#include <QTimer>

#include "db/invoices.h"
#include "db/masters.h"
#include "db/money.h"
#include "db/purchase_math.h"
#include "db/purchase_save.h"
#include "db/purchases.h"
#include "db/stock.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "ui/common/kit.h"
#include "ui/purchases/purchase_form.h"
#include "utils/preferences.h"

using Id = std::int64_t;

namespace {

// Drives the purchase form through its named widgets and compares the result with widget texts,
// recorded message boxes and the rows in the database. A test first stores what the form will load
// (business, products, earlier bills), then calls open(), enters header fields and lines, and
// presses a button. Scripted answers for question boxes have to be in place before that click.
// Stored results are read back through fresh queries rather than from the form, and refusals are
// checked both ways: nothing written, and the typed values still there. The batch number format is
// tested on its own, without a form.
QString today() { return test_support::test_today_text(); }
// The expiry the line helpers type for an expiring product.
const QString EXPIRY = QStringLiteral("2027-12-31");

// Adds the purchase vocabulary to the page fixture: make_* functions store data, open() shows the
// form, fill_item() and add_item() enter lines, and the static readers query the database.
class PurchaseFormTest : public test_support::PageTest {
protected:
    // The save hook is set through a free function and so outlives the test that set it. Clearing
    // it here, which runs even when an ASSERT ended the test early, keeps a throwing hook from
    // failing the saves of later tests.
    void TearDown() override {
        db::set_purchase_save_hook({});
        PageTest::TearDown();
    }

    Id make_business(const std::string& name = "Shop") { return test_support::seed_business({.name = name}); }
    // The defaults give a stock product taxed at 18 that expires, so a line for it needs an expiry
    // date. Tests about lines without one pass has_expiry = false.
    Id make_product(Id business, const std::string& name, double gst = 18, const std::string& type = "PRODUCT",
                    bool has_expiry = true) {
        return test_support::seed_product(
            {.business_id = business, .name = name, .gst_rate = gst, .type = type, .has_expiry = has_expiry});
    }
    // A stored bill with one line, saved as the form would.
    Id make_bill(Id business, Id product, double qty, double cost, double sell, const std::string& batch,
                 const std::string& expiry = "", const std::string& date = "2025-01-01") {
        // Goes straight to db::save_purchase, so stored bills do not depend on the form under
        // test. The tax rate is fixed at 18 whatever the product's own rate: 10 units at 40 give
        // an amount of 400, tax of 72 and a total of 472.
        db::PurchaseSaveRequest rq;
        rq.business_id = business;
        rq.vendor_name = "Old Vendor";
        rq.purchase_date = date;
        rq.status = "PAID";
        rq.due_date = date;
        rq.payment_mode = "Cash";
        const double amount = qty * cost;
        // Field order is product, quantity, cost, sell price, tax rate, amount, tax, line total,
        // batch, expiry. The values are positional, so swapping two numbers would still compile.
        rq.lines = {{product, qty, cost, sell, 18, amount, amount * 0.18, amount * 1.18, batch, expiry}};
        rq.subtotal = amount;
        rq.tax_total = amount * 0.18;
        rq.total_amount = amount * 1.18;
        return db::save_purchase(rq).purchase_id;
    }

    // Without an id the form starts a new purchase; with one it loads that bill. Every call shows
    // another form and repoints form_, so widget pointers taken before a second open() belong to
    // the earlier form.
    ui::PurchaseForm* open(std::optional<Id> id = std::nullopt) {
        form_ = show_page<ui::PurchaseForm>(id);
        return form_;
    }

    // Looked up at each call rather than kept, because a test may open the form more than once.
    QTableWidget* table() { return w<QTableWidget>("items"); }
    QString cell(int row, int col) { return test_support::cell(table(), row, col); }
    int rows() { return table()->rowCount(); }

    // The product is chosen first because that choice rewrites other entry fields: it fills cost,
    // sell price and tax and can empty the batch number. An argument left empty is not typed at
    // all, so the value suggested for the product stays in its field.
    void fill_item(const QString& product, const QString& qty, const QString& cost = {}, const QString& sell = {},
                   const QString& batch = {}) {
        choose(box("product"), product);
        type(edit("qty"), qty);
        if (!cost.isEmpty()) type(edit("cost"), cost);
        if (!sell.isEmpty()) type(edit("sell_price"), sell);
        if (!batch.isEmpty()) type(edit("batch_no"), batch);
        // An expiring product's line needs its expiry typed: the field starts empty.
        if (date("expiry_date")->isEnabled() && date("expiry_date")->is_empty()) type(date("expiry_date"), EXPIRY);
    }
    // Does not check that the line was accepted. A refusal shows up only as a message box and an
    // unchanged row count, so callers that depend on the line check rows() or a later result.
    void add_item(const QString& product, const QString& qty, const QString& cost = {}, const QString& sell = {},
                  const QString& batch = {}) {
        fill_item(product, qty, cost, sell, batch);
        click("add_item");
    }
    // Types into the box's line edit instead of choosing an entry, so the name need not be a known
    // vendor.
    void set_vendor(const QString& name) { type(box("vendor")->lineEdit(), name); }

    // Reads the product's own stock total, which spans all its bills; the remaining quantity of a
    // single batch comes from batch_rows().
    static double stock(Id product) {
        auto c = db::get_connection();
        return c.scalar("SELECT stock_qty FROM products_services WHERE id = ?", {product}).to_double();
    }
    // Takes the highest id as the newest bill, so at least one purchase must have been stored.
    static Id last_purchase() {
        auto c = db::get_connection();
        return c.scalar("SELECT MAX(id) FROM purchases").to_int();
    }
    // Columns are id, batch number, quantity and remaining quantity, in that order; tests index
    // them by position. Comparing two whole results shows both a replaced batch, which gets a new
    // id, and any stock taken from it.
    static db::Rows batch_rows(Id purchase) {
        auto c = db::get_connection();
        return c.query("SELECT id, batch_no, quantity, remaining_qty FROM purchase_items WHERE purchase_id = ? "
                       "ORDER BY id",
                       {purchase});
    }

    // Null until open() has run, and replaced by each further call. This class never deletes the
    // form.
    ui::PurchaseForm* form_ = nullptr;
};

}  // namespace

// Date, time and counter are passed in, so neither a form nor a clock is needed. Time parts are
// padded to two digits, 9:05:07 becoming 090507, while the counter is written as it is: 1 or 12.
TEST(PurchaseBatchNumber, DateTimeDigitsAndCounter) {
    EXPECT_EQ(ui::new_batch_number(QDateTime(QDate(2026, 2, 5), QTime(14, 30, 12)), 1), "BATCH-20260205143012-1");
    EXPECT_EQ(ui::new_batch_number(QDateTime(QDate(2025, 12, 31), QTime(9, 5, 7)), 12), "BATCH-20251231090507-12");
}

TEST_F(PurchaseFormTest, NewFormStartsAsTheHeaderTableSays) {
    make_business();
    open();
    EXPECT_FALSE(box("business")->isEnabled());  // exactly one business
    EXPECT_EQ(box("business")->currentText(), "Shop");
    EXPECT_EQ(box("vendor")->lineEdit()->placeholderText(), "Type to search...");
    EXPECT_EQ(ui::get_widget_text(box("vendor")), "");
    EXPECT_EQ(date("purchase_date")->text(), today());
    EXPECT_EQ(date("due_date")->text(), today());
    EXPECT_EQ(date("expiry_date")->text(), "");  // no expiry until one is entered
    EXPECT_EQ(box("status")->currentText(), "PAID");
    EXPECT_EQ(box("payment_mode")->currentText(), "Cash");
    EXPECT_FALSE(box("bank_account")->isEnabled());
    EXPECT_EQ(edit("credit_days")->text(), "0");
    EXPECT_EQ(edit("discount")->text(), "0");
    EXPECT_TRUE(w<QCheckBox>("has_expiry")->isChecked());
    EXPECT_EQ(w<QPushButton>("save")->text(), "Save Purchase");
    EXPECT_EQ(label("subtotal"), "Subtotal: Rs. 0.00");
    EXPECT_EQ(label("total"), "Total: Rs. 0.00");
    EXPECT_EQ(table()->columnCount(), 10);
    EXPECT_EQ(table()->horizontalHeaderItem(0)->text(), "Item");
    // A lower bound only, since the item column also takes the width the others leave over.
    EXPECT_GE(table()->columnWidth(0), 220);  // and the spare width
    // The title is found by its text among all labels of the form; one match is enough.
    bool title = false;
    for (auto* l : form_->findChildren<QLabel*>()) title |= l->text() == "New Purchase";
    EXPECT_TRUE(title);
    // The test never sets a default itself, yet the only business is expected to be the stored one
    // once the form is open.
    EXPECT_EQ(utils::get_default_business_name(), std::optional<std::string>("Shop"));
}

TEST_F(PurchaseFormTest, NeverBoughtProductSuggestsZeroAndNeedsARealCost) {
    const Id biz = make_business();
    make_product(biz, "Rice", 5);
    open();
    choose(box("product"), "Rice");
    EXPECT_EQ(edit("cost")->text(), "0.00");
    EXPECT_EQ(edit("sell_price")->text(), "0.00");
    EXPECT_EQ(edit("tax")->text(), "5.0");

    // The cost field still holds the suggested 0.00, so the refusal is about the value and not
    // about an empty field. The expiry is empty too, which shows that the cost is checked before
    // it.
    type(edit("qty"), "3");
    click("add_item");
    EXPECT_EQ(last_box(), "Invalid Input / Cost must be greater than 0.");
    EXPECT_EQ(rows(), 0);

    type(edit("cost"), "40");
    type(date("expiry_date"), EXPIRY);
    click("add_item");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 0), "Rice");
    EXPECT_EQ(cell(0, 1), "3.0");
    EXPECT_EQ(cell(0, 2), "40.0");
    EXPECT_EQ(cell(0, 3), "0.0");
    EXPECT_EQ(cell(0, 4), "5.0");
    EXPECT_EQ(cell(0, 6), EXPIRY);
    // Columns 7 to 9 are amount, tax and line total: 3 x 40 = 120, 5 percent of that is 6,
    // together 126.
    EXPECT_EQ(cell(0, 7), "120.0");
    EXPECT_EQ(cell(0, 8), "6.0");
    EXPECT_EQ(cell(0, 9), "126.0");
    // The entry fields are emptied; the product stays.
    EXPECT_EQ(edit("qty")->text(), "");
    EXPECT_EQ(edit("cost")->text(), "");
    EXPECT_EQ(edit("tax")->text(), "");
    EXPECT_EQ(box("product")->currentText(), "Rice");
}

TEST_F(PurchaseFormTest, ABoughtProductSuggestsItsLatestPrices) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 5);
    make_bill(biz, rice, 10, 40, 52.5, "R1", "", "2025-01-01");
    // Later both in date and in order of storing, so its 42 and 55 are proposed and not the 40 and
    // 52.5 of the first bill.
    make_bill(biz, rice, 10, 42, 55, "R2", "", "2025-03-01");
    open();
    choose(box("product"), "Rice");
    EXPECT_EQ(edit("cost")->text(), "42.00");
    EXPECT_EQ(edit("sell_price")->text(), "55.00");
}

TEST_F(PurchaseFormTest, AddItemChecksInOrderAndShowsTheFirstFailure) {
    const Id biz = make_business();
    make_product(biz, "Rice");
    open();
    struct Case {
        const char* product;
        const char* qty;
        const char* cost;
        const char* sell;
        const char* tax;
        const char* box;  // empty: nothing shown
    };
    // Several rows hold more than one bad value, and only the first in checking order may be
    // reported: an empty quantity wins over cost "x", sell price -1 and tax 200. Quantity 0 and -2
    // get different messages, as the lower bound and the "greater than 0" rule are separate
    // checks. The expiry stays empty throughout, so the tax refusals also come before the expiry
    // check.
    const Case cases[] = {
        {"", "1", "1", "1", "1", ""},
        {"Ric", "1", "1", "1", "1", "Invalid Product / Please select a product from the list."},
        {"Rice", "", "x", "-1", "200", "Invalid Input / Quantity is required."},
        {"Rice", "0", "x", "", "", "Invalid Input / Quantity must be greater than 0."},
        {"Rice", "-2", "", "", "", "Invalid Input / Quantity must be at least 0."},
        {"Rice", "2", "", "", "", "Invalid Input / Cost is required."},
        {"Rice", "2", "abc", "", "", "Invalid Input / Cost must be a valid number."},
        {"Rice", "2", "10", "-1", "200", "Invalid Input / Sell Price must be at least 0."},
        {"Rice", "2", "10", "", "-1", "Invalid Input / Tax must be at least 0."},
        {"Rice", "2", "10", "", "101", "Invalid Input / Tax must be at most 100."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.qty + " " + c.cost + " " + c.sell + " " + c.tax);
        // Emptied for each case so that the empty product, which must show nothing, is not judged
        // by the box of an earlier run.
        boxes().clear();
        // Typed, not chosen, because "Ric" and the empty text are not entries of the list. The
        // other fields follow the product, whose choice may fill them.
        type(box("product")->lineEdit(), c.product);
        type(edit("qty"), c.qty);
        type(edit("cost"), c.cost);
        type(edit("sell_price"), c.sell);
        type(edit("tax"), c.tax);
        click("add_item");
        EXPECT_EQ(last_box(), c.box);
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(edit("qty")->text(), c.qty);  // the entered values stay
    }
    // Sell price and tax may be left empty.
    type(box("product")->lineEdit(), "Rice");
    type(edit("qty"), "2");
    type(edit("cost"), "10");
    type(edit("sell_price"), "");
    type(edit("tax"), "");
    type(date("expiry_date"), EXPIRY);
    click("add_item");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 3), "0.0");
    EXPECT_EQ(cell(0, 4), "0.0");
}

TEST_F(PurchaseFormTest, IdenticalLinesShareAMatchingStoredBatch) {
    const Id biz = make_business();
    // Made without expiry so that the helper types no date and the new lines agree with the stored
    // bills, which have none either.
    const Id rice = make_product(biz, "Rice", 18, "PRODUCT", false);
    make_bill(biz, rice, 5, 40, 50, "OLD-1");
    make_bill(biz, rice, 5, 40, 50, "OLD-2");  // the newest match
    make_bill(biz, rice, 5, 40, 60, "OTHER");  // another sell price
    open();
    // Cost 40 and sell price 50 match OLD-1 and OLD-2, and the newer one is taken. OTHER is newer
    // still, but its sell price is 60. The quantity plays no part: lines of 2 and 3 units both get
    // OLD-2 and remain separate rows.
    add_item("Rice", "2", "40", "50");
    add_item("Rice", "3", "40", "50");
    // A typed batch number is kept even though a stored batch matches the prices.
    add_item("Rice", "1", "40", "50", "MY-LABEL");
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, 5), "OLD-2");
    EXPECT_EQ(cell(1, 5), "OLD-2");
    EXPECT_EQ(cell(2, 5), "MY-LABEL");
    EXPECT_EQ(cell(0, 6), "");  // the product does not expire
}

TEST_F(PurchaseFormTest, IdenticalLinesWithoutAMatchGetNewNumbersOneApart) {
    const Id biz = make_business();
    make_product(biz, "Rice");
    open();
    add_item("Rice", "2", "40", "50");
    add_item("Rice", "2", "40", "50");
    ASSERT_EQ(rows(), 2);
    // Captures the 14-digit stamp and the counter. The two stamps are not compared with each
    // other, as the second may change between the two lines; the counter alone has to tell the
    // numbers apart.
    const QRegularExpression re("^BATCH-(\\d{14})-(\\d+)$");
    const auto a = re.match(cell(0, 5));
    const auto b = re.match(cell(1, 5));
    ASSERT_TRUE(a.hasMatch()) << cell(0, 5).toStdString();
    ASSERT_TRUE(b.hasMatch()) << cell(1, 5).toStdString();
    EXPECT_EQ(a.captured(2).toInt(), 1);
    EXPECT_EQ(b.captured(2).toInt(), 2);
    // Parsing the digits rejects an impossible stamp, such as month 13, that the pattern would let
    // through.
    EXPECT_TRUE(QDateTime::fromString(a.captured(1), "yyyyMMddHHmmss").isValid());

    // "Clear" does not reset the counter.
    click("clear");
    add_item("Rice", "2", "40", "50");
    // The table was emptied, so the new line is row 0, yet its number goes on with 3. A restarted
    // counter could repeat a number given earlier in the same second.
    EXPECT_TRUE(cell(0, 5).endsWith("-3")) << cell(0, 5).toStdString();
}

TEST_F(PurchaseFormTest, AServiceDisablesExpiryAndIsRefused) {
    const Id biz = make_business();
    make_product(biz, "Repair", 18, "SERVICE");
    make_product(biz, "Rice", 5, "PRODUCT", false);
    make_product(biz, "Milk", 5, "PRODUCT", true);
    open();
    // Typed before the product is chosen, to show that the choice empties the batch field.
    type(edit("batch_no"), "TYPED");
    choose(box("product"), "Repair");
    auto* toggle = w<QCheckBox>("has_expiry");
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(date("expiry_date")->isEnabled());
    // Trimmed while the field is disabled, so that blank display text counts as empty.
    EXPECT_EQ(date("expiry_date")->text().trimmed(), "");
    EXPECT_EQ(edit("batch_no")->text(), "");
    type(edit("qty"), "1");
    type(edit("cost"), "100");
    click("add_item");
    // Quantity and cost are valid here, so the product type alone causes the refusal.
    EXPECT_EQ(last_box(), "Not Allowed / Only PRODUCT items can be purchased for stock.");
    EXPECT_EQ(rows(), 0);

    // A product without expiry: the toggle is enabled but off.
    choose(box("product"), "Rice");
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(date("expiry_date")->isEnabled());
    // A product with expiry: on, with no date proposed.
    choose(box("product"), "Milk");
    // Follows the product just chosen: the toggle was off for Rice and comes on again for Milk.
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(date("expiry_date")->isEnabled());
    EXPECT_EQ(date("expiry_date")->text(), "");
    date("expiry_date")->setDate(QDate(2027, 3, 31));
    // Switching the toggle off empties and disables the date; the line has no expiry.
    toggle->click();
    EXPECT_FALSE(date("expiry_date")->isEnabled());
    EXPECT_EQ(date("expiry_date")->text().trimmed(), "");
    type(edit("qty"), "1");
    type(edit("cost"), "30");
    click("add_item");
    ASSERT_EQ(rows(), 1);
    // Milk is an expiring product, but the toggle decides for the line, which is accepted without
    // a date.
    EXPECT_EQ(cell(0, 6), "");
    EXPECT_EQ(date("expiry_date")->text().trimmed(), "");  // a disabled date stays empty
    // Adding a line leaves the toggle as it was, so it has to be switched on again before a date
    // can be entered.
    toggle->click();
    EXPECT_TRUE(date("expiry_date")->isEnabled());
    date("expiry_date")->setDate(QDate(2027, 3, 31));
    type(edit("qty"), "1");
    type(edit("cost"), "30");
    click("add_item");
    EXPECT_EQ(cell(1, 6), "2027-03-31");
    EXPECT_EQ(date("expiry_date")->text(), "");  // empty again after the line
}

TEST_F(PurchaseFormTest, SummaryDiscountAppliesToTheAmountIncludingTax) {
    // The theme has to be in place before the form opens, because the size and weight of the total
    // label are measured below under its style sheet.
    ui::apply_app_theme(*qApp, "veltara");
    const Id biz = make_business();
    make_product(biz, "Rice", 18);
    make_product(biz, "Dal", 18);
    open();
    add_item("Rice", "4", "150", "200");
    add_item("Dal", "1", "400", "500");
    // 4 x 150 + 1 x 400 = 1,000, and 18 percent tax makes 1,180. Ten percent is then taken from
    // the 1,180 and gives 118.00; taken from the subtotal it would be 100.00.
    EXPECT_EQ(label("subtotal"), "Subtotal: Rs. 1,000.00");
    EXPECT_EQ(label("tax_total"), "Tax: Rs. 180.00");
    EXPECT_EQ(label("total"), "Total: Rs. 1,180.00");
    type(edit("discount"), "10");
    EXPECT_EQ(label("discount_total"), "Discount: Rs. 118.00");
    EXPECT_EQ(label("total"), "Total: Rs. 1,062.00");
    // Drawn larger and bold, whatever the style sheet gives other labels.
    EXPECT_GT(w<QLabel>("total")->sizeHint().height(), w<QLabel>("subtotal")->sizeHint().height());
    EXPECT_TRUE(w<QLabel>("total")->fontInfo().bold());
    // No percentage from 0 to 100: the summary shows no discount.
    type(edit("discount"), "150");
    // While typing, a percentage out of range counts as no discount and shows no box. The refusal
    // comes only when the bill is saved.
    EXPECT_EQ(label("discount_total"), "Discount: Rs. 0.00");

    // "Delete Selected" removes the focused line and recomputes.
    type(edit("discount"), "10");
    test_support::select_row(table(), 0);
    click("delete_item");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 0), "Dal");
    // Only Dal is left: 400 plus 72 tax is 472, ten percent of it is 47.20, and 424.80 remains.
    EXPECT_EQ(label("subtotal"), "Subtotal: Rs. 400.00");
    EXPECT_EQ(label("discount_total"), "Discount: Rs. 47.20");
    EXPECT_EQ(label("total"), "Total: Rs. 424.80");
}

TEST_F(PurchaseFormTest, DueDateFollowsStatusPurchaseDateAndCreditDays) {
    make_business();
    open();
    auto* status = box("status");
    // Has to come before the credit days, since a PAID bill holds them at 0.
    choose(status, "PENDING");
    date("purchase_date")->setDate(QDate(2026, 1, 15));
    type(edit("credit_days"), "30");
    // January has 16 days left after the 15th, so 30 days end on 14 February.
    EXPECT_EQ(date("due_date")->text(), "2026-02-14");
    // Credit days that are no whole number count as 0.
    type(edit("credit_days"), "3x");
    EXPECT_EQ(date("due_date")->text(), "2026-01-15");
    type(edit("credit_days"), "10");
    date("purchase_date")->setDate(QDate(2026, 2, 20));
    // Ten days from 20 February 2026 pass the 28th, the last day of that month, and end on 2
    // March.
    EXPECT_EQ(date("due_date")->text(), "2026-03-02");
    // A date picked by hand holds until one of the three events.
    date("due_date")->setDate(QDate(2026, 6, 1));
    // The payment mode is not among the things the due date follows, so changing it must leave the
    // picked date alone.
    choose(box("payment_mode"), "Online");
    EXPECT_EQ(date("due_date")->text(), "2026-06-01");

    // PAID resets the credit days and the due date, and keeps them reset while typing.
    choose(status, "PAID");
    EXPECT_EQ(edit("credit_days")->text(), "0");
    EXPECT_EQ(date("due_date")->text(), "2026-02-20");
    // Typing 45 is undone at once: the field returns to 0 and the due date stays on the purchase
    // date.
    type(edit("credit_days"), "45");
    EXPECT_EQ(edit("credit_days")->text(), "0");
    EXPECT_EQ(date("due_date")->text(), "2026-02-20");
}

TEST_F(PurchaseFormTest, OnlineNeedsABankAccountAndCashEmptiesIt) {
    const Id biz = make_business();
    make_product(biz, "Rice");
    // The list entry built from this account is bank, holder and the last four digits of the
    // number: 001234567890 is shown as 7890.
    db::add_bank_account(biz, "Asha Traders", "001234567890", "SBIN0001", "", "State Bank", 0, false, false, false);
    open();
    set_vendor("Fresh Farms");
    add_item("Rice", "1", "10", "12");
    choose(box("payment_mode"), "Online");
    auto* bank = box("bank_account");
    EXPECT_TRUE(bank->isEnabled());
    // One empty entry plus the one account. Going online selects the empty entry, so the user has
    // to choose an account before saving.
    ASSERT_EQ(bank->count(), 2);
    EXPECT_EQ(bank->itemText(1), "State Bank | Asha Traders | 7890");
    EXPECT_EQ(bank->currentText(), "");
    click("save");
    EXPECT_EQ(last_box(), "Missing Bank Account / Please select a bank account for online payment.");
    EXPECT_EQ(count("purchases"), 0);

    choose(bank, "State Bank | Asha Traders | 7890");
    // Changing to cash drops the chosen account and disables the box. Going back online starts
    // without one, which is why the account is chosen a second time below.
    choose(box("payment_mode"), "Cash");
    EXPECT_EQ(bank->currentText(), "");
    EXPECT_FALSE(bank->isEnabled());

    choose(box("payment_mode"), "Online");
    choose(bank, "State Bank | Asha Traders | 7890");
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");
    const auto d = db::fetch_purchase_detail(last_purchase());
    EXPECT_EQ((*d)[db::purchase_detail_col::PAYMENT_MODE].to_text(), "Online");
    // The business has a single account, so the first row is the one chosen.
    EXPECT_EQ((*d)[db::purchase_detail_col::BANK_ACCOUNT_ID].to_int(),
              db::fetch_bank_accounts(biz)[0][db::bank_account_col::ID].to_int());
}

// Each step mends only what the previous message complained about, so the next message shows which
// check comes next. Vendor comes before items, and both come before the numeric header fields.
TEST_F(PurchaseFormTest, SaveChecksRunInOrder) {
    const Id biz = make_business();
    make_product(biz, "Rice");
    open();
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / Vendor Name is required.");
    set_vendor("   ");
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / Vendor Name is required.");
    // The placeholder is typed here as real text, which the form must still treat as no vendor.
    set_vendor("Type to search...");  // the placeholder text never counts as a name
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / Vendor Name is required.");
    set_vendor("Fresh Farms");
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / Add at least one item.");
    add_item("Rice", "1", "10", "12");
    type(edit("discount"), "101");
    click("save");
    EXPECT_EQ(last_box(), "Invalid Input / Discount must be at most 100.");
    // Credit days can be entered only while the bill is not PAID.
    choose(box("status"), "PENDING");
    type(edit("credit_days"), "2.5");
    click("save");
    // The discount is still 101 at this point, so credit days are checked before the discount. For
    // the due date such a value merely counts as 0; saving refuses it.
    EXPECT_EQ(last_box(), "Invalid Input / Credit Days must be a whole number.");
    // One count at the end covers all the refused attempts above.
    EXPECT_EQ(count("purchases"), 0);
}

TEST_F(PurchaseFormTest, NoBusinessMeansNoSave) {
    open();
    EXPECT_EQ(box("business")->count(), 0);
    set_vendor("Fresh Farms");
    // The bill has no items either, so the message also shows that the business is checked before
    // the items.
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / Please create a business before saving a purchase.");
}

TEST_F(PurchaseFormTest, MissingSellPriceIsAskedAndNoStopsTheSave) {
    const Id biz = make_business();
    make_product(biz, "Rice");
    open();
    set_vendor("Fresh Farms");
    // The empty sell price is not typed, so the line takes the 0.00 suggested for a product never
    // bought.
    add_item("Rice", "1", "10", "");
    // Answers "no" to the next question. It has to be set before the click, since the box is
    // answered while the save is running.
    rec_->answers = {false};
    click("save");
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().kind, ui::BoxKind::Question);
    EXPECT_EQ(last_box(), "Missing Sell Price / Some items have Sell Price 0.00.\nDo you want to continue?");
    EXPECT_EQ(count("purchases"), 0);
    // The line is still in the table after "no", so the second click can save it without anything
    // being entered again.
    EXPECT_EQ(rows(), 1);

    rec_->answers = {true};
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");
    EXPECT_EQ(count("purchases"), 1);
}

TEST_F(PurchaseFormTest, SavingANewPurchaseWritesItAllAndClearsTheForm) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    const Id dal = make_product(biz, "Dal", 5);
    open();
    // The surrounding spaces must not reach the database; the stored name is expected without
    // them.
    set_vendor("  Fresh Farms ");
    // Status before credit days, since 30 typed into a PAID bill would be reset to 0.
    choose(box("status"), "PENDING");
    date("purchase_date")->setDate(QDate(2026, 1, 15));
    type(edit("credit_days"), "30");
    type(edit("discount"), "10");
    add_item("Rice", "4", "150", "200", "R-1");
    // No batch number is given for Dal, so the form has to supply one itself.
    add_item("Dal", "2", "50", "60");
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");

    const Id id = last_purchase();
    const auto d = db::fetch_purchase_detail(id);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)[db::purchase_detail_col::VENDOR_NAME].to_text(), "Fresh Farms");
    EXPECT_EQ((*d)[db::purchase_detail_col::PURCHASE_DATE].to_text(), "2026-01-15");
    EXPECT_EQ((*d)[db::purchase_detail_col::STATUS].to_text(), "PENDING");
    EXPECT_EQ((*d)[db::purchase_detail_col::CREDIT_DAYS].to_int(), 30);
    EXPECT_EQ((*d)[db::purchase_detail_col::DUE_DATE].to_text(), "2026-02-14");
    EXPECT_DOUBLE_EQ((*d)[db::purchase_detail_col::DISCOUNT_PERCENT].to_double(), 10);
    EXPECT_EQ((*d)[db::purchase_detail_col::PAYMENT_MODE].to_text(), "Cash");
    EXPECT_TRUE((*d)[db::purchase_detail_col::BANK_ACCOUNT_ID].is_null());
    auto c = db::get_connection();
    const auto totals = *c.query_one(
        "SELECT subtotal, tax_total, discount_amount, total_amount, party_id FROM purchases WHERE id = ?", {id});
    // Rice gives 600 plus 108 tax and Dal 100 plus 5, so the subtotal is 700 and the tax 113. Ten
    // percent of 813 is 81.30, leaving 731.70.
    EXPECT_DOUBLE_EQ(totals[0].to_double(), 700);
    EXPECT_DOUBLE_EQ(totals[1].to_double(), 113);
    EXPECT_DOUBLE_EQ(totals[2].to_double(), 81.3);
    EXPECT_DOUBLE_EQ(totals[3].to_double(), 731.7);
    // The vendor was typed and never created beforehand, so the save itself must have added the
    // party and linked the bill to it.
    EXPECT_EQ(totals[4].to_int(), (*db::fetch_party_by_name("VENDOR", "Fresh Farms"))[db::party_col::ID].to_int());
    const auto items = db::fetch_purchase_items(id);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0][db::purchase_item_col::BATCH_NO].to_text(), "R-1");
    EXPECT_EQ(QString::fromStdString(items[0][db::purchase_item_col::EXPIRY_DATE].to_text()), EXPIRY);
    EXPECT_DOUBLE_EQ(items[1][db::purchase_item_col::TOTAL].to_double(), 105);
    EXPECT_DOUBLE_EQ(stock(rice), 4);
    EXPECT_DOUBLE_EQ(stock(dal), 2);

    // Cleared for the next purchase; the business and item entry fields stay.
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(ui::get_widget_text(box("vendor")), "");
    EXPECT_EQ(box("status")->currentText(), "PAID");
    EXPECT_EQ(edit("credit_days")->text(), "0");
    EXPECT_EQ(edit("discount")->text(), "0");
    EXPECT_EQ(date("purchase_date")->text(), today());
    EXPECT_EQ(date("due_date")->text(), today());
    EXPECT_EQ(label("total"), "Total: Rs. 0.00");
    EXPECT_EQ(box("product")->currentText(), "Dal");
    // With no id held, the next save stores another purchase and does not overwrite this one.
    EXPECT_EQ(form_->purchase_id(), std::nullopt);
}

TEST_F(PurchaseFormTest, EditingABillWithAUnitSoldChangesOnlyTheHeader) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    const Id id = make_bill(biz, rice, 10, 40, 50, "R1", "2027-01-31");
    const Id batch = batch_rows(id)[0][0].to_int();
    // Takes one unit out of the batch, leaving 9 of 10. That is what locks the items when the bill
    // is opened.
    ASSERT_TRUE(db::allocate_stock_from_batch(batch, 1));  // one unit sold
    // Read after the unit was taken, so the later comparison also shows that the remaining 9 is
    // not set back to 10.
    const auto before = batch_rows(id);

    open(id);
    EXPECT_TRUE(form_->items_locked());
    EXPECT_EQ(w<QPushButton>("save")->text(), "Update Purchase");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 0), "Rice");
    EXPECT_EQ(cell(0, 5), "R1");
    EXPECT_EQ(cell(0, 6), "2027-01-31");
    // Each widget that could change a line has to be disabled. The vendor box below stands for the
    // header, which stays open for editing.
    for (const char* name : {"product", "qty", "cost", "sell_price", "tax", "batch_no", "expiry_date", "has_expiry",
                             "add_item", "delete_item"})
        EXPECT_FALSE(form_->findChild<QWidget*>(name)->isEnabled()) << name;
    EXPECT_TRUE(box("vendor")->isEnabled());

    set_vendor("Renamed Vendor");
    choose(box("status"), "PENDING");
    type(edit("credit_days"), "15");
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");
    const auto d = db::fetch_purchase_detail(id);
    EXPECT_EQ((*d)[db::purchase_detail_col::VENDOR_NAME].to_text(), "Renamed Vendor");
    EXPECT_EQ((*d)[db::purchase_detail_col::STATUS].to_text(), "PENDING");
    EXPECT_EQ((*d)[db::purchase_detail_col::CREDIT_DAYS].to_int(), 15);
    // Same ids, quantities and remaining quantities: the header was updated without writing the
    // lines again.
    EXPECT_EQ(batch_rows(id), before);
    EXPECT_DOUBLE_EQ(stock(rice), 9);
    // The form is a new purchase again, with the items free.
    EXPECT_FALSE(form_->items_locked());
    EXPECT_TRUE(box("product")->isEnabled());
    EXPECT_EQ(w<QPushButton>("save")->text(), "Save Purchase");
    // Still one bill, so the save updated it and did not add another.
    EXPECT_EQ(count("purchases"), 1);
}

TEST_F(PurchaseFormTest, EditingAnUntouchedBillReplacesItsBatchesKeepingStockTotals) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    const Id dal = make_product(biz, "Dal", 5);
    db::PurchaseSaveRequest rq;
    rq.business_id = biz;
    rq.vendor_name = "Fresh Farms";
    rq.purchase_date = "2026-01-15";
    rq.status = "PENDING";
    rq.credit_days = 30;
    // Thirty days from 15 January would be 14 February. The different stored date shows whether
    // loading the bill recalculates it.
    rq.due_date = "2026-02-20";  // picked by hand
    rq.discount_percent = 5;
    rq.payment_mode = "Cash";
    rq.lines = {{rice, 4, 150, 200, 18, 600, 108, 708, "R1", "2027-01-31"}, {dal, 2, 50, 60, 5, 100, 5, 105, "D1", ""}};
    const Id id = db::save_purchase(rq).purchase_id;
    // Three more units of Rice that the replacement must not touch. This batch is stored after the
    // edited bill's batches and before the new ones.
    make_bill(biz, rice, 3, 40, 50, "OTHER");  // another bill's stock
    const auto old_batches = batch_rows(id);

    open(id);
    EXPECT_FALSE(form_->items_locked());
    bool title = false;
    for (auto* l : form_->findChildren<QLabel*>()) title |= l->text() == "Edit Purchase";
    EXPECT_TRUE(title);
    EXPECT_EQ(ui::get_widget_text(box("vendor")), "Fresh Farms");
    EXPECT_EQ(date("purchase_date")->text(), "2026-01-15");
    EXPECT_EQ(box("status")->currentText(), "PENDING");
    EXPECT_EQ(edit("credit_days")->text(), "30");
    EXPECT_EQ(date("due_date")->text(), "2026-02-20");  // stored, not recomputed
    EXPECT_EQ(edit("discount")->text(), "5.0");
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(1, 0), "Dal");
    EXPECT_EQ(cell(1, 9), "105.0");
    // Worked out from the loaded lines: 708 + 105 = 813, less 5 percent (40.65), is 772.35.
    EXPECT_EQ(label("total"), "Total: Rs. 772.35");

    // Dal gets a new selling price: the lines change, so every line becomes a new batch.
    test_support::select_row(table(), 1);
    // Dal was the last row and is added again at the end, so the order stays Rice, Dal and the
    // indexes below remain valid.
    click("delete_item");
    add_item("Dal", "2", "50", "65", "D1");
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");
    const auto new_batches = batch_rows(id);
    ASSERT_EQ(new_batches.size(), 2u);
    // The unchanged Rice line also gets a new id, higher than both old ones, because a change to
    // one line replaces them all.
    EXPECT_GT(new_batches[0][0].to_int(), old_batches[1][0].to_int());  // new batch ids
    EXPECT_EQ(new_batches[0][1].to_text(), "R1");
    EXPECT_DOUBLE_EQ(new_batches[0][3].to_double(), 4);
    EXPECT_DOUBLE_EQ(db::fetch_purchase_items(id)[1][db::purchase_item_col::SELL_PRICE].to_double(), 65);
    // The old 4 units are taken back and 4 are added again, and the other bill's 3 stay: 7 in
    // total.
    EXPECT_DOUBLE_EQ(stock(rice), 7);
    EXPECT_DOUBLE_EQ(stock(dal), 2);
    // Changing lines is not one of the events that recalculate the due date, so the date picked by
    // hand survives the save.
    EXPECT_EQ((*db::fetch_purchase_detail(id))[db::purchase_detail_col::DUE_DATE].to_text(), "2026-02-20");
    EXPECT_EQ(count("purchases"), 2);
}

TEST_F(PurchaseFormTest, EditingReplacesTheLinesAsTheTableHoldsThem) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    const Id dal = make_product(biz, "Dal", 5);
    const Id id = make_bill(biz, rice, 10, 40, 50, "R1");
    open(id);
    test_support::select_row(table(), 0);
    click("delete_item");
    add_item("Dal", "6", "20", "25");
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");
    const auto items = db::fetch_purchase_items(id);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][db::purchase_item_col::PRODUCT_NAME].to_text(), "Dal");
    // The 10 units of Rice go away with their line, and Dal gains its 6. Stock is corrected for
    // products that left the bill as well as for those that joined it.
    EXPECT_DOUBLE_EQ(stock(rice), 0);
    EXPECT_DOUBLE_EQ(stock(dal), 6);
}

TEST_F(PurchaseFormTest, DraftsReservingItsBatchesStopTheReplacementAndKeepTheForm) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    const Id id = make_bill(biz, rice, 10, 40, 50, "R1");
    const Id batch = batch_rows(id)[0][0].to_int();
    Id draft = 0;
    {
        auto c = db::get_connection();
        draft = db::create_invoice_header(c, biz, "Asha", "", "2026-01-20", "DRAFT", "Cash", std::nullopt,
                                          std::nullopt, 0);
        // The draft line names the batch and reserves 2 units of it without taking them out, so
        // the batch row itself does not change.
        db::add_invoice_item(c, draft, rice, 2, 50, 0.0, batch);
    }
    const auto before = batch_rows(id);

    open(id);
    // A reservation, unlike a sale, does not lock the items. The conflict comes up only when a
    // save would replace the batches.
    EXPECT_FALSE(form_->items_locked());
    set_vendor("Renamed Vendor");
    type(edit("discount"), "5");
    // The added line is what makes this save replace the items. A change to the header alone would
    // leave the batches as they are.
    add_item("Rice", "3", "40", "50", "R2");
    click("save");
    EXPECT_EQ(last_box(), QString("Items In Use / Draft invoice #%1 still reserves stock from this purchase's batches, "
                                  "so its items cannot be replaced. Finish or delete that draft first, then save "
                                  "again.")
                              .arg(draft));
    EXPECT_EQ(batch_rows(id), before);
    // The vendor was changed in the same save but is not stored either: the refusal stops the
    // whole save, not only the lines.
    EXPECT_EQ((*db::fetch_purchase_detail(id))[db::purchase_detail_col::VENDOR_NAME].to_text(), "Old Vendor");
    // The form keeps what was typed.
    EXPECT_EQ(form_->purchase_id(), std::optional<Id>(id));
    EXPECT_EQ(ui::get_widget_text(box("vendor")), "Renamed Vendor");
    EXPECT_EQ(edit("discount")->text(), "5");
    EXPECT_EQ(rows(), 2);
}

TEST_F(PurchaseFormTest, APendingBillWhoseBatchADraftReservesCanBeMarkedPaid) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    const Id dal = make_product(biz, "Dal", 12.5, "PRODUCT", false);
    // Numbers without a short decimal form: the form must hand back what it loaded.
    const double cost = 100.0 / 3, qty = 2.675;
    const auto a = db::compute_purchase_line(qty, cost, 12.5);
    db::PurchaseSaveRequest rq;
    rq.business_id = biz;
    rq.vendor_name = "Fresh Farms";
    rq.purchase_date = "2026-01-15";
    rq.status = "PENDING";
    rq.credit_days = 30;
    rq.due_date = "2026-02-14";
    rq.discount_percent = 2.5;
    rq.payment_mode = "Cash";
    rq.lines = {{rice, 4, 150, 200, 18, 600, 108, 708, "R1", "2027-01-31"},
                {dal, qty, cost, 0.1 + 0.2, 12.5, a.amount, a.tax_amount, a.total, "D1", ""}};
    // Totals come from the same functions that work on purchase lines and summaries, so the stored
    // header can be compared exactly with what the form writes back.
    const auto sum = db::compute_purchase_summary({{600, 108, 708}, {a.amount, a.tax_amount, a.total}}, 2.5);
    rq.subtotal = sum.subtotal;
    rq.tax_total = sum.tax;
    rq.discount_amount = sum.discount;
    rq.total_amount = sum.total;
    const Id id = db::save_purchase(rq).purchase_id;
    const Id rice_batch = batch_rows(id)[0][0].to_int();
    Id draft = 0;
    {
        auto c = db::get_connection();
        draft = db::create_invoice_header(c, biz, "Asha", "", "2026-01-20", "DRAFT", "Cash", std::nullopt,
                                          std::nullopt, 0);
        // Reserves 3 of the 4 units of Rice, so this save succeeds only if the batches are left in
        // place.
        db::add_invoice_item(c, draft, rice, 3, 200, 0.0, rice_batch);
    }
    // Opens a new connection for each read, so the result comes from the database and not from
    // anything the form holds.
    const auto dump = [](const std::string& sql, Id key) {
        auto c = db::get_connection();
        return c.query(sql, {key});
    };
    // Leaves out status, credit days and due date, the columns that marking the bill as paid
    // changes; they are checked one by one below. The columns named here must come back identical.
    const char* header_sql =
        "SELECT business_id, vendor_name, purchase_date, discount_percent, subtotal, tax_total, discount_amount, "
        "total_amount, payment_mode, bank_account_id, party_id FROM purchases WHERE id = ?";
    // Selects all columns, so a new batch id, a reset remaining quantity or a rounded price would
    // each break the comparison.
    const char* lines_sql = "SELECT * FROM purchase_items WHERE purchase_id = ? ORDER BY id";
    const auto header_before = dump(header_sql, id);
    const auto lines_before = dump(lines_sql, id);
    const Id parties = count("parties");

    open(id);
    EXPECT_FALSE(form_->items_locked());
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(box("status")->currentText(), "PENDING");
    choose(box("status"), "PAID");
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");

    const auto d = *db::fetch_purchase_detail(id);
    EXPECT_EQ(d[db::purchase_detail_col::STATUS].to_text(), "PAID");
    EXPECT_EQ(d[db::purchase_detail_col::CREDIT_DAYS].to_int(), 0);           // a paid bill has no credit days
    EXPECT_EQ(d[db::purchase_detail_col::DUE_DATE].to_text(), "2026-01-15");  // and is due on its purchase date
    EXPECT_EQ(dump(header_sql, id), header_before);
    EXPECT_EQ(dump(lines_sql, id), lines_before);  // same batch ids, remaining quantities, values
    EXPECT_EQ(count("purchases"), 1);
    EXPECT_EQ(count("parties"), parties);
    EXPECT_DOUBLE_EQ(stock(rice), 4);
    EXPECT_DOUBLE_EQ(stock(dal), qty);
    // The draft still reserves its three units in the batch it names.
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(rice_batch), 1);
    EXPECT_EQ(db::fetch_draft_invoices_using_purchase(id), std::vector<Id>{draft});
    // The form is ready for a new purchase.
    EXPECT_EQ(form_->purchase_id(), std::nullopt);
    EXPECT_EQ(rows(), 0);
}

TEST_F(PurchaseFormTest, AFailureInTheMiddleOfASaveLeavesNothingWritten) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    const Id id = make_bill(biz, rice, 10, 40, 50, "R1");
    const auto before = batch_rows(id);
    const Id parties = count("parties");

    struct Case {
        bool edit;
        const char* step;
    };
    // Runs a new bill and an edited one through the points at which a save can break off. The step
    // "lines_removed" is tried only for an edit, as a new bill has no old lines to remove. In each
    // case the earlier writes of that save have to be undone.
    for (const Case c : {Case{false, "header"}, Case{false, "line"}, Case{true, "header"}, Case{true, "lines_removed"},
                         Case{true, "line"}}) {
        SCOPED_TRACE(std::string(c.edit ? "edit " : "new ") + c.step);
        // The hook is called with the name of the step just reached and throws at the chosen one.
        // It holds its own copy of the name, because it stays set after this turn of the loop has
        // ended.
        db::set_purchase_save_hook([step = std::string(c.step)](std::string_view s) {
            if (s == step) throw db::Error("disk I/O error");
        });
        open(c.edit ? std::optional<Id>(id) : std::nullopt);
        set_vendor("Brand New Vendor");
        add_item("Rice", "5", "40", "50");
        click("save");
        EXPECT_EQ(last_box(), "Save Error / The purchase was not saved and nothing was written. disk I/O error");
        EXPECT_EQ(count("purchases"), 1);
        EXPECT_EQ(batch_rows(id), before);
        EXPECT_EQ(count("purchase_items"), 1);
        // The new vendor's party row belongs to the same save and must vanish with it.
        EXPECT_EQ(count("parties"), parties);
        EXPECT_DOUBLE_EQ(stock(rice), 10);
        EXPECT_EQ((*db::fetch_purchase_detail(id))[db::purchase_detail_col::VENDOR_NAME].to_text(), "Old Vendor");
        // The form keeps what was typed.
        EXPECT_EQ(rows(), c.edit ? 2 : 1);
        EXPECT_EQ(ui::get_widget_text(box("vendor")), "Brand New Vendor");
    }
    // Without the failure the same save lands.
    db::set_purchase_save_hook({});
    // The form still open is from the last case, the edit that failed at "line", so this click
    // repeats that edit: the stored 10 units and the 5 added give a stock of 15.
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");
    EXPECT_DOUBLE_EQ(stock(rice), 15);
}

TEST_F(PurchaseFormTest, AMissingPurchaseIsReportedAndTheFormStartsNew) {
    make_business();
    // No bill has this id. The form reports it and goes on as a new purchase without keeping the
    // number, so a later save cannot aim at a missing row.
    open(4242);
    EXPECT_EQ(last_box(), "Not Found / Purchase not found.");
    EXPECT_EQ(form_->purchase_id(), std::nullopt);
    EXPECT_EQ(w<QPushButton>("save")->text(), "Save Purchase");
    EXPECT_EQ(rows(), 0);
}

TEST_F(PurchaseFormTest, VendorSearchFiltersTheListAndShowsMatches) {
    make_business();
    // Stored out of alphabetical order, to show that the list sorts them. The customer below also
    // contains "Farm" and must not appear among vendors.
    for (const char* n : {"Fresh Farms", "Farm Direct", "Metro Wholesale", "Sunrise Farming"})
        db::get_or_create_party("VENDOR", n);
    db::get_or_create_party("CUSTOMER", "Farmer Customer");
    open();
    auto* vendor = box("vendor");
    EXPECT_EQ(vendor->count(), 4);
    type(vendor->lineEdit(), "FARM");
    QStringList values;
    for (int i = 0; i < vendor->count(); ++i) values << vendor->itemText(i);
    // The match ignores case and may lie anywhere in the name: "FARM" finds the start of "Farm
    // Direct" and the middle of "Sunrise Farming". "Metro Wholesale" drops out of the list.
    EXPECT_EQ(values, QStringList({"Farm Direct", "Fresh Farms", "Sunrise Farming"}));
    EXPECT_EQ(vendor->currentText(), "FARM");  // the field keeps what was typed
    QCompleter* c = ui::autocomplete_of(vendor);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->popup()->isVisible());
    EXPECT_EQ(c->popup()->model()->rowCount(), 3);

    // Taking a suggestion puts it into the field.
    c->popup()->setCurrentIndex(c->popup()->model()->index(1, 0));
    // The key goes to the popup, as it would with the list open. Row 1 is the second of the three
    // matches, "Fresh Farms".
    QTest::keyClick(c->popup(), Qt::Key_Return);
    EXPECT_EQ(vendor->currentText(), "Fresh Farms");

    type(vendor->lineEdit(), "");
    // An empty search brings back all four vendors and closes the popup.
    EXPECT_EQ(vendor->count(), 4);
    EXPECT_FALSE(c->popup()->isVisible());
}

TEST_F(PurchaseFormTest, ProductSuggestionCountsAsChoosingTheProduct) {
    const Id biz = make_business();
    make_product(biz, "Basmati Rice", 5);
    make_product(biz, "Brown Rice", 12, "PRODUCT", false);
    make_product(biz, "Dal", 5);
    open();
    auto* product = box("product");
    // Matches both rice products by the end of their names and leaves out Dal, so row 1 below is
    // "Brown Rice".
    type(product->lineEdit(), "rice");
    EXPECT_EQ(product->count(), 2);
    QCompleter* c = ui::autocomplete_of(product);
    ASSERT_NE(c, nullptr);
    c->popup()->setCurrentIndex(c->popup()->model()->index(1, 0));
    QTest::keyClick(c->popup(), Qt::Key_Return);
    EXPECT_EQ(product->currentText(), "Brown Rice");
    // The tax, cost and expiry toggle show that the product was really chosen. If only the text
    // had been put into the field, they would still hold the state of an empty entry row.
    EXPECT_EQ(edit("tax")->text(), "12.0");
    EXPECT_EQ(edit("cost")->text(), "0.00");
    EXPECT_FALSE(w<QCheckBox>("has_expiry")->isChecked());
}

TEST_F(PurchaseFormTest, NewVendorWindowCreatesTheVendorAndFillsTheField) {
    make_business();
    db::get_or_create_party("VENDOR", "Metro Wholesale", "111");
    open();
    QStringList seen;
    // The click on "new_vendor" does not return until the window closes, so the steps inside the
    // window are queued first and run from its event loop. Placed after the click, they would
    // never be reached while the window is open.
    QTimer::singleShot(0, [&] {
        QWidget* dlg = nullptr;
        // Waits in steps of 10 ms, half a second at most, for the window to become the active
        // modal one.
        for (int i = 0; i < 50 && !(dlg = QApplication::activeModalWidget()); ++i) QTest::qWait(10);
        ASSERT_NE(dlg, nullptr);
        // Title, size and labels are collected here and checked after the click, when the window
        // is gone.
        seen << dlg->windowTitle() << QString("%1x%2").arg(dlg->width()).arg(dlg->height());
        for (auto* l : dlg->findChildren<QLabel*>()) seen << l->text();
        EXPECT_EQ(dlg->findChild<QLineEdit*>("party_credit_limit")->text(), "0");
        auto* save = dlg->findChild<QPushButton*>("party_save");
        QTest::mouseClick(save, Qt::LeftButton);  // no name yet
        EXPECT_TRUE(dlg->isVisible());
        QTest::keyClicks(dlg->findChild<QLineEdit*>("party_name"), "  Green Valley  ");
        QTest::keyClicks(dlg->findChild<QLineEdit*>("party_phone"), " 98450 31726 ");
        // A GSTIN whose check character is wrong is refused and the window stays; its state
        // follows the GSTIN's first two digits.
        auto* gstin = dlg->findChild<QLineEdit*>("party_gstin");
        QTest::keyClicks(gstin, "29ABCDE1234F1Z5");
        EXPECT_EQ(dlg->findChild<QComboBox*>("party_state")->currentText(), "Karnataka (29)");
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible());
        gstin->clear();
        // Typed in lower case and stored in capitals. This number passes the check rule, so the
        // next save goes through.
        QTest::keyClicks(gstin, "29aagcm5432q1zt");
        auto* credit = dlg->findChild<QLineEdit*>("party_credit_limit");
        credit->selectAll();
        // A credit limit that is no number does not stop the save; it is stored as 0.
        QTest::keyClicks(credit, "lots");
        QTest::mouseClick(save, Qt::LeftButton);
    });
    click("new_vendor");
    EXPECT_TRUE(seen.contains("New Party"));
    EXPECT_TRUE(seen.contains("420x420"));
    EXPECT_TRUE(seen.contains("New VENDOR"));
    for (const char* l : {"Name *", "Phone", "Email", "Address", "GSTIN", "Credit Limit"}) EXPECT_TRUE(seen.contains(l)) << l;
    ASSERT_FALSE(boxes().empty());
    // Boxes are recorded in order: the first save failed on the missing name, the second on the
    // GSTIN.
    EXPECT_EQ(boxes().front().title + " / " + boxes().front().message, "Validation Error / Name is required.");
    ASSERT_GE(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].message,
              "The last character of this GSTIN should be W by the GSTIN check rule; look for a typing mistake.");

    const auto party = db::fetch_party_by_name("VENDOR", "Green Valley");
    ASSERT_TRUE(party);
    // Only the outer spaces are removed; the one inside the number stays.
    EXPECT_EQ((*party)[db::party_col::PHONE].to_text(), "98450 31726");
    EXPECT_EQ((*party)[db::party_col::GSTIN].to_text(), "29AAGCM5432Q1ZT");
    EXPECT_EQ((*party)[db::party_col::STATE_CODE].to_text(), "29");
    EXPECT_DOUBLE_EQ((*party)[db::party_col::CREDIT_LIMIT].to_double(), 0);
    EXPECT_EQ(ui::get_widget_text(box("vendor")), "Green Valley");
    EXPECT_GE(box("vendor")->findText("Green Valley"), 0);  // the list was reloaded

    // An existing vendor of the same name is left unchanged; "Cancel" closes without a vendor.
    QTimer::singleShot(0, [&] {
        QWidget* dlg = nullptr;
        for (int i = 0; i < 50 && !(dlg = QApplication::activeModalWidget()); ++i) QTest::qWait(10);
        ASSERT_NE(dlg, nullptr);
        // Differs from the stored vendor in case only and still counts as the same name, so no
        // second party is made and the phone 222 is dropped.
        QTest::keyClicks(dlg->findChild<QLineEdit*>("party_name"), "metro wholesale");
        QTest::keyClicks(dlg->findChild<QLineEdit*>("party_phone"), "222");
        QTest::mouseClick(dlg->findChild<QPushButton*>("party_save"), Qt::LeftButton);
    });
    click("new_vendor");
    EXPECT_EQ((*db::fetch_party_by_name("VENDOR", "Metro Wholesale"))[db::party_col::PHONE].to_text(), "111");
    // Metro Wholesale from the start and Green Valley from the first window.
    EXPECT_EQ(db::fetch_parties("VENDOR", false).size(), 2u);

    QTimer::singleShot(0, [&] {
        QWidget* dlg = nullptr;
        for (int i = 0; i < 50 && !(dlg = QApplication::activeModalWidget()); ++i) QTest::qWait(10);
        ASSERT_NE(dlg, nullptr);
        QTest::keyClicks(dlg->findChild<QLineEdit*>("party_name"), "Never Saved");
        QTest::mouseClick(dlg->findChild<QPushButton*>("party_cancel"), Qt::LeftButton);
    });
    click("new_vendor");
    EXPECT_FALSE(db::fetch_party_by_name("VENDOR", "Never Saved"));
    // Cancelling leaves the field as the second window filled it, in the spelling typed there and
    // not the stored one.
    EXPECT_EQ(ui::get_widget_text(box("vendor")), "metro wholesale");
}

TEST_F(PurchaseFormTest, BusinessChoiceFollowsTheDefaultAndReloadsProductsAndBanks) {
    auto c = db::get_connection();
    // Two businesses (the profile page keeps to one; other ways may add more).
    c.exec("INSERT INTO businesses (name) VALUES ('North'), ('South')");
    const Id north = c.scalar("SELECT id FROM businesses WHERE name = 'North'").to_int();
    const Id south = c.scalar("SELECT id FROM businesses WHERE name = 'South'").to_int();
    make_product(north, "North Rice");
    make_product(south, "South Dal");
    db::add_bank_account(south, "South Co", "9876", "", "", "Canara", 0, false, false, false);
    // Set before opening, since the form picks its business from this name. South is not the first
    // one inserted, so the default and not the order decides.
    utils::set_default_business_name("South");
    open();
    auto* business = box("business");
    EXPECT_TRUE(business->isEnabled());
    EXPECT_EQ(business->currentText(), "South");
    EXPECT_GE(box("product")->findText("South Dal"), 0);
    EXPECT_LT(box("product")->findText("North Rice"), 0);
    // One empty entry and South's account. North has no account, so its list below holds the empty
    // entry alone.
    EXPECT_EQ(box("bank_account")->count(), 2);

    // A product of South is chosen first, to show that changing the business empties the choice
    // and does not carry it over to North.
    choose(box("product"), "South Dal");
    choose(business, "North");
    EXPECT_EQ(box("product")->currentText(), "");
    EXPECT_GE(box("product")->findText("North Rice"), 0);
    EXPECT_EQ(box("bank_account")->count(), 1);
    // Choosing a business in the form also stores it as the new default.
    EXPECT_EQ(utils::get_default_business_name(), std::optional<std::string>("North"));
}

TEST_F(PurchaseFormTest, ABillWhoseProductWasDeletedStillTakesHeaderChanges) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    const Id dal = make_product(biz, "Dal", 5);
    db::PurchaseSaveRequest rq;
    rq.business_id = biz;
    rq.vendor_name = "Fresh Farms";
    rq.purchase_date = "2026-01-15";
    rq.status = "PENDING";
    rq.credit_days = 30;
    rq.due_date = "2026-02-14";
    rq.payment_mode = "Cash";
    rq.lines = {{rice, 4, 150, 200, 18, 600, 108, 708, "R1", ""}, {dal, 2, 50, 60, 5, 100, 5, 105, "D1", ""}};
    rq.subtotal = 700;
    rq.tax_total = 113;
    rq.total_amount = 813;
    const Id id = db::save_purchase(rq).purchase_id;
    // The bill keeps its line, which now points to a product that is no longer listed.
    db::delete_product(dal);  // only bought, never sold: the products page lets it go
    const auto before = batch_rows(id);

    open(id);
    ASSERT_EQ(rows(), 2);
    // The line is loaded with an empty name instead of being dropped. Dropping it would make the
    // items look changed and force a replacement.
    EXPECT_EQ(cell(1, 0), "");
    EXPECT_FALSE(form_->items_locked());
    choose(box("status"), "PAID");
    set_vendor("Fresh Farms Ltd");
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");
    const auto d = *db::fetch_purchase_detail(id);
    EXPECT_EQ(d[db::purchase_detail_col::VENDOR_NAME].to_text(), "Fresh Farms Ltd");
    EXPECT_EQ(d[db::purchase_detail_col::STATUS].to_text(), "PAID");
    EXPECT_EQ(d[db::purchase_detail_col::DUE_DATE].to_text(), "2026-01-15");
    // The lines were not changed, so the save leaves the batches alone and never needs the deleted
    // product.
    EXPECT_EQ(batch_rows(id), before);
    EXPECT_DOUBLE_EQ(stock(rice), 4);

    // Changing the items needs every line's product: refused, nothing written, the form kept.
    open(id);
    // Removing the Rice line changes the items, so the remaining lines would have to be written
    // again, among them the one without a product.
    test_support::select_row(table(), 0);
    click("delete_item");
    set_vendor("Someone Else");
    click("save");
    EXPECT_EQ(last_box(), "Invalid Product / A product on this bill is no longer in the product list; delete its "
                          "line before changing the items.");
    EXPECT_EQ(batch_rows(id), before);
    EXPECT_EQ((*db::fetch_purchase_detail(id))[db::purchase_detail_col::VENDOR_NAME].to_text(), "Fresh Farms Ltd");
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(form_->purchase_id(), std::optional<Id>(id));

    // Without that line the items are replaced.
    test_support::select_row(table(), 0);
    click("delete_item");
    // Follows the removal of the last remaining line, so the bill now consists of this one alone.
    add_item("Rice", "6", "150", "200", "R2");
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");
    const auto items = db::fetch_purchase_items(id);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][db::purchase_item_col::BATCH_NO].to_text(), "R2");
    // The 4 units of the replaced Rice line are taken off and the new 6 added, which leaves 6.
    EXPECT_DOUBLE_EQ(stock(rice), 6);
}

TEST_F(PurchaseFormTest, TheLinesTableTakesTheSpareRoomAndGivesSpareWidthToTheItem) {
    ui::apply_app_theme(*qApp, "veltara");
    const Id biz = make_business();
    make_product(biz, "Rice");
    open();
    for (int i = 0; i < 3; ++i) add_item("Rice", "1", "10", "12");  // generated batch numbers widen "Batch"
    auto* t = table();
    const int row_height = t->verticalHeader()->defaultSectionSize();
    // Adds up the width of each column except the item column, which is to get whatever remains.
    const auto others = [&] {
        int sum = 0;
        for (int c = 1; c < t->columnCount(); ++c) sum += t->columnWidth(c);
        return sum;
    };
    // Entry c - 1 belongs to column c, as the item column 0 is not listed. The batch column is 5,
    // so its 0 is the fifth entry; it is checked separately, having grown past 90 for the
    // generated numbers.
    const int fixed[] = {70, 90, 90, 70, 0, 90, 90, 90, 110};  // 0: the widened batch column
    const auto check_fixed_columns = [&] {
        for (int c = 1; c < t->columnCount(); ++c) {
            if (fixed[c - 1]) {
                EXPECT_EQ(t->columnWidth(c), fixed[c - 1]) << c;
            }
        }
        EXPECT_GT(t->columnWidth(5), 90);
    };

    // Wide: the item column takes the spare width, every other column keeps its own.
    nav_->resize(1700, 1000);
    // The new size reaches the table only once pending layout events have run; measured earlier,
    // the widths would be the old ones.
    QApplication::processEvents();
    check_fixed_columns();
    // Item and other columns together fill the view exactly, so there is neither a gap nor
    // sideways scrolling.
    EXPECT_EQ(t->columnWidth(0), t->viewport()->width() - others());
    EXPECT_GT(t->columnWidth(0), 220);
    EXPECT_FALSE(t->horizontalScrollBar()->isVisible());
    EXPECT_GE(t->viewport()->height(), 8 * row_height);

    // Narrow: the item column keeps 150 pixels and the table scrolls sideways, still showing
    // five rows.
    nav_->resize(900, 1000);
    QApplication::processEvents();
    check_fixed_columns();
    // The item column stops shrinking here, and the columns together become wider than the view.
    // The scroll bar takes over and no other column is squeezed.
    EXPECT_EQ(t->columnWidth(0), 150);
    EXPECT_TRUE(t->horizontalScrollBar()->isVisible());
    EXPECT_GE(t->viewport()->height(), 5 * row_height);
}

// Beside the 240-pixel sidebar of a 1366 x 768 window, a bill of six lines with a very long
// product name shows the entry row, five lines and the save button without scrolling.
TEST_F(PurchaseFormTest, ABillOfSixLongLinesFitsA1366By768Window) {
    ui::apply_app_theme(*qApp, "veltara");
    const Id biz = make_business();
    // One long word of wide letters that offers no place to wrap, so any widget that sizes itself
    // to its text would push the form too wide.
    const std::string long_name(311, 'W');
    make_product(biz, long_name);
    make_product(biz, "Rice");
    open();
    nav_->resize(1366 - 240, 768);
    // Even rows take the long name and odd ones Rice, so row 0, whose tooltip is checked below,
    // holds the long name.
    for (int i = 0; i < 6; ++i) add_item(QString::fromStdString(i % 2 ? "Rice" : long_name), "1", "10", "12");
    // The entry row has to fit with the long name in it as well, not only the table.
    choose(box("product"), QString::fromStdString(long_name));
    QApplication::processEvents();
    ASSERT_EQ(rows(), 6);
    // A maximum of 0 means that the whole form fits into the scroll area at this height.
    EXPECT_EQ(w<QScrollArea>("form_scroll")->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(form_->sizeHint().width(), 1366 - 240);
    EXPECT_LE(box("product")->width(), 360);
    EXPECT_EQ(box("product")->toolTip(), ui::plain_tooltip(QString::fromStdString(long_name)));
    EXPECT_EQ(table()->item(0, 0)->toolTip(), ui::plain_tooltip(QString::fromStdString(long_name)));
    EXPECT_GE(table()->viewport()->height(), 5 * table()->verticalHeader()->defaultSectionSize());
    for (const char* name : {"add_item", "save", "clear"}) {
        auto* b = w<QPushButton>(name);
        EXPECT_TRUE(b->isVisible()) << name;
        // isVisible() is also true for a widget that lies outside the window's edge, so the
        // button's rectangle is moved into window coordinates and has to lie fully inside.
        EXPECT_TRUE(nav_->rect().contains(QRect(b->mapTo(nav_.get(), QPoint(0, 0)), b->size()))) << name;
    }
}

TEST_F(PurchaseFormTest, ALockedExpiryToggleLooksDisabledEvenWhenTicked) {
    ui::apply_app_theme(*qApp, "veltara");
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    const Id id = make_bill(biz, rice, 10, 40, 50, "R1", "2027-01-31");
    // One unit sold locks the items, which disables the toggle while it remains ticked.
    ASSERT_TRUE(db::allocate_stock_from_batch(batch_rows(id)[0][0].to_int(), 1));
    // The colour inside the indicator, clear of its rounded corner and of the tick.
    const auto indicator_colour = [this] {
        // Fetched at each call, because the function is used on two forms, one after the other.
        auto* cb = w<QCheckBox>("has_expiry");
        QStyleOptionButton opt;
        opt.initFrom(cb);
        // The style says where the indicator lies within the check box, so the sampled point
        // follows the theme and not a fixed position.
        const QRect r = cb->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, cb);
        return QColor(cb->grab().toImage().pixel(r.topLeft() + QPoint(3, 3)));
    };
    open();
    ASSERT_TRUE(w<QCheckBox>("has_expiry")->isChecked());
    const QColor free = indicator_colour();
    open(id);
    ASSERT_TRUE(form_->items_locked());
    // Ticked in both forms, so the two colours can differ only through the enabled state.
    ASSERT_TRUE(w<QCheckBox>("has_expiry")->isChecked());
    const QColor locked = indicator_colour();
    EXPECT_NE(locked, free);
    // Lightness runs from 0 to 255; a gap of more than 40 asks for a difference that can be seen,
    // where the line above accepts any.
    EXPECT_GT(locked.lightness(), free.lightness() + 40);  // faded, like the disabled buttons beside it
}

TEST_F(PurchaseFormTest, ClearForgetsTheEditedBillAndKeepsBusinessPaymentAndEntryFields) {
    const Id biz = make_business();
    const Id rice = make_product(biz, "Rice", 18);
    make_product(biz, "Repair", 18, "SERVICE");
    db::add_bank_account(biz, "Asha Traders", "001234567890", "SBIN0001", "", "State Bank", 0, false, false, false);
    const Id id = make_bill(biz, rice, 10, 40, 50, "R1", "2027-01-31");
    // Sells one unit so that the bill opens locked and "Clear" has a lock to release.
    ASSERT_TRUE(db::allocate_stock_from_batch(batch_rows(id)[0][0].to_int(), 1));
    const auto before = batch_rows(id);
    open(id);
    ASSERT_TRUE(form_->items_locked());
    choose(box("status"), "PENDING");
    type(edit("credit_days"), "20");
    type(edit("discount"), "5");
    choose(box("payment_mode"), "Online");
    choose(box("bank_account"), "State Bank | Asha Traders | 7890");

    click("clear");
    EXPECT_EQ(form_->purchase_id(), std::nullopt);
    EXPECT_FALSE(form_->items_locked());
    EXPECT_EQ(w<QPushButton>("save")->text(), "Save Purchase");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(ui::get_widget_text(box("vendor")), "");
    EXPECT_EQ(box("status")->currentText(), "PAID");
    EXPECT_EQ(edit("credit_days")->text(), "0");
    EXPECT_EQ(edit("discount")->text(), "0");
    EXPECT_EQ(date("purchase_date")->text(), today());
    EXPECT_EQ(date("due_date")->text(), today());
    EXPECT_EQ(label("total"), "Total: Rs. 0.00");
    for (const char* name : {"product", "qty", "cost", "sell_price", "tax", "batch_no", "expiry_date", "has_expiry",
                             "add_item", "delete_item"})
        EXPECT_TRUE(form_->findChild<QWidget*>(name)->isEnabled()) << name;
    // Business, payment mode and bank account are kept for the next bill, while vendor, status,
    // dates, credit days and discount start again.
    EXPECT_EQ(box("business")->currentText(), "Shop");
    EXPECT_EQ(box("payment_mode")->currentText(), "Online");
    EXPECT_EQ(box("bank_account")->currentText(), "State Bank | Asha Traders | 7890");

    // A service left the toggle off and disabled; "Clear" switches it on with a date again,
    // and the typed entry fields stay.
    choose(box("product"), "Repair");
    type(edit("qty"), "7");
    ASSERT_FALSE(w<QCheckBox>("has_expiry")->isEnabled());
    click("clear");
    // The toggle comes back on although the service is still the chosen product: "Clear" resets
    // the toggle itself and does not derive it from the product.
    EXPECT_TRUE(w<QCheckBox>("has_expiry")->isChecked());
    EXPECT_TRUE(w<QCheckBox>("has_expiry")->isEnabled());
    EXPECT_TRUE(date("expiry_date")->isEnabled());
    EXPECT_EQ(date("expiry_date")->text(), "");
    EXPECT_EQ(box("product")->currentText(), "Repair");
    EXPECT_EQ(edit("qty")->text(), "7");

    // What is saved now is a new purchase; the bill that was open is untouched.
    set_vendor("Fresh Farms");
    // Choosing Rice replaces Repair, which would be refused, and the helper types the expiry that
    // Rice needs.
    add_item("Rice", "2", "40", "50");
    click("delete_item");  // no line chosen: nothing goes
    ASSERT_EQ(rows(), 1);
    click("save");
    EXPECT_EQ(last_box(), "Success / Purchase saved successfully");
    // The old bill and a new one. Had the form still held the old id, there would be one, with its
    // vendor changed.
    EXPECT_EQ(count("purchases"), 2);
    EXPECT_EQ(batch_rows(id), before);
    EXPECT_EQ((*db::fetch_purchase_detail(id))[db::purchase_detail_col::VENDOR_NAME].to_text(), "Old Vendor");
    // Payment was never set again after "Clear", so this mode and the account needed for it were
    // carried over.
    EXPECT_EQ((*db::fetch_purchase_detail(last_purchase()))[db::purchase_detail_col::PAYMENT_MODE].to_text(), "Online");
}

// An older database may hold two products of one name: both are listed, told apart by id, and
// a line goes to the product picked.
TEST_F(PurchaseFormTest, ProductsSharingANameAreListedApartAndEachIsBought) {
    const Id biz = make_business();
    const Id first = make_product(biz, "Soap", 18, "PRODUCT", false);
    auto c = db::get_connection();
    // Written with SQL directly, with a name that differs from the first only in case and another
    // tax rate, 5 instead of 18, so it can be seen which of the two was picked.
    c.exec("INSERT INTO products_services (business_id, name, price, gst_rate, product_type, has_expiry, stock_qty) "
           "VALUES (?, 'soap', 0, 5, 'PRODUCT', 0, 0)",
           {biz});
    const Id second = c.last_insert_id();
    // The direct insert went past the product cache. Without this call the form could list the
    // products as they were before it.
    db::invalidate_products_cache();
    open();
    // The id is added to the label only to tell equal names apart; elsewhere in these tests a
    // product is listed by its bare name.
    const QString second_label = QStringLiteral("soap (#%1)").arg(second);
    ASSERT_EQ(box("product")->count(), 2);
    EXPECT_EQ(box("product")->itemText(0), QStringLiteral("Soap (#%1)").arg(first));
    EXPECT_EQ(box("product")->itemText(1), second_label);
    add_item(second_label, "4", "10", "15");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 0), second_label);
    EXPECT_EQ(cell(0, 4), "5.0");  // the picked product's GST rate
    set_vendor("Fresh Farms");
    click("save");
    ASSERT_EQ(last_box(), "Success / Purchase saved successfully");
    const auto items = db::fetch_purchase_items(last_purchase());
    ASSERT_EQ(items.size(), 1u);
    // Label and tax rate could be right while the line still went to the wrong product, so the
    // stored id and both stock totals are compared as well.
    EXPECT_EQ(items[0][db::purchase_item_col::PRODUCT_ID].to_int(), second);
    EXPECT_DOUBLE_EQ(stock(second), 4);
    EXPECT_DOUBLE_EQ(stock(first), 0);
}

TEST_F(PurchaseFormTest, ExpiryIsTypedWholeRequiredAndAskedAboutWhenNotInTheFuture) {
    const Id biz = make_business();
    make_product(biz, "Milk", 5);
    open();
    auto* expiry = date("expiry_date");
    // Fills in all but the expiry, which each part below enters in its own way. It runs again
    // before each further attempt, as an accepted line empties the entry fields.
    auto fill = [&] {
        choose(box("product"), "Milk");
        type(edit("qty"), "2");
        type(edit("cost"), "20");
        type(edit("sell_price"), "25");
    };
    // No expiry is proposed, and none is refused.
    fill();
    EXPECT_EQ(expiry->text(), "");
    click("add_item");
    EXPECT_EQ(last_box(), "Missing Expiry / Please enter the expiry date (YYYY-MM-DD) for this product, or switch "
                          "Has Expiry off.");
    EXPECT_EQ(rows(), 0);

    // Typing over the selected text takes the whole date typed, year included.
    expiry->setDate(QDate(2026, 6, 30));
    expiry->setFocus();
    expiry->selectAll();
    QTest::keyClicks(expiry, "2027-03-31");
    EXPECT_EQ(expiry->date(), QDate(2027, 3, 31));
    click("add_item");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 6), "2027-03-31");
    // A date in the future is accepted without asking; the last box is still the refusal from the
    // first attempt.
    EXPECT_TRUE(boxes().back().kind != ui::BoxKind::Question);

    // Not a real date.
    fill();
    // February never has a 30th. The date must be refused as typed, not moved to a nearby valid
    // day.
    type(expiry, "2027-02-30");
    click("add_item");
    EXPECT_EQ(last_box(), "Invalid Input / Expiry Date must be a date as YYYY-MM-DD.");
    EXPECT_EQ(rows(), 1);

    // Today or past: asked first; no keeps the line out and the date in the field.
    struct Case {
        QString date, question;
        bool answer;
        int rows_after;
    };
    // The test's today is 2026-05-15, as the first message shows. A batch expiring today can still
    // be sold, so its wording differs from that for a past date. One line exists already, hence 1,
    // 1 and then 2 rows.
    const Case cases[] = {
        {today(), "The expiry date 2026-05-15 is today: this batch can be sold only until the end of today.\nAdd it "
                  "anyway?", false, 1},
        {"2026-05-01", "The expiry date 2026-05-01 has already passed: this batch cannot be sold.\nAdd it anyway?",
         false, 1},
        {"2026-05-01", "The expiry date 2026-05-01 has already passed: this batch cannot be sold.\nAdd it anyway?",
         true, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.date.toStdString());
        fill();
        type(expiry, k.date);
        // Cleared after the fields are filled, so exactly one box has to come from the click
        // itself.
        boxes().clear();
        rec_->answers = {k.answer};
        click("add_item");
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].kind, ui::BoxKind::Question);
        EXPECT_EQ(boxes()[0].title, "Check Expiry Date");
        EXPECT_EQ(boxes()[0].message, k.question);
        EXPECT_EQ(rows(), k.rows_after);
        // An accepted line empties the field; a declined one leaves the date there to be
        // corrected.
        EXPECT_EQ(expiry->text(), k.answer ? QString() : k.date);
    }
    EXPECT_EQ(cell(1, 6), "2026-05-01");

    // Switching Has Expiry off is the way to a line without one.
    fill();
    // fill() chose Milk, which ticks the toggle, so this one click switches it off.
    w<QCheckBox>("has_expiry")->click();
    click("add_item");
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(2, 6), "");
}
