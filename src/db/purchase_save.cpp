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

// True when the lines are exactly the stored ones, in stored order. The form loads a line's
// numbers with to_double and its texts with to_text and hands them back untouched, so the
// stored values are read the same way and compared exactly: a bill opened and saved as it
// was compares equal, and any typed change, however small, does not. Amounts are not
// compared: they follow from quantity, cost and tax rate.
bool same_as_stored_lines(Connection& c, std::int64_t purchase_id, const std::vector<PurchaseSaveLine>& lines) {
    const auto stored = c.query(
        "SELECT product_service_id, quantity, price, sell_price, tax_rate, batch_no, expiry_date "
        "FROM purchase_items WHERE purchase_id = ? ORDER BY id",
        {purchase_id});
    if (stored.size() != lines.size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& s = stored[i];
        const auto& l = lines[i];
        if (s[0].is_null() || s[0].to_int() != l.product_id || s[1].to_double() != l.quantity ||
            s[2].to_double() != l.price || s[3].to_double() != l.sell_price || s[4].to_double() != l.tax_rate ||
            s[5].to_text() != l.batch_no || s[6].to_text() != l.expiry_date)
            return false;
    }
    return true;
}

}  // namespace

void set_purchase_save_hook(PurchaseSaveHook hook) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_hook = std::move(hook);
}

PurchaseSaveResult save_purchase(Connection& c, const PurchaseSaveRequest& rq, StockTotals totals) {
    PurchaseSaveResult result;
    // Inside a caller's transaction a savepoint undoes a save that fails part-way, so the
    // caller's other writes go on without half a bill.
    Transaction tx(c, Transaction::Nested::Savepoint);

    const bool editing = rq.purchase_id.has_value();
    // An edit whose lines are the stored ones keeps its batches (and their ids, remaining
    // quantities and the drafts' reservations in them) and rewrites the header alone.
    bool replace = !editing || rq.replace_lines;
    if (editing) {
        if (!purchase_exists(c, *rq.purchase_id)) {
            result.outcome = PurchaseSaveOutcome::NotFound;
            return result;
        }
        if (replace && same_as_stored_lines(c, *rq.purchase_id, rq.lines)) replace = false;
        if (replace) {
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

    // The products whose stock totals change: those of the removed and of the new lines, each
    // rewritten once after the last line.
    std::vector<std::int64_t> products;
    ReturnedUnits returned;
    if (editing && replace) {
        returned = fetch_returned_units(c, purchase_id);
        products = delete_purchase_items(c, purchase_id);
        step("lines_removed");
    }
    if (replace) {
        for (const auto& l : rq.lines) {
            insert_purchase_item(c, purchase_id, l.product_id, l.quantity, l.price, l.sell_price, l.tax_rate,
                                 l.amount, l.tax_amount, l.total, l.batch_no, l.expiry_date);
            products.push_back(l.product_id);
            step("line");
        }
        // Units customers returned into the old lines stay in stock, in the product's newest batch.
        keep_returned_units(c, returned);
        if (totals == StockTotals::Rewrite)
            update_stock_qty(c, products);
        else
            result.stale_stock = std::move(products);
    } else {
        step("lines_kept");
    }
    step("commit");
    tx.commit();
    result.purchase_id = purchase_id;
    result.lines_kept = editing && !replace;
    return result;
}

PurchaseSaveResult save_purchase(const PurchaseSaveRequest& rq) {
    auto c = get_connection();
    return save_purchase(c, rq);
}

}  // namespace db
