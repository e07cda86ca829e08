// Reads behind the GST returns (see gst_returns.h). The date tests compare the whole text
// against the period's ends with "~" after the last day, which sorts after a time of day, so
// the look-up indexes by business and date still serve them.
#include "db/gst_returns.h"

namespace db {

// Five queries collect the rows for one business and period inside a single transaction, so the
// lists agree with one another even if another connection writes meanwhile. Each SELECT fills its
// list by position, so its column order must stay in step with the matching constants in the
// header.
GstReturnRows fetch_gst_return_rows(std::int64_t business_id, const std::string& start, const std::string& end) {
    auto c = get_connection();
    Transaction t(c);
    // Every query binds this same list as ?1, ?2 and ?3. With an end of "2024-03-31", the text
    // "2024-03-31 18:05" is still below "2024-03-31~", while "2024-04-01" is above it.
    const Params params = {business_id, start, end + "~"};
    GstReturnRows r;
    // The left join keeps invoices that have no party. Sorting on ten characters makes invoices of
    // one day follow their ids, whatever time of day some of them carry.
    r.invoices = c.query(
        "SELECT i.id, COALESCE(NULLIF(TRIM(i.invoice_number), ''), CAST(i.id AS TEXT)), i.invoice_date, i.status,"
        "       COALESCE(i.gst_applicable, 1), i.customer_name, NULLIF(TRIM(pa.gstin), ''), i.place_of_supply,"
        "       i.total_amount"
        "  FROM invoices i LEFT JOIN parties pa ON pa.id = i.party_id"
        " WHERE i.business_id = ?1 AND i.invoice_date >= ?2 AND i.invoice_date <= ?3"
        " ORDER BY substr(i.invoice_date, 1, 10), i.id",
        params);
    // These rows are sorted by invoice id but the invoices by date, so match the two by INVOICE_ID
    // and not by walking both in step.
    r.invoice_lines = c.query(
        "SELECT ii.invoice_id, p.name, p.hsn_sac, p.unit, p.product_type, ii.quantity, ii.amount,"
        "       COALESCE(p.gst_rate, 0)"
        "  FROM invoices i JOIN invoice_items ii ON ii.invoice_id = i.id"
        "  JOIN products_services p ON p.id = ii.product_service_id"
        " WHERE i.business_id = ?1 AND i.invoice_date >= ?2 AND i.invoice_date <= ?3"
        " ORDER BY ii.invoice_id, ii.id",
        params);
    // The period tests the return's date, so the invoice's own date may fall before it. The left
    // joins keep a line whose product or invoice is gone, and the tax rate comes from the return
    // line, not the product.
    r.credit_notes = c.query(
        "SELECT r.id, r.return_date, r.invoice_id, NULLIF(TRIM(pa.gstin), ''), i.place_of_supply, i.invoice_date,"
        "       i.total_amount, COALESCE(p.name, ''), p.hsn_sac, p.unit, p.product_type, ri.quantity, ri.amount,"
        "       ri.tax_rate"
        "  FROM sales_returns r JOIN sales_return_items ri ON ri.return_id = r.id"
        "  LEFT JOIN products_services p ON p.id = ri.product_service_id"
        "  LEFT JOIN invoices i ON i.id = r.invoice_id"
        "  LEFT JOIN parties pa ON pa.id = i.party_id"
        " WHERE r.business_id = ?1 AND r.return_date >= ?2 AND r.return_date <= ?3"
        " ORDER BY r.id, ri.id",
        params);
    // Both queries below splice this in, so each must join the vendor's party under the alias v. A
    // blank state code with a GSTIN starting "27" gives "27"; two blanks give NULL.
    const char* const vendor_state =
        "COALESCE(NULLIF(TRIM(v.state_code), ''), NULLIF(substr(TRIM(v.gstin), 1, 2), ''))";
    r.purchases = c.query(
        std::string("SELECT p.id, p.purchase_date, p.status, TOTAL(pi.amount), TOTAL(pi.tax_amount), ") +
            vendor_state +
            "  FROM purchases p JOIN purchase_items pi ON pi.purchase_id = p.id"
            "  LEFT JOIN parties v ON v.id = p.party_id"
            " WHERE p.business_id = ?1 AND p.purchase_date >= ?2 AND p.purchase_date <= ?3"
            " GROUP BY p.id ORDER BY substr(p.purchase_date, 1, 10), p.id",
        params);
    // The literal NULL holds the STATUS position so that these rows share the purchases' column
    // layout. The vendor is reached through the original purchase; if that is gone, the return
    // stays with a NULL state.
    r.purchase_returns = c.query(
        std::string("SELECT r.id, r.return_date, NULL, TOTAL(ri.amount), TOTAL(ri.tax_amount), ") + vendor_state +
            "  FROM purchase_returns r JOIN purchase_return_items ri ON ri.return_id = r.id"
            "  LEFT JOIN purchases p ON p.id = r.purchase_id"
            "  LEFT JOIN parties v ON v.id = p.party_id"
            " WHERE r.business_id = ?1 AND r.return_date >= ?2 AND r.return_date <= ?3"
            " GROUP BY r.id ORDER BY substr(r.return_date, 1, 10), r.id",
        params);
    t.commit();
    return r;
}

}  // namespace db
