// Shared helpers for the main-window tests.
#pragma once

#include <QLabel>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/invoice_app.h"
#include "app/sidebar.h"
#include "db/db.h"
#include "db/masters.h"
#include "support/seed.h"
#include "utils/paths.h"

namespace app_test {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string log_text() { return slurp(utils::log_path()); }

// A stand-in page that shows its class name and remembers its arguments.
inline app::PageFactory stand_in(const QString& name, QVariantMap* seen_args = nullptr) {
    return [name, seen_args](QWidget* parent, const QVariantMap& args) -> QWidget* {
        if (seen_args) *seen_args = args;
        auto* page = new QLabel(name, parent);
        page->setObjectName(name);
        return page;
    };
}

// Gives every page a stand-in, so navigation can be checked on its own.
inline void stand_in_all(app::InvoiceApp& w) {
    for (auto& ref : w.registry().pages()) ref.factory = stand_in(ref.class_name);
}

inline bool wait_started(app::InvoiceApp& w) {
    return QTest::qWaitFor([&] { return w.startup_finished(); }, 20000);
}

// Waits until start-up has ended and the post-start step has shown its first page.
inline bool wait_ready(app::InvoiceApp& w) {
    return wait_started(w) && QTest::qWaitFor([&] { return w.current_page() != nullptr; }, 20000);
}

inline std::int64_t add_business(const std::string& name, const std::string& logo = "") {
    return test_support::seed_business(
        {.name = name, .address = "1 MG Road", .phone = "9876543210", .email = "a@b.in", .logo_path = logo});
}

// Texts of every label on the current error page, joined by new lines.
inline QString page_texts(QWidget* page) {
    QStringList out;
    if (!page) return {};
    for (auto* l : page->findChildren<QLabel*>()) out << l->text();
    return out.join('\n');
}

}  // namespace app_test
