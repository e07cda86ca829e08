// The GST report's and the balance sheet's figures from a real store: the scope split, line
// discounts, the net with its sign, what is left out, the as-of limits and the financial-year
// options.
#include <gtest/gtest.h>

#include "db/db.h"
#include "db/ledger_seed.h"
#include "support/test_env.h"
#include "utils/balance_sheet_report.h"
#include "utils/gst_report.h"

using test_support::LedgerSeed;
using utils::GstScope;

namespace {

// Adds nothing to the base fixture; it gives these store-backed tests a suite name of their own.
class ReportFiguresTest : public test_support::DbTest {};

// Computes a report for May 2026 unless told otherwise, so seeded dates have to fall in that month
// to count. The name is "Shop" even where the seeded business is called something else: the
// figures are found by the id.
utils::GstReport gst(std::optional<std::int64_t> business, GstScope scope, const std::string& from = "2026-05-01",
                     const std::string& to = "2026-05-31") {
    return utils::compute_gst_report({business, "Shop", from, to, scope});
}

}  // namespace

TEST_F(ReportFiguresTest, OutputGstIsSplitByTheScopeAfterLineDiscounts) {
    struct Case {
        double discount;
        GstScope scope;
        const char* line;
    };
    // The line is 2 * 500 = 1000 at 18 percent, which gives 180. A discount of 10 percent lowers
    // the taxable value to 900 and the tax to 162, halved into 81 and 81 or kept whole as IGST.
    // The scope moves the tax between the parts and leaves the total alone.
    const Case cases[] = {
        {0, GstScope::IntraState, "Output GST: Rs. 180.00  (CGST 90.00 | SGST 90.00 | IGST 0.00)"},
        {0, GstScope::InterState, "Output GST: Rs. 180.00  (CGST 0.00 | SGST 0.00 | IGST 180.00)"},
        {10, GstScope::IntraState, "Output GST: Rs. 162.00  (CGST 81.00 | SGST 81.00 | IGST 0.00)"},
        {10, GstScope::InterState, "Output GST: Rs. 162.00  (CGST 0.00 | SGST 0.00 | IGST 162.00)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        LedgerSeed seed;
        // Each round adds a business beside those of earlier rounds instead of clearing the store.
        // Its name is made from the discount and the scope, so it differs from round to round, and
        // the id keeps the earlier rounds' invoices out of the result.
        const auto b = seed.business("Shop " + std::to_string(k.discount) + std::to_string(static_cast<int>(k.scope)));
        const auto p = seed.product(b, "Soap", 18);
        // This is the one invoice that should count. Those that follow have the same quantity and
        // price without a discount, so each one wrongly let in would add 180 to the tax.
        seed.invoice_line(seed.invoice(b, "2026-05-10", 1180), p, 2, 500, k.discount);
        // Left out: a draft, an invoice without GST, one outside the range, another business's.
        seed.invoice_line(seed.invoice(b, "2026-05-10", 1180, "DRAFT"), p, 2, 500);
        seed.invoice_line(seed.invoice(b, "2026-05-10", 1180, "PAID", "Cash", {}, 0), p, 2, 500);
        // One day before the range starts, which pins the lower limit.
        seed.invoice_line(seed.invoice(b, "2026-04-30", 1180), p, 2, 500);
        const auto other = seed.business("Other " + std::to_string(k.discount));
        seed.invoice_line(seed.invoice(other, "2026-05-10", 1180), seed.product(other, "Soap", 18), 2, 500);
        EXPECT_EQ(utils::gst_output_line(gst(b, k.scope)), k.line);
    }
}

TEST_F(ReportFiguresTest, NetIsOutputLessInputPartByPartAndKeepsItsMinusSign) {
    LedgerSeed seed;
    const auto b = seed.business("Shop");
    const auto p = seed.product(b, "Soap", 10);
    seed.invoice_line(seed.invoice(b, "2026-05-10", 1100), p, 1, 1000);  // output 100
    seed.purchase_line(seed.purchase(b, "2026-05-11", 2750), p, 1, 2500, 10);  // input 250
    // Were it counted, this unpaid purchase would add 500 and bring the input to 750.
    seed.purchase_line(seed.purchase(b, "2026-05-12", 5500, "PENDING"), p, 1, 5000, 10);  // left out

    // Each part is subtracted by itself: output 50 and 50 less input 125 and 125 gives -75 twice,
    // and 100 - 250 = -150 in total. The minus sign stands after "Rs.", and the result is not held
    // at zero when the input is larger.
    const utils::GstReport intra = gst(b, GstScope::IntraState);
    EXPECT_EQ(utils::gst_input_line(intra), "Input GST (ITC): Rs. 250.00  (CGST 125.00 | SGST 125.00 | IGST 0.00)");
    EXPECT_EQ(utils::gst_net_line(intra), "Net GST Payable: Rs. -150.00  (CGST -75.00 | SGST -75.00 | IGST 0.00)");
    // Under the other scope the same -150 sits wholly in IGST.
    EXPECT_EQ(utils::gst_net_line(gst(b, GstScope::InterState)),
              "Net GST Payable: Rs. -150.00  (CGST 0.00 | SGST 0.00 | IGST -150.00)");
}

TEST_F(ReportFiguresTest, PurchaseRowsAreThePaidPurchasesWithLinesLatestFirstSplitByTheScope) {
    LedgerSeed seed;
    const auto b = seed.business("Shop");
    const auto p = seed.product(b, "Soap", 18);
    // Ten pieces at 100 with 18 percent give 180 of tax; the newer purchase has five pieces and
    // 90.
    const auto older = seed.purchase(b, "2026-05-02", 1180, "PAID", "Cash", {}, "Agarwal Traders");
    seed.purchase_line(older, p, 10, 100, 18);
    const auto newer = seed.purchase(b, "2026-05-09", 590, "PAID", "Online", {}, "Bharat Pharma");
    seed.purchase_line(newer, p, 5, 100, 18);
    // This purchase and the next one are dated after both expected rows, so if either were let in
    // it would come first as well as change the count.
    seed.purchase_line(seed.purchase(b, "2026-05-10", 590, "PENDING"), p, 5, 100, 18);
    seed.purchase(b, "2026-05-10", 0);  // paid, no lines

    const utils::GstReport r = gst(b, GstScope::IntraState);
    ASSERT_EQ(r.purchases.size(), 2u);
    // The later purchase comes first. Its amount, 590.00, is the total given to the purchase,
    // while the tax of 90.00 comes from its line: 5 * 100 at 18 percent, split 45 and 45.
    EXPECT_EQ(utils::gst_purchase_cells(r.purchases[0]),
              (std::vector<std::string>{std::to_string(newer), "Bharat Pharma", "2026-05-09", "590.00", "45.00",
                                        "45.00", "0.00", "90.00"}));
    EXPECT_EQ(utils::gst_purchase_cells(r.purchases[1])[1], "Agarwal Traders");
    // The same rows come back in the same order under another scope; only the split changes, with
    // the 180 now in IGST.
    EXPECT_EQ(utils::gst_purchase_cells(gst(b, GstScope::InterState).purchases[1]),
              (std::vector<std::string>{std::to_string(older), "Agarwal Traders", "2026-05-02", "1,180.00", "0.00",
                                        "0.00", "180.00", "180.00"}));
}

// "As invoiced" splits each document by its own place of supply: an invoice to another
// state and a bill from a vendor in another state are IGST, the others CGST + SGST; the
// totals are those of the fixed scopes.
TEST_F(ReportFiguresTest, AsInvoicedSplitsEachDocumentByItsOwnPlaceOfSupply) {
    LedgerSeed seed;
    const auto b = seed.business("Shop");
    auto& c = seed.connection();
    // The business's own state is what each document is compared with: 27 here, so a document from
    // 27 is local and one from 29 or 07 is inter-state. It is set by SQL because the seeding call
    // is given only a name.
    c.exec("UPDATE businesses SET state_code = '27' WHERE id = ?", {b});
    const auto p = seed.product(b, "Soap", 18);
    const auto local = seed.invoice(b, "2026-05-10", 1180);
    seed.invoice_line(local, p, 1, 1000);  // 180: CGST 90 + SGST 90
    const auto karnataka = seed.invoice(b, "2026-05-11", 590);
    seed.invoice_line(karnataka, p, 1, 500);  // 90 IGST
    // Left out of the updates below on purpose: a document without a place of supply has to fall
    // back to the local split.
    const auto unknown = seed.invoice(b, "2026-05-12", 118);
    seed.invoice_line(unknown, p, 1, 100);  // 18, no place of supply: CGST + SGST
    c.exec("UPDATE invoices SET place_of_supply = '27' WHERE id = ?", {local});
    c.exec("UPDATE invoices SET place_of_supply = '29' WHERE id = ?", {karnataka});
    // The tax number given last begins with the two digits of the state: 07 for this vendor and 27
    // for the next. No state is passed separately, so the split of their bills rests on that
    // number.
    const auto delhi = *db::get_or_create_party("VENDOR", "Delhi Supplies", "", "", "", "07BBBPK9876L2ZX");
    const auto pune = *db::get_or_create_party("VENDOR", "Pune Supplies", "", "", "", "27AABCS1234M1ZC");
    const auto from_delhi = seed.purchase(b, "2026-05-13", 2360, "PAID", "Cash", {}, "Delhi Supplies");
    seed.purchase_line(from_delhi, p, 1, 2000, 18);  // 360 IGST
    const auto from_pune = seed.purchase(b, "2026-05-14", 1180, "PAID", "Cash", {}, "Pune Supplies");
    seed.purchase_line(from_pune, p, 1, 1000, 18);  // 180: 90 + 90
    // The purchases were seeded with only the vendor's name as text. This links them to the party
    // records that hold the tax numbers.
    c.exec("UPDATE purchases SET party_id = ? WHERE id = ?", {delhi, from_delhi});
    c.exec("UPDATE purchases SET party_id = ? WHERE id = ?", {pune, from_pune});

    const auto r = gst(b, GstScope::AsInvoiced);
    // CGST and SGST are 90 from the local invoice plus 9 from the one without a place of supply,
    // 99 each; IGST is the 90 of the invoice to state 29. Together they make 288.
    EXPECT_EQ(utils::gst_output_line(r), "Output GST: Rs. 288.00  (CGST 99.00 | SGST 99.00 | IGST 90.00)");
    EXPECT_EQ(utils::gst_input_line(r), "Input GST (ITC): Rs. 540.00  (CGST 90.00 | SGST 90.00 | IGST 360.00)");
    // One report can have both signs: 99 - 90 leaves 9 payable in CGST and in SGST, while IGST is
    // 90 - 360 = -270. The parts add up to -252, which is also 288 - 540.
    EXPECT_EQ(utils::gst_net_line(r), "Net GST Payable: Rs. -252.00  (CGST 9.00 | SGST 9.00 | IGST -270.00)");
    ASSERT_EQ(r.purchases.size(), 2u);
    // Each purchase row has its own split, so the local bill and the inter-state bill show
    // different parts within one report.
    EXPECT_EQ(utils::gst_purchase_cells(r.purchases[0]),
              (std::vector<std::string>{std::to_string(from_pune), "Pune Supplies", "2026-05-14", "1,180.00", "90.00",
                                        "90.00", "0.00", "180.00"}));
    EXPECT_EQ(utils::gst_purchase_cells(r.purchases[1]),
              (std::vector<std::string>{std::to_string(from_delhi), "Delhi Supplies", "2026-05-13", "2,360.00",
                                        "0.00", "0.00", "360.00", "360.00"}));
    // The same totals as the fixed scopes.
    EXPECT_DOUBLE_EQ(r.output.total, gst(b, GstScope::IntraState).output.total);
    EXPECT_DOUBLE_EQ(r.input.total, gst(b, GstScope::InterState).input.total);
}

TEST_F(ReportFiguresTest, ScopesAreOneTable) {
    // The order matters as well as the labels, since the entries are checked by index.
    ASSERT_EQ(utils::gst_scopes().size(), 3u);
    EXPECT_STREQ(utils::gst_scopes()[0].label, "As invoiced");
    EXPECT_STREQ(utils::gst_scopes()[1].label, "Intra-State (CGST+SGST)");
    EXPECT_STREQ(utils::gst_scopes()[2].label, "Inter-State (IGST)");
    for (const auto& s : utils::gst_scopes()) {
        // Label and scope must lead to each other for every entry.
        EXPECT_EQ(utils::gst_scope_named(s.label), s.scope);
        // Compares addresses, not contents: the lookup has to return the table's own entry and not
        // a copy.
        EXPECT_EQ(&utils::gst_scope(s.scope), &s);
    }
    // A label has to match in full; its beginning alone finds nothing.
    EXPECT_EQ(utils::gst_scope_named("Intra"), std::nullopt);
}

// Each figure has its own date limits: cash counts within the year up to the as-of date, while the
// bank also takes in what came before the year. The entries outside those limits have distinct
// amounts, so a wrong total shows which one slipped in.
TEST_F(ReportFiguresTest, BalanceSheetLinesTakeTheirRangesFromTheYearAndTheAsOfDate) {
    LedgerSeed seed;
    const auto b = seed.business("Shop");
    const auto bank = seed.bank_account(b, 1000);  // opening balance counts whatever the year
    seed.invoice(b, "2024-03-20", 5000, "PAID", "Cash");           // cash before the year: left out
    seed.invoice(b, "2024-03-25", 2000, "PAID", "Online", bank);   // bank before the year: counts
    seed.invoice(b, "2024-06-01", 700, "PAID", "Cash");
    seed.invoice(b, "2025-01-15", 300, "PAID", "Online", bank);
    seed.invoice(b, "2025-02-20", 400, "PAID", "Online", bank);    // after the as-of date
    // A draft, which the tax report ignores, is an amount still to be received here.
    seed.invoice(b, "2025-01-05", 450, "DRAFT", std::nullopt);     // receivable
    seed.purchase(b, "2025-01-06", 20000, "PENDING", std::nullopt);  // payable
    const auto p = seed.product(b, "Soap");
    // Paid with an amount of 0 and no payment mode, so it brings in stock without lowering the
    // cash or the bank balance: 10 * 30 = 300.
    seed.purchase_line(seed.purchase(b, "2024-05-01", 0, "PAID", std::nullopt), p, 10, 30, 0, 10);  // stock 300
    const auto loan = seed.loan_account(b);
    db::add_loan_transaction(loan, "2024-07-01", db::LOAN_DISBURSEMENT, 1000);
    db::add_loan_transaction(loan, "2025-03-01", db::LOAN_DISBURSEMENT, 9000);  // after the as-of date

    // The bank is 1000 + 2000 + 300 = 3300, without the 400 of 20 February. Assets are 700 + 3300
    // + 450 + 300 = 4750, liabilities 20000 + 1000 = 21000, and the equity is 4750 - 21000 =
    // -16250.
    const auto f = utils::compute_balance_sheet({b, "Shop", "2024-04-01", "2025-03-31", "2025-02-10"});
    std::vector<std::string> texts;
    for (const auto& l : utils::balance_sheet_lines(f)) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Cash In Hand: Rs. 700.00", "Bank Balance: Rs. 3,300.00", "Receivables: Rs. 450.00",
                         "Stock Value: Rs. 300.00", "Total Assets: Rs. 4,750.00", "Payables: Rs. 20,000.00",
                         "Loans: Rs. 1,000.00", "Total Liabilities: Rs. 21,000.00",
                         "Equity (Assets - Liabilities): Rs. -16,250.00"}));
}

TEST_F(ReportFiguresTest, YearOptionsAreTheStoredOnesOrTheComputedYearWhichIsStored) {
    const auto b = db::add_business("Shop", "", "", "", "", "", 0, "", "", "", "", "", "", "", "", "");
    const db::Date feb_10_2025{std::chrono::year{2025}, std::chrono::month{2}, std::chrono::day{10}};
    // The year starts on 1 April. 10 February 2025 is before that day, so it belongs to the year
    // that began in 2024, not in 2025.
    const auto years = utils::balance_sheet_years(b, 4, 1, feb_10_2025);
    ASSERT_EQ(years.size(), 1u);
    EXPECT_EQ(years[0].label, "2024-25");
    EXPECT_EQ(years[0].start_date, "2024-04-01");
    EXPECT_EQ(years[0].end_date, "2025-03-31");
    // Asking for the options had a side effect: the computed year was written to the store.
    ASSERT_EQ(db::fetch_financial_years(b).size(), 1u);

    // Once a year is stored, no other is computed, even for a date outside it.
    const db::Date may_2026{std::chrono::year{2026}, std::chrono::month{5}, std::chrono::day{15}};
    const auto later = utils::balance_sheet_years(b, 4, 1, may_2026);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].label, "2024-25");
    // Added last but starting earlier, so it must come second; an order by insertion with the
    // newest first would fail.
    db::add_financial_year(b, "2023-24", "2023-04-01", "2024-03-31");
    const auto two = utils::balance_sheet_years(b, 4, 1, may_2026);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].label, "2024-25");  // latest start first

    // Without a business the year is computed and nothing is stored.
    EXPECT_EQ(utils::balance_sheet_years(std::nullopt, 4, 1, may_2026)[0].label, "2026-27");
    // Still the two years from before: the call without a business wrote nothing.
    EXPECT_EQ(db::fetch_financial_years(b).size(), 2u);
}
