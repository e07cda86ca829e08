// The invoice view: a window showing one saved invoice, with its actions (export to PDF,
// preview, edit, cancel, print and send by WhatsApp).
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTableWidget;

namespace utils::whatsapp {
struct SendResult;
}

namespace ui {

class InvoiceView : public QWidget {
    Q_OBJECT
public:
    // Runs when the view is closed through its own buttons ("Close", or after a cancel); the
    // invoice list passes its reload. Closing through the title bar does not run it.
    using CloseCallback = std::function<void()>;

    // A window of its own, belonging to parent: destroyed with it, or when closed. Reads the
    // invoice at once; several views may be open at the same time.
    InvoiceView(QWidget* parent, std::int64_t invoice_id, CloseCallback on_close = {});

    std::int64_t invoice_id() const { return invoice_id_; }

    // Reads the invoice again and fills the labels, the table, the total and the buttons.
    void load_invoice();
    // Saves the invoice as a PDF file the user chooses.
    void export_pdf();
    // Opens the invoice's document in a preview window.
    void open_preview();
    // Closes the view and opens the invoice in the invoice form.
    void edit_invoice();
    // Cancels a draft after asking.
    void cancel_invoice();
    // Prints the invoice through a temporary PDF. The invoice list and the invoice form call it
    // right after opening the view.
    void print_invoice();
    // Sends the invoice's PDF to the customer's WhatsApp on a background worker.
    void send_whatsapp();
    // "Close": runs the close callback, then destroys the window.
    void close_view();

    // Grand total as shown: line amounts plus GST where the invoice charges it.
    double grand_total() const { return grand_total_; }
    // True while a WhatsApp send started here has not reported back.
    bool sending_whatsapp() const { return sending_; }

private:
    void build();
    void whatsapp_finished(const utils::whatsapp::SendResult& result);

    std::int64_t invoice_id_;
    CloseCallback on_close_;
    QString template_name_ = QStringLiteral("Classic");
    QString thermal_paper_ = QStringLiteral("80mm");
    double subtotal_ = 0;
    double gst_total_ = 0;
    double grand_total_ = 0;
    bool sending_ = false;
    QPointer<QDialog> sending_popup_;

    QLabel* title_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* business_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* customer_ = nullptr;
    QLabel* address_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* whatsapp_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace ui
