// The invoice view and preview windows, driven offscreen through their buttons: labels and
// button states, the total against the document, export, printing through a stand-in lp with
// real Chromium, cancelling, and WhatsApp against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "db/invoice_save.h"
#include "db/invoices.h"
#include "support/http_test_server.h"
#include "support/whatsapp_timing.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "ui/common/html_view.h"
#include "ui/common/kit.h"
#include "ui/sales/invoice_form.h"
#include "ui/sales/invoice_preview.h"
#include "ui/sales/invoice_view.h"
#include "utils/documents/page_setup.h"
#include "utils/documents/whatsapp.h"
#include "utils/paths.h"
#include "utils/preferences.h"

namespace {

namespace fs = std::filesystem;
namespace wa = utils::whatsapp;
using namespace std::chrono_literals;
using test_support::EnvGuard;

constexpr const char* GSTIN = "29ABCDE1234F1Z5";

// Records the files the program opens with their default program (the browser for HTML,
// the PDF viewer for PDF) instead of starting them.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    // Qt keeps URL handlers per scheme for the whole process and calls the slot by name, which is
    // why this class needs Q_OBJECT and the moc include at the end. The destructor removes the
    // handler so that a later openUrl does not go to a destroyed object.
    OpenedFiles() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler("file"); }
    QStringList paths;
public slots:
    void open(const QUrl& url) { paths << url.toLocalFile(); }
};

using test_support::read_text_file;

// Runs the tool by its full path, so the result does not depend on the PATH that the fixture and
// single tests change. If it cannot start, the returned text is empty.
std::string pdfinfo(const QString& path) {
    QProcess p;
    p.start("/usr/bin/pdfinfo", {path});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

// The page count pdfinfo reads, 0 for a file that is not a PDF.
int pdf_pages(const QString& path) {
    const QString info = QString::fromStdString(pdfinfo(path));
    // The tool pads its columns with spaces, so a line such as "Pages:    1" gives the capture "1"
    // and the result 1.
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Each test gets a seeded business and product, a folder of its own and a recording lp. Tests make
// an invoice with make_invoice, open it with open_view, press buttons by object name and then read
// the message boxes, the opened files and the database.
class InvoiceViewTest : public test_support::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Temporary PDFs go to this test's own folder; the print command is a stand-in that
        // records its arguments; Chromium is the real one.
        fs::create_directories(bin());
        // On Unix QDir::tempPath follows TMPDIR, so the temporary PDFs and HTML files land where
        // the tests can look for them.
        tmp_env_ = std::make_unique<EnvGuard>("TMPDIR", tmp_.path().string());
        path_env_ = std::make_unique<EnvGuard>("PATH", bin().string() + ":/usr/bin:/bin");
        sumatra_env_ = std::make_unique<EnvGuard>("SUMATRAPDF_PATH", std::nullopt);
        url_env_ = std::make_unique<EnvGuard>("WHATSAPP_SERVER_URL", std::nullopt);
        stand_in_lp("exit 0");
        // The business has to exist before the product, which is stored under its id. make_invoice
        // uses both ids.
        business_ = test_support::seed_business(
            {.name = "Asha Traders", .address = "MG Road, Bengaluru", .gstin = GSTIN, .state = "Karnataka"});
        product_ = test_support::seed_product(
            {.business_id = business_, .name = "Basmati Rice 5 kg", .gst_rate = 18, .type = "SERVICE", .barcode = "RICE5"});
    }
    void TearDown() override {
        // The timing is shared by the whole process, so the default values are put back here for
        // the tests that follow.
        wa::set_timing(wa::Timing{});
        PageTest::TearDown();
    }

    fs::path bin() const { return tmp_.path() / "bin"; }
    fs::path lp_args() const { return tmp_.path() / "lp.args"; }
    // The script writes one argument per line and overwrites the file on each run, so lp.args
    // describes the latest call and its absence means that lp was not run. The tail runs after the
    // recording and decides the exit code, so a failing printer leaves its arguments behind too.
    void stand_in_lp(const std::string& tail) {
        const fs::path p = bin() / "lp";
        // The stream is a temporary and closes at the end of this statement. That matters because
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << lp_args().string()
                         << "'\n" << tail << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }

    // One line of 2 x 50 at 10 % discount and 18 % GST: 90.00 + 16.20 = 106.20.
    std::int64_t make_invoice(const std::string& status, const std::string& customer = "Ravi Kumar") {
        db::InvoiceSaveRequest rq;
        rq.business_id = business_;
        rq.customer_name = customer;
        rq.customer_address = "12 Jayanagar, Bengaluru";
        // May 2026 lies in the Indian financial year from April 2026 to March 2027, which is the
        // 26-27 in the expected number INV/26-27/0001.
        rq.invoice_date = "2026-05-14";
        rq.status = status;
        rq.payment_mode = "Cash";
        rq.gst_applicable = true;
        rq.lines = {{product_, 2, 50, 10, std::nullopt, 18}};
        const db::InvoiceSaveResult r = db::save_invoice(rq);
        // EXPECT is needed because the ASSERT macros return without a value and do not compile in
        // a function that returns one. After a failed save the test therefore goes on with
        // whatever id the result holds.
        EXPECT_EQ(r.outcome, db::InvoiceSaveOutcome::Saved);
        return r.invoice_id;
    }

    // The view is a child of nav_, which deletes it at the latest when nav_ itself goes. Tests
    // that close the view hold it in a QPointer, since a plain pointer would dangle.
    ui::InvoiceView* open_view(std::int64_t id, ui::InvoiceView::CloseCallback on_close = {}) {
        auto* v = new ui::InvoiceView(nav_.get(), id, std::move(on_close));
        v->show();
        // Lets the show and layout events run, so that sizes and button positions are final before
        // a test reads them.
        QApplication::processEvents();
        return v;
    }
    static QPushButton* button(QWidget* v, const char* name) { return test_support::find<QPushButton>(v, name); }
    static QString text_of(QWidget* v, const char* name) { return test_support::find<QLabel>(v, name)->text(); }
    static void press(QWidget* v, const char* name) { test_support::click(v, name); }
    // processEvents does not reliably carry out a deleteLater that was requested at the same event
    // loop level. Sending the DeferredDelete events by hand makes the deletion happen now, so a
    // QPointer can be checked right after.
    static void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // An invoice without a status gives an empty string, so a comparison fails with a readable
    // message instead of throwing.
    static std::string status_of(std::int64_t id) { return db::fetch_invoice_status(id).value_or(""); }
    // Waits for the background work to end and its replies to arrive.
    void settle() {
        // qWaitFor keeps the event loop turning while it waits, which the workers' replies need to
        // reach the widgets. It gives up after 120 seconds and the test then reports a failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return nav_->work.active() == 0; }, 120000));
        // Handling a reply can post further events, and the second round delivers those.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the guards whose values point into this folder go
    // before the folder object does.
    test_support::TempDir tmp_;
    std::unique_ptr<EnvGuard> tmp_env_, path_env_, sumatra_env_, url_env_;
    // Built with the fixture, before SetUp runs, so the handler is in place before a test can open
    // a file.
    OpenedFiles opened_;
    std::int64_t business_ = 0, product_ = 0;
};

}  // namespace

// The total is checked in three places that have to agree: the label, the stored header that
// printing reads and the text of the generated HTML.
TEST_F(InvoiceViewTest, WindowLabelsTableAndTotalEqualToTheDocument) {
    const auto id = make_invoice("PAID");
    auto* v = open_view(id);
    // Saved through the form's save: shown by its number.
    EXPECT_EQ(v->windowTitle(), "Invoice #INV/26-27/0001");
    EXPECT_EQ(v->size(), QSize(1000, 720));
    EXPECT_EQ(v->minimumSize(), v->maximumSize());  // not resizable
    EXPECT_TRUE(v->isWindow());
    EXPECT_EQ(text_of(v, "title"), "Invoice #INV/26-27/0001");
    EXPECT_EQ(text_of(v, "business_name"), "Asha Traders");
    EXPECT_EQ(text_of(v, "invoice_date"), "Date: 2026-05-14");
    EXPECT_EQ(text_of(v, "customer"), "Customer: Ravi Kumar");
    EXPECT_EQ(text_of(v, "address"), "Address: 12 Jayanagar, Bengaluru");
    EXPECT_EQ(ui::style_class(test_support::find<QLabel>(v, "address")), "secondary");

    auto* t = test_support::find<QTableWidget>(v, "items");
    const QStringList heads{"Item", "Code", "Qty", "Rate", "Amount"};
    // The widths add up to 900, which fits within the fixed window width of 1000.
    const int widths[] = {420, 140, 80, 120, 140};
    ASSERT_EQ(t->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(t->horizontalHeaderItem(c)->text(), heads[c]);
        EXPECT_EQ(t->columnWidth(c), widths[c]) << c;
    }
    ASSERT_EQ(t->rowCount(), 1);
    // The amount is the line after discount and before tax: 2 x 50 = 100, less 10 % is 90. The
    // 16.20 of tax appears in the grand total and not in the row.
    const QStringList cells{"Basmati Rice 5 kg", "RICE5", "2.0", "50.0", "90.0"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(test_support::cell(t, 0, c), cells[c]) << c;
    // textAlignment also holds the vertical flags, so the mask keeps the horizontal part for the
    // comparison.
    EXPECT_EQ(t->item(0, 2)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(t->item(0, 4)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    EXPECT_EQ(text_of(v, "grand_total"), "Total: Rs. 106.20");
    // The same figure as the document's total.
    const db::InvoicePrintRecord rec = db::fetch_invoice_for_print(id);
    // Both sides are doubles and 106.20 has no exact binary form, so a small tolerance replaces an
    // exact comparison.
    EXPECT_NEAR(v->grand_total(), rec.header.at("total").to_double(), 1e-9);
    const utils::InvoiceDocument doc = utils::build_invoice_document(id);
    EXPECT_NE(doc.html.find("106.20"), std::string::npos);

    // Buttons, from the right.
    const char* order[] = {"close", "whatsapp", "print", "cancel_invoice", "edit", "preview", "export_pdf"};
    const QStringList texts{"Close", "WhatsApp", "Print", "Cancel Invoice", "Edit Invoice", "Preview Invoice", "Export PDF"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(button(v, order[i])->text(), texts[i]);
        if (i > 0) {
            EXPECT_LT(button(v, order[i - 1])->x(), button(v, order[i])->x()) << order[i];
        }
    }
}

TEST_F(InvoiceViewTest, StatusDecidesTheBadgeAndWhetherEditAndCancelWork) {
    // The expected colours come from the scheme in use, so a change of palette does not break the
    // test.
    const ui::SchemeColors c = ui::current_scheme();
    const struct {
        const char* status;
        bool editable;
        QString color;
    } cases[] = {{"DRAFT", true, c.secondary}, {"PAID", false, c.success}, {"CANCELLED", false, c.danger}};
    // None of the views is closed inside the loop, which is why three of them are counted at the
    // end.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.status);
        auto* v = open_view(make_invoice(k.status));
        auto* badge = test_support::find<QLabel>(v, "status_badge");
        EXPECT_EQ(badge->text(), k.status);
        EXPECT_TRUE(badge->styleSheet().contains("color: " + k.color)) << badge->styleSheet().toStdString();
        EXPECT_TRUE(badge->styleSheet().contains("border: 1px solid " + k.color));
        EXPECT_EQ(badge->font().bold(), true);
        EXPECT_EQ(button(v, "edit")->isEnabled(), k.editable);
        EXPECT_EQ(button(v, "cancel_invoice")->isEnabled(), k.editable);
        for (const char* always : {"export_pdf", "preview", "print", "whatsapp", "close"})
            EXPECT_TRUE(button(v, always)->isEnabled()) << always;
    }
    // Several views are open at once, one per opening.
    EXPECT_EQ(nav_->findChildren<ui::InvoiceView*>().size(), 3);
}

TEST_F(InvoiceViewTest, WithoutGstinTheTotalIsTheLineAmounts) {
    test_support::seed_business({.name = "Asha Traders"});  // updates the business: no GSTIN
    db::InvoiceSaveRequest rq;
    rq.business_id = business_;
    rq.customer_name = "Ravi";
    rq.invoice_date = "2026-05-14";
    rq.status = "DRAFT";
    rq.payment_mode = "Cash";
    rq.gst_applicable = false;
    // The line still carries the 18 % rate. A total of 90.00 instead of 106.20 shows that the rate
    // is left out when GST does not apply.
    rq.lines = {{product_, 2, 50, 10, std::nullopt, 18}};
    auto* v = open_view(db::save_invoice(rq).invoice_id);
    EXPECT_EQ(text_of(v, "grand_total"), "Total: Rs. 90.00");
}

TEST_F(InvoiceViewTest, DismissedExportDoesNothing) {
    ui::ScriptFileChooser chooser;  // no answer: the dialog is dismissed
    auto* v = open_view(make_invoice("PAID"));
    press(v, "export_pdf");
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].kind, ui::ScriptedFileChooser::Kind::Save);
    EXPECT_EQ(chooser->requests[0].filter, "PDF Files (*.pdf)");
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(opened_.paths.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // This folder is also TMPDIR, so the loop would find a temporary PDF made before the dialog
    // was dismissed as well as an exported one.
    for (const auto& e : fs::directory_iterator(tmp_.path())) EXPECT_NE(e.path().extension(), ".pdf");
}

TEST_F(InvoiceViewTest, ExportWritesTheChosenPdfAndSaysWhere) {
    ui::ScriptFileChooser chooser;
    // The name has spaces and no extension, so the test covers both the passing of such a path and
    // the adding of .pdf.
    const fs::path target = tmp_.path() / "Invoice for Ravi";
    chooser->answers = {QString::fromStdString(target.string())};
    auto* v = open_view(make_invoice("PAID"));
    press(v, "export_pdf");
    const QString pdf = QString::fromStdString(target.string()) + ".pdf";  // the default extension
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const std::string info = pdfinfo(pdf);
    EXPECT_EQ(pdf_pages(pdf), 1) << info;
    // Exact A4, 210 x 297 mm, is about 595.28 x 841.89 points. The text compared here is the page
    // size as it is really produced, so a different PDF engine may need another figure.
    EXPECT_NE(info.find("595.92 x 841.92 pts"), std::string::npos) << info;  // A4
    EXPECT_EQ(last_box(), "PDF Exported / Saved to:");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the loading pop-up is gone
}

TEST_F(InvoiceViewTest, PrintHandsTheTemporaryPdfToThePrinter) {
    auto* v = open_view(make_invoice("PAID"));
    press(v, "print");
    EXPECT_TRUE(boxes().empty()) << last_box().toStdString();
    const std::string args = read_text_file(lp_args());
    // The first argument is "--", which ends the options, so a path that begins with a dash could
    // not be taken for one.
    ASSERT_EQ(args.rfind("--\n", 0), 0u) << args;
    // The recording reads "--", newline, path, newline. Starting at 3 skips the first line, and
    // the length of size - 4 drops those three characters and the final newline. This gives a
    // usable path as long as exactly one file is passed.
    const QString pdf = QString::fromStdString(args.substr(3, args.size() - 4));
    EXPECT_TRUE(pdf.endsWith(".pdf"));
    // canonical resolves symbolic links in the expected folder, so the comparison is with its real
    // location.
    EXPECT_EQ(QFileInfo(pdf).absolutePath(), QString::fromStdString(fs::canonical(tmp_.path()).string()));
    // Left in the temporary folder: the printing program may still read it.
    EXPECT_EQ(pdf_pages(pdf), 1);
    EXPECT_TRUE(opened_.paths.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(InvoiceViewTest, FailingConversionOpensTheHtmlAndNeverCallsThePrinter) {
    // No browser can start, and a half sheet has no fallback converter.
    EnvGuard chromium("QUILLMAR_CHROMIUM", (tmp_.path() / "no-chromium").string());
    EnvGuard path("PATH", bin().string());
    utils::update_settings([](utils::Json& s) { s["half_page_print"] = true; });
    auto* v = open_view(make_invoice("PAID"));
    press(v, "print");
    // rfind with position 0 tests for a prefix, which leaves the rest of the message free to
    // change.
    EXPECT_EQ(last_box().toStdString().rfind("Print Failed / Half-page (A5) printing needs the headless Chromium engine", 0), 0u)
        << last_box().toStdString();
    EXPECT_FALSE(fs::exists(lp_args()));
    ASSERT_EQ(opened_.paths.size(), 1);
    EXPECT_TRUE(opened_.paths[0].endsWith(".html"));
    EXPECT_NE(read_text_file(opened_.paths[0].toStdString()).find("Ravi Kumar"), std::string::npos);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Export of the same reports it and opens the HTML as well.
    ui::ScriptFileChooser chooser;
    chooser->answers = {QString::fromStdString((tmp_.path() / "out.pdf").string())};
    press(v, "export_pdf");
    EXPECT_EQ(last_box().toStdString().rfind("PDF Export Failed / Half-page (A5) printing needs the headless Chromium engine", 0), 0u)
        << last_box().toStdString();
    // The handler adds to the list, so the count of 2 is the HTML from the failed print plus the
    // one from the failed export.
    EXPECT_EQ(opened_.paths.size(), 2);
    EXPECT_FALSE(fs::exists(tmp_.path() / "out.pdf"));
}

TEST_F(InvoiceViewTest, FailingPrinterOpensThePdfInstead) {
    // Replaces the script from SetUp. The conversion still succeeds, so the fallback is the
    // finished PDF and not the HTML.
    stand_in_lp("echo 'lp: No default destination' >&2; exit 1");
    auto* v = open_view(make_invoice("PAID"));
    press(v, "print");
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().title, "Print Failed");
    ASSERT_EQ(opened_.paths.size(), 1);
    EXPECT_TRUE(opened_.paths[0].endsWith(".pdf"));
    EXPECT_TRUE(QFileInfo::exists(opened_.paths[0]));
}

TEST_F(InvoiceViewTest, CancelAsksThenCancelsTheDraftAndCloses) {
    const auto id = make_invoice("DRAFT");
    int closed = 0;
    // The QPointer becomes null when the view is deleted, which is how the end of the test proves
    // that the window is gone.
    QPointer<ui::InvoiceView> v = open_view(id, [&] { ++closed; });
    // Answering no has to leave the status, the window and the callback alone, so the same view
    // can be used for the second press.
    rec_->answers = {false};
    press(v, "cancel_invoice");
    EXPECT_EQ(last_box(), "Cancel Invoice / Are you sure?");
    EXPECT_EQ(status_of(id), "DRAFT");
    EXPECT_EQ(closed, 0);

    rec_->answers = {true};
    press(v, "cancel_invoice");
    EXPECT_EQ(status_of(id), "CANCELLED");
    EXPECT_EQ(last_box(), "Cancelled / Invoice cancelled");
    EXPECT_EQ(closed, 1);
    flush_deletes();
    EXPECT_TRUE(v.isNull());
}

TEST_F(InvoiceViewTest, CancelRefusesAnInvoicePaidSinceTheViewOpened) {
    const auto id = make_invoice("DRAFT");
    int closed = 0;
    auto* first = open_view(id, [&] { ++closed; });
    auto* second = open_view(id);
    // Paid through the second view's edit, elsewhere: the first view still shows DRAFT.
    db::update_invoice_status(id, "PAID");
    // The open view does not follow changes in the database, so the button is still enabled. The
    // refusal has to come from a check of the stored status made when the button is pressed.
    ASSERT_TRUE(button(first, "cancel_invoice")->isEnabled());
    rec_->answers = {true};
    press(first, "cancel_invoice");
    EXPECT_EQ(status_of(id), "PAID");
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().kind, ui::BoxKind::Warning);
    EXPECT_EQ(boxes().back().title, "Cancel Invoice");
    EXPECT_EQ(boxes().back().message, "This invoice is no longer a draft and can no longer be cancelled.");
    // The view shows the invoice as it now is.
    EXPECT_EQ(text_of(first, "status_badge"), "PAID");
    EXPECT_FALSE(button(first, "cancel_invoice")->isEnabled());
    EXPECT_FALSE(button(first, "edit")->isEnabled());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(second->isVisible());
}

TEST_F(InvoiceViewTest, CloseRunsTheCallbackAndTheTitleBarDoesNot) {
    int closed = 0;
    // Two views share one counter, so an extra call from either way of closing would show up as 2.
    QPointer<ui::InvoiceView> a = open_view(make_invoice("PAID"), [&] { ++closed; });
    QPointer<ui::InvoiceView> b = open_view(make_invoice("PAID"), [&] { ++closed; });
    press(a, "close");
    EXPECT_EQ(closed, 1);
    b->close();  // the title bar's close
    EXPECT_EQ(closed, 1);
    // Both ways of closing end in a deferred deletion. They differ in whether the callback runs.
    flush_deletes();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST_F(InvoiceViewTest, EditClosesTheViewAndOpensTheForm) {
    QPointer<ui::InvoiceView> v = open_view(make_invoice("DRAFT"));
    press(v, "edit");
    EXPECT_EQ(nav_->shown, QStringList{"invoice_form"});
    flush_deletes();
    EXPECT_TRUE(v.isNull());
}

TEST_F(InvoiceViewTest, PreviewShowsTheDocumentInAWebView) {
    // This holds as long as no earlier code in the same process has opened a preview.
    EXPECT_FALSE(ui::html_view_loaded());  // nothing loads Qt WebEngine before a preview opens
    auto* v = open_view(make_invoice("PAID"));
    press(v, "preview");
    auto* preview = v->findChild<ui::InvoicePreview*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(ui::html_view_loaded());
    EXPECT_EQ(preview->windowTitle(), "Invoice Preview");
    EXPECT_TRUE(preview->isWindow());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->size(), QSize(1000, 720));
    EXPECT_EQ(preview->pos(), QPoint(150, 80));
    EXPECT_EQ(preview->minimumSize(), QSize(800, 600));
    QWidget* web = preview->html_view();
    ASSERT_NE(web, nullptr);
    // The class name, the SIGNAL text and the property calls below reach the web view through Qt's
    // meta-object system, so the test needs no WebEngine header.
    EXPECT_STREQ(web->metaObject()->className(), "QWebEngineView");
    EXPECT_EQ(web->geometry(), preview->rect());
    // The document arrives in the view.
    QSignalSpy loaded(web, SIGNAL(loadFinished(bool)));
    // wait returns true for a signal that arrives while it is running. The generous limit leaves
    // room for a slow start of the web engine.
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_TRUE(loaded.takeFirst().at(0).toBool());
    // The page is loaded from a file on disk and not passed to the view as a string.
    EXPECT_TRUE(web->property("url").toUrl().isLocalFile());
    EXPECT_NE(web->property("title").toString(), QString());
}

// ---- WhatsApp -----------------------------------------------------------------------------------

class InvoiceViewWhatsappTest : public InvoiceViewTest {
protected:
    void SetUp() override {
        InvoiceViewTest::SetUp();
        // The base SetUp has to run before this. The server is a member and already exists, so its
        // address is known here.
        utils::update_settings([&](utils::Json& s) { s["whatsapp_server_url"] = server_.url().toStdString(); });
        // The invoice says "Ravi Kumar", so finding this phone number also shows that the name is
        // matched without regard to case.
        test_support::seed_party({.name = "ravi kumar", .phone = "098765 43210"});
    }
    // A NULL column comes back as nullopt, which the tests read as no send having been recorded
    // for the invoice.
    std::optional<std::string> whatsapp_status(std::int64_t id) {
        db::Connection c = db::get_connection();
        return c.scalar("SELECT whatsapp_status FROM invoices WHERE id = ?", {id}).opt_text();
    }
    QByteArray sent_phone(std::size_t i = 0) {
        // The local copy keeps the parts alive while the pointer below refers into it.
        const auto requests = server_.requests();
        // A request that did not arrive, or one without a phone part, gives an empty array, so the
        // comparison fails without an access out of range.
        if (i >= requests.size()) return {};
        const auto* part = requests[i].part("phone");
        return part ? part->data : QByteArray();
    }

    test_support::FastWhatsappTiming fast_timing_;
    test_support::HttpTestServer server_;
};

TEST_F(InvoiceViewWhatsappTest, SendsToTheCustomersPhoneOnAWorkerAndReportsBack) {
    server_.script({test_support::ScriptedReply::json(200, R"({"status": "sent", "whatsapp_id": "wamid.1"})")});
    const auto id = make_invoice("PAID");
    auto* v = open_view(id);
    press(v, "whatsapp");
    // The send runs in the background while the loading pop-up shows.
    EXPECT_TRUE(v->sending_whatsapp());
    settle();
    EXPECT_FALSE(v->sending_whatsapp());
    EXPECT_EQ(last_box(), "WhatsApp Sent / Invoice sent successfully.");
    // The stored "098765 43210" loses its space and leading 0, and the resulting 9876543210 gets
    // the default country code 91 in front.
    EXPECT_EQ(sent_phone(), "919876543210");
    EXPECT_EQ(whatsapp_status(id), "SENT");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(InvoiceViewWhatsappTest, RepliesThatFailAreShownAsFailures) {
    const struct {
        test_support::ScriptedReply reply;
        const char* stored;
    } cases[] = {
        {test_support::ScriptedReply::json(400, R"({"error": "bad"})"), "FAILED"},
        {test_support::ScriptedReply::json(200, R"({"status": "failed", "whatsapp_id": "wamid.9"})"), "FAILED"},
        {test_support::ScriptedReply::json(200, "not json"), "FAILED"},
    };
    // The cases are an HTTP error, a success code whose body reports a failure, and a success code
    // with a body that is not JSON. A 200 alone therefore does not count as sent. Each pass uses a
    // new invoice, so the stored status belongs to that send.
    for (const auto& k : cases) {
        server_.script({k.reply});
        const auto id = make_invoice("PAID");
        auto* v = open_view(id);
        press(v, "whatsapp");
        settle();
        ASSERT_FALSE(boxes().empty());
        EXPECT_EQ(boxes().back().title, "WhatsApp Failed");
        EXPECT_EQ(boxes().back().message, "Failed to send WhatsApp message. Please try again.");
        EXPECT_EQ(whatsapp_status(id), k.stored);
    }
}

TEST_F(InvoiceViewWhatsappTest, UnknownPhoneIsAskedForAndNormalised) {
    // No party with this name is seeded, so there is no number to look up and the view has to ask
    // for one.
    const auto id = make_invoice("PAID", "Walk-in Customer");
    auto* v = open_view(id);

    rec_->phone_answers = {std::nullopt};  // cancelled: nothing happens
    press(v, "whatsapp");
    EXPECT_EQ(boxes().back().title, "Enter Phone Number");
    EXPECT_EQ(boxes().back().message, "Enter number with country code (default 91).");
    EXPECT_FALSE(v->sending_whatsapp());

    rec_->phone_answers = {QString("no digits")};
    press(v, "whatsapp");
    EXPECT_EQ(last_box(), "Missing Phone / Valid customer phone number is required.");

    // Without spaces this is 00919900112233. Dropping the international prefix 00 leaves
    // 919900112233, which already has its country code and gets no second 91.
    rec_->phone_answers = {QString("0091 99001 12233")};
    press(v, "whatsapp");
    settle();
    EXPECT_EQ(last_box(), "WhatsApp Sent / Invoice sent successfully.");
    // Counts all three presses, so it also shows that the cancelled prompt and the rejected number
    // sent nothing.
    ASSERT_EQ(server_.request_count(), 1u);
    EXPECT_EQ(sent_phone(), "919900112233");
    EXPECT_EQ(whatsapp_status(id), "SENT");
}

TEST_F(InvoiceViewWhatsappTest, WithoutAServerAddressNothingIsSentOrStored) {
    utils::update_settings([](utils::Json& s) { s["whatsapp_server_url"] = ""; });
    const fs::path packaged = tmp_.path() / "packaged.json";
    std::ofstream(packaged) << R"({"whatsapp_server_url": ""})";
    utils::set_packaged_settings_path_for_tests(packaged);
    const auto id = make_invoice("PAID");
    auto* v = open_view(id);
    press(v, "whatsapp");
    // The override applies to the whole process, so it is cleared before the checks, where a
    // failing ASSERT could otherwise skip it.
    utils::set_packaged_settings_path_for_tests(std::nullopt);
    EXPECT_EQ(last_box(), "WhatsApp Not Configured / Missing WhatsApp server URL. Set it in Settings.");
    EXPECT_EQ(server_.request_count(), 0u);
    EXPECT_EQ(whatsapp_status(id), std::nullopt);
    EXPECT_EQ(nav_->work.active(), 0u);
}

TEST_F(InvoiceViewWhatsappTest, AViewClosedDuringTheSendIsNoError) {
    test_support::ScriptedReply slow = test_support::ScriptedReply::json(200, R"({"status": "delivered"})");
    // The delay keeps the send running long enough for the view to be deleted before the reply
    // arrives.
    slow.delay_ms = 1500;
    server_.script({slow});
    const auto id = make_invoice("PAID");
    QPointer<ui::InvoiceView> v = open_view(id);
    press(v, "whatsapp");
    // Either sign shows that the worker has started on the send. Deleting the view earlier might
    // test a job that had not begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.request_count() > 0 || whatsapp_status(id).has_value(); }, 60000));
    // Deletes at once instead of closing, so the view is certain to be gone when the worker
    // reports back.
    delete v.data();
    settle();
    EXPECT_TRUE(boxes().empty()) << last_box().toStdString();
    // The worker stores the outcome without needing the view, and the server's "delivered" is
    // recorded as SENT.
    EXPECT_EQ(whatsapp_status(id), "SENT");  // the send itself finished
}

TEST_F(InvoiceViewWhatsappTest, QuittingStopsARunningSendWithAWholeOutcome) {
    test_support::ScriptedReply hang = test_support::ScriptedReply::json(200, "{}");
    hang.delay_ms = 60000;
    server_.script({hang});
    const auto id = make_invoice("PAID");
    auto* v = open_view(id);
    press(v, "whatsapp");
    // PENDING is stored before the reply comes in, so this wait makes sure that the stop below
    // hits a send in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return whatsapp_status(id) == std::optional<std::string>("PENDING"); }, 60000));
    nav_->work.stop_and_join();  // what the main window does on quit
    EXPECT_EQ(nav_->work.active(), 0u);
    // Delivers whatever the stopped worker had queued, so an unwanted message box would appear
    // before the check for one.
    QApplication::processEvents();
    // The interrupted send must not stay PENDING, a state in which nothing would be left running
    // to complete it.
    EXPECT_EQ(whatsapp_status(id), "FAILED");
    EXPECT_TRUE(boxes().empty()) << last_box().toStdString();
}

// ---- Save & Print ----------------------------------------------------------------------------

TEST_F(InvoiceViewTest, SaveAndPrintOpensTheViewOverTheListAndPrints) {
    show_page<ui::InvoiceForm>(std::nullopt);
    type(box("customer")->lineEdit(), "Ravi Kumar");
    // The test types no tax rate. The 18 % behind the expected 106.20 comes from the chosen
    // product.
    choose(box("product"), "Basmati Rice 5 kg");
    type(edit("qty"), "2");
    type(edit("rate"), "50");
    type(edit("discount"), "10");
    click("add_item");
    click("save_print");
    EXPECT_EQ(nav_->shown, QStringList{"invoice_list"});
    const auto views = nav_->findChildren<ui::InvoiceView*>();
    // Stops the test here if no view was opened, because the lines below index the list.
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]->parentWidget(), nav_.get());  // the form's container, not the form
    EXPECT_TRUE(views[0]->isVisible());
    EXPECT_EQ(test_support::find<QLabel>(views[0], "grand_total")->text(), "Total: Rs. 106.20");
    EXPECT_NE(read_text_file(lp_args()).find(".pdf"), std::string::npos);
    EXPECT_EQ(last_box(), "Success / Invoice saved successfully");
}

#include "test_invoice_view.moc"
