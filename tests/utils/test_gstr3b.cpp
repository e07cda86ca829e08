// GSTR-3B tables 3.1 and 4 from the month of each kind and a few bills.
#include <gtest/gtest.h>

#include <vector>

#include "utils/gstr3b.h"
#include "utils/gstr_month.h"

namespace g = utils::gstr;
using namespace gstr_month;

namespace {

g::Amounts paise(std::int64_t taxable, std::int64_t igst, std::int64_t cgst, std::int64_t sgst) {
    g::Amounts a;
    a.taxable = taxable;
    a.igst = igst;
    a.cgst = cgst;
    a.sgst = sgst;
    return a;
}

}  // namespace

TEST(Gstr3b, TablesOfTheMonthOfEachKind) {
    const std::vector<g::InwardDocument> bills = {
        {1, "2026-05-03", "PAID", 1000, 180, false},    // 90 + 90
        {2, "2026-05-09", "paid", 500, 60, true},       // 60 IGST
        {3, "2026-05-10", "PENDING", 2000, 360, false},  // unpaid: no credit
        {4, "2026-04-28", "PAID", 1000, 180, false},    // April
    };
    const std::vector<g::InwardDocument> returns = {{1, "2026-05-20", "", 100, 18, false}};
    const g::Gstr3b r = g::compute_gstr3b(month_of_each_kind(), bills, returns);

    // 3.1 (a): taxable 1,950 (invoice 1) + 4,050 + 1,10,000 + 900 + 677.50 + 270 = 1,17,847.50,
    // less the 90 returned = 1,17,757.50; IGST 729 + 19,800 + 162 = 20,691; CGST 91 + 16.94 +
    // 24.30 = 132.24, less 8.10 = 124.14.
    EXPECT_EQ(r.outward_taxable, paise(11775750, 2069100, 12414, 12414));
    EXPECT_EQ(r.nil_rated, g::Amounts{});
    // The draft (90 at 18 %) is the unpaid part; paid + unpaid - credit notes = 3.1 (a).
    EXPECT_EQ(r.unpaid_invoices, paise(9000, 0, 810, 810));
    EXPECT_EQ(r.credit_notes, paise(9000, 0, 810, 810));
    EXPECT_EQ(r.paid_tax + r.rounding + r.unpaid_invoices.tax() - r.credit_notes.tax(), r.outward_taxable.tax());
    // Invoice 5's 7.875 of tax: rounded as two halves of 3.94 on the invoice, 7.88 either way.
    EXPECT_EQ(r.rounding, 0);
    // 4: bills 1 and 2; the return's 18 reversed.
    EXPECT_EQ(r.itc_available, paise(0, 6000, 9000, 9000));
    EXPECT_EQ(r.itc_reversed, paise(0, 0, 900, 900));
    EXPECT_EQ(r.itc_net, paise(0, 6000, 8100, 8100));
}

TEST(Gstr3b, OutwardEqualsTheGstr1Sections) {
    const g::Input in = month_of_each_kind();
    const g::Result gstr1 = g::build_gstr1(in);
    const g::Gstr3b r = g::compute_gstr3b(in, {}, {});
    const g::Totals& t = gstr1.totals;
    g::Amounts sections = t.b2b;
    sections += t.b2cl;
    sections += t.b2cs;  // already net of the returns of unregistered buyers
    sections -= t.cdnr;
    sections -= t.cdnur;
    EXPECT_EQ(r.outward_taxable, sections);
    // The input tax of bills is rounded once: three bills of 0.125 tax are 0.375 -> 0.38
    // IGST, not 3 x 0.12.
    const std::vector<g::InwardDocument> bills = {{1, "2026-05-03", "PAID", 0.5, 0.125, true},
                                                  {2, "2026-05-03", "PAID", 0.5, 0.125, true},
                                                  {3, "2026-05-03", "PAID", 0.5, 0.125, true}};
    EXPECT_EQ(g::compute_gstr3b(in, bills, {}).itc_available.igst, 38);
}

TEST(Gstr3b, ThePaiseOfRoundingItemByItemAreNamed) {
    // Three paid sales of 0.30 at 5 %: 0.015 of tax each, 0.0075 a half, 0.01 on each invoice.
    // The page sums 0.045 and shows 0.04 (a half to even); 3.1 (a) carries 6 x 0.01 = 0.06.
    g::Input in;
    in.gstin = BUSINESS_GSTIN;
    in.period = {"2026-05-01", "2026-05-31"};
    for (int i = 1; i <= 3; ++i) in.invoices.push_back(invoice(i, "2026-05-10", "PAID", "", "27", {rice(1, 0.3)}));
    const g::Gstr3b r = g::compute_gstr3b(in, {}, {});
    EXPECT_EQ(r.paid_tax, 4);
    EXPECT_EQ(r.rounding, 2);
    EXPECT_EQ(r.outward_taxable.tax(), 6);
    EXPECT_EQ(r.paid_tax + r.rounding, r.outward_taxable.tax());
}
