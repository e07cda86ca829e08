// The sales returns page: its texts and the sales side of the returns store.
#include "ui/sales/sales_return.h"

#include <algorithm>

#include "db/invoices.h"
#include "db/masters.h"
#include "db/returns.h"
#include "db/stock.h"
#include "ui/common/kit.h"

namespace ui {

namespace {

using Outcome = db::ReturnSaveOutcome;
using Document = ReturnPage::Document;
using Line = ReturnPage::Line;
using Refusal = ReturnPage::Refusal;

// Supplies the shared return page with its sales half: one table of texts and one table of
// callbacks, both handed over when the page is constructed. The callbacks go to the db functions
// and turn invoice rows into the page's Document and Line values, while two small functions
// translate a failed save or delete into a dialog title and text. Nothing is cached here, so each
// callback queries the store again when the page calls it.
std::vector<Document> invoices(std::int64_t business_id) {
    namespace col = db::sales_invoice_col;
    // Every row becomes a Document in the query's order. Payment status is not tested here; it can
    // be asked for separately through the store's status callback.
    std::vector<Document> out;
    for (const auto& r : db::fetch_sales_invoices(business_id))
        out.push_back({r[col::ID].to_int(), q(r[col::CUSTOMER_NAME]), q(r[col::INVOICE_DATE])});
    return out;
}

// The braces fill Line by position, so the order of the values must follow its fields. The store's
// stock and maximum callbacks later read product_id and quantity from these lines.
std::vector<Line> invoice_lines(std::int64_t invoice_id) {
    namespace col = db::invoice_return_item_col;
    std::vector<Line> out;
    for (const auto& r : db::fetch_invoice_items_for_return(invoice_id))
        out.push_back({r[col::PRODUCT_ID].to_int(), q(r[col::PRODUCT_NAME]), r[col::QUANTITY].to_double(),
                       r[col::PRICE].to_double(), r[col::GST_RATE].to_double()});
    return out;
}

Refusal save_refusal(Outcome outcome) {
    switch (outcome) {
    case Outcome::NoBatch:
        return {QStringLiteral("No Purchase Batch"),
                QStringLiteral("No purchase batch found to restock. Add a purchase for this item first.")};
    case Outcome::ShortStock:
        return {QStringLiteral("Stock Allocation Failed"), QStringLiteral("Unable to reduce stock for this edit.")};
    // Shares its title with ShortStock but adds the cause, so the user knows that draft invoices
    // hold the goods.
    case Outcome::HeldByDrafts:
        return {QStringLiteral("Stock Allocation Failed"),
                QStringLiteral("Unable to reduce stock for this edit. Draft invoices hold the stock it would take "
                               "back.")};
    // The default shares this text, so an outcome without its own case is also reported as a
    // header failure. A new outcome that needs other words must get a case above.
    case Outcome::HeaderNotCreated:
    default:
        return {QStringLiteral("Save Error"), QStringLiteral("Could not create sales return header.")};
    }
}

// Only HeldByDrafts is told apart; any other outcome reads as goods sold again, so a further
// reason for refusing a delete needs its own branch before the last return.
Refusal delete_refusal(Outcome outcome) {
    if (outcome == Outcome::HeldByDrafts)
        return {QStringLiteral("Cannot Delete"),
                QStringLiteral("Draft invoices hold the returned goods, so this return cannot be deleted. Nothing "
                               "was changed.")};
    return {QStringLiteral("Cannot Delete"),
            QStringLiteral("The returned goods are no longer in stock (sold again), so this return cannot be "
                           "deleted. Nothing was changed.")};
}

// Designated initialisers must stay in the order in which Texts declares its fields, or this does
// not compile. The header error wording also stands in save_refusal, so change both together.
ReturnPage::Texts sales_texts() {
    return {
        .object_name = QStringLiteral("SalesReturn"),
        .title = QStringLiteral("Sales Returns"),
        .subtitle = QStringLiteral("Record customer returns and update stock"),
        .party_label = QStringLiteral("Customer"),
        .party_type = QStringLiteral("CUSTOMER"),
        .document_label = QStringLiteral("Invoice"),
        .line_label = QStringLiteral("Invoice Item"),
        .empty_text = QStringLiteral("No sales returns found."),
        .missing_party_text = QStringLiteral("Please enter a customer name."),
        .missing_document_title = QStringLiteral("Missing Invoice"),
        .missing_document_text = QStringLiteral("Please select an invoice."),
        .not_allowed_text = QStringLiteral("Sales returns are allowed only for PAID invoices."),
        .qty_too_high_text = QStringLiteral("Return quantity cannot exceed the original invoice item quantity."),
        .header_error_text = QStringLiteral("Could not create sales return header."),
        .no_stock_text = {},
        .document_before_product = false,
        .scroll_bar_always = false,
        .product_price_col = db::product_col::SELL_PRICE,
    };
}

ReturnPage::Store sales_store() {
    return {
        .documents = invoices,
        .lines = invoice_lines,
        .status = [](std::int64_t id) { return db::fetch_invoice_status(id); },
        .line_maximum =
            [](std::int64_t invoice_id, const Line& l) {
                // What is left to return is the line's quantity less what earlier returns of this
                // product on this invoice took. With 10 sold and 4 returned it gives 6; with 12
                // returned the difference is -2 and the result stays at 0.
                return std::max(0.0, l.quantity - db::fetch_sales_returned_qty(invoice_id, l.product_id));
            },
        .line_stock = [](const Line& l, double) { return db::get_available_stock(l.product_id); },
        .product_stock = [](std::optional<std::int64_t>,
                            const ReturnPage::Product& p) { return db::get_available_stock(p.id); },
        .entries = [] { return db::fetch_sales_returns(); },
        .entry = [](std::int64_t id) { return db::fetch_sales_return_detail(id); },
        .save = [](const db::ReturnEntry& e) { return db::save_sales_return(e); },
        .remove = [](std::int64_t id) { return db::delete_sales_return_entry(id); },
        .save_refusal = save_refusal,
        .delete_refusal = delete_refusal,
    };
}

}  // namespace

// The callbacks capture nothing, so they hold no reference to this page and stay valid however
// long the base keeps them.
SalesReturn::SalesReturn(QWidget* parent) : ReturnPage(parent, sales_texts(), sales_store()) {}

}  // namespace ui
