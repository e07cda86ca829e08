// Seed rows for tests, written through the masters store with named fields: a case names the
// fields it cares about and leaves the rest at their defaults, e.g.
//   seed_business({.name = "Shop", .gstin = "29ABCDE1234F1Z5"});
//   seed_product({.business_id = b, .name = "Soap", .gst_rate = 18});
//   seed_invoice({.business_id = b, .lines = {{product, 2, 50, 0, std::nullopt, 18}}});
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/invoice_save.h"
#include "db/masters.h"

namespace test_support {

struct BusinessSeed {
    std::string name = "Shop";
    std::string address = "";
    std::string phone = "";
    std::string email = "";
    std::string website = "";
    std::string logo_path = "";
    double tax_rate = 0;
    std::string gstin = "";
    std::string business_type = "";
    std::string pincode = "";
    std::string city = "";
    std::string state = "";
    std::string description = "";
    std::string signature_path = "";
    std::string invoice_template = "Classic";
    std::string thermal_paper_mm = "80mm";
    std::string owner_name = "";
    int fy_start_month = 4;
    int fy_start_day = 1;
    std::optional<std::string> state_code = std::nullopt;  // none: the GSTIN's, else the state text's
};

// The masters store keeps one business: a second seed updates the first.
inline std::int64_t seed_business(const BusinessSeed& b = {}) {
    return db::add_business(b.name, b.address, b.phone, b.email, b.website, b.logo_path, b.tax_rate, b.gstin,
                            b.business_type, b.pincode, b.city, b.state, b.description, b.signature_path,
                            b.invoice_template, b.thermal_paper_mm, b.owner_name, b.fy_start_month, b.fy_start_day,
                            b.state_code);
}

struct ProductSeed {
    std::int64_t business_id = 0;
    std::string name = "Item";
    std::string description = "";
    double purchase_price = 0;
    double sell_price = 0;
    std::optional<std::string> unit = std::nullopt;
    double gst_rate = 0;
    std::string type = "PRODUCT";
    std::optional<std::string> barcode = std::nullopt;
    bool has_expiry = true;
    std::optional<std::string> hsn_sac = std::nullopt;
};

inline std::int64_t seed_product(const ProductSeed& p) {
    return db::add_product(p.business_id, p.name, p.description, p.purchase_price, p.sell_price, p.unit, p.gst_rate,
                           p.type, p.barcode, p.has_expiry, p.hsn_sac);
}

struct PartySeed {
    std::string type = "CUSTOMER";
    std::string name = "Party";
    std::string phone = "";
    std::string email = "";
    std::string address = "";
    std::string gstin = "";
    double credit_limit = 0;
    std::optional<std::string> state_code = std::nullopt;  // none: the GSTIN's
};

// The party's id (an existing party of that type and name keeps its details).
inline std::int64_t seed_party(const PartySeed& p) {
    return db::get_or_create_party(p.type, p.name, p.phone, p.email, p.address, p.gstin, p.credit_limit, p.state_code)
        .value();
}

// An invoice as the invoice form saves it, paid in cash, without lines until the case adds them.
inline db::InvoiceSaveRequest invoice_request(std::int64_t business_id, const std::string& customer,
                                              const std::string& date, const std::string& status = "PAID") {
    db::InvoiceSaveRequest rq;
    rq.business_id = business_id;
    rq.customer_name = customer;
    rq.invoice_date = date;
    rq.status = status;
    rq.payment_mode = "Cash";
    return rq;
}

struct InvoiceSeed {
    std::int64_t business_id = 0;
    std::string customer_name = "Customer";
    std::string invoice_date = "2026-05-14";
    std::string status = "DRAFT";
    bool gst_applicable = true;
    std::vector<db::InvoiceSaveLine> lines;  // product, quantity, rate, discount %, batch, GST %
};

// A cash invoice saved through the sales store; its id (0, and a test failure, when refused).
inline std::int64_t seed_invoice(const InvoiceSeed& i) {
    db::InvoiceSaveRequest rq = invoice_request(i.business_id, i.customer_name, i.invoice_date, i.status);
    rq.gst_applicable = i.gst_applicable;
    rq.lines = i.lines;
    const db::InvoiceSaveResult r = db::save_invoice(rq);
    EXPECT_EQ(r.outcome, db::InvoiceSaveOutcome::Saved);
    return r.outcome == db::InvoiceSaveOutcome::Saved ? r.invoice_id : 0;
}

}  // namespace test_support
