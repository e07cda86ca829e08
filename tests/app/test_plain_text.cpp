// Text users type is shown as typed: markup in every kind of record reaches labels, table
// cells, drop-down items, tooltips and message boxes as plain text, never interpreted.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>

#include "app_test_util.h"
#include "db/invoice_save.h"
#include "db/money.h"
#include "db/purchase_save.h"
#include "support/test_env.h"
#include "ui/common/message_box.h"
#include "ui/common/today.h"
#include "ui/sales/invoice_view.h"

using app::InvoiceApp;

namespace {

// Each of these texts holds a '<', which is what makes misread() collect it, and a tag that would
// vanish if rendered.
const QString BUSINESS = "<b>Sharma</b> & Sons";
const QString PRODUCT = "<i>Soap</i> <br>&amp; Co";
const QString CUSTOMER = "<u>Ravi</u> & Co";
const QString VENDOR = "<s>Fresh</s> Farms";
const QString BATCH = "<b>B1</b>";

// What a person sees of a text shown in the given format: Qt reads text that looks like
// markup as rich text unless told it is plain.
QString shown(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    // Under AutoText Qt guesses from the text itself. Tooltips carry no format of their own, so
    // they are judged by this default.
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    // A trip through a document drops the tags, so "<b>B1</b>" comes back as "B1" and no longer
    // equals its source.
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

// Every way the page shows text that differs from the text itself, as "where: text".
QStringList misread(QWidget* root, QStringList* seen) {
    QStringList bad;
    // Texts with a '<' go into seen whether or not they display correctly, so a caller can tell a
    // page that shows them properly from one that does not show them at all.
    auto check = [&](const QString& where, const QString& text, const QString& displayed) {
        if (text.contains('<')) *seen << text;
        if (displayed != text) bad << where + ": " + text + " shows as " + displayed;
    };
    // Each label is judged by its own format: a PlainText label passes with any text, an AutoText
    // one only if Qt would not alter it.
    for (auto* l : root->findChildren<QLabel*>()) check("label " + l->objectName(), l->text(), shown(l->text(), l->textFormat()));
    for (auto* t : root->findChildren<QTableWidget*>()) {
        for (int r = 0; r < t->rowCount(); ++r) {
            for (int c = 0; c < t->columnCount(); ++c) {
                const QTableWidgetItem* it = t->item(r, c);
                // Cells without a tooltip are skipped and never enter seen, so callers have to
                // look for their text in the table itself.
                if (!it || it->toolTip().isEmpty()) continue;
                // The tooltip, once rendered, must repeat the cell's text. simplified() evens out
                // line breaks and repeated spaces first.
                check(QString("tooltip of %1 %2,%3").arg(t->objectName()).arg(r).arg(c), it->text(),
                      shown(it->toolTip()).simplified());
            }
        }
    }
    // An item's tooltip is compared with that item's text, the box's own tooltip with the text
    // currently selected.
    for (auto* box : root->findChildren<QComboBox*>()) {
        for (int i = 0; i < box->count(); ++i) {
            const QString tip = box->itemData(i, Qt::ToolTipRole).toString();
            if (!tip.isEmpty())
                check("tooltip of " + box->objectName(), box->itemText(i), shown(tip).simplified());
        }
        if (!box->toolTip().isEmpty())
            check("tooltip of " + box->objectName(), box->currentText(), shown(box->toolTip()).simplified());
    }
    return bad;
}

class PlainText : public ::testing::Test {
protected:
    void SetUp() override {
        // The day is fixed before anything is saved or shown, so the records dated 1 to 10 May
        // 2026 lie in the recent past whenever the test runs.
        ui::set_today(QDate(2026, 5, 15));
        db::init_db();
        business_ = test_support::seed_business({.name = BUSINESS.toStdString(),
                                                 .address = "<i>1</i> MG Road",
                                                 .phone = "9876543210",
                                                 .email = "a@b.in",
                                                 .gstin = "29ABCDE1234F1Z5"});
        product_ = test_support::seed_product({.business_id = business_, .name = PRODUCT.toStdString(), .gst_rate = 5});
        test_support::seed_party({.name = CUSTOMER.toStdString(), .address = "<h1>Market</h1>"});
        test_support::seed_party({.type = "VENDOR", .name = VENDOR.toStdString()});
        const auto bank =
            db::add_bank_account(business_, "<b>Holder</b>", "1234567890", "IFSC", "", "<i>SBI</i>", 0, true, true, true);
        // The categories must exist first, because at(0) throws on an empty list.
        db::ensure_default_expense_categories();
        const auto rent = db::fetch_expense_categories().at(0)[db::expense_category_col::ID].to_int();
        db::add_expense(business_, rent, "2026-05-02", 100, "<i>Rent</i> for <b>May</b>", "<u>Owner</u>", "Online", bank);

        db::PurchaseSaveRequest p;
        p.business_id = business_;
        p.vendor_name = VENDOR.toStdString();
        p.purchase_date = "2026-05-01";
        p.status = "PAID";
        p.due_date = "2026-05-01";
        p.payment_mode = "Cash";
        // The amounts agree with each other: 10 at 20 make 200, 5% of that is 10, and the total is
        // 210.
        p.lines = {{product_, 10, 20, 30, 5, 200, 10, 210, BATCH.toStdString(), "2027-01-01"}};
        purchase_ = db::save_purchase(p).purchase_id;
        // The data folder is fresh and only one purchase line has been saved, so the highest id is
        // that line's. The invoice line below refers to it.
        const auto batch = db::get_connection().scalar("SELECT MAX(id) FROM purchase_items").to_int();

        db::InvoiceSaveRequest i;
        i.business_id = business_;
        i.customer_name = CUSTOMER.toStdString();
        i.customer_address = "<h1>Market</h1>";
        i.invoice_date = "2026-05-10";
        i.status = "DRAFT";
        i.payment_mode = "Cash";
        i.lines = {{product_, 1, 30, 0, batch, 5}};
        invoice_ = db::save_invoice(i).invoice_id;

        // Built only after a business exists, since a first run locks every page but the business
        // profile.
        window_ = std::make_unique<InvoiceApp>();
        ASSERT_TRUE(app_test::wait_ready(*window_));
        window_->resize(1366, 768);
        window_->show();
    }
    void TearDown() override {
        // The window goes first, while the fixed day and the data folder are still in place.
        window_.reset();
        ui::set_today({});
    }

    // Declared first and therefore destroyed last, after the window and the message recorder.
    test_support::TempAppData env_;
    ui::RecordMessages boxes_;
    std::unique_ptr<InvoiceApp> window_;
    std::int64_t business_ = 0, product_ = 0, purchase_ = 0, invoice_ = 0;
};

}  // namespace

TEST_F(PlainText, MarkupInRecordsIsShownAsTypedOnEveryPage) {
    struct Visit {
        const char* key;
        QVariantMap args;
        QStringList expected;  // user texts the page must show somewhere
    };
    // An entry with no expected texts still has its labels and tooltips checked. The last bank
    // text joins bank, holder and the final four digits of 1234567890.
    const Visit visits[] = {
        {"products", {}, {PRODUCT}},
        {"parties", {}, {CUSTOMER, VENDOR}},
        {"business", {}, {}},
        {"invoice_form", {{"invoice_id", QVariant::fromValue<qlonglong>(invoice_)}}, {PRODUCT}},
        {"purchase_form", {{"purchase_id", QVariant::fromValue<qlonglong>(purchase_)}}, {PRODUCT}},
        {"cash_ledger", {}, {BUSINESS}},
        {"bank_accounts", {}, {BUSINESS, "<b>Holder</b>", "<i>SBI</i> | <b>Holder</b> | 7890"}},
        {"expenses", {}, {BUSINESS, "<i>Rent</i> for <b>May</b>"}},
        {"gst_reports", {}, {BUSINESS, VENDOR}},
        {"balance_sheet", {}, {BUSINESS}},
        {"invoice_list", {}, {BUSINESS, CUSTOMER}},
        {"purchase_list", {}, {BUSINESS, VENDOR}},
        {"settings", {}, {BUSINESS}},
    };
    for (const auto& v : visits) {
        SCOPED_TRACE(v.key);
        window_->show(v.key, v.args);
        QApplication::processEvents();
        ASSERT_NE(window_->current_page(), nullptr);
        QStringList seen;
        // The search starts at the window, not the page, so the sidebar is checked again on each
        // visit. Comparing with an empty string makes a failure print every misread text.
        EXPECT_EQ(misread(window_.get(), &seen).join("\n").toStdString(), "");
        // A text may turn up in any of three places: the labels and tooltips gathered in seen, a
        // table's model or a drop-down's items. One exact match is enough.
        for (const QString& text : v.expected) {
            bool found = seen.contains(text);
            // Tables over a model (the default delegate draws their text as plain text).
            for (auto* t : window_->current_page()->findChildren<QTableView*>()) {
                const QAbstractItemModel* m = t->model();
                // The test on m covers a view that has no model set.
                for (int r = 0; m && r < m->rowCount(); ++r)
                    for (int c = 0; c < m->columnCount(); ++c) found |= m->index(r, c).data().toString() == text;
            }
            for (auto* b : window_->current_page()->findChildren<QComboBox*>()) found |= b->findText(text) >= 0;
            EXPECT_TRUE(found) << text.toStdString();
        }
    }
    // The sidebar's branding shows the business name as typed.
    QStringList seen;
    EXPECT_EQ(misread(window_->sidebar(), &seen).join("\n").toStdString(), "");
    EXPECT_TRUE(seen.contains(BUSINESS));
}

TEST_F(PlainText, InvoiceViewShowsTheRecordAsTyped) {
    // The content area is the parent, so it owns the view and deletes it along with the window.
    auto* view = new ui::InvoiceView(window_->content_area(), invoice_);
    view->show();
    QApplication::processEvents();
    QStringList seen;
    EXPECT_EQ(misread(view, &seen).join("\n").toStdString(), "");
    // contains() compares whole entries, so the "Customer: " and "Address: " prefixes have to be
    // part of the expected text.
    for (const QString& text : {BUSINESS, "Customer: " + CUSTOMER, QString("Address: <h1>Market</h1>")})
        EXPECT_TRUE(seen.contains(text)) << text.toStdString();
    // The product cell is read directly, as misread() would pass over it if it had no tooltip.
    auto* items = view->findChild<QTableWidget*>("items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->rowCount(), 1);
    EXPECT_EQ(items->item(0, 0)->text(), PRODUCT);
}

// No RecordMessages is held here, so real boxes open and block until they are closed.
TEST(PlainTextBoxes, MessageBoxesShowTheirTextAsGiven) {
    // The real presenter: each box is closed as soon as it shows.
    for (const auto& show : std::vector<std::function<void()>>{
             [] { ui::show_error("Save Error", "The product <b>Soap</b> is gone"); },
             [] { ui::show_info("Party Exists", "<u>Ravi</u> is already saved"); },
             [] { ui::ask_yes_no("Check", "Keep <i>this</i>?"); },
         }) {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        // Queued before show(), because the box runs its own event loop and the callback can only
        // fire inside it. The captured locals outlive the call.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed assertion here leaves only the callback, not the test. The checks after
            // show() then fail on the untouched starting values.
            ASSERT_NE(box, nullptr);
            text = box->text();
            format = box->textFormat();
            // Closing the box ends its event loop, which lets show() return.
            box->reject();
        });
        show();
        // The format starts as AutoText, so this also fails if the callback never reached a box.
        EXPECT_EQ(format, Qt::PlainText) << text.toStdString();
        EXPECT_TRUE(text.contains('<'));
    }
}
