// The page setup of invoice PDFs: the style sheets for the roll, the half sheet and A4 with
// the monochrome rules, and real invoices through Chromium: half-page Classic on A5 landscape,
// Thermal on one roll page of its width however many lines, the WhatsApp PDF on the same paper.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "db/db.h"
#include "db/invoices.h"
#include "db/masters.h"
#include "db/money.h"
#include "support/seed.h"
#include "support/test_env.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/documents/page_setup.h"
#include "utils/documents/whatsapp.h"
#include "utils/preferences.h"

namespace {

namespace fs = std::filesystem;

// PDF lengths are in points, 72 to the inch, and an inch is 25.4 mm. A width of about 595 points
// divided by this factor of roughly 2.835 gives 210 mm.
constexpr double PT_PER_MM = 72.0 / 25.4;

// What the Poppler tools report about one PDF. A value that is not found in their output stays
// zero or empty, so a file that cannot be read fails the page count and size checks instead of
// passing by accident.
struct Pdf {
    int pages = 0;
    double w_mm = 0, h_mm = 0;
    std::string text;
};

// Runs a program without a shell, so paths with spaces need no quoting, and returns its standard
// output. A program that does not start or finish within 30 seconds fails the test by name, but
// the caller still gets whatever text was read. The exit code is not looked at.
std::string run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

// Asks pdfinfo for the page count and size, and pdftotext for the text, where "-" sends the text
// to standard output. The size comes from the one "Page size" line, so it describes the first
// page; tests that need the size of the whole document check the page count too.
Pdf read_pdf(const fs::path& path) {
    const QString info = QString::fromStdString(run("/usr/bin/pdfinfo", {QString::fromStdString(path.string())}));
    Pdf pdf;
    pdf.pages = QRegularExpression(R"(Pages:\s+(\d+))").match(info).captured(1).toInt();
    // The two captures are width and height in points. If the pattern does not match, they are
    // empty and convert to 0, which no size check accepts.
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
    pdf.w_mm = size.captured(1).toDouble() / PT_PER_MM;
    pdf.h_mm = size.captured(2).toDouble() / PT_PER_MM;
    pdf.text = run("/usr/bin/pdftotext", {QString::fromStdString(path.string()), "-"});
    return pdf;
}

// A shop invoice with a logo, a bank account printing its details and UPI QR code, and as many
// lines as asked.
class InvoicePdfTest : public test_support::DbTest {
protected:
    // Creates the business, its bank account and one paid invoice, and returns the invoice id.
    // Template and roll width are passed to the business, not to the invoice, so that is where the
    // document code finds them later.
    std::int64_t invoice(int lines, const std::string& tpl, const std::string& thermal = "80mm") {
        const fs::path logo = dir_.path() / "logo.png";
        QImage img(300, 120, QImage::Format_ARGB32);
        img.fill(QColor("#0f766e"));
        // A real image file is written before the business refers to it, so the logo path leads to
        // something that can be drawn.
        EXPECT_TRUE(img.save(QString::fromStdString(logo.string())));
        const std::int64_t business = test_support::seed_business({.name = "Sri Lakshmi General Stores",
                                                                   .address = "12, Temple Street\nMysuru 570001",
                                                                   .phone = "+91 99000 11223",
                                                                   .logo_path = logo.string(),
                                                                   .gstin = "29AAKFS5678L1Z2",
                                                                   .pincode = "570001",
                                                                   .city = "Mysuru",
                                                                   .state = "Karnataka",
                                                                   .invoice_template = tpl,
                                                                   .thermal_paper_mm = thermal});
        // The id returned here goes into the invoice header below. That link is what brings the
        // bank details into the document, and the roll test looks for this IFSC code in the
        // printed text.
        const std::int64_t bank = db::add_bank_account(business, "Sri Lakshmi General Stores", "1234567890",
                                                       "SBIN0040001", "srilakshmi@sbi", "State Bank of India", 0, true,
                                                       true, true);
        db::Connection c = db::get_connection();
        // The header, new products and lines are written in one transaction on one connection, so
        // the product lookup in the loop also sees rows that are not committed yet. The commit
        // must come after the last line and before the id is used to build a document.
        db::Transaction t(c);
        const std::int64_t id =
            db::create_invoice_header(c, business, "Kavya Hegde", "4th Cross, Saraswathipuram", "2025-03-01 10:42",
                                      "PAID", std::string("Online"), bank, std::nullopt, 1);
        for (int i = 1; i <= lines; ++i) {
            // Product names are unique per business: a later invoice reuses the line's product.
            const std::string name = "Toor Dal 1 kg pack no. " + std::to_string(i);
            const auto known =
                c.query_one("SELECT id FROM products_services WHERE business_id = ? AND name = ?", {business, name});
            const auto p = known ? (*known)[0].to_int()
                                 : db::add_product(c, business, name, "", 0, 140 + i, std::nullopt, 5, "PRODUCT",
                                                   std::to_string(1000 + i));
            db::add_invoice_item(c, id, p, 1 + i % 3, 140 + i, i % 4 == 0 ? 5 : 0);
        }
        t.commit();
        return id;
    }
    // Builds the document afresh, so preferences changed since the last call take effect, then
    // writes and reads back the PDF. A second call with the same name replaces the earlier file,
    // so a test that wants both must pass another name.
    Pdf convert(std::int64_t id, const std::string& name = "invoice.pdf") {
        const fs::path out = dir_.path() / name;
        utils::write_invoice_pdf(utils::build_invoice_document(id), out.string());
        return read_pdf(out);
    }
    test_support::TempDir dir_;
};

}  // namespace

// Compares whole style sheets character by character, so a changed margin, space or line break in
// the setup has to be changed here as well.
TEST(PageSetupCss, RollHalfSheetAndA4) {
    const std::string body_rules = "body { margin: 0 !important; padding: 0 !important; }\n";
    const std::string a4 = "@page { size: 210mm 297mm; margin: 10mm; }\n" + body_rules +
                           ".invoice-page { width: 100% !important; max-width: none !important; margin: 0 !important; "
                           "padding: 10mm !important; }\n";
    // Half-page printing differs from A4 in three places: the sheet, the 6 mm margin and padding
    // instead of 10 mm, and a zoom of 0.8 that shrinks the content to fit the smaller sheet.
    const std::string a5 = "@page { size: A5 landscape; margin: 6mm; }\n" + body_rules +
                           ".invoice-page { width: 100% !important; max-width: none !important; margin: 0 !important; "
                           "padding: 6mm !important; }\n"
                           "html { zoom: 0.8; }\n";
    struct Case {
        std::string tpl, thermal;
        bool half;
        std::string css;
    };
    // The Thermal template decides first: with 58mm and half-page on it still gets the roll. For
    // the other templates the half-page flag chooses between A5 and A4 and the roll width has no
    // effect, as the Classic row with 58mm shows; an empty width is accepted there too.
    const Case cases[] = {
        {"Thermal", "80mm", false, "@page { size: 80mm auto; margin: 2mm; }\n"},
        {"Thermal", "58mm", true, "@page { size: 58mm auto; margin: 2mm; }\n"},
        {"Classic", "58mm", true, a5},
        {"Green Grid", "80mm", true, a5},
        {"Classic", "80mm", false, a4},
        {"Compact", "", false, a4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tpl + " " + c.thermal + (c.half ? " half" : ""));
        EXPECT_EQ(utils::invoice_page_css(c.tpl, c.thermal, c.half, false), c.css);
        // Black and white: the same setup, then the monochrome rules.
        EXPECT_EQ(utils::invoice_page_css(c.tpl, c.thermal, c.half, true), c.css + utils::black_and_white_css());
    }
    // Each setup chooses its paper.
    EXPECT_TRUE(utils::page_size_from_css(utils::invoice_page_css("Thermal", "58mm", false, true))->roll());
    EXPECT_EQ(utils::page_size_from_css(utils::invoice_page_css("Classic", "", true, true))->format, "A5");
    EXPECT_EQ(utils::page_size_from_css(utils::invoice_page_css("Classic", "", false, true))->height, "297mm");
}

// Searches for fragments instead of comparing the whole sheet, so further rules may be added. Two
// of the fragments stop before the closing brace on purpose, because those rules go on with more
// properties.
TEST(PageSetupCss, MonochromeRules) {
    const std::string bw = utils::black_and_white_css();
    for (const char* rule : {"html, body, .invoice-page { background: #ffffff !important; }",
                             "* { color: #000000 !important; background: #ffffff !important; border-color: #000000 !important; box-shadow: none !important;",
                             "table, th, td { border-color: #000000 !important; }",
                             "th, .status, .section-title, .grid-title { background: #ffffff !important; color: #000000 !important; border: 1px solid #000000 !important; }",
                             "img, svg { filter: grayscale(100%) !important;"})
        EXPECT_NE(bw.find(rule), std::string::npos) << rule;
}

// A bare number gets its unit, and spaces and upper case are dropped, so " 76 MM " becomes 76mm.
// Empty text, text without a number and a width of zero fall back to 80mm, since a roll needs a
// positive width.
TEST(PageSetupCss, RollWidthOfThePaperSetting) {
    const std::pair<std::string, std::string> cases[] = {
        {"58mm", "58mm"}, {"80mm", "80mm"}, {"58", "58mm"}, {" 76 MM ", "76mm"}, {"", "80mm"}, {"wide", "80mm"}, {"0mm", "80mm"},
    };
    for (const auto& [setting, width] : cases) EXPECT_EQ(utils::thermal_roll_width(setting), width) << setting;
}

TEST_F(InvoicePdfTest, SetupFollowsThePreferences) {
    const std::int64_t id = invoice(2, "Modern");
    // Must run before the preferences are changed: it checks the defaults, with half-page printing
    // and black and white both off.
    EXPECT_EQ(utils::build_invoice_document(id).page_css, utils::invoice_page_css("Modern", "80mm", false, false));
    utils::set_half_page_print(true);
    utils::set_bw_mode(true);
    // The document is built again because the preferences are read while it is being built; one
    // made earlier would keep its old setup.
    const utils::InvoiceDocument doc = utils::build_invoice_document(id);
    EXPECT_EQ(doc.template_name, "Modern");
    EXPECT_EQ(doc.page_css, utils::invoice_page_css("Modern", "80mm", true, true));
    // The monochrome filter has to be in the HTML itself and not just in the separate page style
    // sheet.
    EXPECT_NE(doc.html.find("grayscale"), std::string::npos);
}

// Follows one invoice through both ways of making its PDF, and then through a change of
// preference.
TEST_F(InvoicePdfTest, HalfPageClassicIsOneA5LandscapeSheet) {
    utils::set_half_page_print(true);
    const std::int64_t id = invoice(4, "Classic");
    const Pdf pdf = convert(id);
    EXPECT_EQ(pdf.pages, 1);
    // The longer side comes first because the sheet is landscape. The tolerance of half a
    // millimetre absorbs rounding to points: 420 points, for example, are 148.17 mm.
    EXPECT_NEAR(pdf.w_mm, 210, 0.5);
    EXPECT_NEAR(pdf.h_mm, 148, 0.5);
    // The WhatsApp PDF comes out on the same paper.
    const auto [path, tpl] = utils::whatsapp::build_invoice_pdf(id);
    EXPECT_EQ(tpl, "Classic");
    const Pdf sent = read_pdf(path);
    EXPECT_EQ(sent.pages, 1);
    EXPECT_NEAR(sent.w_mm, 210, 0.5);
    EXPECT_NEAR(sent.h_mm, 148, 0.5);
    // The PDF for WhatsApp is handed over as a file that the caller has to delete, so the test
    // removes it once it has been read.
    fs::remove(path);

    // The same invoice is converted again with only the preference changed, which proves that the
    // paper is chosen at conversion time and not stored with the invoice.
    utils::set_half_page_print(false);
    const Pdf a4 = convert(id, "a4.pdf");
    EXPECT_NEAR(a4.w_mm, 210, 0.5);
    EXPECT_NEAR(a4.h_mm, 297, 0.5);
}

// Prints invoices of 1, 12 and 60 lines on both roll widths. The page has to grow with the
// content, and a page break or a fixed height would show as a second page or an unchanged height.
TEST_F(InvoicePdfTest, ThermalIsOneRollPageHoweverManyLines) {
    // Half-page printing and black-and-white mode change nothing about the roll.
    utils::set_half_page_print(true);
    for (const auto& [roll, mm] : {std::pair{"80mm", 80.0}, std::pair{"58mm", 58.0}}) {
        // Starts again for each roll, because a one-line invoice on 58 mm must not be compared
        // with the 60 lines that came before it on 80 mm.
        double previous_height = 0;
        for (const int lines : {1, 12, 60}) {
            SCOPED_TRACE(std::string(roll) + ", " + std::to_string(lines) + " lines");
            // Black and white is on for the 12-line invoice and off for its neighbours, so the
            // height comparison also spans a change of mode.
            utils::set_bw_mode(lines == 12);
            const std::int64_t id = invoice(lines, "Thermal", roll);
            const Pdf pdf = convert(id);
            EXPECT_EQ(pdf.pages, 1);
            EXPECT_NEAR(pdf.w_mm, mm, 0.5);
            // For the first invoice this only asks for a height above zero. After that, 12 lines
            // must be taller than 1, and 60 taller than 12.
            EXPECT_GT(pdf.h_mm, previous_height);
            previous_height = pdf.h_mm;
            // Everything from the first line to the last is on the page, bank details and all.
            EXPECT_NE(pdf.text.find("Toor Dal 1 kg pack no. " + std::to_string(lines)), std::string::npos);
            EXPECT_NE(pdf.text.find("SBIN0040001"), std::string::npos);
            EXPECT_NE(pdf.text.find("Thank you! Visit again."), std::string::npos);
            EXPECT_NE(pdf.text.find("Invoice generated using Quillmar"), std::string::npos);
        }
    }
}
