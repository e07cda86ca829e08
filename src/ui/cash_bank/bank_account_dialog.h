// The "Bank Account" pop-up of the bank accounts page: a new account, or one account's edit.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

#include "db/connection.h"

class QCheckBox;
class QLineEdit;

namespace ui {

class BusinessPicker;

// A modal window (900 x 560, at least 860 x 520) with the business, holder, account number,
// IFSC, bank, UPI ID, opening balance and the print, QR and default boxes. "Save" checks the
// opening balance, the business, the two-account limit (new accounts only) and the details
// the print boxes need, writes the account and accepts. While an account is edited its
// business is shown but fixed: the store never moves an account, and its default mark must
// be cleared among its own business's accounts.
class BankAccountDialog : public QDialog {
    Q_OBJECT
public:
    // account: a row of fetch_bank_accounts to edit, or none for a new account.
    BankAccountDialog(QWidget* parent, const std::optional<db::Row>& account = std::nullopt);

    void save();

private:
    std::optional<std::int64_t> account_id_;
    std::int64_t account_business_ = 0;  // an edited account's own business
    BusinessPicker* business_;
    QLineEdit* holder_;
    QLineEdit* number_;
    QLineEdit* ifsc_;
    QLineEdit* bank_;
    QLineEdit* upi_;
    QLineEdit* opening_;
    QCheckBox* print_;
    QCheckBox* qr_;
    QCheckBox* default_;
};

}  // namespace ui
