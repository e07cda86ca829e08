// Page pieces: header, card, field rows, table style, placeholders, debounce, loading pop-up,
// autocomplete and the phone prompt.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "ui/common/kit.h"

namespace {

// Builds small windows from the page pieces and checks them by geometry, style class and reaction
// to real key, mouse and focus events. Layouts and focus changes settle in the event loop, so the
// tests process events or wait before they measure. The phone prompt blocks its caller, so its
// tests queue a zero timer first; that callback runs inside the prompt's own loop, finds the
// dialog through modal_after_events() and answers it. The helper polls for about half a second and
// returns null if no modal window appears.
QWidget* modal_after_events() {
    for (int i = 0; i < 50 && !QApplication::activeModalWidget(); ++i) QTest::qWait(10);
    return QApplication::activeModalWidget();
}

}  // namespace

TEST(PageHeader, TitleAndSubtitleInATopBarWithItsMargins) {
    ui::apply_app_theme(*qApp, "veltara");
    QFrame page;
    page.resize(800, 600);
    QFrame* bar = ui::page_header(&page, "Invoices", "All sales invoices");
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(ui::style_class(bar), "Dorvex.Topbar");
    const auto labels = bar->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "Invoices");
    EXPECT_EQ(ui::style_class(labels[0]), "Dorvex.Topbar.Title");
    EXPECT_EQ(ui::style_class(labels[1]), "Dorvex.Topbar.Subtitle");
    EXPECT_LT(labels[0]->y(), labels[1]->y());
    EXPECT_EQ(labels[0]->x(), 20);
    EXPECT_EQ(bar->geometry().left(), 20);
    EXPECT_EQ(bar->geometry().top(), 20);
    // The page is 800 wide and the bar keeps 20 pixels free on both sides.
    EXPECT_EQ(bar->width(), 800 - 40);

    QFrame* card = ui::kivo_card(&page);
    QApplication::processEvents();
    EXPECT_EQ(ui::style_class(card), "Dorvex.Card");
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the + 1 before
    // the gap of 10. A bar 50 high at y 20 has its bottom at 69, and the card then starts at 80.
    EXPECT_EQ(card->geometry().top(), bar->geometry().bottom() + 1 + 10);
    ASSERT_NE(card->layout(), nullptr);
    EXPECT_EQ(card->layout()->contentsMargins(), QMargins(20, 20, 20, 20));
    EXPECT_EQ(card->width(), 800 - 40);

    // Fields on a card share one grid inside the card's margin.
    auto* a = new QLineEdit;
    auto* b = new QLineEdit;
    ui::kivo_field(card, "Name", a, 0, 0);
    ui::kivo_field(card, "City", b, 1, 0);
    QApplication::processEvents();
    EXPECT_EQ(a->parentWidget(), b->parentWidget());
    EXPECT_LT(a->y(), b->y());
    // Mapped to the card's coordinates, so the check also holds when the fields sit in an inner
    // widget and not directly on the card. The first field must start below the card's margin of
    // 20 by at least 8 more.
    EXPECT_GE(a->mapTo(card, QPoint(0, 0)).y(), 20 + 8);
}

TEST(KivoField, TwoPairsPerRowWithTheFieldsTakingTheSpareWidth) {
    ui::apply_app_theme(*qApp, "veltara");
    QFrame card;
    card.resize(900, 200);
    auto* name = new QLineEdit;
    auto* phone = new QLineEdit;
    QLabel* l1 = ui::kivo_field(&card, "Name", name, 0, 0);
    // The column passed is the label's and the field goes into the next one, so pairs at 0 and 2
    // put the fields in columns 1 and 3, the two that are expected to stretch.
    ui::kivo_field(&card, "Phone", phone, 0, 2);
    card.show();
    QApplication::processEvents();
    auto* grid = qobject_cast<QGridLayout*>(card.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(ui::style_class(l1), "secondary");
    EXPECT_EQ(grid->columnStretch(1), 1);
    EXPECT_EQ(grid->columnStretch(3), 1);
    EXPECT_EQ(grid->columnStretch(0), 0);
    EXPECT_GT(name->width(), l1->width());
    // This card had no layout of its own, so the grid became the card's layout and the field its
    // direct child.
    EXPECT_EQ(name->parentWidget(), &card);
    EXPECT_LT(name->geometry().right(), phone->geometry().left());
    EXPECT_NEAR(name->width(), phone->width(), 2);
}

TEST(TableStyle, TablesCreatedAfterwardsGetTallRowsAndBoldHeadings) {
    ui::apply_app_theme(*qApp, "veltara");
    QTableWidget before(2, 2);
    // Widgets are normally polished when first shown; forcing it here fixes the moment, so that
    // this table clearly comes before the style call.
    before.ensurePolished();  // polished before the call: keeps the toolkit's look
    ui::kivo_table_style();
    QTableWidget table(3, 2);
    table.show();
    QApplication::processEvents();
    EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), 38);
    EXPECT_EQ(table.rowHeight(0), 38);
    EXPECT_TRUE(table.horizontalHeader()->font().bold());
    EXPECT_EQ(table.font().pointSizeF(), 10.0);
    // Under the style sheet a header paints with its viewport's font, which must be bold too.
    EXPECT_TRUE(table.horizontalHeader()->viewport()->font().bold());
    // Both headers get the same text, because the ink comparison below counts dark pixels and
    // would otherwise measure the wording and not the weight.
    before.setHorizontalHeaderLabels({"Amount", "Amount"});
    table.setHorizontalHeaderLabels({"Amount", "Amount"});
    before.show();
    QApplication::processEvents();
    auto ink = [](QHeaderView* h) {
        // Only the first section is grabbed. Each pixel with a grey value below 128 adds one to
        // the count.
        const QImage img = h->grab(QRect(0, 0, h->sectionSize(0), h->height())).toImage();
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
        return dark;
    };
    EXPECT_GT(ink(table.horizontalHeader()), ink(before.horizontalHeader()));  // bold strokes are heavier

    // Passing a table styles it at once, even one that was already polished. This must come after
    // the ink comparison, which needs the unstyled header.
    ui::kivo_table_style(&before);
    EXPECT_EQ(before.verticalHeader()->defaultSectionSize(), 38);
}

TEST(Placeholder, ReadsAsEmptyUntilRealTextIsTyped) {
    QLineEdit search;
    ui::add_placeholder(&search, "Type to search...");
    EXPECT_EQ(search.placeholderText(), "Type to search...");
    EXPECT_EQ(ui::get_widget_text(&search), "");
    search.setText("Type to search...");
    EXPECT_EQ(ui::get_widget_text(&search), "");
    // The placeholder is recognised with spaces around it too, but real text comes back untouched:
    // " Ravi " keeps its spaces, so callers that need it trimmed must do that themselves.
    search.setText("  Type to search...  ");
    EXPECT_EQ(ui::get_widget_text(&search), "");
    search.setText(" Ravi ");
    EXPECT_EQ(ui::get_widget_text(&search), " Ravi ");

    QComboBox item;
    // Adding items to an empty combo box selects the first one, so the box stands on "Pen" before
    // the placeholder is set and must still read as empty afterwards.
    item.addItems({"Pen", "Paper"});
    ui::add_placeholder(&item, "Select item");
    EXPECT_EQ(ui::get_widget_text(&item), "");
    item.setCurrentIndex(1);
    EXPECT_EQ(ui::get_widget_text(&item), "Paper");

    QComboBox editable;
    editable.setEditable(true);
    ui::add_placeholder(&editable, "Qty");
    EXPECT_EQ(editable.lineEdit()->placeholderText(), "Qty");
    editable.setEditText("Qty");
    EXPECT_EQ(ui::get_widget_text(&editable), "");
    editable.setEditText("4");
    EXPECT_EQ(ui::get_widget_text(&editable), "4");

    // A widget that holds no text and a null pointer both read as empty, so callers need no check
    // of their own.
    QWidget plain;
    EXPECT_EQ(ui::get_widget_text(&plain), "");
    EXPECT_EQ(ui::get_widget_text(nullptr), "");
}

TEST(Debounce, ABurstRunsTheLastCallbackOnce) {
    QLineEdit box;
    int runs = 0;
    QString last;
    for (const char* t : {"r", "ra", "rav", "ravi"}) {
        // Copied for each turn and captured by value, since the callback runs after the loop has
        // ended. The counters are captured by reference and outlive the waits below.
        const QString text = t;
        ui::debounce_call(&box, "search", 30, [&runs, &last, text] {
            ++runs;
            last = text;
        });
    }
    int other = 0;
    ui::debounce_call(&box, "party_search", 30, [&other] { ++other; });
    // No event loop has run since the calls, so nothing may have fired yet; a callback run
    // directly would show up here.
    EXPECT_EQ(runs, 0);
    for (int i = 0; i < 100 && (runs == 0 || other == 0); ++i) QTest::qWait(10);
    // The loop above stops as soon as both keys have run. Waiting twice the delay again gives a
    // callback left over from "r", "ra" or "rav" the time to appear and spoil the count.
    QTest::qWait(60);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(last, "ravi");
    EXPECT_EQ(other, 1);  // keys are independent
    // With no widget to attach to, the callback is dropped and not run at once, so the count stays
    // at 1.
    ui::debounce_call(nullptr, "search", 10, [&runs] { ++runs; });
    QTest::qWait(30);
    EXPECT_EQ(runs, 1);
}

TEST(Loading, ModalPopupOverTheMainWindow) {
    ui::apply_app_theme(*qApp, "veltara");
    QWidget main;
    main.setGeometry(100, 100, 800, 600);
    main.show();
    // QPointer turns null when the dialog is destroyed, which is how the end of the test sees that
    // closing also deletes it.
    QPointer<QDialog> popup = ui::show_loading(&main, "Exporting PDF...");
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->windowTitle(), "Please wait");
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    // Equal minimum and maximum sizes mean the user cannot resize the pop-up.
    EXPECT_EQ(popup->minimumSize(), popup->maximumSize());
    auto* bar = popup->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width(), 240);
    EXPECT_EQ(bar->maximum(), 0);  // moving, not a percentage
    const auto labels = popup->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels[0]->text(), "Exporting PDF...");
    EXPECT_NEAR(popup->geometry().center().x(), main.frameGeometry().center().x(), 2);

    ui::close_loading(popup);
    for (int i = 0; i < 20 && popup; ++i) QTest::qWait(10);
    // Deletion is deferred to the event loop, so any deferred delete still pending is delivered
    // here before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    ui::close_loading(popup);   // already gone: ignored
    ui::close_loading(nullptr);
}

TEST(Autocomplete, AtMostEightRowsSizedToTheRows) {
    ui::apply_app_theme(*qApp, "veltara");
    QWidget window;
    window.resize(600, 400);
    auto* name = new QLineEdit(&window);
    name->setGeometry(20, 20, 300, 30);
    window.show();
    name->setFocus();
    QStringList ten;
    for (int i = 1; i <= 10; ++i) ten << QString("Customer %1").arg(i);

    // Called without a limit, the list keeps the first eight of the ten values in their given
    // order.
    ui::show_autocomplete_dropdown(name, ten);
    QCompleter* c = ui::autocomplete_of(name);
    ASSERT_NE(c, nullptr);
    QAbstractItemView* list = c->popup();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->model()->rowCount(), 8);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Customer 1");
    EXPECT_EQ(list->model()->index(7, 0).data().toString(), "Customer 8");
    const int row_h = list->sizeHintForRow(0);
    // The frame is drawn at the top and the bottom, so it counts twice. With rows of 20 and a
    // frame of 1 the list would be 8 * 20 + 2 = 162 high, with no room left over and no row cut.
    const int frame = 2 * static_cast<QFrame*>(list)->frameWidth();
    EXPECT_EQ(list->height(), 8 * row_h + frame);
    EXPECT_EQ(list->width(), name->width());
    // Compared in global coordinates because the list is a window of its own; its top must meet
    // the field's lower edge.
    EXPECT_EQ(list->mapToGlobal(QPoint(0, 0)).y(), name->mapToGlobal(QPoint(0, name->height())).y());

    // Typing while the list is open still goes into the field.
    QTest::keyClick(list, Qt::Key_C);
    EXPECT_EQ(name->text(), "c");
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());

    // The pointer taken from the first call is still used here: showing again refills the same
    // list and shrinks it to the new row count.
    ui::show_autocomplete_dropdown(name, {"Customer 1", "Customer 10"});
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->height(), 2 * row_h + frame);

    // Choosing a value puts it into the field and hides the list.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(name->text(), "Customer 10");
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(name->cursorPosition(), name->text().size());

    // The third argument replaces the limit of eight. An empty list of values hides a list that is
    // still open, as the next call shows.
    ui::show_autocomplete_dropdown(name, ten, 3);
    EXPECT_EQ(list->model()->rowCount(), 3);
    ui::show_autocomplete_dropdown(name, {});
    EXPECT_FALSE(list->isVisible());
}

TEST(Autocomplete, HiddenWhenTheFieldLosesTheFocus) {
    QWidget window;
    window.resize(600, 400);
    auto* plain = new QLineEdit(&window);
    auto* editable = new QComboBox(&window);
    editable->setEditable(true);
    auto* other = new QLineEdit(&window);
    plain->setGeometry(20, 20, 300, 30);
    editable->setGeometry(20, 70, 300, 30);
    other->setGeometry(20, 120, 300, 30);
    window.show();
    // Focus events are only delivered in the active window, so without this the list would have no
    // loss of focus to react to.
    QApplication::setActiveWindow(&window);
    // The casts give both pointers one type, which the braced list needs. The editable combo box
    // is covered because its typing happens in an inner line edit.
    for (QWidget* field : {static_cast<QWidget*>(plain), static_cast<QWidget*>(editable)}) {
        SCOPED_TRACE(field->metaObject()->className());
        field->setFocus();
        QApplication::processEvents();
        ui::show_autocomplete_dropdown(field, {"Asha", "Ashok"});
        QAbstractItemView* list = ui::autocomplete_of(field)->popup();
        ASSERT_TRUE(list->isVisible());
        other->setFocus();
        // The list need not be hidden as soon as the focus moves, so the test waits up to two
        // seconds and ends early once it is.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 2000));
    }
}

TEST(PhonePrompt, SendReturnsTheTrimmedNumberAndCancelNothing) {
    ui::apply_app_theme(*qApp, "veltara");
    // Queued before the prompt opens, because prompt_phone_number() does not return until the
    // dialog is closed.
    QTimer::singleShot(0, [] {
        QWidget* dlg = modal_after_events();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Enter Phone Number");
        EXPECT_EQ(dlg->size(), QSize(360, 180));
        // The dialog's labels are searched by text, so the check does not depend on their order or
        // number.
        bool hint_found = false;
        for (auto* l : dlg->findChildren<QLabel*>())
            hint_found |= l->text() == "Enter number with country code (default 971).";
        EXPECT_TRUE(hint_found);
        auto* entry = dlg->findChild<QLineEdit*>("phone_entry");
        ASSERT_NE(entry, nullptr);
        QTest::keyClicks(entry, "  +971 50 123 4567 ");
        for (auto* b : dlg->findChildren<QPushButton*>())
            if (b->text() == "Send") b->click();
    });
    // Only the outer spaces are removed; the plus sign and the spaces between the digits stay as
    // typed.
    EXPECT_EQ(ui::prompt_phone_number(nullptr, "971"), std::optional<QString>("+971 50 123 4567"));

    QTimer::singleShot(0, [] {
        QWidget* dlg = modal_after_events();
        ASSERT_NE(dlg, nullptr);
        QTest::keyClicks(dlg->findChild<QLineEdit*>("phone_entry"), "98765");
        // Escape discards the number although it was already typed, so the result is empty and not
        // "98765".
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(ui::prompt_phone_number(nullptr), std::nullopt);

    QTimer::singleShot(0, [] {
        QWidget* dlg = modal_after_events();
        ASSERT_NE(dlg, nullptr);
        QTest::keyClicks(dlg->findChild<QLineEdit*>("phone_entry"), "   ");
        QTest::keyClick(dlg->findChild<QLineEdit*>("phone_entry"), Qt::Key_Return);
    });
    EXPECT_EQ(ui::prompt_phone_number(nullptr), std::nullopt);  // Send with nothing typed
}

TEST(PhonePrompt, RecordedMessagesAnswerItWithoutAWindow) {
    ui::RecordMessages rec;
    // Answers are used up in order, one for each prompt. They pass through the same trimming as
    // typed text, and nullopt stands for a cancelled dialog.
    rec->phone_answers = {QString("  98765 43210 "), QString("   "), std::nullopt};
    EXPECT_EQ(ui::prompt_phone_number(nullptr, "971"), std::optional<QString>("98765 43210"));
    EXPECT_EQ(ui::prompt_phone_number(nullptr), std::nullopt);  // sent with nothing typed
    EXPECT_EQ(ui::prompt_phone_number(nullptr), std::nullopt);  // cancelled
    EXPECT_EQ(ui::prompt_phone_number(nullptr), std::nullopt);  // no answer left: cancelled
    // All four prompts are recorded, including the one that found no answer left.
    ASSERT_EQ(rec->boxes.size(), 4u);
    EXPECT_EQ(rec->boxes[0].kind, ui::BoxKind::Question);
    EXPECT_EQ(rec->boxes[0].title, "Enter Phone Number");
    EXPECT_EQ(rec->boxes[0].message, "Enter number with country code (default 971).");
    // The second call passed no country code, so the text shows the default, 91.
    EXPECT_EQ(rec->boxes[1].message, "Enter number with country code (default 91).");
}

TEST(Autocomplete, ClickTakesTheValueAndLosingFocusHidesTheList) {
    ui::apply_app_theme(*qApp, "veltara");
    QWidget window;
    window.resize(600, 400);
    auto* name = new QLineEdit(&window);
    name->setGeometry(20, 20, 300, 30);
    auto* other = new QLineEdit(&window);
    other->setGeometry(20, 200, 300, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    name->setFocus();
    QTest::qWait(10);

    ui::show_autocomplete_dropdown(name, {"Ravi Traders", "Ravindra Stores"});
    QAbstractItemView* list = ui::autocomplete_of(name)->popup();
    ASSERT_TRUE(list->isVisible());
    // A mouse release on a row takes that row's value.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // The row's rectangle is in viewport coordinates, so the click is sent to the viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(name->text(), "Ravindra Stores");
    EXPECT_FALSE(list->isVisible());

    // Focus moving elsewhere hides the list a moment later.
    ui::show_autocomplete_dropdown(name, {"Ravi Traders", "Ravindra Stores"});
    ASSERT_TRUE(list->isVisible());
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 2000));
}
