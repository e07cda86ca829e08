// The GST state code list and the matching of state names to it.
#include "db/gst_states.h"

#include <cctype>
#include <utility>

namespace db {

// Turns a GSTIN or a free-text state name into a two-digit state code, and a code back into its
// name. Names are compared as normalized keys, first against the list and then against a table of
// other spellings. Codes are compared as exact text, and a GSTIN's prefix counts only if the list
// contains it.
const std::vector<GstState>& gst_states() {
    static const std::vector<GstState> states = {
        {"01", "Jammu and Kashmir"},
        {"02", "Himachal Pradesh"},
        {"03", "Punjab"},
        {"04", "Chandigarh"},
        {"05", "Uttarakhand"},
        {"06", "Haryana"},
        {"07", "Delhi"},
        {"08", "Rajasthan"},
        {"09", "Uttar Pradesh"},
        {"10", "Bihar"},
        {"11", "Sikkim"},
        {"12", "Arunachal Pradesh"},
        {"13", "Nagaland"},
        {"14", "Manipur"},
        {"15", "Mizoram"},
        {"16", "Tripura"},
        {"17", "Meghalaya"},
        {"18", "Assam"},
        {"19", "West Bengal"},
        {"20", "Jharkhand"},
        {"21", "Odisha"},
        {"22", "Chhattisgarh"},
        {"23", "Madhya Pradesh"},
        {"24", "Gujarat"},
        {"25", "Daman and Diu (before 2020)"},
        {"26", "Dadra and Nagar Haveli and Daman and Diu"},
        {"27", "Maharashtra"},
        {"28", "Andhra Pradesh (before 2014)"},
        {"29", "Karnataka"},
        {"30", "Goa"},
        {"31", "Lakshadweep"},
        {"32", "Kerala"},
        {"33", "Tamil Nadu"},
        {"34", "Puducherry"},
        {"35", "Andaman and Nicobar Islands"},
        {"36", "Telangana"},
        {"37", "Andhra Pradesh"},
        {"38", "Ladakh"},
        {"97", "Other Territory"},
    };
    return states;
}

std::optional<std::string> gst_state_name(std::string_view code) {
    for (const auto& s : gst_states())
        if (s.code == code) return s.name;
    return std::nullopt;
}

namespace {

// Lower-case words separated by single blanks; "&" reads as "and", other punctuation as a blank.
std::string name_key(std::string_view text) {
    std::string out;
    // A separator only sets this flag; the blank is written when the next word starts and
    // something precedes it. So "  Tamil - Nadu. " becomes "tamil nadu", with no blank at either
    // end.
    bool gap = false;
    const auto word = [&](std::string_view w) {
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += w;
    };
    for (char ch : text) {
        // std::isalnum and std::tolower are undefined for negative values, which a plain char can
        // hold for non-ASCII bytes.
        const auto u = static_cast<unsigned char>(ch);
        if (std::isalnum(u)) {
            const char lower = static_cast<char>(std::tolower(u));
            word(std::string_view(&lower, 1));
        } else if (ch == '&') {
            // The gap on both sides makes "and" a word of its own even without blanks in the text:
            // "J&K" becomes "j and k", which the aliases contain.
            gap = true;
            word("and");
            gap = true;
        } else {
            gap = true;
        }
    }
    return out;
}

// Names found in addresses that the list spells otherwise.
const std::vector<std::pair<std::string, std::string>>& aliases() {
    // The left-hand texts are compared as they stand, so each must already be in the form name_key
    // produces: lower case, single blanks, no punctuation.
    static const std::vector<std::pair<std::string, std::string>> a = {
        {"jammu kashmir", "01"}, {"j and k", "01"},     {"jk", "01"},
        {"uttaranchal", "05"},   {"new delhi", "07"},   {"nct of delhi", "07"},
        {"orissa", "21"},        {"daman and diu", "26"}, {"dadra and nagar haveli", "26"},
        {"pondicherry", "34"},   {"andaman and nicobar", "35"},
    };
    return a;
}

}  // namespace

std::optional<std::string> gst_state_code_for_name(std::string_view name) {
    const std::string key = name_key(name);
    if (key.empty()) return std::nullopt;
    // The list goes first, with its bracketed years as part of the key. "Andhra Pradesh" therefore
    // matches 37 and not 28, and a plain "Daman and Diu" matches no entry here and gets 26 from
    // the aliases.
    for (const auto& s : gst_states())
        if (name_key(s.name) == key) return s.code;
    for (const auto& [alias, code] : aliases())
        if (alias == key) return code;
    return std::nullopt;
}

std::optional<std::string> gst_state_code_of_gstin(std::string_view gstin) {
    const auto b = gstin.find_first_not_of(" \t\r\n");
    // Leading blanks are skipped and two characters must remain; the rest of the GSTIN is not
    // examined.
    if (b == std::string_view::npos || gstin.size() - b < 2) return std::nullopt;
    const std::string code(gstin.substr(b, 2));
    if (!gst_state_name(code)) return std::nullopt;
    return code;
}

std::optional<std::string> derive_state_code(std::string_view gstin, std::string_view state_text) {
    // The GSTIN wins when the two disagree: one starting "29" beside the text "Kerala" gives "29".
    // The text is used only when the GSTIN yields no listed code.
    if (auto c = gst_state_code_of_gstin(gstin)) return c;
    return gst_state_code_for_name(state_text);
}

}  // namespace db
