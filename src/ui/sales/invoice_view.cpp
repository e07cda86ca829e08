// The invoice view window: the invoice's labels, lines and total, and its actions.
#include "ui/sales/invoice_view.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <exception>
#include <optional>

#include "db/invoices.h"
#include "platform/shell_open.h"
#include "ui/common/kit.h"
#include "ui/sales/invoice_preview.h"
#include "ui/sales/whatsapp_recipient.h"
#include "utils/background_work.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/documents/page_setup.h"
#include "utils/documents/printing.h"
#include "utils/documents/whatsapp.h"
#include "utils/format.h"

namespace ui {

namespace {

// Shows one saved invoice in a fixed-size window. The constructor builds the widgets, then
// load_invoice fills them and can run again after a refused cancel. Export, preview and print do
// not read these widgets: each builds a new document from the invoice id, and the first two steps
// of printing and exporting, document then PDF, run in the calling thread under a loading pop-up.
// A WhatsApp send runs on a background worker instead and comes back through whatsapp_finished,
// with sending_ blocking a second send meanwhile. Closing by button goes through close_view, which
// runs the opener's callback.
enum Column { ColItem, ColCode, ColQty, ColRate, ColAmount, ColumnCount };
// Fixes the height of the items table in build; an invoice with more lines than this scrolls
// inside the table.
constexpr int TABLE_ROWS_SHOWN = 8;
constexpr int CARD_PADDING = 14;

// Throws the stored exception again so that its type can be sorted by the handlers, which lets a
// catch (...) block still show a std::exception's own text. Pass std::current_exception() from
// inside a handler: a null pointer must not reach rethrow_exception.
QString error_text(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The badge colour of a status: DRAFT and anything unknown grey, PAID green, CANCELLED red.
// Stopped when the program quits, so a conversion in progress ends with it.
std::stop_token quit_token(QWidget* w) {
    // Without a navigator the default token has no stop state, so it never reports a stop and the
    // PDF is written to its end.
    Navigator* nav = find_navigator(w);
    return nav ? nav->background_work().stop_token() : std::stop_token{};
}

// The comparison is exact, so the status must already be trimmed and in upper case, as
// load_invoice prepares it. Colours come from the scheme in use at the time of the call, so an
// open window keeps its badge colour until the next load.
QString badge_color(const QString& status) {
    const SchemeColors s = current_scheme();
    if (status == QLatin1String(db::INVOICE_PAID)) return s.success;
    if (status == QLatin1String(db::INVOICE_CANCELLED)) return s.danger;
    return s.secondary;
}

}  // namespace

// Building comes before loading because load_invoice writes straight into the labels, table and
// buttons that build creates. A failed load is reported but does not stop the construction, and
// showing the window is left to the caller.
InvoiceView::InvoiceView(QWidget* parent, std::int64_t invoice_id, CloseCallback on_close)
    : QWidget(parent, Qt::Window), invoice_id_(invoice_id), on_close_(std::move(on_close)) {
    setObjectName(QStringLiteral("InvoiceView"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Invoice #%1").arg(invoice_id_));
    setFixedSize(1000, 720);
    set_style_class(this, QStringLiteral("Dorvex.Main"));
    kivo_table_style();
    build();
    load_invoice();
}

void InvoiceView::build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Title and status badge.
    auto* head = new QWidget(this);
    auto* head_row = new QHBoxLayout(head);
    head_row->setContentsMargins(0, 0, 0, 0);
    head_row->setSpacing(12);
    title_ = new QLabel(head);
    title_->setObjectName(QStringLiteral("title"));
    // Plain text keeps markup characters in the invoice's number from being read as rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(ui_font(18, true));
    badge_ = new QLabel(head);
    badge_->setObjectName(QStringLiteral("status_badge"));
    badge_->setTextFormat(Qt::PlainText);
    badge_->setFont(ui_font(10, true));
    head_row->addWidget(title_);
    head_row->addWidget(badge_, 0, Qt::AlignVCenter);
    head_row->addStretch(1);
    pack(this, head, QMargins(20, 16, 20, 12));

    // Header card: business and date, then the customer.
    QFrame* header = kivo_card(this, CARD_PADDING);
    // layout() returns a plain QLayout, which has no addLayout or addSpacing. The cast is
    // unchecked and relies on kivo_card giving the card a box layout; another kind of layout there
    // would make it undefined behaviour.
    auto* hcol = static_cast<QBoxLayout*>(header->layout());
    hcol->setSpacing(4);
    auto* top = new QHBoxLayout;
    business_ = card_label(header, "business_name", 14, true);
    date_ = card_label(header, "invoice_date", 10, false);
    top->addWidget(business_, 1);
    top->addWidget(date_, 0, Qt::AlignRight | Qt::AlignVCenter);
    hcol->addLayout(top);
    auto* line = new QFrame(header);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    hcol->addSpacing(4);
    hcol->addWidget(line);
    hcol->addSpacing(4);
    auto* bill_to = card_label(header, "bill_to", 11, true);
    bill_to->setText(QStringLiteral("Bill To"));
    customer_ = card_label(header, "customer", 10, false);
    address_ = card_label(header, "address", 10, false, QStringLiteral("secondary"));
    for (QLabel* l : {bill_to, customer_, address_}) hcol->addWidget(l);

    // Items card.
    QFrame* items = kivo_card(this, CARD_PADDING);
    table_ = line_table(items, "items", {"Item", "Code", "Qty", "Rate", "Amount"});
    // Shown, not worked in: no cell takes the keyboard focus (and its frame).
    table_->setFocusPolicy(Qt::NoFocus);
    QHeaderView* th = table_->horizontalHeader();
    // Otherwise the last column would grow to fill the table and ignore its fixed width. The five
    // widths below add up to 900 in a window 1000 wide.
    th->setStretchLastSection(false);
    const std::pair<int, int> widths[] = {{ColItem, 420}, {ColCode, 140}, {ColQty, 80}, {ColRate, 120}, {ColAmount, 140}};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight};
    // The column number also indexes aligns, so that array must stay in the order of Column. The
    // same alignments are repeated for the cells in load_invoice; change both together to keep
    // headings over their values.
    for (const auto& [c, w] : widths) {
        th->setSectionResizeMode(c, QHeaderView::Fixed);
        table_->setColumnWidth(c, w);
        if (auto* it = table_->horizontalHeaderItem(c)) it->setTextAlignment(aligns[c] | Qt::AlignVCenter);
    }
    // Header, the shown rows, and the frame at top and bottom. With a header of 30, rows of 30 and
    // a frame of 1 this gives 30 + 8 * 30 + 2 = 272.
    table_->setFixedHeight(th->sizeHint().height() + TABLE_ROWS_SHOWN * table_->verticalHeader()->defaultSectionSize() +
                           2 * table_->frameWidth());
    items->layout()->addWidget(table_);

    // Summary card.
    QFrame* summary = kivo_card(this, CARD_PADDING);
    total_ = card_label(summary, "grand_total", 14, true);
    static_cast<QBoxLayout*>(summary->layout())->addWidget(total_, 0, Qt::AlignRight);

    // Action bar, from the right.
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    export_ = button(bar, QStringLiteral("Export PDF"), "export_pdf");
    preview_ = button(bar, QStringLiteral("Preview Invoice"), "preview", QStringLiteral("info"));
    edit_ = button(bar, QStringLiteral("Edit Invoice"), "edit", QStringLiteral("warning"));
    cancel_ = button(bar, QStringLiteral("Cancel Invoice"), "cancel_invoice", QStringLiteral("danger"));
    print_ = button(bar, QStringLiteral("Print"), "print", QStringLiteral("secondary"));
    whatsapp_ = button(bar, QStringLiteral("WhatsApp"), "whatsapp", QStringLiteral("success"));
    close_ = button(bar, QStringLiteral("Close"), "close", QStringLiteral("secondary-outline"));
    // The stretch takes the free width on the left, so the buttons sit at the right edge, with
    // Close leftmost and Export PDF rightmost.
    row->addStretch(1);
    for (QPushButton* b : {close_, whatsapp_, print_, cancel_, edit_, preview_, export_}) row->addWidget(b);
    pack(this, bar, QMargins(20, 0, 20, 16));
    col->addStretch(1);

    connect(export_, &QPushButton::clicked, this, &InvoiceView::export_pdf);
    connect(preview_, &QPushButton::clicked, this, &InvoiceView::open_preview);
    connect(edit_, &QPushButton::clicked, this, &InvoiceView::edit_invoice);
    connect(cancel_, &QPushButton::clicked, this, &InvoiceView::cancel_invoice);
    connect(print_, &QPushButton::clicked, this, &InvoiceView::print_invoice);
    connect(whatsapp_, &QPushButton::clicked, this, &InvoiceView::send_whatsapp);
    connect(close_, &QPushButton::clicked, this, &InvoiceView::close_view);
}

// The record is fetched before any widget is touched, so when the fetch throws the window keeps
// what it showed before: blank labels on the first load, the earlier values on a reload.
void InvoiceView::load_invoice() {
    db::InvoicePrintRecord rec;
    try {
        rec = db::fetch_invoice_for_print(invoice_id_);
    } catch (const std::exception& e) {
        show_error(QStringLiteral("Error"), QString::fromUtf8(e.what()), this);
        return;
    }
    const db::Record& h = rec.header;
    // A stored " paid " becomes "PAID" and an empty status counts as a draft. The badge colour and
    // the enabling of the buttons below both depend on this form.
    QString status = q(h.at("status")).trimmed().toUpper();
    if (status.isEmpty()) status = QString::fromLatin1(db::INVOICE_DRAFT);
    const QString tmpl = q(h.at("invoice_template")).trimmed();
    template_name_ = tmpl.isEmpty() ? QStringLiteral("Classic") : tmpl;
    const QString paper = q(h.at("thermal_paper_mm")).trimmed();
    thermal_paper_ = paper.isEmpty() ? QStringLiteral("80mm") : paper;

    // The invoice's number (its id for one saved before numbers were given).
    const QString title = QStringLiteral("Invoice #%1").arg(q(h.at("invoice_number")));
    title_->setText(title);
    setWindowTitle(title);
    badge_->setText(status);
    const QString color = badge_color(status);
    // Both %1 places, text and border, are filled by the single arg call, so they share one
    // colour.
    badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 3px;"
                                         " padding: 2px 8px; background: transparent; }")
                              .arg(color));
    business_->setText(q(h.at("business_name")));
    date_->setText(QStringLiteral("Date: ") + q(h.at("date")));
    customer_->setText(QStringLiteral("Customer: ") + q(h.at("customer_name")));
    address_->setText(QStringLiteral("Address: ") + q(h.at("customer_address")));

    namespace col = db::print_line_col;
    // Rows and sums start from nothing on each load; without this a reload would list the lines
    // twice and double the total.
    table_->setRowCount(0);
    subtotal_ = 0;
    gst_total_ = 0;
    for (const db::Row& line : rec.items) {
        const double amount = line[col::AMOUNT].to_double();
        subtotal_ += amount;
        // The print record's GST rate is 0 when the invoice charges no GST.
        gst_total_ += amount * line[col::GST_RATE].to_double() / 100.0;
        const int r = table_->rowCount();
        // The row must exist before setItem can place cells in it. Adding at the end keeps the
        // lines in the order of the record.
        table_->insertRow(r);
        // One entry for each column, in the order of Column, since the loop below uses the same
        // index for the cell, its alignment and its place in the table.
        const QString cells[] = {q(line[col::PRODUCT_NAME]), q(line[col::BARCODE]),
                                 q(utils::format_decimal(line[col::QUANTITY].to_double())),
                                 q(utils::format_decimal(line[col::RATE].to_double())),
                                 q(utils::format_decimal(amount))};
        const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(aligns[c] | Qt::AlignVCenter);
            if (c == ColItem) item->setToolTip(plain_tooltip(cells[c]));
            // The table takes ownership of the item and deletes it when the rows are cleared.
            table_->setItem(r, c, item);
        }
    }
    grand_total_ = subtotal_ + gst_total_;
    total_->setText(QStringLiteral("Total: Rs. ") + q(utils::format_amount(grand_total_)));

    // Paid and cancelled invoices can be neither edited nor cancelled; any other status, even an
    // unknown one, leaves both buttons on. This reflects the moment of loading, so cancel_invoice
    // still checks the result from the database.
    const bool final_status =
        status == QLatin1String(db::INVOICE_PAID) || status == QLatin1String(db::INVOICE_CANCELLED);
    edit_->setEnabled(!final_status);
    cancel_->setEnabled(!final_status);
}

void InvoiceView::export_pdf() {
    QString path = choose_save_file(this, QStringLiteral("Export PDF"),
                                    QStringLiteral("Invoice_%1.pdf").arg(invoice_id_),
                                    QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty()) return;
    // "Invoice_7" becomes "Invoice_7.pdf", while "Invoice_7.PDF" is kept as typed.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    utils::InvoiceDocument doc;
    // Kept apart from the PDF step because a failure here leaves no HTML to fall back on, so it
    // can only be reported.
    try {
        doc = utils::build_invoice_document(invoice_id_);
        template_name_ = q(doc.template_name);
    } catch (...) {
        show_error(QStringLiteral("PDF Export Failed"), error_text(std::current_exception()), this);
        return;
    }
    QPointer<QDialog> loading = show_loading(this, QStringLiteral("Exporting PDF..."));
    try {
        // Quitting the program stops the conversion with StopRequested. That handler must stand
        // before the catch-all, or closing the program would bring up an error box and the HTML
        // fallback.
        utils::write_invoice_pdf(doc, s(path), quit_token(this));
    } catch (const utils::StopRequested&) {
        close_loading(loading);  // the program is closing
        return;
    } catch (...) {
        close_loading(loading);
        show_error(QStringLiteral("PDF Export Failed"),
                   error_text(std::current_exception()) + QStringLiteral("\n\nOpening HTML preview instead."), this);
        // The document was built before the PDF failed, so its HTML can still be opened. If that
        // fails too, a second box gives the reason.
        try {
            utils::print_invoice_html(doc.html);
        } catch (const std::exception& e) {
            show_error(QStringLiteral("PDF Export Failed"), QString::fromUtf8(e.what()), this);
        }
        return;
    }
    close_loading(loading);
    show_info(QStringLiteral("PDF Exported"), QStringLiteral("Saved to:\n") + path, this);
}

void InvoiceView::open_preview() {
    std::string html;
    try {
        utils::InvoiceDocument doc = utils::build_invoice_document(invoice_id_);
        template_name_ = q(doc.template_name);
        html = std::move(doc.html);
    } catch (...) {
        show_error(QStringLiteral("Preview Failed"), error_text(std::current_exception()), this);
        return;
    }
    // Not a leak: the preview deletes itself when closed, and as a child of this view it goes no
    // later than the view does.
    new InvoicePreview(this, q(html));
}

// Uses close() rather than close_view(), so the close callback does not run when the user moves on
// to the form.
void InvoiceView::edit_invoice() {
    // The navigator and the id are taken before close(), which sets this window's destruction
    // going; after it, only these locals are used.
    Navigator* nav = find_navigator(this);
    const std::int64_t id = invoice_id_;
    close();
    if (nav) nav->show(QStringLiteral("invoice_form"), {{QStringLiteral("invoice_id"), QVariant::fromValue(id)}});
}

void InvoiceView::cancel_invoice() {
    if (!ask_yes_no(QStringLiteral("Cancel Invoice"), QStringLiteral("Are you sure?"), this)) return;
    bool cancelled = false;
    // The lambda writes to cancelled by reference. A false return here means the save itself
    // failed, while a save that went through with cancelled still false means the invoice was no
    // longer a draft.
    if (!run_store_save(this, QStringLiteral("Error"), QStringLiteral("Failed to cancel invoice:\n\n"),
                        [&] { cancelled = db::cancel_draft_invoice(invoice_id_); }))
        return;
    if (!cancelled) {
        // Paid or cancelled since this view read it (elsewhere, or in another view).
        show_warning(QStringLiteral("Cancel Invoice"),
                     QStringLiteral("This invoice is no longer a draft and can no longer be cancelled."), this);
        // Brings the badge up to date and turns off the edit and cancel buttons if the invoice is
        // now final.
        load_invoice();
        return;
    }
    show_info(QStringLiteral("Cancelled"), QStringLiteral("Invoice cancelled"), this);
    // Goes through close_view so that the opener's callback runs and can show the new status.
    close_view();
}

void InvoiceView::print_invoice() {
    // The PDF stays in the temporary folder: the printing program may still be reading it.
    QString pdf_path;
    {
        // Opening the file replaces the X's with a unique name and creates it on disk; the .pdf
        // ending is kept so the file is recognised by type. The block then closes the handle
        // before the PDF is written to that path, and with automatic removal off the file outlives
        // the object.
        QTemporaryFile file(QDir::temp().filePath(QStringLiteral("quillmar-invoice-XXXXXX.pdf")));
        file.setAutoRemove(false);
        if (!file.open()) {
            show_error(QStringLiteral("Print Failed"), QStringLiteral("Could not create a temporary file."), this);
            return;
        }
        pdf_path = file.fileName();
    }
    utils::InvoiceDocument doc;
    try {
        doc = utils::build_invoice_document(invoice_id_);
        template_name_ = q(doc.template_name);
    } catch (...) {
        show_error(QStringLiteral("Print Failed"), error_text(std::current_exception()), this);
        return;
    }
    QPointer<QDialog> loading = show_loading(this, QStringLiteral("Preparing print..."));
    try {
        // Handled as in export_pdf: a stop ends quietly, and another failure falls back to the
        // HTML.
        utils::write_invoice_pdf(doc, s(pdf_path), quit_token(this));
    } catch (const utils::StopRequested&) {
        close_loading(loading);  // the program is closing
        return;
    } catch (...) {
        close_loading(loading);
        show_error(QStringLiteral("Print Failed"),
                   error_text(std::current_exception()) + QStringLiteral("\n\nOpening HTML preview instead."), this);
        try {
            utils::print_invoice_html(doc.html);
        } catch (const std::exception& e) {
            show_error(QStringLiteral("Print Failed"), QString::fromUtf8(e.what()), this);
        }
        return;
    }
    // The PDF is complete by now, so a failure to print it opens that file instead of going back
    // to the HTML.
    try {
        utils::print_file(s(pdf_path));
    } catch (...) {
        close_loading(loading);
        show_error(QStringLiteral("Print Failed"),
                   error_text(std::current_exception()) + QStringLiteral("\n\nOpening PDF instead."), this);
        platform::open_file_with_default_program(s(pdf_path));
        return;
    }
    close_loading(loading);
}

void InvoiceView::send_whatsapp() {
    namespace wa = utils::whatsapp;
    // The button stays enabled during a send, so this check is what makes further clicks do
    // nothing.
    if (sending_) return;
    ShownWhatsappDialogs dialogs(this);
    const std::string phone = find_whatsapp_recipient(invoice_id_, dialogs).phone;
    // No number was found or chosen, so the send ends without a message here.
    if (phone.empty()) return;
    Navigator* nav = find_navigator(this);
    if (!nav) {
        show_error(QStringLiteral("WhatsApp Failed"), QString::fromLatin1(wa::SEND_FAILED), this);
        return;
    }
    sending_popup_ = show_loading(this, QStringLiteral("Sending WhatsApp..."));
    // Set before the worker starts. It is cleared by whatsapp_finished, or below when the start is
    // refused; a path that left it set would block sending from this view for good.
    sending_ = true;
    auto reply = utils::reply_to(this);
    const std::int64_t id = invoice_id_;
    // The worker holds copies of the id and the number and never touches this window, which may be
    // closed while the send runs. The result comes back only through reply, which hands the view
    // to the inner lambda.
    const bool started = nav->background_work().start("whatsapp", [reply, id, phone](std::stop_token stop) {
        const wa::SendResult result = wa::send_invoice_pdf(id, phone, std::nullopt, stop);
        reply([result](InvoiceView& view) { view.whatsapp_finished(result); });
    });
    if (!started) {
        // The program is closing: no send is started.
        sending_ = false;
        close_loading(sending_popup_);
    }
}

void InvoiceView::whatsapp_finished(const utils::whatsapp::SendResult& result) {
    namespace wa = utils::whatsapp;
    // Cleared before any box is shown and whatever the outcome, so a failed send can be tried
    // again.
    sending_ = false;
    close_loading(sending_popup_);
    if (result.ok) {
        show_info(QStringLiteral("WhatsApp Sent"), QStringLiteral("Invoice sent successfully."), this);
        return;
    }
    // A send stopped because the program is closing needs no box.
    if (result.message == wa::SEND_STOPPED) return;
    show_error(QStringLiteral("WhatsApp Failed"),
               result.message.empty() ? QStringLiteral("Failed to send WhatsApp message.") : q(result.message), this);
}

void InvoiceView::close_view() {
    // The callback may reload (and so destroy) the page that owns this window: take it first
    // and leave this window's destruction to the event loop.
    CloseCallback callback = std::move(on_close_);
    // A moved-from std::function may hold anything, so it is emptied explicitly. A second call
    // then finds no callback, and the opener's reload runs once at most.
    on_close_ = nullptr;
    close();
    if (callback) callback();
}

}  // namespace ui
