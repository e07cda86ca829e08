// The product drop-down of the document forms: the products of one business, each known by
// its id. A name the business holds more than once (an older database may, in any case) is
// listed once per product with its id, so every product can still be picked.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;

namespace ui {

struct ProductChoice {
    std::int64_t id = 0;
    QString name;
    // What the drop-down lists: the name, or "<name> (#<id>)" for a name shared with another product.
    QString label;
    double gst_rate = 0;
    double sell_price = 0;
    QString type;  // PRODUCT or SERVICE
    QString barcode;
    QString hsn_sac;  // empty when none
    bool has_expiry = true;
    bool is_stock() const;
};

class ProductChoices {
public:
    // The business's products (fetch_products, in id order); none without a business.
    void load(std::optional<std::int64_t> business_id);
    const std::vector<ProductChoice>& all() const { return items_; }
    // The labels in product order.
    QStringList labels() const;
    // The product a typed or picked text names: the one whose label is the text, else the one
    // product whose name or label matches the trimmed text regardless of case; none when no
    // product or more than one matches.
    const ProductChoice* find(const QString& text) const;
    const ProductChoice* by_id(std::int64_t id) const;

private:
    std::vector<ProductChoice> items_;
};

// Fills a drop-down with the labels (each item carries its product id and its full label as
// tooltip) without changing what the field shows.
void set_product_items(QComboBox* box, const ProductChoices& products);

}  // namespace ui
