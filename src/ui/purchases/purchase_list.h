// The purchase list: every purchase bill of the period, summed into paid and unpaid, from which
// a bill is edited or deleted.
#pragma once

#include <cstdint>

#include "ui/common/document_list.h"

namespace ui {

class PurchaseList : public DocumentList {
    Q_OBJECT
public:
    explicit PurchaseList(QWidget* parent = nullptr);

    std::int64_t purchase_id(int row) const;
    // The row actions: the purchase form for the bill, and its deletion after the checks and
    // the question.
    void edit_purchase(int row);
    void delete_purchase(int row);

protected:
    void row_action(int row, int index) override;
};

}  // namespace ui
