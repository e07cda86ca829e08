// The packaged invoice templates: names, files, placeholders and style classes.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <fstream>
#include <regex>
#include <sstream>

#include "db/db.h"
#include "support/seed.h"
#include "support/test_env.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/documents/invoice_utils.h"
#include "utils/documents/page_setup.h"

namespace {

namespace fs = std::filesystem;

std::string read_template(const std::string& file) {
    const auto path = test_support::test_data("../../resources/templates") / file;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* const PLACEHOLDERS[] = {
    "invoice_number", "invoice_date", "invoice_time", "due_date", "status", "business_name",
    "business_address", "business_phone", "state", "gstin", "gstin_block", "customer_name",
    "customer_address", "shipping_address", "currency_symbol", "subtotal", "gst_total",
    "grand_total", "discount_total", "discount_row", "tax_rows_block", "tax_rate", "tax_amount",
    "items_rows", "items_rows_green", "items_rows_thermal", "logo_block", "logo_path",
    "signature_image", "signature_path", "signature_max_width", "signature_max_height",
    "bank_details_block", "upi_qr_block", "upi_id", "print_upi_qr", "green_grid_color",
    "thermal_width", "thermal_margin", "thermal_height", "branding_footer", "force_bw"};

const char* const STYLE_CLASSES[] = {"invoice-page", "right", "nowrap", "status", "section-title",
                                     "grid-title", "signature-img", "upi-qr", "upi-text",
                                     "bank-section", "bank-box"};

}  // namespace

TEST(InvoiceTemplates, NamesInOrder) {
    EXPECT_EQ(utils::get_invoice_template_names(),
              (std::vector<std::string>{"Classic", "Modern", "Compact", "Green Grid", "Thermal"}));
}

TEST(InvoiceTemplates, FileNamesAndClassicForUnknownNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Classic", "invoice_template.html"},         {"Modern", "invoice_template_modern.html"},
        {"Compact", "invoice_template_compact.html"}, {"Green Grid", "invoice_template_green.html"},
        {"Thermal", "invoice_template_thermal.html"}, {"Fancy", "invoice_template.html"},
        {"", "invoice_template.html"},                {"classic", "invoice_template.html"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(utils::invoice_template_file_name(name), file) << name;
}

TEST(InvoiceTemplates, EveryTemplateCarriesEveryPlaceholderAndClass) {
    for (const auto& name : utils::get_invoice_template_names()) {
        SCOPED_TRACE(name);
        const std::string html = read_template(utils::invoice_template_file_name(name));
        ASSERT_FALSE(html.empty());
        EXPECT_NE(html.find("</head>"), std::string::npos);
        EXPECT_TRUE(std::regex_search(html, std::regex(R"(@page\s*\{[^}]*size\s*:)")));
        // Self-contained: nothing fetched from the network.
        EXPECT_EQ(html.find("http://"), std::string::npos);
        EXPECT_EQ(html.find("https://"), std::string::npos);
        // The default symbol "Rs." already ends in a full stop.
        EXPECT_EQ(html.find("{{currency_symbol}}."), std::string::npos);
        for (const char* key : PLACEHOLDERS)
            EXPECT_NE(html.find(std::string("{{") + key + "}}"), std::string::npos) << key;
        for (const char* cls : STYLE_CLASSES)
            EXPECT_TRUE(std::regex_search(html, std::regex(std::string(R"(\.)") + cls + R"((?![\w-]))")))
                << cls;
    }
}

TEST(InvoiceTemplates, ThermalPageFollowsThePaperWidth) {
    const std::string html = read_template("invoice_template_thermal.html");
    EXPECT_TRUE(std::regex_search(
        html, std::regex(R"(@page\s*\{\s*size:\s*\{\{thermal_width\}\}\s+\{\{thermal_height\}\};\s*margin:\s*\{\{thermal_margin\}\})")));
}

namespace {

// A stored shop invoice with everything a document can show: logo, signature, GSTIN, a bank
// account with its UPI QR code and realistic lines of varied length and GST.
class TemplateLayoutTest : public test_support::DbTest {
protected:
    std::int64_t invoice(int lines) {
        const fs::path logo = dir_.path() / "logo.png", sig = dir_.path() / "signature.png";
        QImage logo_img(480, 240, QImage::Format_ARGB32);
        logo_img.fill(QColor("#d97706"));
        EXPECT_TRUE(logo_img.save(QString::fromStdString(logo.string())));
        QImage sig_img(600, 300, QImage::Format_ARGB32);
        sig_img.fill(QColor("#1e3a8a"));
        EXPECT_TRUE(sig_img.save(QString::fromStdString(sig.string())));
        business_ = test_support::seed_business(
            {.name = "Sharma Electricals & Hardware",
             .address = "Shop No. 14, Ground Floor, Laxmi Complex\nMG Road, Near City Bus Stand\nPune 411001",
             .phone = "+91 98220 12345",
             .logo_path = logo.string(),
             .gstin = "27AAPFS1234K1Z5",
             .pincode = "411001",
             .city = "Pune",
             .state = "Maharashtra",
             .signature_path = sig.string()});
        const auto bank = db::add_bank_account(business_, "Sharma Electricals & Hardware", "50200012345678",
                                               "HDFC0001234", "sharmaelec@hdfcbank", "HDFC Bank, FC Road Branch", 0,
                                               true, true, true);
        struct L {
            const char* name;
            const char* code;
            double qty, rate, gst, disc;
        };
        const L all[] = {
            {"Havells 1.5 sq mm FR PVC Insulated Copper Wire (90 m coil, red)", "8544", 2, 1450, 18, 5},
            {"Anchor Roma 6A Switch", "8536", 24, 38.5, 18, 0},
            {"Philips 9W LED Bulb B22", "8539", 10, 95, 12, 10},
            {"Finolex PVC Conduit Pipe 25 mm", "3917", 15.5, 62, 18, 0},
            {"Legrand 4-Module Modular Plate", "8538", 6, 145, 18, 0},
            {"Crompton Ceiling Fan 1200 mm HS Plus", "8414", 2, 2390, 18, 8},
            {"MCB 32A Double Pole (Schneider)", "8536", 3, 585, 18, 0},
            {"Insulation Tape 18 mm x 8 m", "3919", 20, 12, 18, 0},
            {"Electrical Installation Labour", "9954", 1, 1500, 18, 0},
            {"Copper Earthing Rod 1.5 m", "7413", 1, 1899, 18, 0},
            {"Wall Screws 6 x 40 (box of 100)", "7318", 4, 110, 18, 0},
            {"Surge Protector 6-way with 1.5 m cord", "8536", 2, 749, 18, 12.5},
        };
        db::Connection c = db::get_connection();
        db::Transaction t(c);
        const std::int64_t id = db::create_invoice_header(
            c, business_, "Deshpande Constructions Pvt. Ltd.",
            "Plot 22, Sector 7, PCNTDA\nNigdi, Pimpri-Chinchwad 411044\nMaharashtra", "2025-03-01 14:05", "PAID",
            std::string("Online"), bank, std::nullopt, 1);
        for (int i = 0; i < lines; ++i) {
            const L& l = all[i];
            const auto p = db::add_product(c, business_, l.name, "", 0, l.rate, std::nullopt, l.gst, "PRODUCT",
                                           std::string(l.code));
            db::add_invoice_item(c, id, p, l.qty, l.rate, l.disc);
        }
        t.commit();
        return id;
    }
    // The document of the invoice in a template, converted with a page setup; the PDF's pages,
    // page size (points) and text.
    struct Pdf {
        int pages = 0;
        double w = 0, h = 0;
        std::string text;
    };
    Pdf convert(std::int64_t id, const std::string& tpl, const std::string& thermal, const std::string& setup) {
        db::update_business_invoice_template(business_, tpl);
        db::update_business_thermal_paper(business_, thermal);
        const auto [html, used] = utils::build_invoice_html(id);
        EXPECT_EQ(used, tpl);
        const fs::path out = dir_.path() / "doc.pdf";
        utils::html_to_pdf(html, out.string(), setup);
        auto run = [](const QString& program, const QStringList& args) {
            QProcess p;
            p.start(program, args);
            EXPECT_TRUE(p.waitForFinished(30000));
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString info = run("/usr/bin/pdfinfo", {QString::fromStdString(out.string())});
        Pdf pdf;
        pdf.pages = QRegularExpression(R"(Pages:\s+(\d+))").match(info).captured(1).toInt();
        const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
        pdf.w = size.captured(1).toDouble();
        pdf.h = size.captured(2).toDouble();
        pdf.text = run("/usr/bin/pdftotext", {QString::fromStdString(out.string()), "-"}).toStdString();
        return pdf;
    }
    test_support::TempDir dir_;
    std::int64_t business_ = 0;
};

constexpr double PT_PER_MM = 72.0 / 25.4;

// The page setups export, printing and WhatsApp convert with.
const std::string A4_SETUP = utils::invoice_page_css("Classic", "80mm", false, false);
const std::string HALF_PAGE_SETUP = utils::invoice_page_css("Classic", "80mm", true, false);

}  // namespace

TEST_F(TemplateLayoutTest, TwelveLinesFitOneSheetAndTheRollsKeepTheirWidth) {
    const std::int64_t twelve = invoice(12);
    for (const char* tpl : {"Classic", "Modern", "Compact", "Green Grid"}) {
        SCOPED_TRACE(tpl);
        const Pdf pdf = convert(twelve, tpl, "80mm", A4_SETUP);
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_NEAR(pdf.w, 210 * PT_PER_MM, 1.0);
        EXPECT_NEAR(pdf.h, 297 * PT_PER_MM, 1.0);
        EXPECT_NE(pdf.text.find("Rs. 21,079.37"), std::string::npos);
        EXPECT_NE(pdf.text.find("Authorised Signatory"), std::string::npos);
    }
    // The till receipt: one page of the business's roll width, as long as the receipt.
    for (const auto& [roll, mm] : {std::pair{"58mm", 58.0}, std::pair{"80mm", 80.0}}) {
        SCOPED_TRACE(roll);
        const Pdf pdf = convert(twelve, "Thermal", roll, utils::invoice_page_css("Thermal", roll, false, false));
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_NEAR(pdf.w, mm * PT_PER_MM, 1.0);
        EXPECT_GT(pdf.h, 200 * PT_PER_MM);
        EXPECT_NE(pdf.text.find("Rs. 21,079.37"), std::string::npos);
        EXPECT_NE(pdf.text.find("Rs. 1,310.75"), std::string::npos);
    }
}

TEST_F(TemplateLayoutTest, ShortInvoiceFitsOneHalfSheet) {
    const std::int64_t five = invoice(5);
    const Pdf pdf = convert(five, "Classic", "80mm", HALF_PAGE_SETUP);
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_NEAR(pdf.w, 210 * PT_PER_MM, 1.0);
    EXPECT_NEAR(pdf.h, 148 * PT_PER_MM, 1.0);
    EXPECT_NE(pdf.text.find("Rs. 7,459.40"), std::string::npos);
    EXPECT_NE(pdf.text.find("Authorised Signatory"), std::string::npos);
}
