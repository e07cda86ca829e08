// Reads behind the GST returns (GSTR-1 and GSTR-3B) of one business over a period: its
// invoices of every status with their lines, its sales returns, and its purchases and
// purchase returns with their GST and the vendor's state.
//
// A document belongs to the period by the date part of its date (the first ten characters),
// so an older invoice dated with a time of day on the period's last day still counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "db/connection.h"

namespace db {

struct GstReturnRows {
    Rows invoices;          // gst_invoice_col
    Rows invoice_lines;     // gst_invoice_line_col
    Rows credit_notes;      // gst_credit_note_col, one row per return line
    Rows purchases;         // gst_inward_col
    Rows purchase_returns;  // gst_inward_col (STATUS NULL)
};

// Invoices of every status, by date then id. NUMBER is the invoice number, or the id as text
// for an invoice saved before numbers were given. CUSTOMER_GSTIN is the customer party's
// (NULL for none); PLACE_OF_SUPPLY a state code (NULL when unknown); GST_APPLICABLE 1 or 0
// (a NULL reads as 1).
namespace gst_invoice_col {
inline constexpr std::size_t ID = 0, NUMBER = 1, INVOICE_DATE = 2, STATUS = 3, GST_APPLICABLE = 4,
                             CUSTOMER_NAME = 5, CUSTOMER_GSTIN = 6, PLACE_OF_SUPPLY = 7, TOTAL_AMOUNT = 8, COUNT = 9;
}
// Lines of those invoices in invoice and line order; lines of products that no longer exist
// are left out, as the GST totals leave them out. GST_RATE is the product's current rate.
namespace gst_invoice_line_col {
inline constexpr std::size_t INVOICE_ID = 0, PRODUCT_NAME = 1, HSN_SAC = 2, UNIT = 3, PRODUCT_TYPE = 4,
                             QUANTITY = 5, AMOUNT = 6, GST_RATE = 7, COUNT = 8;
}
// Sales return lines, by return id then line id, with the invoice returned against: its
// number, date, total, place of supply and the customer's GSTIN (NULL when it is gone).
namespace gst_credit_note_col {
inline constexpr std::size_t RETURN_ID = 0, RETURN_DATE = 1, INVOICE_ID = 2, CUSTOMER_GSTIN = 3,
                             PLACE_OF_SUPPLY = 4, INVOICE_DATE = 5, INVOICE_TOTAL = 6, PRODUCT_NAME = 7,
                             HSN_SAC = 8, UNIT = 9, PRODUCT_TYPE = 10, QUANTITY = 11, AMOUNT = 12, TAX_RATE = 13,
                             COUNT = 14;
}
// One row per bill (every status) or purchase return that has lines, by date then id: the
// lines' amounts and tax, and the vendor's state code (its party's, else its GSTIN's first
// two characters; NULL when unknown).
namespace gst_inward_col {
inline constexpr std::size_t ID = 0, DOC_DATE = 1, STATUS = 2, TAXABLE = 3, TAX = 4, VENDOR_STATE = 5, COUNT = 6;
}

// Everything above for the business and the dates (both included), read in one transaction.
GstReturnRows fetch_gst_return_rows(std::int64_t business_id, const std::string& start, const std::string& end);

}  // namespace db
