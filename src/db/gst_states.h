// The states and union territories of India with their GST codes, as GSTINs and places of
// supply carry them. The store needs them to fill state codes from older files' state text;
// the checks of GSTINs and HSN/SAC codes built on them are in utils/gst_rules.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct GstState {
    std::string code;  // two digits, "01" to "38", and "97"
    std::string name;
};

// Every state and union territory in code order, ending with 97 "Other Territory".
const std::vector<GstState>& gst_states();

// The name for a code ("27" -> "Maharashtra"); none for a code not in the list.
std::optional<std::string> gst_state_name(std::string_view code);

// The code of a state named in free text: case, blanks, "&" for "and" and punctuation do not
// matter, and a few common older or short names are known ("Orissa", "Pondicherry",
// "New Delhi", "J&K"). None when no state matches.
std::optional<std::string> gst_state_code_for_name(std::string_view name);

// The first two characters of a GSTIN when they are a listed state code; none otherwise.
std::optional<std::string> gst_state_code_of_gstin(std::string_view gstin);

// The state code a record is given when none is chosen: its GSTIN's, else its state text's,
// else none.
std::optional<std::string> derive_state_code(std::string_view gstin, std::string_view state_text = {});

}  // namespace db
