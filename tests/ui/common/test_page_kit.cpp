// The page kit's business picker, store-save runner, replaceable today and autocomplete
// attachment, driven as the pages use them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <stdexcept>

#include "db/connection.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "ui/common/kit.h"
#include "utils/preferences.h"

using namespace test_support;

namespace {

// The masters store keeps one business; further ones are written directly.
std::int64_t insert_business(const std::string& name, const std::string& gstin = "") {
    // The id is read from the same connection that ran the insert, because the last inserted id
    // belongs to a connection.
    auto c = db::get_connection();
    c.exec("INSERT INTO businesses (name, gstin) VALUES (?, ?)", {name, gstin});
    return c.last_insert_id();
}

class PageKit : public PageTest {};

// A single business leaves nothing to choose, so the box is locked on it. With none the box stays
// enabled but empty, and business_id() has no value, which callers must check.
TEST_F(PageKit, BusinessPickerIsDisabledExactlyWithOneBusiness) {
    struct Case {
        std::vector<std::string> names;
        bool enabled;
        QString shown;
    };
    const Case cases[] = {{{}, true, ""}, {{"Only"}, false, "Only"}, {{"First", "Second"}, true, "First"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.size());
        auto conn = db::get_connection();
        // The cases share one store, so the rows of the previous case have to go before the next
        // set is inserted.
        conn.exec("DELETE FROM businesses");
        for (const auto& n : c.names) insert_business(n);
        QWidget host;
        ui::BusinessPicker picker(&host);
        picker.load();
        EXPECT_EQ(picker.box()->objectName(), "business");
        EXPECT_EQ(picker.box()->isEnabled(), c.enabled);
        EXPECT_EQ(picker.box()->currentText(), c.shown);
        EXPECT_EQ(picker.count(), static_cast<int>(c.names.size()));
        EXPECT_EQ(picker.business_id().has_value(), !c.names.empty());
    }
}

TEST_F(PageKit, BusinessPickerShowsAndStoresTheDefaultBusiness) {
    insert_business("Asha Traders");
    const auto second = insert_business("Ravi Stores", "29ABCDE1234F1Z5");
    insert_business("Asha Traders");  // a repeated name is listed once
    utils::set_default_business_name(std::string("Ravi Stores"));
    QWidget host;
    ui::BusinessPicker picker(&host);
    picker.load();
    // Three rows but two entries, because the box lists names and Asha Traders occurs twice.
    EXPECT_EQ(picker.box()->count(), 2);
    EXPECT_EQ(picker.business_name(), "Ravi Stores");
    EXPECT_EQ(picker.business_id(), second);
    EXPECT_EQ(picker.gstin(), "29ABCDE1234F1Z5");

    pick(picker.box(), "Asha Traders");  // the user's choice becomes the default
    EXPECT_EQ(utils::get_default_business_name(), "Asha Traders");
    EXPECT_EQ(picker.gstin(), "");
    ASSERT_TRUE(picker.select_id(second));  // so does the page's
    EXPECT_EQ(utils::get_default_business_name(), "Ravi Stores");
    // An unknown id is refused and changes nothing, as the unchanged name on the next line shows.
    EXPECT_FALSE(picker.select_id(999));
    EXPECT_EQ(picker.business_name(), "Ravi Stores");

    utils::set_default_business_name(std::string("Gone Ltd"));
    picker.load();  // an unknown default falls back to the first business, which is stored
    EXPECT_EQ(picker.business_name(), "Asha Traders");
    EXPECT_EQ(utils::get_default_business_name(), "Asha Traders");
}

// run_store_save turns an exception from the work into false plus an error box, so callers test
// the result and need no try block. The rows throw a store error and a standard one, and both are
// reported alike, with the prefix directly before the exception's text.
TEST_F(PageKit, StoreSaveReportsAFailureWithTheGivenTitleAndPrefix) {
    QWidget host;
    struct Case {
        std::function<void()> work;
        bool ok;
        QString box;
    };
    const Case cases[] = {
        {[] {}, true, ""},
        {[] { throw db::Error("UNIQUE constraint failed"); }, false, "Save Error / Not saved. UNIQUE constraint failed"},
        {[] { throw std::runtime_error("disk full"); }, false, "Save Error / Not saved. disk full"},
    };
    for (const auto& c : cases) {
        // Boxes from an earlier row would otherwise still be there, and the empty text expected on
        // success would not mean "no box".
        rec_->boxes.clear();
        EXPECT_EQ(ui::run_store_save(&host, "Save Error", "Not saved. ", c.work), c.ok);
        EXPECT_EQ(last_box(), c.box);
    }
}

TEST_F(PageKit, TodayIsReplaceableAndThePeriodPresetsFollowIt) {
    EXPECT_EQ(ui::today(), test_today());
    EXPECT_EQ(ui::today_iso(), "2026-05-15");
    EXPECT_EQ(ui::today_date(), db::Date(std::chrono::year{2026}, std::chrono::May, std::chrono::day{15}));
    // Takes its dates from the replaced today when it is built and keeps them until refresh();
    // changing today alone does not move them.
    ui::PeriodFilter filter;
    EXPECT_EQ(filter.from_text(), "2026-05-01");
    ui::set_today(QDate(2026, 7, 2));
    filter.refresh();  // a page left open into a new month
    EXPECT_EQ(filter.from_text(), "2026-07-01");
    EXPECT_EQ(filter.to_text(), "2026-07-02");
    EXPECT_EQ(ui::make_date_edit(&filter)->date(), QDate(2026, 7, 2));
    // An empty date removes the replacement instead of becoming the current day.
    ui::set_today({});
    EXPECT_NE(ui::today(), QDate(2026, 7, 2));  // the real clock again
}

TEST_F(PageKit, AutocompleteNarrowsTheItemsAndReportsThePick) {
    QWidget host;
    host.resize(400, 200);
    // The last argument makes the box editable; Qt gives a line edit only to an editable combo
    // box, and typing below needs one.
    QComboBox* box = ui::combo(&host, "name", true);
    const QStringList names = {"Asha Rao", "Rashid", "Meera"};
    QStringList picked;
    ui::attach_autocomplete(box, [&] { return names; },
                            {.narrow_items = true, .on_pick = [&](const QString& n) { picked << n; }});
    host.show();
    // Matches anywhere in the name and in any case: "SH" is found inside Asha and Rashid, but not
    // in Meera.
    type_text(box->lineEdit(), "SH");
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    EXPECT_EQ(items, (QStringList{"Asha Rao", "Rashid"}));
    QCompleter* c = ui::autocomplete_of(box);
    ASSERT_NE(c, nullptr);
    // Emits the completer's own signal in place of a click in its popup, so the pick callback runs
    // without a popup window having to open.
    emit c->activated(QStringLiteral("Rashid"));
    EXPECT_EQ(picked, QStringList{"Rashid"});
    type_text(box->lineEdit(), " ");  // blanks only: the full list again
    EXPECT_EQ(box->count(), 3);
}

}  // namespace
