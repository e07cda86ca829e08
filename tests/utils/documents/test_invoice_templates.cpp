// The packaged invoice templates: names, files, placeholders and style classes.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "db/db.h"
#include "support/seed.h"
#include "support/test_env.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/documents/invoice_utils.h"
#include "utils/documents/page_setup.h"
#include "utils/gst_rules.h"

namespace {

namespace fs = std::filesystem;

// Reads the template from the source tree's resources and not through the renderer, so the raw
// placeholders can be examined. A file that cannot be opened is reported with its path and gives
// an empty string.
std::string read_template(const std::string& file) {
    const auto path = test_support::test_data("../../resources/templates") / file;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names without braces, which the test adds. Every template must contain each of them, including
// both tax summaries and settings such as force_bw. A placeholder added to one template and listed
// here therefore has to be added to the other four.
const char* const PLACEHOLDERS[] = {
    "invoice_number", "invoice_date", "invoice_time", "due_date", "status", "business_name",
    "business_address", "business_phone", "state", "gstin", "gstin_block", "customer_name",
    "customer_address", "shipping_address", "currency_symbol", "subtotal", "gst_total",
    "grand_total", "discount_total", "discount_row", "tax_rows_block", "tax_rate", "tax_amount",
    "items_rows", "items_rows_green", "items_rows_thermal", "logo_block", "logo_path",
    "signature_image", "signature_path", "signature_max_width", "signature_max_height",
    "bank_details_block", "upi_qr_block", "upi_id", "print_upi_qr", "green_grid_color",
    "thermal_width", "thermal_margin", "thermal_height", "branding_footer", "force_bw",
    // what a GST tax invoice states besides
    "business_locality", "business_state_label", "customer_gstin_block", "customer_state_block",
    "place_of_supply", "amount_in_words", "tax_head_cells", "tax_summary_rows", "tax_summary_rows_thermal"};

// Each must occur as a class selector in every template's own CSS. The renderer puts
// signature-img, upi-qr and upi-text into the markup it builds, so a template without the rule
// would show those parts unstyled.
const char* const STYLE_CLASSES[] = {"invoice-page", "right", "nowrap", "status", "section-title",
                                     "grid-title", "signature-img", "upi-qr", "upi-text",
                                     "bank-section", "bank-box"};

}  // namespace

TEST(InvoiceTemplates, NamesInOrder) {
    // The vector comparison checks the order as well as the names.
    EXPECT_EQ(utils::get_invoice_template_names(),
              (std::vector<std::string>{"Classic", "Modern", "Compact", "Green Grid", "Thermal"}));
}

TEST(InvoiceTemplates, FileNamesAndClassicForUnknownNames) {
    // Unknown and empty names lead to the Classic file instead of an error, so a stored name that
    // no longer matches a template still gives a document.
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
        // Stops at an empty file, which would otherwise report one failure for every placeholder
        // and class in the lists.
        ASSERT_FALSE(html.empty());
        EXPECT_NE(html.find("</head>"), std::string::npos);
        // The pattern cannot run past the first closing brace, so size has to stand inside the
        // @page rule itself.
        EXPECT_TRUE(std::regex_search(html, std::regex(R"(@page\s*\{[^}]*size\s*:)")));
        // Self-contained: nothing fetched from the network.
        EXPECT_EQ(html.find("http://"), std::string::npos);
        EXPECT_EQ(html.find("https://"), std::string::npos);
        // The default symbol "Rs." already ends in a full stop.
        EXPECT_EQ(html.find("{{currency_symbol}}."), std::string::npos);
        for (const char* key : PLACEHOLDERS)
            EXPECT_NE(html.find(std::string("{{") + key + "}}"), std::string::npos) << key;
        // The lookahead refuses a following word character or hyphen, so a rule for ".status-bar"
        // does not count as one for ".status".
        for (const char* cls : STYLE_CLASSES)
            EXPECT_TRUE(std::regex_search(html, std::regex(std::string(R"(\.)") + cls + R"((?![\w-]))")))
                << cls;
    }
}

TEST(InvoiceTemplates, ThermalPageFollowsThePaperWidth) {
    const std::string html = read_template("invoice_template_thermal.html");
    // Width, height and margin must all come from placeholders in this order, so the paper roll
    // chosen by the business sets the page. A fixed size in the template would break one of the
    // two rolls.
    EXPECT_TRUE(std::regex_search(
        html, std::regex(R"(@page\s*\{\s*size:\s*\{\{thermal_width\}\}\s+\{\{thermal_height\}\};\s*margin:\s*\{\{thermal_margin\}\})")));
}

namespace {

// A stored shop invoice with everything a document can show: logo, signature, GSTIN, a bank
// account with its UPI QR code and realistic lines of varied length and GST.
class TemplateLayoutTest : public test_support::DbTest {
protected:
    // Stores a business, its bank account and an invoice with the first given number of entries
    // from the table below, and returns the invoice's id. It also sets business_, which convert()
    // writes its settings to, so it has to run first. There are twelve entries, so lines must not
    // be greater than 12.
    std::int64_t invoice(int lines) {
        // The pictures live in the fixture's temporary folder, because they are read again
        // whenever a document is built and so must outlast this method.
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
        // The totals in the tests come from this table. The first entry is 2 x 1450 = 2900, less 5
        // percent is 2755, plus 18 percent GST is 3250.90. The long names, fractional quantities
        // and discounts test how the columns wrap, so changing an entry changes both the expected
        // sums and the layout.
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
        // The header, products and items are written in one transaction, and nothing is read for a
        // document until after the commit. If a call throws, the invoice is not left half filled.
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
        // The numbers stay 0 when pdfinfo prints no matching line, so a failed conversion shows up
        // as a wrong page count or size in the test.
        int pages = 0;
        double w = 0, h = 0;
        std::string text;
    };
    Pdf convert(std::int64_t id, const std::string& tpl, const std::string& thermal, const std::string& setup) {
        // The template and the roll width are settings of the business and build_invoice_html
        // takes just the invoice id, so both are stored before the document is built. The setup
        // argument is separate and has to suit the template.
        db::update_business_invoice_template(business_, tpl);
        db::update_business_thermal_paper(business_, thermal);
        const auto [html, used] = utils::build_invoice_html(id);
        // An unknown name would silently give Classic; this makes sure that the layout measured is
        // the one asked for.
        EXPECT_EQ(used, tpl);
        const fs::path out = dir_.path() / "doc.pdf";
        utils::html_to_pdf(html, out.string(), setup);
        // QUILLMAR_KEEP_DOCUMENTS names a folder that keeps every converted document to look at.
        if (const char* keep = std::getenv("QUILLMAR_KEEP_DOCUMENTS")) {
            // The counter keeps the names within one test apart, as the template and roll may
            // repeat. The fourth document of the A4 loop becomes "Green_Grid-80mm-4.pdf", with the
            // test's name in front.
            std::string name = tpl + "-" + thermal + "-" + std::to_string(++kept_) + ".pdf";
            std::replace(name.begin(), name.end(), ' ', '_');
            fs::copy_file(out, fs::path(keep) / (::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                                 std::string("-") + name),
                          fs::copy_options::overwrite_existing);
        }
        // Runs a program to its end, for at most 30 seconds, and returns what it printed. A tool
        // that is not installed or hangs fails the test here.
        auto run = [](const QString& program, const QStringList& args) {
            QProcess p;
            p.start(program, args);
            EXPECT_TRUE(p.waitForFinished(30000));
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString info = run("/usr/bin/pdfinfo", {QString::fromStdString(out.string())});
        Pdf pdf;
        pdf.pages = QRegularExpression(R"(Pages:\s+(\d+))").match(info).captured(1).toInt();
        // pdfinfo gives the size in points, for example about 595 x 842 for an A4 sheet.
        const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
        pdf.w = size.captured(1).toDouble();
        pdf.h = size.captured(2).toDouble();
        // The dash makes pdftotext write to standard output instead of a file beside the PDF.
        pdf.text = run("/usr/bin/pdftotext", {QString::fromStdString(out.string()), "-"}).toStdString();
        return pdf;
    }
    test_support::TempDir dir_;
    std::int64_t business_ = 0;
    int kept_ = 0;
};

// A point is 1/72 inch and an inch is 25.4 mm, so 210 mm is about 595.28 points.
constexpr double PT_PER_MM = 72.0 / 25.4;

// The page setups export, printing and WhatsApp convert with.
const std::string A4_SETUP = utils::invoice_page_css("Classic", "80mm", false, false);
// The third argument asks for the half sheet, which the test below measures as 210 x 148 mm.
const std::string HALF_PAGE_SETUP = utils::invoice_page_css("Classic", "80mm", true, false);

}  // namespace

TEST_F(TemplateLayoutTest, TwelveLinesFitOneSheetAndTheRollsKeepTheirWidth) {
    // One stored invoice serves all the conversions, since just the business's settings change
    // between them.
    const std::int64_t twelve = invoice(12);
    for (const char* tpl : {"Classic", "Modern", "Compact", "Green Grid"}) {
        SCOPED_TRACE(tpl);
        const Pdf pdf = convert(twelve, tpl, "80mm", A4_SETUP);
        EXPECT_EQ(pdf.pages, 1);
        // One point of tolerance, about a third of a millimetre, allows for rounding in the PDF's
        // page size.
        EXPECT_NEAR(pdf.w, 210 * PT_PER_MM, 1.0);
        EXPECT_NEAR(pdf.h, 297 * PT_PER_MM, 1.0);
        // The sum of all twelve lines after discount and GST, 21079.373 before rounding. Finding
        // it in the text shows that the totals were not cut off when the page was held to one
        // sheet.
        EXPECT_NE(pdf.text.find("Rs. 21,079.37"), std::string::npos);
        EXPECT_NE(pdf.text.find("Authorised Signatory"), std::string::npos);
    }
    // The till receipt: one page of the business's roll width, as long as the receipt.
    for (const auto& [roll, mm] : {std::pair{"58mm", 58.0}, std::pair{"80mm", 80.0}}) {
        SCOPED_TRACE(roll);
        // The roll is given twice, once as the business's setting and once for the page setup; the
        // two have to agree.
        const Pdf pdf = convert(twelve, "Thermal", roll, utils::invoice_page_css("Thermal", roll, false, false));
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_NEAR(pdf.w, mm * PT_PER_MM, 1.0);
        // 200 mm is the renderer's default receipt height. A page longer than that shows that the
        // length followed the twelve lines instead of stopping at the default.
        EXPECT_GT(pdf.h, 200 * PT_PER_MM);
        EXPECT_NE(pdf.text.find("Rs. 21,079.37"), std::string::npos);
        // The last line before tax: 2 x 749 = 1498, less 12.5 percent is 1310.75. Its presence
        // shows that the receipt was printed down to its final item.
        EXPECT_NE(pdf.text.find("Rs. 1,310.75"), std::string::npos);
    }
}

TEST_F(TemplateLayoutTest, ShortInvoiceFitsOneHalfSheet) {
    // Five lines is the length this layout is held to on a half sheet; more lines could run on to
    // a second page.
    const std::int64_t five = invoice(5);
    for (const char* tpl : {"Classic", "Modern", "Compact", "Green Grid"}) {
        SCOPED_TRACE(tpl);
        const Pdf pdf = convert(five, tpl, "80mm", HALF_PAGE_SETUP);
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_NEAR(pdf.w, 210 * PT_PER_MM, 1.0);
        EXPECT_NEAR(pdf.h, 148 * PT_PER_MM, 1.0);
        // The first five lines with tax: 3250.90 + 1090.32 + 957.60 + 1133.98 + 1026.60 = 7459.40.
        // The symbol is left out of the search here.
        EXPECT_NE(pdf.text.find("7,459.40"), std::string::npos);
        EXPECT_NE(pdf.text.find("Authorised Signatory"), std::string::npos);
    }
}

namespace {

// Three GST tax invoices of a Pune shop: to a registered buyer in Maharashtra (CGST + SGST), to
// a registered buyer in Karnataka (IGST) and to a walk-in customer, in every template and both
// rolls, checked in the text of the converted PDFs.
class TaxInvoiceTest : public test_support::DbTest {
protected:
    // The values also serve as indexes into the arrays of expected texts in check_every_template
    // and has_summary, so their order must match the rows there.
    enum class Kind { IntraB2B, InterB2B, WalkIn };

    // A GSTIN of the state and PAN with its check character.
    static std::string gstin(const std::string& first14) { return first14 + utils::gstin_check_char(first14); }

    void SetUp() override {
        // The base class prepares first, before the first rows are written below.
        test_support::DbTest::SetUp();
        // The city, PIN code and state are kept out of the address, so the document has to put
        // together "Pune - 411001" and "Maharashtra (27)" from their own fields.
        business_ = test_support::seed_business({.name = "Sharma Electricals & Hardware",
                                                 .address = "Shop 14, Laxmi Complex, MG Road",
                                                 .phone = "+91 98220 12345",
                                                 .gstin = gstin("27AAPFS1234K1Z"),
                                                 .pincode = "411001",
                                                 .city = "Pune",
                                                 .state = "Maharashtra"});
        // With this prefix the first invoice gets the number SEH/24-25/0001, which no database id
        // could be mistaken for.
        db::update_business_invoice_prefix(business_, "SEH");
        // The account holder is named differently from the business on purpose: the payment link
        // has to carry "Sharma Electricals", and this shows which of the two names was used.
        db::add_bank_account(business_, "Sharma Electricals", "50200012345678", "HDFC0001234",
                             "sharmaelec@hdfcbank", "HDFC Bank", 0, true, true, true);
        auto product = [&](const char* name, double gst, const char* unit, std::optional<std::string> hsn,
                           std::optional<std::string> barcode, const char* type = "PRODUCT") {
            // The price is 0 here because invoice() gives the rate with each item.
            return db::add_product(business_, name, "", 0, 0, std::string(unit), gst, type, barcode, false, hsn);
        };
        // The wire has both an HSN code and a barcode, the gift wrap a barcode alone. Together
        // they show that a barcode is neither printed beside the HSN nor put in its place. The
        // labour is a service with its own code.
        wire_ = product("Havells FR Wire 1.5 sq mm", 18, "Coil", "8544", "8901030865432");
        bulb_ = product("Philips LED Bulb 9W", 12, "Pcs", "8539", std::nullopt);
        wrap_ = product("Gift Wrap", 5, "Nos", std::nullopt, "8901234567890");
        labour_ = product("Installation Labour", 18, "Hrs", "995461", std::nullopt, "SERVICE");
    }

    // Creates a numbered invoice of the given kind and returns its id. The number is assigned in
    // the same transaction as the header and items, so all of them are saved together. DRAFT is
    // the default because an open invoice still prints its payment code.
    std::int64_t invoice(Kind kind, const std::string& status = "DRAFT") {
        struct L {
            std::int64_t product;
            double qty, rate;
        };
        // These starting values describe the walk-in sale: no address, no party and no place of
        // supply. The two registered kinds overwrite them.
        std::string customer = "Walk-in Customer", address;
        std::optional<std::int64_t> party;
        std::optional<std::string> place;
        std::vector<L> lines;
        switch (kind) {
            case Kind::IntraB2B:
                customer = "Deshpande Constructions Pvt. Ltd.";
                address = "Plot 22, Sector 7\nNigdi, Pimpri-Chinchwad 411044";
                party = test_support::seed_party(
                    {.name = customer, .address = address, .gstin = gstin("27AABCD1234E1Z")});
                place = "27";
                // 500 + 400 + 23.05 = 923.05 taxable, at 18, 12 and 5 percent. The tax is 90 + 48
                // + 1.1525 = 139.1525, so the total is 1062.2025. The odd price of the gift wrap
                // is there to bring rounding into play.
                lines = {{wire_, 1, 500}, {bulb_, 4, 100}, {wrap_, 1, 23.05}};
                break;
            case Kind::InterB2B:
                customer = "Karnataka Builders LLP";
                address = "12, 4th Cross, Indiranagar\nBengaluru 560038";
                party = test_support::seed_party(
                    {.name = customer, .address = address, .gstin = gstin("29AAKFK5678M1Z")});
                place = "29";
                // 1000 of goods and 500 of labour, both at 18 percent, give 1500 taxable, 270 IGST
                // and a total of 1770.
                lines = {{wire_, 2, 500}, {labour_, 2, 250}};
                break;
            case Kind::WalkIn:
                lines = {{bulb_, 2, 100}};
                break;
        }
        db::Connection c = db::get_connection();
        db::Transaction t(c);
        // A date in March belongs to the Indian financial year that began the April before, so the
        // number says 24-25 although the invoice is from 2025.
        const std::int64_t id = db::create_invoice_header(c, business_, customer, address, "2025-03-01", status,
                                                          std::nullopt, std::nullopt, party, 1, place);
        for (const auto& l : lines) db::add_invoice_item(c, id, l.product, l.qty, l.rate);
        db::assign_invoice_number(c, id);
        t.commit();
        return id;
    }

    // The document converted with the page setup export uses.
    std::filesystem::path pdf(std::int64_t id, const std::string& tpl, const std::string& roll = "80mm") {
        // The document is built from the invoice id alone, so the template and roll have to be on
        // the business first. They stay set for later documents until the next call changes them.
        db::update_business_invoice_template(business_, tpl);
        db::update_business_thermal_paper(business_, roll);
        const utils::InvoiceDocument doc = utils::build_invoice_document(id);
        EXPECT_EQ(doc.template_name, tpl);
        // The template, roll and invoice id make the name distinct, so several PDFs of one test
        // can lie side by side.
        std::string name = tpl + "-" + roll + "-" + std::to_string(id) + ".pdf";
        std::replace(name.begin(), name.end(), ' ', '_');
        const auto out = dir_.path() / name;
        utils::write_invoice_pdf(doc, out.string());
        if (const char* keep = std::getenv("QUILLMAR_KEEP_DOCUMENTS"))
            std::filesystem::copy_file(out, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
        return out;
    }

    // The exit code is handed back through status and not checked here, so a caller can accept a
    // tool that ends with an error code, as one may when it finds nothing.
    static std::string run(const QString& program, const QStringList& args, int* status = nullptr) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
        if (status) *status = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
    }

    // The PDF's text in the order it was laid out, in small letters without any blanks, so words
    // broken over lines still match.
    static std::string squeezed_text(const std::filesystem::path& file) {
        std::string text = run("/usr/bin/pdftotext", {"-raw", QString::fromStdString(file.string()), "-"});
        return squeeze(text);
    }
    // Drops whitespace and lowers letters, so "GSTIN: 27AAP" becomes "gstin:27aap". The expected
    // texts go through it too, or they would not match the PDF's text.
    static std::string squeeze(std::string text) {
        std::string out;
        // Taking the bytes as unsigned char matters: isspace and tolower are undefined for
        // negative values, which the bytes of a multi-byte UTF-8 character would be where char is
        // signed.
        for (unsigned char ch : text)
            if (!std::isspace(ch)) out += static_cast<char>(std::tolower(ch));
        return out;
    }

    // The payment QR code read from the first page of a PDF; empty when there is none.
    std::string qr_payload(const std::filesystem::path& file) {
        const auto png = dir_.path() / "page";
        // The tool adds ".png" itself, so the name is passed without it. With -singlefile just the
        // first page is drawn and the name gets no page number, which keeps it predictable. 200
        // dpi gives the code's modules enough pixels to be read.
        run("/usr/bin/pdftoppm", {"-r", "200", "-png", "-singlefile", QString::fromStdString(file.string()),
                                  QString::fromStdString(png.string())});
        int status = 0;
        std::string text = run("/usr/bin/zbarimg", {"--raw", "-q", QString::fromStdString(png.string() + ".png")},
                               &status);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }

    // text must already be squeezed; the expected strings are squeezed here. First come the
    // details shared by the three kinds, then those of the one given. A failure does not end the
    // run, so one pass reports every field a template lacks.
    void expect_fields(Kind kind, const std::string& text, const std::string& where) {
        SCOPED_TRACE(where);
        auto has = [&](const std::string& what) {
            EXPECT_NE(text.find(squeeze(what)), std::string::npos) << what;
        };
        auto lacks = [&](const std::string& what) {
            EXPECT_EQ(text.find(squeeze(what)), std::string::npos) << what;
        };
        // Supplier: name, address with city, state and PIN, GSTIN.
        has("Sharma Electricals & Hardware");
        has("Shop 14, Laxmi Complex, MG Road");
        has("Pune - 411001");
        has("Maharashtra (27)");
        has("GSTIN: " + gstin("27AAPFS1234K1Z"));
        // The document: its number (never the id), the copy, reverse charge, the signatory.
        has("SEH/24-25/0001");
        has("Original for Recipient");
        has("Reverse Charge");
        has("Authorised Signatory");
        has("Place of Supply");
        has("Taxable Value");
        // Lines: HSN/SAC, never the barcode; quantity with its unit.
        lacks("8901234567890");
        lacks("8901030865432");
        switch (kind) {
            case Kind::IntraB2B:
                has("Deshpande Constructions Pvt. Ltd.");
                has("GSTIN: " + gstin("27AABCD1234E1Z"));
                has("State: Maharashtra (27)");
                has("8544");
                has("8539");
                has("1.0 Coil");
                has("4.0 Pcs");
                has("923.05");                                                // taxable value
                has("CGST");
                has("SGST");
                // Half of 139.1525 is 69.576, shown as 69.58 for each tax. The total below is
                // 1,062.20 and not 1,062.21, so it is rounded from the exact sum and not added up
                // from the two rounded halves.
                has("69.58");                                                 // CGST and SGST totals
                lacks("IGST");
                has("1,062.20");
                has("Rupees One Thousand Sixty-Two and Paise Twenty Only");
                break;
            case Kind::InterB2B:
                has("Karnataka Builders LLP");
                has("GSTIN: " + gstin("29AAKFK5678M1Z"));
                has("State: Karnataka (29)");
                has("Karnataka (29)");
                has("995461");
                has("2.0 Hrs");
                has("1,500.00");
                has("IGST");
                has("270.00");
                // A sale to another state carries IGST alone; a column for either half tax would
                // mean that the header and the rows were chosen by different rules.
                lacks("CGST");
                lacks("SGST");
                has("1,770.00");
                has("Rupees One Thousand Seven Hundred Seventy Only");
                break;
            case Kind::WalkIn:
                has("Walk-in Customer");
                // The supplier's GSTIN is the only one.
                EXPECT_EQ(text.find("gstin:"), text.rfind("gstin:"));
                has("2.0 Pcs");
                has("200.00");
                has("12.00");                                                 // CGST and SGST at 6 %
                lacks("IGST");
                has("224.00");
                has("Rupees Two Hundred Twenty-Four Only");
                break;
        }
    }

    void check_every_template(Kind kind) {
        // The same invoice goes through six documents, four sheets and two receipts, so a
        // difference between them comes from the template and not from the data.
        const std::int64_t id = invoice(kind);
        for (const char* tpl : {"Classic", "Modern", "Compact", "Green Grid"}) {
            const std::string text = squeezed_text(pdf(id, tpl));
            expect_fields(kind, text, tpl);
            // The tax summary by rate, each tax with its rate.
            const char* rate_cell[] = {"45.00(9%)", "270.00(18%)", "12.00(6%)"};
            EXPECT_NE(text.find(rate_cell[static_cast<int>(kind)]), std::string::npos) << tpl;
        }
        for (const char* roll : {"58mm", "80mm"}) {
            const std::string text = squeezed_text(pdf(id, "Thermal", roll));
            expect_fields(kind, text, std::string("Thermal ") + roll);
            // The till receipt's tax summary by rate, and the rate on every line.
            has_summary(kind, text);
            // The walk-in sale has the bulb alone, at 12 percent. The other two begin with the
            // wire, so its HSN code and rate must stand together on the tax line.
            EXPECT_NE(text.find(kind == Kind::WalkIn ? "gst12%" : "hsn8544|gst18%"), std::string::npos) << roll;
        }
    }

    void has_summary(Kind kind, const std::string& text) {
        EXPECT_NE(text.find("taxsummary"), std::string::npos);
        // Squeezing joins the cells of a row: "9+9%500.0045.0045.00" is the rate pair, 500.00
        // taxable, then CGST and SGST of 45.00. With IGST there is one rate and one tax. The null
        // entries fill up kinds with a single row to check and are skipped below.
        const char* rows[3][2] = {{"9+9%500.0045.0045.00", "6+6%400.0024.0024.00"},
                                  {"18%1,500.00270.00", nullptr},
                                  {"6+6%200.0012.0012.00", nullptr}};
        for (const char* row : rows[static_cast<int>(kind)]) {
            if (row) {
                EXPECT_NE(text.find(row), std::string::npos) << row;
            }
        }
    }

    test_support::TempDir dir_;
    std::int64_t business_ = 0, wire_ = 0, bulb_ = 0, wrap_ = 0, labour_ = 0;
};

}  // namespace

TEST_F(TaxInvoiceTest, IntraStateB2bShowsEveryFieldInEveryTemplate) { check_every_template(Kind::IntraB2B); }

TEST_F(TaxInvoiceTest, InterStateB2bShowsIgstInEveryTemplate) { check_every_template(Kind::InterB2B); }

// With no party and no place given, the shop's own state counts, so the sale is taxed with CGST
// and SGST: 12.00 each on 200.00.
TEST_F(TaxInvoiceTest, WalkInSaleIsSuppliedWhereTheShopIs) { check_every_template(Kind::WalkIn); }

TEST_F(TaxInvoiceTest, PaymentQrCarriesTheAmountDueAndTheNumberAndPaidInvoicesHaveNone) {
    const std::int64_t draft = invoice(Kind::IntraB2B);
    // The amount is the invoice total with two decimals, and the slashes of the number are encoded
    // as %2F so the note stays one parameter.
    const std::string expected =
        "upi://pay?pa=sharmaelec@hdfcbank&pn=Sharma%20Electricals&am=1062.20&cu=INR&tn=SEH%2F24-25%2F0001";
    EXPECT_EQ(qr_payload(pdf(draft, "Classic")), expected);
    // The 58 mm roll is the narrower of the two, so the code has the least room there and must
    // still be readable.
    EXPECT_EQ(qr_payload(pdf(draft, "Thermal", "58mm")), expected);

    // The bank account is still the same one with its UPI id, so the code is gone because the
    // invoice is paid.
    const std::int64_t paid = invoice(Kind::WalkIn, "PAID");
    EXPECT_EQ(qr_payload(pdf(paid, "Classic")), "");
    EXPECT_EQ(qr_payload(pdf(paid, "Thermal", "80mm")), "");
}

TEST_F(TaxInvoiceTest, RecordNamesStatesByCodeAndFallsBackToTheShopsState) {
    struct Case {
        Kind kind;
        const char* customer_gstin_block;
        const char* customer_state_block;
        const char* place_of_supply;
        const char* tax_head_cells;
    };
    // These strings are kept in named variables because the cases hold plain pointers into them; a
    // pointer into a temporary would dangle once the table was built.
    const std::string intra_gstin = "GSTIN: " + gstin("27AABCD1234E1Z");
    const std::string inter_gstin = "GSTIN: " + gstin("29AAKFK5678M1Z");
    const Case cases[] = {
        {Kind::IntraB2B, intra_gstin.c_str(), "State: Maharashtra (27)", "Maharashtra (27)",
         "<th class=\"right\">CGST</th><th class=\"right\">SGST</th>"},
        {Kind::InterB2B, inter_gstin.c_str(), "State: Karnataka (29)", "Karnataka (29)",
         "<th class=\"right\">IGST</th>"},
        {Kind::WalkIn, "", "", "Maharashtra (27)", "<th class=\"right\">CGST</th><th class=\"right\">SGST</th>"},
    };
    for (const auto& c : cases) {
        // The record is examined without making a PDF, so these checks point to the data and not
        // to a template's layout. Each round stores a new invoice for the same shop.
        const auto [r, tpl] = utils::build_invoice_record(invoice(c.kind));
        SCOPED_TRACE(r.text("customer_name"));
        EXPECT_EQ(r.text("customer_gstin_block"), c.customer_gstin_block);
        EXPECT_EQ(r.text("customer_state_block"), c.customer_state_block);
        // For the walk-in sale the customer's state stays empty while the place of supply is still
        // filled in, from the shop's state.
        EXPECT_EQ(r.text("place_of_supply"), c.place_of_supply);
        EXPECT_EQ(r.text("tax_head_cells"), c.tax_head_cells);
        EXPECT_EQ(r.text("business_state_label"), "Maharashtra (27)");
        EXPECT_EQ(r.text("business_locality"), "Pune - 411001");
        // The account holder's name, not the name of the business, goes into the payment link.
        EXPECT_EQ(r.text("upi_payee_name"), "Sharma Electricals");
    }
    // The amount due is what a payment app asks for: nothing once the invoice is paid.
    EXPECT_EQ(utils::build_invoice_record(invoice(Kind::WalkIn)).first.text("amount_due"), "224.0");
    EXPECT_EQ(utils::build_invoice_record(invoice(Kind::WalkIn, "PAID")).first.text("amount_due"), "0.0");
}
