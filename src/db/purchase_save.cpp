// One-transaction save of a purchase bill.
#include "db/purchase_save.h"

#include <algorithm>
#include <mutex>

#include "db/masters.h"
#include "db/purchases.h"
#include "db/stock.h"

namespace db {

namespace {

std::mutex g_hook_mutex;
PurchaseSaveHook g_hook;

void step(std::string_view name) {
    PurchaseSaveHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        hook = g_hook;
    }
    if (hook) hook(name);
}

bool purchase_exists(Connection& c, std::int64_t purchase_id) {
    return c.query_one("SELECT 1 FROM purchases WHERE id = ?", {purchase_id}).has_value();
}

}  // namespace

void set_purchase_save_hook(PurchaseSaveHook hook) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_hook = std::move(hook);
}

PurchaseSaveResult save_purchase(const PurchaseSaveRequest& rq) {
    PurchaseSaveResult result;
    auto c = get_connection();
    Transaction tx(c);

    const bool editing = rq.purchase_id.has_value();
    if (editing) {
        if (!purchase_exists(c, *rq.purchase_id)) {
            result.outcome = PurchaseSaveOutcome::NotFound;
            return result;
        }
        if (rq.replace_lines) {
            // Checked before anything is written, so a refusal leaves the bill as it was.
            if (!can_delete_purchase(c, *rq.purchase_id)) {
                result.outcome = PurchaseSaveOutcome::LinesDrawnOn;
                return result;
            }
            result.draft_invoice_ids = fetch_draft_invoices_using_purchase(c, *rq.purchase_id);
            if (!result.draft_invoice_ids.empty()) {
                result.outcome = PurchaseSaveOutcome::DraftsUseBatches;
                return result;
            }
        }
    }

    const auto party_id = get_or_create_party(c, "VENDOR", rq.vendor_name);
    step("party");

    std::int64_t purchase_id = 0;
    if (editing) {
        purchase_id = *rq.purchase_id;
        update_purchase_header(c, purchase_id, rq.business_id, rq.vendor_name, rq.purchase_date, rq.status,
                               rq.credit_days, rq.due_date, rq.discount_percent, rq.subtotal, rq.tax_total,
                               rq.discount_amount, rq.total_amount, rq.payment_mode, rq.bank_account_id, party_id);
    } else {
        purchase_id = create_purchase(c, rq.business_id, rq.vendor_name, rq.purchase_date, rq.status,
                                      rq.credit_days, rq.due_date, rq.discount_percent, rq.subtotal, rq.tax_total,
                                      rq.discount_amount, rq.total_amount, rq.payment_mode, rq.bank_account_id,
                                      party_id);
        if (purchase_id <= 0) {
            result.outcome = PurchaseSaveOutcome::HeaderNotCreated;
            return result;
        }
    }
    step("header");

    const bool write_lines = !editing || rq.replace_lines;
    if (editing && rq.replace_lines) {
        auto old_products = delete_purchase_items(c, purchase_id);
        std::sort(old_products.begin(), old_products.end());
        old_products.erase(std::unique(old_products.begin(), old_products.end()), old_products.end());
        for (auto pid : old_products) update_stock_qty(c, pid);
        step("lines_removed");
    }
    if (write_lines) {
        for (const auto& l : rq.lines) {
            add_purchase_item(c, purchase_id, l.product_id, l.quantity, l.price, l.sell_price, l.tax_rate, l.amount,
                              l.tax_amount, l.total, l.batch_no, l.expiry_date);
            step("line");
        }
    }
    step("commit");
    tx.commit();
    // Stock totals and perhaps a new vendor changed: nobody may read the old lists.
    invalidate_products_cache();
    invalidate_parties_cache("VENDOR");
    result.purchase_id = purchase_id;
    return result;
}

}  // namespace db
