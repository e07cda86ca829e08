// The sales returns page: goods a customer brings back against a paid invoice go back into
// stock (the product's newest batch), with the refund's payment mode.
#pragma once

#include "ui/common/return_page.h"

namespace ui {

class SalesReturn : public ReturnPage {
    Q_OBJECT
public:
    explicit SalesReturn(QWidget* parent = nullptr);

protected:
    std::vector<Document> fetch_documents(std::int64_t business_id) override;
    std::vector<Line> fetch_lines(std::int64_t invoice_id) override;
    std::optional<std::string> fetch_document_status(std::int64_t invoice_id) override;
    double line_maximum(std::int64_t invoice_id, const Line& line) override;
    double line_stock(const Line& line, double maximum) override;
    double product_stock(const Product& product) override;
    db::Rows fetch_entries() override;
    db::ReturnDetail fetch_entry(std::int64_t return_id) override;
    db::ReturnSaveResult store_entry(const db::ReturnEntry& entry) override;
    db::ReturnSaveOutcome remove_entry(std::int64_t return_id) override;
    Refusal save_refusal(db::ReturnSaveOutcome outcome, bool editing) const override;
    Refusal delete_refusal(db::ReturnSaveOutcome outcome) const override;
};

}  // namespace ui
