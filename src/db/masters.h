// Master data: businesses, financial years, products and services, parties; the product
// and party caches; the financial-year rule; linking document names to parties.
//
// Rows are read by the named positions declared beside each fetch (business_col,
// financial_year_col, product_col, party_col).
//
// Names are matched through SQLite's lower(), which folds A-Z only; party names looked up
// are trimmed first, product names are used as given (the duplicate check of add_product and
// update_product ignores surrounding blanks). A negative credit limit is refused.
//
// The internal forms (Connection& first) drop the cache entries they affect once their
// transaction commits (Connection::on_commit), so a list read in between from another
// connection is never kept, and a rolled-back save leaves the caches alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "db/connection.h"
#include "db/dates.h"

namespace db {

// ---- Businesses -------------------------------------------------------------------------

// Business rows (23 values), in id order. STATE_CODE is the two-digit GST state code (NULL
// when unknown); INVOICE_PREFIX starts the business's invoice numbers (see db/invoices.h).
namespace business_col {
inline constexpr std::size_t ID = 0, NAME = 1, ADDRESS = 2, PHONE = 3, EMAIL = 4, WEBSITE = 5, LOGO_PATH = 6,
                             TAX_RATE = 7, GSTIN = 8, BUSINESS_TYPE = 9, PINCODE = 10, CITY = 11, STATE = 12,
                             DESCRIPTION = 13, SIGNATURE_PATH = 14, INVOICE_TEMPLATE = 15, THERMAL_PAPER_MM = 16,
                             FY_START_MONTH = 17, FY_START_DAY = 18, GREEN_GRID_COLOR = 19, OWNER_NAME = 20,
                             STATE_CODE = 21, INVOICE_PREFIX = 22, COUNT = 23;
}
Rows fetch_businesses();

// Updates the business with the lowest id when one exists (returning its id), otherwise
// inserts. green_grid_color and invoice_prefix are left as they are. state_code is stored as
// given (blank: none); without it, it is the GSTIN's first two digits when they are a state
// code, else the code of the state text (db/gst_states.h), else none.
std::int64_t add_business(const std::string& name, const std::string& address, const std::string& phone,
                          const std::string& email, const std::string& website, const std::string& logo_path,
                          double tax_rate, const std::string& gstin, const std::string& business_type,
                          const std::string& pincode, const std::string& city, const std::string& state,
                          const std::string& description, const std::string& signature_path,
                          const std::string& invoice_template, const std::string& thermal_paper_mm,
                          const std::string& owner_name = "", int fy_start_month = 4, int fy_start_day = 1,
                          const std::optional<std::string>& state_code = std::nullopt);
std::int64_t add_business(Connection& c, const std::string& name, const std::string& address,
                          const std::string& phone, const std::string& email, const std::string& website,
                          const std::string& logo_path, double tax_rate, const std::string& gstin,
                          const std::string& business_type, const std::string& pincode, const std::string& city,
                          const std::string& state, const std::string& description,
                          const std::string& signature_path, const std::string& invoice_template,
                          const std::string& thermal_paper_mm, const std::string& owner_name = "",
                          int fy_start_month = 4, int fy_start_day = 1,
                          const std::optional<std::string>& state_code = std::nullopt);

// Overwrites the business's 20 values (everything but id, green_grid_color and invoice_prefix);
// state_code as add_business stores it.
void update_business(std::int64_t business_id, const std::string& name, const std::string& address,
                     const std::string& phone, const std::string& email, const std::string& website,
                     const std::string& logo_path, double tax_rate, const std::string& gstin,
                     const std::string& business_type, const std::string& pincode, const std::string& city,
                     const std::string& state, const std::string& description, const std::string& signature_path,
                     const std::string& invoice_template, const std::string& thermal_paper_mm,
                     const std::string& owner_name = "", int fy_start_month = 4, int fy_start_day = 1,
                     const std::optional<std::string>& state_code = std::nullopt);
void update_business(Connection& c, std::int64_t business_id, const std::string& name, const std::string& address,
                     const std::string& phone, const std::string& email, const std::string& website,
                     const std::string& logo_path, double tax_rate, const std::string& gstin,
                     const std::string& business_type, const std::string& pincode, const std::string& city,
                     const std::string& state, const std::string& description, const std::string& signature_path,
                     const std::string& invoice_template, const std::string& thermal_paper_mm,
                     const std::string& owner_name = "", int fy_start_month = 4, int fy_start_day = 1,
                     const std::optional<std::string>& state_code = std::nullopt);

void update_business_invoice_template(std::int64_t business_id, const std::string& invoice_template);
void update_business_invoice_template(Connection& c, std::int64_t business_id, const std::string& invoice_template);
void update_business_thermal_paper(std::int64_t business_id, const std::string& thermal_paper_mm);
void update_business_thermal_paper(Connection& c, std::int64_t business_id, const std::string& thermal_paper_mm);
void update_business_green_grid_color(std::int64_t business_id, const std::string& color);
void update_business_green_grid_color(Connection& c, std::int64_t business_id, const std::string& color);
// The invoice settings of a business together, in one transaction: template, thermal paper,
// green-grid colour and, when given, the invoice prefix (refused as update_business_invoice_prefix
// refuses it, with nothing written).
void update_business_invoice_settings(std::int64_t business_id, const std::string& invoice_template,
                                      const std::string& thermal_paper_mm, const std::string& color,
                                      const std::optional<std::string>& invoice_prefix = std::nullopt);

// Invoice prefix: at most INVOICE_PREFIX_MAX letters, digits, "-" and "/" (empty allowed), so
// that "<prefix>/<yy-yy>/<nnnn>" stays within the 16 characters a GST invoice number may have.
inline constexpr std::size_t INVOICE_PREFIX_MAX = 5;
// Empty for a valid prefix, else what is wrong.
std::string check_invoice_prefix(const std::string& prefix);
// Stores the prefix (blanks around it removed); throws db::Error for one check_invoice_prefix refuses.
void update_business_invoice_prefix(std::int64_t business_id, const std::string& prefix);
void update_business_invoice_prefix(Connection& c, std::int64_t business_id, const std::string& prefix);

// ---- Financial years ----------------------------------------------------------------------

// The financial year that contains a date, for a year starting on start_day of start_month.
struct FinancialYear {
    std::string label;       // e.g. "2025-26"
    std::string start_date;  // YYYY-MM-DD
    std::string end_date;    // YYYY-MM-DD, the day before the next year's start
};

// The one financial-year rule: the year containing `date` starts in the date's own year when
// (month, day) is on or after (start_month, start_day), else in the year before; it ends the
// day before the next start; its label is the start year, "-", and the next year's last two
// digits. A start day past the end of its month means that month's last day.
FinancialYear financial_year_for(const Date& date, int start_month = 4, int start_day = 1);
// Same for a "YYYY-MM-DD" text; throws db::Error when the text is not a valid date.
FinancialYear financial_year_for(const std::string& date, int start_month = 4, int start_day = 1);
// The start of the financial-year quarter that contains `date`: of the year's start and the
// same day 3, 6 and 9 months after it, the latest that is not after the date. The start day
// is taken in each quarter's own month, so a day past that month's end means its last day.
Date financial_quarter_start(const Date& date, int start_month = 4, int start_day = 1);
// Label of a year given by its two dates: start year, "-", end year's last two digits.
std::string financial_year_label(const std::string& start_date, const std::string& end_date);

// That business's rows, newest start date first.
namespace financial_year_col {
inline constexpr std::size_t ID = 0, LABEL = 1, START_DATE = 2, END_DATE = 3, COUNT = 4;
}
Rows fetch_financial_years(std::int64_t business_id);
// Inserts the year; an existing (business, label) pair is left unchanged without error.
void add_financial_year(std::int64_t business_id, const std::string& label, const std::string& start_date,
                        const std::string& end_date);
void add_financial_year(Connection& c, std::int64_t business_id, const std::string& label,
                        const std::string& start_date, const std::string& end_date);

// ---- Products and services ------------------------------------------------------------------

// Product rows (11 values; the description is left out). HSN_SAC is NULL when none is set.
namespace product_col {
inline constexpr std::size_t ID = 0, NAME = 1, SELL_PRICE = 2, PURCHASE_PRICE = 3, UNIT = 4, GST_RATE = 5,
                             PRODUCT_TYPE = 6, BARCODE = 7, STOCK_QTY = 8, HAS_EXPIRY = 9, HSN_SAC = 10, COUNT = 11;
}
// The business's product rows in id order. With use_cache a cached list is returned when
// present, otherwise the rows are read and cached; without it the cache is left alone.
Rows fetch_products(std::int64_t business_id, bool use_cache = true);
// First product of the business whose name matches case-insensitively (A-Z folded). Never cached.
std::optional<Row> fetch_product_by_name(std::int64_t business_id, const std::string& name);

// Thrown by add_product and update_product for a name the business already has.
class DuplicateProductName : public Error {
public:
    using Error::Error;
};

// Inserts a product (price = sell_price, stock 0) and returns its id; drops the business's
// cache entry. Names are unique per business regardless of case and surrounding blanks: a
// name another product of the business has throws DuplicateProductName; a blank name, a GST
// rate outside 0-100 or a negative price throws db::Error. Nothing is written then. hsn_sac is
// stored trimmed, none when empty (the pages check it with utils::check_hsn_sac).
std::int64_t add_product(std::int64_t business_id, const std::string& name, const std::string& description,
                         double purchase_price = 0, double sell_price = 0,
                         const std::optional<std::string>& unit = std::nullopt, double gst_rate = 0,
                         const std::string& product_type = "PRODUCT",
                         const std::optional<std::string>& barcode = std::nullopt, bool has_expiry = true,
                         const std::optional<std::string>& hsn_sac = std::nullopt);
std::int64_t add_product(Connection& c, std::int64_t business_id, const std::string& name,
                         const std::string& description, double purchase_price = 0, double sell_price = 0,
                         const std::optional<std::string>& unit = std::nullopt, double gst_rate = 0,
                         const std::string& product_type = "PRODUCT",
                         const std::optional<std::string>& barcode = std::nullopt, bool has_expiry = true,
                         const std::optional<std::string>& hsn_sac = std::nullopt);
// The duplicate-name check of add_product for many products added in one transaction (an
// import): the business's names are read once, compared as add_product compares them, and
// every product added through it is remembered, so each addition costs no scan of the
// business's products. Made on a connection with its transaction open (db::Error otherwise)
// and used only inside that transaction, which keeps every other writer out.
class ProductNames {
public:
    ProductNames(Connection& c, std::int64_t business_id);
    std::int64_t business_id() const { return business_id_; }

private:
    friend std::int64_t add_product(Connection& c, ProductNames& names, const std::string& name,
                                    const std::string& description, double purchase_price, double sell_price,
                                    const std::optional<std::string>& unit, double gst_rate,
                                    const std::string& product_type, const std::optional<std::string>& barcode,
                                    bool has_expiry, const std::optional<std::string>& hsn_sac);
    std::int64_t business_id_;
    std::unordered_set<std::string> keys_;
};
// add_product for names.business_id(), refusing what it refuses, with the same messages.
std::int64_t add_product(Connection& c, ProductNames& names, const std::string& name, const std::string& description,
                         double purchase_price = 0, double sell_price = 0,
                         const std::optional<std::string>& unit = std::nullopt, double gst_rate = 0,
                         const std::string& product_type = "PRODUCT",
                         const std::optional<std::string>& barcode = std::nullopt, bool has_expiry = true,
                         const std::optional<std::string>& hsn_sac = std::nullopt);
// Overwrites the product's details (price = sell_price); clears the whole products cache.
// Refuses what add_product refuses (its own name, in any case, is no duplicate).
void update_product(std::int64_t product_id, const std::string& name, const std::string& description,
                    double purchase_price = 0, double sell_price = 0,
                    const std::optional<std::string>& unit = std::nullopt, double gst_rate = 0,
                    const std::string& product_type = "PRODUCT",
                    const std::optional<std::string>& barcode = std::nullopt, bool has_expiry = true,
                    const std::optional<std::string>& hsn_sac = std::nullopt);
void update_product(Connection& c, std::int64_t product_id, const std::string& name, const std::string& description,
                    double purchase_price = 0, double sell_price = 0,
                    const std::optional<std::string>& unit = std::nullopt, double gst_rate = 0,
                    const std::string& product_type = "PRODUCT",
                    const std::optional<std::string>& barcode = std::nullopt, bool has_expiry = true,
                    const std::optional<std::string>& hsn_sac = std::nullopt);
// Deletes the row without checks; clears the whole products cache.
void delete_product(std::int64_t product_id);
void delete_product(Connection& c, std::int64_t product_id);
// True when an invoice line refers to the product.
bool is_product_used(std::int64_t product_id);
// The product's description (the product row leaves it out); none for a missing product or
// an absent description.
std::optional<std::string> fetch_product_description(std::int64_t product_id);

// Drops one business's entry, or the whole products cache when no business is given.
void invalidate_products_cache(std::optional<std::int64_t> business_id = std::nullopt);
// The same once c's transaction commits (at once when none is open). Every internal form
// that changes products or stock registers it, so a list read in the middle of a save
// cannot outlive the commit, and a rollback leaves the cache as it was.
void invalidate_products_cache_on_commit(Connection& c, std::optional<std::int64_t> business_id = std::nullopt);
// How many times the products cache has been cleared in this process.
std::uint64_t products_cache_clear_count();

// ---- Parties ----------------------------------------------------------------------------------

// Id of the party of that type whose name matches the trimmed name (nothing is changed), or
// of a new party inserted with the trimmed name and details; none when the trimmed name is empty.
// state_code is stored as given (blank: none); without it, the GSTIN's first two digits when
// they are a state code, else none.
std::optional<std::int64_t> get_or_create_party(const std::string& party_type, const std::string& name,
                                                const std::string& phone = "", const std::string& email = "",
                                                const std::string& address = "", const std::string& gstin = "",
                                                double credit_limit = 0,
                                                const std::optional<std::string>& state_code = std::nullopt);
std::optional<std::int64_t> get_or_create_party(Connection& c, const std::string& party_type,
                                                const std::string& name, const std::string& phone = "",
                                                const std::string& email = "", const std::string& address = "",
                                                const std::string& gstin = "", double credit_limit = 0,
                                                const std::optional<std::string>& state_code = std::nullopt);
// Party rows (9 values); STATE_CODE is the party's GST state code, NULL when unknown.
namespace party_col {
inline constexpr std::size_t ID = 0, PARTY_TYPE = 1, NAME = 2, PHONE = 3, EMAIL = 4, ADDRESS = 5, GSTIN = 6,
                             CREDIT_LIMIT = 7, STATE_CODE = 8, COUNT = 9;
}
// Party rows of one type, or of all types, by name in character-code order. Cached per type
// and under a separate all-types key.
Rows fetch_parties(const std::optional<std::string>& party_type = std::nullopt, bool use_cache = true);
// First party of that type whose name matches the trimmed name; none for an empty name.
std::optional<Row> fetch_party_by_name(const std::string& party_type, const std::string& name);
// Overwrites all eight values (the name as given; state_code as get_or_create_party stores
// it); drops the cache entries of the given type and, when the party changes type, of its old type.
void update_party(std::int64_t party_id, const std::string& party_type, const std::string& name,
                  const std::string& phone = "", const std::string& email = "", const std::string& address = "",
                  const std::string& gstin = "", double credit_limit = 0,
                  const std::optional<std::string>& state_code = std::nullopt);
void update_party(Connection& c, std::int64_t party_id, const std::string& party_type, const std::string& name,
                  const std::string& phone = "", const std::string& email = "", const std::string& address = "",
                  const std::string& gstin = "", double credit_limit = 0,
                  const std::optional<std::string>& state_code = std::nullopt);
// Deletes the row whatever refers to it; clears the whole parties cache.
void delete_party(std::int64_t party_id);
void delete_party(Connection& c, std::int64_t party_id);
// Creates parties for the names on invoices and purchases, links the documents to them and
// merges parties whose names match; one transaction; clears the whole parties cache.
void sync_parties_from_transactions();
void sync_parties_from_transactions(Connection& c);

// Drops one type's entry (and the all-types entry, which holds that type's rows too), or the
// whole parties cache when no type is given.
void invalidate_parties_cache(const std::optional<std::string>& party_type = std::nullopt);
// The same once c's transaction commits (at once when none is open); internal forms that
// change parties register it.
void invalidate_parties_cache_on_commit(Connection& c, const std::optional<std::string>& party_type = std::nullopt);
// How many times the parties cache has been cleared in this process.
std::uint64_t parties_cache_clear_count();

// Whitespace trimmed from party names: space, tab, newline, carriage return, form feed,
// vertical tab.
std::string trim_name(const std::string& s);

}  // namespace db
