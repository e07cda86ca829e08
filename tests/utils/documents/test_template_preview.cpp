// The settings page's template preview: the sample invoice INV-1001 when the business has no
// invoice, else its latest invoice with bare amounts, the page's currency and colour, no
// black-and-white and a signature without a box.
#include <gtest/gtest.h>

#include <QImage>

#include "db/db.h"
#include "support/seed.h"
#include "support/test_env.h"
#include "utils/documents/template_preview.h"
#include "utils/preferences.h"

namespace {

namespace fs = std::filesystem;

// Sets up a business with invoices and a request as the settings page would send it. The stored
// values and the requested ones differ on purpose, so a result shows which side it came from.
// business() must run before invoice(), because it sets the business and product ids that the
// invoice uses.
class TemplatePreviewTest : public test_support::DbTest {
protected:
    std::int64_t business(const std::string& logo = "", const std::string& signature = "") {
        // The stored template is Modern while the request asks for Green Grid, so the preview
        // cannot get the right template from the business by chance.
        business_ = test_support::seed_business({.name = "Asha Traders",
                                                 .address = "MG Road",
                                                 .logo_path = logo,
                                                 .signature_path = signature,
                                                 .invoice_template = "Modern"});
        product_ =
            test_support::seed_product({.business_id = business_, .name = "Rice", .gst_rate = 18, .type = "SERVICE"});
        return business_;
    }
    // One line: quantity x rate at 18 % GST.
    std::int64_t invoice(const std::string& date, double qty, double rate, const std::string& customer) {
        return test_support::seed_invoice({.business_id = business_,
                                           .customer_name = customer,
                                           .invoice_date = date,
                                           .lines = {{product_, qty, rate, 0, std::nullopt, 18}}});
    }
    // The page's unsaved choices. The date is fixed so that the sample invoice's date does not
    // depend on the day the test runs, and the logo path is a mere marker that can be recognised
    // in the result.
    utils::TemplatePreviewRequest request(std::optional<std::int64_t> id, const std::string& name = "Asha Traders") {
        utils::TemplatePreviewRequest rq;
        rq.business_id = id;
        rq.business_name = name;
        rq.logo_path = "/page/copy/logo.png";
        rq.template_name = "Green Grid";
        rq.currency_symbol = "$";
        rq.green_grid_color = "#2563eb";
        rq.today = "2026-05-15";
        return rq;
    }
    // Writes a real PNG, because the signature has to be rendered into the HTML and not just
    // passed on as a path.
    fs::path image(const std::string& name) {
        QImage img(600, 300, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        const fs::path p = dir_.path() / name;
        EXPECT_TRUE(img.save(QString::fromStdString(p.string())));
        return p;
    }

    std::int64_t business_ = 0, product_ = 0;
    test_support::TempDir dir_;
};

TEST_F(TemplatePreviewTest, WithoutInvoicesTheSampleInvoice) {
    // Branding is turned off so that the footer is expected to be empty below.
    utils::set_branding_enabled(false);
    // Two ways to reach the sample invoice: no business at all, where an empty name becomes "Your
    // Business", and a stored business without invoices, which keeps its own name.
    const auto cases = {std::pair{request(std::nullopt, ""), std::string("Your Business")},
                        std::pair{request(business()), std::string("Asha Traders")}};
    for (const auto& [rq, name] : cases) {
        const utils::InvoiceRecord r = utils::build_template_preview_record(rq);
        EXPECT_EQ(r.text("invoice_number"), "INV-1001");
        EXPECT_EQ(r.text("invoice_date"), "2026-05-15");
        EXPECT_EQ(r.text("status"), "DRAFT");
        EXPECT_EQ(r.text("business_name"), name);
        EXPECT_EQ(r.text("business_phone"), "0000000000");
        EXPECT_EQ(r.text("customer_name"), "Sample Customer");
        EXPECT_EQ(r.text("subtotal"), "1,500.00");
        EXPECT_EQ(r.text("gst_total"), "180.00");
        // The sample has to add up: 1,500.00 plus 180.00 tax makes 1,680.00, and the tax rows
        // below split the 180.00 into two halves of 90.00.
        EXPECT_EQ(r.text("grand_total"), "1,680.00");
        EXPECT_EQ(r.text("currency_symbol"), "$");
        EXPECT_EQ(r.text("green_grid_color"), "#2563eb");
        EXPECT_EQ(r.text("force_bw"), "False");
        EXPECT_EQ(r.text("logo_path"), "/page/copy/logo.png");
        EXPECT_EQ(r.text("thermal_width"), "80mm");
        EXPECT_EQ(r.text("branding_footer"), "");
        EXPECT_EQ(r.text("tax_rows_block"),
                  "<tr><td>CGST</td><td class=\"right\">$ 90.00</td></tr>"
                  "<tr><td>SGST</td><td class=\"right\">$ 90.00</td></tr>");
        // The standard rows are built from five fields (no GST); the Green Grid rows from six.
        EXPECT_NE(r.text("items_rows").find("Service A"), std::string::npos);
        EXPECT_NE(r.text("items_rows").find("0.00 (0.00%)"), std::string::npos);
        EXPECT_NE(r.text("items_rows_green").find("90.00 (9.00%)"), std::string::npos);
        EXPECT_NE(r.text("items_rows_green").find("12.50 (2.50%)"), std::string::npos);
        EXPECT_NE(r.text("items_rows_thermal").find("Product B"), std::string::npos);
    }
}

TEST_F(TemplatePreviewTest, TheLatestInvoiceWithBareAmounts) {
    business("", image("sig.png").string());
    invoice("2026-05-01", 1, 100, "Older Customer");
    // Seeded after the older invoice and dated later, with another customer and other amounts, so
    // picking the wrong one shows at once. The total is 1,234.50 + 222.21 = 1,456.71.
    const auto latest = invoice("2026-05-10", 3, 411.5, "Ravi Kumar");  // 1,234.50 + 222.21 GST
    {
        auto c = db::get_connection();
        // A missing status must be shown as DRAFT and not as empty text. The block closes the
        // connection before the preview reads the invoice.
        c.exec("UPDATE invoices SET status = NULL WHERE id = ?", {latest});
    }
    // Both stored preferences contradict the page: the preview has to stay in colour and show "$",
    // although black and white and "Rs." are saved.
    utils::set_bw_mode(true);
    utils::set_currency_symbol("Rs.");
    auto rq = request(business_);
    const utils::InvoiceRecord r = utils::build_template_preview_record(rq);
    // The invoice's number, which its first save gave it.
    EXPECT_EQ(r.text("invoice_number"),
              db::fetch_invoice_header(latest).value()[db::invoice_header_col::INVOICE_NUMBER].to_text());
    // Guards the check above: if number and id were equal, showing the id by mistake would go
    // unnoticed.
    EXPECT_NE(r.text("invoice_number"), std::to_string(latest));
    EXPECT_EQ(r.text("customer_name"), "Ravi Kumar");
    EXPECT_EQ(r.text("status"), "DRAFT");
    EXPECT_EQ(r.text("subtotal"), "1,234.50");
    EXPECT_EQ(r.text("gst_total"), "222.21");
    EXPECT_EQ(r.text("grand_total"), "1,456.71");
    EXPECT_EQ(r.text("currency_symbol"), "$");
    // Half of 222.21 is 111.105, so the search stops at "111.1" and holds whichever way the last
    // digit is rounded. On failure the rows are printed.
    EXPECT_NE(r.text("tax_rows_block").find("$ 111.1"), std::string::npos) << r.text("tax_rows_block");
    EXPECT_NE(r.text("items_rows_green").find("$ 411.50"), std::string::npos);
    EXPECT_EQ(r.text("green_grid_color"), "#2563eb");
    EXPECT_EQ(r.text("force_bw"), "False");
    EXPECT_EQ(r.text("logo_path"), "/page/copy/logo.png");  // the invoice's business has none
    EXPECT_EQ(r.text("signature_max_width"), "");

    // The signature goes in at its own size, without size attributes.
    const std::string html = utils::render_template_preview(rq);
    // The tag closes straight after the class, which proves that no size attribute follows; the
    // next check looks for the width form directly.
    const std::string unsized = "alt=\"Signature\" class=\"signature-img\">";
    EXPECT_NE(html.find(unsized), std::string::npos);
    EXPECT_EQ(html.find("class=\"signature-img\" width="), std::string::npos);
    EXPECT_NE(html.find("Ravi Kumar"), std::string::npos);
    EXPECT_NE(html.find("#2563eb"), std::string::npos);

    // Without a currency on the page the stored one is used.
    rq.currency_symbol.clear();
    EXPECT_EQ(utils::build_template_preview_record(rq).text("currency_symbol"), "Rs.");
}

// The request still carries its own logo path, but the logo stored with the invoice's business
// must win. The page's path is a fallback, used in the earlier test where the business has none.
TEST_F(TemplatePreviewTest, TheInvoicesOwnLogoComesFirst) {
    const fs::path logo = image("logo.png");
    business(logo.string());
    invoice("2026-05-10", 1, 10, "Ravi Kumar");
    EXPECT_EQ(utils::build_template_preview_record(request(business_)).text("logo_path"), logo.string());
}

}  // namespace
