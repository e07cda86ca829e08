// The invoice list offscreen: filters and cards, search, dates, heading filters, WhatsApp
// labels, the action column, the invoice view, and single and bulk WhatsApp sends against a
// real HTTP server on 127.0.0.1 with real Chromium.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDialog>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "support/http_test_server.h"
#include "support/whatsapp_timing.h"
#include "support/seed.h"
#include "support/test_env.h"
#include "ui/common/document_list_test.h"
#include "ui/sales/invoice_list.h"
#include "ui/sales/invoice_view.h"
#include "utils/documents/whatsapp.h"
#include "utils/paths.h"
#include "utils/preferences.h"

namespace {

namespace wa = utils::whatsapp;
using namespace std::chrono_literals;
using test_support::EnvGuard;

// Column numbers of the table, in the order of its headings. The tests use them as model column
// indexes, so a column moved in the list must be moved here too.
enum Col { C_ACTIONS, C_ID, C_BUSINESS, C_CUSTOMER, C_AMOUNT, C_DATE, C_STATUS, C_WHATSAPP };

// Base of the tests below. The inherited fixture holds the open page in page_, and this class adds
// one business that the invoices can belong to. A test adds its invoices first and then calls
// open(), because rows added later show only after a reload.
class InvoiceListTest : public test_support::DocumentListTest {
protected:
    void SetUp() override {
        DocumentListTest::SetUp();
        // The name matters to the tests: the firm filter is set to it by its full text, and the
        // Business heading filter looks for a part of it.
        shop_ = test_support::seed_business({.name = "Asha Traders"});
    }
    ui::InvoiceList* open() { return show_page<ui::InvoiceList>(); }
    // The cast is unchecked, so this may be used only after open() and before the page is deleted.
    ui::InvoiceList* page() { return static_cast<ui::InvoiceList*>(page_); }
    // The text of the number column from top to bottom. It is the id for an invoice without a
    // number and the invoice number otherwise, so it can't be taken as a list of ids in general.
    QStringList ids() { return column(C_ID); }
    static QString id_text(Id id) { return QString::number(id); }

    Id shop_ = 0;
};

}  // namespace

TEST_F(InvoiceListTest, LayoutHeadingsAndButtons) {
    open();
    EXPECT_EQ(page_->objectName(), "InvoiceList");
    EXPECT_TRUE(shows_label("Invoices"));
    EXPECT_TRUE(shows_label("View and manage invoices"));
    EXPECT_TRUE(shows_label("Transactions"));
    // The triangle marks a heading that opens a filter. Actions is the one heading without it, and
    // a click there opens no pop-up.
    const QString mark = QString::fromUtf8("  \u25BE");
    const QStringList headings{"Actions",       "Invoice #" + mark, "Business" + mark, "Customer" + mark,
                               QString::fromUtf8("Amount (\u20B9)") + mark, "Date" + mark, "Status" + mark,
                               "WhatsApp" + mark};
    // The headings are gathered over the model's own column count, so an extra or a missing column
    // fails the comparison as well as a wrong text.
    QStringList shown;
    for (int c = 0; c < table()->model()->columnCount(); ++c)
        shown << table()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(shown, headings);
    EXPECT_EQ(table()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(box("period")->currentText(), "This Month");
    EXPECT_EQ(box("business_filter")->currentText(), "All Firms");
    // The range of This Month is expected to stop at the 15th, not at the month's end. Both date
    // boxes show it but stay disabled while a preset period is chosen.
    EXPECT_EQ(w<QDateEdit>("from_date")->text(), "2026-05-01");
    EXPECT_EQ(w<QDateEdit>("to_date")->text(), "2026-05-15");
    EXPECT_FALSE(w<QDateEdit>("from_date")->isEnabled());
    EXPECT_EQ(cards(), "Rs. 0.00 | Rs. 0.00 | Rs. 0.00");
    EXPECT_TRUE(shows_label("No invoices found."));

    // Right to left from the edge: Add Sale, Add Purchase, WhatsApp Selected.
    const int sale = w<QPushButton>("add_sale")->x(), purchase = w<QPushButton>("add_purchase")->x(),
              selected = w<QPushButton>("whatsapp_selected")->x();
    EXPECT_GT(sale, purchase);
    EXPECT_GT(purchase, selected);
    click("add_sale");
    click("add_purchase");
    EXPECT_EQ(nav_->shown, (QStringList{"invoice_form", "purchase_form"}));
}

// The cards read paid, unpaid and total, and they are summed over the rows that pass the filters,
// not over the whole table. Each step below changes one filter and leaves the others as they were.
TEST_F(InvoiceListTest, TwoBusinessesAllFirmsAndOneFirmAndTheCardsFollow) {
    const Id north = add_business("North Depot");
    add_invoice(shop_, "Ravi", 100, "2026-05-02", "PAID");
    add_invoice(north, "Meera", 40, "2026-05-03", "DRAFT");
    add_invoice(shop_, "Kiran", 25.5, "2026-05-10", "DRAFT");
    add_invoice(north, "Old", 999, "2026-04-30", "PAID");  // last month
    open();
    EXPECT_EQ(column(C_CUSTOMER), (QStringList{"Kiran", "Meera", "Ravi"}));  // highest id first
    // Paid is 100 and unpaid is 40 + 25.50 = 65.50, which makes 165.50. The 999 from April falls
    // outside the period and adds nothing.
    EXPECT_EQ(cards(), "Rs. 100.00 | Rs. 65.50 | Rs. 165.50");

    choose_firm("North Depot");
    EXPECT_EQ(column(C_CUSTOMER), QStringList{"Meera"});
    EXPECT_EQ(cards(), "Rs. 0.00 | Rs. 40.00 | Rs. 40.00");
    choose_period("Last Month");
    EXPECT_EQ(column(C_CUSTOMER), QStringList{"Old"});
    EXPECT_EQ(cards(), "Rs. 999.00 | Rs. 0.00 | Rs. 999.00");
    // The period is still Last Month here. The one April invoice belongs to the other firm, so the
    // list is empty and the label for an empty list comes back.
    choose_firm("Asha Traders");
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(shows_label("No invoices found."));
    choose_firm("All Firms");
    choose_period("This Year");
    // The year takes in the April invoice as well, so all four rows of both firms are back.
    EXPECT_EQ(rows(), 4);
    EXPECT_FALSE(shows_label("No invoices found."));
}

TEST_F(InvoiceListTest, ACancelledInvoiceIsListedButCountsInNeitherCard) {
    add_invoice(shop_, "Paid One", 1000, "2026-05-04", "PAID");
    add_invoice(shop_, "Cancelled One", 500, "2026-05-05", "CANCELLED");
    open();
    EXPECT_EQ(column(C_STATUS), (QStringList{"CANCELLED", "PAID"}));
    // The cancelled 500 is missing from the total too: the total is paid plus unpaid, not the sum
    // of the rows listed.
    EXPECT_EQ(cards(), "Rs. 1,000.00 | Rs. 0.00 | Rs. 1,000.00");

    // Drafts and any other status stay unpaid; the status is read in any case.
    add_invoice(shop_, "Draft", 7, "2026-05-06", "DRAFT");
    add_invoice(shop_, "Odd", 3, "2026-05-06", "on hold");
    add_invoice(shop_, "Lower", 20, "2026-05-06", "paid");
    add_invoice(shop_, "Lower cancelled", 50, "2026-05-06", "cancelled");
    // These rows were added behind the open page's back, so it must read the table again.
    page()->reload();
    EXPECT_EQ(rows(), 6);
    // Paid is 1000 + 20 for the lower-case "paid", and unpaid is 7 + 3 for the draft and the
    // unknown status. The cancelled 500 and 50 are left out.
    EXPECT_EQ(cards(), "Rs. 1,020.00 | Rs. 10.00 | Rs. 1,030.00");
}

TEST_F(InvoiceListTest, SearchMatchesTheCustomerOrTheNumberInAnyCase) {
    // Fixed ids make the search terms predictable: "12" is part of the number 112 and of the name
    // "SHOP 12", but not of 111, 113 or 114.
    next_ids_from("invoices", 111);
    const Id a = add_invoice(shop_, "Ravi", 10, "2026-05-02");      // 111
    const Id b = add_invoice(shop_, "Meera", 10, "2026-05-02");     // 112
    const Id c = add_invoice(shop_, "SHOP 12", 10, "2026-05-02");   // 113
    const Id d = add_invoice(shop_, "Kiran", 10, "2026-05-02");     // 114
    ASSERT_EQ(b, 112);
    open();
    search("12");
    // One row matches by its customer and the other by its number, which shows that a single term
    // is tried on both. The order stays highest id first.
    EXPECT_EQ(ids(), (QStringList{id_text(c), id_text(b)}));
    search("shop 1");
    EXPECT_EQ(ids(), QStringList{id_text(c)});
    // Spaces around the term are dropped before matching; with them kept, no name here would
    // match.
    search("  RAVI ");
    EXPECT_EQ(ids(), QStringList{id_text(a)});
    search("");
    EXPECT_EQ(ids(), (QStringList{id_text(d), id_text(c), id_text(b), id_text(a)}));
    // All four count as paid although no status was passed, so the helper's default status is a
    // paid one. Other tests rely on this for their card sums.
    EXPECT_EQ(cards(), "Rs. 40.00 | Rs. 0.00 | Rs. 40.00");
}

// An invoice saved through the form's save shows the number it was given, and the search
// matches it; one saved before numbers were given keeps showing its id.
TEST_F(InvoiceListTest, TheListShowsAndSearchesTheInvoiceNumber) {
    // The prefix has to be set before the save, because the number is put together at that moment
    // and starts with it.
    db::update_business_invoice_prefix(shop_, "ASH");
    // This helper stores the invoice without a number, so the row stands for an old one and shows
    // its id.
    const Id older = add_invoice(shop_, "Ravi", 10, "2026-05-02");
    // The number joins the prefix, 26-27 for a date in May 2026, and a counter of four digits that
    // starts at 1. The assertion ends the test early, since the checks below look for this exact
    // text.
    ASSERT_EQ(db::save_invoice(test_support::invoice_request(shop_, "Meera", "2026-05-03")).invoice_number,
              "ASH/26-27/0001");
    open();
    EXPECT_EQ(ids(), (QStringList{"ASH/26-27/0001", id_text(older)}));
    search("ash/26-27/0001");
    EXPECT_EQ(ids(), QStringList{"ASH/26-27/0001"});
    search("26-27");
    EXPECT_EQ(ids(), QStringList{"ASH/26-27/0001"});
}

TEST_F(InvoiceListTest, SearchWaitsForTheLastKey) {
    add_invoice(shop_, "Ravi", 10, "2026-05-02");
    add_invoice(shop_, "Meera", 10, "2026-05-02");
    open();
    // The keys are typed directly here, so the rows can be checked before the delay has run out.
    type(edit("search"), "ravi");
    EXPECT_EQ(rows(), 2);  // not yet
    // The filter runs once the typing has paused. Without this wait the list would still hold both
    // rows.
    test_support::wait_for_debounce(page_);
    EXPECT_EQ(column(C_CUSTOMER), QStringList{"Ravi"});
}

// A date that can't be read can't be placed in a period, so such a row stays visible in each of
// them rather than getting lost. "2026-02-30" has the right shape but is no real day, so a check
// of the pattern alone would not be enough.
TEST_F(InvoiceListTest, ADateThatIsNotADateIsAlwaysShown) {
    add_invoice(shop_, "In range", 1, "2026-05-03");
    add_invoice(shop_, "Before", 1, "2026-04-30");
    add_invoice(shop_, "Words", 1, "someday");
    add_invoice(shop_, "Slashes", 1, "15/05/2025");
    add_invoice(shop_, "Impossible", 1, "2026-02-30");
    add_invoice(shop_, "Empty", 1, "");
    open();
    EXPECT_EQ(column(C_CUSTOMER), (QStringList{"Empty", "Impossible", "Slashes", "Words", "In range"}));
    choose_period("Last Month");
    // Only the two real dates trade places, "Before" for "In range". The four unreadable ones
    // stay, still ordered by id.
    EXPECT_EQ(column(C_CUSTOMER), (QStringList{"Empty", "Impossible", "Slashes", "Words", "Before"}));
}

TEST_F(InvoiceListTest, HeadingFilterPendCombinedWithASearch) {
    add_invoice(shop_, "Ravi", 10, "2026-05-02", "PAID", "queued");
    add_invoice(shop_, "Ravi", 20, "2026-05-02", "PAID", "SENT");
    add_invoice(shop_, "Meera", 30, "2026-05-02", "PAID", "pending");
    add_invoice(shop_, "Ravi", 40, "2026-05-02", "PAID", "ACCEPTED");
    open();
    // The filter is matched against the label shown, not the stored status: queued, pending and
    // ACCEPTED all show as Pending, while SENT does not. "pend" would otherwise miss two of these
    // rows.
    heading_filter(C_WHATSAPP, "pend");
    EXPECT_EQ(page()->heading_filter("WhatsApp"), "pend");
    EXPECT_EQ(column(C_CUSTOMER), (QStringList{"Ravi", "Meera", "Ravi"}));
    // The cards follow the heading filter too: 10 + 30 + 40 = 80, without the 20 that was sent.
    EXPECT_EQ(cards(), "Rs. 80.00 | Rs. 0.00 | Rs. 80.00");
    search("ravi");
    // A row must pass both filters. Meera's 30 is pending but fails the search, and Ravi's 20
    // passes the search but is not pending.
    EXPECT_EQ(column(C_AMOUNT), (QStringList{"40.00", "10.00"}));

    // The pop-up opens with the column's filter; Clear empties it.
    click_heading(C_WHATSAPP);
    ASSERT_NE(page()->heading_popup(), nullptr);
    EXPECT_EQ(page()->heading_popup()->field()->text(), "pend");
    click(page()->heading_popup(), "filter_clear");
    QApplication::processEvents();
    EXPECT_EQ(page()->heading_popup(), nullptr);
    // Clearing the heading filter leaves the search in force, so Ravi's sent 20 returns and
    // Meera's 30 stays out.
    EXPECT_EQ(column(C_AMOUNT), (QStringList{"40.00", "20.00", "10.00"}));
}

TEST_F(InvoiceListTest, HeadingFiltersMatchEachColumnsValue) {
    add_invoice(shop_, "Ravi", 106.2, "2026-05-02", "PAID");
    add_invoice(shop_, "Meera", 1062, "2026-05-09", "DRAFT");
    // Amounts are tried in two forms. "1062.0" is found only in the stored form, as the cell shows
    // 1,062.00, and "1,062" only in the shown one. Likewise "106.20" needs the shown form, because
    // the stored value ends at 106.2.
    const struct {
        int column;
        const char* text;
        QStringList customers;
    } cases[] = {
        {C_AMOUNT, "106.2", {"Ravi"}},  // as stored
        {C_AMOUNT, "1062.0", {"Meera"}},
        {C_AMOUNT, "106.20", {"Ravi"}},  // as shown
        {C_AMOUNT, "1,062", {"Meera"}},
        {C_DATE, "05-09", {"Meera"}},
        {C_STATUS, "draf", {"Meera"}},
        {C_BUSINESS, "ASHA", {"Meera", "Ravi"}},
        {C_CUSTOMER, "zzz", {}},
        {C_WHATSAPP, "not", {"Meera", "Ravi"}},
    };
    open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        heading_filter(k.column, k.text);
        EXPECT_EQ(column(C_CUSTOMER), k.customers);
        // The filter is emptied after each case. Filters on different columns add up, so one left
        // behind would narrow the cases after it.
        heading_filter(k.column, "");
    }
    EXPECT_EQ(rows(), 2);
}

TEST_F(InvoiceListTest, OneHeadingPopupAtATimeEscapeClosesWithoutChange) {
    add_invoice(shop_, "Ravi", 10, "2026-05-02");
    open();
    click_heading(C_ACTIONS);
    EXPECT_EQ(page()->heading_popup(), nullptr);  // the Actions heading has no filter

    click_heading(C_CUSTOMER);
    // A QPointer turns null when its object is deleted, so the old pop-up can be asked about after
    // the next one has replaced it.
    QPointer<ui::HeadingFilterPopup> first = page()->heading_popup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(test_support::find<QLabel>(first, "filter_title")->text(), "Filter: Customer");
    EXPECT_EQ(first->size(), QSize(220, 120));
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    click_heading(C_STATUS);
    // Deletions put off with deleteLater are carried out now, so the replaced pop-up doesn't
    // linger until some later event loop. The check accepts it either deleted or merely hidden.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    QPointer<ui::HeadingFilterPopup> second = page()->heading_popup();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->key(), "Status");

    type(second->field(), "zzz");
    QTest::keyClick(second->field(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(second.isNull() || !second->isVisible());
    // The text typed before Escape was never applied: the filter is still empty and the row is
    // still listed.
    EXPECT_EQ(page()->heading_filter("Status"), "");
    EXPECT_EQ(rows(), 1);

    // Apply takes the text as typed.
    click_heading(C_STATUS);
    type(page()->heading_popup()->field(), "zzz");
    click(page()->heading_popup(), "filter_apply");
    EXPECT_EQ(rows(), 0);
}

// Stored statuses are trimmed and compared in any case, then grouped under a few labels. A status
// outside the groups is shown with a capital at the start of each word, where an underscore starts
// a new word too: "read_receipt" becomes "Read_Receipt".
TEST_F(InvoiceListTest, WhatsappLabels) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Not sent"},          {"  ", "Not sent"},       {"SENT", "Sent"},       {"delivered", "Sent"},
        {" success ", "Sent"},     {"ACCEPTED", "Pending"},  {"pending", "Pending"}, {"Queued", "Pending"},
        {"FAILED", "Failed"},      {"error", "Failed"},      {"rejected", "Failed"}, {"read", "Read"},
        {"READ", "Read"},          {"played back", "Played Back"}, {"read_receipt", "Read_Receipt"},
    };
    for (const auto& [stored, label] : cases)
        EXPECT_EQ(ui::InvoiceList::whatsapp_label(stored), label) << stored;

    // No WhatsApp status is passed, so the column is NULL, while the next row holds an empty
    // string. Both must read as "Not sent".
    add_invoice(shop_, "Null", 1, "2026-05-02", "PAID");
    add_invoice(shop_, "Empty", 1, "2026-05-02", "PAID", "");
    add_invoice(shop_, "Read", 1, "2026-05-02", "PAID", "read");
    open();
    EXPECT_EQ(column(C_WHATSAPP), (QStringList{"Read", "Not sent", "Not sent"}));
}

TEST_F(InvoiceListTest, AGapPressGoesToTheNearerIconAndOutsideTheStripToNone) {
    // Strip of 70 pixels from 25 in the 120-pixel cell: view 25-42, print 51-68, WhatsApp 77-94.
    const Id id = add_invoice(shop_, "Ravi", 10, "2026-05-02");
    // The server address is blanked in the settings, the environment and the packaged defaults.
    // With one left over, the WhatsApp press below could start a send instead of showing the box.
    utils::update_settings([](utils::Json& s) { s["whatsapp_server_url"] = ""; });
    EnvGuard url("WHATSAPP_SERVER_URL", std::nullopt);
    test_support::TempDir tmp;
    const auto packaged = tmp.path() / "packaged.json";
    std::ofstream(packaged) << R"({"whatsapp_server_url": ""})";
    utils::set_packaged_settings_path_for_tests(packaged);
    open();
    // The pixel positions below hold for this width alone, so the test stops here if it differs.
    ASSERT_EQ(table()->columnWidth(C_ACTIONS), ui::ACTIONS_COLUMN_WIDTH);
    auto views = [&] { return page_->findChildren<ui::InvoiceView*>().size(); };

    // 45 lies 3 pixels after the view icon's end at 42 and 6 before the print icon's start at 51,
    // so the press goes to view.
    press_actions(0, 45);  // first half of the gap after the view icon
    EXPECT_EQ(views(), 1);
    EXPECT_EQ(page_->findChildren<ui::InvoiceView*>().at(0)->invoice_id(), id);
    // 74 lies 6 pixels after the print icon's end at 68 and 3 before the WhatsApp icon's start at
    // 77. Print would have opened a second view, so the count must stay at 1.
    press_actions(0, 74);  // second half of the gap before the WhatsApp icon
    EXPECT_EQ(views(), 1);
    EXPECT_EQ(last_box(), "WhatsApp Not Configured / Missing WhatsApp server URL. Set it in Settings.");
    const std::size_t shown = boxes().size();
    // 10 and 20 lie before the strip and 95 and 115 after it. They must neither open a view nor
    // show a box, even when an icon is close by.
    for (const int x : {10, 20, 95, 115}) press_actions(0, x);  // outside the strip
    EXPECT_EQ(views(), 1);
    EXPECT_EQ(boxes().size(), shown);
    // The override is not tied to an object in this test, so it is taken back by hand. Left in
    // place, it would go on naming a file in this test's temporary folder.
    utils::set_packaged_settings_path_for_tests(std::nullopt);
}

TEST_F(InvoiceListTest, ThePrintIconOpensTheViewAndPrintsAtOnce) {
    // A stand-in print command records what it is given; Chromium is the real one.
    test_support::TempDir tmp;
    const auto bin = tmp.path() / "bin";
    std::filesystem::create_directories(bin);
    const auto args = tmp.path() / "lp.args";
    // The script writes one argument to a line, so the search below for ".pdf" with a line break
    // finds an argument that ends in it, not one that merely contains it.
    std::ofstream(bin / "lp") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args.string()
                              << "'\n";
    std::filesystem::permissions(bin / "lp", std::filesystem::perms::owner_all);
    EnvGuard tmpdir("TMPDIR", tmp.path().string());
    EnvGuard path("PATH", bin.string() + ":/usr/bin:/bin");
    EnvGuard sumatra("SUMATRAPDF_PATH", std::nullopt);
    const Id id = add_invoice(shop_, "Ravi", 10, "2026-05-02", "DRAFT");
    open();
    press_actions(0, icon_x(1));
    const auto views = page_->findChildren<ui::InvoiceView*>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]->invoice_id(), id);
    EXPECT_TRUE(boxes().empty()) << last_box().toStdString();
    std::ifstream in(args);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find(".pdf\n"), std::string::npos) << printed;

    // Opened without the list's reload: closing it leaves the rows as read.
    db::get_connection().exec("UPDATE invoices SET customer_name = 'Ravi Kumar' WHERE id = ?", {id});
    click(views[0], "close");
    QApplication::processEvents();
    // The database already holds the new name. The old one in the cell proves that no reload took
    // place, unlike after a view opened by a double click.
    EXPECT_EQ(cell(0, C_CUSTOMER), "Ravi");
}

TEST_F(InvoiceListTest, DoubleClickOpensTheViewAndClosingItReloadsTheList) {
    const Id id = add_invoice(shop_, "Ravi", 10, "2026-05-02", "DRAFT");
    open();
    // The rectangle is in the viewport's coordinates, which is why the mouse events go to the
    // viewport and not to the table.
    const QRect r = table()->visualRect(table()->model()->index(0, C_CUSTOMER));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
    const auto views = page_->findChildren<ui::InvoiceView*>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]->invoice_id(), id);

    // Changed meanwhile: the list shows it once the view is closed through its button.
    db::get_connection().exec("UPDATE invoices SET customer_name = 'Ravi Kumar' WHERE id = ?", {id});
    // The change went straight to the database, so the page can't know of it yet. This check makes
    // sure that the new name seen later comes from closing the view.
    EXPECT_EQ(cell(0, C_CUSTOMER), "Ravi");
    click(views[0], "close");
    QApplication::processEvents();
    EXPECT_EQ(cell(0, C_CUSTOMER), "Ravi Kumar");
}

TEST_F(InvoiceListTest, WhatsappSelectedWithoutASelectionSaysSo) {
    add_invoice(shop_, "Ravi", 10, "2026-05-02");
    open();
    click("whatsapp_selected");
    EXPECT_EQ(last_box(), "No Selection / Select one or more invoices to send.");
    // The message alone is not enough: no background work may have been started either.
    EXPECT_EQ(nav_->work.active(), 0u);
}

// ---- WhatsApp sends -----------------------------------------------------------------------------

namespace {

// Adds what a send needs: a local server that records the uploads, settings that point to it, and
// two parties whose phones are found through the customer name on the invoice. A test scripts the
// server's replies, starts a send from the page and calls settle() before it checks the outcome.
class InvoiceListWhatsappTest : public InvoiceListTest {
protected:
    void SetUp() override {
        InvoiceListTest::SetUp();
        tmp_env_ = std::make_unique<EnvGuard>("TMPDIR", tmp_.path().string());
        // With the variable unset, the address written to the settings on the next line is the one
        // in use.
        url_env_ = std::make_unique<EnvGuard>("WHATSAPP_SERVER_URL", std::nullopt);
        utils::update_settings([&](utils::Json& s) { s["whatsapp_server_url"] = server_.url().toStdString(); });
        // The two numbers are written differently on purpose, one without a country code and one
        // with +91. Both must reach the server as 91 and ten digits.
        test_support::seed_party({.name = "Ravi Kumar", .phone = "98765 43210"});
        test_support::seed_party({.name = "Meera Nair", .phone = "+91 99001 12233"});
    }
    // Waits up to two minutes for the background work to end, then runs the event loop twice: once
    // for what the finished work has queued, and once more for what those handlers queue in turn.
    // Results are shown on the page's thread, so checks made earlier could see the old state.
    void settle() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return nav_->work.active() == 0; }, 120000));
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // The phone field of each upload in order of arrival. Requests without that field are skipped,
    // so the list can be shorter than the number of requests.
    QStringList sent_phones() {
        QStringList out;
        for (const auto& r : server_.requests())
            if (const auto* p = r.part("phone")) out << QString::fromUtf8(p->data);
        return out;
    }
    QStringList sent_invoices() {
        QStringList out;
        for (const auto& r : server_.requests())
            if (const auto* p = r.part("invoice_id")) out << QString::fromUtf8(p->data);
        return out;
    }
    // Selects the shown rows, in this order, as ctrl-clicks do.
    void select_rows(std::initializer_list<int> shown_rows) {
        auto* sel = table()->selectionModel();
        // An earlier selection would otherwise be added to, and its rows would be sent again.
        sel->clearSelection();
        for (const int r : shown_rows)
            sel->select(table()->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Members are destroyed in reverse order, so the server goes first and the environment is
    // restored before this folder, which TMPDIR names, is removed. Keep it above the guards.
    test_support::TempDir tmp_;
    std::unique_ptr<EnvGuard> tmp_env_, url_env_;
    test_support::FastWhatsappTiming fast_timing_;
    test_support::HttpTestServer server_;
};

}  // namespace

TEST_F(InvoiceListWhatsappTest, TheIconSendsOneInvoiceAndTheListShowsTheNewStatus) {
    server_.script({test_support::ScriptedReply::json(200, R"({"status": "sent", "whatsapp_id": "wamid.1"})")});
    const Id id = add_invoice(shop_, "ravi kumar", 10, "2026-05-02");
    open();
    EXPECT_EQ(cell(0, C_WHATSAPP), "Not sent");
    press_actions(0, icon_x(2));
    // The press returns while the send still runs in the background. The status and the box come
    // later, so settle() has to follow.
    EXPECT_EQ(page()->sends_running(), 1);
    settle();
    EXPECT_EQ(page()->sends_running(), 0);
    EXPECT_EQ(last_box(), QString("WhatsApp Sent / Invoice #%1 sent successfully.").arg(id));
    // The invoice has the name in lower case and still finds the party "Ravi Kumar". Its number
    // 98765 43210 is sent without the space and with 91 in front.
    EXPECT_EQ(sent_phones(), QStringList{"919876543210"});
    EXPECT_EQ(cell(0, C_WHATSAPP), "Sent");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    server_.script({test_support::ScriptedReply::json(400, R"({"error": "bad"})")});
    press_actions(0, icon_x(2));
    settle();
    // The server's own error text is not shown; the user gets a fixed message.
    EXPECT_EQ(last_box(), "WhatsApp Failed / Failed to send WhatsApp message. Please try again.");
    // The latest attempt decides the status: an invoice that was Sent turns to Failed when sending
    // it again fails.
    EXPECT_EQ(cell(0, C_WHATSAPP), "Failed");
}

TEST_F(InvoiceListWhatsappTest, BulkSendOfThreeWhereTheSecondHasNoPhoneAndItsPromptIsCancelled) {
    server_.script({test_support::ScriptedReply::json(200, R"({"status": "sent"})")});
    const Id first = add_invoice(shop_, "Ravi Kumar", 10, "2026-05-02");
    const Id second = add_invoice(shop_, "Walk-in Customer", 20, "2026-05-03");
    const Id third = add_invoice(shop_, "Meera Nair", 30, "2026-05-04");
    open();
    ASSERT_EQ(ids(), (QStringList{id_text(third), id_text(second), id_text(first)}));
    // An empty optional stands for a cancelled prompt. One answer is enough, as only the walk-in
    // customer has no stored phone.
    rec_->phone_answers = {std::nullopt};
    // The list shows the highest id first, so row 2 is the first invoice. The rows are selected in
    // the order in which the batch is expected to send them.
    select_rows({2, 1, 0});  // first, second, third
    click("whatsapp_selected");
    // A batch counts as one running send, however many invoices it holds.
    EXPECT_EQ(page()->sends_running(), 1);
    settle();

    // The cancelled prompt skips its own invoice and does not end the batch: the third is still
    // sent.
    EXPECT_EQ(sent_invoices(), (QStringList{id_text(first), id_text(third)}));  // one after another, in order
    EXPECT_EQ(sent_phones(), (QStringList{"919876543210", "919900112233"}));
    ASSERT_EQ(page()->batch_failures().size(), 1u);
    EXPECT_EQ(page()->batch_failures()[0].first, second);
    EXPECT_EQ(page()->batch_failures()[0].second, "Cancelled");
    // The prompt was asked by the event loop, then the summary (cut at its first colon).
    ASSERT_GE(boxes().size(), 2u);
    EXPECT_EQ(boxes()[boxes().size() - 2].title, "Enter Phone Number");
    EXPECT_EQ(last_box(), "WhatsApp Failed / #" + id_text(second));
    // From the top these are the third, second and first invoices. The cancelled one was never
    // tried, so it keeps "Not sent" rather than turning to Failed.
    EXPECT_EQ(column(C_WHATSAPP), (QStringList{"Sent", "Not sent", "Sent"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(InvoiceListWhatsappTest, BulkSendRecordsEveryOutcomeAndSaysAllSentWhenNoneFailed) {
    server_.script({test_support::ScriptedReply::json(200, R"({"status": "sent"})")});
    const Id a = add_invoice(shop_, "Ravi Kumar", 10, "2026-05-02");
    const Id b = add_invoice(shop_, "Walk-in", 20, "2026-05-03");
    open();
    // The leading 00 is dropped as an international prefix, so this typed number is sent as
    // 919845012345.
    rec_->phone_answers = {QString("0091 98450 12345")};
    select_rows({1, 0});
    click("whatsapp_selected");
    settle();
    EXPECT_EQ(last_box(), "WhatsApp Sent / All selected invoices sent successfully.");
    EXPECT_EQ(sent_invoices(), (QStringList{id_text(a), id_text(b)}));
    EXPECT_EQ(sent_phones(), (QStringList{"919876543210", "919845012345"}));

    // A typed number with no digits, then a rejected upload.
    server_.script({test_support::ScriptedReply::json(400, "{}")});
    // The walk-in customer is asked again although a number was typed in the first batch, so a
    // typed number serves that one send and is not kept for the customer.
    rec_->phone_answers = {QString("none")};
    select_rows({1, 0});
    click("whatsapp_selected");
    settle();
    ASSERT_EQ(page()->batch_failures().size(), 2u);
    // The failures keep the order of the batch, and each pairs the invoice with its own reason.
    // The list holds this batch alone.
    EXPECT_EQ(page()->batch_failures()[0], std::make_pair(a, QString(wa::SEND_FAILED)));
    EXPECT_EQ(page()->batch_failures()[1], std::make_pair(b, QString("Missing phone")));
    // The box about the missing phone comes before the summary, so it is looked for among all
    // boxes rather than as the last one.
    EXPECT_TRUE(std::any_of(boxes().begin(), boxes().end(), [](const auto& box) {
        return box.title == "Missing Phone" && box.message == "Valid customer phone number is required.";
    }));
    EXPECT_EQ(last_box(), "WhatsApp Failed / #" + id_text(a));
}

TEST_F(InvoiceListWhatsappTest, APageClosedDuringABatchEndsItCleanly) {
    test_support::ScriptedReply slow = test_support::ScriptedReply::json(200, R"({"status": "delivered"})");
    // The delay keeps the first upload under way long enough for the page to be deleted in the
    // middle of it.
    slow.delay_ms = 1500;
    server_.script({slow});
    const Id first = add_invoice(shop_, "Ravi Kumar", 10, "2026-05-02");
    const Id second = add_invoice(shop_, "Walk-in", 20, "2026-05-03");
    const Id third = add_invoice(shop_, "Meera Nair", 30, "2026-05-04");
    open();
    select_rows({2, 1, 0});
    click("whatsapp_selected");
    // The wait also ends when the work stops without a request, so a send that fails early doesn't
    // use up the whole minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.request_count() > 0 || nav_->work.active() == 0; }, 60000));
    const std::size_t before = boxes().size();
    delete page_;
    // The page is already gone. A stale pointer here would still look like an open page to the
    // fixture's other methods.
    page_ = nullptr;
    settle();
    EXPECT_EQ(boxes().size(), before);  // no prompt for the second, no summary
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the page's loading pop-up went with it
    EXPECT_EQ(sent_invoices(), QStringList{id_text(first)});
    // The send under way finished whole; the others were not touched.
    auto status = [](Id id) {
        return db::get_connection().scalar("SELECT whatsapp_status FROM invoices WHERE id = ?", {id}).opt_text();
    };
    // The server answered "delivered", and it is stored as SENT.
    EXPECT_EQ(status(first), "SENT");
    EXPECT_EQ(status(second), std::nullopt);
    EXPECT_EQ(status(third), std::nullopt);
}

TEST_F(InvoiceListWhatsappTest, QuittingDuringABatchStopsItWithoutBoxes) {
    test_support::ScriptedReply hang = test_support::ScriptedReply::json(200, "{}");
    // The reply is held back for a minute, so the send can't finish by itself while the test stops
    // it.
    hang.delay_ms = 60000;
    server_.script({hang});
    const Id first = add_invoice(shop_, "Ravi Kumar", 10, "2026-05-02");
    add_invoice(shop_, "Meera Nair", 30, "2026-05-04");
    open();
    select_rows({1, 0});
    click("whatsapp_selected");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The upload itself must be under way: the status turns PENDING before it starts.
            return server_.request_count() == 1 &&
                   db::get_connection().scalar("SELECT whatsapp_status FROM invoices WHERE id = ?", {first}).opt_text() ==
                       std::optional<std::string>("PENDING");
        },
        60000));
    const std::size_t before = boxes().size();
    // This returns after the worker has ended, so no work may be left directly afterwards.
    nav_->work.stop_and_join();
    EXPECT_EQ(nav_->work.active(), 0u);
    // Anything the stopped batch had queued for the page would run now, so a late box would show
    // up in the count below.
    QApplication::processEvents();
    EXPECT_EQ(boxes().size(), before);
    // Still the one upload: the second invoice of the batch was never started.
    EXPECT_EQ(server_.request_count(), 1u);
}
