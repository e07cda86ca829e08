// Test helper for the document stores: businesses, products, batches and invoices with the
// exact ids, statuses and dates a case needs. Products go through the masters store; rows
// whose ids or unusual values matter are written directly.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "db/db.h"

namespace db {
// Readable values in test failure messages.
inline void PrintTo(const Value& v, std::ostream* os) {
    // Text is quoted and integers end in "i", so look-alikes differ in a failure message: NULL is
    // not "NULL", and the integer 5 prints as 5i while a real 5 has no suffix.
    if (v.is_null()) *os << "NULL";
    else if (v.is_text()) *os << '"' << v.to_text() << '"';
    else *os << v.to_text() << (v.is_int() ? "i" : "");
}
}  // namespace db

namespace test_support {

// Writes rows through one connection held for the life of the object; the tables must exist before
// the first call. Each insert returns the new id, which the next call takes: business, then
// product and purchase, then batch, and invoice before line. product() and purchase() call store
// functions that are not handed this connection.
class DocsSeed {
public:
    using Id = std::int64_t;

    DocsSeed() : c_(db::get_connection()) {}

    // Several businesses may exist here (the masters store keeps to one).
    Id business(const std::string& name = "Shop", const std::optional<std::string>& gstin = "29ABCDE1234F1Z5",
                const std::optional<std::string>& green_grid_color = std::nullopt) {
        c_.exec("INSERT INTO businesses (name, address, phone, gstin, state, logo_path, signature_path) "
                "VALUES (?, 'MG Road', '98450', ?, 'Karnataka', '/l.png', '/s.png')",
                {name, gstin});
        const Id id = c_.last_insert_id();
        // Without a colour the column is left out of the insert and keeps the schema's default.
        if (green_grid_color)
            c_.exec("UPDATE businesses SET green_grid_color = ? WHERE id = ?", {*green_grid_color, id});
        return id;
    }

    Id product(Id business_id, const std::string& name, double gst_rate = 0, const std::string& type = "PRODUCT",
               bool has_expiry = true, const std::optional<std::string>& barcode = std::nullopt) {
        return db::add_product(business_id, name, "", 0, 0, std::nullopt, gst_rate, type, barcode, has_expiry);
    }

    Id purchase(Id business_id, const std::string& date = "2025-01-01", const std::string& vendor = "Vendor") {
        return db::create_purchase(business_id, vendor, date, "PAID", 0, date, 0, 0, 0, 0, 0, "Cash");
    }

    // A batch with a chosen id (0: the next id), bought quantity and remaining quantity.
    Id batch(Id purchase_id, Id product_id, double quantity, const std::optional<std::string>& expiry = "",
             std::optional<double> remaining = std::nullopt, Id id = 0, double price = 10, double sell_price = 15,
             const std::string& batch_no = "B") {
        // Id 0 is bound as NULL, which makes SQLite assign the next id; another value is used as
        // it is and must be free. Tax is 0, so amount and total are equal: 5 at price 10 gives 50
        // for both. An omitted remaining quantity means nothing is sold yet, while an explicit 0
        // makes a used-up batch. An expiry of "" and a missing one (NULL) are stored differently.
        c_.exec(
            "INSERT INTO purchase_items (id, purchase_id, product_service_id, quantity, price, sell_price, tax_rate, "
            "amount, tax_amount, total, batch_no, expiry_date, remaining_qty) "
            "VALUES (?, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?)",
            {id ? db::Value(id) : db::Value(), purchase_id, product_id, quantity, price, sell_price,
             quantity * price, quantity * price, batch_no, expiry, remaining.value_or(quantity)});
        return c_.last_insert_id();
    }

    Id invoice(Id business_id, const std::optional<std::string>& status = "PAID",
               const std::string& date = "2025-02-01", std::optional<int> gst_applicable = 1,
               double total_amount = 0, const std::string& customer = "Customer") {
        // An empty status or gst_applicable is stored as NULL. The total is the caller's number,
        // not a sum of lines, and the invoice date doubles as the due date.
        c_.exec("INSERT INTO invoices (business_id, customer_name, customer_address, invoice_date, due_date, "
                "total_amount, status, gst_applicable) VALUES (?, ?, 'Addr', ?, ?, ?, ?, ?)",
                {business_id, customer, date, date, total_amount, status, gst_applicable});
        return c_.last_insert_id();
    }

    void line(Id invoice_id, Id product_id, double quantity, double rate = 10, double discount = 0,
              std::optional<Id> batch_id = std::nullopt) {
        // Goes through the program's own function for adding a line, on this connection, rather
        // than a plain insert.
        db::add_invoice_item(c_, invoice_id, product_id, quantity, rate, discount, batch_id);
    }

    // Reads the table on each call, so a test can compare the value before and after an action.
    double remaining(Id batch_id) {
        return c_.scalar("SELECT remaining_qty FROM purchase_items WHERE id = ?", {batch_id}).to_double();
    }
    double stock_qty(Id product_id) {
        return c_.scalar("SELECT stock_qty FROM products_services WHERE id = ?", {product_id}).to_double();
    }
    std::int64_t count(const std::string& table) {
        // A table name cannot be a bound parameter, so it is joined into the text; pass a plain
        // table name.
        return c_.scalar("SELECT COUNT(*) FROM " + table).to_int();
    }

    // A reference to the member, valid while this object lives.
    db::Connection& connection() { return c_; }

private:
    db::Connection c_;
};

}  // namespace test_support
