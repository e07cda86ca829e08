// The sales invoice form, driven offscreen through its fields and buttons.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "db/dates.h"
#include "db/invoice_save.h"
#include "db/invoices.h"
#include "db/masters.h"
#include "db/money.h"
#include "db/purchases.h"
#include "db/stock.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "ui/common/kit.h"
#include "ui/masters/new_party_dialog.h"
#include "ui/sales/invoice_form.h"

namespace {

// The GSTIN that make_business uses unless told otherwise. With it the form charges GST; a blank
// one turns GST off, as the tests with "" or "  " show. Its first two digits are the state code,
// here 29 for Karnataka.
constexpr const char* GSTIN = "29ABCDE1234F1Z5";

// The fixture for the form tests. A test seeds rows through the db functions, opens the form,
// drives its widgets by object name, and then reads three results: the labels and table cells, the
// recorded message boxes as "title / message", and the rows in the database. nav_->shown tells
// which page the form asked for when it was done. GoogleTest builds a new fixture for each test,
// so the print directory and the shared purchase never pass from one test to the next.
class InvoiceFormTest : public test_support::PageTest {
protected:
    // "Save & Print" prints through the system's print command: a stand-in that records the
    // file it was given.
    void SetUp() override {
        PageTest::SetUp();
        // The directory has to exist before the script is written: an ofstream does not create
        // missing directories and would fail without a word.
        std::filesystem::create_directories(print_dir_.path() / "bin");
        const auto lp = print_dir_.path() / "bin" / "lp";
        // The script writes its arguments, one to a line, into lp.args. The stream is a temporary,
        // so the file is flushed and closed when this statement ends, before its permissions
        // change and before anything runs it. The single quotes keep a path with spaces in one
        // piece.
        std::ofstream(lp) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << lp_args().string() << "'\n";
        // A file made by a stream has no execute bit. Without this step the PATH search would pass
        // over the script and go on to a real lp in /usr/bin.
        std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
        // The directory of the script comes first, so "lp" resolves there; /usr/bin and /bin stay
        // on the path for the other programs.
        path_ = std::make_unique<test_support::EnvGuard>("PATH", (print_dir_.path() / "bin").string() + ":/usr/bin:/bin");
        sumatra_ = std::make_unique<test_support::EnvGuard>("SUMATRAPDF_PATH", std::nullopt);
        // On Unix both Qt and the standard library take their temporary directory from TMPDIR, so
        // temporary files made while printing land in print_dir_.
        tmp_ = std::make_unique<test_support::EnvGuard>("TMPDIR", print_dir_.path().string());
    }
    std::filesystem::path lp_args() const { return print_dir_.path() / "lp.args"; }
    // Tells whether lp ran at least once in this test. The script overwrites lp.args on each run,
    // so this cannot count the prints.
    bool printed() const { return std::filesystem::exists(lp_args()); }

    std::int64_t make_business(const std::string& gstin = GSTIN, const std::string& name = "Shop") {
        return test_support::seed_business({.name = name, .gstin = gstin});
    }
    // By default a stocked product with expiry dates and a selling price of 0, because its rate
    // comes from the batch chosen. The price matters for a service, which has no batch. The
    // barcode "C-" plus the name is what the Code column of the table shows.
    std::int64_t make_product(std::int64_t business, const std::string& name, double gst_rate,
                              const std::string& type = "PRODUCT", double sell_price = 0, bool has_expiry = true) {
        return test_support::seed_product({.business_id = business,
                                           .name = name,
                                           .sell_price = sell_price,
                                           .gst_rate = gst_rate,
                                           .type = type,
                                           .barcode = "C-" + name,
                                           .has_expiry = has_expiry});
    }
    // Adds a batch and returns its purchase item id. That id is the batch id throughout: in the
    // hidden BatchId column, in a save request and in the stored invoice line. An empty expiry
    // shows as "Exp NA" in the batch label.
    std::int64_t make_batch(std::int64_t business, std::int64_t product, double qty, double sell_price,
                            const std::string& no, const std::string& expiry = "") {
        // All batches of a test hang on one purchase, made at the first call. It belongs to the
        // business passed then, and later calls do not change that.
        if (!purchase_)
            purchase_ = db::create_purchase(business, "Vendor", "2024-01-01", "PAID", 0, std::nullopt, 0, 0, 0, 0, 0);
        return db::add_purchase_item(*purchase_, product, qty, sell_price / 2, sell_price, 0, 0, 0, 0, no, expiry);
    }
    // A draft of another customer reserving qty in the batch.
    void reserve(std::int64_t business, std::int64_t product, std::int64_t batch, double qty) {
        // A draft lowers what db::fetch_batch_available reports but not db::fetch_batch_remaining,
        // so this makes stock that is present yet not free. ASSERT_EQ needs a void function, and
        // when it fails it leaves this function alone; the calling test goes on.
        db::InvoiceSaveRequest rq;
        rq.business_id = business;
        rq.customer_name = "Other";
        rq.invoice_date = "2025-01-01";
        rq.status = "DRAFT";
        rq.payment_mode = "Cash";
        rq.lines = {{product, qty, 10, 0, batch, 0}};
        ASSERT_EQ(db::save_invoice(rq).outcome, db::InvoiceSaveOutcome::Saved);
    }

    // Shows the form for a new invoice, or for the stored one when an id is given. A test may call
    // it again to reopen what it saved; it then asks box(), edit() and w() for the widgets anew
    // instead of using pointers taken before.
    ui::InvoiceForm* open(std::optional<std::int64_t> id = std::nullopt) {
        form_ = show_page<ui::InvoiceForm>(id);
        return form_;
    }

    // Enters one line as a user would. The order matters: choosing the product loads its batches
    // and rate, so a batch can be picked only after that. With no batch given, the form's own
    // first choice stays. An omitted discount empties the field. Nothing here checks that the row
    // went in, so callers look at rows() or last_box().
    void add_item(const QString& product, const QString& qty, const QString& disc = {}, const QString& batch = {}) {
        choose(box("product"), product);
        if (!batch.isEmpty()) choose(box("batch"), batch);
        type(edit("qty"), qty);
        type(edit("discount"), disc);
        click("add_item");
    }
    // A cell without an item, or outside the table, reads as "". An expected "" would therefore
    // pass for a missing row too, which is why tests assert the row count first.
    QString cell(int row, int column) {
        auto* item = w<QTableWidget>("items")->item(row, column);
        return item ? item->text() : QString();
    }
    int rows() { return w<QTableWidget>("items")->rowCount(); }
    // The tests index the result by position: 0 total, 1 GST flag, 2 status, 3 payment mode, 4
    // bank account. The optional is dereferenced unchecked, so the invoice must exist.
    static db::Row invoice_row(std::int64_t id) {
        auto c = db::get_connection();
        return *c.query_one(
            "SELECT total_amount, gst_applicable, status, payment_mode, bank_account_id, customer_name, party_id "
            "FROM invoices WHERE id = ?",
            {id});
    }
    // Over an empty table MAX gives NULL, which reads as 0 here. The tax invoice check test relies
    // on that to show that nothing was saved.
    static std::int64_t last_invoice_id() {
        auto c = db::get_connection();
        return c.scalar("SELECT MAX(id) FROM invoices").to_int();
    }

    ui::InvoiceForm* form_ = nullptr;
    std::optional<std::int64_t> purchase_;
    test_support::TempDir print_dir_;
    // Declared after print_dir_, so these guards are destroyed before the directory they point
    // into.
    std::unique_ptr<test_support::EnvGuard> path_, sumatra_, tmp_;
};

}  // namespace

// These are plain functions, so the test needs neither the fixture nor a database. A whole
// quantity keeps one decimal (10 gives "10.0") and a fraction shows as it is (2.5).
TEST(InvoiceFormLabels, BatchLabelAndQuantities) {
    EXPECT_EQ(ui::batch_label("B1", "2026-03-31", 10), "B1 | Exp 2026-03-31 | Qty 10.0");
    EXPECT_EQ(ui::batch_label("B2", "", 2.5), "B2 | Exp NA | Qty 2.5");
    // Zero is written "0", not "0.0". An empty batch number leaves its part of the label blank,
    // but the separators stay.
    EXPECT_EQ(ui::batch_label("", "", 0), " | Exp NA | Qty 0");
    EXPECT_EQ(ui::stock_quantity_text(10), "10.0");
}

TEST_F(InvoiceFormTest, NewFormStartsEmptyWithTodayDraftAndCash) {
    // The theme is applied before the form is built, so the fonts read below are those the form
    // has under it.
    ui::apply_app_theme(*qApp, "veltara");
    make_business();
    open();
    const QFont line_total = w<QLabel>("line_total")->font();
    EXPECT_TRUE(line_total.bold());
    // pointSizeF() gives -1 for a font sized in pixels, so this also pins that the size is set in
    // points.
    EXPECT_EQ(line_total.pointSizeF(), 12);
    const QFont grand_total = w<QLabel>("grand_total")->font();
    EXPECT_TRUE(grand_total.bold());
    EXPECT_EQ(grand_total.pointSizeF(), 14);
    // In a button text "&&" stands for one visible ampersand, while a single "&" would mark a
    // shortcut key. The replacement compares what the user sees.
    EXPECT_EQ(w<QPushButton>("save_print")->text().replace("&&", "&"), "Save & Print");
    EXPECT_TRUE(shows_label("New Invoice"));
    EXPECT_TRUE(shows_label("Create new invoice"));
    // The expected date comes from the test support's own "today", which the form must use as
    // well.
    EXPECT_EQ(edit("invoice_date")->text(), test_support::test_today_text());
    EXPECT_EQ(box("status")->currentText(), "DRAFT");
    EXPECT_EQ(box("payment_mode")->currentText(), "Cash");
    EXPECT_FALSE(box("bank_account")->isEnabled());
    EXPECT_FALSE(box("business")->isEnabled());  // only one business
    EXPECT_EQ(edit("discount")->text(), "0");
    EXPECT_EQ(w<QPushButton>("save")->text(), "Save Invoice");
    EXPECT_EQ(label("line_total"), "Total: ₹ 0.00");
    EXPECT_EQ(label("grand_total"), "Total: Rs. 0.00");
    EXPECT_EQ(box("customer")->lineEdit()->placeholderText(), "Type to search...");
    auto* table = w<QTableWidget>("items");
    QStringList headings;
    for (int c = 0; c < table->columnCount(); ++c) headings << table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, (QStringList{"Item", "Code", "Batch", "Qty", "Rate", "Disc%", "Amount", "BatchId"}));
    // These belong to columns 1 to 6, hence widths[c - 1]. The width of column 0 is left open.
    const int widths[] = {140, 140, 80, 100, 80, 120};
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(table->columnWidth(c), widths[c - 1]) << c;
    // The hidden column carries the batch id of each line. Other tests read it with cell(row, 7)
    // to learn which batch a line sells from.
    EXPECT_TRUE(table->isColumnHidden(7));
    EXPECT_EQ(box("product")->lineEdit()->placeholderText(), "Select item");
}

// The sum in both rounds: 2 x 50 = 100, less 10% = 90. With a GSTIN, 18% of 90 adds 16.20 and
// gives 106.20; without one the total stays 90. The subtotal is the figure after discount, not
// before.
TEST_F(InvoiceFormTest, LineAmountTotalsAndStoredTotalWithAndWithoutGstin) {
    struct Case {
        const char* gstin;
        const char* gst;
        const char* total;
        double stored_total;
        int gst_flag;
    };
    // Two spaces as GSTIN count as none, so the second case must charge no GST and store the flag
    // as 0.
    const Case cases[] = {{GSTIN, "GST: Rs. 16.20", "Total: Rs. 106.20", 106.2, 1},
                          {"  ", "GST: Rs. 0.00", "Total: Rs. 90.00", 90.0, 0}};
    // Both rounds share one database, so the counter gives Soap0 and Soap1. With two products of
    // one name the list would show them with their ids added, and choosing by the bare name would
    // not work.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gstin);
        const auto biz = make_business(c.gstin);  // updates the one business
        const std::string name = "Soap" + std::to_string(n++);
        const auto soap = make_product(biz, name, 18);
        const auto batch = make_batch(biz, soap, 10, 50, "B1");
        open();
        type(box("customer")->lineEdit(), "Asha");
        choose(box("product"), QString::fromStdString(name));
        // Picking the product has already selected its first free batch and put that batch's price
        // in the rate field.
        EXPECT_EQ(box("batch")->currentText(), "B1 | Exp NA | Qty 10.0");
        EXPECT_EQ(edit("rate")->text(), "50.0");
        type(edit("qty"), "2");
        type(edit("discount"), "10");
        click("add_item");

        ASSERT_EQ(rows(), 1);
        EXPECT_EQ(cell(0, 0), QString::fromStdString(name));
        EXPECT_EQ(cell(0, 1), QString::fromStdString("C-" + name));
        EXPECT_EQ(cell(0, 2), "B1 | Exp NA | Qty 10.0");
        EXPECT_EQ(cell(0, 3), "2.0");
        EXPECT_EQ(cell(0, 4), "50.0");
        EXPECT_EQ(cell(0, 5), "10.0");
        EXPECT_EQ(cell(0, 6), "90.0");
        auto* table = w<QTableWidget>("items");
        const Qt::Alignment aligned[] = {Qt::AlignLeft,  Qt::AlignLeft,    Qt::AlignLeft, Qt::AlignHCenter,
                                         Qt::AlignRight, Qt::AlignHCenter, Qt::AlignRight};
        // The mask leaves the horizontal part of the alignment, because an item can carry a
        // vertical flag in the same value.
        for (int col = 0; col < 7; ++col)
            EXPECT_EQ(Qt::Alignment(table->item(0, col)->textAlignment()) & Qt::AlignHorizontal_Mask, aligned[col])
                << col;
        EXPECT_EQ(label("line_total"), "Total: ₹ 90.00");
        EXPECT_EQ(label("subtotal"), "Subtotal: Rs. 90.00");
        EXPECT_EQ(label("discount_total"), "Discount: Rs. 10.00");
        EXPECT_EQ(label("gst_total"), c.gst);
        EXPECT_EQ(label("grand_total"), c.total);
        // The inputs are cleared for the next line.
        EXPECT_EQ(box("product")->currentText(), "");
        EXPECT_EQ(edit("qty")->text(), "");
        EXPECT_EQ(edit("rate")->text(), "");
        // A new form shows "0" here, but after a line is added the field is empty. Both count as
        // no discount.
        EXPECT_EQ(edit("discount")->text(), "");
        EXPECT_EQ(box("batch")->count(), 0);
        EXPECT_TRUE(box("product")->hasFocus());

        click("save");
        EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
        const auto row = invoice_row(last_invoice_id());
        EXPECT_DOUBLE_EQ(row[0].to_double(), c.stored_total);
        EXPECT_EQ(row[1].to_int(), c.gst_flag);
        // Exactly one entry is expected in the second round too, so the list of shown pages starts
        // afresh when a form is opened.
        EXPECT_EQ(nav_->shown, QStringList{"invoice_list"});
        EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(batch), 10);  // a draft draws nothing
    }
}

// The checks run in a fixed order: quantity, rate and discount as numbers, then the stock of the
// batch. When two inputs are bad, the message names the one checked first.
TEST_F(InvoiceFormTest, AddItemRefusesBadNumbersInOrder) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Soap", 18);
    make_batch(biz, soap, 10, 50, "B1");
    open();
    struct Case {
        const char* qty;
        const char* rate;  // nullptr: the batch's price stays
        const char* disc;
        const char* want;  // empty: the row is added
    };
    // A quantity of -1 and one of 0 fail different rules: the number must first be at least 0, and
    // then greater than 0. The cases run on one form, so a row added by one of them is still there
    // for the next.
    const Case cases[] = {
        {"0", nullptr, "", "Invalid Input / Quantity must be greater than 0."},
        {"abc", nullptr, "", "Invalid Input / Quantity must be a valid number."},
        {"", nullptr, "", "Invalid Input / Quantity is required."},
        {"-1", nullptr, "", "Invalid Input / Quantity must be at least 0."},
        {"1", "0", "", "Invalid Input / Rate must be greater than 0."},
        {"1", "x", "", "Invalid Input / Rate must be a valid number."},
        {"1", nullptr, "150", "Invalid Input / Discount must be at most 100."},
        {"1", nullptr, "-5", "Invalid Input / Discount must be at least 0."},
        {"11", nullptr, "", "Out of Stock / Available stock in batch"},
        {"abc", nullptr, "150", "Invalid Input / Quantity must be a valid number."},  // quantity first
        {"11", nullptr, "150", "Invalid Input / Discount must be at most 100."},      // numbers before stock
        {"1", nullptr, "", ""},                                                       // empty discount counts as 0
        {"10", nullptr, "", ""},  // all that is free (rows already added are not counted)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.qty) + " / " + c.disc);
        // Emptied for each case, so that last_box() can only be this case's message and an empty
        // list means that no message appeared.
        boxes().clear();
        const int before = rows();
        // Choosing the product again reloads the batch's price. That undoes a rate of "0" or "x"
        // left from the case before, since a refused line keeps its input.
        choose(box("product"), "Soap");
        if (c.rate) type(edit("rate"), c.rate);
        type(edit("qty"), c.qty);
        type(edit("discount"), c.disc);
        click("add_item");
        if (*c.want) {
            EXPECT_EQ(last_box(), c.want);
            EXPECT_EQ(rows(), before);
            EXPECT_EQ(edit("qty")->text(), c.qty);  // the input is kept
        } else {
            EXPECT_TRUE(boxes().empty());
            ASSERT_EQ(rows(), before + 1);
            EXPECT_EQ(cell(before, 5), "0.0");
        }
    }
}

// Adding a line first needs a known product, then a batch if the product is stocked, and looks at
// the numbers last.
TEST_F(InvoiceFormTest, EmptyOrUnknownProductAddsNothingAndStockNeedsABatch) {
    const auto biz = make_business();
    make_product(biz, "Empty", 0);  // no batch at all
    open();
    click("add_item");
    EXPECT_TRUE(boxes().empty());  // an empty field does nothing
    type(box("product")->lineEdit(), "No such thing");
    type(edit("qty"), "1");
    click("add_item");
    EXPECT_EQ(last_box(), "Invalid Product / Please select a product from the list.");
    EXPECT_EQ(rows(), 0);
    // "Empty" has no batch to select and "abc" is no number; the message about the batch shows
    // which check comes first.
    add_item("Empty", "abc");  // the batch is checked before the quantity
    EXPECT_EQ(last_box(), "Missing Batch / Please select a batch for this product.");
    EXPECT_EQ(rows(), 0);
}

// The quantity offered is what remains less what drafts hold: FULL has 10 - 10 = 0 and drops out,
// HALF has 6 - 2 = 4. OLD is past its date, and NOEXP has no date that could pass.
TEST_F(InvoiceFormTest, BatchesOfferedWithFreeQuantityLeavingOutEmptyAndExpired) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Soap", 0);
    const auto full = make_batch(biz, soap, 10, 40, "FULL", "2099-01-01");
    const auto half = make_batch(biz, soap, 6, 45, "HALF", "2099-06-01");
    make_batch(biz, soap, 5, 30, "OLD", "2000-01-01");  // expired
    make_batch(biz, soap, 3, 55, "NOEXP");
    reserve(biz, soap, full, 10);  // nothing free in FULL
    reserve(biz, soap, half, 2);

    const auto gel = make_product(biz, "Gel", 0);
    const auto only = make_batch(biz, gel, 4, 20, "G1");
    reserve(biz, gel, only, 4);

    open();
    choose(box("product"), "Soap");
    QStringList offered;
    for (int i = 0; i < box("batch")->count(); ++i) offered << box("batch")->itemText(i);
    EXPECT_EQ(offered, (QStringList{"HALF | Exp 2099-06-01 | Qty 4.0", "NOEXP | Exp NA | Qty 3.0"}));
    // The rate is that of the first batch offered, HALF, and not that of FULL, which was added
    // first but has nothing free.
    EXPECT_EQ(edit("rate")->text(), "45.0");
    // Picking another batch replaces the rate with that batch's own price.
    choose(box("batch"), "NOEXP | Exp NA | Qty 3.0");
    EXPECT_EQ(edit("rate")->text(), "55.0");

    // A product with no free batch leaves the batch list and the rate empty.
    choose(box("product"), "Gel");
    // The form comes from Soap with two batches and a rate of 55.0, so this also shows that
    // nothing of the earlier product is left. An index of -1 means no selection at all, not a
    // blank entry.
    EXPECT_EQ(box("batch")->count(), 0);
    EXPECT_EQ(box("batch")->currentIndex(), -1);
    EXPECT_EQ(edit("rate")->text(), "");
}

// The same kind of batch as OLD in the test before. Here has_expiry is false, so the past date
// still shows in the label but does not bar the batch.
TEST_F(InvoiceFormTest, ExpiredBatchStaysOnOfferForAProductWithoutExpiry) {
    const auto biz = make_business();
    const auto salt = make_product(biz, "Salt", 0, "PRODUCT", 0, /*has_expiry=*/false);
    make_batch(biz, salt, 5, 30, "OLD", "2000-01-01");
    open();
    choose(box("product"), "Salt");
    EXPECT_EQ(box("batch")->currentText(), "OLD | Exp 2000-01-01 | Qty 5.0");
}

// The rate is the product's own price, shown with two decimals where a batch price shows one
// ("50.0"). 2 x 250 = 500, 5% GST is 25, and the total is 525.
TEST_F(InvoiceFormTest, ServiceTakesItsPriceAndNoBatch) {
    const auto biz = make_business();
    make_product(biz, "Repair", 5, "SERVICE", 250);
    open();
    choose(box("product"), "Repair");
    EXPECT_FALSE(box("batch")->isEnabled());
    EXPECT_EQ(edit("rate")->text(), "250.00");
    type(edit("qty"), "2");
    click("add_item");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 2), "");
    EXPECT_EQ(cell(0, 7), "");
    EXPECT_EQ(cell(0, 6), "500.0");
    EXPECT_EQ(label("gst_total"), "GST: Rs. 25.00");
    EXPECT_EQ(label("grand_total"), "Total: Rs. 525.00");
}

// Adding a row compares its own quantity with the batch: 6 of 10 passes twice. Saving adds the
// rows of one batch together, and 12 is more than 10.
TEST_F(InvoiceFormTest, TwoRowsFromOneBatchAboveItsFreeQuantityAreRefusedAtSave) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Soap", 18);
    const auto b = make_batch(biz, soap, 10, 50, "B1");
    // A draft is held to the same limit as a paid invoice. Both rounds can use the same batch
    // because a refused save leaves its 10 untouched.
    for (const char* status : {"DRAFT", "PAID"}) {
        SCOPED_TRACE(status);
        boxes().clear();
        open();
        type(box("customer")->lineEdit(), "Asha");
        add_item("Soap", "6");
        add_item("Soap", "6");
        EXPECT_EQ(rows(), 2);
        EXPECT_TRUE(boxes().empty());
        choose(box("status"), status);
        click("save");
        EXPECT_EQ(last_box(), "Out of Stock / Insufficient stock for batch. Available");
        EXPECT_EQ(count("invoices"), 0);
        EXPECT_EQ(count("invoice_items"), 0);
        EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 10);
        // The customer is stored before the stock check refuses the invoice, and the refusal does
        // not take the customer back.
        EXPECT_TRUE(db::fetch_party_by_name("CUSTOMER", "Asha"));  // the party stays
        EXPECT_TRUE(nav_->shown.isEmpty());
        EXPECT_EQ(rows(), 2);  // the form keeps what was typed
    }
}

// The path of 5 out of 10: as a draft, 10 remain and 5 are free; once paid, 5 remain; saved again
// while paid, still 5. The stock is drawn at the change to PAID, not at each save.
TEST_F(InvoiceFormTest, DraftReservesThenPaidDrawsOnceAndTheFormTurnsReadOnly) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Soap", 0);
    const auto b = make_batch(biz, soap, 10, 50, "B1");
    open();
    type(box("customer")->lineEdit(), "Asha");
    add_item("Soap", "5");
    click("save");
    const auto id = last_invoice_id();
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 10);
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(b), 5);

    open(id);
    EXPECT_TRUE(shows_label("Edit Invoice"));
    EXPECT_TRUE(shows_label("Update invoice details"));
    EXPECT_EQ(w<QPushButton>("save")->text(), "Update Invoice");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 2), "B1 | Exp NA | Qty 10.0");  // rebuilt from the batch's remaining quantity
    EXPECT_EQ(cell(0, 7), QString::number(b));
    // Its own reservation does not count against the invoice being edited.
    choose(box("product"), "Soap");
    // To other invoices 5 are free, but the 5 this draft holds are given back to it, so the label
    // offers all 10.
    EXPECT_EQ(box("batch")->currentText(), "B1 | Exp NA | Qty 10.0");
    choose(box("status"), "PAID");
    click("save");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 5);
    // The update went to the same invoice row, which is now the one that opens read-only below.
    EXPECT_EQ(invoice_row(id)[2].to_text(), "PAID");

    open(id);
    for (const char* name : {"business", "customer", "status", "product", "batch"})
        EXPECT_FALSE(box(name)->isEnabled()) << name;
    for (const char* name : {"mobile", "invoice_date", "address", "qty", "rate", "discount"})
        EXPECT_FALSE(edit(name)->isEnabled()) << name;
    for (const char* name : {"add_item", "delete_item", "save", "cancel"})
        EXPECT_FALSE(w<QPushButton>(name)->isEnabled()) << name;
    // Being read-only does not cover the whole form: the payment mode, the new party button and
    // "Save & Print" can still be used.
    EXPECT_TRUE(box("payment_mode")->isEnabled());
    EXPECT_TRUE(w<QPushButton>("new_party")->isEnabled());
    // Saving it again through "Save & Print" draws nothing more.
    click("save_print");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 5);
    EXPECT_EQ(nav_->shown, QStringList{"invoice_list"});
    // The lp script on the PATH was reached, so "Save & Print" went past the save to the print
    // command.
    EXPECT_TRUE(printed());
}

// The label of an account is its bank, its holder and the last four digits of its number:
// 001122334455 gives "4455". The blank first entry means that nothing is chosen.
TEST_F(InvoiceFormTest, OnlineNeedsABankAccountAndCashClearsIt) {
    const auto biz = make_business();
    const auto bank =
        db::add_bank_account(biz, "Asha Traders", "001122334455", "SBIN0001", "", "SBI", 0, false, false, true);
    open();
    type(box("customer")->lineEdit(), "Ravi");
    QComboBox* mode = box("payment_mode");
    QComboBox* account = box("bank_account");
    EXPECT_EQ(account->count(), 2);
    EXPECT_EQ(account->itemText(0), "");
    EXPECT_EQ(account->itemText(1), "SBI | Asha Traders | 4455");

    choose(mode, "Online");
    EXPECT_TRUE(account->isEnabled());
    // Switching to Online opens the list but picks no account, even when there is just one. The
    // user has to choose it.
    EXPECT_EQ(account->currentText(), "");
    click("save");
    EXPECT_EQ(last_box(), "Missing Bank Account / Please select a bank account for online payment.");
    EXPECT_EQ(count("invoices"), 0);
    // This check comes before the customer is stored, unlike the stock check, which leaves the
    // customer behind.
    EXPECT_FALSE(db::fetch_party_by_name("CUSTOMER", "Ravi"));

    choose(account, "SBI | Asha Traders | 4455");
    choose(mode, "Cash");
    // Going back to Cash drops the chosen account, so it has to be picked again after the next
    // switch to Online.
    EXPECT_EQ(account->currentText(), "");
    EXPECT_FALSE(account->isEnabled());

    choose(mode, "Online");
    choose(account, "SBI | Asha Traders | 4455");
    click("save");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    const auto row = invoice_row(last_invoice_id());
    EXPECT_EQ(row[3].to_text(), "Online");
    EXPECT_EQ(row[4].to_int(), bank);

    // Editing shows the stored account again.
    open(last_invoice_id());
    EXPECT_EQ(box("payment_mode")->currentText(), "Online");
    EXPECT_EQ(box("bank_account")->currentText(), "SBI | Asha Traders | 4455");
}

// The loaded amounts are 2 x 50 = 100 for the soap and 200 less 25% = 150 for the repair, 250
// together. The line total leaves out GST, which the soap would carry at 18%.
TEST_F(InvoiceFormTest, DraftWithAServiceLineLoadsWithoutABatch) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Soap", 18);
    const auto b = make_batch(biz, soap, 10, 50, "B1", "2099-12-31");
    make_product(biz, "Repair", 0, "SERVICE", 200);
    open();
    type(box("customer")->lineEdit(), "Asha");
    add_item("Soap", "2");
    add_item("Repair", "1", "25");
    click("save");
    const auto id = last_invoice_id();

    open(id);
    ASSERT_EQ(rows(), 2);
    // The label shows 10, not 8: the quantity is what remains in the batch, and a draft has drawn
    // nothing from it.
    EXPECT_EQ(cell(0, 2), "B1 | Exp 2099-12-31 | Qty 10.0");
    EXPECT_EQ(cell(0, 7), QString::number(b));
    EXPECT_EQ(cell(1, 0), "Repair");
    EXPECT_EQ(cell(1, 2), "");
    EXPECT_EQ(cell(1, 7), "");
    EXPECT_EQ(cell(1, 5), "25.0");
    EXPECT_EQ(cell(1, 6), "150.0");
    EXPECT_EQ(label("line_total"), "Total: ₹ 250.00");
    EXPECT_EQ(box("customer")->currentText(), "Asha");
    EXPECT_EQ(box("status")->currentText(), "DRAFT");
    EXPECT_TRUE(w<QPushButton>("save")->isEnabled());

    // Saving it again keeps both lines, the service still without a batch.
    click("save");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    const auto lines = db::fetch_invoice_lines(id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][db::invoice_line_col::PURCHASE_ITEM_ID].to_int(), b);
    // The missing batch is stored as NULL, not as id 0.
    EXPECT_TRUE(lines[1][db::invoice_line_col::PURCHASE_ITEM_ID].is_null());
}

// 1 x 100 and 2 x 40 give 180; without the first row 80 is left.
TEST_F(InvoiceFormTest, DeleteSelectedRemovesTheFocusedRowAndUpdatesTotals) {
    const auto biz = make_business();
    make_product(biz, "Repair", 0, "SERVICE", 100);
    make_product(biz, "Install", 0, "SERVICE", 40);
    open();
    add_item("Repair", "1");
    add_item("Install", "2");
    EXPECT_EQ(label("line_total"), "Total: ₹ 180.00");
    click("delete_item");  // no row chosen yet: nothing goes
    EXPECT_EQ(rows(), 2);
    auto* table = w<QTableWidget>("items");
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the table itself. The click makes row 0 the current one, which is what the delete button
    // acts on.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
    click("delete_item");
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 0), "Install");
    EXPECT_EQ(label("line_total"), "Total: ₹ 80.00");
}

// Save checks the business first, then the customer, then the date, and stops at the first that
// fails. The test mends them one at a time in that order.
TEST_F(InvoiceFormTest, SaveChecksBusinessCustomerAndDate) {
    open();  // no business yet
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / Please create a business before saving an invoice.");

    make_business();
    // The form is opened again because the first one was built while there was no business to
    // offer.
    open();
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / Customer name is required.");
    type(box("customer")->lineEdit(), "Type to search...");  // the placeholder text reads as empty
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / Customer name is required.");
    type(box("customer")->lineEdit(), "Asha");
    // Blanks alone count as no date and get the message for a missing one, not the one about the
    // format.
    type(edit("invoice_date"), "  ");
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / Invoice date is required.");
    // In turn: the day first, a day February does not have, a "T" before the time, an hour past
    // 23, and a word.
    for (const char* bad : {"20/12/2026", "2026-02-30", "2026-12-20T10:15", "2026-12-20 25:00", "tomorrow"}) {
        type(edit("invoice_date"), bad);
        click("save");
        EXPECT_EQ(last_box(), "Validation Error / Invoice date must be a valid date as YYYY-MM-DD.") << bad;
    }
    EXPECT_EQ(count("invoices"), 0);
    EXPECT_TRUE(nav_->shown.isEmpty());
}

// The details are looked up when the field loses focus. The name is matched without regard to case
// or outer spaces, so "asha rao " finds "Asha Rao".
TEST_F(InvoiceFormTest, LeavingTheCustomerFieldFillsTheKnownPartysDetails) {
    make_business();
    const QString address = "Flat 4B, Lake View Apartments, 100 Feet Road, Indiranagar, Bengaluru 560038";
    db::get_or_create_party("CUSTOMER", "Asha Rao", "9876543210", "asha@example.com", address.toStdString());
    // A vendor with a phone number of its own: if the lookup took vendors as well, "111" would
    // appear in the last check.
    db::get_or_create_party("VENDOR", "Vikram", "111", "", "Depot");
    open();
    EXPECT_EQ(box("customer")->count(), 1);  // customers only
    type(box("customer")->lineEdit(), "asha rao ");
    edit("mobile")->setFocus();
    // Moving the focus is what starts the lookup, so pending events are handled before the fields
    // are read.
    QApplication::processEvents();
    EXPECT_EQ(edit("mobile")->text(), "9876543210");
    EXPECT_EQ(edit("address")->text(), address);
    // A filled-in address shows from its start, not scrolled to its end.
    EXPECT_EQ(edit("address")->cursorPosition(), 0);

    // Choosing the name from the field's own list looks it up too.
    edit("mobile")->clear();
    edit("address")->clear();
    choose(box("customer"), "Asha Rao");
    EXPECT_EQ(edit("mobile")->text(), "9876543210");
    EXPECT_EQ(edit("address")->text(), address);

    // No match changes nothing.
    type(box("customer")->lineEdit(), "Vikram");
    edit("address")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit("mobile")->text(), "9876543210");
}

// Covers both directions: the dialog stores the new customer in the database, and the form takes
// over the name, phone and address from it.
TEST_F(InvoiceFormTest, NewPartyDialogCreatesTheCustomerAndFillsTheForm) {
    make_business();
    open();
    // The dialog runs its own event loop inside click("new_party"), which does not return until it
    // closes. The steps are therefore queued beforehand and run from that loop once the dialog is
    // active.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<ui::NewPartyDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "New Party");
        EXPECT_EQ(dlg->size(), QSize(420, 420));
        bool heading = false;
        for (auto* l : dlg->findChildren<QLabel*>()) heading = heading || l->text() == "New CUSTOMER";
        EXPECT_TRUE(heading);
        // Saving without a name must leave the dialog open. Its message is the first box recorded,
        // which is why the check after the dialog reads boxes().front().
        QTest::mouseClick(dlg->findChild<QPushButton*>("party_save"), Qt::LeftButton);  // no name yet
        EXPECT_TRUE(dlg->isVisible());
        // The outer spaces are dropped: the form and the database both hold "Meera".
        QTest::keyClicks(dlg->findChild<QLineEdit*>("party_name"), "  Meera  ");
        QTest::keyClicks(dlg->findChild<QLineEdit*>("party_phone"), "9000000001");
        QTest::keyClicks(dlg->findChild<QLineEdit*>("party_address"), "Lake View");
        auto* credit = dlg->findChild<QLineEdit*>("party_credit_limit");
        EXPECT_EQ(credit->text(), "0");
        // setText replaces the "0" where typed keys would be added to it. Text that is no number
        // does not stop the save; the limit is stored as 0.
        credit->setText("lots");
        QTest::mouseClick(dlg->findChild<QPushButton*>("party_save"), Qt::LeftButton);
    });
    click("new_party");
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().front().title + " / " + boxes().front().message, "Validation Error / Name is required.");
    EXPECT_EQ(box("customer")->currentText(), "Meera");
    EXPECT_EQ(box("customer")->findText("Meera"), 0);
    EXPECT_EQ(edit("mobile")->text(), "9000000001");
    EXPECT_EQ(edit("address")->text(), "Lake View");
    const auto party = db::fetch_party_by_name("CUSTOMER", "Meera");
    ASSERT_TRUE(party);
    EXPECT_DOUBLE_EQ((*party)[db::party_col::CREDIT_LIMIT].to_double(), 0);
}

// No invoice has the id 999. The form opens empty but still stands for that id, so a save is an
// update that finds nothing, and it must not turn into a new invoice.
TEST_F(InvoiceFormTest, MissingInvoiceShowsNotFoundRefusesTheUpdateAndCancelGoesBack) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Soap", 0);
    const auto b = make_batch(biz, soap, 10, 50, "B1");
    open(999);
    EXPECT_EQ(last_box(), "Error / Invoice not found");
    EXPECT_EQ(rows(), 0);

    // Filling the empty form and pressing "Update Invoice" writes no lines and draws no stock
    // for an invoice that is not there.
    type(box("customer")->lineEdit(), "Asha");
    type(edit("invoice_date"), "2025-01-01");
    add_item("Soap", "4");
    choose(box("status"), "PAID");
    // Opening the form already gave the same message, so the list is emptied to show that the save
    // gives it again.
    boxes().clear();
    click("save");
    EXPECT_EQ(last_box(), "Error / Invoice not found");
    EXPECT_EQ(count("invoices"), 0);
    EXPECT_EQ(count("invoice_items"), 0);
    // A paid invoice with this line would have drawn 4 and left 6.
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 10);
    EXPECT_TRUE(nav_->shown.isEmpty());
    click("save_print");
    EXPECT_EQ(last_box(), "Error / Invoice not found");
    EXPECT_TRUE(nav_->shown.isEmpty());
    EXPECT_FALSE(printed());  // nothing saved: no view, no print

    click("cancel");
    EXPECT_EQ(nav_->shown, QStringList{"invoice_list"});
    EXPECT_EQ(count("invoices"), 0);
}

TEST_F(InvoiceFormTest, DefaultBusinessFromPreferencesAndSwitchingBusinessReloadsProducts) {
    // add_business keeps one business; a second one comes from the store's own insert path.
    make_business(GSTIN, "Alpha");
    {
        auto c = db::get_connection();
        db::Transaction tx(c);
        c.exec("INSERT INTO businesses (name, gstin) VALUES ('Beta', '')");
        tx.commit();
    }
    const auto businesses = db::fetch_businesses();
    ASSERT_EQ(businesses.size(), 2u);
    const auto beta = businesses[1][db::business_col::ID].to_int();
    const auto alpha = businesses[0][db::business_col::ID].to_int();
    // Each business gets an account and a product, so an entry left over from Alpha after the
    // switch would show up in the lists.
    db::add_bank_account(alpha, "Alpha Co", "11112222", "", "", "HDFC", 0, false, false, true);
    db::add_bank_account(beta, "Beta Co", "33334444", "", "", "ICICI", 0, false, false, true);
    make_product(beta, "Beta Tea", 12, "SERVICE", 10);
    make_product(businesses[0][db::business_col::ID].to_int(), "Alpha Soap", 18, "SERVICE", 10);
    open();
    // With two businesses there is a choice, so the field is enabled; with one it is not.
    EXPECT_TRUE(box("business")->isEnabled());
    EXPECT_EQ(box("business")->currentText(), "Alpha");
    EXPECT_EQ(box("product")->findText("Alpha Soap"), 0);
    choose(box("payment_mode"), "Online");
    choose(box("bank_account"), "HDFC | Alpha Co | 2222");
    // An account of Alpha is selected at this moment, so the switch has to clear the selection as
    // well as refill the list.
    choose(box("business"), "Beta");
    // The bank choices are Beta's, with nothing chosen.
    EXPECT_EQ(box("bank_account")->count(), 2);
    EXPECT_EQ(box("bank_account")->itemText(1), "ICICI | Beta Co | 4444");
    EXPECT_EQ(box("bank_account")->currentText(), "");
    EXPECT_EQ(box("product")->count(), 1);
    EXPECT_EQ(box("product")->itemText(0), "Beta Tea");
    add_item("Beta Tea", "1");
    // At the product's 12% a price of 10 would carry 1.20; the business decides whether GST
    // applies at all.
    EXPECT_EQ(label("gst_total"), "GST: Rs. 0.00");  // Beta has no GSTIN

    // The choice is remembered for the next form.
    open();
    // No invoice was saved in between, so the switch alone stores the choice. Without it the form
    // would open with Alpha, as it did at first.
    EXPECT_EQ(box("business")->currentText(), "Beta");
}

// Matches are found anywhere in the name and in either case: "SOAP" finds "Bath Soap" and "Soap
// Dish" but not "Towel".
TEST_F(InvoiceFormTest, TypingAProductShowsMatchesAndPickingOneLoadsItsBatches) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Bath Soap", 0);
    make_product(biz, "Soap Dish", 0, "SERVICE", 80);
    make_product(biz, "Towel", 0, "SERVICE", 150);
    make_batch(biz, soap, 7, 35, "S1");
    open();
    QComboBox* product = box("product");
    // Key events are needed here: a QCompleter reacts to text edited by the user, not to text set
    // by code.
    QTest::keyClicks(product->lineEdit(), "SOAP");
    QCompleter* completer = ui::autocomplete_of(product);
    ASSERT_NE(completer, nullptr);
    QAbstractItemView* popup = completer->popup();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->model()->rowCount(), 2);
    EXPECT_EQ(popup->model()->index(0, 0).data().toString(), "Bath Soap");
    EXPECT_EQ(popup->model()->index(1, 0).data().toString(), "Soap Dish");

    popup->setCurrentIndex(popup->model()->index(0, 0));
    // While the list is open it takes the keyboard, so Return goes to the list and not to the
    // field.
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(product->currentText(), "Bath Soap");
    // A pick from the list of matches loads the batch and the rate just as a choice from the combo
    // box does.
    EXPECT_EQ(box("batch")->currentText(), "S1 | Exp NA | Qty 7.0");
    EXPECT_EQ(edit("rate")->text(), "35.0");

    // Emptying the field hides the list.
    product->lineEdit()->selectAll();
    // With the whole text selected, one Backspace empties the field in a single edit.
    QTest::keyClick(product->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(popup->isVisible());
}

// "ash" is at the start of "Asha Rao" and inside "Rashid", so both are offered; "Meera" does not
// contain it.
TEST_F(InvoiceFormTest, TypingACustomerShowsMatchingCustomers) {
    make_business();
    for (const char* n : {"Asha Rao", "Rashid", "Meera"}) db::get_or_create_party("CUSTOMER", n);
    open();
    QTest::keyClicks(box("customer")->lineEdit(), "ash");
    QCompleter* completer = ui::autocomplete_of(box("customer"));
    ASSERT_NE(completer, nullptr);
    ASSERT_TRUE(completer->popup()->isVisible());
    QStringList shown;
    for (int i = 0; i < completer->popup()->model()->rowCount(); ++i)
        shown << completer->popup()->model()->index(i, 0).data().toString();
    EXPECT_EQ(shown, (QStringList{"Asha Rao", "Rashid"}));
}

// A failed save must leave nothing half done: no invoice and no stock drawn, with the form as it
// was so that the user can press Save again.
TEST_F(InvoiceFormTest, StoreErrorDuringSaveIsReportedAndTheFormKeepsItsLines) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Soap", 0);
    const auto b = make_batch(biz, soap, 10, 50, "B1");
    open();
    type(box("customer")->lineEdit(), "Asha");
    add_item("Soap", "2");
    choose(box("status"), "PAID");
    {
        // Another connection holds the write lock for the whole save.
        db::set_connection_busy_timeout_ms(50);
        auto other = db::get_connection();
        other.begin();
        // Sets each name to itself, so no data changes, but as a write it makes this connection
        // hold the lock. The busy timeout of 50 ms keeps the wait of the blocked save short.
        other.exec("UPDATE businesses SET name = name");
        click("save");
        // Ends the transaction and frees the lock; the second save below depends on it.
        other.rollback();
    }
    EXPECT_EQ(last_box(), "Save Error / Failed to save invoice");
    EXPECT_EQ(count("invoices"), 0);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 10);
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(nav_->shown.isEmpty());

    // The same form saves now without anything typed again: 10 - 2 leaves 8.
    click("save");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 8);
}

// Each line is taxed at its own rate on its amount after discount: 18% of 486, 5% of 210,000 and
// 18% of 150. The GST of 10,614.48 on top of 210,636.00 gives 221,250.48.
TEST_F(InvoiceFormTest, SeveralLinesWithGstDiscountAndAServiceTotalAndSaveAsPaid) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Bath Soap", 18);
    const auto oil = make_product(biz, "Coconut Oil", 5);
    make_product(biz, "Delivery", 18, "SERVICE", 150);
    const auto soap_batch = make_batch(biz, soap, 120, 45, "S-42", "2099-03-31");
    const auto oil_batch = make_batch(biz, oil, 1500, 210, "CO-7");
    const auto bank = db::add_bank_account(biz, "Shop", "001122334455", "", "", "SBI", 0, false, false, true);
    open();
    type(box("customer")->lineEdit(), "Asha");
    add_item("Bath Soap", "12", "10");    // 540 less 54
    add_item("Coconut Oil", "1000", "");  // 210000
    add_item("Delivery", "1", "");        // 150
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, 6), "486.0");
    EXPECT_EQ(cell(1, 6), "210000.0");
    EXPECT_EQ(cell(2, 4), "150.0");
    // The line total has two decimals only; the summary groups thousands.
    EXPECT_EQ(label("line_total"), "Total: ₹ 210636.00");
    EXPECT_EQ(label("subtotal"), "Subtotal: Rs. 210,636.00");
    EXPECT_EQ(label("discount_total"), "Discount: Rs. 54.00");
    EXPECT_EQ(label("gst_total"), "GST: Rs. 10,614.48");  // 87.48 + 10500 + 27
    EXPECT_EQ(label("grand_total"), "Total: Rs. 221,250.48");

    choose(box("status"), "PAID");
    choose(box("payment_mode"), "Online");
    choose(box("bank_account"), "SBI | Shop | 4455");
    // Above 50,000 to an unregistered buyer: the check names what the tax invoice lacks, and
    // the user saves it anyway.
    rec_->answers.push_back(true);
    // The answer is queued before the click because the question comes up while the save is
    // running.
    click("save");
    ASSERT_GE(rec_->boxes.size(), 2u);
    // The success message is the last box, so the question is the one before it.
    const auto& question = rec_->boxes[rec_->boxes.size() - 2];
    EXPECT_EQ(question.title, "Tax Invoice Check");
    EXPECT_EQ(question.message,
              "This invoice is not yet a complete GST tax invoice. It lacks:\n"
              "- an HSN/SAC code for Bath Soap, Coconut Oil, Delivery\n"
              "- the customer's address\n\nSave it anyway?");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    const auto id = last_invoice_id();
    const auto row = invoice_row(id);
    // The total is a sum of fractions held as doubles, so it is compared within a small margin and
    // not for equality.
    EXPECT_NEAR(row[0].to_double(), 221250.48, 1e-6);
    EXPECT_EQ(row[2].to_text(), "PAID");
    EXPECT_EQ(row[4].to_int(), bank);
    // 120 - 12 = 108 and 1500 - 1000 = 500: each line draws from its own batch, and the service
    // draws from none.
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(soap_batch), 108);
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(oil_batch), 500);
    const auto lines = db::fetch_invoice_lines(id);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0][db::invoice_line_col::PURCHASE_ITEM_ID].to_int(), soap_batch);
    EXPECT_EQ(lines[1][db::invoice_line_col::PURCHASE_ITEM_ID].to_int(), oil_batch);
    EXPECT_TRUE(lines[2][db::invoice_line_col::PURCHASE_ITEM_ID].is_null());
}

// 6.125 has an exact binary form, so it lies precisely halfway between 6.12 and 6.13. Both labels
// round such a half to the even digit and show 6.12, while the table cell keeps the unrounded
// amount.
TEST_F(InvoiceFormTest, LineTotalAndSummaryRoundAnAmountAlike) {
    const auto biz = make_business("");
    make_product(biz, "Loose Rice", 0, "SERVICE", 12.25);
    open();
    add_item("Loose Rice", "0.5");  // 6.125 exactly
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, 6), "6.125");
    EXPECT_EQ(label("line_total"), "Total: ₹ 6.12");
    EXPECT_EQ(label("subtotal"), "Subtotal: Rs. 6.12");
    EXPECT_EQ(label("grand_total"), "Total: Rs. 6.12");
}

// On loading, a stock line without a batch is given one. NEAR is taken because it expires before
// LATER, although it was added after it; OLD is past its date.
TEST_F(InvoiceFormTest, StockLineStoredWithoutABatchLoadsWithItsFirstBatchUsableToday) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Soap", 0);
    make_batch(biz, soap, 5, 30, "OLD", "2000-01-01");  // expired
    const auto later = make_batch(biz, soap, 4, 50, "LATER", "2099-06-01");
    const auto near = make_batch(biz, soap, 8, 40, "NEAR", "2099-01-01");
    const auto gel = make_product(biz, "Gel", 0);
    make_batch(biz, gel, 3, 20, "GOLD", "2000-01-01");  // expired: nothing usable
    // Lines written without a batch, as older invoices have them.
    const auto id = db::create_invoice(biz, "Asha", "", 0, 1);
    db::add_invoice_item(id, soap, 2, 40);
    db::add_invoice_item(id, gel, 1, 20);
    // A draft can be edited, so the save button used below is enabled.
    db::update_invoice_status(id, "DRAFT");

    open(id);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, 2), "NEAR | Exp 2099-01-01 | Qty 8.0");
    EXPECT_EQ(cell(0, 7), QString::number(near));
    EXPECT_EQ(cell(1, 2), "");
    // With no usable batch the line stays without one, and saving accepts it. The entry row is
    // stricter and refuses a stocked product that has no batch.
    EXPECT_EQ(cell(1, 7), "");
    click("save");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    const auto lines = db::fetch_invoice_lines(id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][db::invoice_line_col::PURCHASE_ITEM_ID].to_int(), near);
    EXPECT_NE(lines[0][db::invoice_line_col::PURCHASE_ITEM_ID].to_int(), later);
    EXPECT_TRUE(lines[1][db::invoice_line_col::PURCHASE_ITEM_ID].is_null());
    // The save stored the batch the form had chosen, and the draft now holds 2 of its 8.
    EXPECT_DOUBLE_EQ(db::fetch_batch_available(near), 6);
}

// The invoice asks for 50 from a batch of 2. As it is cancelled it draws nothing, so neither the
// first save nor the one from the form is refused for stock.
TEST_F(InvoiceFormTest, CancelledInvoiceIsReadOnlyAndSavingItAgainChecksNoStock) {
    const auto biz = make_business();
    const auto soap = make_product(biz, "Soap", 0);
    const auto b = make_batch(biz, soap, 2, 50, "B1");
    db::InvoiceSaveRequest rq;
    rq.business_id = biz;
    rq.customer_name = "Asha";
    rq.invoice_date = "2025-01-01";
    rq.status = "CANCELLED";
    rq.payment_mode = "Cash";
    rq.lines = {{soap, 50, 10, 0, b, 0}};  // more than the batch holds
    ASSERT_EQ(db::save_invoice(rq).outcome, db::InvoiceSaveOutcome::Saved);
    const auto id = last_invoice_id();

    open(id);
    EXPECT_EQ(box("status")->currentText(), "CANCELLED");
    for (const char* name : {"add_item", "delete_item", "save", "cancel"})
        EXPECT_FALSE(w<QPushButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(box("customer")->isEnabled());
    // "Save & Print" still works on a read-only invoice although the plain save button is
    // disabled.
    click("save_print");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    EXPECT_DOUBLE_EQ(db::fetch_batch_remaining(b), 2);
    EXPECT_EQ(invoice_row(id)[2].to_text(), "CANCELLED");
    EXPECT_EQ(nav_->shown, QStringList{"invoice_list"});
}

// The date check refuses a "T" before the time and an hour of 25. One space and a real time pass,
// and the text is stored as typed.
TEST_F(InvoiceFormTest, AnInvoiceDateMayCarryATimeAfterOneSpace) {
    make_business();
    open();
    type(box("customer")->lineEdit(), "Neha");
    type(edit("invoice_date"), "2025-03-01 14:05");
    click("save");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    auto c = db::get_connection();
    EXPECT_EQ(c.scalar("SELECT invoice_date FROM invoices WHERE id = ?", {last_invoice_id()}).to_text(),
              "2025-03-01 14:05");
}

// The customer record gets the name, phone and address without outer spaces, and the invoice
// points to it by id. The due date is set from the invoice date when the invoice is created and
// stays the same when the date is edited.
TEST_F(InvoiceFormTest, SaveLinksTheCustomerPartyAndEditingUpdatesTheHeader) {
    make_business();
    open();
    type(box("customer")->lineEdit(), "  Neha  ");
    type(edit("mobile"), " 9000000002 ");
    type(edit("address"), "  5 Park Street  ");
    type(edit("invoice_date"), "2025-03-01");
    click("save");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    const auto id = last_invoice_id();
    const auto party = db::fetch_party_by_name("CUSTOMER", "Neha");
    ASSERT_TRUE(party);
    EXPECT_EQ((*party)[db::party_col::NAME].to_text(), "Neha");
    EXPECT_EQ((*party)[db::party_col::PHONE].to_text(), "9000000002");
    EXPECT_EQ((*party)[db::party_col::ADDRESS].to_text(), "5 Park Street");
    // Reads the row again at each call over a new connection, so the same lambda serves before and
    // after the edit. Its columns are, in order: name, address, invoice date, due date, party id.
    auto header = [&] {
        auto c = db::get_connection();
        return *c.query_one(
            "SELECT customer_name, customer_address, invoice_date, due_date, party_id FROM invoices WHERE id = ?",
            {id});
    };
    EXPECT_EQ(header()[0].to_text(), "Neha");
    EXPECT_EQ(header()[1].to_text(), "  5 Park Street  ");  // the invoice keeps the address as typed
    EXPECT_EQ(header()[2].to_text(), "2025-03-01");
    EXPECT_EQ(header()[3].to_text(), "2025-03-01");
    EXPECT_EQ(header()[4].to_int(), (*party)[db::party_col::ID].to_int());

    open(id);
    EXPECT_EQ(box("customer")->currentText(), "Neha");
    EXPECT_EQ(edit("address")->text(), "  5 Park Street  ");
    EXPECT_EQ(edit("address")->cursorPosition(), 0);
    EXPECT_EQ(edit("invoice_date")->text(), "2025-03-01");
    type(edit("invoice_date"), "2025-03-05");
    type(edit("address"), "7 Hill Road");
    click("save");
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
    // Saving an opened invoice changes its row and adds no second one.
    EXPECT_EQ(count("invoices"), 1);
    EXPECT_EQ(header()[1].to_text(), "7 Hill Road");
    EXPECT_EQ(header()[2].to_text(), "2025-03-05");
    EXPECT_EQ(header()[3].to_text(), "2025-03-01");  // the due date stays
}

// An older database may hold two products of one name: both are listed, told apart by id,
// and each sells from its own batches at its own GST rate.
TEST_F(InvoiceFormTest, ProductsSharingANameAreListedApartAndEachSells) {
    const auto biz = make_business();
    const auto first = make_product(biz, "Soap", 18);
    auto c = db::get_connection();
    // The new name differs from the first in case alone, and the two still count as the same name.
    c.exec("INSERT INTO products_services (business_id, name, price, gst_rate, product_type, has_expiry, stock_qty) "
           "VALUES (?, 'SOAP', 0, 5, 'PRODUCT', 0, 0)",
           {biz});
    // Read right after the insert and on the same connection, because it gives the id of that
    // connection's latest insert.
    const auto second = c.last_insert_id();
    // The insert above went around the product functions, so a cached product list would not
    // contain the new row.
    db::invalidate_products_cache();
    make_batch(biz, first, 10, 100, "OLD-STOCK");
    make_batch(biz, second, 10, 100, "NEW-STOCK");
    make_product(biz, "Oil", 0);
    open();
    const QString first_label = QStringLiteral("Soap (#%1)").arg(first);
    const QString second_label = QStringLiteral("SOAP (#%1)").arg(second);
    QStringList listed;
    for (int i = 0; i < box("product")->count(); ++i) listed << box("product")->itemText(i);
    // The id is added only where a name is shared; "Oil" is listed by its name alone.
    EXPECT_EQ(listed, (QStringList{first_label, second_label, "Oil"}));

    add_item(first_label, "1");
    EXPECT_TRUE(boxes().empty()) << last_box().toStdString();
    add_item(second_label, "1");
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, 0), first_label);
    EXPECT_TRUE(cell(0, 2).startsWith("OLD-STOCK"));
    EXPECT_TRUE(cell(1, 2).startsWith("NEW-STOCK"));
    // Each line has 100 at the rate of its own product: 18 + 5 = 23.
    EXPECT_EQ(label("gst_total"), "GST: Rs. 23.00");  // 18 on one, 5 on the other
    // A name typed in full that two products share names neither.
    type(box("product")->lineEdit(), "soap");
    type(edit("qty"), "1");
    click("add_item");
    EXPECT_EQ(last_box(), "Invalid Product / Please select a product from the list.");

    type(box("customer")->lineEdit(), "Ravi");
    // The refused "soap" is still in the entry row. A save stores the rows of the table, so it
    // does not get in the way.
    click("save");
    ASSERT_EQ(last_box(), "Success / Invoice saved successfully");
    const auto lines = c.query("SELECT product_service_id FROM invoice_items ORDER BY id");
    ASSERT_EQ(lines.size(), 2u);
    // The stored lines hold product ids, not labels, so each is still tied to its own product when
    // the invoice is loaded.
    EXPECT_EQ(lines[0][0].to_int(), first);
    EXPECT_EQ(lines[1][0].to_int(), second);

    // Opened again, the lines show their own labels.
    open(last_invoice_id());
    EXPECT_EQ(cell(0, 0), first_label);
    EXPECT_EQ(cell(1, 0), second_label);
}

// Beside the 240-pixel sidebar of a 1366 x 768 window, an invoice of six lines with a very long
// product name shows the entry row, five lines, the totals and the save buttons without
// scrolling, and the long name neither widens the page nor hides the customer field.
TEST_F(InvoiceFormTest, AnInvoiceOfSixLongLinesFitsA1366By768Window) {
    // Fonts and spacing decide the heights measured below, so the theme is set before the form is
    // built.
    ui::apply_app_theme(*qApp, "veltara");
    const auto biz = make_business();
    const std::string long_name(311, 'W');
    const auto big = make_product(biz, long_name, 5);
    const auto rice = make_product(biz, "Rice", 5);
    make_batch(biz, big, 100, 10, "BATCH-20260501103000-1", "2099-01-01");
    make_batch(biz, rice, 100, 10, "BATCH-20260501103000-2", "2099-01-01");
    open();
    nav_->resize(1366 - 240, 768);
    // Even rounds add the long name and odd ones "Rice", three rows of each, so the table holds
    // long and short names in turn.
    for (int i = 0; i < 6; ++i) add_item(QString::fromStdString(i % 2 ? "Rice" : long_name), "1");
    // Adding the last row cleared the entry row. Choosing the long name again puts it in both
    // places while the sizes are measured.
    choose(box("product"), QString::fromStdString(long_name));
    // The resize and the new rows take effect through pending events, so these are handled before
    // any size is read.
    QApplication::processEvents();
    ASSERT_EQ(rows(), 6);
    // A scroll bar whose maximum is 0 has nowhere to go: the whole form fits in the view.
    EXPECT_EQ(w<QScrollArea>("form_scroll")->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(w<QScrollArea>("form_scroll")->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(box("product")->width(), 420);
    // The box is at most 420 pixels wide, too narrow for 311 letters, so the tooltip is where the
    // full name can be read.
    EXPECT_EQ(box("product")->toolTip(), ui::plain_tooltip(QString::fromStdString(long_name)));
    EXPECT_EQ(box("batch")->toolTip(), ui::plain_tooltip(box("batch")->currentText()));
    auto* t = w<QTableWidget>("items");
    EXPECT_EQ(t->item(0, 0)->toolTip(), ui::plain_tooltip(QString::fromStdString(long_name)));
    EXPECT_GE(t->viewport()->height(), 5 * t->verticalHeader()->defaultSectionSize());
    for (const char* name : {"customer", "add_item", "delete_item", "save", "save_print", "cancel"}) {
        auto* widget = w<QWidget>(name);
        EXPECT_TRUE(widget->isVisible()) << name;
        // isVisible() is also true for a widget that lies outside the window. The rectangle is
        // therefore mapped to the window's coordinates and must lie inside it.
        EXPECT_TRUE(nav_->rect().contains(QRect(widget->mapTo(nav_.get(), QPoint(0, 0)), widget->size()))) << name;
    }
    // The Amount column is in view.
    EXPECT_LE(t->columnViewportPosition(6) + t->columnWidth(6), t->viewport()->width());
}

// The place of supply is the customer's state, or the business's for a walk-in customer, and
// can be changed; across a state line the summary shows IGST at the full rate instead of CGST
// and SGST at half, for the same total.
TEST_F(InvoiceFormTest, PlaceOfSupplyDecidesBetweenIgstAndCgstWithSgst) {
    // The state comes from the first two digits of the GSTIN. The business is in state 27, so a
    // supply to 29 or 30 crosses a state line.
    const auto biz = test_support::seed_business({.name = "Shop", .gstin = "27AAPFU0939F1ZV"});  // Maharashtra
    make_product(biz, "Repair", 18, "SERVICE", 1000);
    test_support::seed_party({.name = "Bengaluru Traders", .address = "MG Road", .gstin = "29AAGCM5432Q1ZT"});
    test_support::seed_party({.name = "Goa Guest", .address = "Panaji", .state_code = "30"});
    open();
    EXPECT_EQ(box("place_of_supply")->currentText(), "Maharashtra (27)");  // walk-in: the business's
    add_item("Repair", "1");
    EXPECT_EQ(label("gst_total"), "GST: Rs. 180.00");
    // 18% of 1000 is 180, shown as two halves of 90 because supply and business are in the same
    // state.
    EXPECT_EQ(label("gst_split"), "CGST: Rs. 90.00  SGST: Rs. 90.00");
    EXPECT_EQ(label("grand_total"), "Total: Rs. 1,180.00");

    type(box("customer")->lineEdit(), "Bengaluru Traders");
    choose(box("customer"), "Bengaluru Traders");
    EXPECT_EQ(edit("customer_gstin")->text(), "29AAGCM5432Q1ZT");
    // This customer was seeded without a state code, so 29 comes from the GSTIN.
    EXPECT_EQ(box("place_of_supply")->currentText(), "Karnataka (29)");
    // The row was added before the customer was chosen; the summary is worked out again when the
    // place of supply changes.
    EXPECT_EQ(label("gst_split"), "IGST: Rs. 180.00");
    EXPECT_EQ(label("grand_total"), "Total: Rs. 1,180.00");

    // A customer without a GSTIN brings the state saved with it; the user may still change it.
    type(box("customer")->lineEdit(), "Goa Guest");
    choose(box("customer"), "Goa Guest");
    EXPECT_EQ(box("place_of_supply")->currentText(), "Goa (30)");
    // The user's choice overrides the state saved with the customer, and the split follows it at
    // once. The next lines go back to Goa, so the invoice is saved as one across a state line.
    choose(box("place_of_supply"), "Maharashtra (27)");
    EXPECT_EQ(label("gst_split"), "CGST: Rs. 90.00  SGST: Rs. 90.00");
    choose(box("place_of_supply"), "Goa (30)");
    click("save");
    ASSERT_EQ(last_box(), "Success / Invoice saved successfully");
    const auto id = last_invoice_id();
    EXPECT_TRUE(db::is_invoice_inter_state(id));
    const auto header = *db::fetch_invoice_header(id);
    EXPECT_EQ(header[db::invoice_header_col::PLACE_OF_SUPPLY].to_text(), "30");
    // The number carries the financial year, which runs from April to March: a day in May 2026
    // falls in 26-27. This is the first invoice, hence 0001.
    EXPECT_EQ(header[db::invoice_header_col::INVOICE_NUMBER].to_text(), "INV/26-27/0001");  // today is 2026-05-15

    // Opened again, the place of supply is the stored one.
    open(id);
    EXPECT_EQ(box("place_of_supply")->currentText(), "Goa (30)");
    EXPECT_EQ(label("gst_split"), "IGST: Rs. 180.00");
}

// A B2B invoice that lacks something a tax invoice must carry is named at save; the user may
// go back to the form (nothing saved) or save it as it is. A wrong buyer GSTIN is refused.
TEST_F(InvoiceFormTest, SaveNamesWhatATaxInvoiceLacksAndTheUserDecides) {
    const auto biz = test_support::seed_business({.name = "Shop", .gstin = "27AAPFU0939F1ZV"});
    make_product(biz, "Repair", 18, "SERVICE", 1000);
    // This service has a code, so the message below must name Repair alone.
    test_support::seed_product({.business_id = biz, .name = "Audit", .sell_price = 500, .gst_rate = 18,
                                .type = "SERVICE", .has_expiry = false, .hsn_sac = "998222"});
    open();
    type(box("customer")->lineEdit(), "Pune Chemists");
    // The last character of a GSTIN is computed from the others. Here that gives C, so the D is
    // refused before the question about missing details comes up.
    type(edit("customer_gstin"), "27AABCS1234M1ZD");
    add_item("Repair", "1");
    add_item("Audit", "1");
    click("save");
    EXPECT_EQ(last_box(), "Validation Error / The last character of this GSTIN should be C by the GSTIN check rule; "
                          "look for a typing mistake.");
    // Typed in small letters; the customer record below holds it in capitals.
    type(edit("customer_gstin"), "27aabcs1234m1zc");

    rec_->boxes.clear();
    // Answers the question with no. The sale is small, so it is the buyer's GSTIN that brings up
    // the check here; in the large sale above it was the amount.
    rec_->answers.push_back(false);
    click("save");
    // One box means that the question was the last thing shown: no success message followed it.
    ASSERT_EQ(rec_->boxes.size(), 1u);
    EXPECT_EQ(rec_->boxes[0].title, "Tax Invoice Check");
    EXPECT_EQ(rec_->boxes[0].message,
              "This invoice is not yet a complete GST tax invoice. It lacks:\n- an HSN/SAC code for Repair\n\n"
              "Save it anyway?");
    // 0 means that the invoice table is still empty.
    EXPECT_EQ(last_invoice_id(), 0);

    rec_->answers.push_back(true);
    // The form kept its customer and lines after the refusal, so the same invoice is checked again
    // and this time saved as it is.
    click("save");
    ASSERT_EQ(last_box(), "Success / Invoice saved successfully");
    const auto party = *db::fetch_party_by_name("CUSTOMER", "Pune Chemists");
    EXPECT_EQ(party[db::party_col::GSTIN].to_text(), "27AABCS1234M1ZC");
    // No state was typed for this customer; it comes from the GSTIN. It equals the state of the
    // business, so the invoice does not cross a state line.
    EXPECT_EQ(party[db::party_col::STATE_CODE].to_text(), "27");
    EXPECT_FALSE(db::is_invoice_inter_state(last_invoice_id()));
}
