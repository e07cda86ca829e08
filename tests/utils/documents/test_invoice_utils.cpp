// Invoice document assembly from the store: bank account choice, bank block, tax rows,
// formats, the date and time split, the footer and the finished HTML.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "db/db.h"
#include "db/invoices.h"
#include "db/masters.h"
#include "db/money.h"
#include "support/seed.h"
#include "support/test_env.h"
#include "utils/documents/invoice_utils.h"
#include "utils/preferences.h"

namespace {

// One invoice line for the helpers below. gst and discount are percentages: {3, 100, 18, 10} is
// three units at 100, less 10 %, so 270 taxable with 18 % GST on top. Leaving out the last value
// means no discount.
struct Line {
    double qty, rate, gst, discount = 0;
};

// Shared setup for the tests that read from the store. business() has to run first, because
// account() and invoice() attach what they create to business_id_, which is 0 until then.
class InvoiceDocTest : public test_support::DbTest {
protected:
    // Calling this again within a test moves the fixture to the new business, and later accounts
    // and invoices belong to that one. The paper width is left empty, so a record built for such a
    // business shows the fallback width.
    std::int64_t business(const std::string& tpl = "Classic", const std::string& gstin = "29ABCDE1234F1Z5") {
        business_id_ = test_support::seed_business({.name = "Asha Traders",
                                                    .address = "MG Road",
                                                    .phone = "9845012345",
                                                    .gstin = gstin,
                                                    .state = "Karnataka",
                                                    .invoice_template = tpl,
                                                    .thermal_paper_mm = ""});
        return business_id_;
    }
    // The holder, account number and IFSC are all derived from the bank name, so an expected bank
    // block reveals which account was picked. "Print" gives "Holder Print", "AC-Print" and
    // "IFSC-Print".
    std::int64_t account(const std::string& bank, bool print_bank, bool print_qr, bool is_default = false,
                         const std::string& upi = "") {
        return db::add_bank_account(business_id_, "Holder " + bank, "AC-" + bank, "IFSC-" + bank, upi, bank, 0,
                                    print_bank, print_qr, is_default);
    }
    // The default status matters: a PAID invoice gets no UPI QR in the finished HTML, so a test
    // that wants the QR must pass another status. The date may carry a time after a space.
    std::int64_t invoice(const std::vector<Line>& lines, std::optional<std::int64_t> bank = std::nullopt,
                         const std::string& date = "2025-03-01", const std::string& customer = "Ravi Kumar",
                         const std::string& status = "PAID") {
        db::Connection c = db::get_connection();
        db::Transaction t(c);
        // The "Online" text is passed together with a bank account and left unset without one, so
        // the two optional arguments are either both present or both absent.
        const std::int64_t id = db::create_invoice_header(c, business_id_, customer, "Jayanagar", date, status,
                                                          bank ? std::optional<std::string>("Online") : std::nullopt,
                                                          bank, std::nullopt, 1);
        for (const auto& l : lines) {
            // Product names are unique per business: every line of every invoice gets its own.
            const std::string n_text = std::to_string(++products_made_);
            // The rate goes to the product here and again to the invoice item below, so both carry
            // the same price. The discount exists on the invoice item alone.
            const std::int64_t p = db::add_product(c, business_id_, "Item " + n_text, "", 0, l.rate, std::nullopt,
                                                   l.gst, "PRODUCT", "C" + n_text);
            db::add_invoice_item(c, id, p, l.qty, l.rate, l.discount);
        }
        // The commit comes after the last item, so the header and its lines are stored together,
        // and before the id is returned, because callers build the document from the store
        // straight away.
        t.commit();
        return id;
    }
    std::int64_t business_id_ = 0;
    // Counts on across all invoices of a test and is not reset by business(), so product names and
    // codes stay distinct even after a second call to it.
    int products_made_ = 0;
};

// Opening part of the expected bank block, with both divs still open. An expectation built on it
// has to append the account's lines and the two closing tags.
const std::string BANK_A = "<div class=\"bank-section\"><div class=\"bank-box\"><b>Bank Details</b><br>";

}  // namespace

TEST_F(InvoiceDocTest, BankAccountChoice) {
    business();
    // This account has the QR flag on but the bank flag off. The account added next has the
    // opposite flags, so the record shows which of the two supplied each value.
    const auto own_silent = account("Own", false, true, false, "own@upi");
    const auto printing = account("Print", true, false, false, "print@upi");
    const auto [rec, tpl] = utils::build_invoice_record(invoice({{1, 100, 0}}, own_silent));
    // The invoice's account does not print: the business's printing account and its QR flag.
    EXPECT_EQ(rec.text("bank_details_block"),
              BANK_A + "Print<br>A/C: AC-Print<br>IFSC: IFSC-Print<br>Holder: Holder Print<br></div></div>");
    // "False" can only come from the printing account, since the invoice's own account has its QR
    // flag on. The flag therefore follows the account that was chosen.
    EXPECT_EQ(rec.text("print_upi_qr"), "False");
    EXPECT_EQ(rec.text("upi_id"), "print@upi");

    // An invoice without an account takes the first printing account too.
    EXPECT_EQ(utils::build_invoice_record(invoice({{1, 100, 0}})).first.text("upi_id"), "print@upi");
    // The invoice's own printing account is kept.
    const auto own_printing = account("Mine", true, true, false, "mine@upi");
    // "Print" was added earlier and also prints, so getting mine@upi shows that the invoice's own
    // printing account wins over the first printing one.
    EXPECT_EQ(utils::build_invoice_record(invoice({{1, 100, 0}}, own_printing)).first.text("upi_id"), "mine@upi");
    (void)printing;
}

// With no printing account to fall back on, the invoice's own account stays chosen. Its flags keep
// the bank block empty, yet its UPI id still reaches the record.
TEST_F(InvoiceDocTest, SilentInvoiceAccountIsKeptWhenNoOtherPrints) {
    business();
    const auto own = account("Own", false, false, false, "own@upi");
    const auto [rec, tpl] = utils::build_invoice_record(invoice({{1, 100, 0}}, own));
    EXPECT_EQ(rec.text("bank_details_block"), "");
    EXPECT_EQ(rec.text("upi_id"), "own@upi");  // taken in either case
}

TEST_F(InvoiceDocTest, DefaultAccountPrintsOnlyWhatItsFlagsAllow) {
    struct Case {
        bool print_bank, print_qr;
        std::string block;
    };
    // The block holds the literal {{upi_qr_block}} placeholder at this stage, because building the
    // record does not draw the QR. Rendering fills it in later.
    const Case cases[] = {
        {false, false, ""},
        {false, true, "<div class=\"bank-section\">{{upi_qr_block}}</div>"},
    };
    for (const auto& c : cases) {
        // A fresh business for each case keeps the accounts of the previous case from taking part
        // in the choice.
        business();
        // Added before the default account and without a UPI id, so finding shop@okaxis below
        // shows that the default flag decides, not the order of creation.
        account("Other", false, false);
        account("Default", c.print_bank, c.print_qr, true, "shop@okaxis");
        const auto [rec, tpl] = utils::build_invoice_record(invoice({{1, 100, 0}}));
        EXPECT_EQ(rec.text("bank_details_block"), c.block);
        EXPECT_EQ(rec.text("print_upi_qr"), c.print_qr ? "True" : "False");
        EXPECT_EQ(rec.text("upi_id"), "shop@okaxis");
    }
    // The QR-only section ends up holding the QR image in the finished document of an unpaid
    // invoice; a paid one asks for no payment.
    const std::string html =
        utils::build_invoice_html(invoice({{1, 100, 0}}, std::nullopt, "2025-03-01", "Ravi Kumar", "DRAFT")).first;
    // The business is still the one from the last loop case, the QR-only one, so this invoice uses
    // its default account. The pattern asks for at least one base64 character, so an empty image
    // would not match.
    EXPECT_TRUE(std::regex_search(
        html, std::regex(R"(<div class="bank-section"><img src="data:image/png;base64,[A-Za-z0-9+/=]+" alt="UPI QR" class="upi-qr"></div>)")));
    const std::string paid = utils::build_invoice_html(invoice({{1, 100, 0}})).first;
    // For a paid invoice the placeholder becomes empty text while its surrounding section stays,
    // which is why an empty div is expected instead of no div.
    EXPECT_NE(paid.find("<div class=\"bank-section\"></div>"), std::string::npos);
    EXPECT_EQ(paid.find("alt=\"UPI QR\""), std::string::npos);
}

TEST_F(InvoiceDocTest, NoAccountAtAllPrintsNothingBankRelated) {
    business();
    // The record still carries the bank keys when there is no account: the block and UPI id are
    // empty text, and the QR flag is the word "False", not an empty value.
    const auto [rec, tpl] = utils::build_invoice_record(invoice({{1, 100, 0}}));
    EXPECT_EQ(rec.text("bank_details_block"), "");
    EXPECT_EQ(rec.text("print_upi_qr"), "False");
    EXPECT_EQ(rec.text("upi_id"), "");
}

TEST_F(InvoiceDocTest, TaxRowsSplitTheGstTotal) {
    business();
    // Each pair gives the invoice lines and the amount expected in both halves. Two units at 100
    // with 18 % GST make 36.00 of tax, so CGST and SGST show 18.00 each. A zero tax still prints
    // both rows.
    const std::pair<std::vector<Line>, std::string> cases[] = {
        {{{2, 100, 18}}, "Rs. 18.00"},
        {{{1, 100, 0}}, "Rs. 0.00"},
        {{{3, 100, 18, 10}}, "Rs. 24.30"},  // GST on the amount after discount: 270 x 18 %
    };
    for (const auto& [lines, half] : cases) {
        const auto [rec, tpl] = utils::build_invoice_record(invoice(lines));
        EXPECT_EQ(rec.text("tax_rows_block"), "<tr><td>CGST</td><td class=\"right\">" + half +
                                                  "</td></tr><tr><td>SGST</td><td class=\"right\">" + half +
                                                  "</td></tr>");
    }
}

TEST_F(InvoiceDocTest, RecordValuesFormatsAndOrder) {
    business("Modern");
    utils::set_currency_symbol("₹");
    utils::set_bw_mode(true);
    // The date carries a time, which the record must split into invoice_date and invoice_time. The
    // two lines mix an untaxed item with a discounted, taxed one so that each total differs from
    // the others.
    const auto id = invoice({{1, 1234.5, 0}, {3, 100, 18, 10}}, std::nullopt, "2025-03-01 14:05");
    const auto [rec, tpl] = utils::build_invoice_record(id);
    EXPECT_EQ(tpl, "Modern");

    std::vector<std::string> keys;
    for (const auto& [k, v] : rec.entries()) keys.push_back(k);
    // The comparison covers the order and the number of keys, so adding, dropping or moving a key
    // in the record means changing this list too.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "invoice_number", "invoice_date", "status", "business_name", "business_address",
                        "business_phone", "gstin", "state", "customer_name", "customer_address", "currency_symbol",
                        "green_grid_color", "force_bw", "subtotal", "discount_total", "tax_rate", "tax_amount",
                        "gst_total", "grand_total", "items_rows", "items_rows_green", "items_rows_thermal",
                        "logo_path", "signature_path", "bank_details_block", "print_upi_qr", "upi_id",
                        "tax_rows_block", "shipping_address", "invoice_time", "due_date", "thermal_width",
                        "thermal_margin", "signature_max_width", "signature_max_height", "branding_footer",
                        "business_locality", "business_state_label", "customer_gstin_block",
                        "customer_state_block", "place_of_supply", "tax_head_cells", "tax_summary_rows",
                        "tax_summary_rows_thermal", "amount_in_words", "amount_due", "upi_payee_name"}));

    // The subtotal is taken after discount: 1,234.50 + 270.00 = 1,504.50, with the 30.0 taken off
    // shown separately. GST is 270 x 18 % = 48.60, giving 1,553.10 in total. The GST appears in
    // gst_total, while tax_rate and tax_amount stay at zero.
    const std::pair<const char*, std::string> values[] = {
        {"invoice_number", std::to_string(id)}, {"invoice_date", "2025-03-01"}, {"invoice_time", "14:05"},
        {"status", "PAID"}, {"subtotal", "₹ 1,504.50"}, {"discount_total", "30.0"}, {"tax_rate", "0"},
        {"tax_amount", "0.00"}, {"gst_total", "₹ 48.60"}, {"grand_total", "₹ 1,553.10"},
        {"currency_symbol", "₹"}, {"green_grid_color", "#1f8b2e"}, {"force_bw", "True"},
        {"shipping_address", "Jayanagar"}, {"thermal_width", "80mm"}, {"thermal_margin", "4mm"},
        {"signature_max_width", "70"}, {"signature_max_height", "35"}, {"gstin", "29ABCDE1234F1Z5"},
        {"state", "Karnataka"}, {"logo_path", ""}, {"signature_path", ""},
        {"branding_footer", "Invoice generated using Quillmar (Billing Software)"},
    };
    for (const auto& [key, value] : values) EXPECT_EQ(rec.text(key), value) << key;
    EXPECT_NE(rec.text("items_rows").find("48.60 (18.00%)"), std::string::npos);
    // The green rows show the tax in halves, 48.60 / 2 = 24.30 at 9 %, where the plain rows
    // checked above show the full amount and rate.
    EXPECT_NE(rec.text("items_rows_green").find("24.30 (9.00%)"), std::string::npos);
    EXPECT_NE(rec.text("items_rows_thermal").find("₹ 1,234.50"), std::string::npos);

    // Rendering appends its own keys after the document's, in the order they are filled in.
    utils::InvoiceRecord rendered = rec;
    // Rendering writes into the record it is given, so it works on a copy; rec itself is const.
    utils::render_invoice(rendered, tpl);
    std::vector<std::string> all;
    for (const auto& [k, v] : rendered.entries()) all.push_back(k);
    keys.insert(keys.end(), {"logo_block", "signature_image", "upi_qr_block", "thermal_height", "gstin_block",
                             "discount_row"});
    EXPECT_EQ(all, keys);
}

TEST_F(InvoiceDocTest, SubtotalFormatDateWithoutTimeAndFooterOff) {
    // The empty template name must fall back to "Classic", which also brings the signature width
    // of 60 instead of the 70 seen with "Modern".
    business("", "");
    utils::set_currency_symbol("₹");
    utils::set_branding_enabled(false);
    // The paper width has to be stored before the record is built, since the record picks it up
    // from the business at that point.
    db::update_business_thermal_paper(business_id_, "58mm");
    const auto [rec, tpl] = utils::build_invoice_record(invoice({{1, 1234.5, 0}}));
    EXPECT_EQ(tpl, "Classic");
    EXPECT_EQ(rec.text("subtotal"), "₹ 1,234.50");
    EXPECT_EQ(rec.text("invoice_date"), "2025-03-01");
    EXPECT_EQ(rec.text("invoice_time"), "");
    EXPECT_EQ(rec.text("branding_footer"), "");
    EXPECT_EQ(rec.text("thermal_width"), "58mm");
    // Nothing in this test sets the black-and-white mode, so the expectation relies on preferences
    // not carrying over from a test that switched it on.
    EXPECT_EQ(rec.text("force_bw"), "False");
    EXPECT_EQ(rec.text("signature_max_width"), "60");
}

TEST_F(InvoiceDocTest, FinishedHtmlIsTheBusinessTemplateWithEscapedText) {
    business("Green Grid");
    // The angle brackets end up in the holder, account number and IFSC as well, so the escaping of
    // several bank fields is exercised at once.
    account("State Bank <Main>", true, false, true);
    const auto id = invoice({{2, 45, 18}}, std::nullopt, "2025-03-01", "<img src=x onerror=alert(1)>");
    const auto [html, tpl] = utils::build_invoice_html(id);
    EXPECT_EQ(tpl, "Green Grid");
    EXPECT_NE(html.find("data-template=\"Green Grid\""), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    // Goes with the check above: the raw tag being absent would also hold if the name had been
    // dropped, so the escaped text must be found as well.
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(html.find("State Bank &lt;Main&gt;<br>A/C: AC-State Bank &lt;Main&gt;"), std::string::npos);
    // Two units at 45 make 90; 18 % of that is 16.20, shown as two halves of 8.10 at 9 %.
    EXPECT_NE(html.find("8.10 (9.00%)"), std::string::npos);
    // No opening braces may remain, which means every placeholder of the template received a
    // value, even if an empty one.
    EXPECT_EQ(html.find("{{"), std::string::npos);
    // An id with no invoice behind it must raise db::Error instead of giving an empty document.
    EXPECT_THROW(utils::build_invoice_html(id + 1000), db::Error);
}

TEST(AmountInWords, IndianSystemWithPaise) {
    // Digits are grouped the Indian way, three and then pairs: 12,34,56,789 reads as 12 crore, 34
    // lakh, 56 thousand, 789. Above that the crore count is itself spelled out, so 123400000000 is
    // 12340 crore. Rupees are left out when there are just paise, but a total that rounds to
    // nothing still says zero.
    const std::pair<double, const char*> cases[] = {
        {0.50, "Paise Fifty Only"},
        {1062.00, "Rupees One Thousand Sixty-Two Only"},
        {1062.20, "Rupees One Thousand Sixty-Two and Paise Twenty Only"},
        {100000.00, "Rupees One Lakh Only"},
        {123456789.10, "Rupees Twelve Crore Thirty-Four Lakh Fifty-Six Thousand Seven Hundred Eighty-Nine and Paise "
                       "Ten Only"},
        {0, "Rupees Zero Only"},
        {0.004, "Rupees Zero Only"},
        {1, "Rupees One Only"},
        {19.99, "Rupees Nineteen and Paise Ninety-Nine Only"},
        {20.999, "Rupees Twenty-One Only"},  // rounded to the paisa first, as the figures are
        {101, "Rupees One Hundred One Only"},
        {110000, "Rupees One Lakh Ten Thousand Only"},
        {9999999, "Rupees Ninety-Nine Lakh Ninety-Nine Thousand Nine Hundred Ninety-Nine Only"},
        {10000000, "Rupees One Crore Only"},
        {123400000000.0, "Rupees Twelve Thousand Three Hundred Forty Crore Only"},
        {-250.5, "Minus Rupees Two Hundred Fifty and Paise Fifty Only"},
    };
    for (const auto& [amount, words] : cases) EXPECT_EQ(utils::amount_in_words(amount), words) << amount;
    // A value that is not a number, or one far beyond the largest case above, gives empty text
    // instead of wrong words.
    EXPECT_EQ(utils::amount_in_words(std::nan("")), "");
    EXPECT_EQ(utils::amount_in_words(1e15), "");
}

TEST(TaxSummary, SlabsByRateAndTheirRows) {
    namespace col = db::print_line_col;
    // Builds a full-width row but fills just the amount and the GST rate, the two columns the
    // expected slabs are worked out from.
    auto line = [](double amount, double rate) {
        db::Row r(col::COUNT);
        r[col::AMOUNT] = amount;
        r[col::GST_RATE] = rate;
        return r;
    };
    // The rates arrive unsorted and 18 appears twice. The slabs come back in ascending order with
    // equal rates merged: 1000 + 500 = 1500 taxable, 270 tax. The zero rate keeps a slab of its
    // own.
    const auto slabs = utils::tax_slabs({line(1000, 18), line(855, 12), line(500, 18), line(40, 0)});
    // An assertion that ends the test on failure, because the lines below index into the slabs and
    // would read past the end if there were fewer.
    ASSERT_EQ(slabs.size(), 3u);
    EXPECT_DOUBLE_EQ(slabs[0].rate, 0);
    EXPECT_DOUBLE_EQ(slabs[1].taxable, 855);
    EXPECT_DOUBLE_EQ(slabs[1].tax, 102.6);
    EXPECT_DOUBLE_EQ(slabs[2].taxable, 1500);
    EXPECT_DOUBLE_EQ(slabs[2].tax, 270);

    // The values are rate, taxable amount and tax, in that order. The tax is given ready-made, so
    // the row builder only has to format it and split it.
    const std::vector<utils::TaxSlab> one = {{18, 1000, 180}};
    EXPECT_EQ(utils::build_tax_summary_rows(one, false),
              "<tr><th>GST Rate</th><th class=\"right\">Taxable Value</th><th class=\"right\">CGST</th>"
              "<th class=\"right\">SGST</th></tr><tr><td>18%</td><td class=\"right\">1,000.00</td>"
              "<td class=\"right\">90.00 (9%)</td><td class=\"right\">90.00 (9%)</td></tr>");
    // With the second argument true, CGST and SGST give way to a single IGST column holding the
    // undivided tax and the full rate.
    EXPECT_EQ(utils::build_tax_summary_rows(one, true),
              "<tr><th>GST Rate</th><th class=\"right\">Taxable Value</th><th class=\"right\">IGST</th></tr>"
              "<tr><td>18%</td><td class=\"right\">1,000.00</td><td class=\"right\">180.00 (18%)</td></tr>");
    // The till roll's narrow form: the rate column carries the split.
    EXPECT_EQ(utils::build_tax_summary_rows({{5, 200, 10}}, false, true),
              "<tr><th>Rate</th><th class=\"right\">Taxable</th><th class=\"right\">CGST</th>"
              "<th class=\"right\">SGST</th></tr><tr><td>2.5+2.5%</td><td class=\"right\">200.00</td>"
              "<td class=\"right\">5.00</td><td class=\"right\">5.00</td></tr>");
    // The same switch exists for the totals rows: true gives one IGST row with the whole 180.00,
    // and leaving it out, as in the next check, gives two rows of 90.00.
    EXPECT_EQ(utils::build_tax_rows(180, "Rs.", true), "<tr><td>IGST</td><td class=\"right\">Rs. 180.00</td></tr>");
    EXPECT_EQ(utils::build_tax_rows(180, "Rs."),
              "<tr><td>CGST</td><td class=\"right\">Rs. 90.00</td></tr>"
              "<tr><td>SGST</td><td class=\"right\">Rs. 90.00</td></tr>");
}
