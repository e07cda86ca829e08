// The purchase returns page: goods sent back to the vendor against a paid purchase bill leave
// that bill's batches, as far as draft invoices do not need them.
#pragma once

#include "ui/common/return_page.h"

namespace ui {

class PurchaseReturn : public ReturnPage {
    Q_OBJECT
public:
    explicit PurchaseReturn(QWidget* parent = nullptr);
};

}  // namespace ui
