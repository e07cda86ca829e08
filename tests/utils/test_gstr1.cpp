// GSTR-1 builder: a month with one document of each kind against a file written by hand,
// the HSN summary against the invoice lines, documents issued, rounding, unit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "utils/gstr1.h"
#include "utils/gstr_month.h"

namespace g = utils::gstr;
using namespace gstr_month;

namespace {

// Feeds invoices and credit notes to build_gstr1 as plain values and checks the JSON it returns
// together with the totals, which are kept in whole paise. Tests start either from the shared
// sample month or from a small input with its own GSTIN and period, and change a local copy, so
// none depends on another. Sections are compared as parsed JSON values: key order and spacing do
// not matter, but the order of rows does. Rounding, unit codes, the B2CL limit and filing periods
// are also tested directly.
QJsonObject object_of(const char* json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    // A typing mistake in the wanted JSON is reported here with the parser's own message. The
    // function then returns an empty object, and the comparison that follows would not tell the
    // reason.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

std::string text_of(const QJsonValue& v) {
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    // A JSON document holds an object or an array at the top, so a bare value is wrapped in an
    // array to make it printable.
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

// A row without the key adds 0, so tax columns can be summed over rows that lack some of them. A
// misspelt key gives 0 as well, without any error.
double sum_of(const QJsonArray& rows, const char* key) {
    double s = 0;
    for (const auto& r : rows) s += r.toObject()[key].toDouble();
    return s;
}

}  // namespace

TEST(Gstr1, MonthOfEachKindMatchesTheFileWrittenByHand) {
    const g::Result result = g::build_gstr1(month_of_each_kind());
    const QJsonObject got = result.json.object();
    const QJsonObject want = object_of(EXPECTED_MONTH);
    // Comparing one section at a time makes a failure print just the part that differs. The second
    // loop is needed because this one cannot see sections that are not wanted.
    for (const QString& section : want.keys())
        EXPECT_EQ(got[section], want[section]) << section.toStdString() << "\n got:  " << text_of(got[section])
                                               << "\n want: " << text_of(want[section]);
    for (const QString& section : got.keys())
        EXPECT_TRUE(want.contains(section)) << "unexpected section " << section.toStdString();
}

TEST(Gstr1, JsonTextReadsBackAsTheSameFile) {
    const g::Result result = g::build_gstr1(month_of_each_kind());
    const QByteArray text = result.json.toJson();
    // Goes through the written text, so an amount printed with too few or too many digits would
    // read back as another number and fail here, even if the values in memory are right.
    EXPECT_EQ(QJsonDocument::fromJson(text).object(), object_of(EXPECTED_MONTH));
    // Amounts are numbers with at most two decimals.
    EXPECT_TRUE(text.contains("\"camt\": 16.94")) << text.toStdString();
}

TEST(Gstr1, HsnSummaryAddsUpToTheInvoiceLines) {
    const g::Input in = month_of_each_kind();
    const g::Result result = g::build_gstr1(in);
    const QJsonObject hsn = result.json.object()["hsn"].toObject();
    // The HSN summary comes as separate B2B and B2C tables, which are joined here so that the sums
    // cover both.
    QJsonArray rows = hsn["hsn_b2b"].toArray();
    for (const auto& r : hsn["hsn_b2c"].toArray()) rows.append(r);

    // The lines of the issued invoices of May, less the returned lines, at full precision.
    double taxable = 0, tax = 0, goods_qty = 0;
    for (const g::Invoice& inv : in.invoices) {
        // Dates are ISO text, so comparing them as strings follows the calendar, and both ends of
        // the period are included.
        if (inv.status == "CANCELLED" || inv.date < in.period.start || inv.date > in.period.end) continue;
        for (const g::Line& l : inv.lines) {
            taxable += l.taxable;
            tax += l.taxable * l.rate / 100;
            if (!l.service) goods_qty += l.quantity;
        }
    }
    // Every credit note line is subtracted with no test of date or service. Keep that in mind when
    // adding notes to the sample month.
    for (const g::CreditNote& cn : in.credit_notes)
        for (const g::Line& l : cn.lines) {
            taxable -= l.taxable;
            tax -= l.taxable * l.rate / 100;
            goods_qty -= l.quantity;
        }
    EXPECT_NEAR(sum_of(rows, "txval"), taxable, 1e-6);
    // Tax gets a whole paisa of room because the rows carry rounded amounts while this sum is at
    // full precision. Taxable value and quantity only need room for floating-point noise.
    EXPECT_NEAR(sum_of(rows, "iamt") + sum_of(rows, "camt") + sum_of(rows, "samt"), tax, 0.01);
    EXPECT_NEAR(sum_of(rows, "qty"), goods_qty, 1e-9);

    // And to the other sections to the paisa: B2B rows = b2b less cdnr, B2C rows = b2cl + b2cs.
    const g::Totals& t = result.totals;
    EXPECT_EQ(g::to_paise(sum_of(hsn["hsn_b2b"].toArray(), "txval")), t.b2b.taxable - t.cdnr.taxable);
    EXPECT_EQ(g::to_paise(sum_of(hsn["hsn_b2c"].toArray(), "txval")), t.b2cl.taxable + t.b2cs.taxable);
    // The lambda is called on the spot to build the wanted sum on a copy. Nil-rated supplies are
    // added separately because the outward total does not contain them.
    EXPECT_EQ(t.hsn, [&] {
        g::Amounts a = t.outward;
        a += t.nil_rated;
        a -= t.credit_notes;
        return a;
    }());
}

TEST(Gstr1, DocumentsIssuedCountTheCancelledAndDeletedNumbers) {
    g::Input in = month_of_each_kind();
    // Builds the whole return again at each call, so it reflects the invoices added to the input
    // in between.
    const auto docs = [](const g::Input& input) {
        return g::build_gstr1(input)
            .json.object()["doc_issue"]
            .toObject()["doc_det"]
            .toArray()[0]
            .toObject()["docs"]
            .toArray();
    };
    QJsonObject series = docs(in)[0].toObject();
    EXPECT_EQ(series["totnum"].toInt(), 9);
    // The series counts 2 as cancelled while the totals count 1 cancelled invoice; the other is
    // the deleted number. That leaves 9 - 2 = 7 issued.
    EXPECT_EQ(series["cancel"].toInt(), 2);
    EXPECT_EQ(series["net_issue"].toInt(), 7);
    EXPECT_EQ(g::build_gstr1(in).totals.cancelled, 1);

    // Invoices saved before numbering (their id as number) form a series of their own; a
    // number without digits stands alone.
    in.invoices.push_back(invoice(11, "2026-05-02", "PAID", "", "27", {soap(1, 45)}));
    // Plain digits share no prefix with SMG/26-27/0001, so 41 and 42 cannot join that series.
    in.invoices.back().number = "41";
    in.invoices.push_back(invoice(12, "2026-05-03", "CANCELLED", "", "27", {soap(1, 45)}));
    in.invoices.back().number = "42";
    const QJsonArray all = docs(in);
    ASSERT_EQ(all.size(), 2);
    series = all[0].toObject();
    EXPECT_EQ(series["from"].toString(), "SMG/26-27/0001");
    series = all[1].toObject();
    EXPECT_EQ(series["from"].toString(), "41");
    EXPECT_EQ(series["to"].toString(), "42");
    EXPECT_EQ(series["cancel"].toInt(), 1);
    EXPECT_EQ(series["net_issue"].toInt(), 1);
}

TEST(Gstr1, B2clLimitFollowsTheInvoiceDate) {
    // An inter-state sale to an unregistered buyer of 1,77,000 (1,50,000 + 18 %).
    const struct {
        const char* date;
        const char* section;
    } cases[] = {{"2024-07-31", "b2cs"}, {"2024-08-01", "b2cl"}, {"2026-05-10", "b2cl"}};
    for (const auto& c : cases) {
        g::Input in;
        in.gstin = BUSINESS_GSTIN;
        // A period of one day around the invoice, so that the date only affects the limit and
        // never drops the invoice.
        in.period = {c.date, c.date};
        in.invoices = {invoice(1, c.date, "PAID", "", "29", {{"TV", "8528", "nos", false, 1, 150000, 18}})};
        const QJsonObject got = g::build_gstr1(in).json.object();
        EXPECT_TRUE(got.contains(c.section)) << c.date;
        // The two flags add up as integers, so 1 means that the sale is in exactly one of the
        // sections. Its 1,77,000 lies between the limits of 1,00,000 and 2,50,000, which is why
        // the date alone decides.
        EXPECT_EQ(got.contains("b2cl") + got.contains("b2cs"), 1) << c.date;
    }
    EXPECT_EQ(g::b2cl_limit("2024-08-01"), 100000);
    EXPECT_EQ(g::b2cl_limit("2024-07-31"), 250000);
    // Exactly the limit is not above it.
    g::Input in;
    in.gstin = BUSINESS_GSTIN;
    in.period = {"2026-05-01", "2026-05-31"};
    in.invoices = {invoice(1, "2026-05-10", "PAID", "", "29", {{"TV", "8528", "nos", false, 1, 100000, 0}})};
    EXPECT_FALSE(g::build_gstr1(in).json.object().contains("b2cl"));
}

TEST(Gstr1, ReturnsOfUnregisteredBuyersReduceB2csOrGoToCdnur) {
    g::Input in = month_of_each_kind();
    // Two soaps back from walk-in invoice 4 (B2CS) and one laptop back from invoice 3 (B2CL).
    g::CreditNote small;
    small.id = 2;
    small.number = "CN-2";
    small.date = "2026-05-19";
    small.invoice_id = 4;
    small.place_of_supply = "27";
    small.invoice_date = "2026-05-10";
    small.invoice_value = 758.4;
    small.lines = {soap(2, 90)};
    // Starts as a copy of the small note and keeps only its date of 19 May. The invoice behind it
    // is worth 1,29,800 and went to another state, which puts it above the B2CL limit; the small
    // one, at 758.40, stays within the state.
    g::CreditNote large = small;
    large.id = 3;
    large.number = "CN-3";
    large.invoice_id = 3;
    large.place_of_supply = "33";
    large.invoice_date = "2026-05-08";
    large.invoice_value = 129800;
    large.lines = {{"Laptop", "8471", "Nos", false, 1, 55000, 18}};
    in.credit_notes.push_back(small);
    in.credit_notes.push_back(large);
    const QJsonObject got = g::build_gstr1(in).json.object();

    // B2CS INTRA 27 18 %: 270 - 90 = 180, 24.30 - 8.10 = 16.20 each.
    const QJsonObject row = got["b2cs"].toArray()[2].toObject();
    EXPECT_EQ(row["txval"].toDouble(), 180);
    EXPECT_EQ(row["camt"].toDouble(), 16.2);
    // One laptop is 55,000 + 18 % (9,900) = 64,900. The tax is all iamt because state 33 is not
    // the business's own state, 27.
    const QJsonObject want = object_of(R"({"typ": "B2CL", "ntty": "C", "nt_num": "CN-3", "nt_dt": "19-05-2026",
        "val": 64900, "pos": "33",
        "itms": [{"num": 1, "itm_det": {"rt": 18, "txval": 55000, "iamt": 9900, "csamt": 0}}]})");
    ASSERT_EQ(got["cdnur"].toArray().size(), 1);
    EXPECT_EQ(got["cdnur"].toArray()[0].toObject(), want) << text_of(got["cdnur"]);
    // Both lower the B2C side of the HSN summary.
    const QJsonArray b2c = got["hsn"].toObject()["hsn_b2c"].toArray();
    EXPECT_EQ(b2c[1].toObject()["qty"].toDouble(), 24);
    EXPECT_EQ(b2c[2].toObject()["txval"].toDouble(), 55000);
}

TEST(Gstr1, ManyHalfPaiseDoNotDriftFromTheInvoices) {
    // 2,000 walk-in sales at 18 %, prices with paise: many halves of the tax end in half a
    // paisa (2 x 10.15 = 20.30, 9 % = 1.827; 10.50 x 9 % = 0.945). The B2CS row carries the sum
    // of what the invoices charged to the paisa, and stays within the portal's 1 rupee of
    // 18 % of its taxable value.
    g::Input shop;
    shop.gstin = BUSINESS_GSTIN;
    shop.period = {"2026-05-01", "2026-05-31"};
    std::int64_t invoice_taxable = 0, invoice_cgst = 0, half_up_cgst = 0;
    double exact_cgst = 0;
    int halves = 0;
    for (int i = 1; i <= 2000; ++i) {
        // Quantities run from 1 to 7 and prices from 10.15 to 14.35. As 7 and 13 share no factor,
        // the pairs repeat only after 91 invoices.
        const double taxable = (i % 7 + 1) * (10.15 + (i % 13) * 0.35);
        shop.invoices.push_back(invoice(i, "2026-05-10", "PAID", "", "27", {soap(i % 7 + 1, taxable)}));
        const double cgst = taxable * 0.18 / 2;
        invoice_taxable += g::to_paise(taxable);
        // Each invoice is rounded first and then summed in whole paise, so this is what the buyers
        // were charged, free of floating-point error.
        invoice_cgst += g::to_paise(cgst);
        // The same sum with each half rounded up, kept for comparison. The 1e-9 lifts halves that
        // binary storage has left slightly too low.
        half_up_cgst += static_cast<std::int64_t>(std::floor(cgst * 100 + 0.5 + 1e-9));
        exact_cgst += cgst;
        // Counts the amounts that really end in half a paisa. The check for more than 150 keeps
        // the test from passing on data that has no ties.
        if (std::fabs(cgst * 100 - std::floor(cgst * 100) - 0.5) < 1e-6) ++halves;
    }
    const g::Result r = g::build_gstr1(shop);
    const QJsonObject row = r.json.object()["b2cs"].toArray()[0].toObject();
    EXPECT_EQ(g::to_paise(row["txval"].toDouble()), invoice_taxable);
    EXPECT_EQ(g::to_paise(row["camt"].toDouble()), invoice_cgst);
    EXPECT_EQ(g::to_paise(row["samt"].toDouble()), invoice_cgst);
    const QJsonObject hsn = r.json.object()["hsn"].toObject()["hsn_b2c"].toArray()[0].toObject();
    EXPECT_EQ(g::to_paise(hsn["camt"].toDouble()), invoice_cgst);
    EXPECT_GT(halves, 150);
    // Half of the tolerance for CGST alone, since SGST is off by the same amount and the two
    // together must stay within the whole.
    EXPECT_LE(std::llabs(invoice_cgst - g::to_paise(exact_cgst)), g::PORTAL_TOLERANCE_PAISE / 2);
    EXPECT_LE(std::llabs(invoice_cgst - g::to_paise(row["txval"].toDouble() * 0.09)), g::PORTAL_TOLERANCE_PAISE / 2);
    // Rounding every half up would have drifted past the tolerance.
    EXPECT_GT(half_up_cgst - g::to_paise(exact_cgst), g::PORTAL_TOLERANCE_PAISE);

    // 400 identical sales of 0.20 at 5 %: each half of the tax is 0.005 and rounds to the even
    // 0.00. The row still equals the invoices (0.00), and is 2.00 short of 5 % of its 80.00:
    // the checks name it (see Gstr1Checks).
    g::Input tiny = shop;
    // The copy is kept for its GSTIN and period only.
    tiny.invoices.clear();
    for (int i = 1; i <= 400; ++i)
        tiny.invoices.push_back(invoice(i, "2026-05-10", "PAID", "", "27", {rice(0.01, 0.2)}));
    const g::Result t = g::build_gstr1(tiny);
    const QJsonObject tiny_row = t.json.object()["b2cs"].toArray()[0].toObject();
    EXPECT_EQ(tiny_row["txval"].toDouble(), 80);
    EXPECT_EQ(tiny_row["camt"].toDouble(), 0);
    EXPECT_EQ(t.totals.outward.tax(), 0);
}

// Ties go to the even paisa and are alike on both sides of zero: 1.005 gives 100, 1.015 gives 102
// and -0.015 gives -2. Decimal halves are rarely exact in binary: 2.675 is stored slightly too low
// and must still count as the tie 267.5, giving 268.
TEST(Gstr1, PaiseRoundHalfToEven) {
    const std::pair<double, std::int64_t> cases[] = {
        {1.005, 100},         {1.015, 102},   {0.005, 0},          {-0.005, 0},  {-0.015, -2},
        {2.675, 268},         {1.0049, 100},  {0.125, 12},         {0.135, 14},  {10.235, 1024},
        {-10.235, -1024},     {0, 0},         {1.006, 101},        {-1.006, -101},
        {123456789.125, 12345678912},         {0.3 - 0.1 - 0.2, 0}, {157.5 * 5 / 100 / 2, 394},
        {10.5 * 0.09, 94},    {10.5 * 0.11, 116},
    };
    for (const auto& [rupees, paise] : cases) EXPECT_EQ(g::to_paise(rupees), paise) << rupees;
}

// Case, outer blanks and a closing dot are ignored, and one of the portal's own codes, such as
// UNT, is accepted as it stands. Empty or unknown units become OTH, so the lookup always has an
// answer for these.
TEST(Gstr1, UnitsBecomeThePortalsCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"kg", "KGS"}, {" Kgs ", "KGS"}, {"pcs", "PCS"}, {"Piece", "PCS"}, {"nos", "NOS"}, {"Ltr.", "LTR"},
        {"ml", "MLT"}, {"box", "BOX"},   {"dozen", "DOZ"}, {"", "OTH"},     {"bunch", "OTH"}, {"UNT", "UNT"},
    };
    for (const auto& [unit, code] : cases) EXPECT_EQ(g::uqc_for(unit), code) << unit;
}

TEST(Gstr1, PeriodsBeforeMay2025HaveOneHsnTable) {
    g::Input in = month_of_each_kind();
    in.period = {"2025-04-01", "2025-04-30"};
    // The first seven characters are the year and month, so each invoice keeps its day and moves
    // to April 2025. The credit notes still carry 2026 dates and are dropped.
    for (auto& inv : in.invoices) inv.date.replace(0, 7, "2025-04");
    in.credit_notes.clear();
    const QJsonObject hsn = g::build_gstr1(in).json.object()["hsn"].toObject();
    EXPECT_EQ(hsn.keys(), QStringList{"data"});
    // Rice of invoices 1, 4 and 5 in one row: 25 + 10 + 3 kg.
    EXPECT_EQ(hsn["data"].toArray()[0].toObject()["qty"].toDouble(), 38);
    // The filing period is written as month and then year, without a separator.
    EXPECT_EQ(g::build_gstr1(in).json.object()["fp"].toString(), "042025");
}

TEST(Gstr1, NilRatedLinesGoToTheNilSection) {
    g::Input in;
    in.gstin = BUSINESS_GSTIN;
    in.period = {"2026-05-01", "2026-05-31"};
    in.invoices = {invoice(1, "2026-05-10", "PAID", PATIL, "27",
                           {soap(1, 100), {"Fresh milk", "0401", "ltr", false, 10, 540, 0}}),
                   invoice(2, "2026-05-11", "PAID", "", "27", {{"Fresh milk", "0401", "ltr", false, 5, 270, 0}})};
    const g::Result r = g::build_gstr1(in);
    const QJsonObject got = r.json.object();
    // The B2B invoice lists its 18 % line; its value still holds the milk.
    const QJsonObject b2b_inv = got["b2b"].toArray()[0].toObject()["inv"].toArray()[0].toObject();
    EXPECT_EQ(b2b_inv["itms"].toArray().size(), 1);
    // The soap is 100 + 18 % = 118 and the milk 540, which makes 658.
    EXPECT_EQ(b2b_inv["val"].toDouble(), 658);
    // The walk-in sale holds nothing but milk, so no taxed amount is left for a B2CS row.
    EXPECT_FALSE(got.contains("b2cs"));
    const QJsonObject want = object_of(R"({"inv": [
        {"sply_ty": "INTRAB2B", "nil_amt": 540, "expt_amt": 0, "ngsup_amt": 0},
        {"sply_ty": "INTRAB2C", "nil_amt": 270, "expt_amt": 0, "ngsup_amt": 0}]})");
    EXPECT_EQ(got["nil"].toObject(), want) << text_of(got["nil"]);
    // Totals are in paise: 540 + 270 = 810 rupees.
    EXPECT_EQ(r.totals.nil_rated.taxable, 81000);
}

TEST(Gstr1, InvoicesWithoutGstAndWithoutPlaceOfSupply) {
    g::Input in;
    in.gstin = BUSINESS_GSTIN;  // the state comes from the GSTIN
    in.period = {"2026-05-01", "2026-05-31"};
    in.invoices = {invoice(1, "2026-05-10", "PAID", "", "", {soap(1, 100)}),
                   invoice(2, "2026-05-10", "PAID", "", "27", {soap(1, 100)})};
    // This invoice must stay out of B2CS, so the row shows 100 and not 200. The other one has no
    // place of supply and falls back to the business's state, 27.
    in.invoices[1].gst_applicable = false;
    const QJsonObject got = g::build_gstr1(in).json.object();
    const QJsonArray b2cs = got["b2cs"].toArray();
    ASSERT_EQ(b2cs.size(), 1);
    EXPECT_EQ(b2cs[0].toObject()["pos"].toString(), "27");
    EXPECT_EQ(b2cs[0].toObject()["txval"].toDouble(), 100);
    // Both still hold their numbers.
    EXPECT_EQ(got["doc_issue"].toObject()["doc_det"].toArray()[0].toObject()["docs"].toArray()[0].toObject()["totnum"]
                  .toInt(),
              2);
}

// A quarter has to be one of the fixed ones starting in January, April, July or October, so May to
// July is refused although it is three full months. Part months and pairs of months fail too.
// February ends on the 29th in 2028 but not in 2026, and dates without leading zeros are not
// accepted.
TEST(Gstr1, FilingPeriodsAreAMonthOrAQuarter) {
    const struct {
        const char* start;
        const char* end;
        bool filing;
    } cases[] = {
        {"2026-05-01", "2026-05-31", true},  {"2026-02-01", "2026-02-28", true},  {"2028-02-01", "2028-02-29", true},
        {"2026-04-01", "2026-06-30", true},  {"2026-01-01", "2026-03-31", true},  {"2026-10-01", "2026-12-31", true},
        {"2026-05-01", "2026-05-15", false}, {"2026-05-02", "2026-05-31", false}, {"2026-05-01", "2026-07-31", false},
        {"2026-05-01", "2026-06-30", false}, {"2026-12-01", "2027-01-31", false}, {"2026-02-01", "2026-02-29", false},
        {"", "", false},                     {"2026-5-1", "2026-5-31", false},
    };
    for (const auto& c : cases) EXPECT_EQ(g::is_filing_period({c.start, c.end}), c.filing) << c.start << " " << c.end;
}
