// Invoice document assembly: bank account choice, bank block, tax rows and the record.
#include "utils/documents/invoice_utils.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>

#include "db/invoices.h"
#include "db/money.h"
#include "utils/format.h"
#include "utils/gst_rules.h"
#include "utils/preferences.h"

namespace utils {

namespace {

// Where the printed details sit in one of the two bank-account layouts.
struct BankColumns {
    // Each member is an index into a db::Row. LIST_ROW and DETAIL_ROW fill them by position and
    // all share one type, so a new or moved member must change in both tables too; a swapped pair
    // would still compile.
    std::size_t holder_name, account_no, ifsc, upi_id, bank_name, print_on_invoice, print_upi_qr;
};

// fetch_bank_accounts (the list row).
constexpr BankColumns LIST_ROW{db::bank_account_col::HOLDER_NAME, db::bank_account_col::ACCOUNT_NO,
                               db::bank_account_col::IFSC,        db::bank_account_col::UPI_ID,
                               db::bank_account_col::BANK_NAME,   db::bank_account_col::PRINT_ON_INVOICE,
                               db::bank_account_col::PRINT_UPI_QR};
// fetch_bank_account_by_id / fetch_default_bank_account (the detail row).
constexpr BankColumns DETAIL_ROW{
    db::bank_account_detail_col::HOLDER_NAME, db::bank_account_detail_col::ACCOUNT_NO,
    db::bank_account_detail_col::IFSC,        db::bank_account_detail_col::UPI_ID,
    db::bank_account_detail_col::BANK_NAME,   db::bank_account_detail_col::PRINT_ON_INVOICE,
    db::bank_account_detail_col::PRINT_UPI_QR};

// The values follow the member order of PrintedBankAccount, where five strings stand in a row, so
// reordering that struct means reordering this list. The caller must pass the column table that
// matches the query the row came from.
PrintedBankAccount printed_account(const db::Row& r, const BankColumns& c) {
    return {r[c.holder_name].to_text(),     r[c.account_no].to_text(), r[c.ifsc].to_text(),
            r[c.upi_id].to_text(),          r[c.bank_name].to_text(),  r[c.print_on_invoice].to_int() != 0,
            r[c.print_upi_qr].to_int() != 0};
}

// The first row with a non-zero print flag wins, so the order in which fetch_bank_accounts returns
// the rows decides between several printing accounts.
std::optional<PrintedBankAccount> first_printing_account(std::int64_t business_id) {
    for (const auto& row : db::fetch_bank_accounts(business_id))
        if (row[db::bank_account_col::PRINT_ON_INVOICE].to_int() != 0) return printed_account(row, LIST_ROW);
    return std::nullopt;
}

// Keeps integers and reals as numbers in the record instead of turning everything into text.
DocValue doc_value(const db::Value& v) {
    if (v.is_int()) return DocValue(static_cast<std::int64_t>(v.to_int()));
    if (v.is_real()) return DocValue(v.to_double());
    return DocValue(v.to_text());  // text; null as empty text
}

std::string money(const std::string& currency, double v) { return currency + " " + format_amount(v); }

// For a string of blanks the first search returns npos, which erases everything; the second then
// also gives npos, and npos + 1 wraps to 0, so the result is empty and no position is out of
// range.
std::string trim(std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r\n"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

// Compares byte by byte without regard to case. The cast to unsigned char is needed because
// tolower is undefined for negative char values. An empty part would match any text, which is why
// locality tests for empty first.
bool contains_text(const std::string& text, const std::string& part) {
    auto lower = [](std::string v) {
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return v;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

// The city and PIN of an address line, leaving out what the address already says:
// "Pune - 411001", "Pune", "PIN 411001" or empty.
std::string locality(const std::string& address, const std::string& city_text, const std::string& pin_text) {
    // With the address "12 MG Road, Pune", city "pune" and PIN "411001", the city is found and
    // cleared, so the result is "PIN 411001". Clearing both gives an empty string.
    std::string city = trim(city_text), pin = trim(pin_text);
    if (!city.empty() && contains_text(address, city)) city.clear();
    if (!pin.empty() && contains_text(address, pin)) pin.clear();
    if (city.empty()) return pin.empty() ? std::string() : "PIN " + pin;
    return pin.empty() ? city : city + " - " + pin;
}

// A state as a tax invoice names it, "Maharashtra (27)", from its GST code; the state's own text
// when the code is unknown.
std::string state_text(const std::string& code, const std::string& fallback_name = "") {
    // The fallback is used when the code is blank; any other code goes to state_label, whatever
    // that returns for it.
    const std::string c = trim(code);
    return c.empty() ? trim(fallback_name) : state_label(c);
}

// The index is the number itself, 0 to 19, so the order of the entries must not change.
const char* const ONES[] = {"Zero",    "One",     "Two",       "Three",    "Four",     "Five",    "Six",
                            "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
                            "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
// Indexed by the tens digit. The first two entries are never read, because below_hundred takes
// numbers under 20 from ONES.
const char* const TENS[] = {"", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// 0-99: "Seven", "Nineteen", "Sixty-Two".
std::string below_hundred(int n) {
    // There is no range check: a value outside 0 to 99 would read past the tables. Callers get
    // their argument from a division or remainder that keeps it in range.
    if (n < 20) return ONES[n];
    std::string s = TENS[n / 10];
    if (n % 10) s += std::string("-") + ONES[n % 10];
    return s;
}

// A whole number in the Indian system: crores (which may themselves run into thousands of
// crores), lakhs, thousands, hundreds and the rest; "Zero" for 0.
std::string indian_words(long long n) {
    // Zero is named only when it is the whole number. The groups below are skipped when they are
    // 0, so 100000 gives "One Lakh" with nothing after it.
    if (n == 0) return "Zero";
    std::string words;
    auto add = [&](const std::string& part) { words += (words.empty() ? "" : " ") + part; };
    // The crore count can exceed 99, so it goes through this function again: 25,000,000,000 is
    // 2500 crore and becomes "Two Thousand Five Hundred Crore".
    if (const long long crore = n / 10'000'000; crore > 0) add(indian_words(crore) + " Crore");
    // Each remainder bounds the next group: below one crore there are at most 99 lakh, then at
    // most 99 thousand, as below_hundred requires. 12,345,678 splits into 1 crore, 23 lakh, 45
    // thousand, 6 hundred and 78.
    n %= 10'000'000;
    if (const int lakh = static_cast<int>(n / 100'000); lakh > 0) add(below_hundred(lakh) + " Lakh");
    n %= 100'000;
    if (const int thousand = static_cast<int>(n / 1000); thousand > 0) add(below_hundred(thousand) + " Thousand");
    n %= 1000;
    if (const int hundred = static_cast<int>(n / 100); hundred > 0) add(std::string(ONES[hundred]) + " Hundred");
    if (const int rest = static_cast<int>(n % 100); rest > 0) add(below_hundred(rest));
    return words;
}

}  // namespace

std::optional<PrintedBankAccount> choose_invoice_bank_account(std::optional<std::int64_t> invoice_account_id,
                                                               std::int64_t business_id) {
    std::optional<PrintedBankAccount> chosen;
    if (invoice_account_id) {
        // An id that finds no row leaves chosen empty, so the search carries on below as if the
        // invoice named no account.
        if (auto row = db::fetch_bank_account_by_id(*invoice_account_id)) {
            chosen = printed_account(*row, DETAIL_ROW);
            // When no account of the business prints, the invoice's own account is kept although
            // its flag is off, since it may still supply the UPI QR and payee details.
            if (!chosen->print_on_invoice)
                if (auto printing = first_printing_account(business_id)) chosen = printing;
        }
    }
    if (!chosen) chosen = first_printing_account(business_id);
    // The default account is taken without looking at its print flags; build_bank_details_block
    // applies them later.
    if (!chosen)
        if (auto row = db::fetch_default_bank_account(business_id)) chosen = printed_account(*row, DETAIL_ROW);
    return chosen;
}

std::string build_bank_details_block(const PrintedBankAccount& a) {
    // Returning early avoids an empty bank-section division in the document.
    if (!a.print_on_invoice && !a.print_upi_qr) return {};
    std::string block = "<div class=\"bank-section\">";
    if (a.print_on_invoice) {
        block += "<div class=\"bank-box\"><b>Bank Details</b><br>" + html_escape(a.bank_name) + "<br>A/C: " +
                 html_escape(a.account_no) + "<br>IFSC: " + html_escape(a.ifsc) + "<br>Holder: " +
                 html_escape(a.holder_name) + "<br></div>";
    }
    // Added as literal text, not as a finished QR code; the UPI id and payee name travel in
    // separate fields of the record.
    if (a.print_upi_qr) block += "{{upi_qr_block}}";
    return block + "</div>";
}

std::string amount_in_words(double amount) {
    // The limit keeps the paise total below about 10^17, well within long long, and the check also
    // keeps "nan" and "inf" away from stoll.
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15) return {};
    // Rounded as the figures are printed (format_amount), so words and figures agree.
    char digits[64];
    // The sign is dropped here and put back as "Minus " at the end. Splitting the printed text
    // avoids a second rounding: 1062.2 prints as "1062.20", giving 106220 paise, hence 1062 rupees
    // and 20 paise.
    std::snprintf(digits, sizeof digits, "%.2f", std::fabs(amount));
    const std::string fixed = digits;
    const std::size_t dot = fixed.find('.');
    const long long paise_total = std::stoll(fixed.substr(0, dot)) * 100 + std::stoll(fixed.substr(dot + 1));
    const long long rupees = paise_total / 100;
    const int paise = static_cast<int>(paise_total % 100);
    std::string words;
    // Zero rupees are named only when there are no paise either, so 0.5 gives just "Paise Fifty"
    // and 0 gives "Rupees Zero".
    if (rupees > 0 || paise == 0) words = "Rupees " + indian_words(rupees);
    if (paise > 0) words += std::string(words.empty() ? "" : " and ") + "Paise " + below_hundred(paise);
    // The test on paise_total stops a tiny negative amount such as -0.001, which rounds to zero,
    // from reading "Minus Rupees Zero Only".
    return (amount < 0 && paise_total > 0 ? "Minus " : "") + words + " Only";
}

std::vector<TaxSlab> tax_slabs(const db::Rows& print_lines) {
    namespace col = db::print_line_col;
    // Whole-number keys bring together rates that differ only by floating-point noise, and the
    // map's ascending order puts the lowest rate first.
    std::map<long long, TaxSlab> by_rate;  // keyed by the rate in millionths of a percent
    for (const auto& line : print_lines) {
        // A row too short to hold a column counts as 0 there, so a line without a rate still adds
        // its amount to the 0% slab.
        const double rate = line.size() > col::GST_RATE ? line[col::GST_RATE].to_double() : 0.0;
        const double amount = line.size() > col::AMOUNT ? line[col::AMOUNT].to_double() : 0.0;
        TaxSlab& slab = by_rate[std::llround(rate * 1e6)];
        slab.rate = rate;
        slab.taxable += amount;
        // Tax is summed unrounded and rounded only when printed. Two lines at 12% with amounts 500
        // and 355 give taxable 855 and tax 102.60.
        slab.tax += amount * rate / 100.0;
    }
    std::vector<TaxSlab> slabs;
    for (const auto& [key, slab] : by_rate) slabs.push_back(slab);
    return slabs;
}

// Takes the full GST total and does the halving itself: 102.60 gives CGST 51.30 and SGST 51.30.
std::string build_tax_rows(double gst_total, const std::string& currency_symbol, bool inter_state) {
    auto row = [&](const char* label, double amount) {
        return std::string("<tr><td>") + label + "</td><td class=\"right\">" +
               html_escape(money(currency_symbol, amount)) + "</td></tr>";
    };
    return inter_state ? row("IGST", gst_total) : row("CGST", gst_total / 2.0) + row("SGST", gst_total / 2.0);
}

std::string build_tax_summary_rows(const std::vector<TaxSlab>& slabs, bool inter_state, bool roll) {
    auto num = [](const std::string& text) { return "<td class=\"right\">" + text + "</td>"; };
    // The cells of each slab row below must match these headings in number and order: rate,
    // taxable value, then one tax cell for inter-state or two otherwise.
    std::string rows = std::string("<tr><th>") + (roll ? "Rate" : "GST Rate") + "</th><th class=\"right\">" +
                       (roll ? "Taxable" : "Taxable Value") + "</th>" + build_tax_head_cells(inter_state) + "</tr>";
    for (const auto& s : slabs) {
        const std::string half_rate = gst_rate_text(s.rate / 2.0);
        std::string rate = gst_rate_text(s.rate) + "%";
        // On a roll the tax cells carry no rate, so the split shows here: 12% becomes "6+6%". An
        // inter-state roll keeps "12%".
        if (roll && !inter_state) rate = half_rate + "+" + half_rate + "%";
        rows += "<tr><td>" + rate + "</td>" + num(format_amount(s.taxable));
        if (inter_state) {
            rows += num(format_amount(s.tax) + (roll ? "" : " (" + gst_rate_text(s.rate) + "%)"));
        } else {
            // CGST and SGST are equal halves, so one cell is built and written twice.
            const std::string half = num(format_amount(s.tax / 2.0) + (roll ? "" : " (" + half_rate + "%)"));
            rows += half + half;
        }
        rows += "</tr>";
    }
    return rows;
}

// The match is exact and case-sensitive; an unrecognised name gets the default box.
std::pair<int, int> signature_box_for_template(const std::string& template_name) {
    if (template_name == "Compact") return {30, 30};
    if (template_name == "Modern") return {70, 35};
    return {60, 30};
}

std::pair<InvoiceRecord, std::string> build_invoice_record(std::int64_t invoice_id) {
    return build_invoice_record(db::fetch_invoice_for_print(invoice_id), get_currency_symbol());
}

std::pair<InvoiceRecord, std::string> build_invoice_record(const db::InvoicePrintRecord& print,
                                                           const std::string& currency) {
    const db::Record& h = print.header;
    auto text = [&](const char* key) { return h.at(key).to_text(); };

    // The default is applied before the signature box is chosen and the name returned, so both use
    // the same template.
    std::string template_name = text("invoice_template");
    if (template_name.empty()) template_name = "Classic";

    // Without a business no account is looked up, and the bank and UPI fields below become empty
    // or false.
    const std::optional<std::int64_t> business_id = h.at("business_id").opt_int();
    const std::optional<PrintedBankAccount> account =
        business_id ? choose_invoice_bank_account(h.at("bank_account_id").opt_int(), *business_id) : std::nullopt;

    const std::string date = text("date");
    // The stored date is split at its first space: "2024-05-01 14:30" gives that date and the time
    // "14:30". Without a space the whole text is the date and the time stays empty.
    const size_t space = date.find(' ');
    const std::string thermal = text("thermal_paper_mm");
    const auto [sig_w, sig_h] = signature_box_for_template(template_name);
    const double gst_total = h.at("gst_total").to_double();
    const double total = h.at("total").to_double();
    const std::string status = text("status");
    const bool inter_state = h.at("inter_state").to_int() == 1;
    const std::vector<TaxSlab> slabs = tax_slabs(print.items);
    const std::string customer_gstin = trim(text("customer_gstin"));

    InvoiceRecord r;
    r.set("invoice_number", doc_value(h.at("invoice_number")));
    r.set("invoice_date", space == std::string::npos ? date : date.substr(0, space));
    r.set("status", status);
    r.set("business_name", text("business_name"));
    r.set("business_address", text("business_address"));
    r.set("business_phone", text("business_phone"));
    r.set("gstin", text("gstin"));
    r.set("state", text("state"));
    r.set("customer_name", text("customer_name"));
    r.set("customer_address", text("customer_address"));
    r.set("currency_symbol", currency);
    r.set("green_grid_color", text("green_grid_color"));
    r.set("force_bw", get_bw_mode());
    r.set("subtotal", money(currency, h.at("subtotal").to_double()));
    // A null discount becomes the number 0.0, because doc_value would turn it into empty text.
    r.set("discount_total", h.at("discount_total").is_null() ? DocValue(0.0) : doc_value(h.at("discount_total")));
    // This and tax_amount are constants; the actual tax is carried by gst_total, tax_rows_block
    // and the summary rows.
    r.set("tax_rate", 0);
    r.set("tax_amount", "0.00");
    r.set("gst_total", money(currency, gst_total));
    r.set("grand_total", money(currency, total));
    r.set("items_rows", build_items_rows(print.items, currency));
    r.set("items_rows_green", build_items_rows_green(print.items, currency, inter_state));
    r.set("items_rows_thermal", build_items_rows_thermal(print.items, currency));
    r.set("logo_path", text("logo_path"));
    r.set("signature_path", text("signature_path"));
    r.set("bank_details_block", account ? build_bank_details_block(*account) : std::string());
    r.set("print_upi_qr", account ? account->print_upi_qr : false);
    r.set("upi_id", account ? account->upi_id : std::string());
    r.set("tax_rows_block", build_tax_rows(gst_total, currency, inter_state));
    r.set("shipping_address", text("customer_address"));
    r.set("invoice_time", space == std::string::npos ? std::string() : date.substr(space + 1));
    r.set("due_date", text("due_date"));
    r.set("thermal_width", thermal.empty() ? std::string("80mm") : thermal);
    r.set("thermal_margin", "4mm");
    r.set("signature_max_width", sig_w);
    r.set("signature_max_height", sig_h);
    r.set("branding_footer",
          get_branding_enabled() ? std::string(BRANDING_FOOTER_TEXT) : std::string());
    // What a tax invoice states beyond the document's own fields.
    r.set("business_locality", locality(text("business_address"), text("business_city"), text("business_pincode")));
    const std::string business_state = state_text(text("business_state_code"), text("state"));
    // No fallback name is passed, so a customer without a state code gets no state line.
    const std::string customer_state = state_text(text("customer_state_code"));
    const std::string supply_place = text("place_of_supply");
    r.set("business_state_label", business_state);
    r.set("customer_gstin_block", customer_gstin.empty() ? std::string() : "GSTIN: " + customer_gstin);
    r.set("customer_state_block", customer_state.empty() ? std::string() : "State: " + customer_state);
    // An invoice without a place of supply of its own is supplied where the business is.
    r.set("place_of_supply", trim(supply_place).empty() ? business_state : state_text(supply_place));
    r.set("tax_head_cells", build_tax_head_cells(inter_state));
    r.set("tax_summary_rows", build_tax_summary_rows(slabs, inter_state));
    r.set("tax_summary_rows_thermal", build_tax_summary_rows(slabs, inter_state, true));
    r.set("amount_in_words", amount_in_words(total));
    // The status must match exactly. Any other status, including an empty one, shows the full
    // total as due.
    r.set("amount_due", status == "PAID" || status == "CANCELLED" ? 0.0 : total);
    r.set("upi_payee_name", account ? account->holder_name : std::string());
    return {std::move(r), template_name};
}

std::pair<std::string, std::string> build_invoice_html(std::int64_t invoice_id) {
    // The name comes back with the record because the renderer needs it to pick the template, and
    // the caller receives it too.
    auto [record, template_name] = build_invoice_record(invoice_id);
    std::string html = render_invoice(record, template_name);
    return {std::move(html), template_name};
}

}  // namespace utils
