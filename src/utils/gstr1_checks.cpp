// What the portal would refuse in a GSTR-1, found before the file is written: per invoice and
// credit note, then for the whole file and the rows that add items up.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "utils/format.h"
#include "utils/gst_rules.h"
#include "utils/gstr1.h"
#include "utils/gstr1_model.h"

namespace utils::gstr {

namespace {

// The rates the portal's rate lists offer.
bool portal_rate(double rate) {
    static const double rates[] = {0, 0.1, 0.25, 1, 1.5, 3, 5, 6, 7.5, 12, 18, 28, 40};
    // The small tolerance lets a rate such as 0.1, which has no exact binary form, match after
    // arithmetic.
    for (double r : rates)
        if (std::fabs(rate - r) < 1e-9) return true;
    return false;
}

// "18 %", "0.25 %".
std::string rate_text(double rate) {
    // Whole rates go through an integer so that 18.0 prints without decimals; others are left to
    // format_decimal.
    if (rate == std::floor(rate)) return std::to_string(static_cast<long long>(rate)) + " %";
    return format_decimal(rate) + " %";
}

// Returns the first problem found, or empty text when there is none. A length of exactly 16
// passes, and a blank or a dot within the number is refused.
std::string number_problem(const std::string& number) {
    if (number.empty()) return "It has no document number";
    if (number.size() > MAX_DOCUMENT_NUMBER)
        return "Document number " + number + " is longer than 16 characters";
    for (char c : number)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '/')
            return "Document number " + number + " may hold only letters, digits, \"-\" and \"/\"";
    return {};
}

// Walks the model once and gathers findings in out_. It keeps a reference to the model, which must
// outlive it.
class Checker {
public:
    explicit Checker(const Model& m) : m_(m) {}

    // The order of calls is the order of the findings: the business first, then invoices, credit
    // notes, invoices saved without GST, and last the summary rows.
    std::vector<Finding> run() {
        whole_file();
        for (const Doc& d : m_.invoices) document(d);
        for (const Doc& d : m_.notes) document(d);
        for (const Invoice* inv : m_.without_gst)
            add(inv->id, 0, "Invoice " + inv->number,
                "Saved without GST (the business had no GSTIN then), so it is not in the return");
        rows();
        // A member is not moved on return by itself, so the move is spelled out. It leaves out_
        // without its findings, so run is meant for a single call.
        return std::move(out_);
    }

private:
    void add(std::int64_t invoice, std::int64_t note, std::string document, std::string problem) {
        out_.push_back({invoice, note, std::move(document), std::move(problem)});
    }

    void whole_file() {
        const std::string gstin = normalize_gstin(m_.input->gstin);
        // Empty is reported apart, so check_gstin is asked only about a GSTIN that is there; empty
        // text from it means no problem.
        if (gstin.empty()) add(0, 0, "Business", "The business has no GSTIN");
        else if (const std::string p = check_gstin(gstin); !p.empty()) add(0, 0, "Business GSTIN " + gstin, p);
    }

    void document(const Doc& d) {
        const bool invoice = d.invoice != nullptr;
        // A credit note's problems are its invoice's (its customer, its place of supply).
        const std::int64_t invoice_id = invoice ? d.invoice->id : d.note->invoice_id;
        const std::int64_t note_id = invoice ? 0 : d.note->id;
        const std::string& number = invoice ? d.invoice->number : d.note->number;
        const std::string name = (invoice ? "Invoice " : "Credit note ") + number;
        const auto report = [&](const std::string& problem) { add(invoice_id, note_id, name, problem); };

        // The number rules are applied to invoices only.
        if (invoice) {
            if (const std::string p = number_problem(number); !p.empty()) report(p);
        }
        if (!d.ctin.empty()) {
            if (const std::string p = check_gstin(d.ctin); !p.empty()) report("Customer GSTIN " + d.ctin + ": " + p);
        }
        const std::string& place = invoice ? d.invoice->place_of_supply : d.note->place_of_supply;
        // Reads the place as entered and not d.pos, which already has the business's state filled
        // in and would hide a missing place.
        const std::string pos = upper_trimmed(place);
        if (!pos.empty() && !state_name(pos)) report("Place of supply " + pos + " is not a GST state code");
        // Without a place the invoice counts as intra-state and lands in B2CS however large it is,
        // so this finding is what tells the user that B2CL may have been meant.
        if (invoice && d.ctin.empty() && pos.empty() && from_paise(d.value) > b2cl_limit(d.invoice->date))
            report("No place of supply: an invoice above Rs. " + format_amount(b2cl_limit(d.invoice->date)) +
                   " to an unregistered buyer needs one to be reported as B2CL");

        // Holds the problems already reported for this document, so a product with the same fault
        // on three lines is named once.
        std::set<std::string> named;
        const auto& lines = invoice ? d.invoice->lines : d.note->lines;
        for (const Line& line : lines) {
            const std::string hsn = upper_trimmed(line.hsn);
            const bool service = line.service || hsn.rfind("99", 0) == 0;
            std::string problem;
            // Each line yields at most one problem, in this order: missing code, bad code, unknown
            // rate. A wrong rate therefore shows only once the code is right.
            if (hsn.empty()) problem = "No HSN/SAC for " + line.product;
            else if (const std::string p = check_hsn_sac(hsn, service); !p.empty())
                problem = "HSN/SAC " + hsn + " of " + line.product + ": " + p;
            else if (!portal_rate(line.rate))
                problem = "GST rate " + rate_text(line.rate) + " of " + line.product +
                          " is not a rate the portal offers";
            if (!problem.empty() && named.insert(problem).second) report(problem);
        }
    }

    // A row that adds up many rounded items, checked against rate x taxable value.
    void rows() {
        // Compares the summed tax with one rounding of rate times value. For 1,000.00 at 18 % the
        // expected tax is 180.00: a sum of 181.00 is still accepted, 181.01 is not. The absolute
        // difference makes it work for negative rows too.
        const auto strays = [](const Amounts& a, double rate) {
            const double expected = from_paise(a.taxable) * rate / 100.0;
            return std::llabs(a.tax() - to_paise(expected)) > PORTAL_TOLERANCE_PAISE;
        };
        for (const auto& [key, row] : m_.b2cs) {
            const auto& [supply, pos, rate] = key;
            const std::string name = "B2CS " + supply + " " + pos + " at " + rate_text(rate);
            // A negative row gets this finding alone; the drift test is skipped for it.
            if (row.amounts.taxable < 0)
                add(0, 0, name, "Returns exceed the month's sales in this row; the portal takes no negative value");
            else if (strays(row.amounts, rate))
                add(0, 0, name, "Its tax, the sum of " + std::to_string(row.items) +
                                    " invoices' rounded tax, is more than Rs. 1.00 away from the rate times its value");
        }
        for (const auto* rows : {&m_.hsn_b2b, &m_.hsn_b2c})
            for (const auto& [key, row] : *rows) {
                // HSN rows are tested for drift only, separately for the B2B and B2C sides even
                // when the file will merge them.
                const auto& [hsn, uqc, rate] = key;
                if (strays(row.amounts, rate))
                    add(0, 0, "HSN " + hsn + " at " + rate_text(rate),
                        "Its tax, the sum of " + std::to_string(row.items) +
                            " invoice items' rounded tax, is more than Rs. 1.00 away from the rate times its value");
            }
    }

    const Model& m_;
    std::vector<Finding> out_;
};

}  // namespace

// Builds its own model, which lives until run has returned. The findings hold ids and their own
// strings, so they stay valid after the model and the input are gone.
std::vector<Finding> check_gstr1(const Input& input) {
    const Model m = build_model(input);
    return Checker(m).run();
}

}  // namespace utils::gstr
