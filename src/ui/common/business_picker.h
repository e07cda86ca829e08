// The business drop-down of the pages that work on one business at a time.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QWidget;

namespace ui {

// A read-only drop-down (object name "business") of the business names, each name once in
// the store's order. load() shows the default business name from the preferences when it is
// listed, else the first business; the drop-down is disabled exactly when there is one
// business. Whichever business becomes current, by the user or the page, is stored as the
// default business name. The page lays box() out and connects to its signals itself.
class BusinessPicker : public QObject {
    Q_OBJECT
public:
    explicit BusinessPicker(QWidget* parent);

    QComboBox* box() const { return box_; }

    // Fills the drop-down from the store without emitting the drop-down's signals; store
    // failures propagate to the page.
    void load();
    int count() const { return static_cast<int>(businesses_.size()); }

    // The current business; none while the drop-down is empty.
    std::optional<std::int64_t> business_id() const;
    QString business_name() const;
    // Its GSTIN as stored (empty when none).
    QString gstin() const;
    // Its GST state code (empty when unknown).
    QString state_code() const;
    // The business listed under name.
    std::optional<std::int64_t> id_of(const QString& name) const;
    // Makes the business with this id current without emitting the drop-down's signals;
    // false (and nothing changed) when it is not listed.
    bool select_id(std::int64_t id);

private:
    struct Business {
        std::int64_t id;
        QString name;
        QString gstin;
        QString state_code;
    };
    const Business* current() const;
    void remember() const;

    QComboBox* box_;
    std::vector<Business> businesses_;
};

}  // namespace ui
