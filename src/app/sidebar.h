// The dark sidebar: branding, page buttons and six collapsible sections.
//
// Buttons name their target page by registry key; the sidebar asks for pages through
// page_requested and leaves navigation to the main window.
#pragma once

#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace app {

struct Branding {
    QString name = QStringLiteral("Quillmar");
    QString logo_path;  // empty: no logo
};

// The business whose name equals default_name, else the first one; its name (when not
// empty) and its logo (when set and the file exists) replace the product's.
Branding choose_branding(const db::Rows& businesses, const std::optional<std::string>& default_name,
                         const QString& product_logo);
// The branding from the stored businesses; the product's when they cannot be read.
Branding load_branding();

// The sidebar icon files by icon key (home -> home-main.png, ...).
const std::vector<std::pair<QString, QString>>& sidebar_icon_files();

class Sidebar : public QFrame {
    Q_OBJECT
public:
    static constexpr int WIDTH = 240;

    explicit Sidebar(const Branding& branding, QWidget* parent = nullptr);

    // Toggles a section: collapses it when expanded; otherwise collapses every other
    // section, expands this one and asks for its default page, if it has one.
    void toggle_section(const QString& key);
    void collapse_all();
    bool is_expanded(const QString& key) const;
    QWidget* section_header(const QString& key) const;
    QPushButton* section_toggle(const QString& key) const;
    QWidget* section_body(const QString& key) const;

    // Locked: every page button but the business profile's is disabled.
    void set_locked(bool locked);
    // Lights every button for which lit(target key) is true and unlights the rest.
    void mark_active(const std::function<bool(const QString& key)>& lit);

    QPushButton* button(const QString& target) const;
    QWidget* active_bar(const QString& target) const;
    // True while the target's active bar is shown (whether or not its section is open).
    bool bar_shown(const QString& target) const;
    QStringList targets() const;  // every button's target, top to bottom
    QLabel* brand_name_label() const { return brand_name_; }
    QLabel* brand_logo_label() const { return brand_logo_; }

signals:
    void page_requested(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ButtonEntry {
        QString target;
        QPushButton* button = nullptr;
        QFrame* bar = nullptr;
        bool top_level = true;
    };
    struct Section {
        QString key;
        QString default_page;
        bool expanded = false;
        QFrame* header = nullptr;
        QFrame* body = nullptr;
        QPushButton* toggle = nullptr;
        QVBoxLayout* body_layout = nullptr;
    };

    void load_icons();
    QWidget* build_branding(const Branding& branding);
    QPushButton* sidebar_btn(const QString& text, const QString& target, const QString& icon, int indent,
                             QWidget* parent, QVBoxLayout* into);
    QFrame* sidebar_section_collapsible(const QString& label, const QString& key, const QString& icon,
                                        bool expanded, const QString& default_page);
    void sidebar_divider();
    void set_expanded(Section& s, bool expanded);
    Section* section(const QString& key);
    const Section* section(const QString& key) const;

    QHash<QString, QIcon> icons_;
    std::vector<ButtonEntry> buttons_;
    std::vector<Section> sections_;
    QVBoxLayout* items_ = nullptr;
    QLabel* brand_name_ = nullptr;
    QLabel* brand_logo_ = nullptr;
};

}  // namespace app
