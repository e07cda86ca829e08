// Business profile page: checks in order, normalisation, first registration, editing, and the
// logo and signature copies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <filesystem>
#include <functional>

#include "db/db.h"
#include "support/test_env.h"
#include "ui/masters/business_form.h"
#include "ui/common/message_box.h"
#include "support/page_test.h"
#include "support/seed.h"

using namespace test_support;
using ui::BoxKind;
using ui::BusinessForm;

namespace {

// A complete, valid form as a person would type it.
void fill_valid(QWidget* page) {
    // Each entry is replaced, not added to, so calling this again repairs whatever an earlier case
    // changed on the same page. It leaves the description, logo and signature as they are.
    type_into(page, "name", "Acme Traders");
    type_into(page, "owner_name", "Asha Rao");
    // The GSTIN reads as state code 29 (Karnataka), the PAN AAGCM5432Q, then 1, Z and the check
    // character T. It agrees with the state typed below, and the refusal cases each spoil one part
    // of it.
    type_into(page, "gstin", "29AAGCM5432Q1ZT");
    type_into(page, "phone", "9845012345");
    type_into(page, "email", "asha@acme.in");
    choose(page, "business_type", "Retail");
    type_into(page, "address", "12 MG Road");
    type_into(page, "pincode", "560001");
    type_into(page, "city", "Bengaluru");
    type_into(page, "state", "Karnataka");
}

std::string make_image(const std::filesystem::path& dir, const char* name, int w, int h, const char* format) {
    // The image has no transparency, so it can be written as JPEG as well as PNG. The format is
    // passed explicitly and does not rest on the file name. A failed save marks the test as failed
    // but still returns the path.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor("#2D7FF9"));
    const auto path = (dir / name).string();
    EXPECT_TRUE(img.save(QString::fromStdString(path), format));
    return path;
}

// Opens the business page inside the fake main window and gives it what a person would supply. The
// files member answers the file dialogs from a queue, pictures holds the source images, and the
// recorder keeps the message boxes for checking. Copies of chosen images are looked for under the
// application's assets folder, apart from the sources.
class BusinessFormTest : public PageTest {
protected:
    ui::ScriptFileChooser files;
    test_support::TempDir pictures;

    BusinessForm* open() {
        // 31 March 2026 is the last day of the financial year 2025-26, so a registration under
        // this date must not get the year that starts a day later. A test that needs another date
        // sets it after calling open().
        ui::set_today(QDate(2026, 3, 31));
        return open_page<BusinessForm>(*nav_);
    }
    // Gives an empty string when no box was shown, so a comparison then fails with a readable
    // message and does not read past the end of an empty list.
    QString last_message() { return rec_->boxes.empty() ? QString() : rec_->boxes.back().message; }
};

}  // namespace

TEST_F(BusinessFormTest, ChecksRunInOrderWithTheirMessages) {
    struct Case {
        std::function<void(QWidget*)> change;
        const char* message;
    };
    // Builds a change that retypes a single entry. The inner function copies the two pointers,
    // because it is run long after this call has returned. They point to string literals, which
    // last for the whole program.
    auto set = [](const char* name, const char* text) { return [=](QWidget* p) { type_into(p, name, text); }; };
    // The rows follow the order of the checks: missing values, then names that are too short, then
    // the formats of mobile, email and pincode, and the GSTIN at the end. Values are cleaned
    // before they are judged. "( ) -" has no digits left and counts as missing, " B " is one
    // letter once trimmed, and "98450 1234" has nine digits.
    const Case cases[] = {
        // Several problems at once: the first check in order wins.
        {[](QWidget* p) {
             type_into(p, "state", "");
             type_into(p, "name", "");
             type_into(p, "email", "");
         },
         "Business Name is required"},
        {set("owner_name", "  "), "Owner Name is required"},
        {set("phone", "( ) -"), "Mobile is required"},
        {set("email", "   "), "Email is required"},
        {[](QWidget* p) { find<QComboBox>(p, "business_type")->setCurrentIndex(-1); }, "Business Type is required"},
        {set("address", ""), "Business Address is required"},
        {set("city", ""), "City is required"},
        {[](QWidget* p) {
             // With both entries empty the state is reported, which fixes its place ahead of the
             // pincode. The next row then empties the pincode alone.
             type_into(p, "state", "");
             type_into(p, "pincode", "");
         },
         "State is required"},
        {set("pincode", ""), "Pincode is required"},
        {[](QWidget* p) {
             // Both names are one letter long, and the business name is the one reported.
             type_into(p, "name", "A");
             type_into(p, "owner_name", "B");
         },
         "Business Name is too short."},
        {set("owner_name", " B "), "Owner Name is too short."},
        {set("phone", "98450 1234"), "Mobile must be 10 digits."},
        {set("email", "asha@@acme.in"), "Email format is invalid."},
        {set("email", "asha@acme"), "Email format is invalid."},
        {set("email", "asha rao@acme.in"), "Email format is invalid."},
        {set("email", "asha\u00A0rao@acme.in"), "Email format is invalid."},  // a no-break space
        {set("pincode", "56001"), "Pincode must be 6 digits."},
        {set("pincode", "56000A"), "Pincode must be 6 digits."},
        // The GSTIN's check character, length, state code and PAN.
        {set("gstin", "29AAGCM5432Q1ZX"),
         "The last character of this GSTIN should be T by the GSTIN check rule; look for a typing mistake."},
        {set("gstin", "29AAGCM5432Q1Z"), "A GSTIN has 15 characters; this one has 14."},
        {set("gstin", "40AAGCM5432Q1ZT"), "A GSTIN starts with a state code, and 40 is not one."},
        {set("gstin", "29AAGC15432Q1ZT"),
         "Characters 3 to 12 of a GSTIN are the PAN (five letters, four digits, one letter), and AAGC15432Q is not."},
    };
    // One page serves the whole table, so a refused save must leave it usable for the next case.
    // fill_valid puts it back in order at the start of each round.
    BusinessForm* page = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fill_valid(page);
        c.change(page);
        // Cleared just before the click, so the count of one covers this save alone and shows that
        // checking stops at the first problem.
        rec_->boxes.clear();
        click(page, "save_business");
        ASSERT_EQ(rec_->boxes.size(), 1u);
        EXPECT_EQ(rec_->boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(rec_->boxes[0].title, "Validation Error");
        EXPECT_EQ(rec_->boxes[0].message, c.message);
        EXPECT_EQ(count_rows("businesses"), 0);
    }
    EXPECT_EQ(nav_->registered, 0);
}

TEST_F(BusinessFormTest, FirstSaveNormalisesRegistersAndCreatesTheFinancialYear) {
    BusinessForm* page = open();
    EXPECT_EQ(find<QLabel>(page, "card_title")->text(), "Add Business");
    EXPECT_EQ(find<QPushButton>(page, "save_business")->text(), "Save Business");
    fill_valid(page);
    // These entries replace the tidy ones from fill_valid. The phone has twelve digits with the
    // country code and is stored as the last ten. The email is trimmed and put in lower case, and
    // the GSTIN is put in capitals.
    type_into(page, "phone", "+91 98450 12345");
    type_into(page, "email", "  Asha@Acme.IN ");
    type_into(page, "gstin", "29aagcm5432q1zt");
    // The description is a multi-line editor, which type_into cannot find because it looks for a
    // QLineEdit, so the keys are sent to the widget directly.
    QTest::keyClicks(find<QPlainTextEdit>(page, "description"), "Wholesale spices and tea");
    click(page, "save_business");

    ASSERT_EQ(rec_->boxes.size(), 1u);
    EXPECT_EQ(rec_->boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(rec_->boxes[0].title, "Success");
    EXPECT_EQ(rec_->boxes[0].message, "Business saved successfully");
    EXPECT_EQ(nav_->registered, 1);

    const db::Rows rows = db::fetch_businesses();
    ASSERT_EQ(rows.size(), 1u);
    const db::Row& b = rows[0];
    EXPECT_EQ(b[db::business_col::NAME].to_text(), "Acme Traders");
    EXPECT_EQ(b[db::business_col::PHONE].to_text(), "9845012345");
    EXPECT_EQ(b[db::business_col::EMAIL].to_text(), "asha@acme.in");
    EXPECT_EQ(b[db::business_col::WEBSITE].to_text(), "");
    EXPECT_EQ(b[db::business_col::GSTIN].to_text(), "29AAGCM5432Q1ZT");  // stored trimmed, in capitals
    EXPECT_EQ(b[db::business_col::STATE_CODE].to_text(), "29");          // the GSTIN's state
    EXPECT_EQ(b[db::business_col::BUSINESS_TYPE].to_text(), "Retail");
    EXPECT_EQ(b[db::business_col::DESCRIPTION].to_text(), "Wholesale spices and tea");
    // The form was given none of these five values. They are what a first registration starts
    // with: the Classic template, 80mm paper and a financial year that begins on 1 April.
    EXPECT_EQ(b[db::business_col::INVOICE_TEMPLATE].to_text(), "Classic");
    EXPECT_EQ(b[db::business_col::THERMAL_PAPER_MM].to_text(), "80mm");
    EXPECT_EQ(b[db::business_col::FY_START_MONTH].to_int(), 4);
    EXPECT_EQ(b[db::business_col::FY_START_DAY].to_int(), 1);
    EXPECT_EQ(b[db::business_col::OWNER_NAME].to_text(), "Asha Rao");

    // Registration on 31 March 2026 creates the year that is about to end, from 1 April 2025 to 31
    // March 2026.
    const db::Rows years = db::fetch_financial_years(b[db::business_col::ID].to_int());
    ASSERT_EQ(years.size(), 1u);
    EXPECT_EQ(years[0][db::financial_year_col::LABEL].to_text(), "2025-26");
    EXPECT_EQ(years[0][db::financial_year_col::START_DATE].to_text(), "2025-04-01");
    EXPECT_EQ(years[0][db::financial_year_col::END_DATE].to_text(), "2026-03-31");

    // The page reloads into editing the stored business.
    EXPECT_EQ(page->business_id(), b[db::business_col::ID].to_int());
    EXPECT_EQ(find<QLabel>(page, "card_title")->text(), "Edit Business");
    EXPECT_EQ(find<QPushButton>(page, "save_business")->text(), "Update Business");
    EXPECT_EQ(find<QLineEdit>(page, "phone")->text(), "9845012345");
    EXPECT_EQ(find<QComboBox>(page, "business_type")->currentText(), "Retail");
}

TEST_F(BusinessFormTest, FirstYearFollowsTheDayOfRegistration) {
    BusinessForm* page = open();
    // The page was opened under 31 March and the date moves on before the save. The expected
    // 2026-27 therefore shows that the year is worked out at the moment of saving and not when the
    // page opens.
    ui::set_today(QDate(2026, 4, 1));
    fill_valid(page);
    click(page, "save_business");
    const db::Rows years = db::fetch_financial_years(db::fetch_businesses()[0][db::business_col::ID].to_int());
    ASSERT_EQ(years.size(), 1u);
    EXPECT_EQ(years[0][db::financial_year_col::LABEL].to_text(), "2026-27");
    EXPECT_EQ(years[0][db::financial_year_col::START_DATE].to_text(), "2026-04-01");
}

TEST_F(BusinessFormTest, ShortMobileIsRefusedAfterNormalisation) {
    BusinessForm* page = open();
    fill_valid(page);
    // The digits are 9198450, seven in all. The leading 91 stays because there are not ten digits
    // behind it to make a mobile number, so the entry is refused as too short.
    type_into(page, "phone", "+91 98450");
    click(page, "save_business");
    EXPECT_EQ(last_message(), "Mobile must be 10 digits.");
    EXPECT_EQ(find<QLineEdit>(page, "phone")->text(), "9198450");  // the normalised text is written back
}

TEST_F(BusinessFormTest, EditingKeepsHiddenValuesAndClearsTheWebsite) {
    // The tax rate, template, paper width and start of year are given values that differ from a
    // new business's defaults. If an update rebuilt the row from the form alone, the checks after
    // the save would find those defaults instead.
    const auto id = seed_business({.name = "Acme Traders",
                                   .address = "12 MG Road",
                                   .phone = "9845012345",
                                   .email = "asha@acme.in",
                                   .website = "acme.in",
                                   .tax_rate = 5.5,
                                   .business_type = "Wholesale",
                                   .pincode = "560001",
                                   .city = "Bengaluru",
                                   .state = "Karnataka",
                                   .description = "Spices",
                                   .invoice_template = "Modern",
                                   .thermal_paper_mm = "58mm",
                                   .owner_name = "Asha Rao",
                                   .fy_start_month = 7,
                                   .fy_start_day = 15});
    BusinessForm* page = open();
    EXPECT_EQ(page->business_id(), id);
    EXPECT_EQ(find<QLineEdit>(page, "owner_name")->text(), "Asha Rao");
    EXPECT_EQ(find<QComboBox>(page, "business_type")->currentText(), "Wholesale");
    EXPECT_EQ(find<QPlainTextEdit>(page, "description")->toPlainText(), "Spices");
    type_into(page, "city", "Mysuru");
    click(page, "save_business");

    ASSERT_EQ(rec_->boxes.size(), 1u);
    EXPECT_EQ(rec_->boxes[0].message, "Business updated successfully");
    const db::Rows rows = db::fetch_businesses();
    ASSERT_EQ(rows.size(), 1u);
    const db::Row& b = rows[0];
    EXPECT_EQ(b[db::business_col::CITY].to_text(), "Mysuru");
    EXPECT_EQ(b[db::business_col::WEBSITE].to_text(), "");
    EXPECT_DOUBLE_EQ(b[db::business_col::TAX_RATE].to_double(), 5.5);
    EXPECT_EQ(b[db::business_col::INVOICE_TEMPLATE].to_text(), "Modern");
    EXPECT_EQ(b[db::business_col::THERMAL_PAPER_MM].to_text(), "58mm");
    EXPECT_EQ(b[db::business_col::FY_START_MONTH].to_int(), 7);
    EXPECT_EQ(b[db::business_col::FY_START_DAY].to_int(), 15);
    EXPECT_EQ(count_rows("financial_years"), 0);  // only a first registration adds a year
    // Updating an existing business notifies the main window as well, not just the first
    // registration.
    EXPECT_EQ(nav_->registered, 1);
}

TEST_F(BusinessFormTest, OpeningShowsTheStoredLogoOrSaysItCannotBeShown) {
    // The preview is scaled to a width of 160 with the proportions kept: 100 × 160 / 300 is 53.3,
    // which gives the 160 by 53 expected below.
    const std::string logo = make_image(pictures.path(), "stored.png", 300, 100, "PNG");
    const auto id = seed_business({.name = "Acme Traders",
                                   .address = "12 MG Road",
                                   .phone = "9845012345",
                                   .email = "asha@acme.in",
                                   .logo_path = logo,
                                   .business_type = "Retail",
                                   .pincode = "560001",
                                   .city = "Bengaluru",
                                   .state = "Karnataka",
                                   .owner_name = "Asha Rao"});
    {
        BusinessForm* page = open();
        EXPECT_EQ(find<QLineEdit>(page, "logo_path")->text().toStdString(), logo);
        const QLabel* preview = find<QLabel>(page, "logo_preview");
        EXPECT_EQ(preview->pixmap().size(), QSize(160, 53));
        EXPECT_EQ(preview->text(), "");
        // The page is removed before the file is, so the second open() builds a new one that has
        // to read the logo from disk again.
        delete page;
    }
    // The stored file has gone: the page still opens and says so.
    std::filesystem::remove(logo);
    BusinessForm* page = open();
    EXPECT_EQ(page->business_id(), id);
    EXPECT_EQ(find<QLabel>(page, "logo_preview")->text(), "Unable to preview logo");
    // Saving keeps the path as the entry holds it.
    click(page, "save_business");
    EXPECT_EQ(rec_->boxes.back().message, "Business updated successfully");
    EXPECT_EQ(db::fetch_businesses()[0][db::business_col::LOGO_PATH].to_text(), logo);
}

TEST_F(BusinessFormTest, LogoIsShrunkIntoTheAssetsFolder) {
    // Each row holds the source, the size of the stored copy and the size of the preview. The
    // figures fit a limit of 320 by 160 for the copy and 160 by 80 for the preview. The 1000 by
    // 1000 square is held back by its height, and 1280 by 320 by its width. The 100 by 50 image is
    // within both limits and is not enlarged.
    const std::vector<std::tuple<std::string, int, int, int, int>> cases = {
        {make_image(pictures.path(), "square.png", 1000, 1000, "PNG"), 160, 160, 80, 80},
        {make_image(pictures.path(), "small.jpg", 100, 50, "JPG"), 100, 50, 100, 50},
        {make_image(pictures.path(), "wide.jpeg", 1280, 320, "JPG"), 320, 80, 160, 40},
    };
    BusinessForm* page = open();
    // The copy has one fixed name whatever the source was called, so each choice replaces the
    // previous logo, and a JPEG source ends up under this PNG name too.
    const QString dest = QString::fromStdString((app_data_.app_dir() / "assets" / "logo.png").string());
    for (const auto& [src, w, h, pw, ph] : cases) {
        SCOPED_TRACE(src);
        files->answers.push_back(QString::fromStdString(src));
        click(page, "browse_logo");
        EXPECT_EQ(files->requests.back().filter, "Images (*.png *.jpg *.jpeg)");
        EXPECT_EQ(find<QLineEdit>(page, "logo_path")->text(), dest);
        const QImage stored(dest);
        EXPECT_EQ(stored.size(), QSize(w, h));
        const QLabel* preview = find<QLabel>(page, "logo_preview");
        EXPECT_EQ(preview->pixmap().size(), QSize(pw, ph));
    }
    // Saved with the form: the business keeps the copy's path.
    fill_valid(page);
    click(page, "save_business");
    EXPECT_EQ(db::fetch_businesses()[0][db::business_col::LOGO_PATH].to_text(), dest.toStdString());
}

TEST_F(BusinessFormTest, UnreadableLogoIsUsedInPlaceAndNotPreviewed) {
    // The name passes the dialog's image filter, but the content cannot be decoded. It shows that
    // the content decides, not the extension.
    const auto bad = pictures.path() / "notes.png";
    QFile f(QString::fromStdString(bad.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    BusinessForm* page = open();
    // Calls the page's own method and skips the dialog. The entry takes the original path, and no
    // file may appear in the assets folder.
    page->choose_logo(QString::fromStdString(bad.string()));
    EXPECT_EQ(find<QLineEdit>(page, "logo_path")->text().toStdString(), bad.string());
    EXPECT_EQ(find<QLabel>(page, "logo_preview")->text(), "Unable to preview logo");
    EXPECT_FALSE(std::filesystem::exists(app_data_.app_dir() / "assets" / "logo.png"));
}

TEST_F(BusinessFormTest, SignatureIsShrunkOrCopiedOrUsedInPlace) {
    BusinessForm* page = open();
    const auto dest = app_data_.app_dir() / "assets" / "signature.png";
    auto* entry = find<QLineEdit>(page, "signature_path");

    files->answers.push_back(QString::fromStdString(make_image(pictures.path(), "sig.png", 1000, 1000, "PNG")));
    click(page, "browse_signature");
    EXPECT_EQ(entry->text().toStdString(), dest.string());
    EXPECT_EQ(QImage(QString::fromStdString(dest.string())).size(), QSize(160, 160));

    // Not decodable: copied unchanged, keeping its modification time.
    const auto odd = pictures.path() / "sig.bmpx";
    {
        // The text is flushed before the time is set, because a write left for closing would move
        // the modification time again. The block then closes the file before the page copies it.
        QFile f(QString::fromStdString(odd.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("raw signature bytes");
        f.flush();
        f.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30)), QFileDevice::FileModificationTime);
    }
    // The copy replaces the shrunken image from the step before, so reading these bytes back shows
    // that the fixed name was overwritten. A signature that cannot be decoded is still copied,
    // unlike a logo.
    page->choose_signature(QString::fromStdString(odd.string()));
    EXPECT_EQ(entry->text().toStdString(), dest.string());
    QFile copied(QString::fromStdString(dest.string()));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("raw signature bytes"));
    EXPECT_EQ(QFileInfo(copied).lastModified(), QDateTime(QDate(2024, 5, 1), QTime(9, 30)));

    // Neither readable nor copyable: the path as chosen.
    const auto missing = (pictures.path() / "gone.png").string();
    // The earlier signature.png is still in the assets folder at this point. The entry must show
    // the path just chosen and not fall back to that older copy.
    page->choose_signature(QString::fromStdString(missing));
    EXPECT_EQ(entry->text().toStdString(), missing);
}

TEST_F(BusinessFormTest, DroppingAnImageOnTheLogoEntryTakesItAsTheLogo) {
    BusinessForm* page = open();
    auto* entry = find<QLineEdit>(page, "logo_path");
    const QString dest = QString::fromStdString((app_data_.app_dir() / "assets" / "logo.png").string());
    // Both the folder and the file have a space in their names, which a URL encodes as %20 and the
    // text form protects with braces, so each drop has to undo its own form.
    const auto folder = pictures.path() / "my pictures";
    std::filesystem::create_directories(folder);
    const QString src = QString::fromStdString(make_image(folder, "shop logo.png", 640, 640, "PNG"));

    // Sends the two events a real drag would bring. Qt offers a drop only to a widget that
    // accepted the drag when it entered, so both must be accepted. The events borrow the data,
    // which therefore has to outlive the call.
    auto drop = [&](QMimeData* mime) {
        const QPoint at = entry->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(entry, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(entry, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
    };
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(src)});
    drop(&urls);
    EXPECT_EQ(entry->text(), dest);
    EXPECT_EQ(QImage(dest).size(), QSize(160, 160));

    // The copy from the first drop is removed, so the file found at the end must have been made by
    // the second one.
    QFile::remove(dest);
    QMimeData text;
    text.setText("{" + src + "} ");
    drop(&text);
    EXPECT_EQ(entry->text(), dest);
    EXPECT_TRUE(QFile::exists(dest));
}

TEST(DroppedFilePath, UrlsAndBracedText) {
    // Covers each form a drop can take. Local URLs and file: text are decoded, so %20 becomes a
    // space. Braces and outer spaces are removed, and of several lines the first is used. A web
    // address or an empty drop gives an empty string, which tells the caller that there is no
    // local file to take.
    const std::vector<std::pair<std::function<void(QMimeData&)>, QString>> cases = {
        {[](QMimeData& m) { m.setUrls({QUrl::fromLocalFile("/tmp/a b/logo.png")}); }, "/tmp/a b/logo.png"},
        {[](QMimeData& m) { m.setText("{/tmp/a b/logo.png}"); }, "/tmp/a b/logo.png"},
        {[](QMimeData& m) { m.setText("  /tmp/logo.png  "); }, "/tmp/logo.png"},
        {[](QMimeData& m) { m.setText("file:///tmp/x%20y.png"); }, "/tmp/x y.png"},
        {[](QMimeData& m) { m.setText("/tmp/one.png\n/tmp/two.png"); }, "/tmp/one.png"},
        {[](QMimeData& m) { m.setUrls({QUrl("https://example.com/logo.png")}); }, ""},
        {[](QMimeData&) {}, ""},
    };
    for (const auto& [fill, want] : cases) {
        // A new object for each case, so that URLs or text from one case cannot answer for the
        // next.
        QMimeData m;
        fill(m);
        EXPECT_EQ(ui::dropped_file_path(&m), want);
    }
    EXPECT_EQ(ui::dropped_file_path(nullptr), "");
}

// The GST state comes from the GSTIN's first two digits; without a GSTIN it is chosen from
// the list (a State typed as a listed name chooses it) and stored with the business.
TEST_F(BusinessFormTest, GstStateFollowsTheGstinOrIsChosenFromTheList) {
    BusinessForm* page = open();
    auto* state = find<QComboBox>(page, "state_code");
    fill_valid(page);  // a Karnataka GSTIN
    // The list is locked while a GSTIN is present, since its first two digits already settle the
    // state.
    EXPECT_FALSE(state->isEnabled());
    EXPECT_EQ(state->currentText(), "Karnataka (29)");
    // Nothing is saved here: the list follows the GSTIN as it is typed, from 29 to 27.
    type_into(page, "gstin", "27AAPFU0939F1ZV");
    EXPECT_EQ(state->currentText(), "Maharashtra (27)");

    type_into(page, "gstin", "");
    EXPECT_TRUE(state->isEnabled());
    // With the GSTIN empty, a state name that matches an entry selects it, so Tamil Nadu brings up
    // code 33.
    type_into(page, "state", "Tamil Nadu");
    EXPECT_EQ(state->currentText(), "Tamil Nadu (33)");
    // The list is changed last and now disagrees with the State entry, which still says Tamil
    // Nadu. The stored code must be 30, so the list decides and the typed name does not override
    // it when saving.
    choose(page, "state_code", "Goa (30)");
    click(page, "save_business");
    ASSERT_EQ(last_message(), "Business saved successfully");
    const auto b = db::fetch_businesses().at(0);
    EXPECT_EQ(b[db::business_col::STATE_CODE].to_text(), "30");
    EXPECT_EQ(b[db::business_col::GSTIN].to_text(), "");
    // Opened again, the chosen state is shown.
    EXPECT_EQ(find<QComboBox>(page, "state_code")->currentText(), "Goa (30)");
}
