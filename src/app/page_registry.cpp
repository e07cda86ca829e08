// The table of pages. To add a page: include its header below and put its factory in its
// row of the table (one line per page).
#include "app/page_registry.h"

#include <QWidget>

#include "ui/cash_bank/bank_accounts.h"
#include "ui/cash_bank/cash_bank_transfer.h"
#include "ui/cash_bank/cash_ledger.h"
#include "ui/cash_bank/expenses.h"
#include "ui/cash_bank/loan_accounts.h"
#include "ui/maintenance/about.h"
#include "ui/maintenance/backup_restore.h"
#include "ui/maintenance/settings.h"
#include "ui/masters/business_form.h"
#include "ui/sales/invoice_form.h"
#include "ui/sales/invoice_list.h"
#include "ui/masters/party_master.h"
#include "ui/masters/product_form.h"
#include "ui/purchases/opening_stock_import.h"
#include "ui/purchases/purchase_form.h"
#include "ui/purchases/purchase_list.h"
#include "ui/purchases/purchase_return.h"
#include "ui/sales/sales_return.h"
#include "ui/reports/balance_sheet.h"
#include "ui/reports/dashboard.h"
#include "ui/reports/gst_reports.h"

namespace app {

namespace {

// Ties page keys and class names to the factories that build them, and looks them up. PageRegistry
// fills its vector from this table once, at construction. A caller gets a row from find(),
// by_key() or by_class(), calls load() on it, and runs the returned factory with a parent and
// named arguments. Rows made with page_factory ignore those arguments, while document_factory
// passes them to page_arg_id() at build time, so "invoice_form" with {"invoice_id", 12} opens
// document 12.
std::vector<PageRef> page_table() {
    // clang-format off
    return {
        // key               unit                     class                 factory
        {"home",            "ui.dashboard",          "Dashboard",          page_factory<ui::Dashboard>()},
        {"business",        "ui.business_form",      "BusinessForm",       page_factory<ui::BusinessForm>()},
        {"products",        "ui.product_form",       "ProductForm",        page_factory<ui::ProductForm>()},
        {"parties",         "ui.party_master",       "PartyMaster",        page_factory<ui::PartyMaster>()},
        {"invoice_list",    "ui.invoice_list",       "InvoiceList",        page_factory<ui::InvoiceList>()},
        {"invoice_form",    "ui.invoice_form",       "InvoiceForm",        document_factory<ui::InvoiceForm>("invoice_id")},
        {"sales_return",    "ui.sales_return",       "SalesReturn",        page_factory<ui::SalesReturn>()},
        {"purchase_list",   "ui.purchase_list",      "PurchaseList",       page_factory<ui::PurchaseList>()},
        {"purchase_form",   "ui.purchase_form",      "PurchaseForm",       document_factory<ui::PurchaseForm>("purchase_id")},
        {"purchase_return", "ui.purchase_return",    "PurchaseReturn",     page_factory<ui::PurchaseReturn>()},
        {"opening_stock",   "ui.opening_stock",      "OpeningStockImport", page_factory<ui::OpeningStockImport>()},
        {"expenses",        "ui.expenses",           "Expenses",           page_factory<ui::Expenses>()},
        {"bank_accounts",   "ui.bank_accounts",      "BankAccounts",       page_factory<ui::BankAccounts>()},
        {"loan_accounts",   "ui.loan_accounts",      "LoanAccounts",       page_factory<ui::LoanAccounts>()},
        {"cash_ledger",     "ui.cash_ledger",        "CashLedger",         page_factory<ui::CashLedger>()},
        {"cash_transfer",   "ui.cash_bank_transfer", "CashBankTransfer",   page_factory<ui::CashBankTransfer>()},
        {"balance_sheet",   "ui.balance_sheet",      "BalanceSheet",       page_factory<ui::BalanceSheet>()},
        {"gst_reports",     "ui.gst_reports",        "GstReports",         page_factory<ui::GstReports>()},
        {"backup_restore",  "ui.backup_restore",     "BackupRestore",      page_factory<ui::BackupRestore>()},
        {"about",           "ui.about",              "About",              page_factory<ui::About>()},
        {"settings",        "ui.settings",           "Settings",           page_factory<ui::Settings>()},
    };
    // clang-format on
}

}  // namespace

// Builds no widget: it only checks that the row has a factory. A throw leaves loaded false, so the
// same row can load later, once set_factory() has filled it. The returned reference points at the
// row's own factory, not at a copy.
const PageFactory& PageRef::load() {
    if (!factory) throw PageLoadError(("No page unit named '" + module + "' with class " + class_name).toStdString());
    loaded = true;
    return factory;
}

PageRegistry::PageRegistry() : pages_(page_table()) {}

// The pointer leads into pages_, so a change made through it changes the registry itself, and it
// must not be kept across anything that adds or removes rows. If two rows shared a key, the first
// would win.
PageRef* PageRegistry::by_key(const QString& key) {
    for (auto& p : pages_)
        if (p.key == key) return &p;
    return nullptr;
}

PageRef* PageRegistry::by_class(const QString& class_name) {
    for (auto& p : pages_)
        if (p.class_name == class_name) return &p;
    return nullptr;
}

// Both comparisons are case-sensitive: "home" matches as a key and "Dashboard" as a class, and
// both reach the same row.
PageRef* PageRegistry::find(const QString& key_or_class) {
    if (PageRef* p = by_key(key_or_class)) return p;
    return by_class(key_or_class);
}

// Takes keys only, not class names. An unknown key is ignored without an error, and the row's
// loaded flag stays as it was.
void PageRegistry::set_factory(const QString& key, PageFactory factory) {
    if (PageRef* p = by_key(key)) p->factory = std::move(factory);
}

long long page_arg_id(const QVariantMap& args, const QString& name) {
    const auto it = args.find(name);
    // Missing, invalid and null values end in the same -1 as a failed conversion below, so callers
    // have a single case to test.
    if (it == args.end() || !it->isValid() || it->isNull()) return -1;
    bool ok = false;
    const long long v = it->toLongLong(&ok);
    // The text "12" gives 12 and "abc" gives -1. A stored 0 comes back as 0, which
    // document_factory also treats as no id.
    return ok ? v : -1;
}

}  // namespace app
