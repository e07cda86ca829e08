// Purchase bill arithmetic.
#include "db/purchase_math.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace db {

namespace {
constexpr int MAX_CREDIT_DAYS = 2'000'000;
}  // namespace

// With quantity 3, cost 50 and rate 18, amount is 150, tax_amount 27 and total 177.
PurchaseLineAmounts compute_purchase_line(double quantity, double cost, double tax_rate) {
    PurchaseLineAmounts a;
    a.amount = quantity * cost;
    a.tax_amount = a.amount * tax_rate / 100.0;
    a.total = a.amount + a.tax_amount;
    return a;
}

// Line totals are not read, only amounts and taxes; an empty list gives zeros throughout.
PurchaseSummary compute_purchase_summary(const std::vector<PurchaseLineAmounts>& lines, double discount_percent) {
    PurchaseSummary s;
    for (const auto& l : lines) {
        s.subtotal += l.amount;
        s.tax += l.tax_amount;
    }
    // The base includes tax: subtotal 1000, tax 180 and 10 percent give discount 118 and total
    // 1062.
    s.discount = (s.subtotal + s.tax) * discount_percent / 100.0;
    s.total = s.subtotal + s.tax - s.discount;
    return s;
}

std::optional<int> parse_whole_number(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    // std::from_chars rejects a leading plus, so it is skipped here; remembering it keeps "+-5"
    // from passing as -5.
    const bool plus = b < e && text[b] == '+';
    if (plus) ++b;
    if (b == e) return std::nullopt;
    const bool negative = !plus && text[b] == '-';
    const std::size_t digits = negative ? b + 1 : b;
    if (digits == e) return std::nullopt;
    for (std::size_t i = digits; i < e; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    int value = 0;
    // Parsing starts at b so a minus sign is included; a value too large for int sets ec and
    // yields none.
    const auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, value);
    if (ec != std::errc() || ptr != text.data() + e) return std::nullopt;
    return value;
}

std::string propose_due_date(const std::string& status, const std::string& purchase_date,
                             const std::string& credit_days, const std::string& today) {
    const std::string base = is_valid_date(purchase_date) ? purchase_date : today;
    // Credit days are ignored for a paid bill, even when filled in.
    if (status == "PAID") return base;
    // Text such as "15 days" counts as 0, while "-2" is kept and moves the date back.
    int days = parse_whole_number(credit_days).value_or(0);
    // Beyond a few thousand years no calendar date results; such counts are ignored.
    if (days > MAX_CREDIT_DAYS || days < -MAX_CREDIT_DAYS) days = 0;
    return add_days(base, days);
}

}  // namespace db
