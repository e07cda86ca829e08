// The purchase list offscreen: columns and cards, filters, dates compared as text, heading
// filters, editing, and deleting a bill with its refusals, questions and stock totals.
#include <gtest/gtest.h>

#include <QDateEdit>

#include "db/invoice_save.h"
#include "db/purchase_save.h"
#include "db/purchases.h"
#include "support/seed.h"
#include "ui/common/document_list_test.h"
#include "ui/purchases/purchase_list.h"

namespace {

// These are column positions in the table model, used by cell(), column() and heading_filter().
// They must stay in step with the headings listed in ColumnsCardsAndButtons, or later tests will
// read the wrong column.
enum Col { C_ACTIONS, C_ID, C_BUSINESS, C_VENDOR, C_DATE, C_AMOUNT, C_SELL, C_STATUS, C_DUE };

// Fixture with one business and two products. Each test adds its bills first and then calls
// open(). Row numbers count from the newest bill, so the order in which bills are saved decides
// which row a press lands on.
class PurchaseListTest : public test_support::DocumentListTest {
protected:
    void SetUp() override {
        DocumentListTest::SetUp();
        shop_ = test_support::seed_business({.name = "Asha Traders"});
        soap_ = test_support::seed_product({.business_id = shop_, .name = "Soap", .sell_price = 30});
        oil_ = test_support::seed_product({.business_id = shop_, .name = "Oil", .sell_price = 120});
    }
    ui::PurchaseList* open() { return show_page<ui::PurchaseList>(); }
    // The cast is unchecked, so call this only after open() has put a PurchaseList in page_.
    ui::PurchaseList* page() { return static_cast<ui::PurchaseList*>(page_); }

    // A bill of 10 soap at 20 (sell 30) and 4 oil at 100 (sell 120), dated in this month.
    Id save_bill(const std::string& status = "PAID", const std::string& vendor = "Fresh Farms") {
        db::PurchaseSaveRequest p;
        p.business_id = shop_;
        p.vendor_name = vendor;
        p.purchase_date = "2026-05-04";
        p.status = status;
        // The due date is set whatever the status, which is why the first test finds 2026-05-19 in
        // the Due column of a paid bill.
        p.due_date = "2026-05-19";
        p.payment_mode = "Cash";
        p.subtotal = 600;
        p.total_amount = 600;
        // The line amounts are typed in, not computed: 10 x 20 = 200 and 4 x 100 = 400, which add
        // up to the 600 above. A change here also moves the sell total of 780 in the first test
        // and the stock figures in the deletion tests.
        p.lines = {{soap_, 10, 20, 30, 0, 200, 0, 200, "S1", ""}, {oil_, 4, 100, 120, 0, 400, 0, 400, "O1", ""}};
        return db::save_purchase(p).purchase_id;
    }
    // An invoice of soap from the bill's batch; a paid one draws the stock, a draft reserves it.
    void sell_soap(const std::string& status, double quantity) {
        // The highest id is the soap line saved last, so the sale draws on the most recent bill.
        // Call this straight after the save_bill() whose batch should be used, before another bill
        // is saved.
        const Id batch = db::get_connection()
                             .scalar("SELECT MAX(id) FROM purchase_items WHERE product_service_id = ?", {soap_})
                             .to_int();
        db::InvoiceSaveRequest i;
        i.business_id = shop_;
        i.customer_name = "Ravi";
        i.invoice_date = "2026-05-10";
        i.status = status;
        i.payment_mode = "Cash";
        i.lines = {{soap_, quantity, 30, 0, batch, 0}};
        // ASSERT_EQ returns from this helper only, not from the calling test, and it needs the
        // function to return void.
        ASSERT_EQ(db::save_invoice(i).outcome, db::InvoiceSaveOutcome::Saved);
    }
    // Reads the stored total from the database and not from the page, so it shows what a sale or a
    // deletion really changed.
    static double stock(Id product) {
        return db::get_connection().scalar("SELECT stock_qty FROM products_services WHERE id = ?", {product}).to_double();
    }
    static bool exists(Id purchase) { return db::fetch_purchase_status(purchase).has_value(); }
    // The icons in the Actions column count from the left: 0 edits, 1 is the printer, 2 is the
    // trash.
    void press_trash(int row) { press_actions(row, icon_x(2)); }

    Id shop_ = 0, soap_ = 0, oil_ = 0;
};

}  // namespace

TEST_F(PurchaseListTest, ColumnsCardsAndButtons) {
    const Id bill = save_bill("PAID");
    add_purchase(shop_, "Kaur Traders", 250.5, "2026-05-06", "PENDING", "2026-05-21");
    open();
    EXPECT_EQ(page_->objectName(), "PurchaseList");
    EXPECT_TRUE(shows_label("Purchase Bills"));
    EXPECT_TRUE(shows_label("Track paid and pending purchases"));
    const QString mark = QString::fromUtf8("  \u25BE");
    QStringList headings;
    for (int c = 0; c < table()->model()->columnCount(); ++c)
        headings << table()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"Actions", "ID" + mark, "Business" + mark, "Vendor" + mark, "Date" + mark,
                                     "Amount" + mark, "Sell Price" + mark, "Status" + mark, "Due" + mark}));
    EXPECT_EQ(column(C_VENDOR), (QStringList{"Kaur Traders", "Fresh Farms"}));  // newest first
    EXPECT_EQ(cell(1, C_ID), QString::number(bill));
    EXPECT_EQ(cell(1, C_AMOUNT), "600.00");
    EXPECT_EQ(cell(1, C_SELL), "780.00");  // 10 x 30 + 4 x 120
    EXPECT_EQ(cell(0, C_SELL), "0.00");    // no lines
    EXPECT_EQ(cell(1, C_DUE), "2026-05-19");
    // A pending bill, and any other status than PAID, counts as unpaid.
    EXPECT_EQ(cards(), "Rs. 600.00 | Rs. 250.50 | Rs. 850.50");
    EXPECT_EQ(table()->selectionMode(), QAbstractItemView::SingleSelection);

    EXPECT_LT(w<QPushButton>("add_sale")->x(), w<QPushButton>("add_purchase")->x());  // in this order
    click("add_sale");
    click("add_purchase");
    EXPECT_EQ(nav_->shown, (QStringList{"invoice_form", "purchase_form"}));
}

// The cards follow the chosen business. For North Depot the unpaid card is 40 + 60 = 100, as "on
// credit" counts as unpaid just like PENDING. The dates lie in May 2026 because the page opens on
// that month.
TEST_F(PurchaseListTest, OneBusinessSumsOnlyItsBills) {
    const Id north = add_business("North Depot");
    add_purchase(shop_, "A", 100, "2026-05-02", "PAID");
    add_purchase(north, "B", 40, "2026-05-03", "PENDING");
    add_purchase(north, "C", 60, "2026-05-04", "on credit");
    open();
    EXPECT_EQ(cards(), "Rs. 100.00 | Rs. 100.00 | Rs. 200.00");
    choose_firm("North Depot");
    EXPECT_EQ(column(C_VENDOR), (QStringList{"C", "B"}));
    EXPECT_EQ(cards(), "Rs. 0.00 | Rs. 100.00 | Rs. 100.00");
    choose_firm("Asha Traders");
    EXPECT_EQ(column(C_VENDOR), QStringList{"A"});
    EXPECT_EQ(cards(), "Rs. 100.00 | Rs. 0.00 | Rs. 100.00");
}

TEST_F(PurchaseListTest, DatesAreComparedAsTextEvenWhenTheyAreNoDates) {
    add_purchase(shop_, "Today", 1, "2026-05-15");
    add_purchase(shop_, "Last day of April", 1, "2026-04-30");
    add_purchase(shop_, "Words", 1, "someday");          // after "2026-..." as text
    add_purchase(shop_, "Slashes", 1, "15/05/2026");     // before "2026-..." as text
    add_purchase(shop_, "Text in range", 1, "2026-05-0x");
    add_purchase(shop_, "No date", 1, "");
    open();
    // The opening period is already the current month, so the April bill is missing. A blank date
    // passes every period. The order is last added first, not by date: "No date" was added last
    // and leads.
    EXPECT_EQ(column(C_VENDOR), (QStringList{"No date", "Text in range", "Today"}));
    // This Month has to stay last, because Custom keeps the dates of the preset before it and the
    // check after the loop starts from May.
    const struct {
        const char* preset;
        QStringList vendors;
    } cases[] = {
        {"This Quarter", {"No date", "Text in range", "Last day of April", "Today"}},
        {"This Year", {"No date", "Text in range", "Last day of April", "Today"}},
        {"Last Month", {"No date", "Last day of April"}},
        {"This Month", {"No date", "Text in range", "Today"}},
    };
    for (const auto& k : cases) {
        choose_period(k.preset);
        EXPECT_EQ(column(C_VENDOR), k.vendors) << k.preset;
    }
    // Custom keeps the dates and enables both pickers; a date picked by hand filters at once.
    choose_period("Custom");
    // setDate() also works on a disabled widget, so without this check the test would pass even if
    // Custom left the pickers locked.
    ASSERT_TRUE(w<QDateEdit>("from_date")->isEnabled());
    w<QDateEdit>("from_date")->setDate(QDate(2026, 5, 15));
    // "2026-05-0x" drops out because its "0" sorts before the "1" of "2026-05-15". The bill dated
    // on the 15th itself stays, so the lower bound is inclusive.
    EXPECT_EQ(column(C_VENDOR), (QStringList{"No date", "Today"}));
}

TEST_F(PurchaseListTest, HeadingFilterPendOnStatusCombinedWithASearch) {
    // Fixed ids make "12" both the id of one bill and part of another bill's vendor name.
    next_ids_from("purchases", 11);
    add_purchase(shop_, "Fresh Farms", 10, "2026-05-02", "PENDING");  // 11
    add_purchase(shop_, "Fresh Farms", 20, "2026-05-02", "PAID");     // 12
    add_purchase(shop_, "Kaur Traders", 30, "2026-05-02", "pending"); // 13
    add_purchase(shop_, "Shop 12", 40, "2026-05-02", "PAID");         // 14
    open();
    // The filter matches part of the text and ignores case, so it finds both "PENDING" and
    // "pending". The cards shrink with it: 10 + 30 = 40 unpaid.
    heading_filter(C_STATUS, "pend");
    EXPECT_EQ(column(C_ID), (QStringList{"13", "11"}));
    EXPECT_EQ(cards(), "Rs. 0.00 | Rs. 40.00 | Rs. 40.00");
    // Search and heading filter must both match: "fresh" fits bills 11 and 12, but only 11 is
    // pending.
    search("fresh");
    EXPECT_EQ(column(C_ID), QStringList{"11"});
    // "12" fits bills 12 and 14, both PAID, so the status filter still in force leaves nothing.
    search("12");
    EXPECT_EQ(rows(), 0);
    // An empty text lifts the heading filter, while the search for "12" stays on, here and in the
    // next check.
    heading_filter(C_STATUS, "");
    EXPECT_EQ(column(C_ID), (QStringList{"14", "12"}));  // the vendor Shop 12 and bill 12
    heading_filter(C_SELL, "0.0");                        // the sell total as stored
    EXPECT_EQ(column(C_ID), (QStringList{"14", "12"}));
}

TEST_F(PurchaseListTest, EditOpensTheFormAndADoubleClickDoesNothing) {
    const Id bill = save_bill();
    open();
    press_actions(0, icon_x(0));
    EXPECT_EQ(nav_->shown, QStringList{"purchase_form"});
    press_actions(0, icon_x(1));  // the printer: nothing behind it
    const QRect r = table()->visualRect(table()->model()->index(0, C_VENDOR));
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, r.center());
    // Runs events still waiting, so that a form opened late by the double click would show up in
    // the check below.
    QApplication::processEvents();
    EXPECT_EQ(nav_->shown, QStringList{"purchase_form"});
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(page()->purchase_id(0), bill);
}

TEST_F(PurchaseListTest, APartlySoldBillIsRefusedAndAnUntouchedOneDeletedWithItsStock) {
    const Id sold = save_bill("PAID", "Sold From");
    sell_soap("PAID", 3);
    const Id untouched = save_bill("PENDING", "Untouched");
    // Two bills of 10 soap less the 3 sold leave 17; the oil is 4 + 4 = 8.
    ASSERT_DOUBLE_EQ(stock(soap_), 17);
    ASSERT_DOUBLE_EQ(stock(oil_), 8);
    open();
    // Makes sure the sold bill really is on row 1 before the trash is pressed there.
    ASSERT_EQ(page()->purchase_id(1), sold);

    press_trash(1);
    EXPECT_EQ(last_box(), "Cannot Delete / Some items from this purchase are already used in sales. Delete not allowed.");
    EXPECT_EQ(boxes().size(), 1u);  // no question
    EXPECT_TRUE(exists(sold));

    // A "no" keeps the bill; the question names a pending bill as a purchase.
    rec_->answers = {false};
    press_trash(0);
    EXPECT_EQ(last_box(), "Delete Purchase / Delete this purchase?");
    EXPECT_TRUE(exists(untouched));

    rec_->answers = {true};
    press_trash(0);
    EXPECT_FALSE(exists(untouched));
    // Only the deleted bill's units leave the totals: 17 - 10 = 7 soap and 8 - 4 = 4 oil.
    EXPECT_DOUBLE_EQ(stock(soap_), 7);
    EXPECT_DOUBLE_EQ(stock(oil_), 4);
    EXPECT_EQ(column(C_VENDOR), QStringList{"Sold From"});
}

TEST_F(PurchaseListTest, ThePaidQuestionAndABillWithReturnedUnitsCanGo) {
    const Id paid = save_bill("PAID");
    // A sales return put units into this batch beyond what was bought: still untouched.
    db::get_connection().exec("UPDATE purchase_items SET remaining_qty = quantity + 2 WHERE purchase_id = ?", {paid});
    const Id later = save_bill("PAID", "Later");
    open();
    rec_->answers = {true};
    // Row 1 is the older bill, the one with returned units; "Later" sits on row 0.
    press_trash(1);
    EXPECT_EQ(last_box(), "Delete Purchase / Delete this paid purchase?");
    EXPECT_FALSE(exists(paid));
    EXPECT_TRUE(exists(later));
}

TEST_F(PurchaseListTest, ABillWhoseDraftsReserveStockIsRefusedWithAMessage) {
    const Id bill = save_bill("PAID");
    sell_soap("DRAFT", 2);  // reserves, draws nothing: the bill still counts as untouched
    // This check passes, so the refusal below has to come from a later step than the "already used
    // in sales" one.
    ASSERT_TRUE(db::can_delete_purchase(bill));
    open();
    rec_->answers = {true};
    press_trash(0);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().kind, ui::BoxKind::Error);
    EXPECT_EQ(boxes().back().title, "Cannot Delete");
    // Only the start is compared, because the invoice number follows the "#".
    EXPECT_TRUE(boxes().back().message.startsWith("Draft invoice #")) << boxes().back().message.toStdString();
    EXPECT_TRUE(boxes().back().message.contains("still reserves stock from this purchase"));
    EXPECT_TRUE(exists(bill));
    // Neither the draft nor the refused deletion may change the stored total, so all 10 bought
    // units are still there.
    EXPECT_DOUBLE_EQ(stock(soap_), 10);
    EXPECT_EQ(rows(), 1);
}
