// Products of a business for the document forms' drop-downs, keyed by id.
#include "ui/common/product_choices.h"

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QSignalBlocker>

#include "db/masters.h"
#include "ui/common/strings.h"

namespace ui {

// Reads the products of one business into memory and turns a label or name from a form back into
// the product it stands for. load() has to run first, because the lookups only read the vector it
// fills; the next load() empties that vector, so a pointer returned earlier must not be kept
// across it. set_product_items then copies labels and ids into a drop-down, where by_id and find
// can resolve them.
bool ProductChoice::is_stock() const { return type.compare(QStringLiteral("PRODUCT"), Qt::CaseInsensitive) == 0; }

namespace {
QString name_key(const QString& name) { return name.trimmed().toCaseFolded(); }
}  // namespace

void ProductChoices::load(std::optional<std::int64_t> business_id) {
    items_.clear();
    if (!business_id) return;
    namespace col = db::product_col;
    QHash<QString, int> uses;
    for (const auto& r : db::fetch_products(*business_id)) {
        ProductChoice p;
        p.id = r[col::ID].to_int();
        p.name = q(r[col::NAME]);
        p.sell_price = r[col::SELL_PRICE].to_double(0.0);
        p.gst_rate = r[col::GST_RATE].to_double(0.0);
        p.type = q(r[col::PRODUCT_TYPE]);
        p.barcode = q(r[col::BARCODE]);
        p.hsn_sac = q(r[col::HSN_SAC]);
        p.has_expiry = r[col::HAS_EXPIRY].to_int(1) != 0;  // a missing flag counts as expiring
        ++uses[name_key(p.name)];
        items_.push_back(p);
    }
    // Labels need a second pass, because the count of a name is final only after the last row:
    // "Soap" with id 4 and "soap " with id 9 become "Soap (#4)" and "soap (#9)".
    for (auto& p : items_)
        p.label = uses.value(name_key(p.name)) > 1 ? QStringLiteral("%1 (#%2)").arg(p.name.trimmed()).arg(p.id)
                                                   : p.name;
}

QStringList ProductChoices::labels() const {
    QStringList out;
    out.reserve(static_cast<qsizetype>(items_.size()));
    for (const auto& p : items_) out << p.label;
    return out;
}

const ProductChoice* ProductChoices::find(const QString& text) const {
    for (const auto& p : items_)
        if (p.label == text) return &p;
    const QString key = name_key(text);
    // Text that is blank after trimming gets no loose match.
    if (key.isEmpty()) return nullptr;
    const ProductChoice* found = nullptr;
    for (const auto& p : items_) {
        if (name_key(p.name) != key && name_key(p.label) != key) continue;
        if (found) return nullptr;  // ambiguous
        found = &p;
    }
    return found;
}

const ProductChoice* ProductChoices::by_id(std::int64_t id) const {
    for (const auto& p : items_)
        if (p.id == id) return &p;
    return nullptr;
}

void set_product_items(QComboBox* box, const ProductChoices& products) {
    QLineEdit* e = box->lineEdit();
    const QString text = box->currentText();
    // With the signals blocked a refill does not look like a choice made by the user.
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& p : products.all()) {
        box->addItem(p.label, QVariant::fromValue<qlonglong>(p.id));
        box->setItemData(box->count() - 1, plain_tooltip(p.label), Qt::ToolTipRole);
    }
    box->setCurrentIndex(-1);
    if (e) box->setEditText(text);
}

}  // namespace ui
