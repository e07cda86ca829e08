// GSTIN, HSN/SAC and state code rules.
#include <gtest/gtest.h>

#include "utils/gst_rules.h"

namespace {

// Pins the rules for GST identifiers: state codes and names, GSTINs, HSN/SAC codes and what a tax
// invoice still lacks. The two checks answer with text, where an empty string means accepted, and
// the wanted messages are compared word for word, so rewording one means changing its row here.
// Lookups answer with an optional that is empty when nothing matches. The tests keep no state
// between them and can run in any order.
TEST(GstRules, StateListHasTheGstCodes) {
    const auto& states = utils::gst_states();
    // Stops the test here if the list is empty, since front and back need at least one entry.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front().code, "01");
    EXPECT_EQ(states.back().code, "97");
    EXPECT_EQ(states.back().name, "Other Territory");
    const std::pair<const char*, const char*> known[] = {
        {"27", "Maharashtra"}, {"29", "Karnataka"}, {"07", "Delhi"},      {"33", "Tamil Nadu"},
        {"36", "Telangana"},   {"37", "Andhra Pradesh"}, {"38", "Ladakh"}, {"26", "Dadra and Nagar Haveli and Daman and Diu"}};
    for (const auto& [code, name] : known) EXPECT_EQ(utils::state_name(code), std::optional<std::string>(name)) << code;
    // A code must be exactly two digits of a listed state: 7 is not completed to 07, 270 is not
    // cut to 27, and 96 is refused although 97 exists.
    for (const char* unknown : {"00", "39", "96", "99", "", "7", "270"}) EXPECT_FALSE(utils::state_name(unknown)) << unknown;
    EXPECT_EQ(utils::state_label("27"), "Maharashtra (27)");
    EXPECT_EQ(utils::state_label(""), "");
    // Codes are unique and in order.
    for (std::size_t i = 1; i < states.size(); ++i) EXPECT_LT(states[i - 1].code, states[i].code);
}

// Case, outer blanks, hyphens and & for "and" make no difference, and former names lead to today's
// code. The whole text has to be a single name, so two states in a row find nothing, and neither
// does a code such as 27.
TEST(GstRules, StateNamesInFreeTextFindTheirCode) {
    const std::pair<const char*, const char*> cases[] = {
        {"Maharashtra", "27"},       {"  karnataka ", "29"},      {"TAMIL NADU", "33"},
        {"Jammu & Kashmir", "01"},   {"Andhra Pradesh", "37"},    {"Orissa", "21"},
        {"Pondicherry", "34"},       {"New Delhi", "07"},         {"Andaman & Nicobar Islands", "35"},
        {"Daman and Diu", "26"},     {"Uttaranchal", "05"},       {"West-Bengal", "19"},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(utils::state_code_for_name(text), std::optional<std::string>(code)) << text;
    for (const char* text : {"", "   ", "Atlantis", "Maharashtra Karnataka", "27"})
        EXPECT_FALSE(utils::state_code_for_name(text)) << text;
}

TEST(GstRules, ValidGstinsPass) {
    // Real-format numbers whose check characters follow the public rule.
    for (const char* g : {"27AAPFU0939F1ZV", "33AAACH7409R1Z8", "24AAACC1206D1ZM", "27AABCS1234M1ZC",
                          "29AAGCM5432Q1ZT", "07BBBPK9876L2ZX", " 27aapfu0939f1zv "}) {
        EXPECT_EQ(utils::check_gstin(g), "") << g;
    }
    // The check character is worked out from the first 14 characters. Given only 13, the function
    // answers with a null character instead of a guess.
    EXPECT_EQ(utils::gstin_check_char("27AAPFU0939F1Z"), 'V');
    EXPECT_EQ(utils::gstin_check_char("29AAGCM5432Q1Z"), 'T');
    EXPECT_EQ(utils::gstin_check_char("27AAPFU0939F1"), '\0');
    EXPECT_EQ(utils::gstin_state_code("27AAPFU0939F1ZV"), std::optional<std::string>("27"));
    EXPECT_EQ(utils::gstin_state_code("29aagcm5432q1zt"), std::optional<std::string>("29"));
    EXPECT_FALSE(utils::gstin_state_code("99AAPFU0939F1ZV"));
    EXPECT_EQ(utils::normalize_gstin(" 27aapfu0939f1zv\t"), "27AAPFU0939F1ZV");
}

// Only the first problem is reported. The order runs from length and permitted characters through
// the state code, the PAN and character 13 to the check character, so the check character is named
// only when the form is right. In the mistyped row a 9 became 8, which moves the wanted last
// character from V to W.
TEST(GstRules, WrongGstinsSayWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Enter the GSTIN, 15 letters and digits."},
        {"27AAPFU0939F1Z", "A GSTIN has 15 characters; this one has 14."},
        {"27AAPFU0939F1ZVX", "A GSTIN has 15 characters; this one has 16."},
        {"27AAPFU-939F1ZV", "A GSTIN holds only letters and digits."},
        {"99AAPFU0939F1ZV", "A GSTIN starts with a state code, and 99 is not one."},
        {"A7AAPFU0939F1ZV", "A GSTIN starts with a state code, and A7 is not one."},
        {"27AAPF10939F1ZV",
         "Characters 3 to 12 of a GSTIN are the PAN (five letters, four digits, one letter), and AAPF10939F is not."},
        {"27AAPFU0939311V",
         "Characters 3 to 12 of a GSTIN are the PAN (five letters, four digits, one letter), and AAPFU09393 is not."},
        {"27AAPFU0939F0ZV", "Character 13 of a GSTIN (the registration number) is 1 to 9 or a letter, not 0."},
        // One character mistyped, two swapped: the check character catches both.
        {"27AAPFU0938F1ZV", "The last character of this GSTIN should be W by the GSTIN check rule; look for a typing "
                            "mistake."},
        {"27AAPUF0939F1ZV", "The last character of this GSTIN should be F by the GSTIN check rule; look for a typing "
                            "mistake."},
        {"29ABCDE1234F1Z5", "The last character of this GSTIN should be W by the GSTIN check rule; look for a typing "
                            "mistake."},
    };
    for (const auto& [gstin, message] : cases) {
        const std::string got = utils::check_gstin(gstin);
        EXPECT_EQ(got, message) << gstin;
        EXPECT_EQ(got.find(':'), std::string::npos) << got;  // shown whole in a message box
    }
}

// The service flag chooses the rule, and a blank code passes for both kinds. Digits are checked
// before length: 3004.90 is told about digits, not about its seven characters. 998314 has a good
// length for goods and is refused only for starting with 99, while 300490 fails as a service for
// not doing so.
TEST(GstRules, HsnAndSacCodes) {
    struct Case {
        const char* code;
        bool service;
        const char* message;
    };
    const Case cases[] = {
        {"", false, ""},
        {"  ", true, ""},
        {"3004", false, ""},
        {"300490", false, ""},
        {"30049099", false, ""},
        {" 1006 ", false, ""},
        {"998314", true, ""},
        {"300", false, "A product's HSN code has 4, 6 or 8 digits."},
        {"30049", false, "A product's HSN code has 4, 6 or 8 digits."},
        {"3004909912", false, "A product's HSN code has 4, 6 or 8 digits."},
        {"30A4", false, "An HSN/SAC code holds only digits."},
        {"3004.90", false, "An HSN/SAC code holds only digits."},
        {"998314", false, "HSN codes of goods do not start with 99, which starts a service's SAC code."},
        {"9983", true, "A service's SAC code has 6 digits and starts with 99."},
        {"300490", true, "A service's SAC code has 6 digits and starts with 99."},
        {"99831412", true, "A service's SAC code has 6 digits and starts with 99."},
    };
    for (const auto& k : cases) EXPECT_EQ(utils::check_hsn_sac(k.code, k.service), k.message) << k.code;
}

}  // namespace

namespace {

// A sheet that stores codes as numbers drops a leading zero, leaving 3, 5 or 7 digits where 4, 6
// or 8 belong. Only those lengths get the zero back; 12 and 30A are returned as they are, for
// check_hsn_sac to judge.
TEST(GstRules, SheetCodesGetTheirLeadingZeroBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"402", "0402"}, {"40210", "040210"}, {"4021000", "04021000"}, {" 3004 ", "3004"}, {"12", "12"}, {"", ""},
        {"30A", "30A"}};
    for (const auto& [cell, code] : cases) EXPECT_EQ(utils::hsn_from_sheet(cell), code) << cell;
}

// What the save-time check names: only for a B2B invoice or a B2C one above 50,000, only
// when the business charges GST.
TEST(GstRules, TaxInvoiceGapsOfB2bAndLargeB2c) {
    using Facts = utils::TaxInvoiceFacts;
    Facts b2b{.gst_applicable = true, .customer_gstin = "29AAGCM5432Q1ZT", .customer_address = "",
              .place_of_supply = "29", .total = 1180, .lines = {{"Soap", "3401"}, {"Oil", ""}, {"Tea", " "}}};
    // A blank code counts as missing, so Tea is named beside Oil, and all such lines share one
    // entry. The empty address is not named, because only the large B2C invoice needs it.
    EXPECT_EQ(utils::tax_invoice_gaps(b2b), (std::vector<std::string>{"an HSN/SAC code for Oil, Tea"}));
    // The right check character is T, so X makes the GSTIN invalid. The invoice is still treated
    // as B2B, and the address is still not asked for.
    b2b.customer_gstin = "29AAGCM5432Q1ZX";
    b2b.place_of_supply = "";
    EXPECT_EQ(utils::tax_invoice_gaps(b2b),
              (std::vector<std::string>{"a valid customer GSTIN", "an HSN/SAC code for Oil, Tea",
                                        "the place of supply (the customer's state)"}));

    Facts b2c{.gst_applicable = true, .customer_gstin = "", .customer_address = " ", .place_of_supply = "",
              .total = 50000, .lines = {{"Gold", ""}}};
    EXPECT_TRUE(utils::tax_invoice_gaps(b2c).empty());  // not above the limit
    // One paisa over 50,000 is enough to bring in the checks. The address of a single blank counts
    // as missing.
    b2c.total = 50000.01;
    EXPECT_EQ(utils::tax_invoice_gaps(b2c),
              (std::vector<std::string>{"an HSN/SAC code for Gold", "the customer's address",
                                        "the place of supply (the customer's state)"}));
    b2c.customer_address = "MG Road";
    b2c.place_of_supply = "27";
    b2c.lines = {{"Gold", "7113"}};
    EXPECT_TRUE(utils::tax_invoice_gaps(b2c).empty());
    // The same facts gave three gaps above, so the empty answer comes from this flag alone.
    b2b.gst_applicable = false;
    EXPECT_TRUE(utils::tax_invoice_gaps(b2b).empty());  // a bill of supply
}

}  // namespace
