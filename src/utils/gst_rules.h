// What Indian GST asks of the codes on a tax invoice: the states and union territories with
// their GST codes, the GSTIN's shape and check character, and HSN/SAC codes.
//
// The checks return an empty text for a valid value, otherwise one sentence saying what is
// wrong (without a colon, so a message box shows it whole).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/gst_states.h"

namespace utils {

using db::GstState;

// Every state and union territory in code order ({"27", "Maharashtra"}, ..., {"97", "Other
// Territory"}).
const std::vector<GstState>& gst_states();

// "Maharashtra" for "27"; none for a code not in the list.
std::optional<std::string> state_name(std::string_view code);
// "Maharashtra (27)"; the code alone for a code not in the list; empty for an empty code.
std::string state_label(std::string_view code);
// The code of a state named in free text (see db::gst_state_code_for_name).
std::optional<std::string> state_code_for_name(std::string_view name);

// The GSTIN as it is stored: surrounding blanks removed, letters in capitals.
std::string normalize_gstin(std::string_view gstin);

// Checks a GSTIN (blanks around it and small letters are allowed): 15 characters, a listed
// state code, the PAN (five letters, four digits, a letter), a registration number 1-9 or A-Z,
// a letter or digit in place 14, and the check character of the public GSTIN rule.
std::string check_gstin(std::string_view gstin);

// The check character of the first 14 characters of a GSTIN: each character's value (0-9,
// then A-Z as 10-35) times 1 and 2 alternately, the quotient and remainder of each product by
// 36 added up, and the character of (36 - sum mod 36) mod 36. '\0' for text that is not 14
// letters and digits.
char gstin_check_char(std::string_view first14);

// The state code of a GSTIN: its first two digits when they are a listed state code.
std::optional<std::string> gstin_state_code(std::string_view gstin);

// Checks an HSN (goods) or SAC (services) code: empty is allowed; otherwise digits only, 4, 6
// or 8 of them for goods (not starting with 99, which starts a service code), 6 starting with
// 99 for services. Blanks around the code are ignored.
std::string check_hsn_sac(std::string_view code, bool is_service);

// An HSN/SAC code read from a spreadsheet cell: trimmed, and a code of 3, 5 or 7 digits
// given its leading zero back (a number cell drops it: 0402 reads as 402).
std::string hsn_from_sheet(std::string_view cell_text);

// Above this total an invoice to an unregistered buyer must name the buyer's address and state.
inline constexpr double LARGE_B2C_LIMIT = 50000;

// What the save-time check looks at.
struct TaxInvoiceFacts {
    bool gst_applicable = false;   // the business charges GST
    std::string customer_gstin;    // empty: an unregistered buyer
    std::string customer_address;
    std::string place_of_supply;   // a state code; empty when unknown
    double total = 0;
    struct Line {
        std::string name;
        std::string hsn_sac;
    };
    std::vector<Line> lines;
};

// What a tax invoice to a registered buyer (B2B), or to an unregistered one above
// LARGE_B2C_LIMIT, still lacks, one phrase each ("a valid customer GSTIN", "an HSN/SAC code
// for Soap, Oil", "the customer's address", "the place of supply (the customer's state)");
// nothing for other invoices or for invoices without GST.
std::vector<std::string> tax_invoice_gaps(const TaxInvoiceFacts& facts);

}  // namespace utils
