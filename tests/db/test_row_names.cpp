// Named row positions: every row kind the store returns is as wide as its names say, and
// no code outside the store reads a row by a bare position.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/invoice_save.h"
#include "docs_seed.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Reuses the database fixture under its own suite name. The TEST cases below use the suite
// RowNames instead, because googletest does not allow TEST and TEST_F in one suite.
class RowNamesTest : public test_support::DbTest {};

// Seeds data for every row kind first, then compares each fetched row's width with the COUNT of
// its names. A new row kind needs both a seeded row and an entry in the table.
TEST_F(RowNamesTest, EveryRowKindIsAsWideAsItsNames) {
    test_support::DocsSeed seed;
    const auto biz = seed.business("Shop");
    const auto product = seed.product(biz, "Rice", 5);
    const auto purchase = seed.purchase(biz, "2025-01-10");
    const auto batch = seed.batch(purchase, product, 10, "2027-01-31");
    const auto invoice = seed.invoice(biz, "PAID", "2025-02-01", 1, 100);
    seed.line(invoice, product, 2, 10, 0, batch);
    seed.invoice(biz, "DRAFT", "2025-02-06", 1, 30);
    db::create_purchase(biz, "Vendor", "2025-02-07", "PENDING", 30, "2025-03-09", 0, 0, 0, 0, 40);
    db::add_financial_year(biz, "2024-25", "2024-04-01", "2025-03-31");
    db::get_or_create_party("CUSTOMER", "Asha", "98450");
    const auto bank = db::add_bank_account(biz, "Ravi", "0001", "IFSC0", "ravi@upi", "HDFC", 100, true, true, true);
    db::add_loan_account(biz, "Machine", "Bank", 1000, "2025-01-01", 9, 100, "Active", "");
    // The test adds no categories itself, so it depends on the initialised database already having
    // one; at() throws if there is none.
    const auto category = db::fetch_expense_categories().at(0)[db::expense_category_col::ID].to_int();
    db::add_expense(biz, category, "2025-02-02", 50, "", "Shop", "Online", bank);
    db::add_cash_bank_transfer(biz, "2025-02-03", 20, "CASH_TO_BANK", bank, std::nullopt, std::nullopt, 0, 0, "");
    const auto sales_return =
        db::create_sales_return(biz, "Asha", "2025-02-04", 10, 0, 10, invoice, "Cash", std::nullopt, "Damage", "");
    db::add_sales_return_item(sales_return, product, 1, 10, 0);
    const auto purchase_return =
        db::create_purchase_return(biz, "Vendor", "2025-02-05", 10, 0, 10, purchase, "Cash", std::nullopt, "Damage", "");
    db::add_purchase_return_item(purchase_return, product, 1, 10, 0);
    db::add_purchase_item(purchase, product, 1, 10, 12, 5, 10, 0.5, 10.5, "B2", "");

    // Turns an optional row into a list of one or none, so single-row lookups fit the same table.
    // A lookup that finds nothing becomes an empty list, which the check below reports, instead of
    // a bad dereference.
    const auto one = [](const std::optional<db::Row>& row) { return row ? db::Rows{*row} : db::Rows{}; };
    // Both parts are optional: the header and its line are checked as two separate row kinds.
    const auto [return_header, return_line] = db::fetch_sales_return_detail(sales_return);
    // Covers the dates of the documents seeded above; a document dated outside it could leave a
    // report empty and fail the test. The end date also serves as the day for the loan balances.
    const std::string from = "2025-01-01", to = "2025-12-31";
    // Fetched once because five entries in the table each take a different part of it.
    const db::GstReturnRows gst = db::fetch_gst_return_rows(biz, from, to);
    struct Case {
        const char* kind;
        db::Rows rows;
        std::size_t count;
    };
    // Entries that share a COUNT promise one layout: a product found by name must be as wide as
    // one from the list, so the same names read both. The lookup for "rice" also has to find
    // "Rice", or its entry is empty. The low stock limit of 1000 is far above the 10 in the batch,
    // so that report has a row.
    const std::vector<Case> cases = {
        {"business", db::fetch_businesses(), db::business_col::COUNT},
        {"financial year", db::fetch_financial_years(biz), db::financial_year_col::COUNT},
        {"product", db::fetch_products(biz, false), db::product_col::COUNT},
        {"product by name", one(db::fetch_product_by_name(biz, "rice")), db::product_col::COUNT},
        {"party", db::fetch_parties(std::nullopt, false), db::party_col::COUNT},
        {"party by name", one(db::fetch_party_by_name("CUSTOMER", "Asha")), db::party_col::COUNT},
        {"expense category", db::fetch_expense_categories(), db::expense_category_col::COUNT},
        {"expense", db::fetch_expenses(), db::expense_col::COUNT},
        {"bank account", db::fetch_bank_accounts(biz), db::bank_account_col::COUNT},
        {"default bank account", one(db::fetch_default_bank_account(biz)), db::bank_account_detail_col::COUNT},
        {"bank account by id", one(db::fetch_bank_account_by_id(bank)), db::bank_account_detail_col::COUNT},
        {"loan account", db::fetch_loan_accounts(biz), db::loan_account_col::COUNT},
        {"loan balance", db::fetch_loan_balances(to, biz), db::loan_balance_col::COUNT},
        {"transfer", db::fetch_cash_bank_transfers(), db::transfer_col::COUNT},
        {"invoice list", db::fetch_invoices(), db::invoice_list_col::COUNT},
        {"recent invoice", db::fetch_recent_invoices(biz), db::recent_invoice_col::COUNT},
        {"sales invoice", db::fetch_sales_invoices(biz), db::sales_invoice_col::COUNT},
        {"invoice header", one(db::fetch_invoice_header(invoice)), db::invoice_header_col::COUNT},
        {"invoice line", db::fetch_invoice_lines(invoice), db::invoice_line_col::COUNT},
        {"print line", db::fetch_invoice_for_print(invoice).items, db::print_line_col::COUNT},
        {"purchase list", db::fetch_purchases(), db::purchase_list_col::COUNT},
        {"purchase detail", one(db::fetch_purchase_detail(purchase)), db::purchase_detail_col::COUNT},
        {"purchase item", db::fetch_purchase_items(purchase), db::purchase_item_col::COUNT},
        {"purchase bill", db::fetch_purchase_bills(biz), db::purchase_bill_col::COUNT},
        {"purchase return item", db::fetch_purchase_items_for_return(purchase), db::purchase_return_item_col::COUNT},
        {"batch", db::fetch_product_batches(product), db::batch_col::COUNT},
        {"batch record", one(db::fetch_batch(batch)), db::batch_record_col::COUNT},
        {"sales return", db::fetch_sales_returns(), db::return_list_col::COUNT},
        {"purchase return", db::fetch_purchase_returns(), db::return_list_col::COUNT},
        {"return header", one(return_header), db::return_header_col::COUNT},
        {"return line", one(return_line), db::return_line_col::COUNT},
        {"invoice return item", db::fetch_invoice_items_for_return(invoice), db::invoice_return_item_col::COUNT},
        {"ledger entry", db::fetch_bank_transactions(), db::ledger_col::COUNT},
        {"filtered ledger entry", db::fetch_ledger_entries(from, to, "Online"), db::ledger_col::COUNT},
        {"purchase GST", db::fetch_purchase_gst_rows(from, to, biz), db::purchase_gst_col::COUNT},
        {"receivable", db::fetch_receivables_list(from, to, biz), db::receivable_col::COUNT},
        {"payable", db::fetch_payables_list(from, to, biz), db::payable_col::COUNT},
        {"low stock", db::fetch_low_stock_items(biz, 1000), db::low_stock_col::COUNT},
        {"daily sales", db::fetch_sales_daily(from, to, biz), db::daily_col::COUNT},
        {"GST return invoice", gst.invoices, db::gst_invoice_col::COUNT},
        {"GST return invoice line", gst.invoice_lines, db::gst_invoice_line_col::COUNT},
        {"GST return credit note", gst.credit_notes, db::gst_credit_note_col::COUNT},
        {"GST return bill", gst.purchases, db::gst_inward_col::COUNT},
        {"GST return purchase return", gst.purchase_returns, db::gst_inward_col::COUNT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // An empty result would skip the inner loop and pass without checking anything. ASSERT
        // ends the whole test here, so kinds later in the table are not reached.
        ASSERT_FALSE(c.rows.empty());
        // Fails when a query gains or loses a column without its names following. Only the width
        // is compared, so two swapped columns of the same row would still pass.
        for (const auto& row : c.rows) EXPECT_EQ(row.size(), c.count);
    }
}

// The list and the single-account query return the same account in two layouts. Reading one with
// the other's names can pick the wrong column, so this test compares values, not just widths.
TEST_F(RowNamesTest, BankAccountLayoutsNameTheSameColumnsAtTheirOwnPositions) {
    test_support::DocsSeed seed;
    const auto biz = seed.business("Shop");
    // The flags are not all alike: with the default flag on, the two print flags differ, so
    // confusing them in one layout breaks the comparison below.
    const auto id = db::add_bank_account(biz, "Ravi", "0001", "IFSC0", "ravi@upi", "HDFC", 100, true, false, true);
    const db::Row list = db::fetch_bank_accounts(biz).at(0);
    const db::Row detail = *db::fetch_bank_account_by_id(id);
    namespace l = db::bank_account_col;
    namespace d = db::bank_account_detail_col;
    EXPECT_EQ(list[l::ID].to_int(), id);
    EXPECT_EQ(detail[d::ID].to_int(), id);
    EXPECT_EQ(list[l::BUSINESS_ID].to_int(), biz);
    EXPECT_EQ(list[l::IS_DEFAULT].to_int(), 1);
    // Pairs of positions, list first and detail second, for the columns both layouts have. The
    // numbers in a pair may differ; the values found there may not.
    const std::pair<std::size_t, std::size_t> same[] = {
        {l::HOLDER_NAME, d::HOLDER_NAME}, {l::ACCOUNT_NO, d::ACCOUNT_NO},
        {l::IFSC, d::IFSC},               {l::UPI_ID, d::UPI_ID},
        {l::BANK_NAME, d::BANK_NAME},     {l::OPENING_BALANCE, d::OPENING_BALANCE},
        {l::PRINT_ON_INVOICE, d::PRINT_ON_INVOICE}, {l::PRINT_UPI_QR, d::PRINT_UPI_QR},
    };
    // Prints the list position on failure, because the loop would otherwise not say which pair
    // differed.
    for (const auto& [in_list, in_detail] : same) EXPECT_EQ(list[in_list], detail[in_detail]) << in_list;
    // Checks against the seeded text as well, since the pairs would also agree if both layouts
    // pointed at the same wrong column.
    EXPECT_EQ(detail[d::BANK_NAME].to_text(), "HDFC");
    EXPECT_EQ(list[l::BANK_NAME].to_text(), "HDFC");
}

// Bare-position reads of a store value: `row[3].to_text()`, a value handed alone to a helper,
// `q(row[3])`, `field(line, 3)`, and rows built to a bare width, `db::Row r(21)`.
const std::regex& positional_read() {
    // Static, so the pattern is compiled once and not for each line scanned. All four alternatives
    // demand digits as the position, which lets named positions through. In the second, the
    // character before the function name may not be a dot, > or word character, which leaves out
    // method calls such as inner.find_first_not_of(inner[0]).
    static const std::regex re(
        R"(\[\s*\d+\s*\]\s*\.\s*(to_int|to_double|to_text|opt_int|opt_double|opt_text|is_null|is_int|is_real|is_text|storage)\b)"
        R"(|(^|[^.>\w])\w+\(\s*[\w*()]+\[\s*\d+\s*\]\s*\))"
        R"(|\bfield\(\s*\w+\s*,\s*\d+\s*\))"
        R"(|\bdb::Row\s+\w+\(\s*\d+\s*\))");
    return re;
}

// Returns one "path:line" entry per matching line, even if the line holds several reads. Matching
// goes line by line, so an expression has to sit on one line to be found. A file that cannot be
// opened yields an empty list.
std::vector<std::string> positional_reads(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> found;
    std::string line;
    // Counts from 1 so that the reported place matches what an editor shows.
    for (int n = 1; std::getline(in, line); ++n)
        if (std::regex_search(line, positional_read())) found.push_back(file.string() + ":" + std::to_string(n));
    return found;
}

// Tests the pattern itself, so that the source scan below cannot pass merely because the pattern
// matches nothing.
TEST(RowNames, TheCheckFindsBarePositions) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "page.cpp";
    // The stream is a temporary, destroyed at the end of this statement; that flushes and closes
    // the file before it is read back.
    std::ofstream(file) << "a = r[1].to_text();\n"
                           "b = q((*party)[3]);\n"
                           "g = batch_ref(r[6]);\n"
                           "c = field(line, 4);\n"
                           "db::Row r(21);\n"
                           "d = r[db::party_col::NAME].to_text();\n"
                           "e = checks[0].value;\n"
                           "f = text[10] == ' ';\n"
                           "h = inner.find_first_not_of(inner[0]);\n";
    // The first five lines must match. The other four must not: a named position, a member that is
    // not a value accessor, an index outside a call, and an index passed to a method.
    EXPECT_EQ(positional_reads(file).size(), 5u);
}

TEST(RowNames, NoCodeOutsideTheStoreReadsARowByABarePosition) {
    // Goes up two levels from the test data directory, so /repo/tests/data leads to /repo/src. A
    // trailing slash in the macro would use up one of the two steps.
    const fs::path src = fs::path(QUILLMAR_TEST_DATA).parent_path().parent_path() / "src";
    // Stops with the path in the message if the layout differs, before the directory iterators
    // below throw on a missing folder.
    ASSERT_TRUE(fs::is_directory(src / "db")) << src;
    std::vector<std::string> found;
    // db is left out because the store itself may use bare positions. A new directory under src is
    // scanned only once it is added here, and each one listed must exist.
    for (const char* layer : {"platform", "utils", "ui", "app"}) {
        for (const auto& entry : fs::recursive_directory_iterator(src / layer)) {
            const auto ext = entry.path().extension();
            // Other extensions, such as .hpp, are skipped.
            if (ext != ".cpp" && ext != ".h") continue;
            for (auto& where : positional_reads(entry.path())) found.push_back(std::move(where));
        }
    }
    // Gathers every hit into one message, so a single run shows all the places to change.
    std::ostringstream list;
    for (const auto& f : found) list << "\n  " << f;
    EXPECT_TRUE(found.empty()) << "read these rows through the db::*_col names:" << list.str();
}

}  // namespace
