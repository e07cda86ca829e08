// Cash, bank and loan transfer page: deposits, withdrawals, loan disbursements and loan
// repayments (EMI split into interest and principal, or a custom amount), and the history.
#pragma once

#include <QFrame>
#include <QMap>
#include <cstdint>
#include <optional>

#include "db/transfer_save.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class BusinessPicker;
class EmptyStateNotice;

inline const QStringList TRANSFER_TYPES = {"Cash -> Bank",  "Bank -> Cash",
                                           "Loan -> Bank",  "Loan -> Cash",
                                           "Bank -> Loan (Repayment)", "Cash -> Loan (Repayment)"};

class CashBankTransfer : public QFrame {
    Q_OBJECT
public:
    explicit CashBankTransfer(QWidget* parent = nullptr);

    void save();

private:
    struct Loan {
        std::int64_t id = 0;
        double rate = 0;
        double emi = 0;
    };
    void choose_business();
    void apply_type_rule();
    void show_split();
    // The EMI split of the chosen loan at the form's date, if it can be computed.
    std::optional<db::EmiSplit> current_emi_split() const;
    void load_history();
    QString type() const;
    bool needs_bank() const { return type().contains("Bank"); }
    bool needs_loan() const { return type().contains("Loan"); }
    bool is_repayment() const { return type().contains("Repayment"); }
    std::optional<std::int64_t> chosen_bank() const;
    const Loan* chosen_loan() const;

    BusinessPicker* business_ = nullptr;
    QComboBox* type_ = nullptr;
    QComboBox* bank_ = nullptr;
    QComboBox* loan_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QComboBox* repayment_ = nullptr;
    QDateEdit* date_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLabel* split_ = nullptr;
    QPushButton* save_ = nullptr;
    QTableWidget* history_ = nullptr;
    EmptyStateNotice* empty_ = nullptr;
    QMap<QString, std::int64_t> banks_;
    QMap<QString, Loan> loans_;
};

}  // namespace ui
