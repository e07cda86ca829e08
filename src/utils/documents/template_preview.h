// The settings page's template preview: the chosen business's latest invoice, or a sample
// invoice, filled into the chosen template with the page's currency and colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "utils/documents/invoice_renderer.h"

namespace utils {

struct TemplatePreviewRequest {
    std::optional<std::int64_t> business_id;  // the business chosen on the page, if any
    std::string business_name;                // its name; the sample says "Your Business" when empty
    std::string logo_path;                    // the page's copy of its logo path
    std::string template_name;                // "Classic" when empty
    std::string currency_symbol;              // the stored symbol when empty
    std::string green_grid_color;             // the chosen colour (#rrggbb)
    std::string today;                        // YYYY-MM-DD, the sample's date
};

// The record to preview. With an invoice of the business: its latest invoice's record as the
// document builder makes it (build_invoice_record), except that a missing status reads DRAFT,
// subtotal, GST total and grand total are bare amounts ("1,234.50", no symbol), the logo falls
// back to the request's, and the signature has no box (it is embedded at its own size).
// Otherwise the sample invoice INV-1001 of two lines (1,500.00 + 180.00 GST = 1,680.00).
// Both use the request's currency and colour, never black-and-white. Store errors propagate.
InvoiceRecord build_template_preview_record(const TemplatePreviewRequest& request);

// That record rendered with the request's template (Classic when empty). Throws the store's and
// the renderer's errors.
std::string render_template_preview(const TemplatePreviewRequest& request);

}  // namespace utils
