// Test helper: fills the test database with known rows for the ledger and report queries.
// Money rows go through the money store; businesses, products and documents are written
// directly, since the tests need several businesses (add_business keeps one) and rows the
// pages never write (no payment mode, no product type, a given stock quantity).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.h"
#include "db/money.h"

namespace test_support {

using Id = std::int64_t;
using OptId = std::optional<std::int64_t>;
using OptText = std::optional<std::string>;

// Builds the rows that ledger and report queries add up, through one connection shared by its
// methods. Each insert returns its id for the rows that refer to it, so parents come first: a
// business, then its accounts, products and documents, then the lines. Totals, stock and remaining
// quantities are stored as passed and not reconciled with one another, so a case must give numbers
// that fit together if its query needs that.
class LedgerSeed {
public:
    LedgerSeed() : c_(db::get_connection()) {}

    Id business(const std::string& name) {
        c_.exec("INSERT INTO businesses (name) VALUES (?)", {name});
        return c_.last_insert_id();
    }
    // Removes this one row by a plain statement; what becomes of rows that refer to it is left to
    // the schema.
    void delete_business(Id id) { c_.exec("DELETE FROM businesses WHERE id = ?", {id}); }

    Id product(Id business_id, const std::string& name, double gst_rate = 0, OptText type = "PRODUCT",
               double stock_qty = 0) {
        // The stock quantity is written as given, not summed from batches, so it can differ from
        // what purchase_line adds. An empty type is stored as NULL.
        c_.exec(
            "INSERT INTO products_services (business_id, name, price, gst_rate, product_type, stock_qty)"
            " VALUES (?, ?, 0, ?, ?, ?)",
            {business_id, name, gst_rate, type, stock_qty});
        return c_.last_insert_id();
    }
    void delete_product(Id id) { c_.exec("DELETE FROM products_services WHERE id = ?", {id}); }
    // Changes the product's current rate. Lines written by invoice_line store no rate of their
    // own, while those from purchase_line keep the tax rate they were given.
    void set_gst_rate(Id id, double rate) {
        c_.exec("UPDATE products_services SET gst_rate = ? WHERE id = ?", {rate, id});
    }

    // Just the business and the opening balance vary; the other details are fixed, so accounts of
    // one business are told apart by id.
    Id bank_account(Id business_id, double opening = 0) {
        return db::add_bank_account(c_, business_id, "Holder", "00001234", "IFSC0001", "", "Bank", opening, false,
                                    false, false);
    }

    Id invoice(Id business_id, const std::string& date, double total, const std::string& status = "PAID",
               OptText mode = "Cash", OptId bank = {}, std::optional<int> gst_applicable = 1,
               const std::string& customer = "Customer") {
        // Mode and bank account are independent here: nothing checks that a bank payment names an
        // account or that a cash one does not. The total is not derived from invoice_line rows.
        c_.exec(
            "INSERT INTO invoices (business_id, customer_name, invoice_date, due_date, total_amount, status,"
            " gst_applicable, payment_mode, bank_account_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {business_id, customer, date, date, total, status, gst_applicable, mode, bank});
        return c_.last_insert_id();
    }
    // A line as the invoice form writes it: discount on quantity x rate.
    Id invoice_line(Id invoice_id, Id product_id, double qty, double rate, double discount_percent = 0,
                    OptId batch = {}) {
        // 2 at rate 100 with 10 percent off stores a discount of 20 and an amount of 180. The
        // amount is after discount and before tax.
        const double discount = qty * rate * discount_percent / 100.0;
        // The statement writes the line alone. If a batch is named, its remaining quantity has to
        // be set through purchase_line.
        c_.exec(
            "INSERT INTO invoice_items (invoice_id, product_service_id, quantity, price, discount_percent,"
            " discount_amount, amount, purchase_item_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {invoice_id, product_id, qty, rate, discount_percent, discount, qty * rate - discount, batch});
        return c_.last_insert_id();
    }

    Id purchase(Id business_id, const std::string& date, double total, const std::string& status = "PAID",
                OptText mode = "Cash", OptId bank = {}, const std::string& vendor = "Vendor") {
        // The purchase date is also the due date. As with invoice(), the total stands by itself
        // and does not follow the lines.
        c_.exec(
            "INSERT INTO purchases (business_id, vendor_name, purchase_date, status, due_date, total_amount,"
            " payment_mode, bank_account_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {business_id, vendor, date, status, date, total, mode, bank});
        return c_.last_insert_id();
    }
    // A batch: remaining quantity as given (the quantity bought unless told otherwise).
    Id purchase_line(Id purchase_id, Id product_id, double qty, double price, double tax_rate = 0,
                     std::optional<double> remaining = {}) {
        // Tax comes on top of the price: 10 at price 5 with 18 percent gives amount 50, tax 9 and
        // total 59.
        const double amount = qty * price;
        const double tax = amount * tax_rate / 100.0;
        c_.exec(
            "INSERT INTO purchase_items (purchase_id, product_service_id, quantity, price, sell_price, tax_rate,"
            " amount, tax_amount, total, batch_no, expiry_date, remaining_qty)"
            " VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, '', '', ?)",
            {purchase_id, product_id, qty, price, tax_rate, amount, tax, amount + tax, remaining.value_or(qty)});
        // The returned id is what invoice_line takes as its batch.
        return c_.last_insert_id();
    }

    Id sales_return(Id business_id, const std::string& date, double total, OptText mode = "Cash",
                    OptId bank = {}) {
        // With tax fixed at 0, the total is also stored as the subtotal, so the two columns and
        // the tax still add up. No item rows are written.
        c_.exec(
            "INSERT INTO sales_returns (business_id, customer_name, return_date, subtotal, tax_total,"
            " total_amount, payment_mode, bank_account_id) VALUES (?, 'Customer', ?, ?, 0, ?, ?, ?)",
            {business_id, date, total, total, mode, bank});
        return c_.last_insert_id();
    }
    Id purchase_return(Id business_id, const std::string& date, double total, OptText mode = "Cash",
                       OptId bank = {}) {
        // Same shape as sales_return, with a vendor in place of the customer and the same zero
        // tax.
        c_.exec(
            "INSERT INTO purchase_returns (business_id, vendor_name, return_date, subtotal, tax_total,"
            " total_amount, payment_mode, bank_account_id) VALUES (?, 'Vendor', ?, ?, 0, ?, ?, ?)",
            {business_id, date, total, total, mode, bank});
        return c_.last_insert_id();
    }

    // A NULL payment mode is written directly: the store always stores one.
    Id expense(Id business_id, const std::string& date, double amount, OptText mode = "Cash", OptId bank = {},
               OptId loan = {}) {
        // The category is looked up by name, so the database must already hold "Rent".
        const Id category = c_.scalar("SELECT id FROM expense_categories WHERE name = 'Rent'").to_int();
        // The two paths store different things: with a mode, bank and loan go to the store;
        // without one, the insert below names neither, so they stay unset whatever the caller
        // passed.
        if (mode) return db::add_expense(c_, business_id, category, date, amount, "", "", *mode, bank, loan);
        c_.exec(
            "INSERT INTO expenses (business_id, category_id, expense_date, amount, note, payee)"
            " VALUES (?, ?, ?, ?, '', '')",
            {business_id, category, date, amount});
        return c_.last_insert_id();
    }

    Id adjustment(Id business_id, const std::string& date, const std::string& type, double amount) {
        // The store takes the type before the date, the reverse of this method's order. Both are
        // strings, so a swap would still compile.
        return db::add_cash_adjustment(c_, business_id, type, date, amount, "");
    }

    Id loan_account(Id business_id) {
        // Two loans of one business differ by id alone, since name, date and status are fixed.
        return db::add_loan_account(c_, business_id, "Loan", "", 0, "2025-01-01", 0, 0, "Active", "");
    }

    Id transfer(Id business_id, const std::string& date, double amount, const std::string& direction,
                OptId bank = {}, OptId loan = {}) {
        // Direction, bank and loan are passed on as given; the caller must choose ids that suit
        // the direction.
        return db::add_cash_bank_transfer(c_, business_id, date, amount, direction, bank, loan, std::nullopt, 0, 0,
                                          "");
    }

    // Queries run on this connection see the seeded rows even inside a transaction still open on
    // it.
    db::Connection& connection() { return c_; }

private:
    db::Connection c_;
};

}  // namespace test_support
