// The replaceable "today".
#include "ui/common/today.h"

#include <chrono>

namespace ui {

namespace {
// Read and written on the GUI thread only.
QDate& fixed_today() {
    // Starts as a null date, which isValid() rejects, so today() reads the system clock until
    // set_today stores a valid date.
    static QDate date;
    return date;
}
}  // namespace

QDate today() {
    const QDate& fixed = fixed_today();
    return fixed.isValid() ? fixed : QDate::currentDate();
}

QString today_text() { return today().toString(QStringLiteral("yyyy-MM-dd")); }

std::string today_iso() { return today_text().toStdString(); }

db::Date today_date() {
    const QDate d = today();
    return db::Date{std::chrono::year{d.year()}, std::chrono::month{static_cast<unsigned>(d.month())},
                    std::chrono::day{static_cast<unsigned>(d.day())}};
}

// An invalid date, such as QDate(), removes the replacement: today() then returns to the system
// clock.
void set_today(const QDate& date) { fixed_today() = date; }

}  // namespace ui
