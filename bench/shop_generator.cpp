// Shop data generator for the store benchmarks. It simulates three financial years of a
// shop day by day, so stock batches, draft reservations, paid draws and returns stay
// consistent the way the program's own pages would leave them, and writes every row with
// prepared bulk inserts in one transaction.
#include "bench/shop_generator.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/dates.h"
#include "db/schema.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// A prepared INSERT bound from Values and run once per row.
class Inserter {
public:
    // A failed prepare throws with SQLite's own message. The destructor does not run when a
    // constructor throws, but SQLite sets the statement pointer to null on failure, so nothing
    // leaks.
    Inserter(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) throw db::Error(sqlite3_errmsg(db));
    }
    ~Inserter() { sqlite3_finalize(st_); }
    // The object owns a raw statement handle, and a copy would finalize the same statement twice.
    // This is why stmt() holds inserters through unique_ptr.
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // Placeholders are numbered from 1, so values[0] goes to parameter 1. Pass one value per
    // placeholder: sqlite3_reset keeps old bindings, so a shorter list would silently reuse values
    // from the row before. The returned id means something only after an INSERT that added a row;
    // after an UPDATE or an ignored INSERT it still belongs to an earlier row.
    std::int64_t operator()(const db::Params& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            const db::Value& v = values[i];
            const int k = static_cast<int>(i) + 1;
            if (v.is_int()) sqlite3_bind_int64(st_, k, v.stored_int());
            else if (v.is_real()) sqlite3_bind_double(st_, k, v.stored_real());
            else if (v.is_text())
                sqlite3_bind_text(st_, k, v.stored_text().data(), static_cast<int>(v.stored_text().size()),
                                  SQLITE_TRANSIENT);
            else sqlite3_bind_null(st_, k);
        }
        // These statements return no rows, so any result other than SQLITE_DONE is a failure, such
        // as a broken constraint.
        if (sqlite3_step(st_) != SQLITE_DONE) throw db::Error(sqlite3_errmsg(db_));
        sqlite3_reset(st_);
        return sqlite3_last_insert_rowid(db_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// The order matters. expense() uses one index for both this array and categories_, which is read
// back in id order, so the table must hold these names in this order. transfer() passes index 15,
// "Loan Interest", counting from 0.
const std::array<const char*, 17> kCategories = {
    "Grocery",       "Bills & Utilities", "Salary & Wages", "Rent",         "Transport",
    "Fuel",          "Office Supplies",   "Maintenance",    "Marketing",    "Professional Fees",
    "Insurance",     "Repairs",           "Travel",         "Bank Charges", "Internet & Phone",
    "Loan Interest", "Miscellaneous"};

// Customers are the pairs of a first name and a surname: 50 x 54 = 2,700 distinct names, enough
// for the 2,500 that masters() takes. Shortening either list may leave fewer customers.
const std::array<const char*, 50> kFirstNames = {
    "Aarav", "Vivaan", "Aditya", "Vihaan", "Arjun", "Sai", "Reyansh", "Ayaan", "Krishna", "Ishaan",
    "Ananya", "Diya", "Aadhya", "Saanvi", "Pari", "Anika", "Navya", "Myra", "Sara", "Meera",
    "Rahul", "Priya", "Amit", "Sneha", "Vikram", "Pooja", "Suresh", "Kavita", "Rajesh", "Lakshmi",
    "Manoj", "Deepa", "Sanjay", "Nisha", "Arun", "Rekha", "Ganesh", "Sunita", "Harish", "Geeta",
    "Kiran", "Asha", "Mohan", "Usha", "Ravi", "Seema", "Naveen", "Shalini", "Gopal", "Radha"};
const std::array<const char*, 54> kSurnames = {
    "Sharma", "Verma", "Iyer", "Nair", "Reddy", "Patel", "Shah", "Mehta", "Gupta", "Agarwal",
    "Rao", "Pillai", "Menon", "Das", "Bose", "Sen", "Mukherjee", "Chatterjee", "Joshi", "Kulkarni",
    "Deshpande", "Patil", "Jain", "Singh", "Kaur", "Gill", "Khan", "Qureshi", "Fernandes", "D'Souza",
    "Naidu", "Hegde", "Shetty", "Kamath", "Bhat", "Pandey", "Mishra", "Tiwari", "Dubey", "Yadav",
    "Chauhan", "Rathore", "Thakur", "Saxena", "Malhotra", "Kapoor", "Chopra", "Arora", "Bhatia", "Sethi",
    "Goyal", "Bansal", "Mittal", "Garg"};
const std::array<const char*, 6> kVendorKinds = {"Traders", "Distributors", "Agencies", "Wholesale", "Enterprises",
                                                 "& Sons"};
const std::array<const char*, 40> kGoods = {
    "Basmati Rice", "Toor Dal", "Sunflower Oil", "Atta", "Sugar", "Tea", "Coffee", "Biscuits", "Soap", "Shampoo",
    "Toothpaste", "Detergent", "Ghee", "Paneer", "Curd", "Milk Powder", "Turmeric", "Chilli Powder", "Jeera", "Salt",
    "Paracetamol", "Cough Syrup", "Antiseptic", "Bandage", "Vitamin C", "Notebook", "Pen", "Battery", "Bulb",
    "Matchbox", "Agarbatti", "Namkeen", "Chocolate", "Juice", "Poha", "Besan", "Rava", "Mustard Oil", "Honey",
    "Pickle"};
const std::array<const char*, 8> kServices = {"Home Delivery", "Installation", "Repair Service", "Packing",
                                              "Consultation", "Gift Wrapping", "Alteration", "Annual Maintenance"};
const std::array<const char*, 4> kReturnTypes = {"Damage", "Expiry", "Overstock", "Other"};
const std::array<double, 5> kGstRates = {0, 5, 12, 18, 28};

// The simulation's records refer to each other by vector index, not by pointer or database id,
// because the vectors grow while they are filled and a pointer would be left dangling. The id
// fields are used for the rows written.
struct Business {
    std::int64_t id;
    bool gst;
    // Invoices, purchases and returns paid online use the first account, and online expenses use
    // the second. Transfers draw one of the two.
    std::array<std::int64_t, 2> banks;
    std::int64_t loan;
    // Holds services and goods alike; stock_products leaves the services out, so a purchase never
    // buys one.
    std::vector<size_t> products;  // indices into products
    std::vector<size_t> stock_products;
};

struct Product {
    std::int64_t id;
    size_t business;
    bool service;
    bool has_expiry;
    double gst;
    double cost;
    double sell;
    // The order is relied on twice: sales_return() takes the last entry as the newest batch, and
    // invoice() lets batches with equal expiry keep it. It stays empty for a service.
    std::vector<size_t> batches;  // indices into batches, in insertion (id) order
};

// One purchase line and the stock left from it. Units free to sell are remaining - reserved: a
// paid invoice lowers remaining, while a draft raises reserved and leaves remaining alone. With 10
// remaining and 3 reserved, 7 can still be sold. Quantities are whole numbers held as doubles, so
// exact comparison works.
struct Batch {
    std::int64_t id;
    std::int64_t purchase_id;
    size_t product;
    double quantity;
    double remaining;
    double reserved;  // by draft invoices
    double price;
    double sell;
    // An ISO date, so plain string comparison gives date order. Empty for goods without an expiry.
    std::string expiry;
};

struct Party {
    std::int64_t id;
    std::string name;
};

class Generator {
public:
    // The seed depends only on the invoice count, so with the same standard library a given size
    // produces the same shop on each run. Adding, removing or reordering a random draw anywhere
    // changes the data generated after it.
    Generator(sqlite3* db, int invoices) : db_(db), n_(invoices), rng_(0x5EED0000u + static_cast<unsigned>(invoices)) {}

    void run();

private:
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    // Both ends are included, so pick(1, 4) can return 4, and a must not exceed b.
    int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    bool chance(double p) { return uniform(0, 1) < p; }
    template <typename C>
    const auto& any_of(const C& c) {
        // The container must not be empty, since the range would then be 0 to -1. The result
        // refers into the container.
        return c[static_cast<size_t>(pick(0, static_cast<int>(c.size()) - 1))];
    }
    // Skewed towards the first entries: regular customers buy more often.
    size_t skewed(size_t n) {
        // Squaring u pulls the result towards 0. With n = 2500, u = 0.5 gives index 625, so half
        // of the draws fall in the first quarter. The min keeps a product that reaches n inside
        // the range; n must be at least 1, or n - 1 would wrap around.
        const double u = uniform(0, 1);
        return std::min(n - 1, static_cast<size_t>(u * u * static_cast<double>(n)));
    }
    // Rounds to the nearest hundredth by adding a half and cutting off the fraction, which is
    // right only for values of zero or more: 12.346 becomes 1234.6, then 1235, then 12.35.
    static double round2(double v) { return static_cast<double>(static_cast<std::int64_t>(v * 100 + 0.5)) / 100; }
    size_t business_for_document() { return chance(0.85) ? 0 : 1; }

    void masters();
    void purchase(const std::string& date, size_t biz, bool opening);
    void invoice(const std::string& date);
    void sales_return(const std::string& date, size_t biz, std::int64_t invoice_id, const std::string& customer,
                      size_t product, double qty, double rate, bool gst);
    void purchase_return(const std::string& date, size_t biz, std::int64_t purchase_id, const std::string& vendor,
                         const std::vector<size_t>& lines);
    void expense(const std::string& date, size_t biz, std::optional<size_t> category = {},
                 std::optional<double> amount = {}, std::optional<std::string> mode = {});
    void transfer(const std::string& date, size_t biz);
    void adjustment(const std::string& date, size_t biz);
    void finish();

    // Each call site's statement, prepared once.
    Inserter& stmt(const char* sql) {
        // The key is the address of the SQL literal, not its text, so a call site finds its own
        // statement again without comparing strings. SQL built at run time would not work as a
        // key. References handed out stay valid as the map grows, because the inserters live on
        // the heap.
        auto& slot = statements_[sql];
        if (!slot) slot = std::make_unique<Inserter>(db_, sql);
        return *slot;
    }

    sqlite3* db_;
    std::map<const char*, std::unique_ptr<Inserter>> statements_;
    int n_;
    std::mt19937_64 rng_;
    std::vector<Business> businesses_;
    std::vector<Product> products_;
    std::vector<Batch> batches_;
    std::vector<Party> customers_;
    std::vector<Party> vendors_;
    std::vector<std::int64_t> categories_;
};

// Writes the rows that later documents refer to and fills the vectors the simulation draws from,
// so it must run before any purchase, invoice or expense. Stock quantities start at 0 here and are
// set in finish().
void Generator::masters() {
    Inserter& business = stmt("INSERT INTO businesses (name, owner_name, address, phone, email, gstin, business_type, pincode,"
                      " city, state) VALUES (?, ?, ?, ?, ?, ?, 'Retail', ?, ?, 'Karnataka')");
    Inserter& bank = stmt("INSERT INTO bank_accounts (business_id, holder_name, account_no, ifsc, upi_id, bank_name,"
                  " opening_balance, print_on_invoice, print_upi_qr, is_default) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?)");
    Inserter& loan = stmt("INSERT INTO loan_accounts (business_id, name, lender, opening_balance, start_date, interest_rate,"
                  " emi_amount, status, note) VALUES (?, ?, ?, ?, '2023-04-01', ?, ?, 'Active', '')");
    Inserter& product = stmt("INSERT INTO products_services (business_id, name, description, price, purchase_price, sell_price,"
                     " unit, gst_rate, product_type, barcode, has_expiry, stock_qty)"
                     " VALUES (?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    Inserter& party = stmt("INSERT INTO parties (party_type, name, phone, email, address, gstin, credit_limit)"
                   " VALUES (?, ?, ?, '', ?, '', ?)");
    Inserter& category = stmt("INSERT OR IGNORE INTO expense_categories (name) VALUES (?)");
    Inserter& fy = stmt("INSERT OR IGNORE INTO financial_years (business_id, label, start_date, end_date) VALUES (?, ?, ?, ?)");

    const char* names[2] = {"Asha General Stores", "Asha Medicals"};
    for (int b = 0; b < 2; ++b) {
        Business biz{};
        // The first business charges GST and the second does not, which makes the second one's
        // product rates 0 and leaves its documents without tax.
        biz.gst = b == 0;
        biz.id = business({names[b], "Asha Rao", "12 MG Road", "9845012345", "asha@example.in",
                           biz.gst ? db::Value("29ABCDE1234F1Z5") : db::Value(""), "560001", "Bengaluru"});
        for (int k = 0; k < 2; ++k)
            biz.banks[static_cast<size_t>(k)] =
                bank({biz.id, "Asha Rao", "5010012345" + std::to_string(b * 2 + k), "HDFC0001234",
                      "asha@okhdfc", k == 0 ? "HDFC Bank" : "State Bank of India", 50000.0 * (k + 1), k == 0, k == 0});
        biz.loan = loan({biz.id, "Shop loan", "Canara Bank", 300000.0, 11.5, 9500.0});
        for (const char* label : {"2023-24", "2024-25", "2025-26"}) {
            // atoi stops at the dash, so "2023-24" gives 2023 and the year runs from 2023-04-01 to
            // 2024-03-31.
            const int y = std::atoi(label);
            fy({biz.id, label, std::to_string(y) + "-04-01", std::to_string(y + 1) + "-03-31"});
        }
        businesses_.push_back(biz);
    }

    // 3,000 products and services, 85 % of them in the first business.
    for (int i = 0; i < 3000; ++i) {
        Product p{};
        // Of each 20 products, numbers 0 to 16 go to the first business, which gives 2,550 and
        // 450. Every tenth product is a service, and numbers 9 and 19 of each 20 fall on different
        // sides, so both businesses have services. The fallback line in invoice() needs that.
        p.business = i % 20 < 17 ? 0 : 1;
        p.service = i % 10 == 9;
        p.has_expiry = !p.service && chance(0.7);
        p.gst = businesses_[p.business].gst ? any_of(kGstRates) : 0.0;
        p.cost = round2(uniform(8, 1500));
        // The selling price is 15 to 45 % above cost: a cost of 100 sells for 115 to 145.
        p.sell = round2(p.cost * uniform(1.15, 1.45));
        std::string name = p.service ? std::string(any_of(kServices)) : std::string(any_of(kGoods));
        name += " " + std::to_string(i + 1);
        p.id = product({static_cast<std::int64_t>(businesses_[p.business].id), name, p.sell, p.cost, p.sell,
                        p.service ? "job" : "pcs", p.gst, p.service ? "SERVICE" : "PRODUCT",
                        p.service ? db::Value() : db::Value("89" + std::to_string(10000000 + i)), p.has_expiry});
        // The index is taken before the push_back below, so it is the position this product is
        // about to get.
        businesses_[p.business].products.push_back(products_.size());
        if (!p.service) businesses_[p.business].stock_products.push_back(products_.size());
        products_.push_back(std::move(p));
    }

    for (size_t f = 0; f < kFirstNames.size(); ++f)
        for (size_t s = 0; s < kSurnames.size() && customers_.size() < 2500; ++s) {
            std::string name = std::string(kFirstNames[f]) + " " + kSurnames[s];
            const auto id = party({"CUSTOMER", name, "98" + std::to_string(45000000 + customers_.size()),
                                   std::to_string(customers_.size() + 1) + " Main Road", 0.0});
            customers_.push_back({id, name});
        }
    // Six kinds per surname give 324 possible names, and both loops stop at 200 vendors.
    for (size_t s = 0; s < kSurnames.size() && vendors_.size() < 200; ++s)
        for (size_t k = 0; k < kVendorKinds.size() && vendors_.size() < 200; ++k) {
            std::string name = std::string(kSurnames[s]) + " " + kVendorKinds[k];
            const auto id = party({"VENDOR", name, "80" + std::to_string(22000000 + vendors_.size()),
                                   "Industrial Area " + std::to_string(vendors_.size() + 1), 100000.0});
            vendors_.push_back({id, name});
        }

    for (const char* c : kCategories) category({c});
    // The ids are read back instead of taken from the inserts, because OR IGNORE adds no row for a
    // name already in the table and the last row id would then belong to something else.
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT id FROM expense_categories ORDER BY id", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) categories_.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
}

// Writes one purchase and opens a batch for each of its lines. The opening purchase takes in every
// stocked product of the business, so each of them has at least one batch before the first sale.
// Other purchases have 3 to 8 lines, and a product drawn twice gets two batches.
void Generator::purchase(const std::string& date, size_t biz_index, bool opening) {
    static const char* kHeader =
        "INSERT INTO purchases (business_id, vendor_name, purchase_date, status, credit_days, due_date,"
        " discount_percent, subtotal, tax_total, discount_amount, total_amount, payment_mode, bank_account_id,"
        " party_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    static const char* kLine =
        "INSERT INTO purchase_items (purchase_id, product_service_id, quantity, price, sell_price, tax_rate, amount,"
        " tax_amount, total, batch_no, expiry_date, remaining_qty) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    Inserter& header = stmt(kHeader);
    Inserter& line = stmt(kLine);
    Inserter& fix = stmt("UPDATE purchases SET subtotal = ?, tax_total = ?, discount_amount = ?, total_amount = ? WHERE id = ?");

    Business& biz = businesses_[biz_index];
    const Party& vendor = opening ? vendors_[0] : vendors_[skewed(vendors_.size())];
    const bool pending = !opening && chance(0.15);
    // A pending purchase falls due 30 days after its date; a paid one has no credit and is due on
    // the day itself.
    const int credit = pending ? 30 : 0;
    const bool online = !opening && !pending && chance(0.4);
    const double discount_percent = !opening && chance(0.2) ? 2.0 : 0.0;
    db::Value mode = opening ? db::Value() : db::Value(online ? "Online" : "Cash");
    // The lines need the purchase id, so the header goes in first with zero totals, and the update
    // after the loop fills them in.
    const auto pid = header({biz.id, opening ? "Opening Stock" : vendor.name, date, pending ? "PENDING" : "PAID",
                             credit, db::add_days(date, credit), discount_percent, 0.0, 0.0, 0.0, 0.0, mode,
                             online ? db::Value(biz.banks[0]) : db::Value(),
                             opening ? db::Value() : db::Value(vendor.id)});

    std::vector<size_t> chosen;
    if (opening) chosen = biz.stock_products;
    else
        for (int k = pick(3, 8); k > 0; --k) chosen.push_back(any_of(biz.stock_products));
    double subtotal = 0, tax_total = 0;
    std::vector<size_t> lines;
    for (size_t pi : chosen) {
        Product& p = products_[pi];
        const double qty = opening ? pick(10, 40) : pick(4, 14);
        const double price = round2(p.cost * uniform(0.95, 1.05));
        // The markup is kept at 10 % or more over the price actually paid. For a cost of 100 and a
        // usual selling price of 115, a purchase at 105 raises the batch's price to 115.5.
        const double sell = round2(std::max(p.sell, price * 1.1));
        const double amount = qty * price;
        const double tax = amount * p.gst / 100.0;
        const std::string expiry = p.has_expiry ? db::add_days(date, pick(120, 720)) : "";
        const std::string batch_no = "B" + std::to_string(batches_.size() + 1);
        const auto bid = line({pid, p.id, qty, price, sell, p.gst, amount, tax, amount + tax, batch_no, expiry, qty});
        // Both lists record the index the new batch gets from the push_back below, so these lines
        // must stay ahead of it.
        p.batches.push_back(batches_.size());
        lines.push_back(batches_.size());
        batches_.push_back({bid, pid, pi, qty, qty, 0.0, price, sell, expiry});
        subtotal += amount;
        tax_total += tax;
    }
    // The discount is taken from the sum including tax. A subtotal of 1,000 with 180 tax at 2 %
    // gives 23.60 off and a total of 1,156.40.
    const double discount = (subtotal + tax_total) * discount_percent / 100.0;
    fix({subtotal, tax_total, discount, subtotal + tax_total - discount, pid});

    // The return happens at once, before any invoice can draw on the new batches.
    if (!opening && chance(0.03)) purchase_return(date, biz_index, pid, vendor.name, lines);
}

// Writes one invoice of up to six lines, taking stock from the batches as it goes. The header is
// inserted with a total of 0, because the lines need its id and the total is known only after
// them.
void Generator::invoice(const std::string& date) {
    Inserter& header = stmt("INSERT INTO invoices (business_id, customer_name, customer_address, invoice_date, due_date,"
                              " total_amount, status, gst_applicable, payment_mode, bank_account_id, whatsapp_status,"
                              " whatsapp_sent_at, party_id) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)");
    Inserter& line = stmt("INSERT INTO invoice_items (invoice_id, product_service_id, quantity, price,"
                            " discount_percent, discount_amount, amount, purchase_item_id)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Inserter& fix = stmt("UPDATE invoices SET total_amount = ? WHERE id = ?");

    const size_t biz_index = business_for_document();
    const Business& biz = businesses_[biz_index];
    const Party& customer = customers_[skewed(customers_.size())];
    const double roll = uniform(0, 1);
    // One roll gives 85 % paid, 10 % draft and 5 % cancelled. A cancelled invoice still has lines
    // that name a batch, but it changes neither remaining nor reserved.
    const char* status = roll < 0.85 ? "PAID" : roll < 0.95 ? "DRAFT" : "CANCELLED";
    const bool online = chance(0.35);
    const bool sent = chance(0.3);
    const auto iid = header({biz.id, customer.name, "", date, date, status, biz.gst ? 1 : 0,
                                online ? "Online" : "Cash", online ? db::Value(biz.banks[0]) : db::Value(),
                                sent ? db::Value("SENT") : db::Value(),
                                sent ? db::Value(date + " 18:30:00") : db::Value(), customer.id});

    double taxable = 0, gst = 0;
    std::optional<std::tuple<size_t, double, double>> returnable;
    int lines = pick(1, 6);
    for (int k = 0; k < lines; ++k) {
        const bool service_line = chance(0.1);
        // The full product list contains goods too, so a draw from it may still be a stocked item.
        // The p.service test below decides how the line is handled.
        const size_t pi = any_of(service_line ? biz.products : biz.stock_products);
        Product& p = products_[pi];
        double qty = pick(1, 4);
        double rate = p.sell;
        db::Value batch_ref;
        if (!p.service) {
            // The form offers usable batches earliest expiry first; the user takes the first with stock free.
            std::vector<size_t> usable;
            for (size_t b : p.batches) {
                const Batch& bt = batches_[b];
                if (bt.remaining - bt.reserved <= 0) continue;
                // The comparison is strict, so a batch can still be sold on its expiry date.
                if (p.has_expiry && !bt.expiry.empty() && bt.expiry < date) continue;
                usable.push_back(b);
            }
            // With no batch free the line is dropped, so an invoice may end up with fewer lines
            // than were drawn, or with none before the fallback below.
            if (usable.empty()) continue;
            std::stable_sort(usable.begin(), usable.end(), [&](size_t a, size_t b) {
                const auto& ea = batches_[a].expiry;
                const auto& eb = batches_[b].expiry;
                // When just one of the two has no expiry, the dated batch comes first. Ties keep
                // their id order because the sort is stable.
                if (ea.empty() != eb.empty()) return eb.empty();
                return ea < eb;
            });
            Batch& bt = batches_[usable.front()];
            // A line draws on a single batch and is cut to what that batch has free: with 5
            // remaining, 3 reserved and 4 wanted, it sells 2. The filter above ensures at least 1.
            qty = std::min(qty, bt.remaining - bt.reserved);
            rate = bt.sell;
            batch_ref = bt.id;
            if (std::string(status) == "PAID") bt.remaining -= qty;
            else if (std::string(status) == "DRAFT") bt.reserved += qty;
        }
        const double discount_percent = chance(0.2) ? (chance(0.5) ? 5.0 : 10.0) : 0.0;
        const double discount = qty * rate * discount_percent / 100.0;
        const double amount = qty * rate - discount;
        line({iid, p.id, qty, rate, discount_percent, discount, amount, batch_ref});
        taxable += amount;
        if (biz.gst) gst += amount * p.gst / 100.0;
        // Remembers the first stocked line as the candidate for a return. Services are left out
        // because sales_return() needs a batch to put the goods in.
        if (!p.service && !returnable) returnable.emplace(pi, qty, rate);
    }
    // Rates are positive and discounts reach at most 10 %, so a sum of exactly 0 means that every
    // line was dropped. The invoice then gets one unit of the business's first service, which
    // needs no stock; masters() gives both businesses one, so the search finds it.
    if (taxable == 0) {
        const size_t pi = *std::find_if(biz.products.begin(), biz.products.end(),
                                        [this](size_t i) { return products_[i].service; });
        const double rate = products_[pi].sell;
        line({iid, products_[pi].id, 1.0, rate, 0.0, 0.0, rate, db::Value()});
        taxable = rate;
        if (biz.gst) gst = rate * products_[pi].gst / 100.0;
    }
    fix({taxable + gst, iid});

    if (std::string(status) == "PAID" && returnable && chance(0.02)) {
        const auto& [pi, qty, rate] = *returnable;
        // One unit fewer than was sold comes back, but at least one: 4 sold returns 3, and 1 sold
        // returns 1.
        sales_return(date, biz_index, iid, customer.name, pi, std::max(1.0, qty - 1), rate, biz.gst);
    }
}

// The product must have a batch, because the quantity is added to the last one in its list. The
// opening purchase ensures this for stocked products, and the caller passes no others.
void Generator::sales_return(const std::string& date, size_t biz_index, std::int64_t invoice_id,
                             const std::string& customer, size_t pi, double qty, double rate, bool gst) {
    Inserter& header = stmt("INSERT INTO sales_returns (business_id, customer_name, return_date, subtotal, tax_total,"
                    " total_amount, invoice_id, return_type, reason, payment_mode, bank_account_id)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?)");
    Inserter& line = stmt("INSERT INTO sales_return_items (return_id, product_service_id, quantity, price, amount, tax_rate,"
                  " tax_amount, total) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const Business& biz = businesses_[biz_index];
    Product& p = products_[pi];
    const double tax_rate = gst ? p.gst : 0.0;
    const double amount = qty * rate, tax = amount * tax_rate / 100.0;
    const bool online = chance(0.3);
    const auto rid = header({biz.id, customer, date, amount, tax, amount + tax, invoice_id, any_of(kReturnTypes),
                             online ? "Online" : "Cash", online ? db::Value(biz.banks[0]) : db::Value()});
    line({rid, p.id, qty, rate, amount, tax_rate, tax, amount + tax});
    // Returned goods join the product's newest batch.
    batches_[p.batches.back()].remaining += qty;
}

void Generator::purchase_return(const std::string& date, size_t biz_index, std::int64_t purchase_id,
                                const std::string& vendor, const std::vector<size_t>& lines) {
    Inserter& header = stmt("INSERT INTO purchase_returns (business_id, vendor_name, return_date, subtotal, tax_total,"
                    " total_amount, purchase_id, return_type, reason, payment_mode, bank_account_id)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?)");
    Inserter& line = stmt("INSERT INTO purchase_return_items (return_id, product_service_id, quantity, price, amount, tax_rate,"
                  " tax_amount, total) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Batch& bt = batches_[any_of(lines)];
    const Product& p = products_[bt.product];
    // The return cannot exceed what the batch has free. A fresh batch of 4 units with a draw of 5
    // returns 4.
    const double qty = std::min<double>(pick(1, 5), bt.remaining - bt.reserved);
    // Leaves before the header is written, so no return without lines is stored.
    if (qty <= 0) return;
    const double amount = qty * bt.price, tax = amount * p.gst / 100.0;
    const Business& biz = businesses_[biz_index];
    const bool online = chance(0.4);
    const auto rid = header({biz.id, vendor, date, amount, tax, amount + tax, purchase_id, any_of(kReturnTypes),
                             online ? "Online" : "Cash", online ? db::Value(biz.banks[0]) : db::Value()});
    line({rid, p.id, qty, bt.price, amount, p.gst, tax, amount + tax});
    bt.remaining -= qty;
}

// Category, amount and mode are drawn at random unless the caller gives them. transfer() sets all
// three to book loan interest.
void Generator::expense(const std::string& date, size_t biz_index, std::optional<size_t> category,
                        std::optional<double> amount, std::optional<std::string> mode) {
    static const char* kSql =
        "INSERT INTO expenses (business_id, category_id, expense_date, amount, note, payee, payment_mode,"
        " bank_account_id, loan_account_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    Inserter& insert = stmt(kSql);
    Inserter& loan_txn = stmt("INSERT INTO loan_transactions (loan_account_id, txn_date, txn_type, amount, note, source, ref_id)"
                      " VALUES (?, ?, 'DISBURSEMENT', ?, ?, 'Expense', ?)");
    const Business& biz = businesses_[biz_index];
    const size_t cat = category.value_or(static_cast<size_t>(pick(0, static_cast<int>(categories_.size()) - 1)));
    const double value = amount.value_or(round2(uniform(50, 8000)));
    std::string m = mode.value_or("");
    if (m.empty()) {
        const double r = uniform(0, 1);
        // 70 % cash, 22 % online and 8 % loan.
        m = r < 0.7 ? "Cash" : r < 0.92 ? "Online" : "Loan";
    }
    const std::string note = std::string(kCategories[cat]) + " for " + date.substr(0, 7);
    const auto eid = insert({biz.id, categories_[cat], date, value, note, "Payee " + std::to_string(pick(1, 60)), m,
                             m == "Online" ? db::Value(biz.banks[1]) : db::Value(),
                             m == "Loan" ? db::Value(biz.loan) : db::Value()});
    // An expense paid from the loan also raises the debt, so it is booked as a disbursement whose
    // ref_id points to the expense.
    if (m == "Loan") loan_txn({biz.loan, date, value, note, eid});
}

void Generator::transfer(const std::string& date, size_t biz_index) {
    Inserter& insert = stmt("INSERT INTO cash_bank_transfers (business_id, transfer_date, amount, direction, bank_account_id,"
                    " loan_account_id, repayment_type, interest_amount, principal_amount, note)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '')");
    Inserter& loan_txn = stmt("INSERT INTO loan_transactions (loan_account_id, txn_date, txn_type, amount, note, source, ref_id)"
                      " VALUES (?, ?, ?, ?, '', 'Transfer', NULL)");
    const Business& biz = businesses_[biz_index];
    const double r = uniform(0, 1);
    const char* dir = r < 0.40   ? "CASH_TO_BANK"
                      : r < 0.70 ? "BANK_TO_CASH"
                      : r < 0.80 ? "BANK_TO_LOAN"
                      : r < 0.85 ? "CASH_TO_LOAN"
                      : r < 0.95 ? "LOAN_TO_BANK"
                                 : "LOAN_TO_CASH";
    const std::string d = dir;
    // The flags come from the direction's text, which names both sides: "BANK_TO_LOAN" sets bank
    // and loan, so the row gets an account for each.
    const bool bank = d.find("BANK") != std::string::npos;
    const bool loan = d.find("LOAN") != std::string::npos;
    const bool repayment = d == "BANK_TO_LOAN" || d == "CASH_TO_LOAN";
    // A repayment is the fixed instalment given to the loan in masters(): 9,500, of which 2,800 is
    // interest and 6,700 principal. Other transfers get a random amount and no interest.
    const double amount = repayment ? 9500.0 : round2(uniform(1000, 40000));
    const double interest = repayment ? 2800.0 : 0.0;
    insert({biz.id, date, amount, dir, bank ? db::Value(biz.banks[static_cast<size_t>(pick(0, 1))]) : db::Value(),
            loan ? db::Value(biz.loan) : db::Value(), repayment ? db::Value("EMI") : db::Value(), interest,
            repayment ? amount - interest : 0.0});
    // Only the principal reduces the loan, so a repayment is booked as 6,700 here and the
    // remaining 2,800 goes to the expense below. Money taken from the loan is booked in full.
    if (loan) loan_txn({biz.loan, date, repayment ? "PRINCIPAL_PAID" : "DISBURSEMENT", repayment ? amount - interest : amount});
    // The transfer page books a repayment's interest as an expense of the same mode.
    if (repayment) expense(date, biz_index, 15, interest, bank ? "Online" : "Cash");
}

void Generator::adjustment(const std::string& date, size_t biz_index) {
    Inserter& insert = stmt("INSERT INTO cash_adjustments (business_id, adj_date, adj_type, amount, note) VALUES (?, ?, ?, ?, ?)");
    insert({businesses_[biz_index].id, date, chance(0.5) ? "Add" : "Reduce", round2(uniform(10, 2000)),
            "Till count"});
}

void Generator::finish() {
    Inserter& remaining = stmt("UPDATE purchase_items SET remaining_qty = ? WHERE id = ?");
    Inserter& stock = stmt("UPDATE products_services SET stock_qty = ? WHERE id = ?");
    for (const Batch& b : batches_)
        if (b.remaining != b.quantity) remaining({b.remaining, b.id});  // rows start at the quantity bought
    for (const Product& p : products_) {
        double sum = 0;
        // Units reserved by drafts still count as stock, since reserving does not lower remaining.
        // Services have no batches and get 0.
        for (size_t b : p.batches) sum += batches_[b].remaining;
        stock({sum, p.id});
    }
}

void Generator::run() {
    masters();
    // Lines start with remaining = quantity; the final pass writes what the simulation left.
    const int days = db::days_between(*db::parse_date("2023-04-01"), *db::parse_date(SHOP_LAST_DATE)) + 1;
    // The other documents scale with the invoices but have a lower limit. 1,000 invoices bring 200
    // purchases, 200 expenses, 20 transfers and 5 adjustments; 50 invoices bring 20, 20, 10 and 5.
    const long purchases = std::max(20, n_ / 5);
    const long expenses = std::max(20, n_ / 5);
    const long transfers = std::max(10, n_ / 50);
    const long adjustments = std::max(5, n_ / 200);
    // Spreads a total evenly over the days. Each day gets the difference of two running totals
    // rounded down, so the days add up to exactly the total. For 20 documents over 1,000 days, day
    // 49 gets 1 - 0 = 1 and day 50 gets 1 - 1 = 0.
    auto due = [days](long total, int day) { return total * (day + 1) / days - total * day / days; };

    for (size_t b = 0; b < businesses_.size(); ++b) purchase("2023-04-01", b, true);
    for (int day = 0; day < days; ++day) {
        const std::string date = db::add_days(std::string("2023-04-01"), day);
        // Purchases come before the day's invoices, so goods bought that day can already be sold.
        for (long k = due(purchases, day); k > 0; --k) purchase(date, business_for_document(), false);
        for (long k = due(n_, day); k > 0; --k) invoice(date);
        for (long k = due(expenses, day); k > 0; --k) expense(date, business_for_document());
        for (long k = due(transfers, day); k > 0; --k) transfer(date, business_for_document());
        for (long k = due(adjustments, day); k > 0; --k) adjustment(date, business_for_document());
    }
    finish();
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before SQLite's buffer is freed, since the exception outlives it.
        // The pointer can still be null after an error, hence the fallback text.
        std::string msg = err ? err : "sqlite error";
        sqlite3_free(err);
        throw db::Error(msg);
    }
}

// Copies the main database file alone, so the source must have no changes left in its write-ahead
// log; generate_shop() ends with a checkpoint for that. Old -wal and -shm files in the target are
// removed first, because SQLite could otherwise apply a log from another database to the new copy.
void copy_database(const fs::path& from, const fs::path& to_dir) {
    fs::create_directories(to_dir);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(to_dir / ("invoicing.db" + std::string(suffix)));
    fs::copy_file(from, to_dir / "invoicing.db", fs::copy_options::overwrite_existing);
}

// Working copies of this process, removed when it ends.
struct WorkArea {
    fs::path root;
    ~WorkArea() {
        // The error_code overload reports failure without throwing, which matters in a destructor
        // that runs at process exit. An empty root means no working copy was made.
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

}  // namespace

// The schema must already exist at db_path. If the generator throws, COMMIT is never reached and
// the rows stay uncommitted.
void generate_shop(const std::string& db_path, int invoices) {
    db::Connection c(db_path);
    sqlite3* h = c.handle();
    // Skips waiting for the disk, at the risk of a damaged file after a power cut. SQLite refuses
    // to change this setting inside a transaction, so it comes before BEGIN.
    exec(h, "PRAGMA synchronous = OFF");
    exec(h, "BEGIN");
    // The temporary generator is destroyed at the end of this statement, which finalizes its
    // prepared statements before the commit and while the connection is still open.
    Generator(h, invoices).run();
    exec(h, "COMMIT");
    // Moves the log into the main file and empties it, so that the file can be copied by itself.
    // It has to follow COMMIT, as a checkpoint cannot run inside a write transaction.
    exec(h, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// Makes the shop of this size the current one, generating it if the cache has none. The first call
// for a size in a process makes a fresh working copy; later calls return to the same copy with
// whatever changes it has received.
void use_shop(const std::string& cache_dir, int invoices) {
    static WorkArea work;
    static std::set<int> copied;
    // The version is part of the directory name, so raising GENERATOR_VERSION leads to a new shop.
    // A change to the generated data without it would leave old cached shops in use.
    const fs::path cached_root = fs::path(cache_dir) / ("shop-v" + std::to_string(GENERATOR_VERSION) + "-" +
                                                        std::to_string(invoices));
    const fs::path cached = cached_root / "Quillmar" / "invoicing.db";
    if (!fs::exists(cached)) {
        // The shop is built beside its final place and renamed when complete, so an interrupted
        // run leaves only the .tmp directory, which the next attempt deletes, and never a
        // half-filled cache entry.
        const fs::path tmp = cached_root.string() + ".tmp";
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        setenv("LOCALAPPDATA", tmp.c_str(), 1);
        db::init_db();
        generate_shop(db::DB_PATH(), invoices);
        // A directory without the database file may still be there, and a rename onto a non-empty
        // directory fails.
        fs::remove_all(cached_root);
        fs::rename(tmp, cached_root);
    }
    // The process id keeps benchmarks that run at the same time from sharing working copies.
    if (work.root.empty()) work.root = fs::path(cache_dir) / ("work-" + std::to_string(getpid()));
    const fs::path root = work.root / std::to_string(invoices);
    const bool fresh = copied.insert(invoices).second;
    if (fresh) copy_database(cached, root / "Quillmar");
    // Set on every call, not just the first, because the benchmarks switch between sizes and
    // generating a shop points the variable at the temporary directory.
    setenv("LOCALAPPDATA", root.c_str(), 1);
    // As at the program's start: a shop cached by an earlier build gets what the current
    // schema adds (its migration runs on the working copy, never on the cache).
    if (fresh) db::init_db();
}

// The product with the most batches still usable on the shop's last day, meaning stock left and
// not expired. Equal counts go to the lowest id, so the choice is repeatable.
long long busiest_product() {
    auto c = db::get_connection();
    return c
        .scalar("SELECT product_service_id FROM purchase_items WHERE remaining_qty > 0"
                " AND (expiry_date IS NULL OR expiry_date = '' OR expiry_date >= ?)"
                " GROUP BY product_service_id ORDER BY COUNT(*) DESC, product_service_id LIMIT 1",
                {SHOP_LAST_DATE})
        .to_int();
}

// Unlike busiest_product(), this counts all purchase lines, including sold-out and expired ones,
// and only for the business with id 1. The list is shorter than n if fewer products were bought.
std::vector<long long> busiest_products(int n) {
    auto c = db::get_connection();
    std::vector<long long> out;
    for (const auto& r : c.query("SELECT pi.product_service_id FROM purchase_items pi"
                                 " JOIN products_services p ON p.id = pi.product_service_id WHERE p.business_id = 1"
                                 " GROUP BY pi.product_service_id ORDER BY COUNT(*) DESC, pi.product_service_id LIMIT ?",
                                 {n}))
        out.push_back(r[0].to_int());
    return out;
}

}  // namespace bench
