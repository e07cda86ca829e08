// About page layout.
#include "ui/maintenance/about.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/kit.h"

namespace ui {

// Builds the whole page in the constructor: a header, then one card whose labels come from a local
// table of text, size, weight and gap, then a stretch that keeps them at the top. The texts are
// not updated afterwards, so the date stays the one read at construction.
About::About(QWidget* parent, const QString& today) : QFrame(parent) {
    set_style_class(this, "Dorvex.Main");
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    page_header(this, "About", "Application info and support");
    QFrame* card = kivo_card(this, 20);

    // The fallback goes through the shared clock, so a date fixed with set_today appears here too.
    const QString date = today.isEmpty() ? today_text() : today;
    struct Line {
        QString text;
        double points;
        bool bold;
        int space_before;
    };
    const Line lines[] = {
        {ABOUT_TAGLINE, 14, true, 0},
        {ABOUT_MAKER, 10, true, 4},
        {"Version: starder 1st build", 10, false, 10},
        {"Build date: " + date, 10, false, 2},
        {"Support", 12, true, 16},
        {QString("Mobile Number: ") + SUPPORT_PHONE, 10, false, 4},
        {QString("Email: ") + SUPPORT_EMAIL, 10, false, 2},
    };
    // addSpacing below needs a box layout, hence the cast; a card without a layout gets one.
    auto* card_lay = qobject_cast<QVBoxLayout*>(card->layout());
    if (!card_lay) card_lay = new QVBoxLayout(card);
    for (const auto& l : lines) {
        auto* label = new QLabel(l.text, card);
        set_style_class(label, "Dorvex.Card");
        label->setFont(ui_font(l.points, l.bold));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The gap goes in ahead of its label: "Support" stands 16 pixels below the build date.
        if (l.space_before) card_lay->addSpacing(l.space_before);
        card_lay->addWidget(label, 0, Qt::AlignLeft);
    }
    lay->addStretch(1);
}

}  // namespace ui
