// The purchase form: a new purchase bill, or one bill opened for editing. Every line buys a
// quantity of one product into stock as a batch.
#pragma once

#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/common/product_choices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class BusinessPicker;
class DateField;
class PaymentPickers;

// "BATCH-" + the local date and time as YYYYMMDDHHMMSS + "-" + the counter.
QString new_batch_number(const QDateTime& now, int counter);

class PurchaseForm : public QFrame {
    Q_OBJECT
public:
    explicit PurchaseForm(QWidget* parent = nullptr, std::optional<std::int64_t> purchase_id = std::nullopt);

    // The purchase being edited; none for a new purchase.
    std::optional<std::int64_t> purchase_id() const { return purchase_id_; }
    bool items_locked() const { return items_locked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One line of the table, in full precision.
    struct Line {
        QString product;  // the product's label
        std::int64_t product_id = 0;  // 0 for a line whose product has been deleted
        double quantity = 0;
        double cost = 0;
        double sell_price = 0;
        double tax_rate = 0;
        QString batch_no;
        QString expiry_date;
        double amount = 0;
        double tax_amount = 0;
        double total = 0;
    };

    // Building.
    void build_header_card(QWidget* page);
    void build_items_card(QWidget* page);
    void build_footer();
    void connect_signals();

    // Business, vendors, products.
    void load_businesses();
    // Takes the picker's current business: its products and bank accounts.
    void choose_business();
    void load_products();
    void load_vendors();
    void new_vendor();
    void choose_product(const QString& label);
    void set_expiry_enabled(bool on);

    // Lines, summary, due date.
    void add_item();
    void delete_selected();
    void append_row(const Line& line);
    void fit_item_column();
    void update_summary();
    void update_due_date();
    QString next_batch_number();

    // Editing and saving.
    void load_purchase();
    void set_items_locked(bool locked);
    void clear_form();
    void save();

    // The expiry date of a line about to be added: empty when the toggle is off; false (after
    // telling the user) when an expiring product has no real date or the user drops a date
    // that is today or past.
    bool read_expiry(QString& out);

    std::optional<std::int64_t> purchase_id_;
    bool items_locked_ = false;
    int batch_counter_ = 0;
    std::optional<std::int64_t> business_id_;
    ProductChoices products_;
    QStringList vendor_names_;
    bool vendors_loaded_ = false;
    std::vector<Line> lines_;
    // Set when a line is added or deleted; a loaded table left as it was holds the stored lines.
    bool lines_changed_ = false;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    BusinessPicker* business_ = nullptr;
    QComboBox* vendor_ = nullptr;
    QPushButton* new_vendor_ = nullptr;
    DateField* purchase_date_ = nullptr;
    QComboBox* status_ = nullptr;
    PaymentPickers* payment_ = nullptr;
    QLineEdit* credit_days_ = nullptr;
    DateField* due_date_ = nullptr;
    QLineEdit* discount_ = nullptr;

    QComboBox* product_ = nullptr;
    QLineEdit* qty_ = nullptr;
    QLineEdit* cost_ = nullptr;
    QLineEdit* sell_price_ = nullptr;
    QLineEdit* tax_ = nullptr;
    QLineEdit* batch_ = nullptr;
    DateField* expiry_ = nullptr;
    QCheckBox* has_expiry_ = nullptr;
    QPushButton* add_item_ = nullptr;
    QPushButton* delete_item_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* lock_note_ = nullptr;

    QPushButton* clear_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* subtotal_ = nullptr;
    QLabel* tax_total_ = nullptr;
    QLabel* discount_total_ = nullptr;
    QLabel* total_ = nullptr;
};

}  // namespace ui
