// Opening stock import: headings and their aliases, the reading of cells, products created
// on the way, batch numbers, and one paid purchase per vendor and date.
#include "utils/opening_stock.h"

#include <QDateTime>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <regex>
#include <tuple>
#include <unordered_map>

#include "db/dates.h"
#include "db/masters.h"
#include "db/purchase_save.h"
#include "db/stock.h"
#include "utils/gst_rules.h"

namespace utils::opening_stock {

namespace {

// Imports a sheet in two passes within one transaction. The first pass resolves the product of
// each row, creating it when its name is new, settles prices, expiry, date and batch number, and
// collects the lines into groups by vendor and date. The second pass saves each group as a paid
// purchase, after which the stock totals are rewritten and the whole is committed. Rows that
// cannot be used are counted, groups that fail are recorded with their sheet rows, and
// Result::message turns this into text.
std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    const size_t start = s.find_first_not_of(ws);
    if (start == std::string::npos) return {};
    return s.substr(start, s.find_last_not_of(ws) - start + 1);
}

// Folds A-Z only, as the store's name matching does.
std::string lower_ascii(std::string s) {
    for (auto& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// Used for the type cell, so that "service" in a sheet matches the "SERVICE" the code compares
// with.
std::string upper_ascii(std::string s) {
    for (auto& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// The heading row: each heading (trimmed, lower-cased) to its rightmost column.
class Headings {
public:
    explicit Headings(const xlsx::SheetRow& row) {
        for (size_t i = 0; i < row.size(); ++i) {
            // Keys are folded here, so the aliases given to find must be written in lower case.
            const std::string key = lower_ascii(trim(row[i].to_text()));
            if (!key.empty()) columns_[key] = static_cast<int>(i);
        }
    }
    // The column of the first alias that occurs, or -1.
    int find(std::initializer_list<const char*> aliases) const {
        // The order of the aliases decides, not the order in the sheet: with "cost" in column 2
        // and "purchase_price" in column 5, the purchase price is read from column 5.
        for (const char* alias : aliases)
            if (auto it = columns_.find(alias); it != columns_.end()) return it->second;
        return -1;
    }

private:
    std::map<std::string, int> columns_;
};

struct Columns {
    // Zero-based positions, or -1 for a heading the sheet lacks; cell_at reads -1 as an empty
    // cell, so no column has to be checked for before it is read.
    int name, quantity, purchase_price, sell_price, gst, expiry, has_expiry, vendor, date, batch, description, unit,
        type, barcode, hsn_sac;

    explicit Columns(const Headings& h)
        : name(h.find({"name", "product", "item"})),
          quantity(h.find({"qty", "quantity", "stock", "opening_stock"})),
          purchase_price(h.find({"purchase_price", "purchase price", "cost_price", "cost price", "cost"})),
          sell_price(h.find({"sell_price", "sell price", "selling_price", "selling price", "price"})),
          gst(h.find({"gst", "gst %", "gst%", "tax"})),
          expiry(h.find({"expiry", "expiry_date", "exp_date"})),
          has_expiry(h.find({"has_expiry", "has expiry", "expiry_flag"})),
          vendor(h.find({"vendor", "supplier", "vendor_name"})),
          date(h.find({"date", "purchase_date", "purchase date"})),
          batch(h.find({"batch", "batch_no", "batch no", "batch number"})),
          description(h.find({"description", "desc"})),
          unit(h.find({"unit"})),
          type(h.find({"type", "product_type"})),
          barcode(h.find({"barcode"})),
          hsn_sac(h.find({"hsn", "hsn_code", "hsn code", "hsn/sac", "hsn_sac", "sac"})) {}
};

const xlsx::Cell& cell_at(const xlsx::SheetRow& row, int column) {
    // Must be static because a reference to it is returned. It also stands in for the cells of
    // rows shorter than the heading row.
    static const xlsx::Cell empty;
    if (column < 0 || column >= static_cast<int>(row.size())) return empty;
    return row[static_cast<size_t>(column)];
}

std::string text_at(const xlsx::SheetRow& row, int column) { return trim(cell_at(row, column).to_text()); }

std::optional<double> number_at(const xlsx::SheetRow& row, int column) {
    const auto value = cell_at(row, column).to_number();
    // An infinite or NaN number counts as no number, so the caller's fallback takes its place and
    // it never reaches the sums.
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

// A flag cell: a number's whole part (0 is no), else "yes", "true" or "y" in any case.
bool read_flag(const xlsx::Cell& cell) {
    // The fraction is dropped first, so 0.5 is no, while 1 and -1 are yes.
    if (const auto n = cell.to_number()) return std::isfinite(*n) && std::trunc(*n) != 0;
    const std::string t = lower_ascii(trim(cell.to_text()));
    return t == "yes" || t == "true" || t == "y";
}

// The product values the import needs, read from a products row or from what it created.
struct Product {
    std::int64_t id = 0;
    double sell_price = 0;
    double purchase_price = 0;
    double gst_rate = 0;
    std::string type;
    bool has_expiry = true;
};

Product product_from_row(const db::Row& row) {
    namespace col = db::product_col;
    Product p;
    p.id = row[col::ID].to_int();
    p.sell_price = row[col::SELL_PRICE].to_double();
    p.purchase_price = row[col::PURCHASE_PRICE].to_double();
    p.gst_rate = row[col::GST_RATE].to_double();
    p.type = row[col::PRODUCT_TYPE].to_text();
    // A product without a stored flag is taken to have an expiry, the same default as for products
    // created from a sheet.
    p.has_expiry = row[col::HAS_EXPIRY].is_null() ? true : row[col::HAS_EXPIRY].to_int() != 0;
    return p;
}

struct Line {
    // Kept only for reporting: a failed group names the sheet rows it was made of.
    int sheet_row = 0;
    std::int64_t product_id = 0;
    double quantity = 0, price = 0, sell_price = 0, gst = 0;
    std::string batch_no, expiry;
};

// Becomes one purchase; lines keep the order of the sheet.
struct Group {
    std::string vendor, date;
    std::vector<Line> lines;
};

std::string join_rows(const std::vector<int>& rows) {
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + std::to_string(rows[i]);
    return out;
}

// The stop flag is optional; without one the import runs to its end.
bool stop_requested(const Progress& p) { return p.stop && p.stop->load(); }

}  // namespace

std::string BatchNumbers::next() {
    // Rises with each number and is not reset when the second changes, so two numbers made in one
    // second still differ. From a counter of 0 and the stamp 20260205093000 the result is
    // BATCH-20260205093000-1.
    ++counter;
    if (stamp) return "BATCH-" + stamp() + "-" + std::to_string(counter);
    const std::time_t now = std::time(nullptr);
    // The formatted time is kept until the clock shows another second, so a long run of new
    // batches does not format it for each one.
    if (now != shown_second) {
        shown_second = now;
        shown_stamp = QDateTime::fromSecsSinceEpoch(now).toString("yyyyMMddHHmmss").toStdString();
    }
    return "BATCH-" + shown_stamp + "-" + std::to_string(counter);
}

// Has three outcomes the callers tell apart: a date as YYYY-MM-DD, an empty string for a blank
// cell, and no value for text that is not a date.
std::optional<std::string> read_date(const xlsx::Cell& cell) {
    if (cell.is_empty()) return std::string();
    if (auto iso = cell.date_iso()) return iso;
    const std::string text = trim(cell.to_text());
    if (text.empty()) return std::string();
    // Day first, as Indian spreadsheets write dates: 05/02/2026, 5-2-2026, 05.02.2026.
    static const std::regex day_first(R"(^(\d{1,2})([/.\-])(\d{1,2})\2(\d{4})$)");
    std::smatch m;
    // The second separator must repeat the first, so 05/02-2026 is refused.
    if (!std::regex_match(text, m, day_first)) return std::nullopt;
    char iso[16];
    // Year, month and day are groups 4, 3 and 1: 5-2-2026 becomes 2026-02-05. The groups have at
    // most 4, 2 and 2 digits, so the ten characters fit the buffer.
    std::snprintf(iso, sizeof iso, "%s-%02d-%02d", m[4].str().c_str(), std::stoi(m[3].str()), std::stoi(m[1].str()));
    // The pattern checks only digits, so 12/31/2026 gets this far as 2026-31-12 and is refused
    // here for its month.
    if (!db::is_valid_date(iso)) return std::nullopt;
    return std::string(iso);
}

std::string Result::message() const {
    // With a failed group or a stop there is more to tell, so the short answer is held back.
    if (no_data && failed.empty() && !stopped) return "No valid rows found to import.";
    std::string text = "Imported " + std::to_string(imported) + " items into " + std::to_string(purchases) +
                       " opening purchases.";
    if (skipped > 0) text += " Skipped " + std::to_string(skipped) + " rows.";
    if (!unreadable_date_rows.empty())
        text += " Rows skipped for a date that is not a date: " + join_rows(unreadable_date_rows) + ".";
    if (!bad_hsn_rows.empty())
        text += " Rows skipped for an HSN/SAC code the rules refuse: " + join_rows(bad_hsn_rows) + ".";
    for (const auto& g : failed)
        text += " Not written: the purchase from " + g.vendor + " on " + g.date + " (rows " + join_rows(g.sheet_rows) +
                "): " + g.error + ".";
    if (stopped) text += " The import was stopped before the end.";
    return text;
}

Result import_sheet(std::int64_t business_id, const xlsx::Sheet& sheet, const Defaults& defaults,
                    BatchNumbers& batches, const Progress& progress) {
    Result result;
    if (sheet.rows.empty()) {
        result.no_data = true;
        return result;
    }
    const Columns col{Headings(sheet.rows.front())};
    const std::string default_vendor = trim(defaults.vendor).empty() ? DEFAULT_VENDOR : trim(defaults.vendor);

    std::unordered_map<std::string, Product> products;
    // Names are matched without regard to ASCII case or outer blanks. When two stored products
    // fold to the same key, the first one fetched is used.
    for (const auto& row : db::fetch_products(business_id, false))
        products.try_emplace(lower_ascii(trim(row[db::product_col::NAME].to_text())), product_from_row(row));

    // Groups stay in the order in which the sheet first names them; group_of finds the position of
    // a vendor and date in the vector.
    std::vector<Group> groups;
    std::map<std::pair<std::string, std::string>, size_t> group_of;
    std::map<std::tuple<std::int64_t, std::string, double, double>, std::string> batch_memory;
    const int total_rows = static_cast<int>(sheet.rows.size()) - 1;

    // The whole import is one transaction on one connection: the products created on the way
    // and every purchase group, each group saved under its own savepoint so that a group that
    // fails leaves nothing of itself while the groups before it stay. One commit at the end
    // keeps a long import from paying a disk sync per group.
    db::Connection c = db::get_connection();
    // Commits happen at two places, when no group came about and after the last group. An
    // exception in between leaves the function without reaching either.
    db::Transaction tx(c);
    {
        db::ProductNames names(c, business_id);
        db::MatchingBatches stored_batches(c);  // nothing is written to batches before the groups
        for (int i = 1; i <= total_rows; ++i) {
            // Rows read so far stay grouped, but if the flag remains set the second loop stops at
            // its first check as well. Then no purchase is written, while the products created up
            // to here are still committed.
            if (stop_requested(progress)) {
                result.stopped = true;
                break;
            }
            // Reports every 200th row and the last one: 450 rows are reported at 200, 400 and 450.
            if (progress.rows && (i % 200 == 0 || i == total_rows)) progress.rows(i, total_rows);
            const auto& row = sheet.rows[static_cast<size_t>(i)];
            // Row i counts from the heading row, so with the heading in sheet row 1 the first data
            // row is reported as 2.
            const int sheet_row = sheet.first_row + i;
            const std::string name = text_at(row, col.name);
            if (name.empty()) {
                ++result.skipped;
                continue;
            }
            const double quantity = number_at(row, col.quantity).value_or(0.0);
            // A missing or unreadable quantity was read as 0 and is refused with zero and negative
            // ones. As the check precedes the creation of products, such a row adds none.
            if (!(quantity > 0)) {
                ++result.skipped;
                continue;
            }
            const std::string key = lower_ascii(name);
            auto found = products.find(key);
            if (found == products.end()) {
                Product p;
                p.purchase_price = number_at(row, col.purchase_price).value_or(0.0);
                p.sell_price = number_at(row, col.sell_price).value_or(0.0);
                p.gst_rate = number_at(row, col.gst).value_or(0.0);
                p.type = upper_ascii(text_at(row, col.type));
                if (p.type.empty()) p.type = "PRODUCT";
                const xlsx::Cell& flag = cell_at(row, col.has_expiry);
                // A blank flag means yes for a new product; read_flag alone would make it no.
                p.has_expiry = flag.is_empty() || trim(flag.to_text()).empty() ? true : read_flag(flag);
                const std::string barcode = text_at(row, col.barcode);
                const std::string hsn = hsn_from_sheet(text_at(row, col.hsn_sac));
                // The code is checked only for products about to be created; for a name already
                // known the HSN/SAC cell is not read.
                if (!check_hsn_sac(hsn, p.type == "SERVICE").empty()) {
                    ++result.skipped;
                    result.bad_hsn_rows.push_back(sheet_row);
                    continue;
                }
                try {
                    p.id = db::add_product(c, names, name, text_at(row, col.description), p.purchase_price,
                                           p.sell_price, text_at(row, col.unit), p.gst_rate, p.type,
                                           barcode.empty() ? std::nullopt : std::optional<std::string>(barcode),
                                           p.has_expiry, hsn);
                } catch (const db::Error&) {
                    ++result.skipped;  // the store refused the product (e.g. a name it already has)
                    continue;
                }
                // The product was created after stored_batches was set up, so its id is handed
                // over before the lookup further down asks for it.
                stored_batches.add_new_product(p.id);
                // Later rows with the same name find the product here instead of creating it
                // again. Its values come from the first row that named it.
                found = products.emplace(key, p).first;
            }
            const Product& product = found->second;
            // Only goods get stock. A service with a quantity may have been created just above,
            // yet its row ends here and counts as skipped.
            if (product.type != "PRODUCT") {
                ++result.skipped;
                continue;
            }
            Line line;
            line.sheet_row = sheet_row;
            line.product_id = product.id;
            line.quantity = quantity;
            // The product's value fills in for a cell without a number; a cell that holds 0 is a
            // number and sets the price to 0. The same goes for the two lines below.
            line.price = number_at(row, col.purchase_price).value_or(product.purchase_price);
            line.sell_price = number_at(row, col.sell_price).value_or(product.sell_price);
            line.gst = number_at(row, col.gst).value_or(product.gst_rate);

            const xlsx::Cell& flag = cell_at(row, col.has_expiry);
            // A filled flag overrides the product for this row alone; the stored product keeps its
            // own setting.
            const bool has_expiry = trim(flag.to_text()).empty() ? product.has_expiry : read_flag(flag);
            // Without expiry the date cell is not read at all, so unreadable text in it does not
            // cost the row.
            if (has_expiry) {
                const auto expiry = read_date(cell_at(row, col.expiry));
                if (!expiry) {
                    ++result.skipped;
                    result.unreadable_date_rows.push_back(sheet_row);
                    continue;
                }
                line.expiry = *expiry;
            }
            std::string vendor = text_at(row, col.vendor);
            if (vendor.empty()) vendor = default_vendor;
            auto date = read_date(cell_at(row, col.date));
            if (!date) {
                ++result.skipped;
                result.unreadable_date_rows.push_back(sheet_row);
                continue;
            }
            // Only a blank cell takes the default date; an unreadable one has already ended the
            // row above.
            if (date->empty()) date = defaults.purchase_date;

            line.batch_no = text_at(row, col.batch);
            if (line.batch_no.empty()) {
                // Rows without a batch number share one when product, expiry and both prices
                // agree. Two rows at cost 12.5 and selling price 18 get the same number; a third
                // selling at 19 gets another.
                const auto memory_key = std::make_tuple(product.id, line.expiry, line.sell_price, line.price);
                auto remembered = batch_memory.find(memory_key);
                if (remembered == batch_memory.end()) {
                    auto matched = stored_batches.find(
                        product.id, line.expiry.empty() ? std::nullopt : std::optional<std::string>(line.expiry),
                        line.sell_price, line.price);
                    // The stored batch is preferred, and next() runs only when there is none, so
                    // the counter does not move for matched batches.
                    remembered = batch_memory.emplace(memory_key, matched ? *matched : batches.next()).first;
                }
                line.batch_no = remembered->second;
            }
            // The vendor is compared exactly, so two spellings that differ in case make two
            // groups, and so two purchases.
            const auto pair = std::make_pair(vendor, *date);
            auto g = group_of.find(pair);
            if (g == group_of.end()) {
                g = group_of.emplace(pair, groups.size()).first;
                groups.push_back(Group{vendor, *date, {}});
            }
            groups[g->second].lines.push_back(std::move(line));
        }
    }

    if (groups.empty()) {
        // Products may have been created by rows that were skipped later, for a bad date for
        // example; the commit keeps them.
        tx.commit();
        result.no_data = true;
        return result;
    }

    // The stock totals of every product the groups gave batches, rewritten once after the last
    // group instead of once per group, still inside the one transaction.
    std::vector<std::int64_t> stale_stock;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        if (stop_requested(progress)) {
            result.stopped = true;
            break;
        }
        const Group& group = groups[gi];
        db::PurchaseSaveRequest request;
        request.business_id = business_id;
        request.vendor_name = group.vendor;
        request.purchase_date = group.date;
        request.status = "PAID";
        request.credit_days = 0;
        // Paid on the day of purchase with no credit days, so the due date is the purchase date.
        request.due_date = group.date;
        std::vector<int> rows;
        for (const Line& l : group.lines) {
            db::PurchaseSaveLine out;
            out.product_id = l.product_id;
            out.quantity = l.quantity;
            out.price = l.price;
            out.sell_price = l.sell_price;
            out.tax_rate = l.gst;
            // Amounts are passed on unrounded: 100 pieces at 12.5 with 5 percent GST give an
            // amount of 1250, tax of 62.5 and a total of 1312.5.
            out.amount = l.quantity * l.price;
            out.tax_amount = out.amount * l.gst / 100.0;
            out.total = out.amount + out.tax_amount;
            out.batch_no = l.batch_no;
            out.expiry_date = l.expiry;
            request.subtotal += out.amount;
            request.tax_total += out.amount * l.gst / 100.0;
            request.lines.push_back(std::move(out));
            rows.push_back(l.sheet_row);
        }
        request.total_amount = request.subtotal + request.tax_total;
        std::string error;
        try {
            // LeftToCaller leaves the stock totals to this function, which gathers the affected
            // products in stale_stock for the single update after the loop.
            auto saved = db::save_purchase(c, request, db::StockTotals::LeftToCaller);
            if (saved.outcome != db::PurchaseSaveOutcome::Saved)
                error = "the purchase could not be created";
            else
                stale_stock.insert(stale_stock.end(), saved.stale_stock.begin(), saved.stale_stock.end());
        } catch (const std::exception& e) {
            // The error is kept as text and the loop goes on, so one refused purchase does not end
            // the import.
            error = e.what();
        }
        // Some failures (a full disk, an I/O error) make SQLite end the whole transaction:
        // then nothing of the import is stored, and saying otherwise would be false.
        if (!c.in_transaction()) throw db::Error(error.empty() ? "the import was rolled back" : error);
        if (error.empty()) {
            ++result.purchases;
            // Counts lines, not pieces: a line of 100 strips adds 1.
            result.imported += static_cast<int>(group.lines.size());
        } else {
            result.failed.push_back(FailedGroup{group.vendor, group.date, rows, error});
        }
        // Called for failed groups too, so the progress reaches the total unless the import is
        // stopped.
        if (progress.groups) progress.groups(static_cast<int>(gi) + 1, static_cast<int>(groups.size()));
    }
    // Must come before the commit, or the new batches would be stored without matching product
    // totals.
    db::update_stock_qty(c, stale_stock);
    tx.commit();
    return result;
}

void write_sample(const std::string& path) {
    using xlsx::WriteRow;
    std::vector<WriteRow> rows;
    // Each heading, once lower-cased, is among the aliases Columns looks for, so the sample can be
    // imported as it is; a renamed heading has to stay in those lists.
    rows.push_back({std::string("Name"), std::string("Quantity"), std::string("Purchase Price"),
                    std::string("Sell Price"), std::string("Expiry"), std::string("Batch No"), std::string("Vendor"),
                    std::string("GST"), std::string("Unit"), std::string("Type"), std::string("Barcode"),
                    std::string("Has Expiry"), std::string("Date")});
    rows.push_back({std::string("Paracetamol 500mg"), 100.0, 12.5, 18.0, std::string("2026-12-31"),
                    std::string("BATCH-001"), std::string("Health Supplier"), 5.0, std::string("Strip"),
                    std::string("PRODUCT"), std::string("PRD-001"), 1.0, std::string("2026-02-05")});
    // Shows the blanks a sheet may leave: the flag 0 makes the expiry unnecessary, and the missing
    // batch number is matched or generated.
    rows.push_back({std::string("Laptop Charger"), 25.0, 350.0, 450.0, std::monostate{}, std::monostate{},
                    std::string("Electro Vendor"), 18.0, std::string("Piece"), std::string("PRODUCT"),
                    std::string("PRD-002"), 0.0, std::string("2026-02-05")});
    // Shows how a service is written. With its quantity of 0 the row is skipped on import, before
    // a product is created.
    rows.push_back({std::string("Consultation Service"), 0.0, 0.0, 500.0, std::monostate{}, std::monostate{},
                    std::string("Service Vendor"), 0.0, std::string("Service"), std::string("SERVICE"),
                    std::monostate{}, 0.0, std::string("2026-02-05")});
    xlsx::write_workbook(path, {xlsx::SheetData("OpeningStock", std::move(rows))});
}

}  // namespace utils::opening_stock
