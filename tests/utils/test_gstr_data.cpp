// The GST returns read from a real store: the month of each kind saved through the store's
// own saves (numbers from the business's series, a cancelled invoice, a deleted draft, a
// sales return) gives the GSTR-1 file written by hand; GSTR-3B takes the paid bills.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "db/db.h"
#include "support/gst_month_shop.h"
#include "support/test_env.h"
#include "utils/format.h"
#include "utils/gst_report.h"
#include "utils/gstr1.h"
#include "utils/gstr3b.h"
#include "utils/gstr_data.h"
#include "utils/gstr_month.h"

namespace g = utils::gstr;
using namespace gstr_month;

namespace {

class GstrDataTest : public test_support::DbTest, public test_support::GstMonthShop {
protected:
    void SetUp() override {
        DbTest::SetUp();
        seed();
    }
};

}  // namespace

TEST_F(GstrDataTest, TheSavedMonthGivesTheFileWrittenByHand) {
    save_month();
    const g::ReturnData data = g::load_return_data(biz, {"2026-05-01", "2026-05-31"});
    EXPECT_EQ(data.business_name, "Sahyadri Traders");
    EXPECT_EQ(data.sales.state_code, "27");
    const QJsonObject got = g::build_gstr1(data.sales).json.object();
    const QJsonObject want = QJsonDocument::fromJson(EXPECTED_MONTH).object();
    ASSERT_FALSE(want.isEmpty());
    for (const QString& section : want.keys())
        EXPECT_EQ(got[section], want[section])
            << section.toStdString() << "\n got:  "
            << QJsonDocument(QJsonObject{{section, got[section]}}).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_EQ(got.keys(), want.keys());
    // The store's data passes the checks.
    for (const auto& f : g::check_gstr1(data.sales)) ADD_FAILURE() << f.document << ": " << f.problem;
}

TEST_F(GstrDataTest, Gstr3bTakesThePaidBillsOfTheMonth) {
    save_month();
    const g::ReturnData data = g::load_return_data(biz, {"2026-05-01", "2026-05-31"});
    ASSERT_EQ(data.purchases.size(), 2u);
    const g::Gstr3b r = g::compute_gstr3b(data.sales, data.purchases, data.purchase_returns);
    EXPECT_EQ(r.itc_available.cgst, 9000);
    EXPECT_EQ(r.itc_available.sgst, 9000);
    EXPECT_EQ(r.itc_available.igst, 0);
    EXPECT_EQ(r.outward_taxable.igst, 2069100);
    EXPECT_EQ(r.outward_taxable.cgst, 12414);
}

TEST_F(GstrDataTest, ABusinessThatDoesNotExistIsRefused) {
    EXPECT_THROW(g::load_return_data(biz + 5, {"2026-05-01", "2026-05-31"}), db::Error);
}

TEST_F(GstrDataTest, Gstr3bMeetsTheGstReportsFigures) {
    save_month();
    const auto money = [](double rupees) { return utils::format_amount(rupees); };
    const auto paise = [](std::int64_t p) { return utils::format_amount(g::from_paise(p)); };
    const g::Period may{"2026-05-01", "2026-05-31"};
    const g::ReturnData data = g::load_return_data(biz, may);
    const g::Gstr3b r = g::compute_gstr3b(data.sales, data.purchases, data.purchase_returns);
    const utils::GstReport page =
        utils::compute_gst_report({biz, "Sahyadri Traders", may.start, may.end, utils::GstScope::IntraState});

    // The GST summary's output GST is the tax of the paid invoices; 3.1 (a) adds the draft's
    // and takes off the credit note's.
    EXPECT_EQ(paise(r.paid_tax), money(page.output.total));
    EXPECT_EQ(paise(r.paid_tax), "20,939.28");
    const db::GstSplit invoiced = db::fetch_sales_gst_split(may.start, may.end, biz);
    EXPECT_EQ(paise(r.paid_invoices.igst), money(invoiced.igst));
    EXPECT_EQ(paise(r.paid_invoices.cgst), money(invoiced.cgst));
    EXPECT_EQ(paise(r.paid_invoices.sgst), money(invoiced.sgst));
    // Table 4 is the summary's input GST, split as the intra-state scope splits it (the bill's
    // vendor has no state: CGST and SGST).
    EXPECT_EQ(paise(r.itc_available.tax()), money(page.input.total));
    EXPECT_EQ(paise(r.itc_available.cgst), money(page.input.cgst));
    EXPECT_EQ(paise(r.itc_available.sgst), money(page.input.sgst));
    EXPECT_EQ(paise(r.itc_available.igst), money(page.input.igst));

    // Once the draft is paid and the return is gone, 3.1 (a) is the summary's output GST itself.
    db::get_connection().exec("UPDATE invoices SET status = 'PAID' WHERE status = 'DRAFT'");
    db::get_connection().exec("DELETE FROM sales_return_items");
    db::get_connection().exec("DELETE FROM sales_returns");
    const g::ReturnData paid = g::load_return_data(biz, may);
    const g::Gstr3b all_paid = g::compute_gstr3b(paid.sales, paid.purchases, paid.purchase_returns);
    const utils::GstReport later =
        utils::compute_gst_report({biz, "Sahyadri Traders", may.start, may.end, utils::GstScope::IntraState});
    EXPECT_EQ(paise(all_paid.outward_taxable.tax()), money(later.output.total));
    EXPECT_EQ(paise(all_paid.itc_available.tax()), money(later.input.total));
}
