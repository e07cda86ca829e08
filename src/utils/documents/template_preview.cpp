// Template preview record and rendering (see template_preview.h).
#include "utils/documents/template_preview.h"

#include "db/invoices.h"
#include "utils/documents/invoice_utils.h"
#include "utils/format.h"
#include "utils/preferences.h"

namespace utils {

namespace {

// Renders an invoice template for preview from one of two records: a stored invoice's or a fixed
// sample. build_template_preview_record settles the currency, then takes the stored invoice when
// the request names a business that has one, and the sample otherwise. Both records carry the
// request's colour and switch black-and-white off, so the print preference does not alter the
// preview. render_template_preview passes the result to the renderer under the requested template
// name.
InvoiceRecord latest_invoice_record(std::int64_t invoice_id, const TemplatePreviewRequest& rq,
                                    const std::string& currency) {
    const db::InvoicePrintRecord print = db::fetch_invoice_for_print(invoice_id);
    // Only the record is kept, since the preview's template comes from the request. The set calls
    // below must follow, because they replace values the builder has filled in.
    InvoiceRecord r = build_invoice_record(print, currency).first;
    const db::Record& h = print.header;
    if (r.text("status").empty()) r.set("status", "DRAFT");
    r.set("green_grid_color", rq.green_grid_color);
    r.set("force_bw", false);
    // Totals are formatted again from the stored header's numbers rather than taken from the
    // record's text.
    r.set("subtotal", format_amount(h.at("subtotal").to_double()));
    r.set("gst_total", format_amount(h.at("gst_total").to_double()));
    r.set("grand_total", format_amount(h.at("total").to_double()));
    if (r.text("logo_path").empty()) r.set("logo_path", rq.logo_path);
    r.set("signature_max_width", DocValue());
    r.set("signature_max_height", DocValue());
    return r;
}

// Name, code, quantity, rate, amount, GST rate: the standard rows take the first five.
db::Rows sample_lines(bool with_gst) {
    db::Rows lines = {{"Service A", "SRV-01", 1, 1000.0, 1000.0, 18.0}, {"Product B", "PRD-02", 2, 250.0, 500.0, 5.0}};
    // Dropping the sixth cell leaves the five that the standard rows take.
    if (!with_gst)
        for (auto& line : lines) line.pop_back();
    return lines;
}

InvoiceRecord sample_record(const TemplatePreviewRequest& rq, const std::string& currency) {
    InvoiceRecord r;
    r.set("invoice_number", "INV-1001");
    r.set("invoice_date", rq.today);
    r.set("status", "DRAFT");
    r.set("business_name", rq.business_name.empty() ? std::string("Your Business") : rq.business_name);
    r.set("business_address", "Business Address");
    r.set("business_phone", "0000000000");
    r.set("gstin", "");
    r.set("state", "");
    r.set("customer_name", "Sample Customer");
    r.set("customer_address", "Customer Address");
    r.set("currency_symbol", currency);
    r.set("green_grid_color", rq.green_grid_color);
    r.set("force_bw", false);
    // These amounts are literals that must be kept in step by hand. The subtotal follows from
    // sample_lines, 1 × 1000 + 2 × 250 = 1,500, and the grand total appears again as the number
    // given to amount_in_words.
    r.set("subtotal", "1,500.00");
    r.set("discount_total", 0);
    r.set("tax_rate", 0);
    r.set("tax_amount", "0.00");
    r.set("gst_total", "180.00");
    r.set("grand_total", "1,680.00");
    // Three row layouts are filled because the record is built without looking at the template
    // name.
    r.set("items_rows", build_items_rows(sample_lines(false), currency));
    r.set("items_rows_green", build_items_rows_green(sample_lines(true), currency));
    r.set("items_rows_thermal", build_items_rows_thermal(sample_lines(true), currency));
    r.set("logo_path", rq.logo_path);
    r.set("signature_path", "");
    r.set("bank_details_block", "");
    r.set("print_upi_qr", false);
    r.set("upi_id", "");
    r.set("tax_rows_block", build_tax_rows(180.0, currency));
    r.set("shipping_address", "");
    r.set("invoice_time", "");
    r.set("due_date", "");
    r.set("thermal_width", "80mm");
    r.set("thermal_margin", "4mm");
    r.set("branding_footer", get_branding_enabled() ? std::string(BRANDING_FOOTER_TEXT) : std::string());
    r.set("amount_in_words", amount_in_words(1680.0));
    return r;
}

}  // namespace

InvoiceRecord build_template_preview_record(const TemplatePreviewRequest& rq) {
    const std::string currency = rq.currency_symbol.empty() ? get_currency_symbol() : rq.currency_symbol;
    // Either miss, no chosen business or a business without invoices, falls through to the sample.
    if (rq.business_id)
        if (const auto latest = db::fetch_latest_invoice_id_for_business(*rq.business_id))
            return latest_invoice_record(*latest, rq, currency);
    return sample_record(rq, currency);
}

std::string render_template_preview(const TemplatePreviewRequest& rq) {
    InvoiceRecord record = build_template_preview_record(rq);
    return render_invoice(record, rq.template_name.empty() ? std::string("Classic") : rq.template_name);
}

}  // namespace utils
