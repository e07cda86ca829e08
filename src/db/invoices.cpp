// Sales invoices store.
#include "db/invoices.h"

#include <array>

#include "db/dates.h"

namespace db {

const Value& Record::at(std::string_view key) const {
    for (const auto& [k, v] : fields_)
        if (k == key) return v;
    throw Error("No field " + std::string(key) + " in the record.");
}

bool Record::contains(std::string_view key) const {
    for (const auto& f : fields_)
        if (f.first == key) return true;
    return false;
}

// ---- Listings and reads ----------------------------------------------------------------------

Rows fetch_invoices() {
    auto c = get_connection();
    return c.query(
        "SELECT i.id, b.name, i.customer_name, i.total_amount, i.invoice_date, i.status, i.whatsapp_status, "
        "i.whatsapp_sent_at FROM invoices i JOIN businesses b ON b.id = i.business_id ORDER BY i.id DESC");
}

Rows fetch_recent_invoices(std::optional<std::int64_t> business_id, int limit) {
    auto c = get_connection();
    // For one business the (business, date) index yields the rows in this order, so only the
    // first `limit` are read.
    if (business_id)
        return c.query(
            "SELECT id, customer_name, invoice_date, total_amount, status FROM invoices "
            "WHERE business_id = ? ORDER BY invoice_date DESC, id DESC LIMIT ?",
            {*business_id, limit});
    return c.query(
        "SELECT id, customer_name, invoice_date, total_amount, status FROM invoices "
        "ORDER BY invoice_date DESC, id DESC LIMIT ?",
        {limit});
}

std::optional<std::int64_t> fetch_latest_invoice_id_for_business(std::int64_t business_id) {
    auto c = get_connection();
    return c
        .scalar("SELECT id FROM invoices WHERE business_id = ? ORDER BY invoice_date DESC, id DESC LIMIT 1",
                {business_id})
        .opt_int();
}

InvoicePrintRecord fetch_invoice_for_print(std::int64_t invoice_id) {
    auto c = get_connection();
    auto h = c.query_one(
        "SELECT i.id, i.invoice_date, i.status, b.name, b.address, b.phone, b.logo_path, b.signature_path, b.gstin, "
        "b.state, b.invoice_template, b.thermal_paper_mm, b.green_grid_color, i.customer_name, i.customer_address, "
        "i.payment_mode, i.bank_account_id, i.due_date, b.id, i.gst_applicable "
        "FROM invoices i LEFT JOIN businesses b ON b.id = i.business_id WHERE i.id = ?",
        {invoice_id});
    if (!h) throw Error("Invoice not found");
    const Row& r = *h;
    const bool gst = r[19].is_null() || r[19].to_int() == 1;

    InvoicePrintRecord rec;
    double subtotal = 0, discount_total = 0, gst_total = 0;
    for (auto& l : c.query(
             "SELECT ps.name, ps.barcode, ii.quantity, ii.price, ii.amount, ps.gst_rate, ii.discount_percent, "
             "ii.discount_amount FROM invoice_items ii JOIN products_services ps ON ps.id = ii.product_service_id "
             "WHERE ii.invoice_id = ? ORDER BY ii.id",
             {invoice_id})) {
        const double amount = l[4].to_double();
        const double rate = gst ? l[5].to_double() : 0.0;
        subtotal += amount;
        discount_total += l[7].to_double();
        gst_total += amount * rate / 100.0;
        l[5] = gst ? Value(rate) : Value(0.0);
        rec.items.push_back(std::move(l));
    }
    if (!gst) gst_total = 0;

    std::string green = r[12].to_text();
    if (green.empty()) green = "#1f8b2e";

    auto& hd = rec.header;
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
    hd.add("tax_rate", 0);
    hd.add("customer_name", r[13]);
    hd.add("customer_address", r[14]);
    hd.add("subtotal", subtotal);
    hd.add("discount_total", discount_total);
    hd.add("gst_total", gst_total);
    hd.add("tax_amount", 0);
    hd.add("total", subtotal + gst_total);
    hd.add("payment_mode", r[15]);
    hd.add("bank_account_id", r[16]);
    hd.add("due_date", r[17]);
    hd.add("business_id", r[18]);
    return rec;
}

std::optional<std::string> fetch_invoice_status(Connection& c, std::int64_t invoice_id) {
    auto row = c.query_one("SELECT status FROM invoices WHERE id = ?", {invoice_id});
    if (!row) return std::nullopt;
    return (*row)[0].opt_text();
}

std::optional<std::string> fetch_invoice_status(std::int64_t invoice_id) {
    auto c = get_connection();
    return fetch_invoice_status(c, invoice_id);
}

Rows fetch_sales_invoices(std::int64_t business_id) {
    auto c = get_connection();
    // The headers newest first in stored order (NOT INDEXED: nearly every invoice is the
    // business's), each tested through its lines' index, with no sorting or de-duplication.
    return c.query(
        "SELECT i.id, i.customer_name, i.invoice_date FROM invoices i NOT INDEXED "
        "WHERE i.business_id = ? AND EXISTS (SELECT 1 FROM invoice_items ii "
        "JOIN products_services ps ON ps.id = ii.product_service_id "
        "WHERE ii.invoice_id = i.id AND UPPER(COALESCE(ps.product_type, 'PRODUCT')) = 'PRODUCT') ORDER BY i.id DESC",
        {business_id});
}

std::optional<Row> fetch_invoice_header(std::int64_t invoice_id) {
    auto c = get_connection();
    return c.query_one(
        "SELECT business_id, customer_name, invoice_date, status, payment_mode, bank_account_id, customer_address "
        "FROM invoices WHERE id = ?",
        {invoice_id});
}

Rows fetch_invoice_lines(std::int64_t invoice_id) {
    auto c = get_connection();
    return c.query(
        "SELECT ps.name, ps.barcode, ii.quantity, ii.price, ii.discount_percent, ii.amount, ii.purchase_item_id, "
        "ii.product_service_id FROM invoice_items ii LEFT JOIN products_services ps ON ps.id = ii.product_service_id "
        "WHERE ii.invoice_id = ? ORDER BY ii.id",
        {invoice_id});
}

// ---- Writes -------------------------------------------------------------------------------------

std::int64_t create_invoice(Connection& c, std::int64_t business_id, const std::string& customer_name,
                            const std::string& customer_address, double total_amount, int gst_applicable) {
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

void add_invoice_item(Connection& c, std::int64_t invoice_id, std::int64_t product_id, double quantity, double rate,
                      std::optional<double> discount_percent, std::optional<std::int64_t> purchase_item_id) {
    const double disc = discount_percent.value_or(0.0);
    const double discount_amount = quantity * rate * disc / 100.0;
    const double amount = quantity * rate - discount_amount;
    c.exec(
        "INSERT INTO invoice_items (invoice_id, product_service_id, quantity, price, discount_percent, "
        "discount_amount, amount, purchase_item_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {invoice_id, product_id, quantity, rate, disc, discount_amount, amount, purchase_item_id});
}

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
                                   std::optional<std::int64_t> party_id, int gst_applicable) {
    c.exec(
        "INSERT INTO invoices (business_id, customer_name, customer_address, invoice_date, due_date, total_amount, "
        "status, payment_mode, bank_account_id, party_id, gst_applicable) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)",
        {business_id, customer_name, customer_address, invoice_date, invoice_date, status, payment_mode,
         bank_account_id, party_id, gst_applicable});
    return c.last_insert_id();
}

void update_invoice_header(Connection& c, std::int64_t invoice_id, std::int64_t business_id,
                           const std::string& customer_name, const std::string& customer_address,
                           const std::string& invoice_date, const std::string& status,
                           const std::optional<std::string>& payment_mode,
                           std::optional<std::int64_t> bank_account_id, std::optional<std::int64_t> party_id,
                           int gst_applicable) {
    c.exec(
        "UPDATE invoices SET business_id = ?, customer_name = ?, customer_address = ?, invoice_date = ?, status = ?, "
        "payment_mode = ?, bank_account_id = ?, party_id = ?, gst_applicable = ? WHERE id = ?",
        {business_id, customer_name, customer_address, invoice_date, status, payment_mode, bank_account_id, party_id,
         gst_applicable, invoice_id});
}

void delete_invoice_items(Connection& c, std::int64_t invoice_id) {
    c.exec("DELETE FROM invoice_items WHERE invoice_id = ?", {invoice_id});
}

void set_invoice_total(Connection& c, std::int64_t invoice_id, double total_amount) {
    c.exec("UPDATE invoices SET total_amount = ? WHERE id = ?", {total_amount, invoice_id});
}

void update_invoice_status(Connection& c, std::int64_t invoice_id, const std::string& status) {
    c.exec("UPDATE invoices SET status = ? WHERE id = ?", {status, invoice_id});
}

void update_invoice_status(std::int64_t invoice_id, const std::string& status) {
    with_transaction([&](Connection& c) { update_invoice_status(c, invoice_id, status); });
}

bool cancel_draft_invoice(Connection& c, std::int64_t invoice_id) {
    return c.exec("UPDATE invoices SET status = ? WHERE id = ? AND status = ?",
                  {INVOICE_CANCELLED, invoice_id, INVOICE_DRAFT}) > 0;
}

bool cancel_draft_invoice(std::int64_t invoice_id) {
    return with_transaction([&](Connection& c) { return cancel_draft_invoice(c, invoice_id); });
}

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
    with_transaction([&](Connection& c) { update_payment_details(c, table, record_id, payment_mode, bank_account_id); });
}

void delete_invoice(Connection& c, std::int64_t invoice_id) {
    Transaction tx(c);
    c.exec("DELETE FROM invoice_items WHERE invoice_id = ?", {invoice_id});
    c.exec("DELETE FROM invoices WHERE id = ?", {invoice_id});
    tx.commit();
}

void delete_invoice(std::int64_t invoice_id) {
    with_transaction([&](Connection& c) { delete_invoice(c, invoice_id); });
}

}  // namespace db
