// The products and services page: the catalogue of one business, item by item or imported
// from a spreadsheet, with a barcode for every item saved here.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class BusinessPicker;
class EmptyStateNotice;

// "PRD-" and the first ten hexadecimal digits, in capitals, of a new random (v4) UUID.
QString generate_barcode();

class ProductForm : public QFrame {
    Q_OBJECT
public:
    explicit ProductForm(QWidget* parent = nullptr);

    // The buttons.
    void save_product();
    void update_product();
    void delete_product();
    void import_excel();
    void generate();
    // Double click on a row: opens the item in the form.
    void open_row(int row);

    std::optional<std::int64_t> selected_business_id() const;
    std::optional<std::int64_t> editing_id() const { return editing_id_; }

private:
    void list_products();
    void apply_type(const QString& type);
    void clear_form();
    // The form's values for add_product/update_product; false (after telling the user) when
    // the price or GST % is not a number.
    struct Values {
        double price = 0;
        double gst = 0;
        QString type;
        QString barcode;
        QString hsn_sac;  // trimmed; checked by the HSN/SAC rules
    };
    bool read_values(Values& out);

    std::optional<std::int64_t> editing_id_;
    // Per listed item: its expiry flag and the purchase price the form has no field for.
    std::map<std::int64_t, bool> has_expiry_;
    std::map<std::int64_t, double> purchase_price_;
    std::map<std::int64_t, QString> hsn_sac_;

    BusinessPicker* business_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* price_ = nullptr;
    QLineEdit* unit_ = nullptr;
    QLineEdit* gst_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* barcode_ = nullptr;
    QLineEdit* hsn_ = nullptr;
    QCheckBox* has_expiry_box_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* update_button_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QTableWidget* table_ = nullptr;
    EmptyStateNotice* empty_notice_ = nullptr;
};

}  // namespace ui
