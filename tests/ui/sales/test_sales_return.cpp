// The sales returns page: maxima, edits, refusals and amounts of returns against invoices.
#include <gtest/gtest.h>

#include "../common/return_page_test.h"
#include "ui/sales/sales_return.h"

namespace {

// The tests drive the page through its own widgets and then read the database, so a correct label
// over wrong stock, or the reverse, still fails.
class SalesReturnTest : public test_support::ReturnPageTest {
protected:
    void open() { show_page<ui::SalesReturn>(); }
    // The join puts the return's own totals and its line's figures into one row, in the order
    // subtotal, tax, total, then amount, tax, total. The result is dereferenced at once, so the
    // return must exist and have an item. It suits returns of one line, where both halves should
    // agree.
    static db::Row stored_figures(Id return_id) {
        auto c = db::get_connection();
        return *c.query_one("SELECT r.subtotal, r.tax_total, r.total_amount, ri.amount, ri.tax_amount, ri.total "
                            "FROM sales_returns r JOIN sales_return_items ri ON ri.return_id = r.id WHERE r.id = ?",
                            {return_id});
    }
};

}  // namespace

TEST_F(SalesReturnTest, MaximumIsWhatTheLineHasLeftAndAnEditMovesTheDifferenceNearestExpiryFirst) {
    const Id prod = product("Cough Syrup");
    // Two bills give the product two batches, so that the batch receiving returned goods can
    // differ from the batch that gives them up again.
    const Id sooner = batches(bill({{prod, 10, 50, "2026-12-01"}})).front();
    const Id later = batches(bill({{prod, 10, 50, "2027-06-01"}})).front();  // the newest batch
    // Selling 5 from the sooner batch leaves 5 there and 10 in the later one. The figures below
    // start from these two numbers.
    const Id inv = invoice({{prod, 5, 100, sooner}});
    open();
    enter(inv, "2");
    add();
    ASSERT_TRUE(boxes().empty()) << last_box().toStdString();
    EXPECT_DOUBLE_EQ(remaining(later), 12);  // back into the newest batch
    // Of the 5 sold, 2 are now returned, so a further return may take 3.
    EXPECT_EQ(label("max_label"), "Max Qty: 3");
    type(edit("qty"), "4");
    add();
    EXPECT_EQ(last_box(), "Qty Too High / Return quantity cannot exceed the original invoice item quantity.");
    EXPECT_EQ(count("sales_returns"), 1);

    // The refusal is cleared here so that the box counts below tell whether the edits raised any
    // of their own.
    boxes().clear();
    press_actions(0, PENCIL_X);
    // While a return is edited its own 2 do not count against the line: 3 left plus 2 gives 5.
    EXPECT_EQ(label("max_label"), "Max Qty: 5");
    type(edit("qty"), "6");
    add();
    EXPECT_EQ(last_box(), "Qty Too High / Return quantity cannot exceed the original invoice item quantity.");
    // Only the difference of 3 moves, and it goes to the newest batch: 12 + 3 = 15.
    type(edit("qty"), "5");
    add();
    // The one box is the refusal of 6, so the edit to 5 passed silently.
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_DOUBLE_EQ(remaining(later), 15);

    press_actions(0, PENCIL_X);
    type(edit("qty"), "1");
    add();
    EXPECT_EQ(boxes().size(), 1u) << last_box().toStdString();
    // Lowering 5 to 1 takes 4 back out of stock. The sooner batch held 5 after the sale and keeps
    // 1, although the returned goods had gone into the later batch.
    EXPECT_DOUBLE_EQ(remaining(sooner), 1);  // 4 taken from the batch expiring first
    EXPECT_DOUBLE_EQ(remaining(later), 15);
    // 20 bought, 5 sold and 1 returned make 16, which is also the sum of the two batches.
    EXPECT_DOUBLE_EQ(stock_qty(prod), 16);
    EXPECT_EQ(label("max_label"), "Max Qty: 4");
}

TEST_F(SalesReturnTest, AProductNeverPurchasedIsRefusedAndNothingStored) {
    const Id prod = product("Handmade Soap");
    const Id inv = invoice({{prod, 3, 40}});  // sold without a batch
    open();
    enter(inv, "1");
    add();
    EXPECT_EQ(last_box(),
              "No Purchase Batch / No purchase batch found to restock. Add a purchase for this item first.");
    // Both tables are counted because a refusal after the header was written would leave a return
    // without items.
    EXPECT_EQ(count("sales_returns"), 0);
    EXPECT_EQ(count("sales_return_items"), 0);
    // The typed quantity stays in the form, so the user can add the purchase and try again without
    // entering it anew.
    EXPECT_EQ(edit("qty")->text(), "1");
}

TEST_F(SalesReturnTest, AmountsFollowTheRateAndTheInvoicesGst) {
    const Id prod = product("Kettle", 18);
    const Id batch = batches(bill({{prod, 20}})).front();
    const Id with_gst = invoice({{prod, 5, 100, batch}});
    // This invoice differs from the one above only in its last argument, so any difference in tax
    // comes from the invoice and not from the product's 18%.
    const Id without = invoice({{prod, 5, 100, batch}}, "PAID", "Metro Stores", false);
    open();
    enter(with_gst, "2");
    EXPECT_EQ(label("tax_label"), "Tax: 18%");
    add();
    enter(without, "2");
    EXPECT_EQ(label("tax_label"), "Tax: 0%");
    add();
    ASSERT_EQ(page()->listed_ids().size(), 2u);
    // The list shows the latest return first, so index 1 is the return with GST: 2 at 100 is 200,
    // 18% of it is 36, together 236.
    EXPECT_EQ(stored_figures(page()->listed_ids()[1]), (db::Row{200.0, 36.0, 236.0, 200.0, 36.0, 236.0}));
    EXPECT_EQ(stored_figures(page()->listed_ids()[0]), (db::Row{200.0, 0.0, 200.0, 200.0, 0.0, 200.0}));
}

TEST_F(SalesReturnTest, ServicesAreNotOffered) {
    const Id prod = product("Kettle");
    const Id service = product("Repair", 18, "SERVICE");
    const Id batch = batches(bill({{prod, 20}})).front();
    // One invoice has nothing that can be returned and must be missing from the list. The other
    // has a service beside goods and must be listed, but offer its goods line alone.
    const Id services_only = invoice({{service, 1, 500}});
    const Id mixed = invoice({{service, 1, 500}, {prod, 2, 100, batch}});
    open();
    QStringList docs;
    for (int i = 0; i < box("document")->count(); ++i) docs << box("document")->itemText(i);
    EXPECT_EQ(docs, QStringList{QString::number(mixed) + " | Metro Stores | 2026-02-05"});
    EXPECT_FALSE(docs.join(",").contains(QString::number(services_only) + " |"));
    choose_document(mixed);
    EXPECT_EQ(box("document_line")->count(), 1);
    EXPECT_EQ(box("document_line")->itemText(0), "Kettle | Qty 2.0 | Rate 100.0");
    EXPECT_EQ(box("product")->count(), 1);
    // Without an invoice the product list holds the business's goods only.
    set_party("nobody");
    EXPECT_EQ(box("product")->count(), 1);
    EXPECT_EQ(box("product")->itemText(0), "Kettle");
}

TEST_F(SalesReturnTest, TheProductFollowsItsLine) {
    const Id a = product("Alpha", 5);
    const Id b = product("Beta", 12);
    const Id ba = batches(bill({{a, 10}})).front();
    const Id bb = batches(bill({{b, 10}})).front();
    const Id inv = invoice({{a, 4, 10, ba}, {b, 2, 30, bb}});
    open();
    choose_document(inv);
    EXPECT_EQ(label("max_label"), "Max Qty: 4");
    choose(box("product"), "Beta");
    // Choosing the product selects its invoice line, and the maximum, rate, tax and stock all have
    // to change with it.
    EXPECT_EQ(box("document_line")->currentIndex(), 1);
    EXPECT_EQ(label("max_label"), "Max Qty: 2");
    EXPECT_EQ(edit("rate")->text(), "30.00");
    EXPECT_EQ(label("tax_label"), "Tax: 12%");
    // 10 bought less the 2 on this invoice.
    EXPECT_EQ(label("stock_label"), "Stock: 8");
    // 3 would pass under Alpha's maximum of 4 but not under Beta's 2, so the refusal shows that
    // the check uses the selected line and not just the label.
    type(edit("qty"), "3");
    add();
    EXPECT_EQ(last_box(), "Qty Too High / Return quantity cannot exceed the original invoice item quantity.");
}

TEST_F(SalesReturnTest, AReturnWhoseGoodsWereSoldAgainCannotBeDeleted) {
    const Id prod = product("Lamp");
    const Id batch = batches(bill({{prod, 5}})).front();
    const Id inv = invoice({{prod, 5, 100, batch}});
    open();
    enter(inv, "2");
    add();
    // The invoice emptied the batch and the return put 2 back. The next sale takes exactly these
    // 2, leaving nothing that a deletion could withdraw.
    EXPECT_DOUBLE_EQ(remaining(batch), 2);
    invoice({{prod, 2, 100, batch}}, "PAID", "Second Customer");  // the returned lamps sold again
    // Taken after the second sale, so the comparisons below cover only what the refused deletion
    // and the refused edit might change.
    const auto before = store_state();
    open();
    // The confirmation is answered with yes, so the refusal comes from the stock check and not
    // from a declined question.
    rec_->answers = {true};
    press_actions(0, TRASH_X);
    EXPECT_EQ(last_box(), "Cannot Delete / The returned goods are no longer in stock (sold again), so this return "
                          "cannot be deleted. Nothing was changed.");
    EXPECT_EQ(store_state(), before);
    EXPECT_EQ(table()->rowCount(), 1);
    // Lowering it is refused the same way.
    press_actions(0, PENCIL_X);
    // Going from 2 to 1 needs one lamp out of stock, and none is left.
    type(edit("qty"), "1");
    add();
    EXPECT_EQ(last_box(), "Stock Allocation Failed / Unable to reduce stock for this edit.");
    EXPECT_EQ(store_state(), before);
}
