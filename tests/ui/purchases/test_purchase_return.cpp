// The purchase returns page: maxima over the bill's batches and drafts, the batches a return
// draws on and refills, refusals and amounts.
#include <gtest/gtest.h>

#include "../common/return_page_test.h"
#include "ui/purchases/purchase_return.h"

namespace {

class PurchaseReturnTest : public test_support::ReturnPageTest {
protected:
    // Tests call this again after seeding more rows, so that the page under test has read the new
    // data.
    void open() { show_page<ui::PurchaseReturn>(); }
};

}  // namespace

TEST_F(PurchaseReturnTest, EightOverTwoLinesOfFiveAndItsEditDownToTwo) {
    const Id prod = product("Paracetamol 500mg");
    // A second bill of the same product acts as a control: its 30 units count in the stock but
    // must not be touched by a return against the other bill.
    const Id other = bill({{prod, 30}});
    const Id purchase = bill({{prod, 5}, {prod, 5}});
    const auto lines = batches(purchase);
    open();
    choose_document(purchase);
    EXPECT_EQ(box("document_line")->count(), 2);
    EXPECT_EQ(label("max_label"), "Max Qty: 10");  // the bill's lines of the product together
    type(edit("qty"), "8");
    add();
    ASSERT_TRUE(boxes().empty()) << last_box().toStdString();
    // The 8 are drawn in line order: 5 empty the first line and the other 3 come from the second,
    // leaving 5 - 3 = 2.
    EXPECT_DOUBLE_EQ(remaining(lines[0]), 0);
    EXPECT_DOUBLE_EQ(remaining(lines[1]), 2);
    EXPECT_DOUBLE_EQ(remaining(batches(other).front()), 30);
    EXPECT_DOUBLE_EQ(stock_qty(prod), 32);

    press_actions(0, PENCIL_X);
    // While a return is edited, its own quantity counts as available again: 2 left on the lines
    // plus the 8 being edited give 10, not 2.
    EXPECT_EQ(label("max_label"), "Max Qty: 10");
    type(edit("qty"), "2");
    add();
    ASSERT_TRUE(boxes().empty()) << last_box().toStdString();
    // Lowering the quantity moves just the difference. Undoing the return and drawing 2 afresh
    // would leave 3 and 5 instead of 0 and 8.
    EXPECT_DOUBLE_EQ(remaining(lines[0]), 0);
    EXPECT_DOUBLE_EQ(remaining(lines[1]), 8);  // 6 back into the newer line
    EXPECT_DOUBLE_EQ(stock_qty(prod), 38);

    // The scripted answer confirms the deletion question; the 2 units still returned then go back
    // to the same line, 8 + 2 = 10.
    rec_->answers = {true};
    press_actions(0, TRASH_X);
    EXPECT_DOUBLE_EQ(remaining(lines[1]), 10);
    EXPECT_EQ(count("purchase_returns"), 0);
}

TEST_F(PurchaseReturnTest, DraftInvoicesLowerTheMaximum) {
    const Id prod = product("Bandage");
    const Id purchase = bill({{prod, 10}});
    const Id line = batches(purchase).front();
    invoice({{prod, 4, 20, line}});  // 4 sold: 6 left on the line
    open();
    choose_document(purchase);
    EXPECT_EQ(label("max_label"), "Max Qty: 6");
    EXPECT_EQ(label("stock_label"), "Stock: 6");

    const Id elsewhere = batches(bill({{prod, 20}})).front();  // 26 in stock over all batches
    invoice({{prod, 20, 20, elsewhere}}, "DRAFT");              // drafts hold 20 of it ...
    invoice({{prod, 5, 20, line}}, "DRAFT");                    // ... and 5 more
    open();
    choose_document(purchase);
    // Drafts leave 1 by either count: 26 in stock less 20 + 5 drafted, or 6 on the line less the 5
    // drafted from it.
    EXPECT_EQ(label("max_label"), "Max Qty: 1");
    type(edit("qty"), "2");
    add();
    EXPECT_EQ(last_box(), "Qty Too High / Return quantity cannot exceed the available stock for this purchase.");
    EXPECT_EQ(count("purchase_returns"), 0);
}

TEST_F(PurchaseReturnTest, AnExhaustedBatchHasNoStockToReturn) {
    const Id prod = product("Mask");
    const Id purchase = bill({{prod, 5}});
    invoice({{prod, 5, 20, batches(purchase).front()}});
    open();
    enter(purchase, "1");
    EXPECT_EQ(label("max_label"), "Max Qty: 0");
    add();
    // With a maximum of 0 the quantity 1 is also too high, but the empty batch is reported first,
    // with its own message.
    EXPECT_EQ(last_box(), "No Stock / This purchase item has no available stock to return.");
    EXPECT_EQ(count("purchase_returns"), 0);
}

TEST_F(PurchaseReturnTest, FiguresAreStoredUnroundedAndTheBillIsThenLocked) {
    const Id prod = product("Gauze");
    const Id purchase = bill({{prod, 10, 12.5}});
    EXPECT_TRUE(db::can_delete_purchase(purchase));
    open();
    enter(purchase, "3");
    EXPECT_EQ(edit("rate")->text(), "12.50");
    EXPECT_EQ(label("tax_label"), "Tax: 5%");
    add();
    ASSERT_TRUE(boxes().empty()) << last_box().toStdString();
    auto c = db::get_connection();
    // 3 units at 12.5 give 37.5, and 5% of that is 1.875. Header and item must hold the same three
    // decimals; rounding to 1.88 before storing would break the sum.
    EXPECT_EQ(*c.query_one("SELECT r.subtotal, r.tax_total, r.total_amount, ri.amount, ri.tax_amount, ri.total "
                           "FROM purchase_returns r JOIN purchase_return_items ri ON ri.return_id = r.id"),
              (db::Row{37.5, 1.875, 39.375, 37.5, 1.875, 39.375}));
    EXPECT_EQ(test_support::cell(table(), 0, 11), "39.375");
    // The table cell keeps 39.375 as stored, while this label rounds to two decimals for display.
    EXPECT_EQ(label("total_returned"), "Total Returned: Rs. 39.38");
    // Stock has left the bill: it can no longer be deleted nor its lines replaced.
    EXPECT_FALSE(db::can_delete_purchase(purchase));
}

TEST_F(PurchaseReturnTest, AReturnWhoseBillLineIsGoneCannotBeDeleted) {
    const Id prod = product("Tape");
    const Id purchase = bill({{prod, 10}});
    const Id inv = invoice({{prod, 2, 20, batches(purchase).front()}});
    open();
    enter(purchase, "2");
    add();
    ASSERT_TRUE(boxes().empty()) << last_box().toStdString();
    // The goods came back: a customer's return refills the bill's line, which then looks
    // untouched, and the bill is deleted with it.
    db::ReturnEntry back;
    back.business_id = biz;
    back.party_name = "Metro Stores";
    back.document_id = inv;
    back.product_id = prod;
    // The line holds 10 - 2 sold - 2 returned = 6, so 4 bring it back to the billed 10. That is
    // what lets can_delete_purchase say yes although a return still refers to the bill.
    back.quantity = 4;
    back.return_date = "2026-05-12";
    back.return_type = "Other";
    ASSERT_EQ(db::save_sales_return(back).outcome, db::ReturnSaveOutcome::Saved);
    ASSERT_TRUE(db::can_delete_purchase(purchase));
    db::delete_purchase(purchase);
    // The whole store is compared, not just the return count, so a deletion that changed stock
    // before being refused would show up.
    const auto before = store_state();
    open();
    // The question is answered with yes, so the refusal below cannot be mistaken for a cancelled
    // deletion.
    rec_->answers = {true};
    press_actions(0, TRASH_X);
    EXPECT_EQ(last_box(), "Cannot Delete / The purchase bill no longer has a line of this product to take the goods "
                          "back, so this return cannot be deleted. Nothing was changed.");
    EXPECT_EQ(store_state(), before);
    EXPECT_EQ(count("purchase_returns"), 1);
}
