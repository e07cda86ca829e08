// The sales returns page: goods a customer brings back against a paid invoice go back into
// stock (the product's newest batch), with the refund's payment mode.
#pragma once

#include "ui/common/return_page.h"

namespace ui {

class SalesReturn : public ReturnPage {
    Q_OBJECT
public:
    explicit SalesReturn(QWidget* parent = nullptr);
};

}  // namespace ui
