// Opening stock import page: brings existing stock in from a spreadsheet as paid opening
// purchases, and writes the sample spreadsheet.
#pragma once

#include <QFrame>

#include "utils/opening_stock.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class BusinessPicker;

class OpeningStockImport : public QFrame {
    Q_OBJECT
public:
    explicit OpeningStockImport(QWidget* parent = nullptr);

    void import_excel();
    void download_sample();

    // The batch numbers of this page (the counter lives as long as the page); tests fix
    // their time stamp.
    utils::opening_stock::BatchNumbers& batch_numbers() { return batches_; }

private:
    BusinessPicker* business_ = nullptr;
    QDateEdit* purchase_date_ = nullptr;
    QLineEdit* vendor_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* sample_button_ = nullptr;
    utils::opening_stock::BatchNumbers batches_;
};

}  // namespace ui
