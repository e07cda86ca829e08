// Loan accounts page: the loans a business owes, with their outstanding balance today.
#pragma once

#include <QFrame>
#include <cstdint>
#include <optional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace ui {

class BusinessPicker;
class EmptyStateNotice;

class LoanAccounts : public QFrame {
    Q_OBJECT
public:
    explicit LoanAccounts(QWidget* parent = nullptr);

    void add_loan();
    void edit_selected();
    void delete_selected();
    void load_table();

private:
    // The nine fields of a loan, on the page's entry card or in the edit pop-up.
    struct Fields {
        QComboBox* business;
        QLineEdit* name;
        QLineEdit* lender;
        QLineEdit* opening;
        QDateEdit* start;
        QLineEdit* rate;
        QLineEdit* emi;
        QComboBox* status;
        QLineEdit* note;
    };
    struct Loan {
        std::int64_t business_id;
        std::string name, lender, start, status, note;
        double opening, rate, emi;
    };
    static Fields make_fields(QWidget* parent, QComboBox* business);
    // Checks the fields in the page's order and shows the first refusal; none when refused.
    std::optional<Loan> read_fields(const Fields& f, std::optional<std::int64_t> business_id, QWidget* box_parent);
    std::optional<std::int64_t> selected_id() const;

    BusinessPicker* business_ = nullptr;
    Fields fields_{};
    QPushButton* add_ = nullptr;
    QTableWidget* table_ = nullptr;
    EmptyStateNotice* empty_ = nullptr;
};

}  // namespace ui
