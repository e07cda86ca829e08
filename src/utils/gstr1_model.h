// The GSTR-1 builder's view of a period: its documents classified into sections, with their
// rounded items, and the rows that add items up. Shared by the builder and the checks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "utils/gstr1.h"

namespace utils::gstr {

enum class Section { B2B, B2CL, B2CS, CDNR, CDNUR };

// One document's lines of one HSN/SAC, unit and rate, its figures rounded.
struct Item {
    std::string hsn, uqc, product;
    bool service = false;
    double rate = 0;
    double quantity = 0;
    double unrounded_taxable = 0;
    Amounts amounts;
};

// An issued invoice (invoice set) or a credit note (note set) of the period.
struct Doc {
    const Invoice* invoice = nullptr;
    const CreditNote* note = nullptr;
    Section section = Section::B2CS;
    std::string ctin;  // upper-cased customer GSTIN, empty when unregistered
    std::string pos;   // place of supply used (the business's state when none was given)
    bool inter = false;
    std::vector<Item> items;
    std::int64_t value = 0;  // paise: the rounded items with their tax
};

using B2csKey = std::tuple<std::string, std::string, double>;  // supply type, pos, rate
using HsnKey = std::tuple<std::string, std::string, double>;   // hsn, uqc, rate

struct B2csRow {
    Amounts amounts;
    int items = 0;
};

struct HsnRow {
    std::string product;
    double quantity = 0;
    Amounts amounts;
    int items = 0;
};

struct Model {
    const Input* input = nullptr;
    std::string state;  // the business's state code
    std::vector<Doc> invoices, notes;
    std::vector<const Invoice*> cancelled, without_gst;
    std::map<B2csKey, B2csRow> b2cs;
    std::map<HsnKey, HsnRow> hsn_b2b, hsn_b2c;
};

Model build_model(const Input& input);

// Blanks around removed, letters in capitals.
std::string upper_trimmed(const std::string& s);

}  // namespace utils::gstr
