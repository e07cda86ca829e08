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
