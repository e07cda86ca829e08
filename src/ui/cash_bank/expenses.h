// The expenses page: records an expense of a business (paid in cash, online from a bank
// account, or by a loan) and lists the expenses of every business for a period, with a
// search and the total of the listed ones.
#pragma once

#include <QFrame>
#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace ui {

class BusinessPicker;
class DateField;
class EmptyStateNotice;
class PaymentPickers;
class PeriodFilter;

class Expenses : public QFrame {
    Q_OBJECT
public:
    explicit Expenses(QWidget* parent = nullptr);

    // "Add Expense": validates, saves, empties amount, payee and note, reloads.
    void add_expense();
    // Lists the expenses matching the search and the period, with their total.
    void load_table();

private:
    void load_categories();
    void load_accounts();

    std::vector<std::int64_t> category_ids_;

    QLineEdit* search_ = nullptr;
    PeriodFilter* period_ = nullptr;
    BusinessPicker* business_ = nullptr;
    DateField* date_ = nullptr;
    QComboBox* category_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* payee_ = nullptr;
    PaymentPickers* payment_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLabel* total_ = nullptr;
    QTableWidget* table_ = nullptr;
    EmptyStateNotice* empty_notice_ = nullptr;
};

}  // namespace ui
