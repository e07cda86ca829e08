// The purchase returns page: its texts and the purchase side of the returns store.
#include "ui/purchases/purchase_return.h"

#include <algorithm>

#include "db/masters.h"
#include "db/purchases.h"
#include "db/returns.h"
#include "db/stock.h"
#include "ui/common/kit.h"

namespace ui {

namespace {

using Outcome = db::ReturnSaveOutcome;
using Document = ReturnPage::Document;
using Line = ReturnPage::Line;
using Refusal = ReturnPage::Refusal;

// Designated initialisers must keep the order in which Texts declares its members, so a new text
// goes in at its declared place. The price column is a position in the product row and selects the
// purchase price, not the selling price.
ReturnPage::Texts purchase_texts() {
    return {
        .object_name = QStringLiteral("PurchaseReturn"),
        .title = QStringLiteral("Purchase Returns"),
        .subtitle = QStringLiteral("Record vendor returns and update stock"),
        .party_label = QStringLiteral("Vendor"),
        .party_type = QStringLiteral("VENDOR"),
        .document_label = QStringLiteral("Purchase Bill"),
        .line_label = QStringLiteral("Purchase Item"),
        .empty_text = QStringLiteral("No purchase returns found."),
        .missing_party_text = QStringLiteral("Please enter a vendor name."),
        .missing_document_title = QStringLiteral("Missing Purchase Bill"),
        .missing_document_text = QStringLiteral("Please select a purchase bill."),
        .not_allowed_text = QStringLiteral("Purchase returns are allowed only for PAID purchases."),
        .qty_too_high_text = QStringLiteral("Return quantity cannot exceed the available stock for this purchase."),
        .header_error_text = QStringLiteral("Could not create purchase return header."),
        .no_stock_text = QStringLiteral("This purchase item has no available stock to return."),
        .document_before_product = true,
        .scroll_bar_always = true,
        .product_price_col = db::product_col::PURCHASE_PRICE,
    };
}

// Gives the bills of one business in the order the store returns them, each as id, vendor and
// date. A business without bills gives an empty list.
std::vector<Document> bills(std::int64_t business_id) {
    namespace col = db::purchase_bill_col;
    std::vector<Document> out;
    for (const auto& r : db::fetch_purchase_bills(business_id))
        out.push_back({r[col::ID].to_int(), q(r[col::VENDOR_NAME]), q(r[col::PURCHASE_DATE])});
    return out;
}

// Gives one entry for each bill line, so a product bought on two lines appears twice. Both entries
// then get the same maximum, because returnable looks up the product and not the line.
std::vector<Line> bill_lines(std::int64_t purchase_id) {
    namespace col = db::purchase_return_item_col;
    std::vector<Line> out;
    for (const auto& r : db::fetch_purchase_items_for_return(purchase_id)) {
        // A line whose product has been deleted cannot be returned.
        if (r[col::PRODUCT_NAME].is_null()) continue;
        // Filled by position: product id, name, quantity, price, tax rate. The quantity is the one
        // on the line, and what may still be returned is worked out separately by returnable.
        out.push_back({r[col::PRODUCT_ID].to_int(), q(r[col::PRODUCT_NAME]), r[col::QUANTITY].to_double(),
                       r[col::PRICE].to_double(), r[col::TAX_RATE].to_double()});
    }
    return out;
}

// What may go back to the vendor of a product: the smaller of the bill's remaining quantity
// of the product (over all its lines of it, as a return draws on all of them; 0 without a
// bill) and the stock draft invoices do not reserve; never below 0.
double returnable(std::optional<std::int64_t> bill, std::int64_t product_id) {
    // With 8 left on the bill, 10 in stock and 4 reserved, the result is min(8, 10 - 4) = 6. With
    // 3 left it is 3. Without a bill it is 0 however much is in stock.
    const double left = bill ? db::fetch_purchase_item_remaining_qty(*bill, product_id) : 0.0;
    double reserved = 0;
    try {
        // Only this lookup is guarded. A database error thrown by the stock lookup below goes on
        // to the caller.
        reserved = db::fetch_reserved_draft_qty(product_id);
    } catch (const db::Error&) {
        // Counted as 0, as an unreadable remaining quantity is.
    }
    // Drafts can reserve more than is in stock: 5 in stock with 7 reserved would give -2, which
    // becomes 0 here.
    const double overall = std::max(0.0, db::get_available_stock(product_id) - reserved);
    return std::max(0.0, std::min(std::max(0.0, left), overall));
}

// Turns the outcome of a save that did not go through into the title and text shown to the user.
// The default shares the header message, so an outcome added later is reported with that text
// until it gets a case of its own.
Refusal save_refusal(Outcome outcome) {
    switch (outcome) {
    case Outcome::ShortStock:
        return {QStringLiteral("Insufficient Stock"), QStringLiteral("Not enough stock to return.")};
    // Same title as a plain shortage, but the text names the drafts, so the user can tell that the
    // goods are there and what holds them.
    case Outcome::HeldByDrafts:
        return {QStringLiteral("Insufficient Stock"),
                QStringLiteral("Not enough stock to return. Draft invoices hold part of this bill's stock.")};
    case Outcome::NoBillLine:
        return {QStringLiteral("Stock Update Failed"),
                QStringLiteral("The purchase bill no longer has a line of this product to take the goods back, so "
                               "the return cannot be reduced.")};
    case Outcome::NoBatch:
        return {QStringLiteral("No Purchase Batch"),
                QStringLiteral("No purchase batch found to restock. Add a purchase for this item first.")};
    case Outcome::HeaderNotCreated:
    default:
        return {QStringLiteral("Save Error"), QStringLiteral("Could not create purchase return header.")};
    }
}

// The outcome is ignored: every refused deletion is explained by the same text.
Refusal delete_refusal(Outcome) {
    return {QStringLiteral("Cannot Delete"),
            QStringLiteral("The purchase bill no longer has a line of this product to take the goods back, so this "
                           "return cannot be deleted. Nothing was changed.")};
}

// Connects the general returns page to the purchase tables. The maximum of a bill line and the
// stock of a product both come from returnable, so the two ways of choosing goods obey one limit.
// The stock shown for a line is simply the maximum already computed, which saves a second lookup.
// None of the lambdas captures anything, so the store depends on no object's lifetime.
ReturnPage::Store purchase_store() {
    return {
        .documents = bills,
        .lines = bill_lines,
        .status = [](std::int64_t id) { return db::fetch_purchase_status(id); },
        .line_maximum = [](std::int64_t bill, const Line& l) { return returnable(bill, l.product_id); },
        .line_stock = [](const Line&, double maximum) { return maximum; },
        .product_stock = [](std::optional<std::int64_t> bill,
                            const ReturnPage::Product& p) { return returnable(bill, p.id); },
        .entries = [] { return db::fetch_purchase_returns(); },
        .entry = [](std::int64_t id) { return db::fetch_purchase_return_detail(id); },
        .save = [](const db::ReturnEntry& e) { return db::save_purchase_return(e); },
        .remove = [](std::int64_t id) { return db::delete_purchase_return_entry(id); },
        .save_refusal = save_refusal,
        .delete_refusal = delete_refusal,
    };
}

}  // namespace

// All behaviour comes from ReturnPage; this class only supplies the purchase texts and store, both
// built before the base constructor runs.
PurchaseReturn::PurchaseReturn(QWidget* parent) : ReturnPage(parent, purchase_texts(), purchase_store()) {}

}  // namespace ui
