// Crash safety: a child process saves invoices that draw stock, purchases, sales returns and
// purchase returns (and deletes returns) in a loop, and is killed with SIGKILL at random
// moments. After every kill the file must be sound and its stock must add up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "db/invoice_save.h"
#include "db/purchase_save.h"
#include "support/seed.h"
#include "support/test_env.h"

using Id = std::int64_t;
using test_support::DbTest;

namespace {

constexpr int kKills = 60;
constexpr double kTolerance = 1e-6;

db::PurchaseSaveLine purchase_line(Id product, double qty, int serial) {
    db::PurchaseSaveLine l;
    l.product_id = product;
    l.quantity = qty;
    l.price = 10;
    l.sell_price = 15;
    l.tax_rate = 5;
    l.amount = qty * 10;
    l.tax_amount = l.amount * 0.05;
    l.total = l.amount + l.tax_amount;
    l.batch_no = "B" + std::to_string(serial);
    l.expiry_date = serial % 3 == 0 ? "" : "2027-0" + std::to_string(1 + serial % 9) + "-15";
    return l;
}

db::PurchaseSaveRequest purchase_request(Id business, const std::string& vendor) {
    db::PurchaseSaveRequest rq;
    rq.business_id = business;
    rq.vendor_name = vendor;
    rq.purchase_date = "2026-01-15";
    rq.status = "PAID";
    rq.payment_mode = "Cash";
    return rq;
}

// A one-unit return of the product against the invoice or bill.
db::ReturnEntry return_entry(Id business, Id document, Id product, double price) {
    db::ReturnEntry e;
    e.business_id = business;
    e.party_name = "Party";
    e.document_id = document;
    e.product_id = product;
    e.quantity = 1;
    e.price = price;
    e.tax_rate = 5;
    e.return_date = "2026-02-02";
    e.return_type = "Damage";
    e.payment_mode = "Cash";
    return e;
}

// One save of the shop's daily round, chosen at random; every save is one transaction.
void save_something(std::mt19937& rng, Id business, const std::vector<Id>& products, int serial) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Id product = products[static_cast<std::size_t>(pick(static_cast<int>(products.size())))];
    switch (pick(6)) {
        case 0: {  // a purchase of one to three lines
            auto rq = purchase_request(business, "Vendor " + std::to_string(pick(3)));
            for (int i = 0, n = 1 + pick(3); i < n; ++i)
                rq.lines.push_back(
                    purchase_line(products[static_cast<std::size_t>(pick(static_cast<int>(products.size())))],
                                  5 + pick(16), serial * 3 + i));
            db::save_purchase(rq);
            break;
        }
        case 1:
        case 2: {  // an invoice drawing from batches (now and then a draft that only reserves)
            db::InvoiceSaveRequest rq;
            rq.business_id = business;
            rq.customer_name = "Customer " + std::to_string(pick(4));
            rq.invoice_date = "2026-02-01";
            rq.status = pick(5) == 0 ? "DRAFT" : "PAID";
            rq.payment_mode = "Cash";
            rq.gst_applicable = true;
            const auto batches = db::fetch_product_batches(product);
            for (std::size_t i = 0; i < batches.size() && i < 2; ++i) {
                const double free = db::fetch_batch_available(batches[i][0].to_int());
                if (free < 1) continue;
                db::InvoiceSaveLine l;
                l.product_id = product;
                l.quantity = std::min(free, 1.0 + pick(3));
                l.rate = 15;
                l.batch_id = batches[i][0].to_int();
                l.gst_rate = 5;
                rq.lines.push_back(l);
            }
            if (!rq.lines.empty()) db::save_invoice(rq);
            break;
        }
        case 3: {  // a customer returns one unit of a paid line
            std::optional<db::Row> sold;
            {
                auto c = db::get_connection();
                sold = c.query_one(
                    "SELECT ii.invoice_id, ii.product_service_id FROM invoice_items ii JOIN invoices i "
                    "ON i.id = ii.invoice_id WHERE i.status = 'PAID' ORDER BY ii.id DESC LIMIT 1 OFFSET ?",
                    {pick(10)});
            }
            if (sold) db::save_sales_return(return_entry(business, (*sold)[0].to_int(), (*sold)[1].to_int(), 15));
            break;
        }
        case 4: {  // one unit goes back to the vendor from a bill that still holds it
            std::optional<db::Row> held;
            {
                auto c = db::get_connection();
                held = c.query_one(
                    "SELECT purchase_id, product_service_id FROM purchase_items WHERE remaining_qty >= 1 "
                    "ORDER BY id DESC LIMIT 1 OFFSET ?",
                    {pick(5)});
            }
            if (held) db::save_purchase_return(return_entry(business, (*held)[0].to_int(), (*held)[1].to_int(), 10));
            break;
        }
        case 5: {  // a return entry is deleted again, its stock moved back
            std::optional<db::Row> entry;
            const bool sales = pick(2) == 0;
            {
                auto c = db::get_connection();
                entry = c.query_one(sales ? "SELECT id FROM sales_returns ORDER BY id DESC LIMIT 1 OFFSET ?"
                                          : "SELECT id FROM purchase_returns ORDER BY id DESC LIMIT 1 OFFSET ?",
                                    {pick(3)});
            }
            if (entry && sales) db::delete_sales_return_entry((*entry)[0].to_int());
            if (entry && !sales) db::delete_purchase_return_entry((*entry)[0].to_int());
            break;
        }
    }
}

// The child: saves until it is killed. Any failure ends it with a status the parent reports.
[[noreturn]] void write_until_killed(unsigned seed, Id business, const std::vector<Id>& products) {
    try {
        std::mt19937 rng(seed);
        for (int serial = 1;; ++serial) save_something(rng, business, products, serial);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer failed: %s\n", e.what());
        _exit(3);
    } catch (...) {
        _exit(4);
    }
}

double number(db::Connection& c, const std::string& sql, const db::Params& params = {}) {
    return c.scalar(sql, params).to_double();
}

// Everything that must hold in the file after any kill.
void expect_sound(const std::string& when) {
    SCOPED_TRACE(when);
    auto c = db::get_connection();
    const auto integrity = c.query("PRAGMA integrity_check");
    ASSERT_EQ(integrity.size(), 1u);
    EXPECT_EQ(integrity[0][0].to_text(), "ok");

    // Each product's stock total is the sum of its batches, and no batch is below 0.
    EXPECT_EQ(number(c,
                     "SELECT COUNT(*) FROM products_services p WHERE ABS(COALESCE(p.stock_qty, 0) - "
                     "(SELECT COALESCE(SUM(remaining_qty), 0) FROM purchase_items WHERE product_service_id = p.id)) "
                     "> ?",
                     {kTolerance}),
              0);
    EXPECT_EQ(number(c, "SELECT COUNT(*) FROM purchase_items WHERE remaining_qty < ?", {-kTolerance}), 0);

    // No header without its lines.
    for (const auto& [header, lines, key] : {std::tuple{"invoices", "invoice_items", "invoice_id"},
                                             std::tuple{"purchases", "purchase_items", "purchase_id"},
                                             std::tuple{"sales_returns", "sales_return_items", "return_id"},
                                             std::tuple{"purchase_returns", "purchase_return_items", "return_id"}})
        EXPECT_EQ(number(c, std::string("SELECT COUNT(*) FROM ") + header + " h WHERE NOT EXISTS (SELECT 1 FROM " +
                                lines + " l WHERE l." + key + " = h.id)"),
                  0)
            << header;

    // Every draw is matched by its line: what is left of each product is what was bought, less
    // what paid invoices and purchase returns took, plus what customers brought back.
    EXPECT_EQ(number(c,
                     "SELECT COUNT(*) FROM products_services p WHERE ABS("
                     "(SELECT COALESCE(SUM(remaining_qty), 0) FROM purchase_items WHERE product_service_id = p.id) - ("
                     "(SELECT COALESCE(SUM(quantity), 0) FROM purchase_items WHERE product_service_id = p.id)"
                     " - (SELECT COALESCE(SUM(ii.quantity), 0) FROM invoice_items ii JOIN invoices i "
                     "ON i.id = ii.invoice_id WHERE ii.product_service_id = p.id AND i.status = 'PAID')"
                     " - (SELECT COALESCE(SUM(quantity), 0) FROM purchase_return_items WHERE product_service_id = p.id)"
                     " + (SELECT COALESCE(SUM(quantity), 0) FROM sales_return_items WHERE product_service_id = p.id)"
                     ")) > ?",
                     {kTolerance}),
              0);
    // And every invoice line names a batch of its own product.
    EXPECT_EQ(number(c,
                     "SELECT COUNT(*) FROM invoice_items ii LEFT JOIN purchase_items pi ON pi.id = ii.purchase_item_id "
                     "WHERE pi.id IS NULL OR pi.product_service_id <> ii.product_service_id"),
              0);
}

}  // namespace

TEST_F(DbTest, KilledSavesLeaveASoundFileWithMatchingStock) {
    const Id business = test_support::seed_business({.name = "Killing Shop"});
    std::vector<Id> products;
    for (const char* name : {"Rice", "Dal", "Soap", "Tea"})
        products.push_back(
            test_support::seed_product({.business_id = business, .name = name, .sell_price = 15, .gst_rate = 5}));
    {
        auto rq = purchase_request(business, "Opening");
        for (std::size_t i = 0; i < products.size(); ++i)
            rq.lines.push_back(purchase_line(products[i], 50, static_cast<int>(i)));
        ASSERT_EQ(db::save_purchase(rq).outcome, db::PurchaseSaveOutcome::Saved);
    }
    expect_sound("before the first kill");

    // At least kKills kills, and more (up to ten times as many) until the writers got work of
    // every kind done between them: a loaded machine gives each writer less time.
    const auto enough_done = [] {
        auto c = db::get_connection();
        return number(c, "SELECT COUNT(*) FROM invoices") >= 10 && number(c, "SELECT COUNT(*) FROM purchases") >= 5 &&
               number(c, "SELECT COUNT(*) FROM sales_returns") >= 1 &&
               number(c, "SELECT COUNT(*) FROM purchase_returns") >= 1;
    };
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> delay_ms(5, 150);
    for (int kill_no = 1; kill_no <= kKills || (kill_no <= 10 * kKills && !enough_done()); ++kill_no) {
        const unsigned seed = static_cast<unsigned>(rng());
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) write_until_killed(seed, business, products);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended on its own (exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
            << ") before kill " << kill_no << " (seed " << seed << ")";
        expect_sound("after kill " + std::to_string(kill_no) + " (seed " + std::to_string(seed) + ")");
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    // The writers got work of every kind done between the kills.
    EXPECT_TRUE(enough_done());
}
