// Filling invoice templates: item rows, images, QR code, defaults, escaping and the
// black-and-white style.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <fstream>
#include <regex>

#include "support/test_env.h"
#include "utils/documents/invoice_renderer.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed before the path is returned and a
// renderer can read it at once. Binary mode keeps newlines as given, which the whole-string
// comparisons rely on. An existing file of that name is replaced.
fs::path write_text(const fs::path& dir, const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// QImage picks the file format from the extension in name, so "sig.png" and "logo.jpg" come out as
// different encodings. Format_RGB32 has no alpha channel, which lets the signature test see that
// the scaled output gained one. The size and colour are the caller's to compare against.
fs::path write_image(const fs::path& dir, const std::string& name, int w, int h, QColor colour = Qt::darkBlue) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    const fs::path p = dir / name;
    EXPECT_TRUE(img.save(QString::fromStdString(p.string())));
    return p;
}

// The image inside a "data:image/png;base64," URI.
QImage decode_png_uri(const std::string& uri) {
    // Searching backwards from position 0 can match at the very start only, so a URI with another
    // MIME type or leading text is reported with its first 40 characters. The rest is decoded as
    // PNG explicitly; bytes that are no PNG give a null QImage.
    const std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(uri.rfind(prefix, 0), 0u) << uri.substr(0, 40);
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(uri.substr(prefix.size()))), "PNG");
}

// The value of the first src attribute after `after` in html.
std::string src_after(const std::string& html, const std::string& after) {
    // An absent marker gives an empty string. Otherwise the value starts 5 characters after the
    // match, the length of src=" with its quote, and runs to the next double quote. The marker
    // picks the image when the page has several.
    const size_t at = html.find(after);
    if (at == std::string::npos) return {};
    const size_t s = html.find("src=\"", at);
    const size_t e = html.find('"', s + 5);
    return html.substr(s + 5, e - s - 5);
}

// Builds a ten-field item row in the positional order the row builders read: name, code, quantity,
// rate, amount, GST rate, discount percent, discount amount, HSN, unit. The code at index 1 and
// the HSN at index 8 are separate, and several tests depend on them not being mixed up. Without
// the last two arguments the row holds default-constructed values there.
db::Row line(std::string name, db::Value code, db::Value qty, double rate, double amount, double gst,
             double disc_pct = 0, double disc_amt = 0, db::Value hsn = {}, db::Value unit = {}) {
    return {std::move(name), std::move(code), std::move(qty), rate,    amount,
            gst,             disc_pct,        disc_amt,       std::move(hsn), std::move(unit)};
}

class RendererTest : public ::testing::Test {
protected:
    // Each call overwrites the same t.html, so a returned path stands for the latest body only.
    // The tests hand it straight to render_invoice_file, which reads it before the next call.
    fs::path tpl(const std::string& body) { return write_text(dir_.path(), "t.html", body); }
    test_support::TempDir dir_;
};

}  // namespace

TEST(ItemRows, StandardRowsFormatEveryCellWithItsBorder) {
    // The first row is 2 at 50 less a 10 percent discount, so its amount is 90. The second gives
    // just five fields, to show that the builder accepts a short row and treats the absent ones as
    // empty or zero.
    const std::string rows = utils::build_items_rows(
        {line("Steel <Bolt> & Nut", "BAR-7", 2.0, 50, 90, 18, 10, 10, "7318", "Pcs"), {"Pen", "P-1", 3, 10.0, 30.0}},
        "Rs.");
    // Every expected cell carries this exact inline style, so a change to the border in the
    // builder has to be made here too.
    const std::string b = " style=\"border-bottom: 1px solid #cbd5e1;\"";
    // The HSN code, never the barcode; the quantity with its unit.
    EXPECT_NE(rows.find("<td" + b + ">Steel &lt;Bolt&gt; &amp; Nut</td><td" + b + ">7318</td>"), std::string::npos)
        << rows;
    EXPECT_EQ(rows.find("BAR-7"), std::string::npos);
    // The quantity 2.0 is a double and keeps its decimal, while the integer 3 of the second row
    // prints as plain 3.
    EXPECT_NE(rows.find("<td class=\"right\"" + b + ">2.0 Pcs</td>"), std::string::npos);
    EXPECT_NE(rows.find("<td class=\"right nowrap\"" + b + ">Rs. 50.00</td>"), std::string::npos);
    EXPECT_NE(rows.find("<td class=\"right\"" + b + ">10.00%</td>"), std::string::npos);
    // GST is taken on the discounted amount: 90 at 18 percent is 16.20. On the undiscounted 100 it
    // would be 18.00.
    EXPECT_NE(rows.find("<td class=\"right\"" + b + ">16.20 (18.00%)</td>"), std::string::npos);
    EXPECT_NE(rows.find("<td class=\"right nowrap\"" + b + ">Rs. 90.00</td>"), std::string::npos);
    // A five-field line: no HSN, no unit, no GST, no discount; its code is not printed either.
    EXPECT_NE(rows.find(">Pen</td><td" + b + "></td><td class=\"right\"" + b + ">3</td>"), std::string::npos);
    EXPECT_EQ(rows.find("P-1"), std::string::npos);
    EXPECT_NE(rows.find(">0.00%</td><td class=\"right\"" + b + ">0.00 (0.00%)</td>"), std::string::npos);
    // One newline ends each row, so two rows give two newlines.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2);
}

TEST(ItemRows, GreenRowsSplitGstIntoTwoHalvesOrShowItAsIgst) {
    // The amount 2500 at 18 percent is 450.00 of tax. Split into halves it shows as two cells of
    // 225.00 (9.00%); as IGST it is one cell of 450.00 (18.00%).
    const db::Rows widget = {line("Widget", "W-9", 2.0, 1250, 2500, 18, 0, 0, "847130", "Nos")};
    EXPECT_EQ(utils::build_items_rows_green(widget, "₹"),
              "<tr><td>Widget</td><td>847130</td><td class=\"right\">2.0 Nos</td><td class=\"right\">₹ 1,250.00</td>"
              "<td class=\"right\">0.00%</td><td class=\"right\">225.00 (9.00%)</td>"
              "<td class=\"right\">225.00 (9.00%)</td><td class=\"right\">₹ 2,500.00</td></tr>\n");
    // With the third argument true the row has seven cells instead of eight. build_tax_head_cells
    // must be given the same choice, or the header and the rows no longer line up.
    EXPECT_EQ(utils::build_items_rows_green(widget, "₹", true),
              "<tr><td>Widget</td><td>847130</td><td class=\"right\">2.0 Nos</td><td class=\"right\">₹ 1,250.00</td>"
              "<td class=\"right\">0.00%</td><td class=\"right\">450.00 (18.00%)</td>"
              "<td class=\"right\">₹ 2,500.00</td></tr>\n");
    // Six fields are enough here, as the GST rate is the sixth. 90 at 9 percent is 8.10, and the
    // regex must match exactly twice, once for each half. No symbol is passed, so the default
    // "Rs." shows.
    const std::string ninety = utils::build_items_rows_green({{"A", "", 1, 90.0, 90.0, 18.0}});
    const std::regex half(R"(>8\.10 \(9\.00%\)<)");
    EXPECT_EQ(std::distance(std::sregex_iterator(ninety.begin(), ninety.end(), half), std::sregex_iterator()), 2);
    EXPECT_NE(ninety.find("Rs. 90.00"), std::string::npos);
    // Unlike build_items_rows, the green builder refuses a row that ends before the GST rate,
    // since it would have nothing to split.
    EXPECT_THROW(utils::build_items_rows_green({{"A", "", 1, 90.0, 90.0}}), std::invalid_argument);
    EXPECT_EQ(utils::build_tax_head_cells(false), "<th class=\"right\">CGST</th><th class=\"right\">SGST</th>");
    EXPECT_EQ(utils::build_tax_head_cells(true), "<th class=\"right\">IGST</th>");
}

TEST(ItemRows, ThermalRowsCarryHsnAndGstRate) {
    // The rate uses the short form of gst_rate_text, so 5 prints as "GST 5%" and not 5.00%. The
    // name, tax line, quantity, rate and amount are five cells of one row.
    EXPECT_EQ(utils::build_items_rows_thermal({line("Tea", "T", 3, 12.5, 37.5, 5, 0, 0, "0902", "Cup")}, "Rs."),
              "<tr><td>Tea</td><td class=\"tax-line\">HSN 0902 | GST 5%</td><td>3 Cup</td>"
              "<td class=\"right\">Rs. 12.50</td><td class=\"right\">Rs. 37.50</td></tr>\n");
    // Without an HSN code the rate stands alone; the barcode never takes its place.
    EXPECT_EQ(utils::build_items_rows_thermal({line("Tea", "T-BAR", 3, 12.5, 37.5, 2.5)}, "Rs."),
              "<tr><td>Tea</td><td class=\"tax-line\">GST 2.5%</td><td>3</td>"
              "<td class=\"right\">Rs. 12.50</td><td class=\"right\">Rs. 37.50</td></tr>\n");
}

TEST(ItemRows, GstRatesAsShortFigures) {
    // Trailing zeros and a bare decimal point are dropped, yet three decimals survive, as 0.125
    // shows. The value 14.0000001 stands for floating-point noise and must still read 14.
    const std::pair<double, const char*> cases[] = {{18, "18"}, {9, "9"},       {2.5, "2.5"}, {0.125, "0.125"},
                                                    {0, "0"},   {14.0000001, "14"}, {0.25, "0.25"}};
    for (const auto& [rate, text] : cases) EXPECT_EQ(utils::gst_rate_text(rate), text) << rate;
}

TEST(Upi, PaymentLinkCarriesPayeeAmountCurrencyAndNote) {
    struct Case {
        utils::UpiPayment payment;
        std::string uri;
    };
    // The amount gets two decimals and is rounded, so 12345678.999 becomes 12345679.00. An unset
    // amount and 0.0 both leave out am, letting the payer type a sum. The payee name and note are
    // trimmed and dropped when empty. A slash, ampersand, equals sign or hash is percent-encoded
    // so it cannot split the query, while the @ in pa stays as it is.
    const Case cases[] = {
        {{"sharmaelec@hdfcbank", "Sharma Electricals & Hardware", 1062.2, "SMG/26-27/0001"},
         "upi://pay?pa=sharmaelec@hdfcbank&pn=Sharma%20Electricals%20%26%20Hardware&am=1062.20&cu=INR"
         "&tn=SMG%2F26-27%2F0001"},
        {{"a.b@okaxis", "", std::nullopt, ""}, "upi://pay?pa=a.b@okaxis&cu=INR"},
        {{"a@b", "  Asha  ", 0.0, " 42 "}, "upi://pay?pa=a@b&pn=Asha&cu=INR&tn=42"},
        {{"x y@b", "Ravi=Rao?", 12345678.999, "#7"}, "upi://pay?pa=x%20y@b&pn=Ravi%3DRao%3F&am=12345679.00&cu=INR&tn=%237"},
    };
    for (const auto& c : cases) EXPECT_EQ(utils::upi_payment_uri(c.payment), c.uri);
}

TEST(Record, ValuesAreWrittenAsPythonWouldPrintThem) {
    // The type decides the text: a whole double keeps its ".0" while an integer has none, booleans
    // are capitalised, and an empty value prints as nothing. Code that compares record texts, such
    // as "224.0" for an amount due, depends on this.
    const std::pair<utils::DocValue, std::string> cases[] = {
        {utils::DocValue{}, ""},          {true, "True"},      {false, "False"},
        {std::int64_t{0}, "0"},           {12.5, "12.5"},      {2.0, "2.0"},
        {0.0, "0.0"},                     {1234.5678, "1234.5678"}, {std::string("x"), "x"},
        {-3.25, "-3.25"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(utils::doc_value_text(v), text);
    utils::InvoiceRecord r;
    r.set("a", "1");
    r.set("b", 2);
    // Setting a key again replaces the value but keeps its first position, so the record still has
    // two entries with a in front. Substitution runs in record order, so moving the key to the end
    // would change which nested placeholders get filled.
    r.set("a", "3");
    ASSERT_EQ(r.entries().size(), 2u);
    EXPECT_EQ(r.entries()[0].first, "a");
    EXPECT_EQ(r.text("a"), "3");
    EXPECT_EQ(r.text("missing"), "");
}

TEST_F(RendererTest, UnknownTemplateNameRendersClassic) {
    utils::InvoiceRecord r;
    r.set("business_name", "Asha Traders");
    // An unknown name is not an error: the Classic template is used, and the data-template
    // attribute in the page tells which one was really rendered.
    const std::string html = utils::render_invoice(r, "No Such Template");
    EXPECT_NE(html.find("data-template=\"Classic\""), std::string::npos);
    EXPECT_NE(html.find("Asha Traders"), std::string::npos);
    // A fresh record is used because rendering adds its own keys to the record it is given.
    utils::InvoiceRecord r2;
    EXPECT_NE(utils::render_invoice(r2, "Thermal").find("data-template=\"Thermal\""), std::string::npos);
}

TEST_F(RendererTest, MissingOrUnreadableTemplateFileRaises) {
    utils::InvoiceRecord r;
    // A path that does not exist must raise instead of giving an empty page, which could otherwise
    // be saved or printed as an invoice.
    EXPECT_THROW(utils::render_invoice_file(r, dir_.path() / "nothing.html"), std::runtime_error);
    // A folder where the file should be opens as a stream but reads as nothing.
    fs::create_directories(dir_.path() / "invoice_template.html");
    EXPECT_THROW(utils::render_invoice_file(r, dir_.path() / "invoice_template.html"), std::runtime_error);
}

TEST_F(RendererTest, UnknownPlaceholderStaysAndDefaultsAreFilled) {
    utils::InvoiceRecord r;
    // A key that is present but empty gets the default as well, here #1f8b2e. Since it was set
    // before rendering, it also keeps its place at the front of the key list below.
    r.set("green_grid_color", "");
    // Keys the renderer knows but has no data for become empty text, those with a default get it,
    // and a name it does not know is left in the page with its braces.
    const std::string html = utils::render_invoice_file(
        r, tpl("<head></head>[{{not_a_key}}][{{thermal_width}}][{{thermal_margin}}][{{thermal_height}}]"
               "[{{currency_symbol}}][{{green_grid_color}}][{{due_date}}][{{bank_details_block}}][{{gstin_block}}]"));
    EXPECT_EQ(html, "<head></head>[{{not_a_key}}][80mm][4mm][200mm][Rs.][#1f8b2e][][][]");
    // The renderer adds its keys to the record, the image blocks first.
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.entries()) keys.push_back(k);
    // The exact order matters because each key is substituted in turn: bank_details_block stands
    // before upi_qr_block, so a QR placeholder inside the bank block is still filled. A new
    // default key in the renderer has to be added here at its place.
    EXPECT_EQ(keys, (std::vector<std::string>{"green_grid_color",     "logo_block",
                                              "signature_image",      "bank_details_block",
                                              "upi_qr_block",         "items_rows_green",
                                              "items_rows_thermal",   "tax_rows_block",
                                              "shipping_address",     "invoice_time",
                                              "due_date",             "branding_footer",
                                              "business_locality",    "business_state_label",
                                              "customer_gstin_block", "customer_state_block",
                                              "place_of_supply",      "amount_in_words",
                                              "tax_summary_rows",     "tax_summary_rows_thermal",
                                              "tax_head_cells",       "thermal_width",
                                              "thermal_margin",       "thermal_height",
                                              "currency_symbol",      "gstin_block",
                                              "discount_row"}));
}

TEST_F(RendererTest, GreenGridColourThatIsNotHexFallsBackToTheDefault) {
    // The business page stores only #rrggbb values, but a restored or hand-edited file can
    // carry anything; only a six-digit hex colour reaches the template's CSS.
    const std::pair<std::string, std::string> cases[] = {
        {"#1F8B2E", "#1F8B2E"},
        {"#a0b1c2", "#a0b1c2"},
        {" #a0b1c2 ", "#a0b1c2"},
        {"red; background-image: url(https://example.com/x.png)", "#1f8b2e"},
        {"#1f8b2e; color: red", "#1f8b2e"},
        {"#12345", "#1f8b2e"},
        {"#1234567", "#1f8b2e"},
        {"#12345g", "#1f8b2e"},
        {"1f8b2e", "#1f8b2e"},
        {"</style><script>alert(1)</script>", "#1f8b2e"},
    };
    // Surrounding blanks are trimmed and the letter case is kept, so #1F8B2E passes unchanged.
    // Five or seven digits, a letter beyond f, no leading hash or anything after the sixth digit
    // makes the whole value fall back; no valid part of it is kept.
    for (const auto& [stored, shown] : cases) {
        utils::InvoiceRecord r;
        r.set("green_grid_color", stored);
        const std::string html =
            utils::render_invoice_file(r, tpl("<head><style>th{background:{{green_grid_color}}}</style></head>"));
        // Comparing the whole page shows that nothing of a refused value remains, not even outside
        // the colour's place.
        EXPECT_EQ(html, "<head><style>th{background:" + shown + "}</style></head>") << stored;
    }
    // The real Green Grid template never carries the hostile value.
    utils::InvoiceRecord r;
    r.set("green_grid_color", "red; background-image: url(https://example.com/x.png)");
    const std::string html = utils::render_invoice(r, "Green Grid");
    EXPECT_EQ(html.find("example.com"), std::string::npos);
    EXPECT_NE(html.find("#1f8b2e"), std::string::npos);
}

TEST_F(RendererTest, GstinBlockAndDiscountRow) {
    struct Case {
        utils::DocValue gstin, discount;
        std::string gstin_block, discount_row;
    };
    // The GSTIN is trimmed, and one of blanks counts as none, so no bare label is printed. The
    // discount may come as text: "1234.5" is read as a number and shown as 1,234.50. Zero, a
    // negative sum and text that is no number give no row.
    const Case cases[] = {
        {std::string("  29ABCDE1234F1Z5 "), 0.0, "GSTIN: 29ABCDE1234F1Z5", ""},
        {std::string(""), 12.5, "", "<tr><td>Discount</td><td class=\"right\">₹ 12.50</td></tr>"},
        {utils::DocValue{}, std::string("1234.5"), "",
         "<tr><td>Discount</td><td class=\"right\">₹ 1,234.50</td></tr>"},
        {std::string("   "), std::string("not a number"), "", ""},
        {std::string("X"), -5.0, "GSTIN: X", ""},
    };
    for (const auto& c : cases) {
        utils::InvoiceRecord r;
        // The discount row takes its symbol from the record; without this line the default "Rs."
        // would appear in the expected cells.
        r.set("currency_symbol", "₹");
        r.set("gstin", c.gstin);
        r.set("discount_total", c.discount);
        const std::string html = utils::render_invoice_file(r, tpl("[{{gstin_block}}]<table>{{discount_row}}</table>"));
        EXPECT_EQ(html, "[" + c.gstin_block + "]<table>" + c.discount_row + "</table>");
    }
}

TEST_F(RendererTest, QrCodeFillsThePlaceholderInsideTheBankSection) {
    utils::InvoiceRecord r;
    // The bank block brings its own QR placeholder. It is in the record before the renderer adds
    // upi_qr_block, so the inner placeholder is filled when that later key has its turn.
    r.set("bank_details_block",
          "<div class=\"bank-section\"><div class=\"bank-box\"><b>Bank Details</b><br></div>{{upi_qr_block}}</div>");
    r.set("print_upi_qr", true);
    r.set("upi_id", "shopkeeper1@okaxis");
    const std::string html = utils::render_invoice_file(r, tpl("<body>{{bank_details_block}}</body>"));
    EXPECT_EQ(html.find("{{"), std::string::npos) << html;
    // In this regex dialect a dot does not match a newline, so the section and its image must
    // stand on one line, with the image directly before the closing div.
    const std::regex qr(R"(<div class="bank-section">.*<img src="data:image/png;base64,[^"]+" alt="UPI QR" class="upi-qr"></div>)");
    EXPECT_TRUE(std::regex_search(html, qr)) << html.substr(0, 300);

    // upi://pay?pa=shopkeeper1@okaxis&cu=INR is 38 bytes: version 3, 29 modules, plus 2 each side, 4 px each.
    const QImage img = decode_png_uri(src_after(html, "bank-box"));
    ASSERT_FALSE(img.isNull());
    // 29 modules and a border of 2 on either side make 33, and at 4 pixels each the image is 132
    // pixels wide.
    EXPECT_EQ(img.width(), (29 + 4) * 4);
    EXPECT_EQ(img.height(), img.width());
    EXPECT_EQ(qGray(img.pixel(0, 0)), 255);                 // quiet border
    // Pixel 8 is the first one past the border, 2 modules of 4 pixels. The finder pattern is 7
    // modules wide, so the next check looks at pixel 8 + 28 = 36, in the light module that follows
    // it.
    EXPECT_EQ(qGray(img.pixel(8, 8)), 0);                   // top-left finder corner
    EXPECT_EQ(qGray(img.pixel(8 + 4 * 7, 8 + 4 * 7)), 255);  // separator beside the finder
}

TEST_F(RendererTest, UpiIdThatCannotBeEncodedShowsAsText) {
    utils::InvoiceRecord r;
    r.set("print_upi_qr", true);
    // With over 3000 bytes the payload is larger than the biggest QR code can hold. The renderer
    // then prints the id as escaped text instead of failing, so the customer still sees where to
    // pay.
    r.set("upi_id", std::string(3000, 'u') + "<b>");
    const std::string html = utils::render_invoice_file(r, tpl("{{upi_qr_block}}"));
    EXPECT_EQ(html, "<div class=\"upi-text\">UPI: " + std::string(3000, 'u') + "&lt;b&gt;</div>");

    // With the switch off an id alone prints nothing, neither the code nor the text.
    utils::InvoiceRecord off;
    off.set("print_upi_qr", false);
    off.set("upi_id", "a@b");
    EXPECT_EQ(utils::render_invoice_file(off, tpl("[{{upi_qr_block}}]")), "[]");
}

TEST_F(RendererTest, SettledInvoicesAskForNoPayment) {
    // PAID and CANCELLED count as settled; a draft and an empty status are still open and keep the
    // code.
    for (const char* status : {"PAID", "CANCELLED", "DRAFT", ""}) {
        utils::InvoiceRecord r;
        r.set("status", status);
        r.set("print_upi_qr", true);
        r.set("upi_id", "shop@okaxis");
        // A positive amount due is set in each round, so it is the status alone that removes the
        // code from a settled invoice.
        r.set("amount_due", 1062.2);
        const std::string html = utils::render_invoice_file(r, tpl("[{{upi_qr_block}}]"));
        const bool settled = std::string(status) == "PAID" || std::string(status) == "CANCELLED";
        // Both directions are checked: a settled invoice leaves the brackets empty, and an open
        // one holds a real QR image, not the text fallback.
        EXPECT_EQ(html == "[]", settled) << status << html.substr(0, 60);
        EXPECT_EQ(html.find("alt=\"UPI QR\"") != std::string::npos, !settled) << status;
    }
}

TEST_F(RendererTest, SignatureIsScaledIntoItsBoxNeverEnlarged) {
    struct Case {
        int w, h;
        utils::DocValue box_w, box_h;
        int out_w, out_h;
        bool attrs;
    };
    // The smaller of the two ratios decides and the shape is kept: 600 x 300 in a 60 x 30 box
    // shrinks by ten, while 100 x 100 is limited by the height to 30 x 30. A 20 x 10 picture stays
    // as it is. Box sizes may be text. With an empty height the picture still comes out at 60 x
    // 30, but without size attributes.
    const Case cases[] = {
        {600, 300, std::int64_t{60}, std::int64_t{30}, 60, 30, true},
        {100, 100, std::int64_t{60}, std::int64_t{30}, 30, 30, true},
        {100, 100, std::int64_t{30}, std::int64_t{30}, 30, 30, true},
        {20, 10, std::int64_t{60}, std::int64_t{30}, 20, 10, true},
        {600, 300, std::string("70"), std::string("35"), 70, 35, true},
        {600, 300, std::int64_t{60}, std::string(""), 60, 30, false},
    };
    for (const auto& c : cases) {
        // The same file is rewritten for each case, so the renderer has to read it afresh on each
        // call.
        const fs::path sig = write_image(dir_.path(), "sig.png", c.w, c.h);
        utils::InvoiceRecord r;
        r.set("signature_path", sig.string());
        r.set("signature_max_width", c.box_w);
        r.set("signature_max_height", c.box_h);
        const std::string html = utils::render_invoice_file(r, tpl("{{signature_image}}"));
        SCOPED_TRACE(html.substr(0, 60));
        EXPECT_EQ(html.find("<img src=\"data:image/png;base64,"), 0u);
        EXPECT_NE(html.find("alt=\"Signature\" class=\"signature-img\""), std::string::npos);
        const QImage img = decode_png_uri(src_after(html, "<img"));
        EXPECT_EQ(img.width(), c.out_w);
        EXPECT_EQ(img.height(), c.out_h);
        EXPECT_EQ(img.hasAlphaChannel(), true);
        // The attributes give the size of the scaled picture, not of the box: the square one in
        // the 60 x 30 box says 30 and 30. With the box size the browser would stretch it.
        const std::string attrs =
            " width=\"" + std::to_string(c.out_w) + "\" height=\"" + std::to_string(c.out_h) + "\">";
        EXPECT_EQ(html.find(attrs) != std::string::npos, c.attrs);
        // The filter keeps a flat colour flat.
        const QColor mid = img.pixelColor(img.width() / 2, img.height() / 2);
        EXPECT_NEAR(mid.blue(), QColor(Qt::darkBlue).blue(), 2);
    }
}

TEST_F(RendererTest, LogoIsEmbeddedWholeOrFallsBackToItsFileUri) {
    const fs::path jpg = write_image(dir_.path(), "logo.jpg", 40, 20, Qt::red);
    utils::InvoiceRecord r;
    r.set("logo_path", jpg.string());
    const std::string html = utils::render_invoice_file(r, tpl("{{logo_block}}"));
    ASSERT_EQ(html.find("<img src=\"data:image/jpeg;base64,"), 0u) << html.substr(0, 60);
    EXPECT_NE(html.find("\" alt=\"Logo\">"), std::string::npos);
    // The file's own bytes must appear in base64, which shows that the logo is passed through
    // without scaling or re-encoding; a second JPEG pass would change them.
    std::ifstream in(jpg, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find(QByteArray::fromStdString(bytes).toBase64().toStdString()), std::string::npos);

    // Neither file exists. The page then points to the files by URI, with the blank in the folder
    // name written as %20, and the signature takes the full box as its size because there is no
    // picture to measure.
    utils::InvoiceRecord missing;
    missing.set("logo_path", (dir_.path() / "gone dir" / "logo.png").string());
    missing.set("signature_path", (dir_.path() / "sig.png").string());
    missing.set("signature_max_width", 60);
    missing.set("signature_max_height", 30);
    const std::string fallback = utils::render_invoice_file(missing, tpl("{{logo_block}}|{{signature_image}}"));
    EXPECT_EQ(fallback, "<img src=\"file://" + dir_.path().string() + "/gone%20dir/logo.png\" alt=\"Logo\">|"
                        "<img src=\"file://" + dir_.path().string() + "/sig.png\" alt=\"Signature\" "
                        "class=\"signature-img\" width=\"60\" height=\"30\">");

    // A signature file that is no picture cannot be scaled: its file URI, sized as the box.
    const fs::path broken = write_text(dir_.path(), "broken.png", "not a picture");
    utils::InvoiceRecord unreadable;
    unreadable.set("signature_path", broken.string());
    unreadable.set("signature_max_width", 60);
    unreadable.set("signature_max_height", 30);
    EXPECT_EQ(utils::render_invoice_file(unreadable, tpl("{{signature_image}}")),
              "<img src=\"file://" + broken.string() + "\" alt=\"Signature\" class=\"signature-img\" width=\"60\" "
              "height=\"30\">");

    // Without any path there is no image tag at all, so a business that has no logo does not get a
    // broken picture.
    utils::InvoiceRecord none;
    EXPECT_EQ(utils::render_invoice_file(none, tpl("[{{logo_block}}][{{signature_image}}]")), "[][]");
}

TEST_F(RendererTest, SubstitutionFollowsRecordOrder) {
    // A fragment is filled in once, at its key's turn: placeholders of later keys inside it
    // are filled afterwards, those of earlier keys are already done and stay.
    utils::InvoiceRecord r;
    r.set("invoice_number", std::int64_t{42});
    // The row fragment names one key already substituted, one whose turn comes later, and
    // discount_row, which the renderer adds at the end. The first stays as literal text and the
    // other two are filled.
    r.set("items_rows", "<tr><td>{{invoice_number}}</td><td>{{tax_rows_block}}</td><td>{{discount_row}}</td></tr>");
    r.set("tax_rows_block", "<tr><td>CGST</td></tr>");
    r.set("discount_total", 5);
    const std::string html = utils::render_invoice_file(r, tpl("#{{invoice_number}}<table>{{items_rows}}</table>"));
    EXPECT_EQ(html,
              "#42<table><tr><td>{{invoice_number}}</td><td><tr><td>CGST</td></tr></td>"
              "<td><tr><td>Discount</td><td class=\"right\">Rs. 5.00</td></tr></td></tr></table>");
}

TEST_F(RendererTest, PlainTextValuesAreEscapedAndCannotInjectPlaceholders) {
    utils::InvoiceRecord r;
    r.set("customer_name", "<img src=x onerror=alert(1)>");
    r.set("customer_address", "12 \"Main\" Rd <script>x</script> {{bank_details_block}}");
    // Block keys such as items_rows and bank_details_block hold ready markup and go in unescaped,
    // so whoever builds them must escape their contents first, as build_items_rows does with item
    // names.
    r.set("items_rows", "<tr><td>ok</td></tr>");
    r.set("bank_details_block", "<div class=\"bank-section\">BANK</div>");
    const std::string html =
        utils::render_invoice_file(r, tpl("{{customer_name}}|{{customer_address}}|{{items_rows}}|{{bank_details_block}}"));
    // Braces in plain text become character references. Without that, the address would be given
    // the bank block, because that key comes after it in the record and would find its placeholder
    // there.
    EXPECT_EQ(html,
              "&lt;img src=x onerror=alert(1)&gt;|12 &quot;Main&quot; Rd &lt;script&gt;x&lt;/script&gt; "
              "&#123;&#123;bank_details_block&#125;&#125;|<tr><td>ok</td></tr>|<div class=\"bank-section\">BANK</div>");
}

TEST_F(RendererTest, BlackAndWhiteStyleGoesBeforeTheClosingHeadTag) {
    struct Case {
        std::string html;
        utils::DocValue bw;
        bool styled;
    };
    // The flag may be a boolean or the integer 1, and the closing tag is found in either letter
    // case. A page without a closing head tag comes back unchanged even with the flag set, as
    // there is no place to put the style.
    const Case cases[] = {
        {"<html><head><title>x</title></head><body></body></html>", true, true},
        {"<html><HEAD></HEAD><body></body></html>", std::int64_t{1}, true},
        {"<html><head><title>x</title></head><body></body></html>", false, false},
        {"<html><body>no head close</body></html>", true, false},
    };
    for (const auto& c : cases) {
        utils::InvoiceRecord r;
        r.set("force_bw", c.bw);
        const std::string html = utils::render_invoice_file(r, tpl(c.html));
        if (c.styled) {
            const size_t head = html.find("</head>") != std::string::npos ? html.find("</head>") : html.find("</HEAD>");
            const std::string expected = "<style>\n" + utils::black_and_white_css() + "</style>\n";
            // This guards the subtraction below: head is unsigned, so a value smaller than the
            // block's length would wrap round to a huge offset.
            ASSERT_GE(head, expected.size());
            EXPECT_EQ(html.substr(head - expected.size(), expected.size()), expected);
            EXPECT_NE(expected.find("filter: grayscale(100%) !important"), std::string::npos);
        } else {
            EXPECT_EQ(html, c.html);
        }
    }
}

TEST_F(RendererTest, RealTemplatesLeaveNoPlaceholderBehind) {
    for (const auto& name : utils::get_invoice_template_names()) {
        // Every key of a built document, in its order.
        utils::InvoiceRecord r;
        for (const char* key :
             {"invoice_number", "invoice_date", "status", "business_name", "business_address", "business_phone",
              "gstin", "state", "customer_name", "customer_address", "currency_symbol", "green_grid_color",
              "force_bw", "subtotal", "discount_total", "tax_rate", "tax_amount", "gst_total", "grand_total",
              "items_rows", "items_rows_green", "items_rows_thermal", "logo_path", "signature_path",
              "bank_details_block", "print_upi_qr", "upi_id", "tax_rows_block", "shipping_address",
              "invoice_time", "due_date", "thermal_width", "thermal_margin", "signature_max_width",
              "signature_max_height", "branding_footer"})
            r.set(key, "");
        // These calls replace values without moving their keys, so the order set up by the loop
        // above still holds.
        r.set("invoice_number", std::int64_t{7});
        r.set("business_name", "Asha Traders");
        r.set("items_rows", utils::build_items_rows({line("Rice", "R1", 1, 50, 50, 5)}));
        r.set("force_bw", true);
        const std::string html = utils::render_invoice(r, name);
        // No opening braces may remain, which covers both the template's own placeholders and
        // those inside the fragments. A template using a key that neither the record nor the
        // renderer supplies fails here.
        EXPECT_EQ(html.find("{{"), std::string::npos) << name;
        EXPECT_NE(html.find(utils::black_and_white_css()), std::string::npos) << name;
    }
}
