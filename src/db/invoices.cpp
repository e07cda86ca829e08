// Sales invoices store.
#include "db/invoices.h"

#include <array>

#include "db/business_names.h"
#include "db/dates.h"
#include "db/id_set.h"
#include "db/invoice_math.h"
#include "db/masters.h"

namespace db {

// Reads and writes sales invoices, their lines and their numbers in SQLite. Several writers come
// in two forms: one works on the caller's connection, so it can join a larger transaction, and the
// other opens a transaction and calls the first. A new invoice is built in steps, with the header
// first, since the number and the lines need its id, and the total once the lines are known.
// Issued numbers are also kept in a table of their own, from which the next number is worked out.
// The listings that combine several passes hold a ReadSnapshot across them.
const Value& Record::at(std::string_view key) const {
    // The first field with the key wins. The returned reference points into this record, so it
    // must not outlive it.
    for (const auto& [k, v] : fields_)
        if (k == key) return v;
    throw Error("No field " + std::string(key) + " in the record.");
}

// Lets a caller test for a key on which at would throw. A field that holds null still counts as
// present.
bool Record::contains(std::string_view key) const {
    for (const auto& f : fields_)
        if (f.first == key) return true;
    return false;
}

// ---- Listings and reads ----------------------------------------------------------------------

Rows fetch_invoices() {
    auto c = get_connection();
    // Taken before the business names are loaded, so that names and invoices are read from the
    // same state of the store.
    ReadSnapshot snapshot(c);
    const BusinessNames businesses(c);
    namespace col = invoice_list_col;
    Rows rows;
    // The business column holds the business id until it is replaced by the name.
    c.for_each_row(
        "SELECT id, business_id, customer_name, total_amount, invoice_date, status, whatsapp_status, "
        "whatsapp_sent_at, invoice_number FROM invoices ORDER BY id DESC",
        {}, [&](const RowReader& r) {
            // When no row comes back there is nothing to complete, and the invoice is left out of
            // the list.
            Row* row = businesses.add_row(r, col::BUSINESS_NAME, col::INVOICE_NUMBER, col::COUNT, rows);
            if (!row) return;
            Value number = r.value(col::INVOICE_NUMBER);
            // An invoice without a number shows its id as text, the same fallback as the COALESCE
            // in the other reads.
            row->push_back(number.is_null() ? Value(std::to_string(r.stored_int(col::ID))) : std::move(number));
        });
    return rows;
}

// Invoices of the same date are ordered by id, newest first, with or without a business. No
// business id lists the invoices of all businesses, and a negative limit means no limit to SQLite.
Rows fetch_recent_invoices(std::optional<std::int64_t> business_id, int limit) {
    auto c = get_connection();
    // For one business the (business, date) index yields the rows in this order, so only the
    // first `limit` are read.
    if (business_id)
        return c.query(
            "SELECT id, customer_name, invoice_date, total_amount, status, "
            "COALESCE(invoice_number, CAST(id AS TEXT)) FROM invoices "
            "WHERE business_id = ? ORDER BY invoice_date DESC, id DESC LIMIT ?",
            {*business_id, limit});
    return c.query(
        "SELECT id, customer_name, invoice_date, total_amount, status, "
        "COALESCE(invoice_number, CAST(id AS TEXT)) FROM invoices "
        "ORDER BY invoice_date DESC, id DESC LIMIT ?",
        {limit});
}

// Sorts as fetch_recent_invoices does, so the result is the first invoice of that list for the
// same business. The two orders should be changed together.
std::optional<std::int64_t> fetch_latest_invoice_id_for_business(std::int64_t business_id) {
    auto c = get_connection();
    return c
        .scalar("SELECT id FROM invoices WHERE business_id = ? ORDER BY invoice_date DESC, id DESC LIMIT 1",
                {business_id})
        .opt_int();
}

// The left joins keep an invoice whose business or party row is gone. The r[n] positions below
// count the SELECT list from 0, so a new column belongs at the end of the list; one put in between
// would shift every later index.
InvoicePrintRecord fetch_invoice_for_print(std::int64_t invoice_id) {
    auto c = get_connection();
    auto h = c.query_one(
        "SELECT i.id, i.invoice_date, i.status, b.name, b.address, b.phone, b.logo_path, b.signature_path, b.gstin, "
        "b.state, b.invoice_template, b.thermal_paper_mm, b.green_grid_color, i.customer_name, i.customer_address, "
        "i.payment_mode, i.bank_account_id, i.due_date, b.id, i.gst_applicable, "
        "COALESCE(i.invoice_number, CAST(i.id AS TEXT)), b.city, b.pincode, b.email, b.state_code, p.gstin, "
        "p.state_code, i.place_of_supply "
        "FROM invoices i LEFT JOIN businesses b ON b.id = i.business_id LEFT JOIN parties p ON p.id = i.party_id "
        "WHERE i.id = ?",
        {invoice_id});
    if (!h) throw Error("Invoice not found");
    const Row& r = *h;
    // A null flag counts as GST applying; a stored value other than 1 turns it off.
    const bool gst = r[19].is_null() || r[19].to_int() == 1;

    InvoicePrintRecord rec;
    // The totals are added up from the stored line amounts and each product's present GST rate,
    // not taken from the header's total_amount.
    double subtotal = 0, discount_total = 0, gst_total = 0;
    for (auto& l : c.query(
             "SELECT ps.name, ps.barcode, ii.quantity, ii.price, ii.amount, ps.gst_rate, ii.discount_percent, "
             "ii.discount_amount, ps.hsn_sac, ps.unit FROM invoice_items ii JOIN products_services ps ON ps.id = ii.product_service_id "
             "WHERE ii.invoice_id = ? ORDER BY ii.id",
             {invoice_id})) {
        const double amount = l[4].to_double();
        const double rate = gst ? l[5].to_double() : 0.0;
        subtotal += amount;
        discount_total += l[7].to_double();
        // GST is charged on the amount after discount: 450 at 18 percent adds 81.
        gst_total += amount * rate / 100.0;
        // The row gets the rate that the sum used, so a line shows 0 percent when GST does not
        // apply, whatever the product's own rate is.
        l[5] = gst ? Value(rate) : Value(0.0);
        // The query result lives until the loop ends and is used nowhere else, so its rows can be
        // moved out. The row must not be read after this.
        rec.items.push_back(std::move(l));
    }
    if (!gst) gst_total = 0;

    std::string green = r[12].to_text();
    if (green.empty()) green = "#1f8b2e";

    auto& hd = rec.header;
    // This is the row id. The number from the business's series goes in further down as
    // invoice_number.
    hd.add("invoice_no", r[0]);
    hd.add("date", r[1]);
    hd.add("status", r[2]);
    hd.add("business_name", r[3]);
    hd.add("business_address", r[4]);
    hd.add("business_phone", r[5]);
    hd.add("logo_path", r[6]);
    hd.add("signature_path", r[7]);
    hd.add("gstin", r[8]);
    hd.add("state", r[9]);
    hd.add("invoice_template", r[10]);
    hd.add("thermal_paper_mm", r[11]);
    hd.add("green_grid_color", green);
    // tax_rate and tax_amount are fixed at 0; the GST is carried by gst_total and the three split
    // fields.
    hd.add("tax_rate", 0);
    hd.add("customer_name", r[13]);
    hd.add("customer_address", r[14]);
    hd.add("subtotal", subtotal);
    hd.add("discount_total", discount_total);
    hd.add("gst_total", gst_total);
    hd.add("tax_amount", 0);
    // The line amounts already have their discounts taken off, so discount_total is not subtracted
    // again: 450 left after a discount of 50, plus GST of 81, gives 531.
    hd.add("total", subtotal + gst_total);
    hd.add("payment_mode", r[15]);
    hd.add("bank_account_id", r[16]);
    hd.add("due_date", r[17]);
    hd.add("business_id", r[18]);
    // Compares the business's state with the stored place of supply; the customer's own state code
    // takes no part. If either is empty the supply counts as within the state, and GST of 81 is
    // shown as 40.5 CGST and 40.5 SGST.
    const bool inter = is_inter_state(r[24].to_text(), r[27].to_text());
    const GstSplit split = split_gst(gst_total, inter);
    hd.add("invoice_number", r[20]);
    hd.add("business_city", r[21]);
    hd.add("business_pincode", r[22]);
    hd.add("business_email", r[23]);
    hd.add("business_state_code", r[24]);
    hd.add("customer_gstin", r[25]);
    hd.add("customer_state_code", r[26]);
    hd.add("place_of_supply", r[27]);
    hd.add("inter_state", inter ? 1 : 0);
    hd.add("cgst_total", split.cgst);
    hd.add("sgst_total", split.sgst);
    hd.add("igst_total", split.igst);
    return rec;
}

// None stands for two cases: there is no such invoice, or its status is null.
std::optional<std::string> fetch_invoice_status(Connection& c, std::int64_t invoice_id) {
    auto row = c.query_one("SELECT status FROM invoices WHERE id = ?", {invoice_id});
    if (!row) return std::nullopt;
    return (*row)[0].opt_text();
}

// For callers without a connection. Code inside a transaction should use the overload above, so
// that the read goes through the same connection as its writes.
std::optional<std::string> fetch_invoice_status(std::int64_t invoice_id) {
    auto c = get_connection();
    return fetch_invoice_status(c, invoice_id);
}

Rows fetch_sales_invoices(std::int64_t business_id) {
    auto c = get_connection();
    ReadSnapshot snapshot(c);
    // One pass over every line in stored order marks the invoices with a line of a stock
    // product; testing each invoice through its lines' index took a search per invoice and
    // one per line. A line matches only a product that exists, as the join did.
    IdSet stock_products;
    // A null product_type counts as PRODUCT and case is ignored, so "product" matches too.
    c.for_each_row("SELECT id FROM products_services WHERE UPPER(COALESCE(product_type, 'PRODUCT')) = 'PRODUCT'", {},
                   [&](const RowReader& r) { stock_products.insert(r.stored_int(0)); });
    IdSet with_stock;
    c.for_each_row("SELECT invoice_id, product_service_id FROM invoice_items NOT INDEXED", {},
                   [&](const RowReader& r) {
                       const auto product = r.int_at(1);
                       // A line with no product id, or with one outside the set such as a service,
                       // does not mark its invoice.
                       if (!product || !stock_products.contains(*product)) return;
                       // Several stock lines of one invoice insert the same id, which changes
                       // nothing, so the invoice is listed once.
                       if (const auto invoice = r.int_at(0)) with_stock.insert(*invoice);
                   });
    // The headers newest first in stored order (NOT INDEXED: nearly every invoice is the
    // business's).
    Rows rows;
    c.for_each_row("SELECT id, customer_name, invoice_date FROM invoices NOT INDEXED WHERE business_id = ? "
                   "ORDER BY id DESC",
                   {business_id}, [&](const RowReader& r) {
                       // with_stock holds invoices of all businesses; the WHERE clause above
                       // narrows the rows to this one.
                       if (!with_stock.contains(r.stored_int(sales_invoice_col::ID))) return;
                       Row& row = rows.emplace_back();
                       row.reserve(sales_invoice_col::COUNT);
                       r.append_to(row, 0, sales_invoice_col::COUNT);
                   });
    return rows;
}

// A missing invoice gives none here, where fetch_invoice_for_print throws. The columns are read by
// position, so their order matters to callers.
std::optional<Row> fetch_invoice_header(std::int64_t invoice_id) {
    auto c = get_connection();
    return c.query_one(
        "SELECT business_id, customer_name, invoice_date, status, payment_mode, bank_account_id, customer_address, "
        "place_of_supply, COALESCE(invoice_number, CAST(id AS TEXT)) FROM invoices WHERE id = ?",
        {invoice_id});
}

// The left join keeps a line whose product no longer exists, with a null name and barcode. The
// product id is taken from the line itself, so it is still there. Ordering by line id gives the
// order in which the lines were added.
Rows fetch_invoice_lines(std::int64_t invoice_id) {
    auto c = get_connection();
    return c.query(
        "SELECT ps.name, ps.barcode, ii.quantity, ii.price, ii.discount_percent, ii.amount, ii.purchase_item_id, "
        "ii.product_service_id FROM invoice_items ii LEFT JOIN products_services ps ON ps.id = ii.product_service_id "
        "WHERE ii.invoice_id = ? ORDER BY ii.id",
        {invoice_id});
}

// Applies the same test as the printed invoice, to the same two stored codes, so both agree on
// IGST or CGST with SGST. A missing invoice gives false.
bool is_invoice_inter_state(Connection& c, std::int64_t invoice_id) {
    const auto r = c.query_one(
        "SELECT b.state_code, i.place_of_supply FROM invoices i LEFT JOIN businesses b ON b.id = i.business_id "
        "WHERE i.id = ?",
        {invoice_id});
    return r && is_inter_state((*r)[0].to_text(), (*r)[1].to_text());
}

bool is_invoice_inter_state(std::int64_t invoice_id) {
    auto c = get_connection();
    return is_invoice_inter_state(c, invoice_id);
}

// ---- Invoice numbers -------------------------------------------------------------------------

std::string format_invoice_number(const std::string& prefix, const std::string& financial_year_label,
                                  std::int64_t seq) {
    // "2026-27" -> "26-27".
    const std::string year = financial_year_label.size() == 7 ? financial_year_label.substr(2) : financial_year_label;
    std::string n = std::to_string(seq);
    // Four digits is a least width, not a limit: 7 becomes "0007", while 12345 stays as it is.
    if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
    // Prefix "AB", label "2026-27" and seq 7 give "AB/26-27/0007". Without a prefix there is no
    // leading slash.
    const std::string number = (prefix.empty() ? "" : prefix + "/") + year + "/" + n;
    // With a label like "2026-27", everything but the prefix takes 11 characters, so a prefix of 5
    // just fits. Once the sequence passes 9999 only 4 are left. The length is counted in bytes, so
    // a non-ASCII letter takes more than one.
    if (number.size() > 16)
        throw Error("The invoice number " + number +
                    " would be longer than the 16 characters a GST invoice number may have; "
                    "choose a shorter invoice prefix in Settings.");
    return number;
}

// Call this inside a transaction: the highest number is read first and the new one is inserted
// after it, and a save that fails later must take the number back with it. An invoice that already
// has a number gets the same one again, and no sequence value is used up.
std::string assign_invoice_number(Connection& c, std::int64_t invoice_id) {
    const auto r = c.query_one(
        "SELECT i.invoice_number, i.business_id, i.invoice_date, b.fy_start_month, b.fy_start_day, "
        "b.invoice_prefix FROM invoices i LEFT JOIN businesses b ON b.id = i.business_id WHERE i.id = ?",
        {invoice_id});
    if (!r) throw Error("Invoice not found");
    const Row& row = *r;
    if (!row[0].is_null() && !row[0].to_text().empty()) return row[0].to_text();
    const std::int64_t business_id = row[1].to_int();
    // The date part: a date may carry a time after one space.
    const auto year = financial_year_for(row[2].to_text().substr(0, 10), static_cast<int>(row[3].to_int(4)),
                                         static_cast<int>(row[4].to_int(1)));
    // Each business counts from 1 in each financial year: with 12 as the highest seq, the next is
    // 13. The series is read from invoice_numbers rather than from invoices, and delete_invoice
    // runs no delete on that table.
    const std::int64_t seq =
        c.scalar("SELECT COALESCE(MAX(seq), 0) + 1 FROM invoice_numbers WHERE business_id = ? AND financial_year = ?",
                 {business_id, year.label})
            .to_int();
    // This throws when the number is too long, which happens before either write below.
    const std::string number = format_invoice_number(row[5].to_text(), year.label, seq);
    // Both writes are needed: the next call finds the highest seq in this table, while the
    // listings read the copy on the invoice. The year and seq are stored apart from the text, so a
    // changed prefix does not disturb the count.
    c.exec("INSERT INTO invoice_numbers (business_id, financial_year, seq, invoice_number, invoice_id, invoice_date) "
           "VALUES (?, ?, ?, ?, ?, ?)",
           {business_id, year.label, seq, number, invoice_id, row[2]});
    c.exec("UPDATE invoices SET invoice_number = ? WHERE id = ?", {number, invoice_id});
    return number;
}

// The left join keeps numbers whose invoice is gone; these have a null status and use the date
// recorded at issue. Otherwise the invoice's present date decides whether it is in the range,
// which includes both ends. SQLite lets the WHERE clause use the alias d.
Rows fetch_issued_invoice_numbers(std::int64_t business_id, const std::string& start, const std::string& end) {
    auto c = get_connection();
    return c.query(
        "SELECT n.invoice_number, n.invoice_id, COALESCE(i.invoice_date, n.invoice_date) AS d, i.status, "
        "n.financial_year, n.seq FROM invoice_numbers n LEFT JOIN invoices i ON i.id = n.invoice_id "
        "WHERE n.business_id = ? AND d BETWEEN ? AND ? ORDER BY n.financial_year, n.seq",
        {business_id, start, end});
}

// ---- Writes -------------------------------------------------------------------------------------

std::int64_t create_invoice(Connection& c, std::int64_t business_id, const std::string& customer_name,
                            const std::string& customer_address, double total_amount, int gst_applicable) {
    // Read once, so the invoice date and due date agree even if midnight passes. The status is not
    // named in the insert, so the table's default applies.
    const std::string today = today_iso();
    c.exec(
        "INSERT INTO invoices (business_id, customer_name, customer_address, invoice_date, due_date, total_amount, "
        "gst_applicable, payment_mode, bank_account_id) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, NULL)",
        {business_id, customer_name, customer_address, today, today, total_amount, gst_applicable});
    return c.last_insert_id();
}

std::int64_t create_invoice(std::int64_t business_id, const std::string& customer_name,
                            const std::string& customer_address, double total_amount, int gst_applicable) {
    return with_transaction([&](Connection& c) {
        return create_invoice(c, business_id, customer_name, customer_address, total_amount, gst_applicable);
    });
}

// No discount means 0 percent. The percent is not clamped here, and the header's total is not
// touched; save_invoice takes care of both.
void add_invoice_item(Connection& c, std::int64_t invoice_id, std::int64_t product_id, double quantity, double rate,
                      std::optional<double> discount_percent, std::optional<std::int64_t> purchase_item_id) {
    const double disc = discount_percent.value_or(0.0);
    // These are the same steps as in compute_line, which save_invoice uses for the total, so a
    // change to one must be made in the other. 10 x 50 at 10 percent stores a discount of 50 and
    // an amount of 450.
    const double discount_amount = quantity * rate * disc / 100.0;
    const double amount = quantity * rate - discount_amount;
    c.exec(
        "INSERT INTO invoice_items (invoice_id, product_service_id, quantity, price, discount_percent, "
        "discount_amount, amount, purchase_item_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {invoice_id, product_id, quantity, rate, disc, discount_amount, amount, purchase_item_id});
}

// Stores the line without a batch, by passing none for purchase_item_id.
void add_invoice_item(std::int64_t invoice_id, std::int64_t product_id, double quantity, double rate,
                      std::optional<double> discount_percent) {
    with_transaction([&](Connection& c) {
        add_invoice_item(c, invoice_id, product_id, quantity, rate, discount_percent, std::nullopt);
    });
}

std::int64_t create_invoice_header(Connection& c, std::int64_t business_id, const std::string& customer_name,
                                   const std::string& customer_address, const std::string& invoice_date,
                                   const std::string& status, const std::optional<std::string>& payment_mode,
                                   std::optional<std::int64_t> bank_account_id,
                                   std::optional<std::int64_t> party_id, int gst_applicable,
                                   const std::optional<std::string>& place_of_supply) {
    // The total starts at 0 and the number is left out; the caller adds them with
    // set_invoice_total and assign_invoice_number. The due date is set to the invoice date.
    c.exec(
        "INSERT INTO invoices (business_id, customer_name, customer_address, invoice_date, due_date, total_amount, "
        "status, payment_mode, bank_account_id, party_id, gst_applicable, place_of_supply) "
        "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
        {business_id, customer_name, customer_address, invoice_date, invoice_date, status, payment_mode,
         bank_account_id, party_id, gst_applicable, place_of_supply});
    // This is the id of the connection's latest insert, so it has to be read before anything else
    // is inserted on it.
    return c.last_insert_id();
}

// Leaves the number, the due date and the total as they were. An id that matches no invoice
// changes nothing and raises no error, which is why save_invoice looks the invoice up first.
void update_invoice_header(Connection& c, std::int64_t invoice_id, std::int64_t business_id,
                           const std::string& customer_name, const std::string& customer_address,
                           const std::string& invoice_date, const std::string& status,
                           const std::optional<std::string>& payment_mode,
                           std::optional<std::int64_t> bank_account_id, std::optional<std::int64_t> party_id,
                           int gst_applicable, const std::optional<std::string>& place_of_supply) {
    c.exec(
        "UPDATE invoices SET business_id = ?, customer_name = ?, customer_address = ?, invoice_date = ?, status = ?, "
        "payment_mode = ?, bank_account_id = ?, party_id = ?, gst_applicable = ?, place_of_supply = ? WHERE id = ?",
        {business_id, customer_name, customer_address, invoice_date, status, payment_mode, bank_account_id, party_id,
         gst_applicable, place_of_supply, invoice_id});
}

// The header keeps its total until set_invoice_total is called.
void delete_invoice_items(Connection& c, std::int64_t invoice_id) {
    c.exec("DELETE FROM invoice_items WHERE invoice_id = ?", {invoice_id});
}

void set_invoice_total(Connection& c, std::int64_t invoice_id, double total_amount) {
    c.exec("UPDATE invoices SET total_amount = ? WHERE id = ?", {total_amount, invoice_id});
}

// Writes the status alone. The stock draw for an invoice that becomes PAID is a separate step,
// made in save_invoice.
void update_invoice_status(Connection& c, std::int64_t invoice_id, const std::string& status) {
    c.exec("UPDATE invoices SET status = ? WHERE id = ?", {status, invoice_id});
}

void update_invoice_status(std::int64_t invoice_id, const std::string& status) {
    with_transaction([&](Connection& c) { update_invoice_status(c, invoice_id, status); });
}

// The status is tested in the UPDATE itself, so an invoice that has just become PAID cannot be
// cancelled between a check and the write. False means that the invoice is missing or is not a
// draft.
bool cancel_draft_invoice(Connection& c, std::int64_t invoice_id) {
    return c.exec("UPDATE invoices SET status = ? WHERE id = ? AND status = ?",
                  {INVOICE_CANCELLED, invoice_id, INVOICE_DRAFT}) > 0;
}

bool cancel_draft_invoice(std::int64_t invoice_id) {
    return with_transaction([&](Connection& c) { return cancel_draft_invoice(c, invoice_id); });
}

// All four columns are overwritten together, so a value passed as none clears what was stored. To
// keep an earlier id or error, pass it again.
void update_invoice_whatsapp(Connection& c, std::int64_t invoice_id, const std::optional<std::string>& status,
                             const std::optional<std::string>& whatsapp_id, const std::optional<std::string>& sent_at,
                             const std::optional<std::string>& last_error) {
    c.exec(
        "UPDATE invoices SET whatsapp_status = ?, whatsapp_id = ?, whatsapp_sent_at = ?, whatsapp_last_error = ? "
        "WHERE id = ?",
        {status, whatsapp_id, sent_at, last_error, invoice_id});
}

void update_invoice_whatsapp(std::int64_t invoice_id, const std::optional<std::string>& status,
                             const std::optional<std::string>& whatsapp_id, const std::optional<std::string>& sent_at,
                             const std::optional<std::string>& last_error) {
    with_transaction([&](Connection& c) {
        update_invoice_whatsapp(c, invoice_id, status, whatsapp_id, sent_at, last_error);
    });
}

namespace {

// The only tables whose payment details may be set; the statement takes its name from here.
constexpr std::array<const char*, 4> kPaymentTables = {"invoices", "purchases", "sales_returns", "purchase_returns"};

}  // namespace

void update_payment_details(Connection& c, const std::string& table, std::int64_t record_id,
                            const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id) {
    // A table name cannot be a bound parameter, so it has to be joined into the statement. known
    // points to the matching constant, and the caller's own string stays out of the SQL.
    const char* known = nullptr;
    for (const char* t : kPaymentTables)
        if (table == t) known = t;
    if (!known) throw Error("Payment details cannot be set for table " + table + ".");
    c.exec(std::string("UPDATE ") + known + " SET payment_mode = ?, bank_account_id = ? WHERE id = ?",
           {payment_mode, bank_account_id, record_id});
}

void update_payment_details(const std::string& table, std::int64_t record_id,
                            const std::optional<std::string>& payment_mode,
                            std::optional<std::int64_t> bank_account_id) {
    // Checked before a connection is even opened.
    bool known = false;
    for (const char* t : kPaymentTables) known = known || table == t;
    if (!known) throw Error("Payment details cannot be set for table " + table + ".");
    // The overload repeats the check, because it can also be called directly.
    with_transaction([&](Connection& c) { update_payment_details(c, table, record_id, payment_mode, bank_account_id); });
}

void delete_invoice(Connection& c, std::int64_t invoice_id) {
    // The overload below calls this within with_transaction, so this transaction has to work
    // nested in another. Called on a bare connection, it keeps the two deletes together.
    Transaction tx(c);
    // Lines go before the header, so at no point does a line refer to an invoice that is gone.
    c.exec("DELETE FROM invoice_items WHERE invoice_id = ?", {invoice_id});
    c.exec("DELETE FROM invoices WHERE id = ?", {invoice_id});
    tx.commit();
}

void delete_invoice(std::int64_t invoice_id) {
    with_transaction([&](Connection& c) { delete_invoice(c, invoice_id); });
}

}  // namespace db
