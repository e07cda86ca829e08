// What the checks before a GSTR-1 export name: one fault put into the month of each kind at
// a time, each named once with its document.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "utils/gstr1.h"
#include "utils/gstr_month.h"

namespace g = utils::gstr;
using namespace gstr_month;

namespace {

// Returns the invoice inside the given input, not a copy, so a fault written through it reaches
// check_gstr1. The reference holds only until in.invoices grows. An id the month lacks throws and
// fails the test, where a quiet miss would leave the month without its fault.
g::Invoice& invoice_no(g::Input& in, std::int64_t id) {
    for (auto& inv : in.invoices)
        if (inv.id == id) return inv;
    throw std::out_of_range("no invoice");
}

}  // namespace

// The tests that spoil this month count findings, so one already in the month would upset their
// counts. Each finding is reported as its own failure, and a broken month shows them all in one
// run.
TEST(Gstr1Checks, TheMonthOfEachKindIsClean) {
    const auto findings = g::check_gstr1(month_of_each_kind());
    for (const auto& f : findings) ADD_FAILURE() << f.document << ": " << f.problem;
}

TEST(Gstr1Checks, EachFaultIsNamedWithItsDocument) {
    struct Case {
        const char* what;
        std::function<void(g::Input&)> fault;
        // Zero when the fault lies with the business. A negative id marks a case that must give no
        // finding; the other expected values are then not read.
        std::int64_t invoice_id;
        // Zero unless a credit note is at fault; the finding then carries both ids, as CN-1 does
        // with invoice 1.
        std::int64_t credit_note_id;
        const char* document;
        const char* problem;  // the start of the text
    };
    // A changed number is also the name the finding goes by: SMG/2026-27/00005 has 17 characters,
    // one over the limit, and is expected as the document too. SMG 5 is short enough, so the blank
    // alone is at fault.
    const std::vector<Case> cases = {
        {"wrong check character", [](g::Input& in) { invoice_no(in, 1).customer_gstin = "27AAPFP4321M1ZA"; }, 1, 0,
         "Invoice SMG/26-27/0001", "Customer GSTIN 27AAPFP4321M1ZA: "},
        {"GSTIN too short", [](g::Input& in) { in.credit_notes[0].customer_gstin = "27AAPFP4321M1Z"; }, 1, 1,
         "Credit note CN-1", "Customer GSTIN 27AAPFP4321M1Z: "},
        {"line without HSN", [](g::Input& in) { invoice_no(in, 4).lines[1].hsn = ""; }, 4, 0,
         "Invoice SMG/26-27/0004", "No HSN/SAC for Rice"},
        {"HSN of five digits", [](g::Input& in) { invoice_no(in, 6).lines[0].hsn = "34011"; }, 6, 0,
         "Invoice SMG/26-27/0006", "HSN/SAC 34011 of Soap: "},
        {"B2CL without place of supply", [](g::Input& in) { invoice_no(in, 3).place_of_supply = ""; }, 3, 0,
         "Invoice SMG/26-27/0003", "No place of supply: an invoice above Rs. 100,000.00 to an unregistered buyer"},
        {"number of 17 characters", [](g::Input& in) { invoice_no(in, 5).number = "SMG/2026-27/00005"; }, 5, 0,
         "Invoice SMG/2026-27/00005", "Document number SMG/2026-27/00005 is longer than 16 characters"},
        {"number with a blank", [](g::Input& in) { invoice_no(in, 5).number = "SMG 5"; }, 5, 0, "Invoice SMG 5",
         "Document number SMG 5 may hold only letters, digits"},
        {"place of supply not a state", [](g::Input& in) { invoice_no(in, 6).place_of_supply = "98"; }, 6, 0,
         "Invoice SMG/26-27/0006", "Place of supply 98 is not a GST state code"},
        {"rate the portal lacks", [](g::Input& in) { invoice_no(in, 2).lines[0].rate = 10; }, 2, 0,
         "Invoice SMG/26-27/0002", "GST rate 10 % of Soap is not a rate the portal offers"},
        {"saved without GST", [](g::Input& in) { invoice_no(in, 7).gst_applicable = false; }, 7, 0,
         "Invoice SMG/26-27/0007", "Saved without GST"},
        {"business without GSTIN", [](g::Input& in) { in.gstin = ""; }, 0, 0, "Business",
         "The business has no GSTIN"},
        {"business GSTIN wrong", [](g::Input& in) { in.gstin = "27ABCPS1234K1ZN"; }, 0, 0,
         "Business GSTIN 27ABCPS1234K1ZN", ""},
        {"cancelled invoices are not checked", [](g::Input& in) { invoice_no(in, 8).lines[0].hsn = ""; }, -1, 0, "",
         ""},
    };
    for (const Case& c : cases) {
        g::Input in = month_of_each_kind();
        c.fault(in);
        const auto findings = g::check_gstr1(in);
        if (c.invoice_id < 0) {
            EXPECT_TRUE(findings.empty()) << c.what;
            continue;
        }
        // Ends the whole test on a wrong count, since the lines below read findings[0]; the
        // message guards against an empty list for the same reason.
        ASSERT_EQ(findings.size(), 1u) << c.what << ": " << (findings.empty() ? "" : findings[0].problem);
        EXPECT_EQ(findings[0].invoice_id, c.invoice_id) << c.what;
        EXPECT_EQ(findings[0].credit_note_id, c.credit_note_id) << c.what;
        EXPECT_EQ(findings[0].document, c.document) << c.what;
        // rfind from position 0 can match only at the very start, so this asks whether the text
        // begins with the expected words.
        EXPECT_EQ(findings[0].problem.rfind(c.problem, 0), 0u) << c.what << ": " << findings[0].problem;
        // An empty expected start, as for the wrong business GSTIN, matches any text, so the text
        // must also be shown to exist.
        EXPECT_FALSE(findings[0].problem.empty()) << c.what;
    }
}

TEST(Gstr1Checks, ALineWithoutHsnIsNamedOncePerInvoice) {
    g::Input in = month_of_each_kind();
    auto& lines = invoice_no(in, 4).lines;
    lines[0].hsn = "";
    // The copy is taken after the HSN is cleared, so two Soap lines have the same fault and still
    // one finding is expected.
    lines.push_back(lines[0]);
    const auto findings = g::check_gstr1(in);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].problem, "No HSN/SAC for Soap");
}

TEST(Gstr1Checks, RowsThatStrayFromRateTimesValueAreNamed) {
    // 400 identical sales of 0.20 at 5 %: each tax half of 0.005 rounds to 0.00, and the
    // B2CS row and the HSN row lack 2.00 of CGST and SGST against 5 % of their 80.00.
    g::Input in;
    // Without a GSTIN the business itself would be a finding and the count of two would not hold.
    in.gstin = BUSINESS_GSTIN;
    in.period = {"2026-05-01", "2026-05-31"};
    for (int i = 1; i <= 400; ++i) in.invoices.push_back(invoice(i, "2026-05-10", "PAID", "", "27", {rice(0.01, 0.2)}));
    const auto findings = g::check_gstr1(in);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].document, "B2CS INTRA 27 at 5 %");
    // A row summed from many invoices belongs to none of them, hence no invoice id; the text gives
    // their number instead.
    EXPECT_EQ(findings[0].invoice_id, 0);
    EXPECT_NE(findings[0].problem.find("400 invoices"), std::string::npos) << findings[0].problem;
    EXPECT_EQ(findings[1].document, "HSN 1006 at 5 %");
}
