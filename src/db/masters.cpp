// Businesses, financial years, products and parties, with the product and party caches.
#include "db/masters.h"

#include "db/gst_states.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace db {

namespace {

// Characters trimmed from names, also handed to SQLite's trim(X, Y) so both sides agree.
constexpr const char* kNameBlanks = " \t\n\r\f\v";

// The caches are only touched from the event loop in practice, but init_db clears the
// products cache from the start-up worker; a mutex keeps that well-defined.
struct ProductsCache {
    // Held only around map lookups and changes, never during a query, so a slow read does not
    // block an invalidation.
    std::mutex m;
    // Product lists by business id. An absent key means not cached, while an empty list is a valid
    // cached result for a business without products.
    std::map<std::int64_t, Rows> entries;
};
// Works like ProductsCache, but keyed by the exact party type text, so types that differ in case
// have separate entries.
struct PartiesCache {
    std::mutex m;
    // nullopt is the all-types key.
    std::map<std::optional<std::string>, Rows> entries;
};

// The function-local static is built on first use and C++ makes that initialization thread-safe,
// so a caller on another thread or during start-up gets a finished cache.
ProductsCache& products_cache() {
    static ProductsCache c;
    return c;
}
PartiesCache& parties_cache() {
    static PartiesCache c;
    return c;
}

// Counts calls of invalidate_products_cache, including those that found nothing cached. It is
// atomic because it is read without taking the cache's mutex.
std::atomic<std::uint64_t> products_clears{0};
std::atomic<std::uint64_t> parties_clears{0};

// The order here is the field order of every row from fetch_businesses, and callers read the
// fields by position. Inserting a name in the middle shifts all the fields after it.
constexpr const char* kBusinessColumns =
    "id, name, address, phone, email, website, logo_path, tax_rate, gstin, business_type, pincode, city, "
    "state, description, signature_path, invoice_template, thermal_paper_mm, fy_start_month, fy_start_day, "
    "green_grid_color, owner_name, state_code, invoice_prefix";

// Shared by the cached list and the lookup by name, so both give rows of one layout. The
// description is left out; fetch_product_description reads it for a single product.
constexpr const char* kProductColumns =
    "id, name, sell_price, purchase_price, unit, gst_rate, product_type, barcode, stock_qty, has_expiry, hsn_sac";

// The id must stay first: find_or_insert_party takes field 0 of a found row as the party's id.
constexpr const char* kPartyColumns =
    "id, party_type, name, phone, email, address, gstin, credit_limit, state_code";

// A chosen state code as stored (blank means none); without a choice, the GSTIN's, else the
// state text's.
Value state_code_value(const std::optional<std::string>& chosen, const std::string& gstin,
                       const std::string& state_text) {
    // A choice wins even when it is blank: chosen "  " stores NULL although the GSTIN would give a
    // code. Only nullopt lets the code be derived.
    if (chosen) {
        const std::string t = trim_name(*chosen);
        return t.empty() ? Value() : Value(t);
    }
    // With neither a usable GSTIN nor a known state text the column becomes NULL, which means the
    // state is not known.
    if (auto code = derive_state_code(gstin, state_text)) return Value(*code);
    return Value();
}

// An HSN/SAC code as stored: blanks around it removed, none when empty.
Value hsn_value(const std::optional<std::string>& hsn_sac) {
    // Both nullopt and "  " end as NULL, and " 8471 " is stored as "8471".
    const std::string t = hsn_sac ? trim_name(*hsn_sac) : std::string();
    return t.empty() ? Value() : Value(t);
}

// Builds the 20 values that the INSERT of add_business and kBusinessUpdate both bind by position:
// six texts, the tax rate, ten texts, the two year-start numbers and the state code. A new column
// has to take the same place here and in both statements. The update needs a 21st value, the row
// id, which its callers append.
Params business_values(const std::string& name, const std::string& address, const std::string& phone,
                       const std::string& email, const std::string& website, const std::string& logo_path,
                       double tax_rate, const std::string& gstin, const std::string& business_type,
                       const std::string& pincode, const std::string& city, const std::string& state,
                       const std::string& description, const std::string& signature_path,
                       const std::string& invoice_template, const std::string& thermal_paper_mm,
                       const std::string& owner_name, int fy_start_month, int fy_start_day,
                       const std::optional<std::string>& state_code) {
    // Built element by element: a braced list of 19 variants trips GCC 12's
    // maybe-uninitialized false positive.
    Params p;
    p.reserve(20);
    for (const std::string* t : {&name, &address, &phone, &email, &website, &logo_path}) p.emplace_back(*t);
    p.emplace_back(tax_rate);
    for (const std::string* t : {&gstin, &business_type, &pincode, &city, &state, &description, &signature_path,
                                 &invoice_template, &thermal_paper_mm, &owner_name})
        p.emplace_back(*t);
    p.emplace_back(fy_start_month);
    p.emplace_back(fy_start_day);
    // Goes last, matching state_code at the end of both column lists. It is worked out from the
    // same GSTIN and state text that are stored in this row.
    p.push_back(state_code_value(state_code, gstin, state));
    return p;
}

// Takes the values of business_values followed by the id. The green_grid_color and invoice_prefix
// columns are not in the list, so saving a business's details keeps them; they have their own
// update functions.
constexpr const char* kBusinessUpdate =
    "UPDATE businesses SET name = ?, address = ?, phone = ?, email = ?, website = ?, logo_path = ?, "
    "tax_rate = ?, gstin = ?, business_type = ?, pincode = ?, city = ?, state = ?, description = ?, "
    "signature_path = ?, invoice_template = ?, thermal_paper_mm = ?, owner_name = ?, fy_start_month = ?, "
    "fy_start_day = ?, state_code = ? WHERE id = ?";

// Gives the asked day, or the month's last day when the month is shorter: day 31 of February 2023
// becomes 2023-02-28. The month must already be 1 to 12, because only the day is corrected; both
// callers clamp it first.
Date make_date_clamped(int y, int m, int d) {
    using namespace std::chrono;
    // Building a calendar date from its parts does not check them, so an impossible day is only
    // found by the ok() test that follows.
    Date ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (ymd.ok()) return ymd;
    return Date{year_month_day_last{year{y}, month_day_last{month{static_cast<unsigned>(m)}}}};
}

// Formats the start year in full and the end year as two digits: 2024 and 2025 give "2024-25",
// 1999 and 2000 give "1999-00".
std::string year_label(int start_year, int end_year) {
    char buf[32];
    // The extra + 100 and second % 100 keep the last part within 0 to 99 for a negative year too,
    // since % keeps the sign in C++.
    std::snprintf(buf, sizeof buf, "%d-%02d", start_year, ((end_year % 100) + 100) % 100);
    return buf;
}

}  // namespace

// Returns the text without the kNameBlanks characters at either end; blanks inside a name stay.
// Text made only of blanks gives an empty string, which callers take to mean no name.
std::string trim_name(const std::string& s) {
    auto b = s.find_first_not_of(kNameBlanks);
    if (b == std::string::npos) return {};
    // Cannot be npos here, because the search from the front has already found a character that is
    // not a blank.
    auto e = s.find_last_not_of(kNameBlanks);
    return s.substr(b, e - b + 1);
}

// ---- Businesses -------------------------------------------------------------------------

Rows fetch_businesses() {
    auto c = get_connection();
    return c.query(std::string("SELECT ") + kBusinessColumns + " FROM businesses ORDER BY id");
}

// Keeps to one business: if any row exists, the one with the lowest id is overwritten and its id
// returned, and a row is inserted only into an empty table. Callers must therefore use the
// returned id and not expect a second row.
std::int64_t add_business(Connection& c, const std::string& name, const std::string& address,
                          const std::string& phone, const std::string& email, const std::string& website,
                          const std::string& logo_path, double tax_rate, const std::string& gstin,
                          const std::string& business_type, const std::string& pincode, const std::string& city,
                          const std::string& state, const std::string& description,
                          const std::string& signature_path, const std::string& invoice_template,
                          const std::string& thermal_paper_mm, const std::string& owner_name, int fy_start_month,
                          int fy_start_day, const std::optional<std::string>& state_code) {
    // Covers both the look for an existing row and the write that depends on it, so the choice
    // between update and insert still holds when the write runs.
    Transaction tx(c);
    Params values = business_values(name, address, phone, email, website, logo_path, tax_rate, gstin,
                                    business_type, pincode, city, state, description, signature_path,
                                    invoice_template, thermal_paper_mm, owner_name, fy_start_month, fy_start_day,
                                    state_code);
    std::int64_t id;
    // MIN over an empty table yields one row holding NULL, so a null value means that there is no
    // business yet.
    Value first = c.scalar("SELECT MIN(id) FROM businesses");
    if (!first.is_null()) {
        id = first.to_int();
        // Fills the last placeholder of kBusinessUpdate, its WHERE id = ?, so it has to come after
        // all the column values.
        values.push_back(id);
        c.exec(kBusinessUpdate, values);
    } else {
        c.exec("INSERT INTO businesses (name, address, phone, email, website, logo_path, tax_rate, gstin, "
               "business_type, pincode, city, state, description, signature_path, invoice_template, "
               "thermal_paper_mm, owner_name, fy_start_month, fy_start_day, state_code) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               values);
        id = c.last_insert_id();
    }
    tx.commit();
    return id;
}

std::int64_t add_business(const std::string& name, const std::string& address, const std::string& phone,
                          const std::string& email, const std::string& website, const std::string& logo_path,
                          double tax_rate, const std::string& gstin, const std::string& business_type,
                          const std::string& pincode, const std::string& city, const std::string& state,
                          const std::string& description, const std::string& signature_path,
                          const std::string& invoice_template, const std::string& thermal_paper_mm,
                          const std::string& owner_name, int fy_start_month, int fy_start_day,
                          const std::optional<std::string>& state_code) {
    // Opens the transaction and passes on the id from the overload above. That overload starts its
    // own Transaction as well, so the two are nested on one connection.
    return with_transaction([&](Connection& c) {
        return add_business(c, name, address, phone, email, website, logo_path, tax_rate, gstin, business_type,
                            pincode, city, state, description, signature_path, invoice_template, thermal_paper_mm,
                            owner_name, fy_start_month, fy_start_day, state_code);
    });
}

// Replaces every column of kBusinessUpdate, so the caller must pass the full set and not only what
// changed. A state_code of nullopt does not keep the stored code; it is derived again from the
// GSTIN or state given here. An id without a row changes nothing and raises no error.
void update_business(Connection& c, std::int64_t business_id, const std::string& name, const std::string& address,
                     const std::string& phone, const std::string& email, const std::string& website,
                     const std::string& logo_path, double tax_rate, const std::string& gstin,
                     const std::string& business_type, const std::string& pincode, const std::string& city,
                     const std::string& state, const std::string& description, const std::string& signature_path,
                     const std::string& invoice_template, const std::string& thermal_paper_mm,
                     const std::string& owner_name, int fy_start_month, int fy_start_day,
                     const std::optional<std::string>& state_code) {
    Params values = business_values(name, address, phone, email, website, logo_path, tax_rate, gstin,
                                    business_type, pincode, city, state, description, signature_path,
                                    invoice_template, thermal_paper_mm, owner_name, fy_start_month, fy_start_day,
                                    state_code);
    values.push_back(business_id);
    c.exec(kBusinessUpdate, values);
}

void update_business(std::int64_t business_id, const std::string& name, const std::string& address,
                     const std::string& phone, const std::string& email, const std::string& website,
                     const std::string& logo_path, double tax_rate, const std::string& gstin,
                     const std::string& business_type, const std::string& pincode, const std::string& city,
                     const std::string& state, const std::string& description, const std::string& signature_path,
                     const std::string& invoice_template, const std::string& thermal_paper_mm,
                     const std::string& owner_name, int fy_start_month, int fy_start_day,
                     const std::optional<std::string>& state_code) {
    with_transaction([&](Connection& c) {
        update_business(c, business_id, name, address, phone, email, website, logo_path, tax_rate, gstin,
                        business_type, pincode, city, state, description, signature_path, invoice_template,
                        thermal_paper_mm, owner_name, fy_start_month, fy_start_day, state_code);
    });
}

// Writes this one column, leaving the rest of the business as it is. The template name is stored
// as given, without a check against known templates.
void update_business_invoice_template(Connection& c, std::int64_t business_id, const std::string& invoice_template) {
    c.exec("UPDATE businesses SET invoice_template = ? WHERE id = ?", {invoice_template, business_id});
}
void update_business_invoice_template(std::int64_t business_id, const std::string& invoice_template) {
    with_transaction([&](Connection& c) { update_business_invoice_template(c, business_id, invoice_template); });
}

void update_business_thermal_paper(Connection& c, std::int64_t business_id, const std::string& thermal_paper_mm) {
    c.exec("UPDATE businesses SET thermal_paper_mm = ? WHERE id = ?", {thermal_paper_mm, business_id});
}
void update_business_thermal_paper(std::int64_t business_id, const std::string& thermal_paper_mm) {
    with_transaction([&](Connection& c) { update_business_thermal_paper(c, business_id, thermal_paper_mm); });
}

void update_business_green_grid_color(Connection& c, std::int64_t business_id, const std::string& color) {
    c.exec("UPDATE businesses SET green_grid_color = ? WHERE id = ?", {color, business_id});
}
void update_business_green_grid_color(std::int64_t business_id, const std::string& color) {
    with_transaction([&](Connection& c) { update_business_green_grid_color(c, business_id, color); });
}
// Saves all the invoice settings in one transaction, so a refused prefix leaves none of them
// changed. A prefix of nullopt keeps the stored one, while an empty string is a real value and
// clears it.
void update_business_invoice_settings(std::int64_t business_id, const std::string& invoice_template,
                                      const std::string& thermal_paper_mm, const std::string& color,
                                      const std::optional<std::string>& invoice_prefix) {
    with_transaction([&](Connection& c) {
        // Goes first because it is the one step that validates its input and can throw before
        // anything has been written.
        if (invoice_prefix) update_business_invoice_prefix(c, business_id, *invoice_prefix);
        update_business_invoice_template(c, business_id, invoice_template);
        update_business_thermal_paper(c, business_id, thermal_paper_mm);
        update_business_green_grid_color(c, business_id, color);
    });
}

// Returns the problem as a sentence for the user, or an empty string when the prefix may be used.
// An empty prefix passes. Blanks are refused, even at the ends, so text typed by a user has to be
// trimmed first.
std::string check_invoice_prefix(const std::string& prefix) {
    // size() counts bytes, which equals characters for every prefix that also passes the loop
    // below, since that admits ASCII only.
    if (prefix.size() > INVOICE_PREFIX_MAX)
        return "An invoice prefix has at most " + std::to_string(INVOICE_PREFIX_MAX) + " characters.";
    for (char ch : prefix) {
        // Plain ranges are used and not isalnum, so the answer does not depend on the locale, and
        // bytes of accented letters, negative where char is signed, simply fail.
        const bool ok = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                        ch == '-' || ch == '/';
        if (!ok) return "An invoice prefix holds only letters, digits, \"-\" and \"/\".";
    }
    return {};
}

void update_business_invoice_prefix(Connection& c, std::int64_t business_id, const std::string& prefix) {
    // Trimming comes before the check, so what is checked is exactly what is stored: " INV- "
    // passes and is saved as "INV-".
    const std::string p = trim_name(prefix);
    if (auto problem = check_invoice_prefix(p); !problem.empty()) throw Error(problem);
    c.exec("UPDATE businesses SET invoice_prefix = ? WHERE id = ?", {p, business_id});
}
void update_business_invoice_prefix(std::int64_t business_id, const std::string& prefix) {
    with_transaction([&](Connection& c) { update_business_invoice_prefix(c, business_id, prefix); });
}

// ---- Financial years ----------------------------------------------------------------------

FinancialYear financial_year_for(const Date& date, int start_month, int start_day) {
    // Settings outside the calendar are pulled to the nearest valid value, so month 0 counts as
    // January. make_date_clamped relies on this for the month.
    start_month = std::clamp(start_month, 1, 12);
    start_day = std::clamp(start_day, 1, 31);
    const int y = static_cast<int>(date.year());
    const Date start_this_year = make_date_clamped(y, start_month, start_day);
    // The first day belongs to the new year, hence >= and not >.
    const int start_year = date >= start_this_year ? y : y - 1;
    const Date start = make_date_clamped(start_year, start_month, start_day);
    // The end is taken as the day before the next start, so years join without gap or overlap even
    // when the start day is clamped differently. For a start of 29 February, the year from
    // 2024-02-29 ends on 2025-02-27, because the next one starts on 2025-02-28.
    const Date next = make_date_clamped(start_year + 1, start_month, start_day);
    return {year_label(start_year, start_year + 1), format_date(start), format_date(add_days(next, -1))};
}

// Returns the first day of the quarter holding the date, with quarters counted from the start of
// the financial year and not from January. The year is found as in financial_year_for, with the
// same clamping, so both agree on where it begins.
Date financial_quarter_start(const Date& date, int start_month, int start_day) {
    start_month = std::clamp(start_month, 1, 12);
    start_day = std::clamp(start_day, 1, 31);
    const int y = static_cast<int>(date.year());
    const int start_year = date >= make_date_clamped(y, start_month, start_day) ? y : y - 1;
    // Tries the fourth, third and second quarters, latest first, so the first start that is not
    // after the date is the right one.
    for (int k = 3; k > 0; --k) {
        // A month counted from 0 that may run past December; m / 12 carries into the next year and
        // m % 12 + 1 is the calendar month. With an April start and k = 3, m is 12, giving January
        // of the following year, so 2024-02-10 yields 2024-01-01.
        const int m = start_month - 1 + 3 * k;
        // The day is clamped for each quarter on its own: a year starting on 31 January has its
        // second quarter start on 30 April.
        const Date q = make_date_clamped(start_year + m / 12, m % 12 + 1, start_day);
        if (q <= date) return q;
    }
    // No later quarter has begun, so the date is in the first one, which starts with the year
    // itself.
    return make_date_clamped(start_year, start_month, start_day);
}

FinancialYear financial_year_for(const std::string& date, int start_month, int start_day) {
    auto d = parse_date(date);
    // Text that is not a date is an error here and is not replaced by a default, so no year is
    // worked out from bad input.
    if (!d) throw Error("Invalid date: " + date);
    return financial_year_for(*d, start_month, start_day);
}

// Uses only the calendar years of the two dates: 2024-04-01 to 2025-03-31 gives "2024-25", and a
// range inside one calendar year repeats it, as in "2024-24". Throws when either text is not a
// date.
std::string financial_year_label(const std::string& start_date, const std::string& end_date) {
    auto s = parse_date(start_date);
    auto e = parse_date(end_date);
    if (!s || !e) throw Error("Invalid date range: " + start_date + " to " + end_date);
    return year_label(static_cast<int>(s->year()), static_cast<int>(e->year()));
}

// Newest year first; the id settles the order of years that share a start date, so the list is the
// same on each read.
Rows fetch_financial_years(std::int64_t business_id) {
    auto c = get_connection();
    return c.query(
        "SELECT id, label, start_date, end_date FROM financial_years WHERE business_id = ? "
        "ORDER BY start_date DESC, id DESC",
        {business_id});
}

void add_financial_year(Connection& c, std::int64_t business_id, const std::string& label,
                        const std::string& start_date, const std::string& end_date) {
    // OR IGNORE drops a row that would break a uniqueness rule of the table, so adding a year
    // again is harmless. The caller is not told whether a row was added.
    c.exec("INSERT OR IGNORE INTO financial_years (business_id, label, start_date, end_date) VALUES (?, ?, ?, ?)",
           {business_id, label, start_date, end_date});
}

void add_financial_year(std::int64_t business_id, const std::string& label, const std::string& start_date,
                        const std::string& end_date) {
    with_transaction([&](Connection& c) { add_financial_year(c, business_id, label, start_date, end_date); });
}

// ---- Products and services ------------------------------------------------------------------

namespace {

// Reads straight from the store on the caller's connection and leaves the cache alone;
// fetch_products does the caching.
Rows read_products(Connection& c, std::int64_t business_id) {
    return c.query(std::string("SELECT ") + kProductColumns +
                       " FROM products_services WHERE business_id = ? ORDER BY id",
                   {business_id});
}

}  // namespace

// Serves the list from the cache and falls back to a query, storing what it read. With use_cache
// false it neither looks at the cache nor fills it, so an older cached list stays in place. The
// result is the caller's own copy.
Rows fetch_products(std::int64_t business_id, bool use_cache) {
    auto& cache = products_cache();
    if (use_cache) {
        std::lock_guard lock(cache.m);
        auto it = cache.entries.find(business_id);
        // The copy is made while the lock is held, so a clear on another thread cannot destroy the
        // list halfway through.
        if (it != cache.entries.end()) return it->second;
    }
    Rows rows;
    {
        // The inner block ends the use of the connection before the mutex is taken again, so the
        // two are not held together.
        auto c = get_connection();
        rows = read_products(c, business_id);
    }
    if (use_cache) {
        std::lock_guard lock(cache.m);
        cache.entries[business_id] = rows;
    }
    return rows;
}

// Compares the whole name ignoring case, blanks included, and takes the lowest id when several
// match. It always queries, so it sees the store even when the cached list is older.
std::optional<Row> fetch_product_by_name(std::int64_t business_id, const std::string& name) {
    auto c = get_connection();
    return c.query_one(std::string("SELECT ") + kProductColumns +
                           " FROM products_services WHERE business_id = ? AND lower(name) = lower(?) "
                           "ORDER BY id LIMIT 1",
                       {business_id, name});
}

namespace {

// Refuses what no product may hold apart from a duplicate name: a blank name, a GST rate
// outside 0-100, a negative price. Returns the trimmed name.
std::string check_product_fields(const std::string& name, double purchase_price, double sell_price, double gst_rate) {
    // The checks run in a fixed order and the first failure is the one reported. The trimmed name
    // is returned for the duplicate checks; the name that gets stored is the caller's own text.
    std::string trimmed = trim_name(name);
    if (trimmed.empty()) throw Error("A product or service needs a name.");
    // Written as a negated range so that NaN is refused too: every comparison with NaN is false,
    // and a plain gst_rate < 0 || gst_rate > 100 would let it through. The two price checks below
    // work the same way.
    if (!(gst_rate >= 0 && gst_rate <= 100)) throw Error("GST % must be between 0 and 100.");
    if (!(sell_price >= 0)) throw Error("Price must not be negative.");
    if (!(purchase_price >= 0)) throw Error("Purchase price must not be negative.");
    return trimmed;
}

// Both ways of adding a product report a duplicate through this, with one wording. The separate
// exception type lets a caller tell a taken name from the other refusals, which are plain Errors.
[[noreturn]] void refuse_duplicate(const std::string& trimmed) {
    throw DuplicateProductName("A product or service named \"" + trimmed + "\" already exists.");
}

// Refuses what no product may hold: check_product_fields, and a name the business already has
// for another product (any case, blanks around it ignored).
void check_product(Connection& c, std::int64_t business_id, const std::string& name, double purchase_price,
                   double sell_price, double gst_rate, std::optional<std::int64_t> product_id) {
    const std::string trimmed = check_product_fields(name, purchase_price, sell_price, gst_rate);
    // Stored names are trimmed inside the query because they may carry blanks: a stored " Tea "
    // clashes with a new "TEA". A product being edited is left out by its id, so it can keep its
    // own name; for a new one value_or(0) supplies an id that automatically numbered rows, which
    // start at 1, do not have.
    const auto other = c.query_one(
        "SELECT id FROM products_services WHERE business_id = ? AND lower(trim(name, ?)) = lower(?) AND id <> ? "
        "LIMIT 1",
        {business_id, kNameBlanks, trimmed, product_id.value_or(0)});
    if (other) refuse_duplicate(trimmed);
}

// Inserts without any check, so each caller must have refused bad fields and duplicate names
// first. New products start with a stock of 0.
std::int64_t insert_product(Connection& c, std::int64_t business_id, const std::string& name,
                            const std::string& description, double purchase_price, double sell_price,
                            const std::optional<std::string>& unit, double gst_rate, const std::string& product_type,
                            const std::optional<std::string>& barcode, bool has_expiry,
                            const std::optional<std::string>& hsn_sac) {
    // The selling price is bound twice, for price and for sell_price; update_product does the
    // same, which keeps the two columns equal.
    c.exec("INSERT INTO products_services (business_id, name, description, price, purchase_price, sell_price, "
           "unit, gst_rate, product_type, barcode, has_expiry, stock_qty, hsn_sac) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
           {business_id, name, description, sell_price, purchase_price, sell_price, unit, gst_rate, product_type,
            barcode, has_expiry ? 1 : 0, hsn_value(hsn_sac)});
    // Must be read before any other insert on this connection, as that would replace the value.
    auto id = c.last_insert_id();
    // The clear waits for the commit: done now, another reader could refill the cache with the
    // list as it was before this insert, and a rollback would have cleared it for nothing.
    invalidate_products_cache_on_commit(c, business_id);
    return id;
}

}  // namespace

// Checks with one query per product. For many products in one transaction, the overload taking
// ProductNames looks names up in memory. Run inside a transaction, the name check and the insert
// see the same state.
std::int64_t add_product(Connection& c, std::int64_t business_id, const std::string& name,
                         const std::string& description, double purchase_price, double sell_price,
                         const std::optional<std::string>& unit, double gst_rate, const std::string& product_type,
                         const std::optional<std::string>& barcode, bool has_expiry,
                         const std::optional<std::string>& hsn_sac) {
    check_product(c, business_id, name, purchase_price, sell_price, gst_rate, std::nullopt);
    return insert_product(c, business_id, name, description, purchase_price, sell_price, unit, gst_rate,
                          product_type, barcode, has_expiry, hsn_sac);
}

// The keys are what the check's query compares, computed by SQLite itself: lower(trim(name))
// of the stored names and lower() of the trimmed new name.
ProductNames::ProductNames(Connection& c, std::int64_t business_id) : business_id_(business_id) {
    // The keys are a snapshot of the stored names. Outside a transaction other writers could add
    // names after the read, and the set would no longer show every name that is taken.
    if (!c.in_transaction()) throw Error("Product names are read inside the transaction that adds the products.");
    for (const Row& r :
         c.query("SELECT lower(trim(name, ?)) FROM products_services WHERE business_id = ?", {kNameBlanks, business_id}))
        if (!r[0].is_null()) keys_.insert(r[0].to_text());
}

// Same rules and result as the overload above, but duplicates are looked up in the set held by
// names, which also supplies the business. Pass the connection and transaction that names was
// built with.
std::int64_t add_product(Connection& c, ProductNames& names, const std::string& name, const std::string& description,
                         double purchase_price, double sell_price, const std::optional<std::string>& unit,
                         double gst_rate, const std::string& product_type, const std::optional<std::string>& barcode,
                         bool has_expiry, const std::optional<std::string>& hsn_sac) {
    const std::string trimmed = check_product_fields(name, purchase_price, sell_price, gst_rate);
    // SQLite does the lower-casing, not C++, so the key is folded by the same rules as the stored
    // keys it is compared with.
    std::string key = c.scalar("SELECT lower(?)", {trimmed}).to_text();
    // Finds names stored earlier as well as those added through the same ProductNames: adding
    // "Tea" and then " tea " in one batch refuses the second.
    if (names.keys_.count(key)) refuse_duplicate(trimmed);
    const auto id = insert_product(c, names.business_id_, name, description, purchase_price, sell_price, unit,
                                   gst_rate, product_type, barcode, has_expiry, hsn_sac);
    // Recorded only after the insert succeeded, so a product that failed to go in does not block
    // its name for a later try.
    names.keys_.insert(std::move(key));
    return id;
}

// A refusal throws before the commit is reached, so nothing of the product is kept.
std::int64_t add_product(std::int64_t business_id, const std::string& name, const std::string& description,
                         double purchase_price, double sell_price, const std::optional<std::string>& unit,
                         double gst_rate, const std::string& product_type, const std::optional<std::string>& barcode,
                         bool has_expiry, const std::optional<std::string>& hsn_sac) {
    auto c = get_connection();
    Transaction tx(c);
    auto id = add_product(c, business_id, name, description, purchase_price, sell_price, unit, gst_rate,
                          product_type, barcode, has_expiry, hsn_sac);
    tx.commit();
    return id;
}

// Replaces all editable fields, so the caller passes the full set. The stock quantity and the
// business are not among them and stay as stored.
void update_product(Connection& c, std::int64_t product_id, const std::string& name, const std::string& description,
                    double purchase_price, double sell_price, const std::optional<std::string>& unit,
                    double gst_rate, const std::string& product_type, const std::optional<std::string>& barcode,
                    bool has_expiry, const std::optional<std::string>& hsn_sac) {
    // The caller gives only the product id, but names are unique within a business, so the
    // business is looked up first. For an id without a row the checks are skipped and the UPDATE
    // below matches nothing.
    const auto business = c.query_one("SELECT business_id FROM products_services WHERE id = ?", {product_id});
    if (business)
        check_product(c, (*business)[0].to_int(), name, purchase_price, sell_price, gst_rate, product_id);
    c.exec("UPDATE products_services SET name = ?, description = ?, price = ?, purchase_price = ?, "
           "sell_price = ?, unit = ?, gst_rate = ?, product_type = ?, barcode = ?, has_expiry = ?, hsn_sac = ? "
           "WHERE id = ?",
           {name, description, sell_price, purchase_price, sell_price, unit, gst_rate, product_type, barcode,
            has_expiry ? 1 : 0, hsn_value(hsn_sac), product_id});
    // Called without a business id, so the cached lists of all businesses go, and the next
    // fetch_products for each reads again.
    invalidate_products_cache_on_commit(c);
}

void update_product(std::int64_t product_id, const std::string& name, const std::string& description,
                    double purchase_price, double sell_price, const std::optional<std::string>& unit,
                    double gst_rate, const std::string& product_type, const std::optional<std::string>& barcode,
                    bool has_expiry, const std::optional<std::string>& hsn_sac) {
    auto c = get_connection();
    Transaction tx(c);
    update_product(c, product_id, name, description, purchase_price, sell_price, unit, gst_rate, product_type,
                   barcode, has_expiry, hsn_sac);
    tx.commit();
}

// Deletes without asking is_product_used; a caller that wants to keep products found on invoices
// has to ask first. An id without a row is not an error, and the cache is cleared on commit all
// the same.
void delete_product(Connection& c, std::int64_t product_id) {
    c.exec("DELETE FROM products_services WHERE id = ?", {product_id});
    invalidate_products_cache_on_commit(c);
}

void delete_product(std::int64_t product_id) {
    auto c = get_connection();
    Transaction tx(c);
    delete_product(c, product_id);
    tx.commit();
}

// Looks only at invoice lines, so a product that appears only on purchases counts as not used.
// LIMIT 1 stops at the first line found.
bool is_product_used(std::int64_t product_id) {
    auto c = get_connection();
    return c.query_one("SELECT 1 FROM invoice_items WHERE product_service_id = ? LIMIT 1", {product_id})
        .has_value();
}

// Reads the one text that the product lists leave out, straight from the store each time. A NULL
// description comes back as none.
std::optional<std::string> fetch_product_description(std::int64_t product_id) {
    auto c = get_connection();
    return c.scalar("SELECT description FROM products_services WHERE id = ?", {product_id}).opt_text();
}

// Takes effect at once, whether or not a transaction is open. Code that changes products inside a
// transaction should use invalidate_products_cache_on_commit. Without an id every business's list
// is dropped.
void invalidate_products_cache(std::optional<std::int64_t> business_id) {
    auto& cache = products_cache();
    std::lock_guard lock(cache.m);
    if (business_id) cache.entries.erase(*business_id);
    else cache.entries.clear();
    // Relaxed order is enough because the number only says how many clears there were; the mutex
    // is what protects the lists.
    products_clears.fetch_add(1, std::memory_order_relaxed);
}

void invalidate_products_cache_on_commit(Connection& c, std::optional<std::int64_t> business_id) {
    // The name carries the business id, so clears for businesses 3 and 7 are registered under
    // different names, and a clear of everything under a third.
    c.on_commit(business_id ? "products cache " + std::to_string(*business_id) : "products cache",
                [business_id] { invalidate_products_cache(business_id); });
}

// Lets a caller notice that lists may have changed by comparing two readings; the value itself
// does not say which business was cleared.
std::uint64_t products_cache_clear_count() { return products_clears.load(std::memory_order_relaxed); }

// ---- Parties ----------------------------------------------------------------------------------

namespace {

// Expects a name that is already trimmed, as its callers do. When several parties share a name the
// lowest id wins, which is also the one that sync_parties_from_transactions keeps when it merges
// duplicates.
std::optional<Row> find_party(Connection& c, const std::string& party_type, const std::string& trimmed) {
    return c.query_one(std::string("SELECT ") + kPartyColumns +
                           " FROM parties WHERE party_type = ? AND lower(name) = lower(?) ORDER BY id LIMIT 1",
                       {party_type, trimmed});
}

}  // namespace

namespace {

// The party's id and whether it was inserted now.
std::optional<std::pair<std::int64_t, bool>> find_or_insert_party(Connection& c, const std::string& party_type,
                                                                   const std::string& name, const std::string& phone,
                                                                   const std::string& email,
                                                                   const std::string& address,
                                                                   const std::string& gstin, double credit_limit,
                                                                   const std::optional<std::string>& state_code) {
    const std::string trimmed = trim_name(name);
    // A blank name means no party at all, not an error, and is settled before the credit limit is
    // looked at.
    if (trimmed.empty()) return std::nullopt;
    // The negated form refuses NaN along with negative limits.
    if (!(credit_limit >= 0)) throw Error("Credit limit must not be negative.");
    // An existing party is returned untouched: the phone, address, GSTIN and limit passed in are
    // used only for a new one and do not update what is stored.
    if (auto row = find_party(c, party_type, trimmed)) return std::make_pair((*row)[0].to_int(), false);
    c.exec("INSERT INTO parties (party_type, name, phone, email, address, gstin, credit_limit, state_code) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           {party_type, trimmed, phone, email, address, gstin, credit_limit, state_code_value(state_code, gstin, "")});
    const auto id = c.last_insert_id();
    // Only a real insert gets here, so finding an existing party leaves the cached lists alone.
    invalidate_parties_cache_on_commit(c, party_type);
    return std::make_pair(id, true);
}

}  // namespace

// Runs in the caller's transaction, so a party created for a document disappears with it on
// rollback. None means that the name was blank.
std::optional<std::int64_t> get_or_create_party(Connection& c, const std::string& party_type,
                                                const std::string& name, const std::string& phone,
                                                const std::string& email, const std::string& address,
                                                const std::string& gstin, double credit_limit,
                                                const std::optional<std::string>& state_code) {
    auto r = find_or_insert_party(c, party_type, name, phone, email, address, gstin, credit_limit, state_code);
    if (!r) return std::nullopt;
    return r->first;
}

std::optional<std::int64_t> get_or_create_party(const std::string& party_type, const std::string& name,
                                                const std::string& phone, const std::string& email,
                                                const std::string& address, const std::string& gstin,
                                                double credit_limit, const std::optional<std::string>& state_code) {
    // Settles a blank name before a connection and transaction are opened for it; the helper would
    // give the same answer.
    if (trim_name(name).empty()) return std::nullopt;
    auto c = get_connection();
    Transaction tx(c);
    auto r = find_or_insert_party(c, party_type, name, phone, email, address, gstin, credit_limit, state_code);
    // Commits in either case; when the party already existed there is nothing to write and no
    // cache clear was registered.
    tx.commit();
    if (!r) return std::nullopt;
    return r->first;
}

// Follows the same steps as fetch_products, with one cached list per type and one for all types
// under nullopt. The lists overlap, which is why a change to one type must clear two of them.
Rows fetch_parties(const std::optional<std::string>& party_type, bool use_cache) {
    auto& cache = parties_cache();
    if (use_cache) {
        std::lock_guard lock(cache.m);
        auto it = cache.entries.find(party_type);
        if (it != cache.entries.end()) return it->second;
    }
    Rows rows;
    {
        auto c = get_connection();
        // BINARY collation on UTF-8 text is character-code order (capitals before small letters).
        if (party_type)
            rows = c.query(std::string("SELECT ") + kPartyColumns +
                               " FROM parties WHERE party_type = ? ORDER BY name, id",
                           {*party_type});
        else
            rows = c.query(std::string("SELECT ") + kPartyColumns + " FROM parties ORDER BY name, id");
    }
    if (use_cache) {
        std::lock_guard lock(cache.m);
        // Stored under the type asked for, even when the list is empty, so a type without parties
        // is not queried again until it is cleared.
        cache.entries[party_type] = rows;
    }
    return rows;
}

std::optional<Row> fetch_party_by_name(const std::string& party_type, const std::string& name) {
    const std::string trimmed = trim_name(name);
    // A blank name matches no party, so no query is made for it.
    if (trimmed.empty()) return std::nullopt;
    auto c = get_connection();
    return find_party(c, party_type, trimmed);
}

// Replaces every field, so the caller passes the full set. A state_code of nullopt has the code
// derived again from the GSTIN, replacing the stored one.
void update_party(Connection& c, std::int64_t party_id, const std::string& party_type, const std::string& name,
                  const std::string& phone, const std::string& email, const std::string& address,
                  const std::string& gstin, double credit_limit, const std::optional<std::string>& state_code) {
    if (!(credit_limit >= 0)) throw Error("Credit limit must not be negative.");
    // A party moved to another type must also leave its old type's cached list.
    const Value old_type = c.scalar("SELECT party_type FROM parties WHERE id = ?", {party_id});
    // A missing party gives no text and is skipped. When a CUSTOMER becomes a VENDOR, both types'
    // lists and the all-types list are cleared on commit.
    if (old_type.is_text() && old_type.to_text() != party_type)
        invalidate_parties_cache_on_commit(c, old_type.to_text());
    c.exec("UPDATE parties SET party_type = ?, name = ?, phone = ?, email = ?, address = ?, gstin = ?, "
           "credit_limit = ?, state_code = ? WHERE id = ?",
           {party_type, name, phone, email, address, gstin, credit_limit, state_code_value(state_code, gstin, ""),
            party_id});
    // Clears the list of the new type, which may hold changed fields of this party even when its
    // type stayed the same.
    invalidate_parties_cache_on_commit(c, party_type);
}

void update_party(std::int64_t party_id, const std::string& party_type, const std::string& name,
                  const std::string& phone, const std::string& email, const std::string& address,
                  const std::string& gstin, double credit_limit, const std::optional<std::string>& state_code) {
    auto c = get_connection();
    Transaction tx(c);
    update_party(c, party_id, party_type, name, phone, email, address, gstin, credit_limit, state_code);
    tx.commit();
}

// The party's type is not looked up, so every cached list is cleared. Documents are not changed by
// this statement; one left with an id that no party has counts as unlinked in
// sync_parties_from_transactions and is linked again by name.
void delete_party(Connection& c, std::int64_t party_id) {
    c.exec("DELETE FROM parties WHERE id = ?", {party_id});
    invalidate_parties_cache_on_commit(c);
}

void delete_party(std::int64_t party_id) {
    auto c = get_connection();
    Transaction tx(c);
    delete_party(c, party_id);
    tx.commit();
}

void sync_parties_from_transactions(Connection& c) {
    // All steps share one transaction, so no reader sees parties inserted but not yet merged, or
    // documents pointing at a party about to be deleted.
    Transaction tx(c);
    // Bound as ?1, which each statement uses several times, so all its trims strip the same
    // characters.
    const Value blanks(kNameBlanks);
    // The documents have no index on their names, so every comparison goes through scratch
    // tables on this connection instead of a scan per row: _sync_docs holds the documents
    // whose party is not linked (none, or one that no longer exists; found through the
    // documents' party index, so a shop whose documents are all linked reads no document
    // row), _sync_names each (type, lower-cased name) with its lowest party id, and
    // _sync_merge each duplicate party with the id it merges into. A linked document already
    // has its party, even when that party has been renamed since.
    c.exec_script(
        "DROP TABLE IF EXISTS temp._sync_docs; DROP TABLE IF EXISTS temp._sync_names; "
        "DROP TABLE IF EXISTS temp._sync_merge; "
        "CREATE TEMP TABLE _sync_docs (kind INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (kind, id)) "
        "WITHOUT ROWID; "
        "CREATE TEMP TABLE _sync_names (party_type TEXT NOT NULL, lname TEXT NOT NULL, id INTEGER NOT NULL, "
        "PRIMARY KEY (party_type, lname)) WITHOUT ROWID; "
        "CREATE TEMP TABLE _sync_merge (other INTEGER PRIMARY KEY, keep INTEGER NOT NULL)");
    // Rebuilds the whole name table from the parties. MIN(id) makes the oldest id the one that
    // documents link to and duplicates merge into, so it must run again after parties are added.
    const auto load_names = [&c] {
        c.exec("DELETE FROM temp._sync_names");
        c.exec("INSERT INTO temp._sync_names (party_type, lname, id) "
               "SELECT party_type, lower(name), MIN(id) FROM parties GROUP BY party_type, lower(name)");
    };
    // One set of statements per kind of document: kind 0 for invoices with CUSTOMER parties, kind
    // 1 for purchases with VENDOR parties. The kind is part of the key of _sync_docs because an
    // invoice and a purchase can have the same id.
    struct Source {
        const char* collect_unlinked;  // as the parties are just before this source's inserts
        // Tests names against _sync_names, which does not change during the inserts. Unlinked
        // invoices "Tea Stall" and " tea stall " therefore each insert a party, say 5 and 6; both
        // link to 5, and the merge removes 6.
        const char* insert_missing;
        // Needs _sync_names to include the new parties. Documents whose name is blank are passed
        // over and keep the party_id they had.
        const char* link;
    };
    // Documents' names are trimmed with the same characters as trim_name.
    const Source sources[] = {
        {"INSERT INTO temp._sync_docs (kind, id) SELECT 0, i.id FROM invoices i "
         "LEFT JOIN parties q ON q.id = i.party_id WHERE q.id IS NULL",
         "INSERT INTO parties (party_type, name, phone, email, address, gstin, credit_limit) "
         "SELECT 'CUSTOMER', trim(i.customer_name, ?1), NULL, NULL, NULL, NULL, 0 FROM temp._sync_docs s "
         "JOIN invoices i ON i.id = s.id WHERE s.kind = 0 "
         "AND trim(i.customer_name, ?1) <> '' AND NOT EXISTS (SELECT 1 FROM temp._sync_names n "
         "WHERE n.party_type = 'CUSTOMER' AND n.lname = lower(trim(i.customer_name, ?1))) ORDER BY i.id",
         // Still unlinked after the inserts (which may have made a dangling id exist).
         "UPDATE invoices SET party_id = (SELECT n.id FROM temp._sync_names n WHERE n.party_type = 'CUSTOMER' "
         "AND n.lname = lower(trim(invoices.customer_name, ?1))) "
         "WHERE id IN (SELECT id FROM temp._sync_docs WHERE kind = 0) AND trim(customer_name, ?1) <> '' "
         "AND (party_id IS NULL OR NOT EXISTS (SELECT 1 FROM parties q WHERE q.id = invoices.party_id))"},
        {"INSERT INTO temp._sync_docs (kind, id) SELECT 1, d.id FROM purchases d "
         "LEFT JOIN parties q ON q.id = d.party_id WHERE q.id IS NULL",
         "INSERT INTO parties (party_type, name, phone, email, address, gstin, credit_limit) "
         "SELECT 'VENDOR', trim(d.vendor_name, ?1), NULL, NULL, NULL, NULL, 0 FROM temp._sync_docs s "
         "JOIN purchases d ON d.id = s.id WHERE s.kind = 1 "
         "AND trim(d.vendor_name, ?1) <> '' AND NOT EXISTS (SELECT 1 FROM temp._sync_names n "
         "WHERE n.party_type = 'VENDOR' AND n.lname = lower(trim(d.vendor_name, ?1))) ORDER BY d.id",
         "UPDATE purchases SET party_id = (SELECT n.id FROM temp._sync_names n WHERE n.party_type = 'VENDOR' "
         "AND n.lname = lower(trim(purchases.vendor_name, ?1))) "
         "WHERE id IN (SELECT id FROM temp._sync_docs WHERE kind = 1) AND trim(vendor_name, ?1) <> '' "
         "AND (party_id IS NULL OR NOT EXISTS (SELECT 1 FROM parties q WHERE q.id = purchases.party_id))"},
    };
    // Steps 1-2: one new party per document (in document order, so the ids are those of one
    // insert per document) whose name no party matched before the inserts; duplicates merge below.
    load_names();
    // Counts new parties of both types, to decide whether the name table must be rebuilt.
    int inserted = 0;
    for (const auto& s : sources) {
        // Has to run before insert_missing, which reads its documents from _sync_docs.
        c.exec(s.collect_unlinked);
        inserted += c.exec(s.insert_missing, {blanks});
    }
    // Steps 3-4: link unlinked or dangling documents to the lowest matching id.
    if (inserted > 0) load_names();
    // A loop of its own, because the name table can only be rebuilt once both sources have
    // inserted their parties.
    for (const auto& s : sources) c.exec(s.link, {blanks});
    // Step 5: merge each group of same-type, same-lower-name parties into its lowest id. Groups
    // are disjoint, so repointing every group's documents at once equals doing it group by group.
    const int duplicates = c.exec(
        "INSERT INTO temp._sync_merge (other, keep) SELECT p.id, n.id FROM parties p "
        "JOIN temp._sync_names n ON n.party_type = p.party_type AND n.lname = lower(p.name) WHERE p.id <> n.id");
    // Without duplicates no document needs repointing, and both updates and the delete are
    // skipped.
    if (duplicates > 0) {
        for (const char* table : {"invoices", "purchases"})
            c.exec(std::string("UPDATE ") + table +
                   " SET party_id = (SELECT m.keep FROM temp._sync_merge m WHERE m.other = " + table +
                   ".party_id) WHERE party_id IN (SELECT other FROM temp._sync_merge)");
        // Comes after both updates, so that no document still names a party when it is removed.
        c.exec("DELETE FROM parties WHERE id IN (SELECT other FROM temp._sync_merge)");
    }
    // Temporary tables live as long as the connection, so they are removed here. The DROP IF
    // EXISTS at the start covers a connection on which they were left behind.
    c.exec_script("DROP TABLE temp._sync_docs; DROP TABLE temp._sync_names; DROP TABLE temp._sync_merge");
    // Inserts and merges can touch both types, so all party lists are cleared, even when this run
    // changed nothing.
    invalidate_parties_cache_on_commit(c);
    tx.commit();
}

// Opens the connection and an outer transaction; the overload's own transaction then runs inside
// it.
void sync_parties_from_transactions() {
    auto c = get_connection();
    Transaction tx(c);
    sync_parties_from_transactions(c);
    tx.commit();
}

void invalidate_parties_cache(const std::optional<std::string>& party_type) {
    auto& cache = parties_cache();
    std::lock_guard lock(cache.m);
    if (party_type) {
        // Erasing a type that is not cached does nothing, so no lookup is needed first.
        cache.entries.erase(party_type);
        // The all-types list holds that type's rows too.
        cache.entries.erase(std::nullopt);
    } else {
        cache.entries.clear();
    }
    // Goes up once per call, also when two lists were dropped or none was cached.
    parties_clears.fetch_add(1, std::memory_order_relaxed);
}

// Use this from code that changes parties in a transaction, so that the lists are dropped only
// once the change is committed. The type is copied into the callback, since the caller's string
// may be gone when it runs.
void invalidate_parties_cache_on_commit(Connection& c, const std::optional<std::string>& party_type) {
    c.on_commit(party_type ? "parties cache " + *party_type : "parties cache",
                [party_type] { invalidate_parties_cache(party_type); });
}

// Covers clears of every type; compare two readings to learn whether any party list was dropped in
// between.
std::uint64_t parties_cache_clear_count() { return parties_clears.load(std::memory_order_relaxed); }

}  // namespace db
