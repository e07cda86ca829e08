// The purchase returns page: goods sent back to the vendor against a paid purchase bill leave
// that bill's batches, as far as draft invoices do not need them.
#pragma once

#include "ui/common/return_page.h"

namespace ui {

class PurchaseReturn : public ReturnPage {
    Q_OBJECT
public:
    explicit PurchaseReturn(QWidget* parent = nullptr);

protected:
    std::vector<Document> fetch_documents(std::int64_t business_id) override;
    std::vector<Line> fetch_lines(std::int64_t purchase_id) override;
    std::optional<std::string> fetch_document_status(std::int64_t purchase_id) override;
    double line_maximum(std::int64_t purchase_id, const Line& line) override;
    double line_stock(const Line& line, double maximum) override;
    double product_stock(const Product& product) override;
    db::Rows fetch_entries() override;
    db::ReturnDetail fetch_entry(std::int64_t return_id) override;
    db::ReturnSaveResult store_entry(const db::ReturnEntry& entry) override;
    db::ReturnSaveOutcome remove_entry(std::int64_t return_id) override;
    Refusal save_refusal(db::ReturnSaveOutcome outcome, bool editing) const override;
    Refusal delete_refusal(db::ReturnSaveOutcome outcome) const override;

private:
    // What may go back to the vendor of a product: the smaller of the chosen bill's remaining
    // quantity of the product (0 without a bill) and the stock draft invoices do not
    // reserve; never below 0.
    double returnable(std::int64_t product_id);
};

}  // namespace ui
