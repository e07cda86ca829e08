// The purchase form's save: the vendor party, the header, the replacement of the old lines,
// the new lines and the stock totals of one purchase bill as one store operation.
//
// Everything runs in one transaction, so a bill is never left with only some of its lines,
// nor an edited bill with its old lines gone and no new ones: either the whole save lands
// or nothing of it does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace db {

struct PurchaseSaveLine {
    std::int64_t product_id = 0;
    double quantity = 0;
    double price = 0;  // cost per unit before tax
    double sell_price = 0;
    double tax_rate = 0;
    double amount = 0;
    double tax_amount = 0;
    double total = 0;
    std::string batch_no;
    std::string expiry_date;  // empty when the batch does not expire
};

struct PurchaseSaveRequest {
    std::optional<std::int64_t> purchase_id;  // none: a new purchase
    std::int64_t business_id = 0;
    std::string vendor_name;  // trimmed, not empty
    std::string purchase_date;
    std::string status;  // PAID or PENDING
    int credit_days = 0;
    std::optional<std::string> due_date;
    double discount_percent = 0;
    double subtotal = 0;
    double tax_total = 0;
    double discount_amount = 0;
    double total_amount = 0;
    std::optional<std::string> payment_mode;
    std::optional<std::int64_t> bank_account_id;  // the caller passes one only for "Online"
    // Editing only: false keeps the stored lines and writes the header alone. True replaces
    // them with `lines`, unless those are exactly the stored lines (then they are kept too).
    bool replace_lines = true;
    std::vector<PurchaseSaveLine> lines;  // in table order
};

enum class PurchaseSaveOutcome {
    Saved,
    HeaderNotCreated,  // the new header got no id; nothing written
    NotFound,          // the edited purchase no longer exists; nothing written
    LinesDrawnOn,      // stock has left a line of the edited purchase; nothing written
    DraftsUseBatches,  // draft invoices reserve stock in its batches; nothing written
};

struct PurchaseSaveResult {
    PurchaseSaveOutcome outcome = PurchaseSaveOutcome::Saved;
    std::int64_t purchase_id = 0;                 // the saved purchase (Saved only)
    std::vector<std::int64_t> draft_invoice_ids;  // DraftsUseBatches: the drafts, ascending
    bool lines_kept = false;                      // Saved edit: the stored lines and batches stayed
    std::vector<std::int64_t> stale_stock;        // StockTotals::LeftToCaller: products to rewrite
};

// Saves the purchase: the vendor party is found or created by name (type VENDOR, name
// alone), then the header is inserted (new) or rewritten (edit). With replace_lines an edit
// whose lines differ from the stored ones (product, quantity, cost, sell price, tax rate,
// batch number, expiry date, in stored order) deletes the stored lines and rewrites the
// stock total of each of their products; then every line is written as a new batch
// (remaining quantity = quantity), each rewriting its product's stock total; units that
// customers returned into the old lines move to the product's newest batch (its new line when
// the bill still lists it), and when the product has no batch left the save throws. Lines are
// replaced only while every stored line is untouched and no draft invoice names one of its
// batches; otherwise the outcome says why and nothing is written. An edit whose lines are
// the stored ones rewrites the header alone and keeps every batch row as it is, so a
// status, date or vendor change works even while drafts reserve its batches. Store errors
// throw db::Error after the transaction has been rolled back.
PurchaseSaveResult save_purchase(const PurchaseSaveRequest& request);
// Who rewrites the stock totals of the products a save changes: the save itself, or a caller
// that saves many bills in one transaction and rewrites every total once before it commits
// (the result's stale_stock lists the products).
enum class StockTotals { Rewrite, LeftToCaller };

// The same inside the caller's open transaction (or its own when none is open): a save that
// fails or is refused leaves none of its writes in the caller's transaction.
PurchaseSaveResult save_purchase(Connection& c, const PurchaseSaveRequest& request,
                                 StockTotals totals = StockTotals::Rewrite);

// Test hook: called at each step of a save inside its transaction ("party", "header", then
// either "lines_removed" and "line" after each line, or "lines_kept" for an edit that keeps
// its stored lines; "commit" just before committing). A hook that
// throws makes the save fail there and roll back. An empty function removes the hook.
using PurchaseSaveHook = std::function<void(std::string_view step)>;
void set_purchase_save_hook(PurchaseSaveHook hook);

}  // namespace db
