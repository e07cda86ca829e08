// Store rows into the GST returns' records (see gstr_data.h).
#include "utils/gstr_data.h"

#include <cctype>
#include <cstddef>
#include <map>

#include "db/db.h"

namespace utils::gstr {

namespace {

// Reads one business and period from the store and turns the rows into the records the returns are
// computed from. load_return_data first finds the business, since its state later decides which
// purchases are interstate, then attaches invoice lines through an id index, folds credit note
// rows into notes and collects dropped invoice numbers. line_of is shared by invoices and credit
// notes, with LineColumns telling it where each row kind keeps its values. Purchases and purchase
// returns both pass through inward_of.
bool is_service_type(const db::Value& type) {
    std::string t = type.to_text();
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t == "SERVICE";
}

// Where a row kind keeps a line's values.
struct LineColumns {
    // Filled by position in the braces at both calls of line_of. The members share one type, so
    // two swapped columns would still compile and put values in the wrong fields.
    std::size_t product, hsn, unit, type, quantity, amount, rate;
};

Line line_of(const db::Row& row, const LineColumns& c) {
    Line l;
    l.product = row[c.product].to_text();
    l.hsn = row[c.hsn].to_text();
    l.unit = row[c.unit].to_text();
    l.service = is_service_type(row[c.type]);
    l.quantity = row[c.quantity].to_double();
    l.taxable = row[c.amount].to_double();
    l.rate = row[c.rate].to_double();
    return l;
}

// A document is interstate only when both states are known and differ: vendor 29 against business
// 27 gives IGST, while an empty state on either side gives CGST and SGST.
std::vector<InwardDocument> inward_of(const db::Rows& rows, const std::string& state) {
    namespace col = db::gst_inward_col;
    std::vector<InwardDocument> out;
    for (const db::Row& r : rows) {
        const std::string vendor_state = r[col::VENDOR_STATE].to_text();
        out.push_back({r[col::ID].to_int(), r[col::DOC_DATE].to_text(), r[col::STATUS].to_text(),
                       r[col::TAXABLE].to_double(), r[col::TAX].to_double(),
                       !vendor_state.empty() && !state.empty() && vendor_state != state});
    }
    return out;
}

}  // namespace

std::string credit_note_number(std::int64_t return_id) { return "CN-" + std::to_string(return_id); }

ReturnData load_return_data(std::int64_t business_id, const Period& period) {
    ReturnData d;
    bool found = false;
    for (const db::Row& b : db::fetch_businesses()) {
        if (b[db::business_col::ID].to_int() != business_id) continue;
        found = true;
        d.business_name = b[db::business_col::NAME].to_text();
        d.sales.gstin = b[db::business_col::GSTIN].to_text();
        d.sales.state_code = b[db::business_col::STATE_CODE].to_text();
    }
    // Stops before the document rows are read, so an unknown id does not yield an empty return.
    if (!found) throw db::Error("The business no longer exists.");
    d.sales.period = period;

    const db::GstReturnRows rows = db::fetch_gst_return_rows(business_id, period.start, period.end);
    // Keeps positions, not pointers, because the invoices vector may move its elements as it
    // grows.
    std::map<std::int64_t, std::size_t> by_id;
    for (const db::Row& r : rows.invoices) {
        namespace col = db::gst_invoice_col;
        Invoice inv;
        inv.id = r[col::ID].to_int();
        inv.number = r[col::NUMBER].to_text();
        inv.date = r[col::INVOICE_DATE].to_text();
        inv.status = r[col::STATUS].to_text();
        inv.gst_applicable = r[col::GST_APPLICABLE].to_int() != 0;
        inv.customer_name = r[col::CUSTOMER_NAME].to_text();
        inv.customer_gstin = r[col::CUSTOMER_GSTIN].to_text();
        inv.place_of_supply = r[col::PLACE_OF_SUPPLY].to_text();
        // The size before the push is the position the invoice is about to take.
        by_id[inv.id] = d.sales.invoices.size();
        d.sales.invoices.push_back(std::move(inv));
    }
    for (const db::Row& r : rows.invoice_lines) {
        namespace col = db::gst_invoice_line_col;
        const auto it = by_id.find(r[col::INVOICE_ID].to_int());
        // A line whose invoice is not among the rows read above has nowhere to go and is left out.
        if (it == by_id.end()) continue;
        d.sales.invoices[it->second].lines.push_back(line_of(r, {col::PRODUCT_NAME, col::HSN_SAC, col::UNIT, col::PRODUCT_TYPE, col::QUANTITY, col::AMOUNT, col::GST_RATE}));
    }
    for (const db::Row& r : rows.credit_notes) {
        namespace col = db::gst_credit_note_col;
        const std::int64_t id = r[col::RETURN_ID].to_int();
        // The rows come one per returned line with the note's own values repeated. A new note
        // starts when the id changes, so rows 7, 7, 8 give two notes, the first with two lines.
        // This needs the rows of one return to be adjacent; otherwise a return would be split into
        // notes with the same number.
        if (d.sales.credit_notes.empty() || d.sales.credit_notes.back().id != id) {
            CreditNote cn;
            cn.id = id;
            cn.number = credit_note_number(id);
            cn.date = r[col::RETURN_DATE].to_text();
            cn.invoice_id = r[col::INVOICE_ID].to_int();
            cn.customer_gstin = r[col::CUSTOMER_GSTIN].to_text();
            cn.place_of_supply = r[col::PLACE_OF_SUPPLY].to_text();
            cn.invoice_date = r[col::INVOICE_DATE].to_text();
            cn.invoice_value = r[col::INVOICE_TOTAL].to_double();
            d.sales.credit_notes.push_back(std::move(cn));
        }
        d.sales.credit_notes.back().lines.push_back(line_of(r, {col::PRODUCT_NAME, col::HSN_SAC, col::UNIT, col::PRODUCT_TYPE, col::QUANTITY, col::AMOUNT, col::TAX_RATE}));
    }
    // Numbers whose invoice is gone (deleted drafts) count as cancelled documents.
    for (const db::Row& r : db::fetch_issued_invoice_numbers(business_id, period.start, period.end)) {
        namespace col = db::issued_number_col;
        if (r[col::STATUS].is_null())
            d.sales.dropped_numbers.push_back({r[col::INVOICE_NUMBER].to_text(), r[col::INVOICE_DATE].to_text()});
    }
    std::string state = d.sales.state_code;
    // The first two characters of a GSTIN are the state code, so one that begins with 27 gives
    // state 27. The fallback serves the purchases below and leaves sales.state_code empty.
    if (state.empty() && d.sales.gstin.size() >= 2) state = d.sales.gstin.substr(0, 2);
    d.purchases = inward_of(rows.purchases, state);
    d.purchase_returns = inward_of(rows.purchase_returns, state);
    return d;
}

}  // namespace utils::gstr
