// The page registry: every page the main window can show, by key and by class name.
//
// A page reference names the unit and class of a page and carries its factory. "Loading"
// a reference resolves its factory the first time the page is shown; a page whose factory
// is not registered yet fails to load, which the main window reports as a load failure.
#pragma once

#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class QWidget;

namespace app {

// Builds a page inside parent (the content area) from its named arguments, such as
// {"invoice_id", 12}.
using PageFactory = std::function<QWidget*(QWidget* parent, const QVariantMap& args)>;

// Raised when a page's unit or class cannot be found.
class PageLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PageRef {
    QString key;         // "home"
    QString module;      // "ui.dashboard"
    QString class_name;  // "Dashboard"
    PageFactory factory;  // empty while the page is not built into the program
    bool loaded = false;  // set by the first successful load()

    // The page's factory; throws PageLoadError when there is none.
    const PageFactory& load();
};

class PageRegistry {
public:
    // All pages of the program, in the order of the table in page_registry.cpp.
    PageRegistry();

    PageRef* by_key(const QString& key);
    PageRef* by_class(const QString& class_name);
    // A key first, then a class name; nullptr when neither matches.
    PageRef* find(const QString& key_or_class);
    std::vector<PageRef>& pages() { return pages_; }

    // Replaces a page's factory (tests use it to put in pages of their own).
    void set_factory(const QString& key, PageFactory factory);

private:
    std::vector<PageRef> pages_;
};

// A factory for a page class constructed as Page(parent).
template <typename Page>
PageFactory page_factory() {
    return [](QWidget* parent, const QVariantMap&) -> QWidget* { return new Page(parent); };
}

// The named argument as an id, or -1 when absent or not a whole number.
long long page_arg_id(const QVariantMap& args, const QString& name);

// A factory for a document page constructed as Page(parent, optional id), the id taken from
// the named argument (such as "invoice_id"); no id opens an empty document.
template <typename Page>
PageFactory document_factory(const QString& id_arg) {
    return [id_arg](QWidget* parent, const QVariantMap& args) -> QWidget* {
        const long long id = page_arg_id(args, id_arg);
        return new Page(parent, id > 0 ? std::optional<std::int64_t>(id) : std::nullopt);
    };
}

}  // namespace app
