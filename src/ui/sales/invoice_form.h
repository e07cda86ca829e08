// The sales invoice form: a new invoice, or one invoice opened for editing.
#pragma once

#include <QFrame>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/common/product_choices.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class BusinessPicker;
class PaymentPickers;

// A quantity as batch labels and stock messages show it: the table's number form (10.0),
// and "0" when nothing is left.
QString stock_quantity_text(double qty);
// "<batch no> | Exp <expiry or NA> | Qty <quantity>".
QString batch_label(const QString& batch_no, const QString& expiry_date, double qty);

class InvoiceForm : public QFrame {
    Q_OBJECT
public:
    explicit InvoiceForm(QWidget* parent = nullptr, std::optional<std::int64_t> invoice_id = std::nullopt);

    std::optional<std::int64_t> invoice_id() const { return invoice_id_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ItemLine {
        QString name;  // the product's label
        QString barcode;
        QString batch_label;
        double quantity = 0;
        double rate = 0;
        double discount = 0;
        double amount = 0;
        std::int64_t product_id = 0;
        std::optional<std::int64_t> batch_id;
    };

    // Building.
    void build_header_card(QWidget* page);
    void build_items_card(QWidget* page);
    void build_summary_card(QWidget* page);
    void build_action_bar(QWidget* page);
    void connect_signals();

    // Loading and choosing.
    void load_businesses();
    // Takes the picker's current business: its products, bank accounts and GST rule.
    void choose_business();
    void load_products();
    void load_customer_names();
    void load_bank_accounts(std::optional<std::int64_t> select_id);
    void load_invoice();
    void look_up_customer();
    void new_party();
    void choose_product(const QString& label);
    void load_batches(const ProductChoice& product);
    void choose_batch();

    // Lines and totals.
    void add_line();
    void delete_line();
    void append_row(const ItemLine& line);
    void update_totals();
    void clear_product_inputs();
    void clear_line_inputs();
    void disable_editing();

    // Saving.
    std::optional<std::int64_t> save();
    void save_and_go_back();
    void save_and_print();
    void go_back();

    std::optional<std::int64_t> invoice_id_;
    std::optional<std::int64_t> business_id_;
    bool gst_applicable_ = false;
    ProductChoices products_;
    // The product whose batches the batch drop-down holds.
    std::optional<std::int64_t> chosen_product_;
    QStringList customer_names_;
    QHash<std::int64_t, double> batch_prices_;  // offered batch id -> its sell price
    QString customer_email_;
    std::vector<ItemLine> lines_;

    BusinessPicker* business_ = nullptr;
    QComboBox* customer_ = nullptr;
    QPushButton* new_party_ = nullptr;
    QLineEdit* mobile_ = nullptr;
    QLineEdit* date_ = nullptr;
    QComboBox* status_ = nullptr;
    PaymentPickers* payment_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* customer_gstin_ = nullptr;
    QComboBox* place_of_supply_ = nullptr;

    QComboBox* product_ = nullptr;
    QComboBox* batch_ = nullptr;
    QLineEdit* qty_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QLineEdit* discount_ = nullptr;
    QPushButton* add_item_ = nullptr;
    QPushButton* delete_item_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* line_total_ = nullptr;

    QLabel* subtotal_ = nullptr;
    QLabel* discount_total_ = nullptr;
    QLabel* gst_total_ = nullptr;
    QLabel* gst_split_ = nullptr;  // CGST and SGST, or IGST
    QLabel* grand_total_ = nullptr;

    QPushButton* save_ = nullptr;
    QPushButton* save_print_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace ui
