// What a page may ask of the main window, found by walking up its parents.
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

class QWidget;

namespace utils {
class BackgroundWork;
}

namespace ui {

class Navigator {
public:
    virtual ~Navigator();
    // Shows the page registered under key (or a page class name) with named arguments
    // such as {"invoice_id", 12}.
    virtual void show(const QString& key, const QVariantMap& args = {}) = 0;
    // Called by the business profile page after the first business is saved.
    virtual void _on_business_registered() = 0;
    // The owner of background work: a page starts its worker threads here (never detached),
    // so they are stopped and joined when the program quits.
    virtual utils::BackgroundWork& background_work() = 0;
};

// The first ancestor of w (or w itself) that implements Navigator, or nullptr.
Navigator* find_navigator(QWidget* w);

}  // namespace ui
