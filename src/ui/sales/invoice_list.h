// The invoice list: every sales invoice of the period, summed into paid and unpaid, with the
// invoice's view, printing and WhatsApp sends (one invoice, or the selected ones in a batch).
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/common/document_list.h"

class QDialog;

namespace utils::whatsapp {
struct SendResult;
}

namespace ui {

class InvoiceList : public DocumentList {
    Q_OBJECT
public:
    explicit InvoiceList(QWidget* parent = nullptr);
    // Ends a batch still running (no further invoice is sent and no dialog asked) and closes
    // the loading pop-ups of sends still running.
    ~InvoiceList() override;

    // The label of a stored WhatsApp status: "Not sent", "Sent", "Pending", "Failed", or the
    // status in title case.
    static QString whatsapp_label(const QString& stored);
    // The invoice's number as the list shows it and the search matches it.
    static QString invoice_number(const db::Row& row);

    std::int64_t invoice_id(int row) const;
    // The row actions: the invoice view (reloading the list when it is closed through its
    // buttons), the view printing at once, and the WhatsApp send of that invoice.
    void open_invoice(int row);
    void print_invoice(int row);
    void send_whatsapp(int row);
    // "WhatsApp Selected": the selected invoices, in selection order, one after another on one worker.
    void send_selected();

    // Sends started here that have not reported back.
    int sends_running() const { return sends_running_; }
    // What the last finished batch recorded for each invoice that was not sent.
    const std::vector<std::pair<std::int64_t, QString>>& batch_failures() const { return batch_failures_; }

protected:
    void row_action(int row, int index) override;
    void row_activated(int row) override;

private:
    struct Batch;
    class BatchDialogs;

    void send_finished(std::int64_t id, const utils::whatsapp::SendResult& result, QPointer<QDialog> popup);
    void batch_finished(std::vector<std::pair<std::int64_t, QString>> failures);

    int sends_running_ = 0;
    std::shared_ptr<Batch> batch_;
    QPointer<QDialog> batch_popup_;
    // The loading pop-ups of single sends: they belong to the main window, so the page closes
    // those still open when it goes.
    std::vector<QPointer<QDialog>> send_popups_;
    std::vector<std::pair<std::int64_t, QString>> batch_failures_;
};

}  // namespace ui
