// Edit and delete of ledger entries at their source.
#include "ui/cash_bank/ledger_entry_actions.h"

#include <QVariantMap>
#include <QWidget>

#include "db/db.h"
#include "ui/cash_bank/expense_edit_dialog.h"
#include "ui/cash_bank/ledger_table.h"
#include "ui/common/kit.h"

namespace ui {

namespace {

// A document's current status is the given one, ignoring case; false when it is gone.
bool status_is(const std::optional<std::string>& status, const QString& wanted) {
    return status && q(*status).compare(wanted, Qt::CaseInsensitive) == 0;
}

}  // namespace

// The page is also the QObject parent, so this object is destroyed with the page and page_ stays
// valid for its whole life. Constructing it is enough to wire the table: its two signals hand the
// source text and the id straight to edit() and remove().
LedgerEntryActions::LedgerEntryActions(QWidget* page, LedgerTable* table, std::function<void()> changed)
    : QObject(page), page_(page), changed_(std::move(changed)) {
    connect(table, &LedgerTable::edit_requested, this, &LedgerEntryActions::edit);
    connect(table, &LedgerTable::delete_requested, this, &LedgerEntryActions::remove);
}

// The branch is chosen by comparing source with the db::LEDGER_* names. The document's status is
// read from the store at the moment of the request, because the table row may be older than the
// document.
void LedgerEntryActions::edit(const QString& source, std::int64_t ref_id) {
    if (source == q(std::string(db::LEDGER_INVOICE))) {
        if (!status_is(db::fetch_invoice_status(ref_id), "DRAFT")) {
            show_error("Not Allowed", "Only DRAFT invoices can be edited here.", page_);
            return;
        }
        // The form takes over from here, so changed_ is not run on this path. The id is cast to
        // qlonglong because QVariant has that type built in.
        if (Navigator* nav = find_navigator(page_)) nav->show("invoice_form", {{"invoice_id", qlonglong(ref_id)}});
        return;
    }
    if (source == q(std::string(db::LEDGER_PURCHASE))) {
        if (!status_is(db::fetch_purchase_status(ref_id), "PENDING")) {
            show_error("Not Allowed", "Only PENDING purchases can be edited here.", page_);
            return;
        }
        show_info("Not Supported", "Purchase edit from ledger is not available yet.", page_);
        return;
    }
    if (source == q(std::string(db::LEDGER_EXPENSE))) {
        auto* dialog = ExpenseEditDialog::open_for(page_, ref_id);
        // Reloading hangs on accepted, so a cancelled pop-up leaves the table as it was. changed_
        // is tested first because calling an empty std::function throws.
        if (dialog) connect(dialog, &QDialog::accepted, this, [this] { if (changed_) changed_(); });
        return;
    }
    show_info("Not Supported", "Edit from ledger is not available for this entry.", page_);
}

// Each refusal comes before the yes/no question, so nobody confirms a delete that would then be
// turned down. A refusal or a "no" returns at once and leaves the page's list untouched.
void LedgerEntryActions::remove(const QString& source, std::int64_t ref_id) {
    bool done = false;
    if (source == q(std::string(db::LEDGER_INVOICE))) {
        if (!status_is(db::fetch_invoice_status(ref_id), "DRAFT")) {
            show_error("Not Allowed", "Only DRAFT invoices can be deleted.", page_);
            return;
        }
        if (!ask_yes_no("Delete Invoice", "Delete this draft invoice?", page_)) return;
        done = run_store_save(page_, "Delete Failed", {},
                              [&] { db::delete_invoice(ref_id); });
    } else if (source == q(std::string(db::LEDGER_PURCHASE))) {
        if (!status_is(db::fetch_purchase_status(ref_id), "PENDING")) {
            show_error("Not Allowed", "Only PENDING purchases can be deleted.", page_);
            return;
        }
        // A PENDING status is not enough by itself: stock from the purchase may already have been
        // used, and this separate check refuses that case.
        if (!db::can_delete_purchase(ref_id)) {
            show_error("Cannot Delete", "Purchase has already been used in stock. Delete not allowed.", page_);
            return;
        }
        if (!ask_yes_no("Delete Purchase", "Delete this pending purchase?", page_)) return;
        done = run_store_save(page_, "Delete Failed", {},
                              [&] { db::delete_purchase(ref_id); });
    } else if (source == q(std::string(db::LEDGER_EXPENSE))) {
        if (!ask_yes_no("Delete Expense", "Delete this expense?", page_)) return;
        done = run_store_save(page_, "Delete Failed", {},
                              [&] { db::delete_expense(ref_id); });
    } else {
        show_info("Not Supported", "Delete from ledger is not available for this entry.", page_);
        return;
    }
    // A delete that run_store_save reports as failed leaves done false, and the rows are not
    // reloaded.
    if (done && changed_) changed_();
}

}  // namespace ui
