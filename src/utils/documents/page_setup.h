// The page setup of invoice PDFs: a style sheet inserted into the document that decides its
// paper. Thermal prints on a till roll (one page as tall as the receipt), the other templates
// on a half sheet (A5 landscape) when half-page printing is on, else on A4; black-and-white mode
// appends the monochrome rules. Export, printing and WhatsApp all convert through it.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

namespace utils {

class PdfRun;

// The roll width of a thermal paper setting as a CSS length: "58mm" for "58mm", "58" or
// " 58 mm"; "80mm" when the setting names no width.
std::string thermal_roll_width(const std::string& thermal_paper);

// The page-setup style sheet for a template:
//   Thermal: @page { size: <roll width> auto; margin: 2mm; } (a roll; see html_to_pdf);
//   half page: @page { size: A5 landscape; margin: 6mm; }, the body without margin or padding
//     and the invoice-page at full width with 6mm padding;
//   otherwise: @page { size: 210mm 297mm; margin: 10mm; }, the same with 10mm padding;
// followed, in black-and-white mode, by the monochrome rules (black_and_white_css).
std::string invoice_page_css(const std::string& template_name, const std::string& thermal_paper, bool half_page,
                             bool bw_mode);
// The same with half-page printing and black-and-white mode read from the preferences.
std::string invoice_page_css(const std::string& template_name, const std::string& thermal_paper);

// An invoice's document ready to be converted: its HTML, the template it was built with and
// its page setup.
struct InvoiceDocument {
    std::string html;
    std::string template_name;
    std::string page_css;
};

// Builds the invoice's document (build_invoice_html) and its page setup from the template, the
// business's thermal paper and the preferences. Store and template errors propagate. Any
// thread may call it.
InvoiceDocument build_invoice_document(std::int64_t invoice_id);

// Writes the document as a PDF file with its page setup (html_to_pdf; throws its errors, and
// utils::StopRequested once stop is requested).
void write_invoice_pdf(const InvoiceDocument& document, const std::string& output_path, std::stop_token stop = {});
// The same as one file of a run (several invoices printed or sent together share its browser).
void write_invoice_pdf(PdfRun& run, const InvoiceDocument& document, const std::string& output_path);

}  // namespace utils
