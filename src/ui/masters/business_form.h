// The business profile page: registers the business on a fresh installation and edits it
// afterwards. Always edits the first business stored.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QMimeData;
class QPushButton;

namespace ui {

class BusinessForm : public QFrame {
    Q_OBJECT
public:
    explicit BusinessForm(QWidget* parent = nullptr);

    // The business types offered, in order.
    static const QStringList& business_types();

    // "Browse" buttons: a file dialog, then the chosen file as logo or signature.
    void browse_logo();
    void browse_signature();
    // Takes an image file as the logo: shrunk into assets/logo.png (or used in place when it
    // cannot be read or saved), then previewed. Also the target of a file dropped on the entry.
    void choose_logo(const QString& path);
    // Takes an image file as the signature: shrunk into assets/signature.png, else copied
    // there unchanged, else used in place.
    void choose_signature(const QString& path);
    // The save button.
    void save();

    std::optional<std::int64_t> business_id() const { return business_id_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void clear_form();
    void set_mode_editing(bool editing);
    void show_logo_preview(const QString& path);
    void reset_hidden_values();

    std::optional<std::int64_t> business_id_;
    // Values kept from the loaded business and written back unchanged.
    double tax_rate_ = 0;
    QString invoice_template_;
    QString thermal_paper_mm_;
    int fy_start_month_ = 4;
    int fy_start_day_ = 1;

    QLabel* card_title_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* owner_ = nullptr;
    QLineEdit* gstin_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QComboBox* business_type_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* pincode_ = nullptr;
    QLineEdit* city_ = nullptr;
    QLineEdit* state_ = nullptr;
    QComboBox* state_code_ = nullptr;  // the GST state: the GSTIN's, else chosen
    QPlainTextEdit* description_ = nullptr;
    QLineEdit* logo_ = nullptr;
    QLineEdit* signature_ = nullptr;
    QLabel* logo_preview_ = nullptr;
    QPushButton* save_button_ = nullptr;
};

// Where the page keeps the copied images: the assets folder under the application-data folder.
QString business_assets_dir();
// The path of a file dropped on a widget: a local file URL, or dropped text with surrounding
// braces and blanks removed. Empty when nothing usable was dropped.
QString dropped_file_path(const QMimeData* mime);

}  // namespace ui
