// Parties page: synchronisation before listing, filter and search, save/update/delete.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include "db/db.h"
#include "support/test_env.h"
#include "ui/common/message_box.h"
#include "ui/common/strings.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "ui/masters/party_master.h"

using namespace test_support;
using ui::BoxKind;
using ui::PartyMaster;

namespace {

// Writes the invoice row straight to the database and creates no party itself, so the customer
// reaches the parties list only when a later synchronisation picks the name up. The name is stored
// as given, blanks included, which lets a test see what the synchronisation does with it.
void add_invoice(const std::string& customer) {
    auto c = db::get_connection();
    c.exec("INSERT INTO invoices (business_id, customer_name, invoice_date, total_amount) VALUES (1, ?, ?, ?)",
           {customer, "2026-01-05", 100.0});
}

// Table columns as these tests read them: 0 id, 1 type, 2 name, 3 phone, 4 e-mail, 5 address, 6
// GSTIN, 7 credit limit. A change to the column order must be followed in every numeric index
// below.
class PartyMasterTest : public PageTest {
protected:

    QTableWidget* table(QWidget* page) { return find<QTableWidget>(page, "parties_table"); }
    // Reads column 2 from top to bottom, so comparing the result with a list checks the row order
    // as well as the names.
    QStringList names(QWidget* page) {
        QStringList out;
        for (int r = 0; r < table(page)->rowCount(); ++r) out << cell(table(page), r, 2);
        return out;
    }
    // Gives the first matching row, or -1 when the name is not listed.
    int row_of(QWidget* page, const QString& name) { return static_cast<int>(names(page).indexOf(name)); }
    // Finds the label by its exact text. Qt reports a widget as visible only when its ancestors
    // are shown too, so the page must be on screen; a missing label counts as not shown.
    bool notice_shown(QWidget* page) {
        for (const QLabel* l : page->findChildren<QLabel*>())
            if (l->text() == "No parties found.") return l->isVisible();
        return false;
    }
};

}  // namespace

TEST_F(PartyMasterTest, ACustomerFirstMetOnAnInvoiceIsListed) {
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    EXPECT_EQ(table(page)->rowCount(), 0);
    EXPECT_TRUE(notice_shown(page));

    add_invoice("  Ravi Kumar ");
    // The invoice was added after the first page had listed its parties, so a second opening is
    // needed to run the synchronisation again.
    PartyMaster* fresh = open_page<PartyMaster>(*nav_);
    ASSERT_EQ(table(fresh)->rowCount(), 1);
    EXPECT_FALSE(notice_shown(fresh));
    const auto* t = table(fresh);
    EXPECT_EQ(cell(t, 0, 1), "CUSTOMER");
    EXPECT_EQ(cell(t, 0, 2), "Ravi Kumar");
    // An invoice supplies only the name, so phone, e-mail, address and GSTIN stay blank. The
    // column number is printed on failure to tell the four apart.
    for (int c = 3; c <= 6; ++c) EXPECT_EQ(cell(t, 0, c), "") << c;
    EXPECT_EQ(cell(t, 0, 7), "0.00");
}

TEST_F(PartyMasterTest, SaveNormalisesClearsAndConfirms) {
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    click(page, "save");
    EXPECT_EQ(rec_->boxes.back().title, "Validation Error");
    EXPECT_EQ(rec_->boxes.back().message, "Name is required.");
    // Drops the validation box so that the count of one below covers the successful save alone.
    rec_->boxes.clear();

    choose(page, "party_type", "VENDOR");
    type_into(page, "name", "Kitchen Traders");
    // The country code, blank and hyphen are all expected to go: "+91 98450-12345" is stored as
    // 9845012345.
    type_into(page, "phone", "+91 98450-12345");
    type_into(page, "email", " Sales@Kitchen.IN ");
    type_into(page, "address", "  4 Market Street ");
    // Stored trimmed and in capitals. Its first two digits, 29, also become the party's state
    // code, although no state is chosen here.
    type_into(page, "gstin", " 29aagcm5432q1zt ");
    type_into(page, "credit_limit", "25,000.50");
    click(page, "save");
    ASSERT_EQ(rec_->boxes.size(), 1u);
    EXPECT_EQ(rec_->boxes.back().title, "Success");
    EXPECT_EQ(rec_->boxes.back().message, "Party saved successfully");

    const db::Rows rows = db::fetch_parties(std::string("VENDOR"), false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][db::party_col::PHONE].to_text(), "9845012345");
    EXPECT_EQ(rows[0][db::party_col::EMAIL].to_text(), "sales@kitchen.in");
    EXPECT_EQ(rows[0][db::party_col::ADDRESS].to_text(), "4 Market Street");
    EXPECT_EQ(rows[0][db::party_col::GSTIN].to_text(), "29AAGCM5432Q1ZT");
    EXPECT_EQ(rows[0][db::party_col::STATE_CODE].to_text(), "29");
    EXPECT_DOUBLE_EQ(rows[0][db::party_col::CREDIT_LIMIT].to_double(), 25000.5);
    // The number stored as 25000.5 is listed with a thousands separator and two decimals, which
    // shows that the save also refreshed the table.
    EXPECT_EQ(cell(table(page), 0, 7), "25,000.50");
    // Cleared: CUSTOMER, empty entries, credit 0.
    EXPECT_EQ(find<QComboBox>(page, "party_type")->currentText(), "CUSTOMER");
    EXPECT_EQ(find<QLineEdit>(page, "name")->text(), "");
    EXPECT_EQ(find<QLineEdit>(page, "credit_limit")->text(), "0");

    // A matching vendor in other capitals stores nothing and says so, keeping what was typed;
    // a negative credit limit is refused; unreadable credit counts as 0.
    choose(page, "party_type", "VENDOR");
    type_into(page, "name", "KITCHEN traders");
    // A phone different from the stored one, so that the check further down would notice if the
    // refused save had overwritten the existing vendor.
    type_into(page, "phone", "1111111111");
    click(page, "save");
    EXPECT_EQ(rec_->boxes.back().title, "Party Exists");
    // The box quotes the stored spelling, "Kitchen Traders", not the capitals just typed.
    EXPECT_EQ(rec_->boxes.back().message,
              "A VENDOR named \"Kitchen Traders\" already exists. Nothing was saved; open it from the list to "
              "change its details.");
    EXPECT_EQ(find<QLineEdit>(page, "name")->text(), "KITCHEN traders");
    EXPECT_EQ(db::fetch_parties(std::string("VENDOR"), false).size(), 1u);
    EXPECT_EQ(db::fetch_parties(std::string("VENDOR"), false)[0][db::party_col::PHONE].to_text(), "9845012345");
    choose(page, "party_type", "CUSTOMER");
    type_into(page, "name", "Minus Credit");
    type_into(page, "credit_limit", "-500");
    click(page, "save");
    EXPECT_EQ(rec_->boxes.back().title, "Validation Error");
    EXPECT_EQ(rec_->boxes.back().message, "Credit Limit must not be negative.");
    // The refusal must come before anything is written, so the name cannot be found afterwards.
    EXPECT_FALSE(db::fetch_party_by_name("CUSTOMER", "Minus Credit"));
    type_into(page, "name", "Odd Credit");
    type_into(page, "credit_limit", "lots");
    click(page, "save");
    const auto odd = db::fetch_party_by_name("CUSTOMER", "Odd Credit");
    ASSERT_TRUE(odd.has_value());
    EXPECT_DOUBLE_EQ((*odd)[db::party_col::CREDIT_LIMIT].to_double(), 0);
}

TEST_F(PartyMasterTest, CreditLimitWithThousandsSeparatorIsKeptOnResave) {
    seed_party({.name = "Meena Stores", .phone = "9845012345", .email = "m@s.in", .address = "Market Rd",
                .credit_limit = 1250});
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    ASSERT_EQ(table(page)->rowCount(), 1);
    EXPECT_EQ(cell(table(page), 0, 7), "1,250.00");
    // Double-clicking loads the row into the form and records its id; the save that follows then
    // updates that party instead of adding one.
    double_click_row(table(page), 0);
    EXPECT_TRUE(page->opened_id().has_value());
    // The form holds the formatted text, so saving it unchanged has to read "1,250.00" back as
    // 1250. Stopping at the comma would store 1, and treating it as unreadable would store 0.
    EXPECT_EQ(find<QLineEdit>(page, "credit_limit")->text(), "1,250.00");
    EXPECT_EQ(find<QLineEdit>(page, "email")->text(), "m@s.in");
    click(page, "save");
    const db::Rows rows = db::fetch_parties(std::nullopt, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0][db::party_col::CREDIT_LIMIT].to_double(), 1250);
    EXPECT_EQ(rows[0][db::party_col::NAME].to_text(), "Meena Stores");
    // A successful save also closes the opened party, so the next save starts a new one.
    EXPECT_FALSE(page->opened_id().has_value());
}

TEST_F(PartyMasterTest, UpdatingChangesTheOpenedParty) {
    const auto id = *db::get_or_create_party("CUSTOMER", "Meena Stores");
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    double_click_row(table(page), 0);
    choose(page, "party_type", "VENDOR");
    // The blanks and the leading 0 are dropped, leaving the ten digits 8023456789.
    type_into(page, "phone", "080 2345 6789");
    click(page, "save");
    const auto row = db::fetch_party_by_name("VENDOR", "Meena Stores");
    ASSERT_TRUE(row.has_value());
    // The same id under the new type proves that the row was changed in place, not replaced by a
    // new VENDOR.
    EXPECT_EQ((*row)[db::party_col::ID].to_int(), id);
    EXPECT_EQ((*row)[db::party_col::PHONE].to_text(), "8023456789");
}

TEST_F(PartyMasterTest, ARenameWithBlanksAroundItIsStoredTrimmedAndStaysOneParty) {
    add_invoice("Meena Stores");
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    ASSERT_EQ(names(page), (QStringList{"Meena Stores"}));
    double_click_row(table(page), 0);
    // Stored with its blanks, this name would no longer equal the one on the invoice, and the
    // synchronisation could add a second party for it.
    type_into(page, "name", "  Meena Stores ");
    type_into(page, "phone", "9900112233");
    click(page, "save");
    // The next listing's synchronisation still finds the invoice's customer.
    EXPECT_EQ(names(page), (QStringList{"Meena Stores"}));
    EXPECT_EQ(cell(table(page), 0, 3), "9900112233");
}

TEST_F(PartyMasterTest, LongCellTextStaysOnOneLineWithItsFullTextAsTooltip) {
    const std::string address = "Plot 7, KIADB Industrial Area, Hoskote, Bengaluru Rural District 562114";
    seed_party({.type = "VENDOR", .name = "Health Supplier", .address = address});
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    auto* t = table(page);
    EXPECT_FALSE(t->wordWrap());
    ASSERT_EQ(t->rowCount(), 1);
    EXPECT_EQ(t->item(0, 5)->toolTip(), ui::plain_tooltip(QString::fromStdString(address)));  // shown as typed
    // The row keeps its fixed height; wrapped text would need a taller one.
    EXPECT_EQ(t->rowHeight(0), 38);
}

TEST_F(PartyMasterTest, ColumnsKeepTheirWidthsWhenThereIsRoomAndShrinkToStayInViewWhenNot) {
    seed_party({.name = "Meena Stores",
                .phone = "9900112233",
                .email = "orders@meenastores.in",
                .address = "Market Road",
                .gstin = "29ABCDE1234F1Z5",
                .credit_limit = 1250});
    // Full widths of columns 0 to 6, 1050 in total. With at least 120 for the credit limit column
    // the table needs 1170, the figure tested against the viewport below.
    const int widths[] = {80, 110, 200, 120, 180, 220, 140};
    {
        nav_->resize(1500, 900);
        PartyMaster* page = open_page<PartyMaster>(*nav_);
        // Lets the pending resize and layout events run; before that the column widths may not yet
        // reflect the window size.
        QApplication::processEvents();
        auto* t = table(page);
        for (int c = 0; c < 7; ++c) EXPECT_EQ(t->columnWidth(c), widths[c]) << c;
        EXPECT_GE(t->columnWidth(7), 120);
        delete page;
    }
    // A laptop-sized content area: the credit limit column is still fully in view.
    nav_->resize(1000, 700);
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    QApplication::processEvents();
    auto* t = table(page);
    const int viewport = t->viewport()->width();
    // Guards the rest of the test: with 1170 or more available there would be no shortfall, and
    // the shrinking checks would mean nothing.
    ASSERT_LT(viewport, 1170);
    EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0);
    // The rectangle is in viewport coordinates, so its right edge can be compared directly with
    // the viewport width.
    const QRect credit = t->visualItemRect(t->item(0, 7));
    EXPECT_GT(credit.width(), 60);
    EXPECT_LE(credit.right(), viewport);
    // The shortfall comes out of name, e-mail and address in proportion; codes stay whole.
    EXPECT_LT(t->columnWidth(5), 220);
    // Shrinking in proportion keeps the order of the widths: at 0.6 of full size, for example, the
    // address gets 132 and the name 120.
    EXPECT_GT(t->columnWidth(5), t->columnWidth(2));
    for (int c : {0, 1, 3, 6}) EXPECT_EQ(t->columnWidth(c), widths[c]) << c;
}

TEST_F(PartyMasterTest, FilterAndDebouncedSearch) {
    db::get_or_create_party("CUSTOMER", "Ravi Kumar", "9845012345");
    // The three parties have different fields filled in, so the searches below can reach phone,
    // e-mail, address and GSTIN and still single out one party.
    seed_party({.name = "asha rao", .email = "asha@mail.in"});
    seed_party({.type = "VENDOR", .name = "Zed Supplies", .address = "MG Road", .gstin = "29ABCDE1234F1Z5"});
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    // Character-code order: capitals first.
    EXPECT_EQ(names(page), (QStringList{"Ravi Kumar", "Zed Supplies", "asha rao"}));

    choose(page, "filter", "VENDOR");
    EXPECT_EQ(names(page), (QStringList{"Zed Supplies"}));
    choose(page, "filter", "ALL");

    auto* search = find<QLineEdit>(page, "search");
    EXPECT_EQ(search->placeholderText(), "Type to search...");
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"45012", {"Ravi Kumar"}},
        {"ASHA", {"asha rao"}},
        {"mg road", {"Zed Supplies"}},
        {"29abcde", {"Zed Supplies"}},
        {"kumar 98450", {"Ravi Kumar"}},  // name and phone are searched joined by a blank
        {"nobody", {}},
        {"", {"Ravi Kumar", "Zed Supplies", "asha rao"}},
    };
    // The cases run in order on one page, each text replacing the one before; the last, empty text
    // must bring back the full list after a search that found nothing.
    for (const auto& [text, want] : cases) {
        type_into(page, "search", text);
        // The list changes only after the search delay, so the comparison is retried until it
        // holds or times out.
        QTRY_COMPARE(names(page), want);
        EXPECT_EQ(notice_shown(page), want.isEmpty()) << text.toStdString();
    }
    // Typing the placeholder itself reads as no search text.
    type_into(page, "search", "Type to search...");
    QTRY_COMPARE(names(page).size(), 3);
}

// A search keystroke filters what was listed; it does not synchronise the documents again
// (that waits for the next listing: opening, the filter, a change, "Sync").
TEST_F(PartyMasterTest, SearchingDoesNotSynchroniseAgain) {
    seed_party({.name = "Asha"});
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    // Added after the page was listed. "ash" matches Ashok too, so he would show up if the search
    // synchronised.
    add_invoice("Ashok");
    type_into(page, "search", "ash");
    QTRY_COMPARE(names(page), (QStringList{"Asha"}));
    // The list was already just Asha before typing, so the comparison above can pass before the
    // search has run. This wait makes sure the check below sees its result.
    QTest::qWait(3 * 200);  // well past the search delay
    EXPECT_EQ(names(page), (QStringList{"Asha"}));
    EXPECT_EQ(db::fetch_parties().size(), 1u);

    // Changing the filter lists anew and so synchronises. The search text "ash" is still in place
    // and matches both names.
    choose(page, "filter", "CUSTOMER");
    EXPECT_EQ(names(page), (QStringList{"Asha", "Ashok"}));
}

TEST_F(PartyMasterTest, DeletedCustomerStillOnAnInvoiceComesBack) {
    add_invoice("Ravi Kumar");
    // This customer is on no invoice, so nothing can bring it back once it is deleted.
    db::get_or_create_party("CUSTOMER", "Walk-in");
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    const int r = row_of(page, "Ravi Kumar");
    ASSERT_GE(r, 0);
    const long long old_id = cell(table(page), r, 0).toLongLong();

    // Nothing opened: Delete does nothing.
    click(page, "delete");
    EXPECT_TRUE(rec_->boxes.empty());

    double_click_row(table(page), r);
    // Sets the reply to the coming confirmation: false declines, and both parties must remain.
    rec_->answers = {false};
    click(page, "delete");
    ASSERT_EQ(rec_->boxes.size(), 1u);
    EXPECT_EQ(rec_->boxes[0].title, "Delete");
    EXPECT_EQ(rec_->boxes[0].message, "Delete this party?");
    EXPECT_EQ(names(page).size(), 2);

    rec_->answers = {true};
    // The declined deletion left the party open, so no second double-click is needed. The listing
    // after the deletion synchronises and creates the customer again from the invoice.
    click(page, "delete");
    const int back = row_of(page, "Ravi Kumar");
    ASSERT_GE(back, 0);
    // A new id shows that the old row really was deleted and that this one was made afresh.
    EXPECT_NE(cell(table(page), back, 0).toLongLong(), old_id);
    EXPECT_EQ(cell(table(page), back, 1), "CUSTOMER");

    // Rows may have moved in the new listing, so the position is looked up again.
    const int walk_in = row_of(page, "Walk-in");
    double_click_row(table(page), walk_in);
    rec_->answers = {true};
    click(page, "delete");
    EXPECT_EQ(names(page), (QStringList{"Ravi Kumar"}));
}

TEST_F(PartyMasterTest, SyncButtonListsNamesNewSinceOpening) {
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    add_invoice("New Customer");
    // An open page does not notice the new invoice by itself; the list stays empty until Sync is
    // clicked.
    EXPECT_EQ(table(page)->rowCount(), 0);
    click(page, "sync");
    EXPECT_EQ(names(page), (QStringList{"New Customer"}));
    // A successful synchronisation is silent; only a failure opens a box.
    EXPECT_TRUE(rec_->boxes.empty());
}

TEST_F(PartyMasterTest, SyncFailureIsReported) {
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    {
        // Dropping a table that the synchronisation reads makes it fail. The inner block ends the
        // connection's scope before the click.
        auto c = db::get_connection();
        c.exec("DROP TABLE purchases");
    }
    click(page, "sync");
    ASSERT_EQ(rec_->boxes.size(), 1u);
    EXPECT_EQ(rec_->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(rec_->boxes[0].title, "Sync Failed");
    // Only checked for being non-empty, so the test does not depend on the wording of the error.
    EXPECT_FALSE(rec_->boxes[0].message.isEmpty());
    // The listing's own synchronisation failure is ignored.
    db::get_or_create_party("CUSTOMER", "Still Listed");
    type_into(page, "name", "Another");
    // Saving lists the parties again while the table is still missing; both names must appear even
    // so.
    click(page, "save");
    EXPECT_EQ(names(page), (QStringList{"Another", "Still Listed"}));
}

TEST_F(PartyMasterTest, ASmallWindowScrollsThePageInsteadOfGrowing) {
    // Twelve parties are more than the ten rows the table is tall, and together with the form they
    // do not fit a window 560 high.
    for (int i = 0; i < 12; ++i) db::get_or_create_party("CUSTOMER", "Customer " + std::to_string(i));
    nav_->resize(1000, 560);
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    QApplication::processEvents();
    // A page that insisted on its full height would push the window beyond the size it was given.
    EXPECT_LE(nav_->height(), 560);
    auto* scroll = find<QScrollArea>(page, "page_scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The table keeps its ten rows of height.
    EXPECT_GE(table(page)->height(), 10 * 38);
}

// A wrong GSTIN is refused with what is wrong; without a GSTIN the state is chosen from the
// list, and opening the party shows it again.
TEST_F(PartyMasterTest, GstinIsCheckedAndTheStateIsTheGstinsOrChosen) {
    PartyMaster* page = open_page<PartyMaster>(*nav_);
    auto* state = find<QComboBox>(page, "party_state");
    type_into(page, "name", "Goa Guest House");
    // The GSTIN saved in the earlier test with its state digits changed from 29 to 30. The last
    // character is a check character computed from the others, so T no longer fits.
    type_into(page, "gstin", "30AAGCM5432Q1ZT");
    // The state follows the first two digits as soon as they are typed, and is locked, even though
    // the GSTIN as a whole is later refused.
    EXPECT_FALSE(state->isEnabled());
    EXPECT_EQ(state->currentText(), "Goa (30)");
    click(page, "save");
    ASSERT_EQ(rec_->boxes.size(), 1u);
    EXPECT_EQ(rec_->boxes.back().title, "Validation Error");
    EXPECT_NE(rec_->boxes.back().message.indexOf("last character of this GSTIN"), -1) << rec_->boxes.back().message.toStdString();
    EXPECT_TRUE(db::fetch_parties(std::nullopt, false).empty());

    // Emptying the GSTIN unlocks the list, which has to happen before a state can be chosen by
    // hand.
    type_into(page, "gstin", "");
    EXPECT_TRUE(state->isEnabled());
    choose(page, "party_state", "Goa (30)");
    click(page, "save");
    EXPECT_EQ(rec_->boxes.back().message, "Party saved successfully");
    const auto row = *db::fetch_party_by_name("CUSTOMER", "Goa Guest House");
    // Only the code is stored, not the label "Goa (30)" shown in the list.
    EXPECT_EQ(row[db::party_col::STATE_CODE].to_text(), "30");
    EXPECT_EQ(state->currentText(), "");  // the form is cleared
    // Opens the only listed party; its stored code 30 must be turned back into the list entry.
    page->open_row(0);
    EXPECT_EQ(state->currentText(), "Goa (30)");
}
