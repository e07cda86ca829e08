// Invoice document assembly: bank account choice, bank block, tax rows and the record.
#include "utils/documents/invoice_utils.h"

#include <cstddef>

#include "db/invoices.h"
#include "db/money.h"
#include "utils/format.h"
#include "utils/preferences.h"

namespace utils {

namespace {

// Where the printed details sit in one of the two bank-account layouts.
struct BankColumns {
    std::size_t holder_name, account_no, ifsc, upi_id, bank_name, print_on_invoice, print_upi_qr;
};

// fetch_bank_accounts (the list row).
constexpr BankColumns LIST_ROW{db::bank_account_col::HOLDER_NAME, db::bank_account_col::ACCOUNT_NO,
                               db::bank_account_col::IFSC,        db::bank_account_col::UPI_ID,
                               db::bank_account_col::BANK_NAME,   db::bank_account_col::PRINT_ON_INVOICE,
                               db::bank_account_col::PRINT_UPI_QR};
// fetch_bank_account_by_id / fetch_default_bank_account (the detail row).
constexpr BankColumns DETAIL_ROW{
    db::bank_account_detail_col::HOLDER_NAME, db::bank_account_detail_col::ACCOUNT_NO,
    db::bank_account_detail_col::IFSC,        db::bank_account_detail_col::UPI_ID,
    db::bank_account_detail_col::BANK_NAME,   db::bank_account_detail_col::PRINT_ON_INVOICE,
    db::bank_account_detail_col::PRINT_UPI_QR};

PrintedBankAccount printed_account(const db::Row& r, const BankColumns& c) {
    return {r[c.holder_name].to_text(),     r[c.account_no].to_text(), r[c.ifsc].to_text(),
            r[c.upi_id].to_text(),          r[c.bank_name].to_text(),  r[c.print_on_invoice].to_int() != 0,
            r[c.print_upi_qr].to_int() != 0};
}

std::optional<PrintedBankAccount> first_printing_account(std::int64_t business_id) {
    for (const auto& row : db::fetch_bank_accounts(business_id))
        if (row[db::bank_account_col::PRINT_ON_INVOICE].to_int() != 0) return printed_account(row, LIST_ROW);
    return std::nullopt;
}

DocValue doc_value(const db::Value& v) {
    if (v.is_int()) return DocValue(static_cast<std::int64_t>(v.to_int()));
    if (v.is_real()) return DocValue(v.to_double());
    return DocValue(v.to_text());  // text; null as empty text
}

std::string money(const std::string& currency, double v) { return currency + " " + format_amount(v); }

}  // namespace

std::optional<PrintedBankAccount> choose_invoice_bank_account(std::optional<std::int64_t> invoice_account_id,
                                                               std::int64_t business_id) {
    std::optional<PrintedBankAccount> chosen;
    if (invoice_account_id) {
        if (auto row = db::fetch_bank_account_by_id(*invoice_account_id)) {
            chosen = printed_account(*row, DETAIL_ROW);
            if (!chosen->print_on_invoice)
                if (auto printing = first_printing_account(business_id)) chosen = printing;
        }
    }
    if (!chosen) chosen = first_printing_account(business_id);
    if (!chosen)
        if (auto row = db::fetch_default_bank_account(business_id)) chosen = printed_account(*row, DETAIL_ROW);
    return chosen;
}

std::string build_bank_details_block(const PrintedBankAccount& a) {
    if (!a.print_on_invoice && !a.print_upi_qr) return {};
    std::string block = "<div class=\"bank-section\">";
    if (a.print_on_invoice) {
        block += "<div class=\"bank-box\"><b>Bank Details</b><br>" + html_escape(a.bank_name) + "<br>A/C: " +
                 html_escape(a.account_no) + "<br>IFSC: " + html_escape(a.ifsc) + "<br>Holder: " +
                 html_escape(a.holder_name) + "<br></div>";
    }
    if (a.print_upi_qr) block += "{{upi_qr_block}}";
    return block + "</div>";
}

std::string build_tax_rows(double gst_total, const std::string& currency_symbol) {
    const std::string half = html_escape(money(currency_symbol, gst_total / 2.0));
    return "<tr><td>CGST</td><td class=\"right\">" + half + "</td></tr>"
           "<tr><td>SGST</td><td class=\"right\">" + half + "</td></tr>";
}

std::pair<int, int> signature_box_for_template(const std::string& template_name) {
    if (template_name == "Compact") return {30, 30};
    if (template_name == "Modern") return {70, 35};
    return {60, 30};
}

std::pair<InvoiceRecord, std::string> build_invoice_record(std::int64_t invoice_id) {
    return build_invoice_record(db::fetch_invoice_for_print(invoice_id), get_currency_symbol());
}

std::pair<InvoiceRecord, std::string> build_invoice_record(const db::InvoicePrintRecord& print,
                                                           const std::string& currency) {
    const db::Record& h = print.header;
    auto text = [&](const char* key) { return h.at(key).to_text(); };

    std::string template_name = text("invoice_template");
    if (template_name.empty()) template_name = "Classic";

    const std::optional<std::int64_t> business_id = h.at("business_id").opt_int();
    const std::optional<PrintedBankAccount> account =
        business_id ? choose_invoice_bank_account(h.at("bank_account_id").opt_int(), *business_id) : std::nullopt;

    const std::string date = text("date");
    const size_t space = date.find(' ');
    const std::string thermal = text("thermal_paper_mm");
    const auto [sig_w, sig_h] = signature_box_for_template(template_name);
    const double gst_total = h.at("gst_total").to_double();

    InvoiceRecord r;
    r.set("invoice_number", doc_value(h.at("invoice_no")));
    r.set("invoice_date", space == std::string::npos ? date : date.substr(0, space));
    r.set("status", text("status"));
    r.set("business_name", text("business_name"));
    r.set("business_address", text("business_address"));
    r.set("business_phone", text("business_phone"));
    r.set("gstin", text("gstin"));
    r.set("state", text("state"));
    r.set("customer_name", text("customer_name"));
    r.set("customer_address", text("customer_address"));
    r.set("currency_symbol", currency);
    r.set("green_grid_color", text("green_grid_color"));
    r.set("force_bw", get_bw_mode());
    r.set("subtotal", money(currency, h.at("subtotal").to_double()));
    r.set("discount_total", h.at("discount_total").is_null() ? DocValue(0.0) : doc_value(h.at("discount_total")));
    r.set("tax_rate", 0);
    r.set("tax_amount", "0.00");
    r.set("gst_total", money(currency, gst_total));
    r.set("grand_total", money(currency, h.at("total").to_double()));
    r.set("items_rows", build_items_rows(print.items, currency));
    r.set("items_rows_green", build_items_rows_green(print.items, currency));
    r.set("items_rows_thermal", build_items_rows_thermal(print.items, currency));
    r.set("logo_path", text("logo_path"));
    r.set("signature_path", text("signature_path"));
    r.set("bank_details_block", account ? build_bank_details_block(*account) : std::string());
    r.set("print_upi_qr", account ? account->print_upi_qr : false);
    r.set("upi_id", account ? account->upi_id : std::string());
    r.set("tax_rows_block", build_tax_rows(gst_total, currency));
    r.set("shipping_address", text("customer_address"));
    r.set("invoice_time", space == std::string::npos ? std::string() : date.substr(space + 1));
    r.set("due_date", text("due_date"));
    r.set("thermal_width", thermal.empty() ? std::string("80mm") : thermal);
    r.set("thermal_margin", "4mm");
    r.set("signature_max_width", sig_w);
    r.set("signature_max_height", sig_h);
    r.set("branding_footer",
          get_branding_enabled() ? std::string(BRANDING_FOOTER_TEXT) : std::string());
    return {std::move(r), template_name};
}

std::pair<std::string, std::string> build_invoice_html(std::int64_t invoice_id) {
    auto [record, template_name] = build_invoice_record(invoice_id);
    std::string html = render_invoice(record, template_name);
    return {std::move(html), template_name};
}

}  // namespace utils
