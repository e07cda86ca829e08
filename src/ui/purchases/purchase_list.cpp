// The purchase list page: its columns, and editing and deleting a bill.
#include "ui/purchases/purchase_list.h"

#include "db/purchases.h"
#include "ui/common/kit.h"

namespace ui {

namespace {

namespace col = db::purchase_list_col;
constexpr Qt::Alignment LEFT = Qt::AlignLeft;
constexpr Qt::Alignment CENTRE = Qt::AlignHCenter;
// The order matches action_icons in purchase_setup, because row_action compares the index of the
// chosen icon with these values. Moving or adding an icon means changing both places together.
enum Icon { ICON_EDIT, ICON_PRINT, ICON_DELETE };

// Serves both the ID column and setup.number, so a bill carries the same number in both.
QString purchase_number(const db::Row& r) { return q(r[col::ID]); }

std::vector<DocumentColumn> purchase_columns() {
    // Builds a cell reader for one position of the database row. The inner lambda copies pos,
    // since it is called long after this function has returned. The Actions column has an empty
    // reader instead, as it shows no field of the row.
    auto text = [](std::size_t pos) { return [pos](const db::Row& r) { return q(r[pos]); }; };
    return {
        {{}, QStringLiteral("Actions"), ACTIONS_COLUMN_WIDTH, CENTRE, false, {}},
        {QStringLiteral("ID"), QStringLiteral("ID"), 90, CENTRE, false, purchase_number},
        {QStringLiteral("Business"), QStringLiteral("Business"), 200, LEFT, true, text(col::BUSINESS_NAME)},
        {QStringLiteral("Vendor"), QStringLiteral("Vendor"), 220, LEFT, true, text(col::VENDOR_NAME)},
        {QStringLiteral("Date"), QStringLiteral("Date"), 120, CENTRE, false, text(col::PURCHASE_DATE)},
        amount_column(QStringLiteral("Amount"), QStringLiteral("Amount"), 120, col::TOTAL_AMOUNT),
        amount_column(QStringLiteral("SellPrice"), QStringLiteral("Sell Price"), 120, col::SELL_TOTAL),
        {QStringLiteral("Status"), QStringLiteral("Status"), 120, CENTRE, false, text(col::STATUS)},
        {QStringLiteral("Due"), QStringLiteral("Due"), 140, CENTRE, false, text(col::DUE_DATE)},
    };
}

// Runs while the constructor is still preparing the argument for its base class, so page is no
// more than an address here: it may be passed on, but nothing of the list can be read through it
// yet.
DocumentList::Setup purchase_setup(PurchaseList* page) {
    DocumentList::Setup setup;
    setup.object_name = QStringLiteral("PurchaseList");
    setup.title = QStringLiteral("Purchase Bills");
    setup.subtitle = QStringLiteral("Track paid and pending purchases");
    setup.empty_text = QStringLiteral("No purchase bills found.");
    setup.columns = purchase_columns();
    setup.fetch = [] { return db::fetch_purchases(); };
    // These five are positions in the fetched row, not in the table, so reordering
    // purchase_columns does not affect them.
    setup.business_col = col::BUSINESS_NAME;
    setup.party_col = col::VENDOR_NAME;
    setup.date_col = col::PURCHASE_DATE;
    setup.amount_col = col::TOTAL_AMOUNT;
    setup.status_col = col::STATUS;
    setup.number = purchase_number;
    setup.action_icons = {QStringLiteral("pencil.png"), QStringLiteral("print-svgrepo-com.png"),
                         QStringLiteral("trash.png")};
    setup.buttons = {DocumentList::add_sale_button(page), DocumentList::add_purchase_button(page)};
    return setup;
}

}  // namespace

PurchaseList::PurchaseList(QWidget* parent) : DocumentList(parent, purchase_setup(this)) {}

// Row counts the rows as now shown, so a number kept across a reload may mean another bill.
std::int64_t PurchaseList::purchase_id(int row) const { return shown_row(row)[col::ID].to_int(); }

void PurchaseList::row_action(int row, int index) {
    // The printer has nothing behind it: printing a purchase bill is not offered.
    if (index == ICON_EDIT) edit_purchase(row);
    if (index == ICON_DELETE) delete_purchase(row);
}

void PurchaseList::edit_purchase(int row) {
    // A page without a navigator above it ignores the edit. The id travels as a 64-bit value under
    // the key "purchase_id".
    if (Navigator* nav = find_navigator(this))
        nav->show(QStringLiteral("purchase_form"), {{QStringLiteral("purchase_id"), QVariant::fromValue(purchase_id(row))}});
}

void PurchaseList::delete_purchase(int row) {
    // Taken once, before any dialog opens, so that every later step concerns this bill whatever
    // happens to the rows.
    const std::int64_t id = purchase_id(row);
    const QString refusal = QStringLiteral("Some items from this purchase are already used in sales. Delete not allowed.");
    // Asked first so that the user is not made to confirm a deletion that would be refused anyway.
    if (!db::can_delete_purchase(id)) {
        show_error(QStringLiteral("Cannot Delete"), refusal, this);
        return;
    }
    // Only the wording of the question depends on the status. A bill without a status counts as
    // not paid, and letter case is ignored.
    const bool paid = q(db::fetch_purchase_status(id).value_or(std::string())).toUpper() == QLatin1String("PAID");
    if (!ask_yes_no(QStringLiteral("Delete Purchase"),
                    paid ? QStringLiteral("Delete this paid purchase?") : QStringLiteral("Delete this purchase?"), this))
        return;
    // Checked again with the delete: stock may have left the bill while the question was open.
    bool deleted = false;
    // Two failures are kept apart: a false result here means the save itself failed, while a
    // refusal by the second check ends normally and leaves deleted false.
    if (!run_store_save(this, QStringLiteral("Cannot Delete"), QString(), [&] {
            deleted = db::with_transaction([&](db::Connection& c) {
                // Uses the transaction's own connection, so the check and the delete belong to one
                // unit of work.
                if (!db::can_delete_purchase(c, id)) return false;
                db::delete_purchase(c, id);
                return true;
            });
        })) {
        reload();
        return;
    }
    // The list is reloaded after a refusal too, since the bill has changed since it was read.
    if (!deleted) show_error(QStringLiteral("Cannot Delete"), refusal, this);
    reload();
}

}  // namespace ui
