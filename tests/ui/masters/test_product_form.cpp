// Products and services page: type rules, barcodes, save/update/delete, and spreadsheet import.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include "db/db.h"
#include "support/test_env.h"
#include "ui/common/message_box.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "ui/masters/product_form.h"
#include "utils/preferences.h"
#include "utils/xlsx.h"

using namespace test_support;
using ui::BoxKind;
using ui::ProductForm;
using utils::xlsx::SheetData;
using utils::xlsx::WriteValue;

namespace {

// Anchored at both ends, so the seeded barcodes PRD-1 and PRD-2 used further down do not match,
// nor do lower-case hex digits. A match therefore tells a generated barcode from one that was
// typed or seeded.
const QRegularExpression BARCODE("^PRD-[0-9A-F]{10}$");

// Returns the id that the tests pass on as business_id when they seed or fetch products. The
// default name matters: several tests compare the business box and the stored preference with
// "Acme Traders".
std::int64_t make_business(const std::string& name = "Acme Traders") {
    return seed_business({.name = name,
                          .address = "12 MG Road",
                          .phone = "9845012345",
                          .email = "a@acme.in",
                          .business_type = "Retail",
                          .pincode = "560001",
                          .city = "Bengaluru",
                          .state = "Karnataka"});
}

// A second business: add_business only ever updates the first, so it is inserted directly.
std::int64_t insert_business(const std::string& name) {
    // The connection is kept in a variable so that the id is asked of the same connection that ran
    // the insert, with no other statement in between.
    auto c = db::get_connection();
    c.exec("INSERT INTO businesses (name) VALUES (?)", {name});
    return c.last_insert_id();
}

// Writes the two rows that tie a product to an invoice straight into the tables, without going
// through any invoice page. The amounts are fillers and need not agree (total 100, line amount 1);
// what counts is the product id on the item row.
void use_on_invoice(std::int64_t business_id, std::int64_t product_id) {
    auto c = db::get_connection();
    c.exec("INSERT INTO invoices (business_id, customer_name, invoice_date, total_amount) VALUES (?, ?, ?, ?)",
           {business_id, "Ravi", "2026-01-05", 100.0});
    // last_insert_id() is evaluated while the parameter list is built, before this statement runs,
    // so it still gives the id of the invoice inserted just above.
    c.exec("INSERT INTO invoice_items (invoice_id, product_service_id, quantity, price, amount) VALUES (?, ?, 1, 1, 1)",
           {c.last_insert_id(), product_id});
}

// Fixture for the page tests. GoogleTest builds a new one for each test, so queued file answers,
// recorded requests and written sheets do not carry over from one test to the next. The navigator
// nav_ and the box recorder rec_ come from PageTest.
class ProductFormTest : public PageTest {
protected:
    // Stands in for the file dialog: paths put in answers are handed to the page, and requests
    // records what the page asked for. A click on the import button with nothing queued acts as a
    // cancelled dialog.
    ui::ScriptFileChooser files;
    test_support::TempDir sheets;

    QTableWidget* table(QWidget* page) { return find<QTableWidget>(page, "products_table"); }
    // Gives a copy of the newest box, or a blank Information box when none has been shown, so
    // back() is not called on an empty list and a missing box ends as a failed comparison. Boxes
    // pile up through a test unless it clears them.
    ui::RecordingPresenter::Box last() {
        return rec_->boxes.empty() ? ui::RecordingPresenter::Box{BoxKind::Information, {}, {}} : rec_->boxes.back();
    }
    // Looks the name up in column 1 of the table and gives the first matching row, or -1. The
    // comparison is exact in capitals and blanks, so "Oil" and "OIL" are different here even
    // though the page treats them as the same name.
    int row_of(QWidget* page, const QString& name) {
        auto* t = table(page);
        for (int r = 0; r < t->rowCount(); ++r)
            if (cell(t, r, 1) == name) return r;
        return -1;
    }
    // Writes a one-sheet workbook into the fixture's temporary folder and returns its path. The
    // callers give the headings as the first row, so the first data row is row 2 in the import's
    // messages. Using a name again writes to the same path.
    std::string write_sheet(const char* name, std::vector<utils::xlsx::WriteRow> rows) {
        const auto path = (sheets.path() / name).string();
        utils::xlsx::write_workbook(path, {SheetData("Items", std::move(rows))});
        return path;
    }
    // The path has to be queued before the click, because the click itself opens the file dialog
    // and runs the import.
    void import(QWidget* page, const std::string& path) {
        files->answers.push_back(QString::fromStdString(path));
        click(page, "import_excel");
    }
};

// Makes a text cell. Going through std::string keeps a literal from reaching WriteValue as a bare
// char pointer; number cells are written as plain doubles and empty cells as {}.
WriteValue t(const char* s) { return std::string(s); }

}  // namespace

// Ten hex digits allow 16^10, about 1.1 million million, values, so two equal barcodes in a row
// would point to a generator that repeats itself, not to chance.
TEST(Barcode, PrefixAndTenCapitalHexDigitsFromARandomUuid) {
    const QString a = ui::generate_barcode(), b = ui::generate_barcode();
    EXPECT_TRUE(BARCODE.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

// Switches the type from PRODUCT to SERVICE and back, because the fields must follow the type in
// both directions and not just be right when the page opens.
TEST_F(ProductFormTest, TypeDecidesPriceAndExpiry) {
    make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    auto* price = find<QLineEdit>(page, "price");
    auto* expiry = find<QCheckBox>(page, "has_expiry");
    EXPECT_EQ(find<QComboBox>(page, "type")->currentText(), "PRODUCT");
    EXPECT_FALSE(price->isEnabled());
    EXPECT_TRUE(expiry->isEnabled());
    EXPECT_TRUE(expiry->isChecked());
    EXPECT_EQ(find<QLineEdit>(page, "gst")->text(), "0");

    choose(page, "type", "SERVICE");
    EXPECT_TRUE(price->isEnabled());
    EXPECT_FALSE(expiry->isEnabled());
    EXPECT_FALSE(expiry->isChecked());
    // Gives the switch back to PRODUCT something to clear. Without a typed price, the check for an
    // empty field below would hold even if nothing were cleared.
    type_into(page, "price", "250");

    choose(page, "type", "PRODUCT");
    EXPECT_FALSE(price->isEnabled());
    EXPECT_TRUE(price->text().isEmpty());
    EXPECT_TRUE(expiry->isEnabled());
}

// Saves one product with the barcode left blank and one service with a typed barcode, then
// compares the database rows with the table. Between them they cover the generated and the kept
// barcode, and the two ways of treating price and expiry.
TEST_F(ProductFormTest, SavingGivesEveryItemABarcodeAndListsIt) {
    const auto b = make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    EXPECT_FALSE(find<QComboBox>(page, "business")->isEnabled());  // a single business
    EXPECT_EQ(find<QComboBox>(page, "business")->currentText(), "Acme Traders");

    type_into(page, "name", "Green Tea");
    type_into(page, "unit", "Pack");
    type_into(page, "gst", "5");
    click(page, "save_product");
    // Exactly one box: a successful save asks no question first and reports once.
    ASSERT_EQ(rec_->boxes.size(), 1u);
    EXPECT_EQ(last().title, "Success");
    EXPECT_EQ(last().message, "Product saved successfully");

    type_into(page, "name", "Consultation");
    // The type has to be chosen again, because the first save cleared it, and before the price is
    // typed, because the price field is enabled by SERVICE.
    choose(page, "type", "SERVICE");
    type_into(page, "price", "250");
    type_into(page, "barcode", "SVC-1");
    click(page, "save_product");

    // The rows are expected in the order in which they were saved, so index 0 is Green Tea and
    // index 1 is Consultation.
    const db::Rows rows = db::fetch_products(b, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][db::product_col::NAME].to_text(), "Green Tea");
    EXPECT_DOUBLE_EQ(rows[0][db::product_col::SELL_PRICE].to_double(), 0);  // goods take their price from batches
    EXPECT_DOUBLE_EQ(rows[0][db::product_col::PURCHASE_PRICE].to_double(), 0);
    EXPECT_DOUBLE_EQ(rows[0][db::product_col::GST_RATE].to_double(), 5);
    EXPECT_EQ(rows[0][db::product_col::PRODUCT_TYPE].to_text(), "PRODUCT");
    EXPECT_TRUE(BARCODE.match(QString::fromStdString(rows[0][db::product_col::BARCODE].to_text())).hasMatch())
        << rows[0][db::product_col::BARCODE].to_text();
    EXPECT_EQ(rows[0][db::product_col::HAS_EXPIRY].to_int(), 1);
    EXPECT_EQ(rows[1][db::product_col::BARCODE].to_text(), "SVC-1");
    // The test never touches the expiry box for the service; choosing SERVICE unticked it, and
    // that is what must be stored.
    EXPECT_EQ(rows[1][db::product_col::HAS_EXPIRY].to_int(), 0);

    auto* tw = table(page);
    ASSERT_EQ(tw->rowCount(), 2);
    // The generated barcode is not known beforehand, so the table is compared with the value read
    // from the database.
    EXPECT_EQ(cell(tw, 0, 7), QString::fromStdString(rows[0][db::product_col::BARCODE].to_text()));
    EXPECT_EQ(cell(tw, 1, 2), "250.00");
    EXPECT_EQ(cell(tw, 1, 4), "0.0");
    EXPECT_EQ(cell(tw, 1, 5), "SERVICE");
    EXPECT_EQ(cell(tw, 0, 6), "0.0");
    // The test sets no default business itself; the page has stored the only one as the preference
    // by now.
    EXPECT_EQ(utils::get_default_business_name(), "Acme Traders");
    // The form is cleared: no type, expiry on, GST 0.
    EXPECT_EQ(find<QComboBox>(page, "type")->currentText(), "");
    // Expiry is ticked again although the item just saved was a service with the box unticked, so
    // that state must not leak into the next item.
    EXPECT_TRUE(find<QCheckBox>(page, "has_expiry")->isChecked());
    EXPECT_EQ(find<QLineEdit>(page, "gst")->text(), "0");
}

// The cases share one page and run in this order. A refused save keeps the form as it was, so each
// case changes just what it needs and builds on the input before it: the -5 and 500 cases still
// use the name and type of the "abc" case.
TEST_F(ProductFormTest, SaveRefusals) {
    make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    const std::vector<std::tuple<std::function<void()>, QString>> cases = {
        {[&] { type_into(page, "name", "   "); }, "Name is required"},
        {[&] {
             // The case before left only blanks in the name, which would be refused first with
             // "Name is required".
             type_into(page, "name", "Tea");
             choose(page, "type", "SERVICE");
             // A comma is not accepted as the decimal sign, so "12,50" is refused and not read as
             // 12.5 or 1250.
             type_into(page, "price", "12,50");
         },
         "Enter valid prices."},
        {[&] {
             type_into(page, "name", "Tea");
             // Going back to PRODUCT also empties the price field, which still holds "12,50", so
             // the GST text is the only thing left to refuse.
             choose(page, "type", "PRODUCT");
             type_into(page, "gst", "abc");
         },
         "GST % must be a valid number."},
        {[&] { type_into(page, "gst", "-5"); }, "GST % must be a number from 0 to 100."},
        {[&] { type_into(page, "gst", "500"); }, "GST % must be a number from 0 to 100."},
        {[&] {
             // Puts a valid rate back in place of 500, so that the negative price is the only
             // fault in the form.
             type_into(page, "gst", "5");
             choose(page, "type", "SERVICE");
             type_into(page, "price", "-10");
         },
         "Price must not be negative."},
    };
    for (const auto& [prepare, message] : cases) {
        prepare();
        click(page, "save_product");
        EXPECT_EQ(last().kind, BoxKind::Error);
        EXPECT_EQ(last().title, "Validation Error");
        EXPECT_EQ(last().message, message);
    }
    // None of the six refusals may leave a row behind. The 1 stands for the business made at the
    // top, whose returned id was not kept.
    EXPECT_TRUE(db::fetch_products(1, false).empty());
}

// Names are compared without regard to capitals or surrounding blanks, and this holds for new
// items as well as for renaming. An item must not count as a duplicate of itself.
TEST_F(ProductFormTest, ANameTheBusinessHasIsRefusedOnSaveAndRename) {
    const auto b = make_business();
    seed_product({.business_id = b, .name = "Soap"});
    seed_product({.business_id = b, .name = "Oil"});
    ProductForm* page = open_page<ProductForm>(*nav_);
    // The name in the message is trimmed but keeps the capitals as typed: " SOAP " is reported as
    // "SOAP", not as the stored "Soap".
    const QString refusal = "A product or service named \"%1\" already exists.";
    for (const QString typed : {"soap", " SOAP "}) {
        type_into(page, "name", typed);
        click(page, "save_product");
        EXPECT_EQ(last().title, "Validation Error");
        EXPECT_EQ(last().message, refusal.arg(typed.trimmed()));
        EXPECT_EQ(find<QLineEdit>(page, "name")->text(), typed);  // kept for correcting
    }
    EXPECT_EQ(db::fetch_products(b, false).size(), 2u);

    // Renaming Oil to soap is refused and leaves Oil as it was; its own name in capitals is fine.
    double_click_row(table(page), row_of(page, "Oil"));
    type_into(page, "name", "soap");
    click(page, "update_product");
    EXPECT_EQ(last().message, refusal.arg("soap"));
    // row_of is exact about capitals, so this shows both that the name is unchanged and that the
    // item kept its place as the second of the two seeded.
    EXPECT_EQ(row_of(page, "Oil"), 1);
    // The refused update left Oil open for editing, so no new double click is needed. The new text
    // equals the stored name apart from capitals, so the duplicate check has to leave out the item
    // being edited.
    type_into(page, "name", "OIL");
    click(page, "update_product");
    EXPECT_EQ(last().title, "Updated");
    EXPECT_EQ(row_of(page, "OIL"), 1);
    // A new name is stored without the blanks typed around it.
    type_into(page, "name", "  Tea  ");
    // The successful update ended the editing, so this adds a new item and does not change OIL.
    click(page, "save_product");
    EXPECT_EQ(last().title, "Success");
    EXPECT_EQ(row_of(page, "Tea"), 2);
}

// Duplicates are looked for among stored products and among rows imported earlier from the same
// sheet. Here SOAP meets the seeded Soap, Oil is new, and "oil " meets the Oil of the row before:
// one imported, two skipped.
TEST_F(ProductFormTest, ImportSkipsAndCountsRowsNamingExistingProducts) {
    const auto b = make_business();
    // The rate of 18 differs from the 5 in the sheet, so an import that overwrote the existing
    // product would show in the check below.
    const auto soap = seed_product({.business_id = b, .name = "Soap", .gst_rate = 18});
    ProductForm* page = open_page<ProductForm>(*nav_);
    const auto path = write_sheet("items.xlsx", {
                                                    {t("Name"), t("GST"), t("Sell Price")},
                                                    {t("SOAP"), 5.0, 30.0},
                                                    {t("Oil"), 5.0, 120.0},
                                                    {t("oil "), 12.0, 99.0},
                                                });
    import(page, path);
    EXPECT_EQ(last().title, "Import Complete");
    EXPECT_EQ(last().message, "Imported 1 products. Skipped 2 rows naming products that already exist, left "
                              "unchanged - SOAP, oil.");
    const db::Rows rows = db::fetch_products(b, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][db::product_col::ID].to_int(), soap);
    EXPECT_DOUBLE_EQ(rows[0][db::product_col::GST_RATE].to_double(), 18);  // the existing product is untouched
    // 120 comes from the first Oil row; the later "oil " row with 99 must not replace it.
    EXPECT_DOUBLE_EQ(rows[1][db::product_col::SELL_PRICE].to_double(), 120);

    // A GST rate outside 0-100 stops the import at its row.
    const auto bad = write_sheet("bad.xlsx", {{t("Name"), t("GST")}, {t("Ghee"), 5.0}, {t("Salt"), 500.0}});
    import(page, bad);
    EXPECT_EQ(last().title, "Import Failed");
    EXPECT_EQ(last().message,
              "Row 3 (Salt) has a GST % outside 0 to 100 or a negative price. 1 products were imported before it.");
    EXPECT_EQ(db::fetch_products(b, false).size(), 3u);
}

TEST_F(ProductFormTest, WithoutABusinessNothingIsSavedOrImported) {
    ProductForm* page = open_page<ProductForm>(*nav_);
    bool notice_shown = false;
    // The notice is looked up by its text among all labels of the page. Its visibility is checked
    // too, since a hidden label with the same text would also be found.
    for (const QLabel* l : page->findChildren<QLabel*>())
        notice_shown |= l->text() == "No products found." && l->isVisible();
    EXPECT_TRUE(notice_shown);
    type_into(page, "name", "Tea");
    click(page, "save_product");
    // The name is valid here, so the lacking business is the only reason for the refusal.
    EXPECT_EQ(last().message, "Please select a business");
    click(page, "import_excel");
    EXPECT_EQ(last().message, "Please select a business before importing.");
    // The business is checked before the file dialog opens, so the user is not asked to pick a
    // file that could not be imported.
    EXPECT_TRUE(files->requests.empty());
}

TEST_F(ProductFormTest, DefaultBusinessIsChosenAmongSeveral) {
    make_business("Acme Traders");
    const auto second = insert_business("Bharat Stores");
    // Only the second business gets a product, so one row or none in the table tells which
    // business is being listed.
    db::add_product(second, "Rice", "");
    // Has to be set before the page is opened, because the page picks its business from the
    // preference at that time.
    utils::set_default_business_name("Bharat Stores");
    ProductForm* page = open_page<ProductForm>(*nav_);
    auto* business = find<QComboBox>(page, "business");
    EXPECT_TRUE(business->isEnabled());
    EXPECT_EQ(business->currentText(), "Bharat Stores");
    ASSERT_EQ(table(page)->rowCount(), 1);
    EXPECT_EQ(cell(table(page), 0, 1), "Rice");
    choose(page, "business", "Acme Traders");
    EXPECT_EQ(table(page)->rowCount(), 0);
    // Choosing another business is enough to change the stored default; nothing has to be saved.
    EXPECT_EQ(utils::get_default_business_name(), "Acme Traders");
}

// Seeds a product with values the form either has no field for or does not use for goods, updates
// only its name, and checks what happened to each. The purchase price and description must
// survive, while the sell price of goods is set to 0.
TEST_F(ProductFormTest, OpeningAndUpdatingAnItemKeepsWhatTheFormDoesNotShow) {
    const auto b = make_business();
    const auto id = seed_product({.business_id = b,
                                  .name = "Basmati Rice",
                                  .description = "Aged 2 years",
                                  .purchase_price = 80.0,
                                  .sell_price = 92.75,
                                  .unit = "Kg",
                                  .gst_rate = 5,
                                  .barcode = "8901234567890",
                                  .has_expiry = false});
    ProductForm* page = open_page<ProductForm>(*nav_);
    double_click_row(table(page), 0);
    EXPECT_EQ(page->editing_id(), id);
    EXPECT_EQ(find<QLineEdit>(page, "name")->text(), "Basmati Rice");
    EXPECT_EQ(find<QLineEdit>(page, "description")->text(), "Aged 2 years");
    // An opened item shows its rate with a decimal, "5.0", whereas a cleared form shows a plain
    // "0".
    EXPECT_EQ(find<QLineEdit>(page, "gst")->text(), "5.0");
    EXPECT_EQ(find<QLineEdit>(page, "barcode")->text(), "8901234567890");
    EXPECT_FALSE(find<QCheckBox>(page, "has_expiry")->isChecked());
    // isVisibleTo(page) asks whether the button would show if the page did, so the answer does not
    // depend on the window being on screen. Save and update take turns: one shows while the other
    // is hidden.
    EXPECT_TRUE(find<QPushButton>(page, "update_product")->isVisibleTo(page));
    EXPECT_FALSE(find<QPushButton>(page, "save_product")->isVisibleTo(page));
    EXPECT_TRUE(find<QPushButton>(page, "delete_product")->isEnabled());

    type_into(page, "name", "Basmati Rice Premium");
    click(page, "update_product");
    EXPECT_EQ(last().title, "Updated");
    EXPECT_EQ(last().message, "Product updated successfully");
    const db::Rows rows = db::fetch_products(b);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][db::product_col::NAME].to_text(), "Basmati Rice Premium");
    EXPECT_DOUBLE_EQ(rows[0][db::product_col::SELL_PRICE].to_double(), 0);         // goods: no price of their own
    EXPECT_DOUBLE_EQ(rows[0][db::product_col::PURCHASE_PRICE].to_double(), 80.0);  // the purchase price is kept
    EXPECT_EQ(rows[0][db::product_col::HAS_EXPIRY].to_int(), 0);
    EXPECT_EQ(db::fetch_product_description(id), "Aged 2 years");
    // A successful update closes the item and puts the form back to adding, so each further edit
    // below starts with a new double click.
    EXPECT_FALSE(find<QPushButton>(page, "update_product")->isVisibleTo(page));
    EXPECT_TRUE(find<QPushButton>(page, "save_product")->isVisibleTo(page));

    // An emptied barcode is regenerated; an emptied name is refused.
    double_click_row(table(page), 0);
    // The seeded barcode is all digits and cannot match BARCODE, so a match after the update
    // proves that a new one was generated.
    type_into(page, "barcode", "");
    click(page, "update_product");
    EXPECT_TRUE(
        BARCODE.match(QString::fromStdString(db::fetch_products(b)[0][db::product_col::BARCODE].to_text())).hasMatch());
    double_click_row(table(page), 0);
    type_into(page, "name", " ");
    click(page, "update_product");
    EXPECT_EQ(last().message, "Name is required");
    // The blank name was refused before anything was written, so the earlier rename still stands.
    EXPECT_EQ(db::fetch_products(b)[0][db::product_col::NAME].to_text(), "Basmati Rice Premium");
}

TEST_F(ProductFormTest, OpeningAServiceEnablesItsPriceAndSwitchesExpiryOff) {
    const auto b = make_business();
    seed_product({.business_id = b, .name = "Tea", .unit = "Pack", .gst_rate = 5, .barcode = "PRD-1"});
    const auto svc = seed_product({.business_id = b,
                                   .name = "Consultation",
                                   .description = "Per hour",
                                   .sell_price = 250,
                                   .unit = "Hour",
                                   .gst_rate = 18,
                                   .type = "SERVICE",
                                   .barcode = "PRD-2"});
    ProductForm* page = open_page<ProductForm>(*nav_);
    // These pointers are used across several openings of items, which relies on the page refilling
    // the same widgets and not building new ones.
    auto* price = find<QLineEdit>(page, "price");
    auto* expiry = find<QCheckBox>(page, "has_expiry");
    const int row = row_of(page, "Consultation");
    // Stops the test here if the service is not listed, before -1 is used as a row number.
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(table(page), row, 2), "250.00");
    double_click_row(table(page), row);
    EXPECT_EQ(page->editing_id(), svc);
    EXPECT_EQ(find<QComboBox>(page, "type")->currentText(), "SERVICE");
    EXPECT_TRUE(price->isEnabled());
    EXPECT_EQ(price->text(), "250.00");
    EXPECT_FALSE(expiry->isEnabled());
    EXPECT_FALSE(expiry->isChecked());

    type_into(page, "price", "300");
    click(page, "update_product");
    EXPECT_EQ(last().message, "Product updated successfully");
    const auto rows = db::fetch_products(b);
    ASSERT_EQ(rows.size(), 2u);
    // A service keeps the price typed in the form, in contrast to goods, whose sell price is
    // stored as 0. Consultation was seeded second, hence index 1.
    EXPECT_DOUBLE_EQ(rows[1][db::product_col::SELL_PRICE].to_double(), 300);
    EXPECT_EQ(rows[1][db::product_col::PRODUCT_TYPE].to_text(), "SERVICE");
    EXPECT_EQ(rows[1][db::product_col::HAS_EXPIRY].to_int(), 0);
    EXPECT_EQ(cell(table(page), row_of(page, "Consultation"), 2), "300.00");

    // Opening the product next: its price is emptied and disabled, expiry enabled again.
    double_click_row(table(page), row_of(page, "Tea"));
    // The fields must follow the item being opened and not the one opened before, so nothing of
    // the service's 300 may remain.
    EXPECT_FALSE(price->isEnabled());
    EXPECT_TRUE(price->text().isEmpty());
    EXPECT_TRUE(expiry->isEnabled());
    EXPECT_TRUE(expiry->isChecked());
}

// There are two ways to reach the delete button. Opening the item disables it; merely selecting
// the row leaves it clickable, so the use on an invoice has to be checked again after the click.
TEST_F(ProductFormTest, AProductUsedOnAnInvoiceCannotBeDeleted) {
    const auto b = make_business();
    const auto used = db::add_product(b, "Paracetamol", "");
    use_on_invoice(b, used);
    ProductForm* page = open_page<ProductForm>(*nav_);

    double_click_row(table(page), 0);
    EXPECT_FALSE(find<QPushButton>(page, "delete_product")->isEnabled());

    // Selected without opening: the refusal comes after the first question.
    ProductForm* fresh = open_page<ProductForm>(*nav_);
    select_row(table(fresh), 0);
    // A second yes is queued although only one question is expected. If the check for invoices did
    // not step in, the deletion could go through and the count at the end would show it.
    rec_->answers = {true, true};
    click(fresh, "delete_product");
    // Also shows that opening the two pages, opening the item and selecting a row raised no boxes
    // of their own.
    ASSERT_EQ(rec_->boxes.size(), 2u);
    EXPECT_EQ(rec_->boxes[0].kind, BoxKind::Question);
    EXPECT_EQ(rec_->boxes[0].title, "Delete Product");
    EXPECT_EQ(rec_->boxes[0].message, "Are you sure you want to delete this product/service?");
    EXPECT_EQ(rec_->boxes[1].kind, BoxKind::Error);
    EXPECT_EQ(rec_->boxes[1].title, "Cannot Delete");
    EXPECT_EQ(rec_->boxes[1].message, "This product/service is already used in invoices.");
    EXPECT_EQ(db::fetch_products(b, false).size(), 1u);
}

TEST_F(ProductFormTest, DeletingAnUnusedItemAsksTwice) {
    const auto b = make_business();
    db::add_product(b, "Kettle", "");
    db::add_product(b, "Mug", "");
    ProductForm* page = open_page<ProductForm>(*nav_);

    // No row is selected yet, so the page warns and asks nothing.
    click(page, "delete_product");
    EXPECT_EQ(last().kind, BoxKind::Warning);
    EXPECT_EQ(last().title, "Select Product");
    EXPECT_EQ(last().message, "Please select a product to delete");

    // The cases run on one page. Only the last may delete, so both products are still there for
    // the first two: a no to the first question ends at once, and a yes then no asks twice but
    // keeps the product.
    const std::vector<std::tuple<std::deque<bool>, size_t, size_t>> cases = {
        // answers, questions asked, products left
        {{false}, 1, 2},
        {{true, false}, 2, 2},
        {{true, true}, 2, 1},
    };
    for (const auto& [answers, asked, left] : cases) {
        // Drops the boxes of the case before, so that the count below covers this click alone.
        rec_->boxes.clear();
        rec_->answers = answers;
        // The row is selected anew for each case, and Kettle is found by name so that Mug is the
        // one left at the end.
        select_row(table(page), row_of(page, "Kettle") >= 0 ? row_of(page, "Kettle") : 0);
        click(page, "delete_product");
        size_t questions = 0;
        // Each comparison adds 0 or 1. Counting questions only is needed because the completed
        // deletion also shows a "Deleted" box, which is not a question.
        for (const auto& box : rec_->boxes) questions += box.kind == BoxKind::Question;
        EXPECT_EQ(questions, asked);
        EXPECT_EQ(db::fetch_products(b, false).size(), left);
    }
    EXPECT_EQ(last().title, "Deleted");
    EXPECT_EQ(last().message, "Product deleted successfully");
    ASSERT_EQ(table(page)->rowCount(), 1);
    EXPECT_EQ(cell(table(page), 0, 1), "Mug");
}

// Columns are found by their headings, whatever their order or capitals. A row with a blank name
// is passed over without being counted, so five data rows give four products. Empty cells take
// defaults: expiry on, price 0 and GST 0.
TEST_F(ProductFormTest, ImportReadsHeadingsInAnyOrderAndCapitals) {
    const auto b = make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    const auto path = write_sheet("items.xlsx", {
                                                    {t("has expiry"), t("Selling Price"), t("GST %"), t("Item")},
                                                    {1.0, 45.5, 5.0, t("Masala Chai")},
                                                    {0.0, 120.0, 18.0, t("Steel Mug")},
                                                    {1.0, 10.0, 5.0, t("  ")},
                                                    {{}, 99.0, 12.0, t("Honey Jar")},
                                                    {{}, {}, {}, t("Plain Item")},
                                                });
    import(page, path);
    EXPECT_EQ(files->requests.back().title, "Select Excel File");
    EXPECT_EQ(files->requests.back().filter, "Excel Files (*.xlsx)");
    EXPECT_EQ(last().title, "Import Complete");
    EXPECT_EQ(last().message, "Imported 4 products.");

    const db::Rows rows = db::fetch_products(b, false);
    // The loop below indexes rows by the length of the wanted list, so the count is asserted
    // first.
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::tuple<std::string, double, double, int>> want = {
        {"Masala Chai", 45.5, 5, 1}, {"Steel Mug", 120, 18, 0}, {"Honey Jar", 99, 12, 1}, {"Plain Item", 0, 0, 1}};
    for (size_t i = 0; i < want.size(); ++i) {
        const auto& [name, price, gst, expiry] = want[i];
        EXPECT_EQ(rows[i][db::product_col::NAME].to_text(), name);
        // The import stores the sell price even for a PRODUCT, whereas saving goods through the
        // form stores 0.
        EXPECT_DOUBLE_EQ(rows[i][db::product_col::SELL_PRICE].to_double(), price) << name;
        EXPECT_DOUBLE_EQ(rows[i][db::product_col::GST_RATE].to_double(), gst) << name;
        EXPECT_EQ(rows[i][db::product_col::HAS_EXPIRY].to_int(), expiry) << name;
        EXPECT_EQ(rows[i][db::product_col::PRODUCT_TYPE].to_text(), "PRODUCT");
        EXPECT_TRUE(rows[i][db::product_col::BARCODE].is_null()) << name;  // imported rows get no generated barcode
    }
    EXPECT_EQ(table(page)->rowCount(), 4);

    // A second import finds every name present: each row is skipped and counted, nothing doubles.
    import(page, path);
    // The nameless row is not reported as skipped this time either: four names are listed, not
    // five rows.
    EXPECT_EQ(db::fetch_products(b, false).size(), 4u);
    EXPECT_EQ(last().message, "Imported 0 products. Skipped 4 rows naming products that already exist, left "
                              "unchanged - Masala Chai, Steel Mug, Honey Jar, Plain Item.");
}

// When several columns can supply one field, a fixed order of headings decides, not their place in
// the sheet: "Product" stands left of "Name", yet "Name" wins. The choice is made row by row, so
// an empty or absent cell lets the next heading supply the value.
TEST_F(ProductFormTest, ImportAcceptsEveryHeadingAliasAndPrefersTheFirst) {
    const auto b = make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    const auto path =
        write_sheet("aliases.xlsx", {
                                        {t("Product"), t("Name"), t("Desc"), t("TAX"), t("gst%"), t("product_type"),
                                         t("cost price"), t("selling_price"), t("expiry"), t("Unit"), t("Barcode")},
                                        {t("ignored"), t("Toor Dal"), t("1 kg pouch"), 12.0, 5.0, t(" service "), 70.0,
                                         95.0, 0.0, t(" Kg "), 8901234567890.0},
                                        // Shorter than the header: "tax" is still read, the rest defaults.
                                        {{}, t("Short Row"), {}, 12.0},
                                        // Another type word is kept upper-cased; a has-expiry of 0.5 is 0.
                                        {{}, t("Gift Card"), {}, {}, {}, t("voucher"), {}, {}, 0.5},
                                    });
    import(page, path);
    EXPECT_EQ(last().message, "Imported 3 products.");
    const db::Rows rows = db::fetch_products(b, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][db::product_col::NAME].to_text(), "Short Row");
    // This row ends before the "gst%" column, so the 12 under "TAX" is used, while the first row,
    // which has both, takes 5.
    EXPECT_DOUBLE_EQ(rows[1][db::product_col::GST_RATE].to_double(), 12);
    EXPECT_EQ(rows[1][db::product_col::PRODUCT_TYPE].to_text(), "PRODUCT");
    EXPECT_TRUE(rows[1][db::product_col::BARCODE].is_null());
    EXPECT_EQ(rows[1][db::product_col::HAS_EXPIRY].to_int(), 1);
    EXPECT_EQ(rows[2][db::product_col::PRODUCT_TYPE].to_text(), "VOUCHER");
    // 0.5 is cut down to 0 and not treated as true for being other than zero.
    EXPECT_EQ(rows[2][db::product_col::HAS_EXPIRY].to_int(), 0);
    EXPECT_EQ(rows[0][db::product_col::NAME].to_text(), "Toor Dal");             // "name" comes before "product"
    EXPECT_DOUBLE_EQ(rows[0][db::product_col::GST_RATE].to_double(), 5);         // "gst%" comes before "tax"
    EXPECT_EQ(rows[0][db::product_col::PRODUCT_TYPE].to_text(), "SERVICE");      // upper-cased, trimmed
    EXPECT_DOUBLE_EQ(rows[0][db::product_col::PURCHASE_PRICE].to_double(), 70);  // cost price
    EXPECT_DOUBLE_EQ(rows[0][db::product_col::SELL_PRICE].to_double(), 95);
    EXPECT_EQ(rows[0][db::product_col::UNIT].to_text(), "Kg");
    // The barcode was written as a number cell. It has to come back as all thirteen digits, with
    // no decimal point or exponent.
    EXPECT_EQ(rows[0][db::product_col::BARCODE].to_text(), "8901234567890");
    EXPECT_EQ(rows[0][db::product_col::HAS_EXPIRY].to_int(), 0);
    EXPECT_EQ(db::fetch_product_description(rows[0][db::product_col::ID].to_int()), "1 kg pouch");
}

// Reads a workbook kept with the test data and not one made by write_sheet, so the reader is tried
// on a file that this test did not produce.
TEST_F(ProductFormTest, ImportOfTheSpreadsheetProgramsFixture) {
    const auto b = make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    import(page, test_support::test_data("xlsx/products_mixed_headings.xlsx").string());
    EXPECT_EQ(last().message, "Imported 4 products.");
    const db::Rows rows = db::fetch_products(b, false);
    ASSERT_EQ(rows.size(), 4u);
    // name, sell price, unit, gst, type, barcode (or null), expiry
    const std::vector<std::tuple<std::string, double, std::string, double, std::string, std::string, int>> want = {
        {"Paracetamol 500mg", 18, "Strip", 5, "PRODUCT", "PRD-001", 1},
        {"USB Cable", 150.5, "Piece", 18, "PRODUCT", "", 0},
        {"Consultation", 500, "Hour", 18, "SERVICE", "", 1},
        {"Basmati Rice", 92.75, "Kg", 0, "PRODUCT", "8901234567890", 1},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        const auto& [name, price, unit, gst, type, barcode, expiry] = want[i];
        const db::Row& r = rows[i];
        EXPECT_EQ(r[db::product_col::NAME].to_text(), name);
        EXPECT_DOUBLE_EQ(r[db::product_col::SELL_PRICE].to_double(), price) << name;
        EXPECT_EQ(r[db::product_col::UNIT].to_text(), unit) << name;
        EXPECT_DOUBLE_EQ(r[db::product_col::GST_RATE].to_double(), gst) << name;
        EXPECT_EQ(r[db::product_col::PRODUCT_TYPE].to_text(), type) << name;
        // A null barcode also reads as empty text, as the next check expects, so the text alone
        // could not tell null from a stored empty string. An empty wanted value here means null.
        EXPECT_EQ(r[db::product_col::BARCODE].is_null(), barcode.empty()) << name;
        EXPECT_EQ(r[db::product_col::BARCODE].to_text(), barcode) << name;
        // Consultation is a service and still has expiry 1: the import does not switch expiry off
        // for services as the form does.
        EXPECT_EQ(r[db::product_col::HAS_EXPIRY].to_int(), expiry) << name;
    }
    EXPECT_EQ(db::fetch_product_description(rows[0][db::product_col::ID].to_int()), "Pain relief");
}

TEST_F(ProductFormTest, UnreadableFilesFailTheImport) {
    const auto b = make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    // Three kinds of failure with separate messages: a file that is no spreadsheet at all, a
    // damaged one, and a readable one with nothing in it. They run on one page, so a failed import
    // must leave it ready for the next.
    const std::vector<std::pair<std::string, QString>> cases = {
        {test_support::test_data("xlsx/not_a_spreadsheet.xlsx").string(),
         "The file is not an Excel (.xlsx) spreadsheet."},
        {test_support::test_data("xlsx/truncated.xlsx").string(), "The spreadsheet file is damaged (Not a zip archive)."},
        {test_support::test_data("xlsx/empty_sheet.xlsx").string(), "Excel file is empty."},
    };
    for (const auto& [path, message] : cases) {
        import(page, path);
        EXPECT_EQ(last().kind, BoxKind::Error);
        EXPECT_EQ(last().title, "Import Failed");
        EXPECT_EQ(last().message, message) << path;
    }
    // Cancelling the dialog does nothing.
    rec_->boxes.clear();
    // A bare click is used and not the import helper, because the helper would queue a path and
    // the dialog would then not be cancelled.
    click(page, "import_excel");
    EXPECT_TRUE(rec_->boxes.empty());
    EXPECT_TRUE(db::fetch_products(b, false).empty());
}

// Rows are saved one at a time as they are read. Tea on row 2 is stored, Coffee on row 3 has text
// under GST and stops the run, and Sugar on row 4 is not reached although it is valid.
TEST_F(ProductFormTest, ABadNumberCellStopsTheImportNamingRowAndColumn) {
    const auto b = make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    const auto path = write_sheet("bad.xlsx", {
                                                  {t("Name"), t("GST %"), t("Sell Price")},
                                                  {t("Tea"), 5.0, 40.0},
                                                  {t("Coffee"), t("abc"), 90.0},
                                                  {t("Sugar"), 5.0, 45.0},
                                              });
    import(page, path);
    EXPECT_EQ(last().title, "Import Failed");
    // The row number counts the heading row, the column is given as a spreadsheet letter, and the
    // heading is quoted in lower case although the sheet says "GST %".
    EXPECT_EQ(last().message,
              "Row 3, column B (gst %) is not a number (\"abc\"). 1 products were imported before it.");
    const db::Rows rows = db::fetch_products(b, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][db::product_col::NAME].to_text(), "Tea");
    // The table is refreshed after a failed import too, so the row that did get in is listed.
    EXPECT_EQ(table(page)->rowCount(), 1);
}

// The HSN/SAC field: digits only, 4, 6 or 8 for goods, 6 starting with 99 for services,
// empty allowed; it is saved, shown again when the item is opened, and cleared.
TEST_F(ProductFormTest, HsnSacIsCheckedSavedAndShownAgain) {
    const auto b = make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    type_into(page, "name", "Syrup");
    type_into(page, "hsn_sac", "3004.90");
    click(page, "save_product");
    EXPECT_EQ(last().title, "Validation Error");
    EXPECT_EQ(last().message, "An HSN/SAC code holds only digits.");
    // Six digits is a valid length for goods, so only the 99 at the start can cause this refusal.
    type_into(page, "hsn_sac", "998314");
    click(page, "save_product");
    EXPECT_EQ(last().message, "HSN codes of goods do not start with 99, which starts a service's SAC code.");
    // The blanks around the code are trimmed before it is checked; otherwise the rule of digits
    // only would refuse it.
    type_into(page, "hsn_sac", " 30049099 ");
    click(page, "save_product");
    // Asserted because the rest of the test needs this item stored and the form cleared for the
    // next one.
    ASSERT_EQ(last().message, "Product saved successfully");
    EXPECT_EQ(find<QLineEdit>(page, "hsn_sac")->text(), "");

    type_into(page, "name", "Consulting");
    choose(page, "type", "SERVICE");
    type_into(page, "price", "500");
    // The same four digits would be valid for goods; the refusal comes from the type being
    // SERVICE.
    type_into(page, "hsn_sac", "3004");
    click(page, "save_product");
    EXPECT_EQ(last().message, "A service's SAC code has 6 digits and starts with 99.");
    type_into(page, "hsn_sac", "998222");
    click(page, "save_product");
    ASSERT_EQ(last().message, "Product saved successfully");

    const db::Rows rows = db::fetch_products(b, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][db::product_col::HSN_SAC].to_text(), "30049099");
    EXPECT_EQ(rows[1][db::product_col::HSN_SAC].to_text(), "998222");
    // Opens the item through the page's own method in place of a double click.
    page->open_row(row_of(page, "Syrup"));
    EXPECT_EQ(find<QLineEdit>(page, "hsn_sac")->text(), "30049099");
    type_into(page, "hsn_sac", "");
    click(page, "update_product");
    // An emptied code is stored as null, not as an empty string, and the update is not refused.
    EXPECT_TRUE(db::fetch_products(b, false)[0][db::product_col::HSN_SAC].is_null());
}

// The import reads HSN/SAC under any of its headings (a number cell gets its leading zero
// back) and stops at a row whose code the rules refuse.
TEST_F(ProductFormTest, ImportReadsHsnSacUnderItsHeadings) {
    const auto b = make_business();
    ProductForm* page = open_page<ProductForm>(*nav_);
    const char* headings[] = {"HSN", "hsn_code", "HSN/SAC", "SAC"};
    for (const char* heading : headings) {
        SCOPED_TRACE(heading);
        // Each heading gets an item name of its own. With a repeated name, the later rounds would
        // be skipped as existing products and their heading would prove nothing.
        const std::string name = std::string("Item ") + heading;
        import(page, write_sheet("hsn.xlsx", {{t("Name"), t(heading)}, {t(name.c_str()), 402.0}}));
        EXPECT_EQ(last().title, "Import Complete");
        const auto p = *db::fetch_product_by_name(b, name);
        // A number cell cannot hold a leading zero, so 402 has three digits, a length the rules
        // refuse. It is filled up to four, giving "0402".
        EXPECT_EQ(p[db::product_col::HSN_SAC].to_text(), "0402");
    }
    import(page, write_sheet("sac.xlsx", {{t("Name"), t("Type"), t("SAC")},
                                          {t("Audit"), t("SERVICE"), t("998222")},
                                          {t("Tea"), t("PRODUCT"), t("12")}}));
    // Audit on row 2 has a valid service code and stays imported; Tea on row 3 has a code of two
    // digits, which stops the run before Tea is stored.
    EXPECT_EQ(last().title, "Import Failed");
    EXPECT_EQ(last().message, "Row 3 (Tea) has an HSN/SAC code the rules refuse. A product's HSN code has 4, 6 or 8 "
                              "digits. 1 products were imported before it.");
    EXPECT_EQ((*db::fetch_product_by_name(b, "Audit"))[db::product_col::HSN_SAC].to_text(), "998222");
    EXPECT_FALSE(db::fetch_product_by_name(b, "Tea"));
}
