// Settings page, driven through its fields and buttons: the default business, financial years,
// the invoice settings with the colour rule, the template preview, Test Print without a printer
// and through a private print server with a stand-in lp, the theme, the backup folder and
// schedule, and the page's wheel scrolling beside the wheel guard.
#include "ui/maintenance/settings.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>

#include "db/db.h"
#include "support/page_test.h"
#include "support/private_cups.h"
#include "support/seed.h"
#include "ui/common/kit.h"
#include "ui/sales/invoice_preview.h"
#include "utils/backup_utils.h"
#include "utils/preferences.h"

namespace {

namespace fs = std::filesystem;
using test_support::EnvGuard;

// Drives a real Settings page the way a person would, then checks the message boxes, the widgets
// and the stored rows. Each test seeds businesses and preferences first and opens the page
// afterwards, because the page reads them as it opens. SetUp redirects printing and temporary
// files into tmp_, so a test print ends in a shell script whose traces the small path helpers find
// again. The guards sit in unique_ptr members so that a test can end one early, as the print
// server test does with cups_env_.
class SettingsPageTest : public test_support::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // No print server unless a test starts its own; temporary files in the test's folder;
        // the print command is a stand-in that records its arguments and keeps a copy of the file.
        fs::create_directories(bin());
        // The socket path names a file that nothing here creates, so a lookup through CUPS finds
        // no server. PRINTER and LPDEST are cleared as well, since either of them can name a
        // default printer on the machine running the tests.
        cups_env_ = std::make_unique<EnvGuard>("CUPS_SERVER", (tmp_.path() / "no-cups.sock").string());
        printer_env_ = std::make_unique<EnvGuard>("PRINTER", std::nullopt);
        lpdest_env_ = std::make_unique<EnvGuard>("LPDEST", std::nullopt);
        // Qt takes its temporary folder from TMPDIR on Unix, which lets temporary_pdfs() look in
        // one place for leftovers. The folder has to be created too, because the recursive
        // iterator throws when its starting folder is missing.
        tmp_env_ = std::make_unique<EnvGuard>("TMPDIR", (tmp_.path() / "tmp").string());
        fs::create_directories(tmp_.path() / "tmp");
        path_env_ = std::make_unique<EnvGuard>("PATH", bin().string() + ":/usr/bin:/bin");
        sumatra_env_ = std::make_unique<EnvGuard>("SUMATRAPDF_PATH", std::nullopt);
        stand_in_lp("exit 0");
    }

    // A business row of its own (the masters store's add_business keeps one business).
    std::int64_t business(const std::string& name, const std::string& tpl = "Classic",
                          const std::string& thermal = "80mm", const std::string& colour = "#1f8b2e") {
        // The row is inserted directly, and columns not named here take the table's defaults, such
        // as the prefix INV that a later test expects. The returned id is what tests pass on to
        // seed years and invoices or to read the row back.
        auto c = db::get_connection();
        c.exec("INSERT INTO businesses (name, invoice_template, thermal_paper_mm, green_grid_color) "
               "VALUES (?, ?, ?, ?)",
               {name, tpl, thermal, colour});
        return c.last_insert_id();
    }
    db::Row business_row(std::int64_t id) {
        // Reads the table afresh on each call, so a test sees what is stored at that moment and
        // not what the page shows. An id without a row gives an empty Row, so pass an id that
        // business() returned.
        for (const auto& row : db::fetch_businesses())
            if (row[db::business_col::ID].to_int() == id) return row;
        return {};
    }
    fs::path bin() const { return tmp_.path() / "bin"; }
    fs::path lp_args() const { return tmp_.path() / "lp.args"; }
    fs::path printed_copy() const { return tmp_.path() / "printed.pdf"; }
    void stand_in_lp(const std::string& tail) {
        const fs::path p = bin() / "lp";
        // The script writes each argument on a line of its own to lp.args, copies the file named
        // by the last argument to printed.pdf, and then runs the tail, which sets the exit status.
        // Opening the stream truncates the file, so a second call replaces the behaviour, for
        // example from success to failure. The stream is a temporary and closes at the end of the
        // statement, before the permissions are set.
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << lp_args().string()
                         << "'\nfor a in \"$@\"; do last=\"$a\"; done\ncp \"$last\" '" << printed_copy().string()
                         << "'\n" << tail << "\n";
        // The execute bit is needed here: without it the script could not be run as a command.
        fs::permissions(p, fs::perms::owner_all);
    }
    // The PDF files in the temporary folder.
    std::vector<fs::path> temporary_pdfs() const {
        // The search goes into subfolders too, so a PDF written in a temporary directory of its
        // own still counts as a leftover.
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(tmp_.path() / "tmp"))
            if (e.path().extension() == ".pdf") out.push_back(e.path());
        return out;
    }
    // The cast is unchecked, so call this after show_page<ui::Settings>() and not once the page
    // has been deleted.
    ui::Settings* page() { return static_cast<ui::Settings*>(page_); }
    QCheckBox* check(const char* name) { return w<QCheckBox>(name); }
    QStringList items(const char* name) {
        // The texts keep the drop-down's order, so comparing with a list checks the order as well
        // as the contents.
        QStringList out;
        for (int i = 0; i < box(name)->count(); ++i) out << box(name)->itemText(i);
        return out;
    }

    // Members are destroyed in reverse order, so with the folder declared first the guards end
    // before the folder their values point into.
    test_support::TempDir tmp_;
    std::unique_ptr<EnvGuard> cups_env_, printer_env_, lpdest_env_, tmp_env_, path_env_, sumatra_env_;
};

TEST_F(SettingsPageTest, OpensWithTheStoredPreferences) {
    // Asha Traders is stored first and Ravi Stores is the saved default, which tells the three
    // drop-downs apart: the default follows the preference, while the financial year and invoice
    // choices start at the first business.
    business("Asha Traders");
    business("Ravi Stores", "Modern", "58mm", "#0F766E");
    utils::set_default_business_name("Ravi Stores");
    utils::set_theme("minty");
    utils::set_currency_symbol("₹");
    // The schedule goes in as "weekly" and the drop-down must show "Weekly", so the match between
    // the two cannot depend on case.
    utils::set_backup_settings(std::string("/srv/backups"), std::string("weekly"));
    utils::set_bw_mode(true);
    utils::set_branding_enabled(false);
    show_page<ui::Settings>();

    EXPECT_EQ(box("default_business")->currentText(), "Ravi Stores");
    EXPECT_EQ(box("fy_business")->currentText(), "Asha Traders");
    EXPECT_EQ(box("invoice_business")->currentText(), "Asha Traders");
    EXPECT_EQ(items("template"), (QStringList{"Classic", "Modern", "Compact", "Green Grid", "Thermal"}));
    EXPECT_EQ(items("thermal_paper"), (QStringList{"80mm", "58mm"}));
    EXPECT_EQ(items("green_grid"), (QStringList{"Green", "Teal", "Blue", "Orange", "Purple", "Red", "Gray"}));
    EXPECT_EQ(items("theme"), (QStringList{"veltara", "flatly", "cosmo", "litera", "journal", "minty", "sandstone",
                                           "united", "yeti"}));
    EXPECT_EQ(items("backup_schedule"), (QStringList{"Manual", "Daily", "Weekly"}));
    EXPECT_EQ(edit("currency")->text(), "₹");
    EXPECT_TRUE(check("bw_mode")->isChecked());
    EXPECT_FALSE(check("branding_enabled")->isChecked());
    EXPECT_FALSE(check("half_page_print")->isChecked());
    // Qt reads a single ampersand in a button's text as the mark of a shortcut key. The doubled
    // one is what makes the box display "Black & White".
    EXPECT_EQ(check("bw_mode")->text(), "Black && White");
    EXPECT_EQ(box("theme")->currentText(), "minty");
    EXPECT_EQ(edit("backup_dir")->text(), "/srv/backups");
    EXPECT_EQ(box("backup_schedule")->currentText(), "Weekly");
    EXPECT_EQ(label("active_printer"), "Active Printer: Not set");
    EXPECT_EQ(label("last_backup"), "Last Backup: Never");
    for (const char* text : {"Business Defaults", "Financial Year", "Invoice Settings", "App Preferences",
                             "Backup Settings", "Create New FY", "Restart required after theme change.",
                             "Scheduling is stored for now; automation can be added later."})
        EXPECT_TRUE(shows_label(text)) << text;
    EXPECT_TRUE(shows_label(QString::fromUtf8("Default FY (India): April 1 \u2013 March 31")));

    // The second business's invoice settings, with its colour matched regardless of case.
    choose(box("invoice_business"), "Ravi Stores");
    EXPECT_EQ(box("template")->currentText(), "Modern");
    EXPECT_EQ(box("thermal_paper")->currentText(), "58mm");
    EXPECT_EQ(box("green_grid")->currentText(), "Teal");
}

TEST_F(SettingsPageTest, DefaultBusinessAndThemeAreSavedOnTheirButtons) {
    business("Asha Traders");
    business("Ravi Stores");
    show_page<ui::Settings>();
    // The fallback to the first business is a display choice. The preference remains empty, as the
    // check before the click shows, so opening the page must not write it.
    EXPECT_EQ(box("default_business")->currentText(), "Asha Traders");  // nothing stored: the first
    choose(box("default_business"), "Ravi Stores");
    EXPECT_EQ(utils::get_default_business_name(), std::nullopt);  // nothing saved before the button
    click("save_default_business");
    EXPECT_EQ(last_box(), "Saved / Default business updated.");
    EXPECT_EQ(utils::get_default_business_name(), std::optional<std::string>("Ravi Stores"));

    EXPECT_EQ(box("theme")->currentText(), "veltara");
    choose(box("theme"), "sandstone");
    click("save_theme");
    EXPECT_EQ(last_box(), "Saved / Theme saved. Restart app to apply.");
    EXPECT_EQ(utils::get_theme(), "sandstone");
}

TEST_F(SettingsPageTest, TheProposedYearIsTheIndianYearContainingToday) {
    business("Asha Traders", "Classic");
    {
        auto c = db::get_connection();
        // With a January start a proposal based on the business would run from 1 January to 31
        // December, so the April dates expected below show that the column is not used.
        c.exec("UPDATE businesses SET fy_start_month = 1");  // the proposal ignores the business's own start
    }
    struct Case {
        QDate today;
        // The year turns on 1 April. 15 May and 1 April 2026 fall in the year that starts in 2026,
        // while 31 March and 10 January 2026 still belong to the one that started on 1 April 2025.
        // The two middle cases are the last and first day on either side of the turn.
        QString start, end;
    } cases[] = {{QDate(2026, 5, 15), "2026-04-01", "2027-03-31"},
                 {QDate(2026, 4, 1), "2026-04-01", "2027-03-31"},
                 {QDate(2026, 3, 31), "2025-04-01", "2026-03-31"},
                 {QDate(2026, 1, 10), "2025-04-01", "2026-03-31"}};
    for (const auto& c : cases) {
        // The fixed date must be in place before the page opens, because the proposal is made
        // then. It lives in the loop body, so each case ends its own date before the next one
        // begins.
        test_support::FixedToday today(c.today);
        show_page<ui::Settings>();
        EXPECT_EQ(date("fy_start")->text(), c.start) << c.today.toString().toStdString();
        EXPECT_EQ(date("fy_end")->text(), c.end) << c.today.toString().toStdString();
    }
}

TEST_F(SettingsPageTest, ChoosingABusinessListsItsYearsAndProposesTheYearAgain) {
    business("Asha Traders");
    const auto second = business("Ravi Stores");
    db::add_financial_year(second, "2024-25", "2024-04-01", "2025-03-31");
    db::add_financial_year(second, "2025-26", "2025-04-01", "2026-03-31");
    show_page<ui::Settings>();
    EXPECT_EQ(box("existing_fy")->count(), 0);
    // A date far from any expected value is typed first, so the check for 2026-04-01 below passes
    // only if choosing the business has overwritten the entry.
    type(date("fy_start"), "2020-01-01");
    choose(box("fy_business"), "Ravi Stores");
    EXPECT_EQ(items("existing_fy"), (QStringList{"2025-26", "2024-25"}));  // newest start first
    EXPECT_EQ(box("existing_fy")->currentText(), "2025-26");
    EXPECT_EQ(date("fy_start")->text(), "2026-04-01");
    EXPECT_EQ(date("fy_end")->text(), "2027-03-31");
}

TEST_F(SettingsPageTest, CreatingAFinancialYearTwiceKeepsOneRow) {
    const auto id = business("Asha Traders");
    db::add_financial_year(id, "2024-25", "2024-04-01", "2025-03-31");
    show_page<ui::Settings>();
    EXPECT_EQ(items("existing_fy"), QStringList{"2024-25"});
    type(date("fy_start"), "2025-04-01");
    type(date("fy_end"), "2026-03-31");
    // The second click repeats the same dates. It must report success again, yet the table ends
    // with two rows: the seeded 2024-25 and a single 2025-26, whose label comes from the start
    // year and the last two digits of the end year.
    for (int i = 0; i < 2; ++i) {
        click("create_fy");
        EXPECT_EQ(last_box(), "Saved / Financial Year 2025-26 created.");
        EXPECT_EQ(date("fy_start")->text(), "2025-04-01");  // the dates stay for the next try
    }
    // One box for each click, so the repeated creation brought up no extra warning beside its
    // success message.
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_EQ(items("existing_fy"), (QStringList{"2025-26", "2024-25"}));
    EXPECT_EQ(box("existing_fy")->currentText(), "2025-26");
    EXPECT_EQ(db::fetch_financial_years(id).size(), 2u);
}

TEST_F(SettingsPageTest, FinancialYearRefusals) {
    const auto id = business("Asha Traders");
    show_page<ui::Settings>();
    // The end must be strictly later than the start, so equal dates are refused like reversed
    // ones. 2026-02-30 has the right shape but is no day in the calendar, 01-04-2025 has its parts
    // in the wrong order, and an empty entry is treated as an invalid date, not as a missing one.
    struct Case {
        QString start, end, box;
    } cases[] = {
        {"2025-04-01", "2025-04-01", "Invalid FY / End date must be after start date."},
        {"2025-04-01", "2025-03-31", "Invalid FY / End date must be after start date."},
        {"2025-04-01", "2026-02-30", "Invalid FY / Enter valid dates."},
        {"01-04-2025", "2026-03-31", "Invalid FY / Enter valid dates."},
        {"", "2026-03-31", "Invalid FY / Enter valid dates."},
    };
    for (const auto& c : cases) {
        type(date("fy_start"), c.start);
        type(date("fy_end"), c.end);
        click("create_fy");
        EXPECT_EQ(last_box(), c.box) << c.start.toStdString() << " " << c.end.toStdString();
    }
    // Checked once after the whole table: a refusal that still wrote a row in any of the cases
    // would show up here.
    EXPECT_TRUE(db::fetch_financial_years(id).empty());
}

TEST_F(SettingsPageTest, WithoutABusinessNothingIsCreatedOrStoredPerBusiness) {
    show_page<ui::Settings>();
    EXPECT_EQ(box("default_business")->count(), 0);
    click("create_fy");
    EXPECT_EQ(last_box(), "Missing Business / Select a business.");
    // The count is taken because last_box() would go on returning the earlier "Missing Business"
    // message. Comparing sizes is what proves that the next click shows nothing.
    const size_t shown = boxes().size();
    click("save_default_business");  // no name to store: nothing happens
    EXPECT_EQ(boxes().size(), shown);
    EXPECT_EQ(utils::get_default_business_name(), std::nullopt);
    click("save_invoice_settings");
    EXPECT_EQ(last_box(), "Saved / Invoice settings updated.");  // the shared options still save
}

TEST_F(SettingsPageTest, ChoosingAColourSwitchesToGreenGridAndSaveStoresTheBusinessSettings) {
    const auto id = business("Asha Traders", "Modern", "58mm");
    show_page<ui::Settings>();
    EXPECT_EQ(box("template")->currentText(), "Modern");
    EXPECT_EQ(box("thermal_paper")->currentText(), "58mm");
    EXPECT_EQ(box("green_grid")->currentText(), "Green");
    EXPECT_EQ(w<QLabel>("green_grid_swatch")->property("color").toString(), "#1f8b2e");

    // Picking a colour moves the template from Modern to Green Grid on the page. The swatch
    // follows in the same step, from #1f8b2e to #2563eb.
    choose(box("green_grid"), "Blue");
    EXPECT_EQ(box("template")->currentText(), "Green Grid");
    EXPECT_EQ(w<QLabel>("green_grid_swatch")->property("color").toString(), "#2563eb");
    // The property alone would not show what is painted, so a pixel a little inside the top left
    // corner of the swatch is compared as well.
    EXPECT_EQ(w<QLabel>("green_grid_swatch")->pixmap().toImage().pixelColor(5, 5), QColor("#2563eb"));
    EXPECT_EQ(business_row(id)[db::business_col::INVOICE_TEMPLATE].to_text(), "Modern");  // not saved yet

    click("save_invoice_settings");
    EXPECT_EQ(last_box(), "Saved / Invoice settings updated.");
    const db::Row row = business_row(id);
    EXPECT_EQ(row[db::business_col::INVOICE_TEMPLATE].to_text(), "Green Grid");
    // The paper width was not touched on the page, and saving must write back the 58mm that was
    // loaded and not a default.
    EXPECT_EQ(row[db::business_col::THERMAL_PAPER_MM].to_text(), "58mm");
    EXPECT_EQ(row[db::business_col::GREEN_GRID_COLOR].to_text(), "#2563eb");

    // A template chosen after the colour stays as chosen.
    choose(box("template"), "Thermal");
    choose(box("thermal_paper"), "80mm");
    click("save_invoice_settings");
    EXPECT_EQ(business_row(id)[db::business_col::INVOICE_TEMPLATE].to_text(), "Thermal");
    EXPECT_EQ(business_row(id)[db::business_col::THERMAL_PAPER_MM].to_text(), "80mm");
    EXPECT_EQ(business_row(id)[db::business_col::GREEN_GRID_COLOR].to_text(), "#2563eb");
}

TEST_F(SettingsPageTest, AnUnknownColourKeepsThePreviousChoice) {
    // #123456 is a well-formed colour without an entry in the list, and "not a colour" is no
    // colour at all. Both must be handled alike: the drop-down keeps the label it had, which is
    // Green when the page has just opened and Teal after Teal Shop.
    business("Odd Shop", "Classic", "80mm", "#123456");
    business("Teal Shop", "Green Grid", "80mm", "#0f766e");
    business("Other Odd", "Classic", "80mm", "not a colour");
    show_page<ui::Settings>();
    EXPECT_EQ(box("green_grid")->currentText(), "Green");  // nothing to keep: Green
    choose(box("invoice_business"), "Teal Shop");
    EXPECT_EQ(box("green_grid")->currentText(), "Teal");
    EXPECT_EQ(box("template")->currentText(), "Green Grid");
    choose(box("invoice_business"), "Other Odd");
    EXPECT_EQ(box("green_grid")->currentText(), "Teal");  // the previous business's label stays
    EXPECT_EQ(box("template")->currentText(), "Classic");
    // Loading a business is not choosing a colour: the template is the business's own.
    choose(box("invoice_business"), "Odd Shop");
    EXPECT_EQ(box("template")->currentText(), "Classic");
}

TEST_F(SettingsPageTest, SaveKeepsTheStoredCurrencyWhenTheFieldIsEmptyAndStoresTheOptions) {
    business("Asha Traders");
    utils::set_currency_symbol("₹");
    show_page<ui::Settings>();
    // Spaces count as an empty entry, so the stored rupee sign survives. The three options set
    // next are still saved by the same click, which shows that a blank currency does not stop the
    // rest.
    type(edit("currency"), "   ");
    check("bw_mode")->setChecked(true);
    check("branding_enabled")->setChecked(false);
    check("half_page_print")->setChecked(true);
    click("save_invoice_settings");
    EXPECT_EQ(last_box(), "Saved / Invoice settings updated.");
    EXPECT_EQ(utils::get_currency_symbol(), "₹");
    EXPECT_TRUE(utils::get_bw_mode());
    EXPECT_FALSE(utils::get_branding_enabled());
    EXPECT_TRUE(utils::get_half_page_print());

    // The sign is trimmed before it is stored, so " $ " becomes "$".
    type(edit("currency"), " $ ");
    click("save_invoice_settings");
    EXPECT_EQ(utils::get_currency_symbol(), "$");
}

TEST_F(SettingsPageTest, PreviewShowsTheSampleThenTheLatestInvoice) {
    const auto id = business("Asha Traders");
    show_page<ui::Settings>();
    // Choosing Purple also selects Green Grid. Nothing is saved before the preview, so finding
    // #7c3aed in its HTML shows that the preview takes its settings from the page and not from the
    // business row.
    choose(box("green_grid"), "Purple");
    click("preview_template");
    auto previews = page()->findChildren<ui::InvoicePreview*>();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0]->windowTitle(), "Invoice Preview");
    EXPECT_TRUE(previews[0]->isVisible());
    const std::string sample = previews[0]->html().toStdString();
    EXPECT_NE(sample.find("INV-1001"), std::string::npos);
    EXPECT_NE(sample.find("Asha Traders"), std::string::npos);
    EXPECT_NE(sample.find("#7c3aed"), std::string::npos);  // Green Grid in the chosen colour
    // The preview is a child of the page and would be found again by the next search, so it is
    // removed to keep the later count at one.
    delete previews[0];

    // The invoice has 3 units at 411.50, which makes 1,234.50. With GST off nothing is added, so
    // the taxable amount and the grand total below carry the same figure.
    const auto product = test_support::seed_product({.business_id = id, .name = "Rice", .type = "SERVICE"});
    test_support::seed_invoice({.business_id = id,
                                .customer_name = "Ravi Kumar",
                                .status = "PAID",
                                .gst_applicable = false,
                                .lines = {{product, 3, 411.5, 0, std::nullopt, 0}}});
    choose(box("template"), "Classic");
    click("preview_template");
    previews = page()->findChildren<ui::InvoicePreview*>();
    ASSERT_EQ(previews.size(), 1);
    const std::string latest = previews[0]->html().toStdString();
    // The sample's number must be absent: once the business has an invoice of its own, the preview
    // is built from that one.
    EXPECT_EQ(latest.find("INV-1001"), std::string::npos);
    EXPECT_NE(latest.find("Ravi Kumar"), std::string::npos);
    // Bare totals; the item rows keep their symbol.
    EXPECT_NE(latest.find("<td>Taxable Amount</td><td class=\"right\">1,234.50</td>"), std::string::npos);
    EXPECT_NE(latest.find("<td>Grand Total</td><td class=\"right nowrap\">1,234.50</td>"), std::string::npos);
    EXPECT_NE(latest.find("Rs. 411.50"), std::string::npos);
    EXPECT_TRUE(boxes().empty()) << last_box().toStdString();
}

TEST_F(SettingsPageTest, TestPrintWithoutAPrinterMakesNoPdf) {
    business("Asha Traders");
    show_page<ui::Settings>();
    click("test_print");
    EXPECT_EQ(last_box(), "Printer Not Found / No default printer is configured.");
    EXPECT_EQ(label("active_printer"), "Active Printer: Not set");
    EXPECT_TRUE(temporary_pdfs().empty());
    EXPECT_FALSE(fs::exists(lp_args()));
}

TEST_F(SettingsPageTest, TestPrintSendsTheTestPageToTheDefaultPrinter) {
    if (!test_support::PrivateCups::possible()) GTEST_SKIP() << "needs root and the cups-daemon package";
    // The guard still points CUPS at a socket without a server, so it has to end before the
    // private server starts and the page asks for printers.
    cups_env_.reset();
    test_support::PrivateCups cups;  // the default printer Office_PDF; lp is the stand-in
    business("Asha Traders");
    show_page<ui::Settings>();
    EXPECT_EQ(label("active_printer"), "Active Printer: Office_PDF");

    click("test_print");
    EXPECT_EQ(last_box(), "Test Print / Test print sent to the default printer.");
    const std::string args = test_support::read_text_file(lp_args());
    // Finding the text at position 0 is a starts-with test. The first argument is "--", which ends
    // the options, so a file name beginning with a dash could not be taken for one. No printer
    // name comes before it, so lp is left to use its default.
    ASSERT_EQ(args.rfind("--\n", 0), 0u) << args;
    EXPECT_TRUE(args.ends_with(".pdf\n")) << args;
    // The page that went to lp: one A4 page with the test text; the temporary file is gone.
    QProcess info;
    info.start("/usr/bin/pdfinfo", {QString::fromStdString(printed_copy().string())});
    info.waitForFinished(30000);
    const QString pdf = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(pdf.contains(QRegularExpression(R"(Pages:\s+1\n)"))) << pdf.toStdString();
    // A4 is about 595.28 by 841.89 points. The pattern accepts 594 or 595 by 841 or 842, with or
    // without decimals, to allow for rounding in the PDF.
    EXPECT_TRUE(pdf.contains(QRegularExpression(R"(Page size:\s+59[45](\.\d+)? x 84[12])"))) << pdf.toStdString();
    EXPECT_TRUE(temporary_pdfs().empty());

    stand_in_lp("echo 'lp: Error - The printer or class does not exist.' >&2; exit 1");
    click("test_print");
    EXPECT_EQ(last_box(), "Print Failed / Test print failed. Check printer and try again.");
    EXPECT_TRUE(temporary_pdfs().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SettingsPageTest, BackupFolderAndScheduleWithTheLastBackupLine) {
    business("Asha Traders");
    test_support::TempDir folder;
    utils::set_last_backup_date("2026-05-01 09:30");
    show_page<ui::Settings>();
    EXPECT_EQ(label("last_backup"), "Last Backup: 2026-05-01 09:30");  // no file in ./backups: the stored text

    ui::ScriptFileChooser chooser;
    chooser->answers = {QString::fromStdString(folder.path().string())};
    click("browse_backup_dir");
    EXPECT_EQ(chooser->requests.back().title, "Select Backup Folder");
    EXPECT_EQ(edit("backup_dir")->text(), QString::fromStdString(folder.path().string()));
    // An empty answer is how the chooser reports a cancelled dialog. Taking it as a path would
    // wipe the entry.
    chooser->answers = {QString()};  // cancelled: the field keeps its text
    click("browse_backup_dir");
    EXPECT_EQ(edit("backup_dir")->text(), QString::fromStdString(folder.path().string()));

    // A backup file in the chosen folder: the line shows its time once the folder is saved.
    utils::set_backup_clock([] { return QDateTime(QDate(2026, 5, 14), QTime(18, 45, 2)); });
    const auto made = utils::create_backup(folder.path());
    utils::set_backup_clock({});
    utils::set_last_backup_date("2026-05-01 09:30");
    choose(box("backup_schedule"), "Daily");
    click("save_backup_settings");
    EXPECT_EQ(last_box(), "Saved / Backup settings updated.");
    const auto stored = utils::get_backup_settings();
    EXPECT_EQ(stored.backup_dir, std::optional<std::string>(folder.path().string()));
    EXPECT_EQ(stored.backup_schedule, "Daily");
    // No folder is passed, so this lookup depends on the folder saved by the click just before and
    // would not be meaningful ahead of it.
    const auto latest = utils::get_latest_backup_info();
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(label("last_backup"), "Last Backup: " + QString::fromStdString(latest->timestamp));

    // An empty field leaves the stored folder as it was.
    type(edit("backup_dir"), "  ");
    choose(box("backup_schedule"), "Manual");
    click("save_backup_settings");
    EXPECT_EQ(utils::get_backup_settings().backup_dir, std::optional<std::string>(folder.path().string()));
    EXPECT_EQ(utils::get_backup_settings().backup_schedule, "Manual");
    fs::remove(made);
}

// ---- The mouse wheel ------------------------------------------------------------------------

// One wheel event of the given vertical delta over the middle of w; whether it was accepted.
bool turn(QWidget* w, int delta) {
    // The angle delta counts eighths of a degree, so 120 is one notch of a common wheel, and
    // negative values turn towards the user. The pixel delta stays empty, as with a plain mouse.
    // sendEvent delivers at once and runs filters installed on the application, so the accepted
    // flag can be read straight afterwards.
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent ev(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
    return ev.isAccepted();
}

TEST_F(SettingsPageTest, TheWheelAnywhereScrollsThePageButAFocusedFieldKeepsItsTurns) {
    ui::install_wheel_guard(*qApp);
    business("Asha Traders");
    show_page<ui::Settings>();
    // A low window makes the page taller than its view, without which the scroll bar would have no
    // range. The pending layout events must run before the range and the viewport height are read.
    nav_->resize(1000, 420);
    QApplication::processEvents();
    QScrollBar* bar = page()->scroll_area()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // One notch moves a tenth of the viewport's height and at least one pixel. It is worked out
    // after the resize, since the height changes with it.
    const int unit = std::max(1, page()->scroll_area()->viewport()->height() / 10);
    QWidget* title = page()->findChild<QLabel*>("card_title");
    QComboBox* theme = box("theme");

    // Three notches down (-360) move three units and two notches up (240) move back two. The last
    // two rows depend on their order: the first 60 moves nothing and is remembered, and the second
    // completes 120 and moves one unit up, although the bar was reset in between.
    struct Case {
        QWidget* over;
        int delta;
        int moved_units;
    } cases[] = {
        {title, -120, 1},  {title, -360, 3}, {title, 240, -2},  // delta / 120, negated
        {theme, -120, 1},                                       // an unfocused field: the page scrolls
        {title, 60, 0},    {title, 60, -1},                     // half turns add up to a unit
    };
    for (const auto& c : cases) {
        // Starting from the middle leaves room in both directions, so the ends of the bar do not
        // cut a move short.
        bar->setValue(bar->maximum() / 2);
        const int before = bar->value();
        turn(c.over, c.delta);
        EXPECT_EQ(bar->value(), before + c.moved_units * unit) << c.delta;
    }
    EXPECT_EQ(theme->currentText(), "veltara");

    // A focused drop-down takes the turn (as the wheel guard allows) and the page stays.
    theme->setFocus();
    ASSERT_TRUE(theme->hasFocus());
    const int before = bar->value();
    turn(theme, -120);
    EXPECT_EQ(theme->currentText(), "flatly");
    EXPECT_EQ(bar->value(), before);

    // Gone with the page: a wheel turn elsewhere is no longer taken.
    delete page_;
    page_ = nullptr;
    auto* other = new QLabel("other", nav_.get());
    other->show();
    EXPECT_FALSE(turn(other, -120));
}

}  // namespace

// The invoice prefix is one of the business's invoice settings: shown per business, checked
// (at most five letters, digits, "-" and "/") and saved with the others; it starts the next
// invoice number.
TEST_F(SettingsPageTest, TheInvoicePrefixIsCheckedAndSavedPerBusiness) {
    const auto first = business("Sharma Medical", "Classic", "80mm");
    const auto second = business("Other Shop", "Classic", "80mm");
    show_page<ui::Settings>();
    choose(box("invoice_business"), "Sharma Medical");
    EXPECT_EQ(edit("invoice_prefix")->text(), "INV");  // the default
    // A space inside the prefix is refused and the row keeps INV, while the spaces around " SMG "
    // further down are trimmed away and the rest is accepted.
    type(edit("invoice_prefix"), "S M");
    click("save_invoice_settings");
    EXPECT_EQ(last_box(), "Validation Error / An invoice prefix holds only letters, digits, \"-\" and \"/\".");
    EXPECT_EQ(business_row(first)[db::business_col::INVOICE_PREFIX].to_text(), "INV");
    type(edit("invoice_prefix"), " SMG ");
    click("save_invoice_settings");
    EXPECT_EQ(last_box(), "Saved / Invoice settings updated.");
    EXPECT_EQ(business_row(first)[db::business_col::INVOICE_PREFIX].to_text(), "SMG");
    EXPECT_EQ(business_row(second)[db::business_col::INVOICE_PREFIX].to_text(), "INV");
    // Going to the other business and back makes the page load the prefix again, so the final SMG
    // comes from the stored row and not from text left in the entry.
    choose(box("invoice_business"), "Other Shop");
    EXPECT_EQ(edit("invoice_prefix")->text(), "INV");
    choose(box("invoice_business"), "Sharma Medical");
    EXPECT_EQ(edit("invoice_prefix")->text(), "SMG");

    // The number joins the prefix, the financial year and a counter. 15 May 2026 lies in the year
    // from April 2026 to March 2027, hence 26-27, and this is the first invoice, hence 0001.
    EXPECT_EQ(db::save_invoice(test_support::invoice_request(first, "Walk-in", "2026-05-15")).invoice_number,
              "SMG/26-27/0001");
}
