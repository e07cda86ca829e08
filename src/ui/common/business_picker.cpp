// The business drop-down: names from the store, the default business, the one-business rule.
#include "ui/common/business_picker.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QWidget>

#include "db/masters.h"
#include "ui/common/form_widgets.h"
#include "ui/common/strings.h"
#include "utils/preferences.h"

namespace ui {

BusinessPicker::BusinessPicker(QWidget* parent) : QObject(parent), box_(combo(parent, "business", false)) {
    // Covers changes made through the drop-down; load() and select_id() block its signals and call
    // remember() themselves.
    connect(box_, &QComboBox::currentIndexChanged, this, [this] { remember(); });
}

void BusinessPicker::load() {
    businesses_.clear();
    QStringList names;
    namespace col = db::business_col;
    for (const auto& r : db::fetch_businesses()) {
        const QString name = q(r[col::NAME]);
        // The first business of a name wins, because id_of() identifies a business by name.
        // Skipping the name and the record together keeps both lists aligned: drop-down index i is
        // businesses_[i].
        if (names.contains(name)) continue;
        names << name;
        businesses_.push_back({r[col::ID].to_int(), name, q(r[col::GSTIN]), q(r[col::STATE_CODE])});
    }
    const auto preferred = utils::get_default_business_name();
    {
        const QSignalBlocker block(box_);
        box_->clear();
        box_->addItems(names);
        // findText() gives -1 for a name that is not listed, and the first entry is then used.
        // With names A and B and the preference B, index 1 is selected.
        const int stored = preferred ? box_->findText(q(*preferred)) : -1;
        box_->setCurrentIndex(stored >= 0 ? stored : (names.isEmpty() ? -1 : 0));
    }
    // An empty list leaves the drop-down enabled.
    box_->setEnabled(names.size() != 1);
    remember();
}

const BusinessPicker::Business* BusinessPicker::current() const {
    const int i = box_->currentIndex();
    // The index alone is not trusted: it must lie inside businesses_ and the shown text must match
    // that record. If the fetch in load() throws, the drop-down still holds old names while
    // businesses_ is already empty, and this yields no business.
    if (i < 0 || i >= count() || box_->itemText(i) != businesses_[static_cast<size_t>(i)].name) return nullptr;
    return &businesses_[static_cast<size_t>(i)];
}

std::optional<std::int64_t> BusinessPicker::business_id() const {
    if (const Business* b = current()) return b->id;
    return std::nullopt;
}

QString BusinessPicker::business_name() const {
    const Business* b = current();
    return b ? b->name : QString();
}

QString BusinessPicker::gstin() const {
    const Business* b = current();
    return b ? b->gstin : QString();
}

QString BusinessPicker::state_code() const {
    const Business* b = current();
    return b ? b->state_code : QString();
}

std::optional<std::int64_t> BusinessPicker::id_of(const QString& name) const {
    for (const auto& b : businesses_)
        if (b.name == name) return b.id;
    return std::nullopt;
}

bool BusinessPicker::select_id(std::int64_t id) {
    for (int i = 0; i < count(); ++i) {
        if (businesses_[static_cast<size_t>(i)].id != id) continue;
        {
            const QSignalBlocker block(box_);
            box_->setCurrentIndex(i);
        }
        // The page gets no signal from this change, so it has to refresh its own contents after a
        // true result.
        remember();
        return true;
    }
    return false;
}

void BusinessPicker::remember() const {
    if (const Business* b = current()) utils::set_default_business_name(s(b->name));
}

}  // namespace ui
