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

}  // namespace

SalesReturn::SalesReturn(QWidget* parent)
    : ReturnPage(parent, Texts{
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
                             .qty_too_high_text = QStringLiteral(
                                 "Return quantity cannot exceed the original invoice item quantity."),
                             .header_error_text = QStringLiteral("Could not create sales return header."),
                             .no_stock_text = {},
                             .document_before_product = false,
                             .scroll_bar_always = false,
                             .product_price_col = db::product_col::SELL_PRICE,
                         }) {
    start();
}

std::vector<ReturnPage::Document> SalesReturn::fetch_documents(std::int64_t business_id) {
    namespace col = db::sales_invoice_col;
    std::vector<Document> out;
    for (const auto& r : db::fetch_sales_invoices(business_id))
        out.push_back({r[col::ID].to_int(), q(r[col::CUSTOMER_NAME]), q(r[col::INVOICE_DATE])});
    return out;
}

std::vector<ReturnPage::Line> SalesReturn::fetch_lines(std::int64_t invoice_id) {
    namespace col = db::invoice_return_item_col;
    std::vector<Line> out;
    for (const auto& r : db::fetch_invoice_items_for_return(invoice_id))
        out.push_back({r[col::PRODUCT_ID].to_int(), q(r[col::PRODUCT_NAME]), r[col::QUANTITY].to_double(),
                       r[col::PRICE].to_double(), r[col::GST_RATE].to_double()});
    return out;
}

std::optional<std::string> SalesReturn::fetch_document_status(std::int64_t invoice_id) {
    return db::fetch_invoice_status(invoice_id);
}

double SalesReturn::line_maximum(std::int64_t invoice_id, const Line& line) {
    return std::max(0.0, line.quantity - db::fetch_sales_returned_qty(invoice_id, line.product_id));
}

double SalesReturn::line_stock(const Line& line, double) { return db::get_available_stock(line.product_id); }

double SalesReturn::product_stock(const Product& product) { return db::get_available_stock(product.id); }

db::Rows SalesReturn::fetch_entries() { return db::fetch_sales_returns(); }

db::ReturnDetail SalesReturn::fetch_entry(std::int64_t return_id) { return db::fetch_sales_return_detail(return_id); }

db::ReturnSaveResult SalesReturn::store_entry(const db::ReturnEntry& entry) { return db::save_sales_return(entry); }

db::ReturnSaveOutcome SalesReturn::remove_entry(std::int64_t return_id) {
    return db::delete_sales_return_entry(return_id);
}

ReturnPage::Refusal SalesReturn::save_refusal(Outcome outcome, bool) const {
    switch (outcome) {
    case Outcome::NoBatch:
        return {QStringLiteral("No Purchase Batch"),
                QStringLiteral("No purchase batch found to restock. Add a purchase for this item first.")};
    case Outcome::ShortStock:
        return {QStringLiteral("Stock Allocation Failed"), QStringLiteral("Unable to reduce stock for this edit.")};
    case Outcome::HeldByDrafts:
        return {QStringLiteral("Stock Allocation Failed"),
                QStringLiteral("Unable to reduce stock for this edit. Draft invoices hold the stock it would take "
                               "back.")};
    case Outcome::HeaderNotCreated:
    default:
        return {QStringLiteral("Save Error"), QStringLiteral("Could not create sales return header.")};
    }
}

ReturnPage::Refusal SalesReturn::delete_refusal(Outcome outcome) const {
    if (outcome == Outcome::HeldByDrafts)
        return {QStringLiteral("Cannot Delete"),
                QStringLiteral("Draft invoices hold the returned goods, so this return cannot be deleted. Nothing "
                               "was changed.")};
    return {QStringLiteral("Cannot Delete"),
            QStringLiteral("The returned goods are no longer in stock (sold again), so this return cannot be "
                           "deleted. Nothing was changed.")};
}

}  // namespace ui
