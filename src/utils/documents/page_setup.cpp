// Invoice page setups: roll, half sheet and A4, with the monochrome rules.
#include "utils/documents/page_setup.h"

#include <regex>

#include "utils/documents/invoice_renderer.h"
#include "utils/documents/invoice_utils.h"
#include "utils/preferences.h"

namespace utils {

// Turns a template name, a roll width and two print preferences into the CSS that sets an invoice
// PDF's paper, and pairs that CSS with the rendered HTML. build_invoice_document renders the
// record first, then derives the page setup from the same template name and the record's own
// thermal_width, so both halves describe one template. The write_invoice_pdf overloads pass the
// two strings on to a single conversion or to a shared run.
std::string thermal_roll_width(const std::string& thermal_paper) {
    // Anchored at both ends, so the whole setting must be one number with an optional unit: "57.5
    // MM" gives "57.5mm", while "0" and "2 inch" end at 80mm.
    static const std::regex width(R"(^\s*([0-9]+(?:\.[0-9]+)?)\s*(?:mm)?\s*$)", std::regex::icase);
    std::smatch m;
    if (std::regex_match(thermal_paper, m, width) && std::stod(m[1].str()) > 0) return m[1].str() + "mm";
    return "80mm";
}

std::string invoice_page_css(const std::string& template_name, const std::string& thermal_paper, bool half_page,
                             bool bw_mode) {
    auto sheet = [](const char* size, const char* margin) {
        return std::string("@page { size: ") + size + "; margin: " + margin +
               "; }\n"
               "body { margin: 0 !important; padding: 0 !important; }\n"
               ".invoice-page { width: 100% !important; max-width: none !important; margin: 0 !important; "
               "padding: " + margin + " !important; }\n";
    };
    std::string css;
    // The roll is tested first, so half-page printing has no effect on the Thermal template.
    if (template_name == "Thermal") css = "@page { size: " + thermal_roll_width(thermal_paper) + " auto; margin: 2mm; }\n";
    // A tax invoice's fields fill more than half an A4 sheet; on the half sheet the page is
    // drawn at 80 % so a short invoice still fits one sheet.
    else if (half_page) css = sheet("A5 landscape", "6mm") + "html { zoom: 0.8; }\n";
    else css = sheet("210mm 297mm", "10mm");
    // Appended last, so at equal importance and specificity these rules win over the ones above.
    if (bw_mode) css += black_and_white_css();
    return css;
}

std::string invoice_page_css(const std::string& template_name, const std::string& thermal_paper) {
    return invoice_page_css(template_name, thermal_paper, get_half_page_print(), get_bw_mode());
}

InvoiceDocument build_invoice_document(std::int64_t invoice_id) {
    auto [record, template_name] = build_invoice_record(invoice_id);
    InvoiceDocument doc;
    doc.html = render_invoice(record, template_name);
    doc.page_css = invoice_page_css(template_name, record.text("thermal_width"));
    // Moved only now, because both calls above still read the name.
    doc.template_name = std::move(template_name);
    return doc;
}

void write_invoice_pdf(const InvoiceDocument& document, const std::string& output_path, std::stop_token stop) {
    html_to_pdf(document.html, output_path, document.page_css, std::move(stop));
}

void write_invoice_pdf(PdfRun& run, const InvoiceDocument& document, const std::string& output_path) {
    run.convert(document.html, output_path, document.page_css);
}

}  // namespace utils
