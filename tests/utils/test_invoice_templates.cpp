// The packaged invoice templates: names, files, placeholders and style classes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/test_env.h"
#include "utils/invoice_renderer.h"

namespace {

std::string read_template(const std::string& file) {
    const auto path = test_support::test_data("../../resources/templates") / file;
    std::ifstream in(path, std::ios::binary);
    // A failed open is reported here but does not stop the test: the function goes on and returns
    // an empty string, which the caller must deal with.
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every key must stand in each template, so thermal_width is needed in Classic too, and a key
// added here has to go into all five files.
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
    // The last three names fall back to Classic: one unknown, one empty and one in lower case,
    // since names are matched with their case.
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
        // Stops at an unread template: on an empty string the two network checks below would pass.
        ASSERT_FALSE(html.empty());
        EXPECT_NE(html.find("</head>"), std::string::npos);
        // [^}]* keeps the search for size inside the @page block. A placeholder ahead of size
        // would end it too, because its braces close with the same character.
        EXPECT_TRUE(std::regex_search(html, std::regex(R"(@page\s*\{[^}]*size\s*:)")));
        // Self-contained: nothing fetched from the network.
        EXPECT_EQ(html.find("http://"), std::string::npos);
        EXPECT_EQ(html.find("https://"), std::string::npos);
        // The closing braces are part of the search, so {{items_rows_green}} does not count as
        // {{items_rows}}.
        for (const char* key : PLACEHOLDERS)
            EXPECT_NE(html.find(std::string("{{") + key + "}}"), std::string::npos) << key;
        // The class is looked for as a selector with its dot, and the lookahead refuses a longer
        // name: .upi-qr-box would not count as .upi-qr.
        for (const char* cls : STYLE_CLASSES)
            EXPECT_TRUE(std::regex_search(html, std::regex(std::string(R"(\.)") + cls + R"((?![\w-]))")))
                << cls;
    }
}

TEST(InvoiceTemplates, ThermalPageFollowsThePaperWidth) {
    const std::string html = read_template("invoice_template_thermal.html");
    // CSS takes width before height in size, so their order matters; size must open the block and
    // margin follow it directly.
    EXPECT_TRUE(std::regex_search(
        html, std::regex(R"(@page\s*\{\s*size:\s*\{\{thermal_width\}\}\s+\{\{thermal_height\}\};\s*margin:\s*\{\{thermal_margin\}\})")));
}
