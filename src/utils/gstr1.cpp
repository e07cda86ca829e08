// GSTR-1 builder and checks (see gstr1.h for which invoices count and the rounding rule).
#include "utils/gstr1.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "utils/gstr1_model.h"

namespace utils::gstr {

// Columns are whole paise, so sums built here bring in no rounding of their own.
Amounts& Amounts::operator+=(const Amounts& o) {
    taxable += o.taxable;
    igst += o.igst;
    cgst += o.cgst;
    sgst += o.sgst;
    cess += o.cess;
    return *this;
}

// Used to net credit notes off, so a column may go below zero when returns exceed sales.
Amounts& Amounts::operator-=(const Amounts& o) {
    taxable -= o.taxable;
    igst -= o.igst;
    cgst -= o.cgst;
    sgst -= o.sgst;
    cess -= o.cess;
    return *this;
}

// Works on rupees times 100 and settles halves by hand before std::round sees them. 1.005 becomes
// about 100.49999999999999, floor 100, within the slack of a half; 100 is even, so the result is
// 100 paise. 0.015 becomes 1.5, floor 1 is odd, so 2.
std::int64_t to_paise(double rupees) {
    // NaN and infinity become 0, because converting either to an integer is undefined.
    if (!std::isfinite(rupees)) return 0;
    const double p = rupees * 100.0;
    // A product of two-decimal figures lands a few units in the last place off its decimal
    // value: within that distance of a half it is the half it stands for.
    const double slack = 1e-7 + std::fabs(p) * 8 * DBL_EPSILON;
    const double floor = std::floor(p);
    if (std::fabs(p - floor - 0.5) <= slack) {
        const auto low = static_cast<std::int64_t>(floor);
        // Holds for negative amounts too: -2.5 has floor -3, whose remainder is -1 and not 0, so
        // it goes to -2, the even neighbour.
        return low % 2 == 0 ? low : low + 1;
    }
    // Halves have been dealt with by now, so std::round, which takes them away from zero, only
    // picks the nearer paisa.
    return static_cast<std::int64_t>(std::round(p));
}

double from_paise(std::int64_t paise) { return static_cast<double>(paise) / 100.0; }

// Blanks inside the text stay, which the "SQ FT" and "SQ M" aliases in uqc_for rely on. Text of
// blanks alone comes back empty, and callers treat that as not given.
std::string upper_trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    std::string out = s.substr(first, last - first + 1);
    // The unsigned char cast is needed: std::toupper is undefined for the negative values a plain
    // char may hold.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

namespace {

// Cuts a time off a date: "2025-06-30 18:45" becomes "2025-06-30". Shorter text comes back whole,
// so callers that slice out year or month test for ten characters first.
std::string date_of(const std::string& text) { return text.substr(0, std::min<std::size_t>(10, text.size())); }

}  // namespace

bool is_filing_period(const Period& period) {
    const auto parse = [](const std::string& d, int& y, int& m, int& day) {
        // The month is range-checked here because it later indexes the days table.
        return d.size() == 10 && std::sscanf(d.c_str(), "%4d-%2d-%2d", &y, &m, &day) == 3 && m >= 1 && m <= 12;
    };
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    // Both ends must lie in one calendar year; no allowed quarter crosses a year end.
    if (!parse(period.start, y1, m1, d1) || !parse(period.end, y2, m2, d2) || d1 != 1 || y1 != y2) return false;
    const bool leap = (y2 % 4 == 0 && y2 % 100 != 0) || y2 % 400 == 0;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int last = days[m2 - 1] + (m2 == 2 && leap ? 1 : 0);
    if (d2 != last) return false;
    // A quarter must start in month 1, 4, 7 or 10, the months that leave 1 when divided by 3.
    // April to June passes (4 % 3 is 1); May to July fails (5 % 3 is 2).
    return m2 == m1 || (m2 == m1 + 2 && m1 % 3 == 1);
}

// Case and surrounding blanks don't matter, so " cancelled " is left out, while an empty or
// unknown status counts as issued.
bool counts_as_issued(const std::string& status) { return upper_trimmed(status) != "CANCELLED"; }

double b2cl_limit(const std::string& invoice_date) {
    // Dates in YYYY-MM-DD form sort as text in calendar order, so a string comparison is enough:
    // 2024-07-31 gets 250000 and 2024-08-01 gets 100000.
    return date_of(invoice_date) >= B2CL_LOWER_LIMIT_FROM ? B2CL_LIMIT : B2CL_LIMIT_BEFORE;
}

std::string uqc_for(const std::string& unit) {
    static const char* const codes[] = {"BAG", "BAL", "BDL", "BKL", "BOU", "BOX", "BTL", "BUN", "CAN", "CBM",
                                        "CCM", "CMS", "CTN", "DOZ", "DRM", "GGK", "GMS", "GRS", "GYD", "KGS",
                                        "KLR", "KME", "LTR", "MLT", "MTR", "MTS", "NOS", "OTH", "PAC", "PCS",
                                        "PRS", "QTL", "ROL", "SET", "SQF", "SQM", "SQY", "TBS", "TGM", "THD",
                                        "TON", "TUB", "UGS", "UNT", "YDS"};
    // Looked up after upper-casing and after trailing dots are dropped, so a new key must be in
    // capitals and must not end in a dot, or it will never match.
    static const std::map<std::string, std::string> aliases = {
        {"KG", "KGS"},       {"KILO", "KGS"},      {"KILOGRAM", "KGS"}, {"KILOGRAMS", "KGS"}, {"G", "GMS"},
        {"GM", "GMS"},       {"GRAM", "GMS"},      {"GRAMS", "GMS"},    {"L", "LTR"},         {"LT", "LTR"},
        {"LITRE", "LTR"},    {"LITRES", "LTR"},    {"LITER", "LTR"},    {"LITERS", "LTR"},    {"ML", "MLT"},
        {"M", "MTR"},        {"METER", "MTR"},     {"METRE", "MTR"},    {"METERS", "MTR"},    {"METRES", "MTR"},
        {"CM", "CMS"},       {"PC", "PCS"},        {"PIECE", "PCS"},    {"PIECES", "PCS"},    {"NO", "NOS"},
        {"NUMBER", "NOS"},   {"NUMBERS", "NOS"},   {"UNIT", "UNT"},     {"UNITS", "UNT"},     {"DOZEN", "DOZ"},
        {"PACK", "PAC"},     {"PACKET", "PAC"},    {"PACKETS", "PAC"},  {"PKT", "PAC"},       {"BOTTLE", "BTL"},
        {"BOTTLES", "BTL"},  {"BOXES", "BOX"},     {"BAGS", "BAG"},     {"PAIR", "PRS"},      {"PAIRS", "PRS"},
        {"ROLL", "ROL"},     {"ROLLS", "ROL"},     {"SETS", "SET"},     {"TONNE", "TON"},     {"TONNES", "TON"},
        {"QUINTAL", "QTL"},  {"CARTON", "CTN"},    {"CARTONS", "CTN"},  {"TUBE", "TUB"},      {"TUBES", "TUB"},
        {"SQFT", "SQF"},     {"SQ FT", "SQF"},     {"SQMT", "SQM"},     {"SQ M", "SQM"},      {"CANS", "CAN"},
        {"BUNDLE", "BDL"},   {"BUNDLES", "BDL"},   {"DRUM", "DRM"},     {"TABLET", "TBS"},    {"TABLETS", "TBS"},
    };
    // "Pkt." becomes "PKT" here, is not a code itself, and is found among the aliases as "PAC".
    std::string u = upper_trimmed(unit);
    while (!u.empty() && u.back() == '.') u.pop_back();
    // Codes are tried before aliases, so a unit that is already a code is returned unchanged.
    if (std::find(std::begin(codes), std::end(codes), u) != std::end(codes)) return u;
    const auto it = aliases.find(u);
    return it == aliases.end() ? "OTH" : it->second;
}

// ---- The model: documents of the period, classified, with their rounded items ----------

namespace model_detail {

// An explicit state code wins over the first two characters of the GSTIN. When neither gives a
// state the result is empty, and document_of then treats every document as intra-state.
std::string state_of(const Input& input) {
    const std::string code = upper_trimmed(input.state_code);
    if (!code.empty()) return code;
    const std::string gstin = upper_trimmed(input.gstin);
    return gstin.size() >= 2 ? gstin.substr(0, 2) : std::string{};
}

// Only the document's date is cut to ten characters. The period's ends are compared as given, so
// they must be plain YYYY-MM-DD dates.
bool in_period(const Period& p, const std::string& date) {
    const std::string d = date_of(date);
    return d >= p.start && d <= p.end;
}

// Service accounting codes begin with 99, so such a line is a service even when its flag is not
// set.
bool is_service(const Line& line) {
    return line.service || (line.hsn.size() >= 2 && line.hsn.compare(0, 2, "99") == 0);
}

// Gathers lines into items (one per HSN/SAC, unit and rate, in the order first met) and
// rounds each item's figures.
std::vector<Item> items_of(const std::vector<Line>& lines, bool inter) {
    std::vector<Item> items;
    // Maps a key to a position in items and not to a pointer, since push_back may move the items.
    // The rate is compared exactly, so two lines share an item only when their rates are the same
    // double.
    std::map<std::tuple<std::string, std::string, double>, std::size_t> index;
    for (const Line& line : lines) {
        const std::string hsn = upper_trimmed(line.hsn);
        const bool service = is_service(line);
        const std::string uqc = service ? std::string("NA") : uqc_for(line.unit);
        const auto key = std::make_tuple(hsn, uqc, line.rate);
        // items.size() is the position a new item will take, so it has to be read before the
        // push_back below.
        auto [it, added] = index.try_emplace(key, items.size());
        if (added) {
            Item item;
            item.hsn = hsn;
            item.uqc = uqc;
            // The first line met names the item; later lines with the same key add figures but not
            // their product names.
            item.product = line.product;
            item.service = service;
            item.rate = line.rate;
            items.push_back(item);
        }
        Item& item = items[it->second];
        item.unrounded_taxable += line.taxable;
        // Services carry the unit "NA" and keep a quantity of 0.
        if (!service) item.quantity += line.quantity;
    }
    for (Item& item : items) {
        // Tax is taken from the unrounded taxable sum, so the rounding of the taxable value does
        // not carry over into the tax.
        const double tax = item.unrounded_taxable * item.rate / 100.0;
        item.amounts.taxable = to_paise(item.unrounded_taxable);
        if (inter) {
            item.amounts.igst = to_paise(tax);
        } else {
            // Half the tax is rounded once and copied, which keeps CGST and SGST equal. 0.60 at 5
            // % bears 0.03: as IGST that is 3 paise, but each half of 0.015 rounds to 2, making 4
            // in all.
            item.amounts.cgst = to_paise(tax / 2.0);
            item.amounts.sgst = item.amounts.cgst;
        }
    }
    return items;
}

// Adds rounded items, nil-rated ones included, so a document's value equals the sum of its items
// to the paisa.
std::int64_t value_of(const std::vector<Item>& items) {
    std::int64_t v = 0;
    for (const Item& item : items) v += item.amounts.taxable + item.amounts.tax();
    return v;
}

std::string place_or(const std::string& place, const std::string& fallback) {
    const std::string p = upper_trimmed(place);
    return p.empty() ? fallback : p;
}

// A document's buyer, place of supply and rounded items; its section is the caller's.
Doc document_of(const std::string& state, const std::string& gstin, const std::string& place,
                const std::vector<Line>& lines) {
    Doc d;
    d.ctin = upper_trimmed(gstin);
    d.pos = place_or(place, state);
    // With state "27", an empty place gives pos "27" and an intra-state document; place "29" gives
    // an inter-state one. This has to be settled before items_of, which splits the tax by it.
    d.inter = !state.empty() && d.pos != state;
    d.items = items_of(lines, d.inter);
    d.value = value_of(d.items);
    return d;
}

}  // namespace model_detail

// Sorts each invoice and note of the period into a section, puts both lists in date order, then
// adds their items into the B2CS and HSN rows. build_gstr1 and check_gstr1 both start from this
// model, so they judge the same sections and the same rounded figures.
Model build_model(const Input& input) {
    using namespace model_detail;
    Model m;
    // The model keeps pointers to the input and to its invoices and notes, so the input must
    // outlive the model and its vectors must not change meanwhile.
    m.input = &input;
    m.state = state_of(input);
    for (const Invoice& inv : input.invoices) {
        if (!in_period(input.period, inv.date)) continue;
        // Tested before the GST flag, so a cancelled invoice without GST is listed as cancelled
        // only.
        if (!counts_as_issued(inv.status)) {
            m.cancelled.push_back(&inv);
            continue;
        }
        if (!inv.gst_applicable) {
            m.without_gst.push_back(&inv);
            continue;
        }
        Doc d = document_of(m.state, inv.customer_gstin, inv.place_of_supply, inv.lines);
        d.invoice = &inv;
        // A GSTIN decides first, whatever the value. Otherwise an inter-state invoice must be
        // strictly above the limit, tax included: one dated 2025-01-10 at exactly 100000.00 stays
        // in B2CS, one at 100000.01 goes to B2CL.
        if (!d.ctin.empty())
            d.section = Section::B2B;
        else if (d.inter && from_paise(d.value) > b2cl_limit(inv.date))
            d.section = Section::B2CL;
        else
            d.section = Section::B2CS;
        m.invoices.push_back(std::move(d));
    }
    for (const CreditNote& cn : input.credit_notes) {
        if (!in_period(input.period, cn.date)) continue;
        Doc d = document_of(m.state, cn.customer_gstin, cn.place_of_supply, cn.lines);
        d.note = &cn;
        // The value and date tested are those of the invoice returned against, not the note's own.
        // A 5,000 return on an inter-state, unregistered invoice of 120,000 dated 2025-01-10 is
        // therefore CDNUR. Other notes without a GSTIN are netted into B2CS.
        if (!d.ctin.empty())
            d.section = Section::CDNR;
        else if (d.inter && cn.invoice_value > b2cl_limit(cn.invoice_date))
            d.section = Section::CDNUR;
        else
            d.section = Section::B2CS;
        m.notes.push_back(std::move(d));
    }
    // The whole date text is compared, so a time after the date orders invoices within a day; the
    // id breaks ties. Sorting has to precede add_rows, where the first item met names an HSN row.
    std::stable_sort(m.invoices.begin(), m.invoices.end(), [](const Doc& a, const Doc& b) {
        return std::tie(a.invoice->date, a.invoice->id) < std::tie(b.invoice->date, b.invoice->id);
    });
    std::stable_sort(m.notes.begin(), m.notes.end(), [](const Doc& a, const Doc& b) {
        return std::tie(a.note->date, a.note->id) < std::tie(b.note->date, b.note->id);
    });

    // B2CS rows and the HSN summary, netted over invoices and credit notes.
    auto add_rows = [&](const Doc& d, int sign) {
        for (const Item& item : d.items) {
            // Nil-rated items get no B2CS row, but they do go on into the HSN summary below.
            if (d.section == Section::B2CS && item.rate > 0) {
                B2csRow& row = m.b2cs[{d.inter ? "INTER" : "INTRA", d.pos, item.rate}];
                if (sign > 0) row.amounts += item.amounts;
                else row.amounts -= item.amounts;
                // Counts up for credit notes as well, since each item adds its own rounding to the
                // row whichever way it is signed.
                row.items += 1;
            }
            // CDNUR and B2CS items both fall on the B2C side, as their buyers have no GSTIN.
            const bool b2b = d.section == Section::B2B || d.section == Section::CDNR;
            auto& rows = b2b ? m.hsn_b2b : m.hsn_b2c;
            auto [it, added] = rows.try_emplace({item.hsn, item.uqc, item.rate});
            HsnRow& row = it->second;
            if (added) row.product = item.product;
            if (sign > 0) row.amounts += item.amounts;
            else row.amounts -= item.amounts;
            row.quantity += sign * item.quantity;
            row.items += 1;
        }
    };
    // Invoices go first, so a credit note names an HSN row only when no invoice has that HSN, unit
    // and rate.
    for (const Doc& d : m.invoices) add_rows(d, +1);
    for (const Doc& d : m.notes) add_rows(d, -1);
    return m;
}

// ---- JSON ------------------------------------------------------------------------------

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// "2025-06-30" becomes "30-06-2025"; text shorter than ten characters is passed on as it is.
QString portal_date(const std::string& iso) {
    const std::string d = date_of(iso);
    if (d.size() != 10) return q(d);
    return q(d.substr(8, 2) + "-" + d.substr(5, 2) + "-" + d.substr(0, 4));
}

// Writes either IGST or the CGST and SGST pair, never both, following the document's inter flag.
QJsonObject item_detail(const Item& item, bool inter) {
    QJsonObject o;
    o["rt"] = item.rate;
    o["txval"] = from_paise(item.amounts.taxable);
    if (inter) {
        o["iamt"] = from_paise(item.amounts.igst);
    } else {
        o["camt"] = from_paise(item.amounts.cgst);
        o["samt"] = from_paise(item.amounts.sgst);
    }
    o["csamt"] = from_paise(item.amounts.cess);
    return o;
}

// The rate lines of a document: its items added up per rate, nil-rated items left out (they
// go to the nil section).
QJsonArray rate_items(const Doc& d) {
    // The map keeps rates ascending: items at 18, 5 and 18 % give two lines, 5 % as num 1 and 18 %
    // as num 2. A document with nil-rated items alone gives an empty array, which build_gstr1
    // takes as a reason to leave it out of its section.
    std::map<double, Item> by_rate;
    for (const Item& item : d.items) {
        if (item.rate <= 0) continue;
        Item& r = by_rate[item.rate];
        r.rate = item.rate;
        r.amounts += item.amounts;
    }
    QJsonArray items;
    int num = 1;
    for (const auto& [rate, item] : by_rate) {
        QJsonObject o;
        o["num"] = num++;
        o["itm_det"] = item_detail(item, d.inter);
        items.append(o);
    }
    return items;
}

// A Doc points to either an invoice or a note, so the null test on one picks the other.
QString document_number(const Doc& d) { return q(d.invoice ? d.invoice->number : d.note->number); }

QJsonArray hsn_rows(const std::map<HsnKey, HsnRow>& rows) {
    QJsonArray out;
    int num = 1;
    for (const auto& [key, row] : rows) {
        QJsonObject o;
        o["num"] = num++;
        o["hsn_sc"] = q(std::get<0>(key));
        // Cut after conversion to QString, so the 30 counts UTF-16 units and not bytes, and a two-
        // or three-byte UTF-8 letter is not split.
        o["desc"] = q(row.product).left(30);
        o["uqc"] = q(std::get<1>(key));
        // Borrows the paise functions to round a quantity to two decimals, halves to even: 2.345
        // becomes 2.34.
        o["qty"] = from_paise(to_paise(row.quantity));
        o["rt"] = std::get<2>(key);
        o["txval"] = from_paise(row.amounts.taxable);
        o["iamt"] = from_paise(row.amounts.igst);
        o["camt"] = from_paise(row.amounts.cgst);
        o["samt"] = from_paise(row.amounts.sgst);
        o["csamt"] = from_paise(row.amounts.cess);
        out.append(o);
    }
    return out;
}

// Splits a document number into its series (everything before the trailing digits) and the
// number within it.
std::pair<std::string, long long> series_of(const std::string& number) {
    std::size_t i = number.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(number[i - 1]))) --i;
    const std::string digits = number.substr(i);
    long long n = -1;
    // Eighteen digits always fit in a long long, so std::stoll cannot throw; a longer run keeps -1
    // and is handled like a number without digits.
    if (!digits.empty() && digits.size() <= 18) n = std::stoll(digits);
    return {number.substr(0, i), n};
}

struct NumberedDoc {
    std::string number;
    bool cancelled = false;
};

// Groups numbers by series and reports the lowest and highest of each with its counts. INV-1 and a
// cancelled INV-3 give from INV-1, to INV-3, total 2, cancelled 1, net 1: the total counts the
// documents passed in, not the span between the ends.
QJsonArray document_series(const std::vector<NumberedDoc>& docs) {
    struct Series {
        std::string from, to;
        long long low = 0, high = 0;
        int total = 0, cancelled = 0;
    };
    std::map<std::string, Series> series;
    for (const NumberedDoc& d : docs) {
        auto [prefix, n] = series_of(d.number);
        // Numbers without trailing digits stand alone, each its own series.
        const std::string key = n < 0 ? d.number : prefix;
        auto [it, added] = series.try_emplace(key);
        Series& s = it->second;
        // The first document must set both ends regardless of its number, because the zeros that
        // low and high start with are not real numbers of the series.
        if (added || n < s.low) {
            s.low = n;
            s.from = d.number;
        }
        if (added || n > s.high) {
            s.high = n;
            s.to = d.number;
        }
        s.total += 1;
        if (d.cancelled) s.cancelled += 1;
    }
    // Pointers into the map stay valid since series is not changed after this point.
    std::vector<const Series*> ordered;
    for (const auto& [key, s] : series) ordered.push_back(&s);
    // Orders series by lowest number, so those holding -1 come first; equal ones keep the map's
    // order by key.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Series* a, const Series* b) { return a->low < b->low; });
    QJsonArray out;
    int num = 1;
    for (const Series* s : ordered) {
        QJsonObject o;
        o["num"] = num++;
        o["from"] = q(s->from);
        o["to"] = q(s->to);
        o["totnum"] = s->total;
        o["cancel"] = s->cancelled;
        o["net_issue"] = s->total - s->cancelled;
        out.append(o);
    }
    return out;
}

}  // namespace

// Fills each section's JSON from the same rounded items as its total, so the two agree. Sections
// without rows are left off the root object, while hsn and doc_issue are always written. It does
// not run the checks; a caller who wants them calls check_gstr1 separately.
Result build_gstr1(const Input& input) {
    const Model m = build_model(input);
    Result result;
    Totals& t = result.totals;
    QJsonObject root;
    root["gstin"] = q(upper_trimmed(input.gstin));
    const std::string end = date_of(input.period.end);
    // A period ending 2025-06-30 gives "062025", so a quarter is named by its last month.
    root["fp"] = end.size() == 10 ? q(end.substr(5, 2) + end.substr(0, 4)) : QString();

    // b2b: by customer GSTIN, invoices in date order.
    std::map<std::string, QJsonArray> b2b;
    std::map<std::string, QJsonArray> b2cl;
    std::map<std::string, QJsonArray> cdnr;
    QJsonArray cdnur;
    Amounts nil_by_kind[2][2];  // [registered][inter]
    double paid_taxable = 0, paid_inter = 0, paid_intra = 0;
    for (const Doc& d : m.invoices) {
        t.invoices += 1;
        const bool paid = upper_trimmed(d.invoice->status) == "PAID";
        for (const Item& item : d.items) {
            if (paid) {
                // Paid sums stay unrounded in rupees here and are rounded once after the loop,
                // unlike the item-rounded paid_outward.
                paid_taxable += item.rate > 0 ? item.unrounded_taxable : 0;
                (d.inter ? paid_inter : paid_intra) += item.unrounded_taxable * item.rate / 100.0;
            }
            if (item.rate > 0) {
                t.outward += item.amounts;
                if (paid) t.paid_outward += item.amounts;
            } else {
                t.nil_rated += item.amounts;
                // The two bools serve as 0 or 1 indexes: a B2B invoice is registered, B2CL and
                // B2CS are not.
                nil_by_kind[d.section == Section::B2B][d.inter] += item.amounts;
            }
        }
        const QJsonArray items = rate_items(d);
        Amounts sum;
        for (const Item& item : d.items)
            if (item.rate > 0) sum += item.amounts;
        // B2CS invoices reach the file only through the model's rows, and invoices with nil-rated
        // items alone only through the nil section. The totals above must be added before this
        // skip, or they would miss both.
        if (d.section == Section::B2CS || items.isEmpty()) continue;
        QJsonObject inv;
        inv["inum"] = document_number(d);
        inv["idt"] = portal_date(d.invoice->date);
        // The value covers nil-rated items too, so it can exceed what the listed rate lines add up
        // to.
        inv["val"] = from_paise(d.value);
        if (d.section == Section::B2B) {
            inv["pos"] = q(d.pos);
            inv["rchrg"] = "N";
            inv["inv_typ"] = "R";
            inv["itms"] = items;
            b2b[d.ctin].append(inv);
            t.b2b += sum;
        } else {
            // A B2CL invoice carries no pos of its own, since invoices are grouped under their
            // place of supply.
            inv["itms"] = items;
            b2cl[d.pos].append(inv);
            t.b2cl += sum;
        }
    }
    for (const Doc& d : m.notes) {
        Amounts sum;
        for (const Item& item : d.items) {
            if (item.rate > 0) sum += item.amounts;
            else t.nil_rated -= item.amounts;
        }
        // Added before the B2CS skip, so this total also holds the notes that were netted into
        // B2CS rows.
        t.credit_notes += sum;
        if (d.section == Section::B2CS) continue;
        const QJsonArray items = rate_items(d);
        if (items.isEmpty()) continue;
        QJsonObject nt;
        nt["ntty"] = "C";
        nt["nt_num"] = document_number(d);
        nt["nt_dt"] = portal_date(d.note->date);
        nt["val"] = from_paise(d.value);
        nt["pos"] = q(d.pos);
        nt["itms"] = items;
        if (d.section == Section::CDNR) {
            nt["rchrg"] = "N";
            nt["inv_typ"] = "R";
            cdnr[d.ctin].append(nt);
            t.cdnr += sum;
        } else {
            nt["typ"] = "B2CL";
            cdnur.append(nt);
            t.cdnur += sum;
        }
    }
    if (!b2b.empty()) {
        QJsonArray a;
        for (const auto& [ctin, invs] : b2b) a.append(QJsonObject{{"ctin", q(ctin)}, {"inv", invs}});
        root["b2b"] = a;
    }
    if (!b2cl.empty()) {
        QJsonArray a;
        for (const auto& [pos, invs] : b2cl) a.append(QJsonObject{{"pos", q(pos)}, {"inv", invs}});
        root["b2cl"] = a;
    }
    t.paid_outward_once.taxable = to_paise(paid_taxable);
    t.paid_outward_once.igst = to_paise(paid_inter);
    t.paid_outward_once.cgst = t.paid_outward_once.sgst = to_paise(paid_intra / 2.0);
    // Rounded on its own, so it can differ from the columns above. An intra-state tax of 10.01
    // halves to 5.005, which rounds to 5.00 in each column, 10.00 together, while the whole stays
    // 10.01.
    t.paid_tax_once = to_paise(paid_inter + paid_intra);
    // The rows are already net of returns, so no credit note is subtracted again here.
    for (const auto& [key, row] : m.b2cs) t.b2cs += row.amounts;
    if (!m.b2cs.empty()) {
        QJsonArray a;
        for (const auto& [key, row] : m.b2cs) {
            const auto& [supply, pos, rate] = key;
            QJsonObject o;
            o["sply_ty"] = q(supply);
            o["pos"] = q(pos);
            o["typ"] = "OE";
            o["rt"] = rate;
            o["txval"] = from_paise(row.amounts.taxable);
            if (supply == "INTER") {
                o["iamt"] = from_paise(row.amounts.igst);
            } else {
                o["camt"] = from_paise(row.amounts.cgst);
                o["samt"] = from_paise(row.amounts.sgst);
            }
            o["csamt"] = from_paise(row.amounts.cess);
            a.append(o);
        }
        root["b2cs"] = a;
    }
    if (!cdnr.empty()) {
        QJsonArray a;
        for (const auto& [ctin, nts] : cdnr) a.append(QJsonObject{{"ctin", q(ctin)}, {"nt", nts}});
        root["cdnr"] = a;
    }
    if (!cdnur.isEmpty()) root["cdnur"] = cdnur;

    if (t.nil_rated.taxable != 0) {
        // Indexed like nil_by_kind, registered first and inter second, so the two layouts must
        // change together.
        static const char* const kinds[2][2] = {{"INTRAB2C", "INTRB2C"}, {"INTRAB2B", "INTRB2B"}};
        QJsonArray inv;
        for (int registered : {1, 0})
            for (int inter : {1, 0}) {
                const Amounts& a = nil_by_kind[registered][inter];
                if (a.taxable == 0) continue;
                inv.append(QJsonObject{{"sply_ty", kinds[registered][inter]},
                                       {"nil_amt", from_paise(a.taxable)},
                                       {"expt_amt", 0},
                                       {"ngsup_amt", 0}});
            }
        root["nil"] = QJsonObject{{"inv", inv}};
    }

    for (const auto* rows : {&m.hsn_b2b, &m.hsn_b2c})
        for (const auto& [key, row] : *rows) t.hsn += row.amounts;
    // The period's first day decides, so a quarter starting 2025-04-01 still gets the single list.
    if (date_of(input.period.start) >= HSN_SPLIT_FROM) {
        root["hsn"] = QJsonObject{{"hsn_b2b", hsn_rows(m.hsn_b2b)}, {"hsn_b2c", hsn_rows(m.hsn_b2c)}};
    } else {
        // Starts from the B2B rows and adds the B2C ones. Where both hold the same HSN, unit and
        // rate, figures and quantities add up and the B2B row's product name stays.
        std::map<HsnKey, HsnRow> all = m.hsn_b2b;
        for (const auto& [key, row] : m.hsn_b2c) {
            auto [it, added] = all.try_emplace(key, row);
            if (added) continue;
            it->second.amounts += row.amounts;
            it->second.quantity += row.quantity;
        }
        root["hsn"] = QJsonObject{{"data", hsn_rows(all)}};
    }

    // Documents issued: every invoice of the period with its number, cancelled ones and the
    // numbers of deleted drafts counted as cancelled; credit notes as their own kind.
    std::vector<NumberedDoc> invoice_docs;
    // Walks the input and not m.invoices, because cancelled invoices and those saved without GST
    // also use up numbers.
    for (const Invoice& inv : input.invoices) {
        if (!model_detail::in_period(input.period, inv.date)) continue;
        const bool cancelled = !counts_as_issued(inv.status);
        // This total counts cancelled invoices only; the dropped numbers below are counted as
        // cancelled in the series alone.
        if (cancelled) t.cancelled += 1;
        invoice_docs.push_back({inv.number, cancelled});
    }
    for (const DroppedNumber& n : input.dropped_numbers)
        if (model_detail::in_period(input.period, n.date)) invoice_docs.push_back({n.number, true});
    std::vector<NumberedDoc> note_docs;
    // The model has already limited its notes to the period, so no date test is needed.
    for (const Doc& d : m.notes) note_docs.push_back({d.note->number, false});
    QJsonArray doc_det;
    if (!invoice_docs.empty())
        doc_det.append(QJsonObject{{"doc_num", 1},
                                   {"doc_typ", "Invoices for outward supply"},
                                   {"docs", document_series(invoice_docs)}});
    if (!note_docs.empty())
        doc_det.append(
            QJsonObject{{"doc_num", 5}, {"doc_typ", "Credit Note"}, {"docs", document_series(note_docs)}});
    root["doc_issue"] = QJsonObject{{"doc_det", doc_det}};

    result.json = QJsonDocument(root);
    return result;
}

}  // namespace utils::gstr
