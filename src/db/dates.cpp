// Date parsing, formatting and arithmetic on the proleptic Gregorian calendar.
#include "db/dates.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace db {

using namespace std::chrono;

// Calendar dates enter as text through parse_date and leave through format_date, with
// std::chrono's year_month_day in between. Day arithmetic goes through sys_days, a plain count of
// days, while month arithmetic works on year and month and then fits the day in. The clock readers
// share local_now, so they follow the machine's time zone.
std::optional<Date> parse_date(const std::string& t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
    // The digits are checked: read them directly (lists test every row's date).
    const auto digits = [&](size_t from, size_t count) {
        unsigned v = 0;
        for (size_t i = from; i < from + count; ++i) v = v * 10 + static_cast<unsigned>(t[i] - '0');
        return v;
    };
    Date d{year(static_cast<int>(digits(0, 4))), month(digits(5, 2)), day(digits(8, 2))};
    // The chrono constructors accept impossible dates, so "2023-02-29" gets this far and is
    // refused only here.
    if (!d.ok()) return std::nullopt;
    return d;
}

bool is_valid_date(const std::string& text) { return parse_date(text).has_value(); }

std::string format_date(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

namespace {
std::tm local_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}
}  // namespace

Date today() {
    std::tm tm = local_now();
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
    return Date{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                day(static_cast<unsigned>(tm.tm_mday))};
}

std::string today_iso() { return format_date(today()); }

Date add_days(const Date& d, int n) { return Date{sys_days(d) + days(n)}; }

std::string add_days(const std::string& iso, int n) {
    auto d = parse_date(iso);
    // Text that does not parse comes back unchanged, with no error raised.
    return d ? format_date(add_days(*d, n)) : iso;
}

Date add_months(const Date& d, int n) {
    year_month ym = year_month(d.year(), d.month()) + months(n);
    // 2024-01-31 plus one month gives 2024-02-29. The original day is not remembered, so another
    // month from there gives 2024-03-29, not the 31st.
    auto last = year_month_day_last(ym.year(), month_day_last(ym.month())).day();
    return Date{ym.year(), ym.month(), d.day() > last ? last : d.day()};
}

int days_between(const Date& a, const Date& b) { return static_cast<int>((sys_days(b) - sys_days(a)).count()); }

std::string now_timestamp() {
    std::tm tm = local_now();
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace db
