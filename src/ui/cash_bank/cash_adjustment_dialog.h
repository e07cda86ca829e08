// The "Cash In Hand" pop-up of the cash ledger: adds or reduces a business's cash by hand.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace ui {

class BusinessPicker;
class DateField;

// A modal window (560 x 520): business, "Add Cash" or "Reduce Cash", amount, date and
// description, each under its caption. "Save" checks the amount, the business and, for a
// reduction, that the business has that much cash today; then writes the adjustment and
// accepts.
class CashAdjustmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit CashAdjustmentDialog(QWidget* parent);

    void save();

private:
    BusinessPicker* business_;
    QComboBox* type_;
    QLineEdit* amount_;
    DateField* date_;
    QLineEdit* note_;
};

}  // namespace ui
