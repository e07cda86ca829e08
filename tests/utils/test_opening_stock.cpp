// Opening stock import: the sample round trip, the real two-sheet fixture, heading aliases,
// batch memory, grouping, dates and the one-transaction-per-purchase rule.
#include "utils/opening_stock.h"

#include <gtest/gtest.h>

#include "db/db.h"
#include "support/test_env.h"

namespace os = utils::opening_stock;
namespace xlsx = utils::xlsx;

namespace {

xlsx::Cell T(const std::string& s) { return xlsx::Cell::make_text(s); }
xlsx::Cell N(double v) { return xlsx::Cell::make_number(v); }
xlsx::Cell E() { return {}; }

xlsx::Sheet sheet(std::vector<xlsx::SheetRow> rows) {
    xlsx::Sheet s;
    s.name = "Sheet1";
    s.rows = std::move(rows);
    return s;
}

class OpeningStockTest : public test_support::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        business_ = db::add_business("Sharma Medicals", "MG Road", "98450", "", "", "", 0, "", "", "", "", "", "",
                                     "", "", "");
        batches_.stamp = [] { return std::string("20260205143012"); };
    }
    ~OpeningStockTest() override { db::set_purchase_save_hook({}); }

    os::Result run(const xlsx::Sheet& s, const std::string& date = "2026-03-01", const std::string& vendor = "") {
        return os::import_sheet(business_, s, os::Defaults{date, vendor}, batches_);
    }
    // (vendor, date, status, payment mode) of every purchase, oldest first.
    db::Rows purchases() {
        auto c = db::get_connection();
        return c.query("SELECT vendor_name, purchase_date, status, payment_mode, total_amount FROM purchases "
                       "ORDER BY id");
    }
    // (product, quantity, price, sell, tax, batch, expiry, remaining) of every line.
    db::Rows lines() {
        auto c = db::get_connection();
        return c.query("SELECT p.name, i.quantity, i.price, i.sell_price, i.tax_rate, i.batch_no, i.expiry_date, "
                       "i.remaining_qty, i.purchase_id FROM purchase_items i JOIN products_services p "
                       "ON p.id = i.product_service_id ORDER BY i.id");
    }
    std::optional<db::Row> product(const std::string& name) { return db::fetch_product_by_name(business_, name); }

    std::int64_t business_ = 0;
    os::BatchNumbers batches_;
};

TEST_F(OpeningStockTest, TheSampleImportsUnchanged) {
    test_support::TempDir dir;
    const auto path = (dir.path() / "sample.xlsx").string();
    os::write_sample(path);
    const auto read = xlsx::read_active_sheet(path);
    ASSERT_EQ(read.name, "OpeningStock");
    ASSERT_EQ(read.rows.size(), 4u);

    const auto result = run(read);
    EXPECT_EQ(result.message(), "Imported 2 items into 2 opening purchases. Skipped 1 rows.");

    const auto p = purchases();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0][0].to_text(), "Health Supplier");
    EXPECT_EQ(p[1][0].to_text(), "Electro Vendor");
    for (const auto& r : p) {
        EXPECT_EQ(r[1].to_text(), "2026-02-05");
        EXPECT_EQ(r[2].to_text(), "PAID");
        EXPECT_TRUE(r[3].is_null());  // opening purchases have no payment mode
    }
    EXPECT_DOUBLE_EQ(p[0][4].to_double(), 100 * 12.5 * 1.05);

    const auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0][5].to_text(), "BATCH-001");
    EXPECT_EQ(l[0][6].to_text(), "2026-12-31");
    EXPECT_DOUBLE_EQ(l[0][7].to_double(), 100);
    // Has Expiry 0: no expiry flag on the product and none on its batch.
    EXPECT_EQ(l[1][0].to_text(), "Laptop Charger");
    EXPECT_EQ(l[1][6].to_text(), "");
    ASSERT_TRUE(product("Laptop Charger"));
    EXPECT_EQ((*product("Laptop Charger"))[db::product_col::HAS_EXPIRY].to_int(), 0);
    EXPECT_DOUBLE_EQ((*product("Paracetamol 500mg"))[db::product_col::STOCK_QTY].to_double(), 100);  // stock total follows the batch
    // The service row is skipped for its quantity before any product is looked up.
    EXPECT_FALSE(product("Consultation Service"));
}

TEST_F(OpeningStockTest, TheActiveSheetOfARealWorkbookIsReadWithItsDateCells) {
    const auto read = xlsx::read_active_sheet(test_support::test_data("xlsx/opening_stock_two_sheets.xlsx").string());
    const auto result = run(read);
    EXPECT_EQ(result.message(), "Imported 4 items into 2 opening purchases. Skipped 2 rows.");

    const auto p = purchases();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0][0].to_text(), "Health Supplier");
    // The day-first text 05/02/2026 is 5 February, so the bottle joins the date cells' group.
    EXPECT_EQ(p[1][0].to_text(), "Kitchen Traders");
    EXPECT_EQ(p[1][1].to_text(), "2026-02-05");

    const auto l = lines();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0][5].to_text(), "AMX-7");
    EXPECT_EQ(l[0][6].to_text(), "2027-03-31");
    EXPECT_EQ(l[1][0].to_text(), "Vitamin C 500mg");
    EXPECT_EQ(l[1][6].to_text(), "2027-06-30");  // a date-and-time cell keeps its date
    EXPECT_EQ(l[1][5].to_text(), "BATCH-20260205143012-1");
    // Lines are written purchase by purchase: the second Amoxicillin row is in the first one.
    EXPECT_EQ(l[2][0].to_text(), "Amoxicillin 250mg");
    EXPECT_DOUBLE_EQ(l[2][1].to_double(), 15);
    EXPECT_EQ(l[2][5].to_text(), "BATCH-20260205143012-3");  // a given batch number is not remembered
    EXPECT_EQ(l[3][0].to_text(), "Steel Bottle 1L");
    EXPECT_EQ(l[3][6].to_text(), "");  // Has Expiry "no"
    EXPECT_DOUBLE_EQ((*product("Amoxicillin 250mg"))[db::product_col::STOCK_QTY].to_double(), 55);
}

TEST_F(OpeningStockTest, TheFirstAliasPresentDecidesEvenWhenEmptyAndTheRightmostDuplicateCounts) {
    const auto s = sheet({
        {T("Product"), T("Name"), T("Qty"), T(" QTY "), T("Price"), T("Cost")},
        // "name" comes before "product": its empty cell skips the row although Product is filled.
        {T("Aspirin"), E(), N(5), N(7), N(10), N(4)},
        // The rightmost Qty counts (7, not 0); "sell_price" aliases are absent so Price is the sell price.
        {T("Ignored"), T("Cough Syrup"), N(0), N(7), N(60), N(40)},
        // A row shorter than the headings reads its missing cells as empty: no quantity, skipped.
        {E(), T("Short Row")},
    });
    const auto result = run(s, "2026-03-01", "  ");
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.skipped, 2);
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0].to_text(), "Cough Syrup");
    EXPECT_DOUBLE_EQ(l[0][1].to_double(), 7);
    EXPECT_DOUBLE_EQ(l[0][2].to_double(), 40);
    EXPECT_DOUBLE_EQ(l[0][3].to_double(), 60);
    EXPECT_EQ(purchases()[0][0].to_text(), "Opening Stock");  // a blank default vendor
    EXPECT_EQ(purchases()[0][1].to_text(), "2026-03-01");     // the page's date
    EXPECT_FALSE(product("Aspirin"));
    EXPECT_FALSE(product("Short Row"));
}

TEST_F(OpeningStockTest, AServiceRowIsSkippedButItsNewProductStays) {
    const auto s = sheet({
        {T("Name"), T("Quantity"), T("Type"), T("Sell Price")},
        {T("Home Visit"), N(1), T("service"), N(300)},
    });
    const auto result = run(s);
    EXPECT_TRUE(result.no_data);
    EXPECT_EQ(result.message(), "No valid rows found to import.");
    EXPECT_TRUE(purchases().empty());
    ASSERT_TRUE(product("Home Visit"));
    EXPECT_EQ((*product("Home Visit"))[db::product_col::PRODUCT_TYPE].to_text(), "SERVICE");
}

TEST_F(OpeningStockTest, StoredValuesFillEmptyCellsAndExistingProductsAreNotDuplicated) {
    const auto id = db::add_product(business_, "Dolo 650", "", 22, 30, std::string("Strip"), 12, "PRODUCT",
                                    std::nullopt, false);
    const auto s = sheet({
        {T("name"), T("qty"), T("cost"), T("gst")},
        {T("  DOLO 650 "), N(10), E(), T("n/a")},
    });
    run(s);
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_DOUBLE_EQ(l[0][2].to_double(), 22);  // the product's purchase price
    EXPECT_DOUBLE_EQ(l[0][3].to_double(), 30);  // its selling price
    EXPECT_DOUBLE_EQ(l[0][4].to_double(), 12);  // an unreadable GST falls back too
    EXPECT_EQ(l[0][6].to_text(), "");           // the product has no expiry
    EXPECT_EQ(db::fetch_products(business_, false).size(), 1u);
    EXPECT_EQ((*product("Dolo 650"))[db::product_col::ID].to_int(), id);
}

TEST_F(OpeningStockTest, RowsGroupByVendorAndDateInFirstSeenOrderAndShareRememberedBatches) {
    const auto s = sheet({
        {T("Name"), T("Qty"), T("Cost"), T("Sell Price"), T("Expiry"), T("Vendor"), T("Date")},
        {T("Crocin"), N(10), N(5), N(8), T("2027-01-31"), T("B Traders"), T("2026-02-01")},
        {T("Gelusil"), N(4), N(50), N(70), T("2027-05-31"), T("A Pharma"), T("2026-02-01")},
        {T("Crocin"), N(6), N(5), N(8), T("2027-01-31"), T("B Traders"), T("2026-02-01")},
        {T("Crocin"), N(2), N(5), N(8), T("2027-01-31"), T("B Traders"), T("2026-02-02")},
    });
    const auto first = run(s);
    EXPECT_EQ(first.message(), "Imported 4 items into 3 opening purchases.");
    const auto p = purchases();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0][0].to_text() + " " + p[0][1].to_text(), "B Traders 2026-02-01");
    EXPECT_EQ(p[1][0].to_text() + " " + p[1][1].to_text(), "A Pharma 2026-02-01");
    EXPECT_EQ(p[2][0].to_text() + " " + p[2][1].to_text(), "B Traders 2026-02-02");
    auto l = lines();
    ASSERT_EQ(l.size(), 4u);
    // Lines are written purchase by purchase. Same product, expiry, cost and price: one batch
    // number for all three Crocin rows.
    EXPECT_EQ(l[0][0].to_text(), "Crocin");
    EXPECT_EQ(l[0][5].to_text(), "BATCH-20260205143012-1");
    EXPECT_EQ(l[1][5].to_text(), l[0][5].to_text());
    EXPECT_EQ(l[2][0].to_text(), "Gelusil");
    EXPECT_EQ(l[2][5].to_text(), "BATCH-20260205143012-2");
    EXPECT_EQ(l[3][5].to_text(), l[0][5].to_text());

    // A second import of the same sheet reuses the stored labels through the batch match.
    run(s);
    l = lines();
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[4][5].to_text(), l[0][5].to_text());
    EXPECT_EQ(l[6][5].to_text(), l[2][5].to_text());
    EXPECT_EQ(batches_.counter, 2);  // no new numbers were needed
}

TEST(OpeningStockDates, DayFirstTextsAreDatesAndOtherTextIsNot) {
    struct Case {
        xlsx::Cell cell;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {T("2026-02-05"), "2026-02-05"},   {T("2026-02-05T10:30:00"), "2026-02-05"},
        {T("05/02/2026"), "2026-02-05"},   {T("5-2-2026"), "2026-02-05"},
        {T(" 05.02.2026 "), "2026-02-05"}, {T("31/12/2026"), "2026-12-31"},
        {T("31/02/2026"), std::nullopt},   {T("05/02-2026"), std::nullopt},
        {T("Feb 5, 2026"), std::nullopt},  {T("2026/02/05"), std::nullopt},
        {E(), ""},                         {T("   "), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::read_date(c.cell), c.expected) << c.cell.to_text();
}

TEST_F(OpeningStockTest, ARowWhoseDateIsNotADateIsSkippedAndNamed) {
    const auto s = sheet({
        {T("Name"), T("Qty"), T("Expiry"), T("Date")},
        {T("Crocin"), N(10), T("31/01/2027"), T("01/02/2026")},
        {T("Gelusil"), N(4), T("next year"), E()},
        {T("Eno"), N(3), T("2027-01-31"), T("yesterday")},
    });
    const auto result = run(s);
    EXPECT_EQ(result.message(),
              "Imported 1 items into 1 opening purchases. Skipped 2 rows. Rows skipped for a date that is not a "
              "date: 3, 4.");
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][6].to_text(), "2027-01-31");
    EXPECT_EQ(purchases()[0][1].to_text(), "2026-02-01");
}

TEST_F(OpeningStockTest, AFailingPurchaseLeavesNothingOfItselfAndTheOthersStay) {
    const auto s = sheet({
        {T("Name"), T("Qty"), T("Cost"), T("Vendor")},
        {T("Crocin"), N(10), N(5), T("First Vendor")},
        {T("Gelusil"), N(4), N(50), T("Second Vendor")},
        {T("Eno"), N(3), N(9), T("Second Vendor")},
        {T("Vicks"), N(2), N(30), T("Third Vendor")},
    });
    int saves = 0;
    db::set_purchase_save_hook([&](std::string_view step) {
        if (step == "party") ++saves;
        if (saves == 2 && step == "line") throw db::Error("disk I/O error");
    });
    const auto result = run(s);
    EXPECT_EQ(result.purchases, 2);
    EXPECT_EQ(result.imported, 2);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].sheet_rows, (std::vector<int>{3, 4}));
    EXPECT_EQ(result.message(),
              "Imported 2 items into 2 opening purchases. Not written: the purchase from Second Vendor on "
              "2026-03-01 (rows 3, 4): disk I/O error.");
    const auto p = purchases();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0][0].to_text(), "First Vendor");
    EXPECT_EQ(p[1][0].to_text(), "Third Vendor");
    const auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1][0].to_text(), "Vicks");
    EXPECT_DOUBLE_EQ((*product("Gelusil"))[db::product_col::STOCK_QTY].to_double(), 0);  // its product stays, without stock
    EXPECT_DOUBLE_EQ((*product("Crocin"))[db::product_col::STOCK_QTY].to_double(), 10);
    EXPECT_DOUBLE_EQ((*product("Vicks"))[db::product_col::STOCK_QTY].to_double(), 2);
    EXPECT_FALSE(db::fetch_party_by_name("VENDOR", "Second Vendor"));

    // A second import adds to the stock the first one left (totals rewritten from every batch).
    db::set_purchase_save_hook({});
    run(s);
    EXPECT_DOUBLE_EQ((*product("Crocin"))[db::product_col::STOCK_QTY].to_double(), 20);
    EXPECT_DOUBLE_EQ((*product("Gelusil"))[db::product_col::STOCK_QTY].to_double(), 4);
}

}  // namespace

namespace {

TEST_F(OpeningStockTest, AStopBetweenPurchasesKeepsTheWrittenOnesAndSaysSo) {
    const auto s = sheet({
        {T("Name"), T("Qty"), T("Vendor")},
        {T("Crocin"), N(10), T("First Vendor")},
        {T("Gelusil"), N(4), T("Second Vendor")},
    });
    std::atomic<bool> stop{false};
    os::Progress progress;
    progress.groups = [&](int done, int) { stop = done >= 1; };
    progress.stop = &stop;
    const auto result = os::import_sheet(business_, s, os::Defaults{"2026-03-01", ""}, batches_, progress);
    EXPECT_EQ(result.message(), "Imported 1 items into 1 opening purchases. The import was stopped before the end.");
    EXPECT_EQ(purchases().size(), 1u);
}

}  // namespace

// A new product takes its HSN/SAC code from any of the column's headings (a number cell's
// lost leading zero restored); a code the rules refuse skips its row and is named.
TEST_F(OpeningStockTest, NewProductsTakeTheirHsnSacAndARefusedCodeSkipsTheRow) {
    const char* headings[] = {"hsn", "HSN_Code", "hsn/sac", "sac"};
    int n = 0;
    for (const char* heading : headings) {
        SCOPED_TRACE(heading);
        const std::string name = "Item " + std::to_string(++n);
        const auto result = run(sheet({
            {T("Name"), T("Qty"), T("Expiry"), T(heading)},
            {T(name), N(5), T("2027-01-31"), N(402)},
        }));
        EXPECT_EQ(result.imported, 1);
        EXPECT_EQ((*product(name))[db::product_col::HSN_SAC].to_text(), "0402");
    }
    const auto result = run(sheet({
        {T("Name"), T("Qty"), T("Expiry"), T("HSN")},
        {T("Crocin"), N(10), T("2027-01-31"), T("30049099")},
        {T("Gelusil"), N(4), T("2027-01-31"), T("30-04")},
        {T("Eno"), N(3), T("2027-01-31"), E()},
    }));
    EXPECT_EQ(result.message(),
              "Imported 2 items into 1 opening purchases. Skipped 1 rows. Rows skipped for an HSN/SAC code the rules "
              "refuse: 3.");
    EXPECT_EQ((*product("Crocin"))[db::product_col::HSN_SAC].to_text(), "30049099");
    EXPECT_TRUE((*product("Eno"))[db::product_col::HSN_SAC].is_null());
    EXPECT_FALSE(product("Gelusil"));
}
