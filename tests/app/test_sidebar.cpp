// Sidebar: items, sections, active marking and branding.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app_test_util.h"
#include "support/test_env.h"
#include "ui/common/message_box.h"
#include "utils/preferences.h"

using app::InvoiceApp;
using app::Sidebar;
using app_test::add_business;
using app_test::stand_in_all;
using app_test::wait_ready;
namespace fs = std::filesystem;

namespace {

// Clicks through the sidebar of a real window and reads back which sections are open, which
// buttons carry the active style and which page the window shows. The fixture needs its order of
// steps: database and business first, then the window, then stand_in_all and wait_ready, and last
// the sidebar pointer that the helpers read. The Branding tests do without the fixture: one feeds
// made-up rows to choose_branding, the others let load_branding read a temporary data folder.
class SidebarNav : public ::testing::Test {
protected:
    void SetUp() override {
        db::init_db();
        add_business("Sharma Traders");
        window_ = std::make_unique<InvoiceApp>();
        stand_in_all(*window_);
        // A failure here leaves SetUp with sb_ still null; GoogleTest then skips the test body, so
        // no test uses the null pointer.
        ASSERT_TRUE(wait_ready(*window_));
        sb_ = window_->sidebar();
    }
    QString style(const QString& target) const { return sb_->button(target)->property("styleClass").toString(); }
    // The result follows the order of targets(). Comparing it with a one-item list therefore also
    // proves that no second button is lit, and an empty list means that none is.
    QStringList lit() const {
        QStringList out;
        for (const QString& t : sb_->targets())
            if (style(t) == "Dorvex.SidebarActive") out << t;
        return out;
    }
    // Sections come out in the order of this key list, not in the order they were clicked. A match
    // with one key shows the other five closed.
    QStringList expanded() const {
        QStringList out;
        for (const char* k : {"sales", "purchase", "expenses", "cashbank", "reports", "backup"})
            if (sb_->is_expanded(k)) out << k;
        return out;
    }

    // Members are destroyed in reverse order, so the window goes first, while the message recorder
    // and the data folder are still there for it.
    test_support::TempAppData env_;
    ui::RecordMessages boxes_;
    std::unique_ptr<InvoiceApp> window_;
    // Borrowed from window_, which must outlive any use of it.
    Sidebar* sb_ = nullptr;
};

}  // namespace

TEST_F(SidebarNav, ItemsAppearInOrderWithTheirLabels) {
    const QStringList targets = {"home", "business", "products", "parties", "invoice_form", "sales_return",
                                 "purchase_form", "purchase_return", "opening_stock", "expenses", "bank_accounts",
                                 "loan_accounts", "cash_ledger", "cash_transfer", "balance_sheet", "gst_reports",
                                 "backup_restore", "about", "settings"};
    EXPECT_EQ(sb_->targets(), targets);
    // Runs parallel to targets, so an item added to one list needs its partner at the same index
    // in the other. "Products & Services" at index 2 is expected on the button as "Products &&
    // Services".
    const QStringList labels = {"Home", "Business Profile", "Products & Services", "Parties", "New Invoice",
                                "Sales Returns", "New Purchase", "Purchase Returns", "Opening Stock Import",
                                "Add Expense", "Bank Accounts", "Loan Accounts", "Cash Ledger",
                                "Cash <-> Bank Transfer", "Balance Sheet", "GST Reports", "Backup & Restore",
                                "About", "Settings"};
    // Button texts escape "&" so it shows instead of marking a mnemonic.
    for (int i = 0; i < targets.size(); ++i)
        EXPECT_EQ(sb_->button(targets[i])->text(), QString(labels[i]).replace("&", "&&"));
    EXPECT_EQ(sb_->width(), Sidebar::WIDTH);
    EXPECT_TRUE(expanded().isEmpty());  // every section starts collapsed
    // The closed mark is a triangle pointing right; an open section shows U+25BE, pointing down.
    for (const char* k : {"sales", "purchase", "expenses", "cashbank", "reports", "backup"})
        EXPECT_EQ(sb_->section_toggle(k)->text(), QString::fromUtf8("\u25B8"));
}

TEST_F(SidebarNav, IconsArePresentExactlyWhenTheirFilesExist) {
    const std::pair<const char*, const char*> button_icons[] = {
        {"home", "home-main.png"},   {"business", "user.png"},    {"products", "storage.png"},
        {"parties", "parties.png"},  {"about", "aboutUs.png"},    {"settings", "settings.png"}};
    for (const auto& [target, file] : button_icons) {
        // Both outcomes pass, as long as icon and file agree, so the test holds with or without
        // the assets folder.
        const bool exists = fs::exists(utils::resource_path({"assets", file}));
        EXPECT_EQ(!sb_->button(target)->icon().isNull(), exists) << target;
    }
    EXPECT_TRUE(sb_->button("invoice_form")->icon().isNull());  // sub-buttons have no icon
}

TEST_F(SidebarNav, SectionHeaderWithAPageOpensItAndClosingLeavesThePage) {
    QTest::mouseClick(sb_->section_toggle("purchase"), Qt::LeftButton);
    EXPECT_EQ(expanded(), QStringList{"purchase"});
    EXPECT_EQ(window_->current_class(), "PurchaseList");

    // Opening sales must close purchase, since one section is open at a time; the exact list
    // comparison below checks both halves.
    QTest::mouseClick(sb_->section_toggle("sales"), Qt::LeftButton);
    EXPECT_EQ(expanded(), QStringList{"sales"});
    EXPECT_EQ(sb_->section_toggle("sales")->text(), QString::fromUtf8("\u25BE"));
    EXPECT_EQ(sb_->section_toggle("purchase")->text(), QString::fromUtf8("\u25B8"));
    // isVisibleTo asks whether the body would show if the sidebar did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(sb_->section_body("sales")->isVisibleTo(sb_));
    EXPECT_FALSE(sb_->section_body("purchase")->isVisibleTo(sb_));
    EXPECT_EQ(window_->current_class(), "InvoiceList");
    EXPECT_TRUE(lit().isEmpty());  // the invoice list has no button

    // The second click on the same toggle closes the section but must not navigate, so the page is
    // still the invoice list.
    QTest::mouseClick(sb_->section_toggle("sales"), Qt::LeftButton);
    EXPECT_TRUE(expanded().isEmpty());
    EXPECT_FALSE(sb_->section_body("sales")->isVisibleTo(sb_));
    EXPECT_EQ(window_->current_class(), "InvoiceList");
}

TEST_F(SidebarNav, HeaderLabelAndFrameToggleToo) {
    QWidget* header = sb_->section_header("cashbank");
    QLabel* label = nullptr;
    // The label is found by its text among the header's children; a changed caption ends the test
    // at the assertion below instead of clicking a null pointer.
    for (auto* l : header->findChildren<QLabel*>())
        if (l->text() == "CASH & BANK") label = l;
    ASSERT_NE(label, nullptr);
    const QString before = window_->current_class();
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(expanded(), QStringList{"cashbank"});
    EXPECT_EQ(window_->current_class(), before);  // no default page
    // This click lands on the header itself, near its corner, and closes what the click on the
    // label opened.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(expanded().isEmpty());
}

TEST_F(SidebarNav, TopLevelButtonsCollapseSectionsAndSubButtonsDoNot) {
    QTest::mouseClick(sb_->section_toggle("purchase"), Qt::LeftButton);
    // "home" lies outside the sections, so its click closes purchase as well as changing the page.
    QTest::mouseClick(sb_->button("home"), Qt::LeftButton);
    EXPECT_TRUE(expanded().isEmpty());
    EXPECT_EQ(window_->current_class(), "Dashboard");
    EXPECT_EQ(lit(), QStringList{"home"});

    QTest::mouseClick(sb_->section_toggle("sales"), Qt::LeftButton);
    QTest::mouseClick(sb_->button("invoice_form"), Qt::LeftButton);
    EXPECT_EQ(expanded(), QStringList{"sales"});
    EXPECT_EQ(window_->current_class(), "InvoiceForm");
    EXPECT_EQ(lit(), QStringList{"invoice_form"});
    EXPECT_TRUE(sb_->active_bar("invoice_form")->isVisibleTo(sb_));
    // The bar of the button lit before must go out; otherwise two items would look active.
    EXPECT_FALSE(sb_->active_bar("home")->isVisibleTo(sb_));
    EXPECT_EQ(sb_->active_bar("invoice_form")->width(), 4);

    // "expenses" names both a section and a button inside it; section_toggle and button look them
    // up separately.
    QTest::mouseClick(sb_->section_toggle("expenses"), Qt::LeftButton);
    QTest::mouseClick(sb_->button("expenses"), Qt::LeftButton);
    EXPECT_EQ(expanded(), QStringList{"expenses"});
    EXPECT_EQ(lit(), QStringList{"expenses"});
}

TEST(Branding, ChoosesTheDefaultBusinessOrTheFirst) {
    test_support::TempDir d;
    const QString logo = QString::fromStdString((d.path() / "logo.png").string());
    // The pictures must really exist on disk, because the choice depends on whether a logo file is
    // there.
    QImage(10, 10, QImage::Format_RGB32).save(logo);
    const QString product = QString::fromStdString((d.path() / "product.jpeg").string());
    QImage(10, 10, QImage::Format_RGB32).save(product, "JPEG");
    auto row = [](const std::string& name, const QString& logo_path) {
        namespace col = db::business_col;
        // Sized to the full column count so that each column index is valid; the columns not set
        // here keep their default value. Both rows share id 1, so a default can be told apart by
        // name alone.
        db::Row r(col::COUNT);
        r[col::ID] = 1;
        r[col::NAME] = name;
        r[col::LOGO_PATH] = logo_path.toStdString();
        return r;
    };
    // The name falls back in steps: the row with the default name, else the first row, else the
    // product name. "Nobody" matches no row and gives "First Co"; an empty list or an empty name
    // gives "Quillmar". The logo falls back by itself: "First Co" has none and gets the product
    // picture, as does the row whose logo file is missing.
    const db::Rows two = {row("First Co", ""), row("Second Co", logo)};
    struct Case {
        db::Rows rows;
        std::optional<std::string> default_name;
        QString name;
        QString logo;
    } cases[] = {
        {{}, std::nullopt, "Quillmar", product},
        {two, std::nullopt, "First Co", product},
        {two, "Second Co", "Second Co", logo},
        {two, "Nobody", "First Co", product},
        {{row("", "/missing/logo.png")}, std::nullopt, "Quillmar", product},
    };
    for (const auto& c : cases) {
        const app::Branding b = app::choose_branding(c.rows, c.default_name, product);
        EXPECT_EQ(b.name, c.name);
        EXPECT_EQ(b.logo_path, c.logo);
    }
    // When the product picture is missing too, the path comes back empty rather than naming a file
    // that cannot be loaded.
    EXPECT_TRUE(app::choose_branding({}, std::nullopt, "/missing/quillmar.jpeg").logo_path.isEmpty());
}

TEST(Branding, SidebarShowsTheDefaultBusinessWithItsLogo) {
    test_support::TempAppData env;
    db::init_db();
    const std::string logo = (env.root() / "second.png").string();
    // Twice as wide as high on purpose for the size check: scaled to fit with its shape kept it
    // would be 48 x 24, but the label must hold a full 48 x 48 square.
    QImage img(120, 60, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(QString::fromStdString(logo));
    add_business("First Co");
    {
        // add_business keeps one business; the data model allows more.
        auto c = db::get_connection();
        c.exec("INSERT INTO businesses (name, logo_path) VALUES (?, ?)", {"Second Co", logo});
    }
    // Must be stored before load_branding runs, or the first business would be chosen.
    utils::set_default_business_name("Second Co");
    Sidebar sb(app::load_branding());
    EXPECT_EQ(sb.brand_name_label()->text(), "Second Co");
    ASSERT_NE(sb.brand_logo_label(), nullptr);
    EXPECT_EQ(sb.brand_logo_label()->pixmap().size(), QSize(48, 48));
}

TEST(Branding, UnreadableBusinessesKeepTheProductName) {
    test_support::TempAppData env;
    // init_db is not called here, so the folder is made by hand. The file holds 2048 letters
    // instead of a database, and load_branding must answer with the product name rather than
    // throw.
    fs::create_directories(env.app_dir());
    { std::ofstream(env.app_dir() / "invoicing.db") << std::string(2048, 'x'); }
    EXPECT_EQ(app::load_branding().name, "Quillmar");
}

// In a 1366 x 768 window every item shows without scrolling while the sections are closed.
TEST_F(SidebarNav, EveryItemFitsA768PixelWindowWithTheSectionsClosed) {
    // The window has to be shown and its events processed before measuring; until then the layout
    // has not settled on the new size.
    window_->showNormal();
    window_->resize(1366, 768);
    QApplication::processEvents();
    ASSERT_EQ(expanded(), QStringList());
    auto* scroll = sb_->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A scroll range of zero means the content is no taller than the visible area.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    for (const char* target : {"about", "settings"}) {
        QPushButton* b = sb_->button(target);
        // Button positions are relative to their parent, so the corner is mapped to window
        // coordinates before it is held against the window height.
        const QRect r(b->mapTo(window_.get(), QPoint(0, 0)), b->size());
        EXPECT_LE(r.bottom(), 768) << target;
    }
}
