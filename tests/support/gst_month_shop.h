// A Maharashtra shop in a real store with the month of sales of tests/utils/gstr_month.h,
// saved through the store's own saves, shared by the GST returns tests of utils and ui.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/db.h"
#include "db/invoice_save.h"
#include "support/seed.h"
#include "utils/gstr_month.h"

namespace test_support {

// Fills a store with one shop, its products and purchases, and then a month of invoices and a
// return, all through the store's own functions. seed() must run first, because it sets the ids
// that save_month() puts into its requests. save_month() in turn builds invoices from line() and
// save(), and its return refers to the first of them by number. It therefore needs a store without
// earlier invoices.
struct GstMonthShop {
    // The business, its customers, products and two bills (on an initialised store).
    void seed() {
        biz = seed_business({.name = "Sahyadri Traders", .gstin = gstr_month::BUSINESS_GSTIN, .state = "Maharashtra"});
        db::update_business_invoice_prefix(biz, "SMG");
        seed_party({.name = "Patil Stores", .gstin = gstr_month::PATIL});
        seed_party({.name = "Kaveri Agencies", .gstin = gstr_month::KAVERI});
        soap = db::add_product(biz, "Soap", "", 30, 45, std::string("pcs"), 18, "PRODUCT", std::nullopt, false,
                               std::string("3401"));
        rice = db::add_product(biz, "Rice", "", 40, 52, std::string("kg"), 5, "PRODUCT", std::nullopt, false,
                               std::string("1006"));
        delivery = db::add_product(biz, "Delivery charge", "", 0, 200, std::nullopt, 18, "SERVICE", std::nullopt,
                                   false, std::string("996511"));
        laptop = db::add_product(biz, "Laptop", "", 50000, 55000, std::string("Nos"), 18, "PRODUCT", std::nullopt,
                                 false, std::string("8471"));
        // A paid bill of soaps (18 % of 1,000) and a pending one.
        const auto bill = db::create_purchase(biz, "Vendor", "2026-05-02", "PAID", 0, "2026-05-02", 0, 1000, 180, 0,
                                              1180, std::string("Cash"));
        // The item agrees with the bill above: 100 at 10 is 1000, and 18 % of that is 180,
        // together 1180. Change both together.
        db::add_purchase_item(bill, soap, 100, 10, 45, 18, 1000, 180, 1180, "B1", "");
        // The due date is 30 days after 3 May. Its one item is 10 at 50, so 500 plus 5 % makes
        // 525.
        const auto pending = db::create_purchase(biz, "Vendor", "2026-05-03", "PENDING", 30, "2026-06-02", 0, 500,
                                                 25, 0, 525);
        db::add_purchase_item(pending, rice, 10, 50, 52, 5, 500, 25, 525, "R1", "");
    }

    // Saves one invoice with GST on and cash as payment mode, drafts included. A refused save is
    // recorded as a test failure, but the id is still returned and the caller carries on.
    std::int64_t save(const std::string& customer, const std::string& date, const std::string& status,
                      const std::string& pos, std::vector<db::InvoiceSaveLine> lines) {
        db::InvoiceSaveRequest r;
        r.business_id = biz;
        r.customer_name = customer;
        r.invoice_date = date;
        r.status = status;
        r.payment_mode = "Cash";
        r.gst_applicable = true;
        r.place_of_supply = pos;
        r.lines = std::move(lines);
        const auto result = db::save_invoice(r);
        EXPECT_EQ(result.outcome, db::InvoiceSaveOutcome::Saved);
        return result.invoice_id;
    }

    // The values fill the fields of InvoiceSaveLine by position, so a change in their order there
    // has to be followed here. The field before the GST rate is left unset.
    db::InvoiceSaveLine line(std::int64_t product, double qty, double rate, double discount, double gst) {
        return {product, qty, rate, discount, std::nullopt, gst};
    }

    // The month of each kind, saved in the order of its numbers.
    void save_month() {
        // Place of supply 27 is the shop's own state, so this sale stays within it, while 29, 33
        // and 24 further down lie outside. The lines mix 18 % and 5 % on one invoice.
        save("Patil Stores", "2026-05-04", "PAID", "27",
             {line(soap, 10, 45, 0, 18), line(rice, 25, 52, 0, 5), line(delivery, 1, 200, 0, 18)});
        save("Kaveri Agencies", "2026-05-06", "PAID", "29", {line(soap, 100, 45, 10, 18)});
        save("Ramesh Iyer", "2026-05-08", "PAID", "33", {line(laptop, 2, 55000, 0, 18)});
        save("Walk-in", "2026-05-10", "PAID", "27", {line(soap, 4, 45, 0, 18), line(rice, 10, 52, 0, 5)});
        save("Walk-in", "2026-05-12", "PAID", "27", {line(rice, 3, 52.5, 0, 5)});
        save("Walk-in", "2026-05-14", "PAID", "24", {line(soap, 20, 45, 0, 18)});
        // Stays a draft, unlike the next two, which are saved as drafts and then cancelled or
        // deleted.
        save("Walk-in", "2026-05-20", "DRAFT", "27", {line(soap, 2, 45, 0, 18)});
        // A quantity of 1000 is far above the other rice lines, so totals that wrongly included
        // this invoice would be plainly off.
        const auto cancelled = save("Walk-in", "2026-05-22", "DRAFT", "27", {line(rice, 1000, 52, 0, 5)});
        ASSERT_TRUE(db::cancel_draft_invoice(cancelled));
        const auto deleted = save("Walk-in", "2026-05-25", "DRAFT", "27", {line(rice, 1, 52, 0, 5)});
        db::delete_invoice(deleted);
        // Dated one day before May but saved after the May invoices, so the date and the order of
        // saving disagree.
        save("Patil Stores", "2026-04-30", "PAID", "27", {line(soap, 1, 45, 0, 18)});
        db::ReturnEntry ret;
        ret.business_id = biz;
        ret.party_name = "Patil Stores";
        // The first invoice saved above, which sold 10 soaps to the same customer. The return
        // takes back 2 of them at the same price of 45 and rate of 18, so moving that first save
        // would break the link.
        ret.document_id = 1;
        ret.product_id = soap;
        ret.quantity = 2;
        ret.price = 45;
        ret.tax_rate = 18;
        ret.return_date = "2026-05-18";
        ret.return_type = "Damage";
        ret.payment_mode = "Cash";
        ASSERT_EQ(db::save_sales_return(ret).outcome, db::ReturnSaveOutcome::Saved);
    }

    // The ids stay 0 until seed() has run.
    std::int64_t biz = 0, soap = 0, rice = 0, delivery = 0, laptop = 0;
};


}  // namespace test_support
