// GSTIN and HSN/SAC checks over the state code list.
#include "utils/gst_rules.h"

#include <algorithm>
#include <cctype>

namespace utils {

namespace {

// Checks, cleans and completes the codes a tax invoice carries, leaving the state list itself to
// the db functions. Both code checks trim their input first, and GSTINs are also put in capitals.
// check_gstin goes from simple shape tests to the check character, and tax_invoice_gaps builds on
// it to list what an invoice still lacks. In this string a character's position is its value in
// the check sum.
constexpr std::string_view kCodeChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The result is a view into s, so it is good only as long as the text behind s lives.
std::string_view trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

const std::vector<GstState>& gst_states() { return db::gst_states(); }

std::optional<std::string> state_name(std::string_view code) { return db::gst_state_name(code); }

std::string state_label(std::string_view code) {
    if (code.empty()) return {};
    if (auto name = state_name(code)) return *name + " (" + std::string(code) + ")";
    return std::string(code);
}

std::optional<std::string> state_code_for_name(std::string_view name) { return db::gst_state_code_for_name(name); }

std::string normalize_gstin(std::string_view gstin) {
    std::string out(trimmed(gstin));
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

char gstin_check_char(std::string_view first14) {
    if (first14.size() != 14) return '\0';
    int sum = 0;
    for (std::size_t i = 0; i < first14.size(); ++i) {
        const auto pos = kCodeChars.find(static_cast<char>(std::toupper(static_cast<unsigned char>(first14[i]))));
        if (pos == std::string_view::npos) return '\0';
        const int product = static_cast<int>(pos) * (i % 2 == 0 ? 1 : 2);
        // A Z in the second place has value 35, doubled to 70, and adds 70 / 36 + 70 % 36 = 1 + 34
        // = 35.
        sum += product / 36 + product % 36;
    }
    // The outer remainder matters when sum is a multiple of 36: 36 - 0 would index one past the
    // table, and becomes 0 instead.
    return kCodeChars[static_cast<std::size_t>((36 - sum % 36) % 36)];
}

std::string check_gstin(std::string_view gstin) {
    const std::string g = normalize_gstin(gstin);
    if (g.empty()) return "Enter the GSTIN, 15 letters and digits.";
    for (char c : g)
        if (!is_digit(c) && !is_upper(c)) return "A GSTIN holds only letters and digits.";
    // The test above leaves one byte per character, so size() counts characters. From here on the
    // fixed positions read below all exist.
    if (g.size() != 15)
        return "A GSTIN has 15 characters; this one has " + std::to_string(g.size()) + ".";
    const std::string code = g.substr(0, 2);
    if (!std::all_of(code.begin(), code.end(), is_digit) || !state_name(code))
        return "A GSTIN starts with a state code, and " + code + " is not one.";
    for (std::size_t i = 2; i < 12; ++i) {
        // Counted from 0, places 2 to 6 and 11 hold letters, 7 to 10 digits.
        const bool letter_place = i < 7 || i == 11;
        if (letter_place ? !is_upper(g[i]) : !is_digit(g[i]))
            return "Characters 3 to 12 of a GSTIN are the PAN (five letters, four digits, one letter), and " +
                   g.substr(2, 10) + " is not.";
    }
    if (g[12] == '0') return "Character 13 of a GSTIN (the registration number) is 1 to 9 or a letter, not 0.";
    // Cannot be '\0' here: the first 14 characters have passed the tests above.
    const char want = gstin_check_char(std::string_view(g).substr(0, 14));
    if (g[14] != want)
        return "The last character of this GSTIN should be " + std::string(1, want) +
               " by the GSTIN check rule; look for a typing mistake.";
    return {};
}

std::optional<std::string> gstin_state_code(std::string_view gstin) {
    return db::gst_state_code_of_gstin(normalize_gstin(gstin));
}

std::string check_hsn_sac(std::string_view code, bool is_service) {
    const std::string_view c = trimmed(code);
    if (c.empty()) return {};
    for (char ch : c)
        if (!is_digit(ch)) return "An HSN/SAC code holds only digits.";
    const bool starts_99 = c.size() >= 2 && c[0] == '9' && c[1] == '9';
    if (is_service) {
        if (c.size() != 6 || !starts_99) return "A service's SAC code has 6 digits and starts with 99.";
        return {};
    }
    if (c.size() != 4 && c.size() != 6 && c.size() != 8) return "A product's HSN code has 4, 6 or 8 digits.";
    if (starts_99) return "HSN codes of goods do not start with 99, which starts a service's SAC code.";
    return {};
}

std::string hsn_from_sheet(std::string_view cell_text) {
    std::string c(trimmed(cell_text));
    const bool digits = !c.empty() && std::all_of(c.begin(), c.end(), is_digit);
    // Valid lengths are even, so an odd one is taken as a lost zero: 10121 becomes 010121. Text
    // with other characters is left as it is.
    if (digits && (c.size() == 3 || c.size() == 5 || c.size() == 7)) c.insert(c.begin(), '0');
    return c;
}

std::vector<std::string> tax_invoice_gaps(const TaxInvoiceFacts& f) {
    std::vector<std::string> gaps;
    if (!f.gst_applicable) return gaps;
    const bool registered = !trimmed(f.customer_gstin).empty();
    // For an unregistered buyer a total of exactly 50000 is not above the limit, and a NaN total
    // also ends here.
    if (!registered && !(f.total > LARGE_B2C_LIMIT)) return gaps;
    if (registered && !check_gstin(f.customer_gstin).empty()) gaps.push_back("a valid customer GSTIN");
    std::string without_hsn;
    for (const auto& l : f.lines)
        if (trimmed(l.hsn_sac).empty()) without_hsn += (without_hsn.empty() ? "" : ", ") + l.name;
    if (!without_hsn.empty()) gaps.push_back("an HSN/SAC code for " + without_hsn);
    // Asked only for unregistered buyers, while the place of supply below is needed in both cases.
    if (!registered && trimmed(f.customer_address).empty()) gaps.push_back("the customer's address");
    if (trimmed(f.place_of_supply).empty()) gaps.push_back("the place of supply (the customer's state)");
    return gaps;
}

}  // namespace utils
