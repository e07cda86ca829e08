// Settings page: the default business, financial years, each business's invoice settings with
// a template preview and a test print, the theme, and the backup folder and schedule.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace ui {

class DateField;

class Settings : public QFrame {
    Q_OBJECT
public:
    explicit Settings(QWidget* parent = nullptr);

    // The Green Grid colour choices, label and #rrggbb colour, in the order offered.
    struct GreenGridChoice {
        const char* label;
        const char* color;
    };
    static const std::vector<GreenGridChoice>& green_grid_choices();

    void save_default_business();
    // Lists the chosen business's years and proposes the Indian year containing today.
    void choose_fy_business();
    void load_financial_years();
    void create_financial_year();
    void load_invoice_settings();
    void save_invoice_settings();
    void preview_template();
    void test_print();
    void save_theme();
    void browse_backup_folder();
    void save_backup_settings();
    void refresh_last_backup();
    void refresh_active_printer();

    // The page's scroll area, which the mouse wheel scrolls anywhere in the window.
    QScrollArea* scroll_area() const { return scroll_; }

private:
    // What the page read of each business when it opened (and keeps after its own saves).
    struct BusinessCopy {
        QString name, invoice_template, thermal_paper, green_grid_color, logo_path, invoice_prefix;
    };

    void build_business_defaults(QWidget* body);
    void build_financial_year(QWidget* body);
    void build_invoice_settings(QWidget* body);
    void build_app_preferences(QWidget* body);
    void build_backup_settings(QWidget* body);
    void choose_green_grid_color();
    void show_swatch();
    QString chosen_color() const;
    std::optional<std::int64_t> business_of(const QComboBox* box) const;

    std::vector<std::int64_t> business_ids_;
    std::map<std::int64_t, BusinessCopy> businesses_;

    QScrollArea* scroll_ = nullptr;
    QComboBox* default_business_ = nullptr;
    QComboBox* fy_business_ = nullptr;
    QComboBox* existing_fy_ = nullptr;
    DateField* fy_start_ = nullptr;
    DateField* fy_end_ = nullptr;
    QComboBox* invoice_business_ = nullptr;
    QComboBox* template_ = nullptr;
    QComboBox* thermal_paper_ = nullptr;
    QLineEdit* currency_ = nullptr;
    QLineEdit* invoice_prefix_ = nullptr;
    QCheckBox* bw_mode_ = nullptr;
    QCheckBox* branding_ = nullptr;
    QCheckBox* half_page_ = nullptr;
    QComboBox* green_grid_ = nullptr;
    QLabel* swatch_ = nullptr;
    QLabel* active_printer_ = nullptr;
    QComboBox* theme_ = nullptr;
    QLineEdit* backup_dir_ = nullptr;
    QComboBox* backup_schedule_ = nullptr;
    QLabel* last_backup_ = nullptr;
};

}  // namespace ui
