// The invoice list page: its columns and counting rule, and its row actions and WhatsApp sends.
#include "ui/sales/invoice_list.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QTableView>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

#include "db/invoices.h"
#include "ui/common/kit.h"
#include "ui/sales/invoice_view.h"
#include "ui/sales/whatsapp_recipient.h"
#include "utils/background_work.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/documents/whatsapp.h"

namespace ui {

namespace {

namespace col = db::invoice_list_col;
constexpr Qt::Alignment LEFT = Qt::AlignLeft;
constexpr Qt::Alignment CENTRE = Qt::AlignHCenter;
// The values 0, 1 and 2 are positions in the action_icons list set up in invoice_setup, and
// row_action switches on them. Reorder one and the other must follow, or a click runs the wrong
// action.
enum Icon { ICON_VIEW, ICON_PRINT, ICON_WHATSAPP };

// Python-style title case: a letter after a letter is small, any other letter capital.
QString title_case(const QString& text) {
    QString out = text;
    // Starts false so the first letter is made a capital. Any non-letter clears it again, digits
    // and apostrophes included: "PART-SENT 2ND" becomes "Part-Sent 2Nd".
    bool after_letter = false;
    for (QChar& ch : out) {
        if (ch.isLetter()) {
            ch = after_letter ? ch.toLower() : ch.toUpper();
            after_letter = true;
        } else {
            after_letter = false;
        }
    }
    return out;
}

std::vector<DocumentColumn> invoice_columns() {
    // Builds a cell getter for one column. The inner lambda copies pos, because the getter is kept
    // in the returned columns and runs long after this function has ended.
    auto text = [](std::size_t pos) { return [pos](const db::Row& r) { return q(r[pos]); }; };
    return {
        {{}, QStringLiteral("Actions"), ACTIONS_COLUMN_WIDTH, CENTRE, false, {}},
        {QStringLiteral("ID"), QStringLiteral("Invoice #"), 140, CENTRE, false, &InvoiceList::invoice_number},
        {QStringLiteral("Business"), QStringLiteral("Business"), 220, LEFT, true, text(col::BUSINESS_NAME)},
        {QStringLiteral("Customer"), QStringLiteral("Customer"), 220, LEFT, true, text(col::CUSTOMER_NAME)},
        amount_column(QStringLiteral("Amount"), QString::fromUtf8("Amount (\u20B9)"), 140, col::TOTAL_AMOUNT),
        {QStringLiteral("Date"), QStringLiteral("Date"), 140, CENTRE, false, text(col::INVOICE_DATE)},
        {QStringLiteral("Status"), QStringLiteral("Status"), 140, CENTRE, false, text(col::STATUS)},
        {QStringLiteral("WhatsApp"), QStringLiteral("WhatsApp"), 140, CENTRE, false,
         [](const db::Row& r) { return InvoiceList::whatsapp_label(q(r[col::WHATSAPP_STATUS])); }},
    };
}

// Called while the base of the page is still being built, so page is not yet a usable InvoiceList.
// The button lambda may keep the pointer for a later click, but nothing here may call a member
// through it.
DocumentList::Setup invoice_setup(InvoiceList* page) {
    DocumentList::Setup setup;
    setup.object_name = QStringLiteral("InvoiceList");
    setup.title = QStringLiteral("Invoices");
    setup.subtitle = QStringLiteral("View and manage invoices");
    setup.empty_text = QStringLiteral("No invoices found.");
    setup.columns = invoice_columns();
    setup.fetch = [] { return db::fetch_invoices(); };
    setup.business_col = col::BUSINESS_NAME;
    setup.party_col = col::CUSTOMER_NAME;
    setup.date_col = col::INVOICE_DATE;
    setup.amount_col = col::TOTAL_AMOUNT;
    setup.status_col = col::STATUS;
    setup.number = &InvoiceList::invoice_number;
    setup.keep_unreal_dates = true;
    // A cancelled invoice is owed by nobody: it counts in neither card, as in the sales totals.
    setup.counted = [](const QString& status) { return status != QLatin1String(db::INVOICE_CANCELLED); };
    setup.action_icons = {QStringLiteral("pencil.png"), QStringLiteral("print-svgrepo-com.png"),
                         QStringLiteral("whatsapp.png")};
    setup.multi_select = true;
    setup.buttons = {
        {QStringLiteral("WhatsApp Selected"), "whatsapp_selected", QStringLiteral("success"), false,
         [page] { page->send_selected(); }},
        DocumentList::add_purchase_button(page),
        DocumentList::add_sale_button(page),
    };
    return setup;
}

// The answer to a dialog a batch asked for: the phone typed (none for a cancel, and for boxes).
struct DialogAnswer {
    std::optional<QString> phone;
};

}  // namespace

// What a batch's worker and its page share: the answer to the dialog the worker waits for,
// and whether the page is gone.
struct InvoiceList::Batch {
    // Guards answer and page_gone, which the worker and the page's thread both touch.
    std::mutex mutex;
    // The _any kind is needed because its wait accepts a stop token, which the plain
    // condition_variable does not.
    std::condition_variable_any answered;
    std::optional<DialogAnswer> answer;
    // Goes from false to true once, in the page's destructor, and is not set back.
    bool page_gone = false;

    // Takes the mutex itself, so a caller must not already hold it.
    bool gone() {
        std::lock_guard lock(mutex);
        return page_gone;
    }
};

// The dialogs of a batch, asked from its worker: each is handed to the event loop and the
// worker waits for its answer, or for the page to go, or for the program to stop.
class InvoiceList::BatchDialogs : public WhatsappDialogs {
public:
    BatchDialogs(std::shared_ptr<Batch> batch, utils::ReplyTo<InvoiceList> reply, std::stop_token stop)
        : batch_(std::move(batch)), reply_(std::move(reply)), stop_(std::move(stop)) {}

    void error(const QString& title, const QString& text) override {
        ask([title, text](InvoiceList& page) {
            show_error(title, text, &page);
            // The empty answer still counts as an answer: it ends the worker's wait once the box
            // has been dealt with.
            return DialogAnswer{};
        });
    }
    std::optional<QString> ask_phone(const QString& default_country_code) override {
        const std::optional<DialogAnswer> a = ask([default_country_code](InvoiceList& page) {
            return DialogAnswer{prompt_phone_number(&page, default_country_code)};
        });
        // A cancelled prompt, a page that is gone and a stopping program all come back as no
        // phone. The batch loop tells them apart by checking stop and gone() after the recipient
        // lookup.
        return a ? a->phone : std::nullopt;
    }

private:
    // Runs on the worker and blocks it until show has run on the page and left its answer in the
    // shared Batch. Only one question can be open at a time, since Batch has room for a single
    // answer.
    template <typename Show>
    std::optional<DialogAnswer> ask(Show show) {
        {
            std::lock_guard lock(batch_->mutex);
            if (batch_->page_gone) return std::nullopt;
            // Drops the answer to the previous question; otherwise the wait below would end at
            // once and return it for this one.
            batch_->answer.reset();
        }
        // Captures copies, not this: on a stop the worker can leave ask and destroy the
        // BatchDialogs while this call is still queued.
        reply_([batch = batch_, show](InvoiceList& page) {
            // The dialog is shown without the lock held. The page's destructor takes the same
            // mutex, so holding it for as long as a dialog is open could block the page's own
            // thread. Once show returns, only batch is used and page is not touched again.
            DialogAnswer a = show(page);
            {
                std::lock_guard lock(batch->mutex);
                batch->answer = std::move(a);
            }
            batch->answered.notify_all();
        });
        std::unique_lock lock(batch_->mutex);
        // The condition is rechecked on each wake-up, so a stray one does no harm. A stop request
        // also ends the wait, with answer normally still empty, and the caller then gets nullopt.
        batch_->answered.wait(lock, stop_, [&] { return batch_->answer.has_value() || batch_->page_gone; });
        return batch_->answer;
    }

    std::shared_ptr<Batch> batch_;
    utils::ReplyTo<InvoiceList> reply_;
    std::stop_token stop_;
};

InvoiceList::InvoiceList(QWidget* parent) : DocumentList(parent, invoice_setup(this)) {}

InvoiceList::~InvoiceList() {
    for (const QPointer<QDialog>& popup : send_popups_) close_loading(popup);
    close_loading(batch_popup_);
    if (!batch_) return;
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and falling asleep. The notify that follows wakes a worker waiting for a
        // dialog that will now get no answer.
        std::lock_guard lock(batch_->mutex);
        batch_->page_gone = true;
    }
    batch_->answered.notify_all();
}

// Maps the stored status to the column's wording, ignoring case and outer spaces: " delivered "
// gives "Sent". An unknown status is shown rather than hidden, so "read" gives "Read".
QString InvoiceList::whatsapp_label(const QString& stored) {
    const QString s = stored.trimmed().toUpper();
    if (s.isEmpty()) return QStringLiteral("Not sent");
    if (s == "SENT" || s == "DELIVERED" || s == "SUCCESS") return QStringLiteral("Sent");
    if (s == "ACCEPTED" || s == "PENDING" || s == "QUEUED") return QStringLiteral("Pending");
    if (s == "FAILED" || s == "ERROR" || s == "REJECTED") return QStringLiteral("Failed");
    return title_case(s);
}

// The number given at the first save; an invoice saved before numbers were given shows its id.
QString InvoiceList::invoice_number(const db::Row& row) { return q(row[col::INVOICE_NUMBER]); }

// Takes a position among the rows now shown, which a reload can change. Callers turn it into an id
// at once and carry the id into any later work.
std::int64_t InvoiceList::invoice_id(int row) const { return shown_row(row)[col::ID].to_int(); }

void InvoiceList::row_action(int row, int index) {
    switch (index) {
        case ICON_VIEW: open_invoice(row); break;
        case ICON_PRINT: print_invoice(row); break;
        case ICON_WHATSAPP: send_whatsapp(row); break;
        default: break;
    }
}

void InvoiceList::row_activated(int row) { open_invoice(row); }

void InvoiceList::open_invoice(int row) {
    // The callback can run after the page has been destroyed; the QPointer is null by then and the
    // reload is skipped.
    QPointer<InvoiceList> self(this);
    auto* view = new InvoiceView(this, invoice_id(row), [self] {
        if (self) self->reload();
    });
    view->show();
}

void InvoiceList::print_invoice(int row) {
    auto* view = new InvoiceView(this, invoice_id(row));
    view->show();
    view->print_invoice();
}

void InvoiceList::send_whatsapp(int row) {
    namespace wa = utils::whatsapp;
    const std::int64_t id = invoice_id(row);
    // These dialogs are shown directly from the page's thread, so the recipient is settled before
    // any background work starts. The batch has to look recipients up on its worker and uses
    // BatchDialogs instead.
    ShownWhatsappDialogs dialogs(this);
    const std::string phone = find_whatsapp_recipient(id, dialogs).phone;
    if (phone.empty()) return;
    Navigator* nav = find_navigator(this);
    if (!nav) return;
    QPointer<QDialog> popup = show_loading(this, QStringLiteral("Sending WhatsApp..."));
    // Forgets popups already deleted, so the list holds only those the destructor may still have
    // to close.
    std::erase_if(send_popups_, [](const QPointer<QDialog>& p) { return p.isNull(); });
    send_popups_.push_back(popup);
    auto reply = utils::reply_to(this);
    // Raised before the start so that the matching decrement, in send_finished or in the branch
    // for a refused start, always comes after it.
    ++sends_running_;
    const bool started = nav->background_work().start("whatsapp", [reply, id, phone, popup](std::stop_token stop) {
        const wa::SendResult result = wa::send_invoice_pdf(id, phone, std::nullopt, stop);
        reply([id, result, popup](InvoiceList& page) { page.send_finished(id, result, popup); });
    });
    if (!started) {
        // The program is closing: nothing is sent.
        --sends_running_;
        close_loading(popup);
    }
}

void InvoiceList::send_finished(std::int64_t id, const utils::whatsapp::SendResult& result,
                                QPointer<QDialog> popup) {
    namespace wa = utils::whatsapp;
    --sends_running_;
    close_loading(popup);
    // Reloads after a failed send as well as a good one, so the list shows the status now stored.
    reload();
    if (result.ok) {
        show_info(QStringLiteral("WhatsApp Sent"), QStringLiteral("Invoice #%1 sent successfully.").arg(id), this);
        return;
    }
    if (result.message == wa::SEND_STOPPED) return;  // the program is closing
    show_error(QStringLiteral("WhatsApp Failed"),
               result.message.empty() ? QStringLiteral("Failed to send WhatsApp message.") : q(result.message), this);
}

void InvoiceList::send_selected() {
    namespace wa = utils::whatsapp;
    // batch_ stays set from the start of a batch until batch_finished or a refused start clears
    // it.
    if (batch_) return;  // one batch at a time
    std::vector<std::int64_t> ids;
    // Ids are gathered up front because a single send finishing meanwhile reloads the list and may
    // move the rows.
    for (const QModelIndex& index : table()->selectionModel()->selectedRows()) ids.push_back(invoice_id(index.row()));
    if (ids.empty()) {
        show_warning(QStringLiteral("No Selection"), QStringLiteral("Select one or more invoices to send."), this);
        return;
    }
    Navigator* nav = find_navigator(this);
    if (!nav) return;
    batch_popup_ = show_loading(this, QStringLiteral("Sending WhatsApp..."));
    auto batch = std::make_shared<Batch>();
    auto reply = utils::reply_to(this);
    // The page and the worker each own a share, so the Batch outlives whichever ends first. The
    // page's share is how its destructor reaches the worker.
    batch_ = batch;
    ++sends_running_;
    const bool started = nav->background_work().start("whatsapp-batch", [batch, reply, ids](std::stop_token stop) {
        BatchDialogs dialogs(batch, reply, stop);
        // One browser for the whole batch.
        utils::PdfRun run(stop);
        std::vector<std::pair<std::int64_t, QString>> failures;
        for (const std::int64_t id : ids) {
            // Leaving here reports nothing and batch_finished does not run, which is acceptable
            // only because the page is gone or the program is stopping.
            if (stop.stop_requested() || batch->gone()) return;
            const WhatsappRecipient to = find_whatsapp_recipient(id, dialogs);
            // Checked again because the lookup may have waited on a dialog. An empty phone caused
            // by a stop or a closed page must not be listed as a failure, and nothing should be
            // sent after either.
            if (stop.stop_requested() || batch->gone()) return;
            if (to.phone.empty()) {
                // An invoice without a recipient is noted with the lookup's outcome, and the batch
                // goes on to the next one.
                failures.emplace_back(id, to.outcome);
                continue;
            }
            const wa::SendResult result = wa::send_invoice_pdf(run, id, to.phone, std::nullopt, stop);
            if (!result.ok) failures.emplace_back(id, q(result.message));
        }
        if (stop.stop_requested()) return;
        reply([failures](InvoiceList& page) { page.batch_finished(failures); });
    });
    if (!started) {
        --sends_running_;
        batch_.reset();
        close_loading(batch_popup_);
    }
}

void InvoiceList::batch_finished(std::vector<std::pair<std::int64_t, QString>> failures) {
    --sends_running_;
    // Cleared before the result is shown, so a new batch can be started from then on.
    batch_.reset();
    close_loading(batch_popup_);
    reload();
    batch_failures_ = std::move(failures);
    if (batch_failures_.empty()) {
        show_info(QStringLiteral("WhatsApp Sent"), QStringLiteral("All selected invoices sent successfully."), this);
        return;
    }
    QStringList lines;
    // One line per failed invoice: id 12 with no message gives "#12: Failed". The message is
    // filled in last, so a "%1" inside it is left as it is.
    for (const auto& [id, message] : batch_failures_)
        lines << QStringLiteral("#%1: %2").arg(id).arg(message.isEmpty() ? QStringLiteral("Failed") : message);
    show_error(QStringLiteral("WhatsApp Failed"), lines.join(QLatin1Char('\n')), this);
}

}  // namespace ui
