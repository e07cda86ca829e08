// What the sales and purchase returns pages share, run against both: layout, the party
// filter, adding, the action column, editing, deleting, the list's filters and a failure in
// the middle of a save.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QHeaderView>

#include "return_page_test.h"
#include "ui/purchases/purchase_return.h"
#include "ui/sales/sales_return.h"

namespace {

// Runs one set of tests against both returns pages, with the kind choosing the page, the party,
// the store calls and the expected texts. SetUp stores the same stock for both: 10 bought and 5 of
// them sold, so either document can take back up to 5. A test stores its data first and then calls
// open(), so that the fresh page lists it; after that it drives the widgets by name and checks
// message boxes, table and store. Stock moves in opposite directions: a sales return adds to the
// batch, a purchase return takes from it.
enum class Kind { Sales, Purchase };

// The kind comes in through GetParam(), which is valid only while a parameterised test runs. The
// helpers that differ by kind go through sales(), so a test body needs a branch only where the
// expected values differ.
class ReturnPagesTest : public test_support::ReturnPageTest, public ::testing::WithParamInterface<Kind> {
protected:
    bool sales() const { return GetParam() == Kind::Sales; }

    // A product with stock and a paid document to return it against: a bill of 10 and, for
    // sales, an invoice of 5 drawn from it.
    void SetUp() override {
        // The base set-up has to come first: product(), bill() and the other helpers write to the
        // store and need the business it prepares.
        ReturnPageTest::SetUp();
        prod = product("Paracetamol 500mg", 18);
        purchase = bill({{prod, 10, 12.5}});
        // The bill has one line, so its first batch is the one the invoice draws on and the one
        // whose remaining quantity the tests follow.
        batch = batches(purchase).front();
        // 5 of the 10 sold: the bill's batch holds 5.
        const Id sale = invoice({{prod, 5, 18, batch}});
        // Both documents exist for either kind; only the one being returned against changes. That
        // keeps the batch at 5 in both runs.
        doc = sales() ? sale : purchase;
    }
    void open() {
        if (sales()) show_page<ui::SalesReturn>();
        else show_page<ui::PurchaseReturn>();
    }
    const char* party_type() const { return sales() ? "CUSTOMER" : "VENDOR"; }
    QString party() const { return sales() ? "Metro Stores" : "Health Supplier"; }
    // Takes the kind as an argument because a static function cannot ask sales(); entries() passes
    // the current one.
    static std::int64_t returns_count(bool sales) { return test_support::count_rows(sales ? "sales_returns" : "purchase_returns"); }
    std::int64_t entries() const { return returns_count(sales()); }
    // A stored entry written through the store, dated as given.
    Id stored_entry(double qty, const std::string& date = "2026-05-10", std::optional<Id> bank = std::nullopt) {
        db::ReturnEntry e;
        e.business_id = biz;
        e.party_name = s(party());
        e.document_id = doc;
        e.product_id = prod;
        e.quantity = qty;
        // Price and tax are 18 for both kinds, although the bill line has 12.5 and 5%. One unit
        // therefore totals 18 + 3.24 = 21.24 in either run, and an entry's own figures can be told
        // apart from the bill's.
        e.price = 18;
        e.tax_rate = 18;
        e.return_date = date;
        e.return_type = "Expiry";
        e.reason = "late";
        e.payment_mode = bank ? "Online" : "Cash";
        e.bank_account_id = bank;
        const auto r = sales() ? db::save_sales_return(e) : db::save_purchase_return(e);
        EXPECT_EQ(r.outcome, db::ReturnSaveOutcome::Saved);
        return r.return_id;
    }
    static QString s_heading(QTableWidget* t, int c) { return t->horizontalHeaderItem(c)->text(); }
    static std::string s(const QString& v) { return v.toStdString(); }

    Id prod = 0, purchase = 0, batch = 0, doc = 0;
};

// The lambda turns the parameter into the test name's ending, so a failure reads /Sales or
// /Purchase instead of /0 or /1.
INSTANTIATE_TEST_SUITE_P(Both, ReturnPagesTest, ::testing::Values(Kind::Sales, Kind::Purchase),
                         [](const auto& info) { return info.param == Kind::Sales ? "Sales" : "Purchase"; });

}  // namespace

TEST_P(ReturnPagesTest, OpensAsItsPartSays) {
    open();
    EXPECT_TRUE(shows_label(sales() ? "Sales Returns" : "Purchase Returns"));
    EXPECT_TRUE(shows_label(sales() ? "Record customer returns and update stock"
                                    : "Record vendor returns and update stock"));
    EXPECT_TRUE(shows_label(sales() ? "Customer" : "Vendor"));
    EXPECT_TRUE(shows_label(sales() ? "Invoice" : "Purchase Bill"));
    EXPECT_TRUE(shows_label(sales() ? "Invoice Item" : "Purchase Item"));
    EXPECT_TRUE(shows_label("Return Entries"));
    EXPECT_EQ(box("party")->lineEdit()->placeholderText(), "Type to search...");
    EXPECT_EQ(edit("search")->placeholderText(), "Type to search...");
    EXPECT_EQ(box("period")->currentText(), "This Month");
    // The period runs from the first of the month to today, the 15th, and not to the month's end.
    // Its dates are locked while a named period is chosen.
    EXPECT_EQ(w<QDateEdit>("from_date")->text(), "2026-05-01");
    EXPECT_EQ(w<QDateEdit>("to_date")->text(), "2026-05-15");
    EXPECT_FALSE(w<QDateEdit>("from_date")->isEnabled());
    EXPECT_EQ(box("business_filter")->currentText(), "All Firms");
    EXPECT_EQ(label("total_returned"), "Total Returned: Rs. 0.00");
    EXPECT_EQ(w<QDateEdit>("return_date")->text(), "2026-05-15");
    EXPECT_EQ(box("return_type")->currentText(), "Damage");
    EXPECT_EQ(box("return_type")->count(), 4);
    EXPECT_EQ(box("payment_mode")->currentText(), "Cash");
    // Cash needs no account, so the account box opens disabled; the editing test shows it enabled
    // for an Online entry.
    EXPECT_FALSE(box("bank_account")->isEnabled());
    EXPECT_EQ(label("max_label"), "Max Qty: -");
    EXPECT_EQ(box("product")->currentText(), "Paracetamol 500mg");
    EXPECT_EQ(w<QPushButton>("add_return")->text(), "Add Return");
    EXPECT_FALSE(w<QPushButton>("cancel_edit")->isVisible());

    QTableWidget* t = table();
    QStringList headings;
    for (int c = 0; c < t->columnCount(); ++c) headings << s_heading(t, c);
    // The order matters beyond looks: other tests read cells by position and expect the action
    // icons in column 0.
    EXPECT_EQ(headings, (QStringList{"Actions", "ID", "Business", sales() ? "Customer" : "Vendor", "Date", "Type",
                                     "Product", "Qty", "Rate", "Amount", "Tax", "Total", "Reason"}));
    // The icons are found by their x position inside this column, so its width is fixed and must
    // not stretch with the table.
    EXPECT_EQ(t->columnWidth(0), 120);
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_TRUE(shows_label(sales() ? "No sales returns found." : "No purchase returns found."));
}

TEST_P(ReturnPagesTest, ChoosingTheDocumentFillsTheCascade) {
    open();
    // The paid document is listed as soon as the page opens, before any party is typed.
    EXPECT_EQ(box("document")->itemText(0), QString::number(doc) + " | " + party() + " | 2026-02-05");
    choose_document(doc);
    EXPECT_EQ(ui::get_widget_text(box("party")), party());
    // Choosing a document also picks its line, which in turn fills product, rate, tax and the
    // limits below without another click.
    EXPECT_EQ(box("document_line")->currentText(),
              sales() ? "Paracetamol 500mg | Qty 5.0 | Rate 18.0" : "Paracetamol 500mg | Qty 10.0 | Rate 12.5");
    EXPECT_EQ(box("product")->currentText(), "Paracetamol 500mg");
    // The rate comes from the document's line, 18 for the invoice and 12.5 for the bill, and not
    // from the product's selling price of 18.
    EXPECT_EQ(edit("rate")->text(), sales() ? "18.00" : "12.50");
    EXPECT_EQ(label("tax_label"), sales() ? "Tax: 18%" : "Tax: 5%");
    EXPECT_EQ(label("max_label"), "Max Qty: 5");  // sales: the line's 5; purchase: 5 of the 10 are left
    EXPECT_EQ(label("stock_label"), "Stock: 5");
}

TEST_P(ReturnPagesTest, TypingAPartyNarrowsTheDocumentsAndClearingListsThemAll) {
    // A second document under another party. For sales it takes one more unit from the same batch,
    // which still holds 5 at that point; for purchases it is a bill of its own.
    const Id other = sales() ? invoice({{prod, 1, 18, batch}}, "PAID", "Asha Traders")
                             : bill({{prod, 3}}, "PAID", "Asha Traders");
    open();
    EXPECT_EQ(box("document")->count(), 2);
    // Lower case and only part of the name: "asha" has to match "Asha Traders" and drop the other
    // party's document.
    set_party("asha");
    ASSERT_EQ(box("document")->count(), 1);
    EXPECT_TRUE(box("document")->itemText(0).startsWith(QString::number(other) + " | Asha Traders"));
    set_party("");
    EXPECT_EQ(box("document")->count(), 2);
    // A chosen document that the typed name no longer matches is no longer chosen.
    choose_document(doc);
    set_party("asha");
    // Keeping the old choice would let a return be saved against a document of a different party,
    // so the document and its lines are both emptied.
    EXPECT_EQ(box("document")->currentText(), "");
    EXPECT_EQ(box("document_line")->count(), 0);
    // With party and quantity filled in, the missing document is what stops the save.
    type(edit("qty"), "1");
    add();
    EXPECT_EQ(last_box(), sales() ? "Missing Invoice / Please select an invoice."
                                  : "Missing Purchase Bill / Please select a purchase bill.");
}

TEST_P(ReturnPagesTest, AddingListsTheEntryAndEmptiesQuantityAndReason) {
    open();
    // Two of the five returnable units, which leaves room to check the reduced maximum afterwards.
    enter(doc, "2");
    type(edit("reason"), "torn box");
    choose(box("return_type"), "Expiry");
    add();
    EXPECT_TRUE(boxes().empty()) << last_box().toStdString();
    ASSERT_EQ(table()->rowCount(), 1);
    const double rate = sales() ? 18 : 12.5;
    const double tax = sales() ? 18 : 5;
    // Worked figures: sales 2 x 18 = 36, 18% tax 6.48, total 42.48; purchase 2 x 12.5 = 25, 5% tax
    // 1.25, total 26.25. The first cell has no text because the action column shows icons.
    const QStringList want = {"",
                              QString::number(page()->listed_ids()[0]),
                              "Shop",
                              party(),
                              "2026-05-15",
                              "Expiry",
                              "Paracetamol 500mg",
                              "2.0",
                              sales() ? "18.0" : "12.5",
                              sales() ? "36.0" : "25.0",
                              sales() ? "6.48" : "1.25",
                              sales() ? "42.48" : "26.25",
                              "torn box"};
    QStringList got;
    for (int c = 0; c < table()->columnCount(); ++c) got << test_support::cell(table(), 0, c);
    EXPECT_EQ(got, want);
    EXPECT_EQ(label("total_returned"), sales() ? "Total Returned: Rs. 42.48" : "Total Returned: Rs. 26.25");
    EXPECT_EQ(edit("qty")->text(), "");
    EXPECT_EQ(edit("reason")->text(), "");
    // The document stays chosen after the save and its limit is worked out afresh: 5 - 2 = 3.
    EXPECT_EQ(label("max_label"), "Max Qty: 3");
    EXPECT_FALSE(shows_label(sales() ? "No sales returns found." : "No purchase returns found."));
    // The same 2 units move opposite ways from 5: a customer's return gives 7, a return to the
    // vendor leaves 3.
    EXPECT_DOUBLE_EQ(remaining(batch), sales() ? 7 : 3);
    auto [header, line] = sales() ? db::fetch_sales_return_detail(page()->listed_ids()[0])
                                  : db::fetch_purchase_return_detail(page()->listed_ids()[0]);
    // The line is dereferenced just below, so a missing one has to end the test here.
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ((*line)[db::return_line_col::PRICE].to_double(), rate);
    EXPECT_DOUBLE_EQ((*line)[db::return_line_col::TAX_RATE].to_double(), tax);
}

TEST_P(ReturnPagesTest, ChecksRunInTheirOrderAndStoreNothing) {
    // An account is on file, so the Online case below fails for want of a choice and not for want
    // of accounts.
    db::add_bank_account(biz, "Ravi", "001234567890", "HDFC0001", "", "HDFC", 0, false, false, true);
    struct Case {
        const char* name;
        std::function<void()> fill;
        QString sales_box, purchase_box;
    };
    // Each fill step looks its widgets up when it is called, after open(), so it acts on the page
    // of its own case. The texts are title and message joined by " / ".
    const Case cases[] = {
        {"no party", [&] { choose_document(doc); set_party(""); type(edit("qty"), "1"); },
         "Missing Customer / Please enter a customer name.", "Missing Vendor / Please enter a vendor name."},
        {"no document", [&] { set_party(party()); type(edit("qty"), "1"); },
         "Missing Invoice / Please select an invoice.", "Missing Purchase Bill / Please select a purchase bill."},
        {"online without bank", [&] { enter(doc, "1"); choose(box("payment_mode"), "Online"); },
         "Missing Bank Account / Please select a bank account for online payment.",
         "Missing Bank Account / Please select a bank account for online payment."},
        {"zero qty", [&] { enter(doc, "0"); }, "Invalid Qty / Enter a valid quantity.",
         "Invalid Qty / Enter a valid quantity."},
        {"letters", [&] { enter(doc, "two"); }, "Invalid Qty / Enter a valid quantity.",
         "Invalid Qty / Enter a valid quantity."},
        {"negative", [&] { enter(doc, "-1"); }, "Invalid Qty / Enter a valid quantity.",
         "Invalid Qty / Enter a valid quantity."},
        {"above the maximum", [&] { enter(doc, "6"); },
         "Qty Too High / Return quantity cannot exceed the original invoice item quantity.",
         "Qty Too High / Return quantity cannot exceed the available stock for this purchase."},
        {"negative rate", [&] { enter(doc, "1"); type(edit("rate"), "-1"); }, "Invalid Rate / Enter a valid rate.",
         "Invalid Rate / Enter a valid rate."},
        {"rate letters", [&] { enter(doc, "1"); type(edit("rate"), "ten"); }, "Invalid Rate / Enter a valid rate.",
         "Invalid Rate / Enter a valid rate."},
    };
    // Taken after the account is added, so that what the test itself stores does not count as a
    // change.
    const auto before = store_state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page for each case keeps text typed in the last one from setting off a different
        // check.
        open();
        // Without this, a case that raised no box at all could pass on the box left by the case
        // before it.
        boxes().clear();
        c.fill();
        add();
        EXPECT_EQ(last_box(), sales() ? c.sales_box : c.purchase_box);
        EXPECT_EQ(store_state(), before);
    }
}

TEST_P(ReturnPagesTest, AnUnpaidDocumentIsRefused) {
    // The unpaid document can still be found and chosen on the page; the refusal comes at Add. The
    // quantity of 1 is within its line, so the status is the reason for the box.
    const Id unpaid = sales() ? invoice({{prod, 1, 18, batch}}, "DRAFT") : bill({{prod, 4}}, "PENDING");
    open();
    enter(unpaid, "1");
    add();
    EXPECT_EQ(last_box(), sales() ? "Not Allowed / Sales returns are allowed only for PAID invoices."
                                  : "Not Allowed / Purchase returns are allowed only for PAID purchases.");
    EXPECT_EQ(entries(), 0);
}

TEST_P(ReturnPagesTest, TheActionCellEditsAnywhereButOnTheTrash) {
    const Id first = stored_entry(2);
    open();
    ASSERT_EQ(table()->rowCount(), 1);
    // The pencil, the far left edge and a point near the right edge of the 120 wide column all
    // start an edit. Only a press on the trash icon means delete.
    for (const int x : {PENCIL_X, 5, 110}) {
        SCOPED_TRACE(x);
        press_actions(0, x);
        EXPECT_EQ(page()->editing_id(), first);
        EXPECT_TRUE(boxes().empty()) << last_box().toStdString();
        // Cancelling between presses proves that each press starts the edit itself and does not
        // just find one still open.
        click("cancel_edit");
        EXPECT_EQ(page()->editing_id(), std::nullopt);
    }
    // The scripted answer is no, so the question is asked once and the entry stays.
    rec_->answers = {false};
    press_actions(0, TRASH_X);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(last_box(), "Delete Return / Delete this return entry?");
    EXPECT_EQ(page()->editing_id(), std::nullopt);
    EXPECT_EQ(entries(), 1);
}

TEST_P(ReturnPagesTest, EditingFillsTheEntryKeepsItsDocumentFixedAndSavesInPlace) {
    // Two accounts are stored so that the box has to pick the entry's own one. Its label ends with
    // the last four digits of the number, 7890.
    const Id account = db::add_bank_account(biz, "Ravi", "001234567890", "HDFC0001", "", "HDFC", 0, false, false, false);
    db::add_bank_account(biz, "Asha", "99998888", "SBIN0001", "", "SBI", 0, false, false, false);
    // Dated inside the current month, because the page opens on This Month and the entry must be
    // in row 0 to be pressed.
    const Id id = stored_entry(2, "2026-05-03", account);
    open();
    press_actions(0, PENCIL_X);
    ASSERT_EQ(page()->editing_id(), id);
    EXPECT_EQ(ui::get_widget_text(box("party")), party());
    EXPECT_EQ(w<QDateEdit>("return_date")->text(), "2026-05-03");
    EXPECT_EQ(box("return_type")->currentText(), "Expiry");
    EXPECT_EQ(edit("reason")->text(), "late");
    EXPECT_EQ(box("payment_mode")->currentText(), "Online");
    EXPECT_EQ(box("bank_account")->currentText(), "HDFC | Ravi | 7890");
    EXPECT_TRUE(box("bank_account")->isEnabled());
    EXPECT_TRUE(box("document")->currentText().startsWith(QString::number(doc) + " |"));
    EXPECT_EQ(box("product")->currentText(), "Paracetamol 500mg");
    EXPECT_EQ(edit("qty")->text(), "2");
    // The entry's stored rate is shown, which for a purchase is 18 and not the 12.50 that choosing
    // the bill would fill in.
    EXPECT_EQ(edit("rate")->text(), "18.00");
    EXPECT_EQ(label("tax_label"), "Tax: 18%");
    EXPECT_EQ(label("max_label"), "Max Qty: 5");  // 3 left on the line, raised by the 2 being edited
    // Shown, not changeable: a change of document or product needs delete and re-enter.
    for (const char* name : {"party", "document", "document_line", "product"})
        EXPECT_FALSE(box(name)->isEnabled()) << name;
    EXPECT_TRUE(w<QPushButton>("cancel_edit")->isVisible());

    // 4 is above the 3 still open on the line but within the raised limit of 5, so saving it shows
    // that an entry's own quantity is not counted against it.
    type(edit("qty"), "4");
    type(edit("reason"), "wet");
    add();
    EXPECT_TRUE(boxes().empty()) << last_box().toStdString();
    EXPECT_EQ(page()->editing_id(), std::nullopt);
    for (const char* name : {"party", "document", "document_line", "product"}) EXPECT_TRUE(box(name)->isEnabled());
    // Still one entry: the save replaced the old one and added none.
    EXPECT_EQ(entries(), 1);
    auto [header, line] = sales() ? db::fetch_sales_return_detail(id) : db::fetch_purchase_return_detail(id);
    EXPECT_EQ((*line)[db::return_line_col::QUANTITY], db::Value(4.0));
    EXPECT_EQ((*header)[db::return_header_col::REASON], db::Value("wet"));
    // The account was not touched in the edit and has to survive the save.
    EXPECT_EQ((*header)[db::return_header_col::BANK_ACCOUNT_ID], db::Value(account));
    // The old 2 are undone before the new 4 count: sales 5 + 4 = 9, purchase 5 - 4 = 1.
    EXPECT_DOUBLE_EQ(remaining(batch), sales() ? 9 : 1);
    EXPECT_EQ(label("max_label"), "Max Qty: 1");
}

TEST_P(ReturnPagesTest, DeletingAsksThenMovesTheStockBack) {
    stored_entry(2);
    open();
    rec_->answers = {true};
    press_actions(0, TRASH_X);
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(table()->rowCount(), 0);
    // Back at the 5 from before the entry, whether the return had raised the batch to 7 or lowered
    // it to 3. The product's total is checked too, since batch and total must agree.
    EXPECT_DOUBLE_EQ(remaining(batch), 5);
    EXPECT_DOUBLE_EQ(stock_qty(prod), 5);
}

TEST_P(ReturnPagesTest, PeriodSearchAndBusinessFilterTheListAndMarkTheHeadings) {
    // The last day of April and an early day in May fall on either side of the month boundary, so
    // each period has its own expected entry.
    stored_entry(1, "2026-04-30");
    const Id may = stored_entry(2, "2026-05-02");
    open();
    ASSERT_EQ(page()->listed_ids(), std::vector<Id>{may});
    EXPECT_EQ(s_heading(table(), 1), "ID");
    choose(box("period"), "Last Month");
    EXPECT_EQ(page()->listed_ids().size(), 1u);
    // One unit at 18 plus 18% is 21.24. The total follows the filtered list, so This Year, with 3
    // units, gives 63.72.
    EXPECT_EQ(label("total_returned"), "Total Returned: Rs. 21.24");
    // A dot after the headings tells the user that a filter is hiding rows; even the Actions
    // heading gets it.
    EXPECT_EQ(s_heading(table(), 1), "ID  \u2022");
    EXPECT_EQ(s_heading(table(), 0), "Actions  \u2022");
    choose(box("period"), "This Year");
    EXPECT_EQ(page()->listed_ids().size(), 2u);
    EXPECT_EQ(label("total_returned"), "Total Returned: Rs. 63.72");

    // The search looks in the party, the product and the id, once the typing pauses.
    type(edit("search"), sales() ? "METRO" : "health");
    // The list is not filtered on each key press, so checking before the pause is over would read
    // the old rows.
    test_support::wait_for_debounce(page_);
    EXPECT_EQ(page()->listed_ids().size(), 2u);
    type(edit("search"), "nobody");
    test_support::wait_for_debounce(page_);
    EXPECT_TRUE(page()->listed_ids().empty());
    EXPECT_TRUE(shows_label(sales() ? "No sales returns found." : "No purchase returns found."));
    type(edit("search"), QString::number(may));
    test_support::wait_for_debounce(page_);
    EXPECT_EQ(page()->listed_ids(), std::vector<Id>{may});
    type(edit("search"), "");
    test_support::wait_for_debounce(page_);
    // Search and period are both back at their opening values, and only then is the dot expected
    // to go.
    choose(box("period"), "This Month");
    EXPECT_EQ(s_heading(table(), 1), "ID");

    EXPECT_EQ(box("business_filter")->itemText(1), "Shop");
    box("business_filter")->addItem("Elsewhere");  // a business name no row carries
    box("business_filter")->setCurrentText("Elsewhere");
    EXPECT_TRUE(page()->listed_ids().empty());
    box("business_filter")->setCurrentText("Shop");
    EXPECT_EQ(page()->listed_ids(), std::vector<Id>{may});
}

TEST_P(ReturnPagesTest, AFailureBetweenTheStockMoveAndTheHeaderChangesNothing) {
    // Stored before the hook is set, since the hook would make this save fail as well.
    const Id id = stored_entry(1);
    open();
    const auto before = store_state();
    // The hook throws once the stock step is reached, in the middle of the save. Only a rollback
    // of the whole save can leave the store as it was.
    db::set_return_save_hook([](std::string_view step) {
        if (step == "stock") throw db::Error("disk I/O error");
    });
    enter(doc, "2");
    add();
    EXPECT_EQ(boxes().back().title, "Save Error");
    EXPECT_EQ(store_state(), before);
    EXPECT_EQ(edit("qty")->text(), "2");  // what was typed stays

    press_actions(0, PENCIL_X);
    // The edit path is tried next: it has an old entry to undo as well as a new one to write, and
    // neither half may remain.
    ASSERT_EQ(page()->editing_id(), id);
    type(edit("qty"), "3");
    add();
    EXPECT_EQ(store_state(), before);
    // The page stays in editing mode on the same entry, so the user can try again without starting
    // over.
    EXPECT_EQ(page()->editing_id(), id);

    rec_->answers = {true};
    // Deleting moves stock too and meets the same hook. The yes is scripted so that the delete
    // gets past its question.
    press_actions(0, TRASH_X);
    EXPECT_EQ(boxes().back().title, "Delete Error");
    EXPECT_EQ(store_state(), before);
    EXPECT_EQ(table()->rowCount(), 1);
}
