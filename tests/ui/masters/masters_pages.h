// Helpers for the master-data page tests: a main-window stand-in, widget lookup, typing and
// clicking as a person would.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <ostream>

#include "ui/common/navigator.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace masters_test {

// Stands in for the main window: counts registrations and page requests.
class FakeNavigator : public QWidget, public ui::Navigator {
public:
    FakeNavigator() {
        resize(1280, 900);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
    }
    using QWidget::show;
    void show(const QString& key, const QVariantMap&) override { shown << key; }
    void _on_business_registered() override { ++registered; }
    int registered = 0;
    QStringList shown;
};

// Builds the page inside the navigator, shown, as the content area would.
template <typename Page>
Page* open_page(FakeNavigator& nav) {
    auto* page = new Page(&nav);
    nav.layout()->addWidget(page);
    nav.show();
    return page;
}

template <typename T>
T* find(QWidget* page, const char* name) {
    T* w = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << "no widget " << name;
    return w;
}

// Replaces an entry's text by typing, as a person would.
inline void type_text(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

inline void type_into(QWidget* page, const char* name, const QString& text) {
    if (auto* e = find<QLineEdit>(page, name)) type_text(e, text);
}

// Picks an entry from a drop-down's own list, as a click in its list does.
inline void pick(QComboBox* c, const QString& text) {
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
    emit c->activated(i);
}

inline void click(QWidget* page, const char* name) {
    auto* b = find<QAbstractButton>(page, name);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << name << " is disabled";
    QTest::mouseClick(b, Qt::LeftButton);
}

inline void choose(QWidget* page, const char* name, const QString& text) {
    auto* c = find<QComboBox>(page, name);
    if (!c) return;
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
}

// A double click on a table row, on its first column.
inline void double_click_row(QTableWidget* t, int row) {
    const QRect r = t->visualRect(t->model()->index(row, 0));
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
}

inline void select_row(QTableWidget* t, int row) {
    const QRect r = t->visualRect(t->model()->index(row, 0));
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
}

inline QString cell(const QTableWidget* t, int row, int col) {
    const auto* it = t->item(row, col);
    return it ? it->text() : QString();
}

}  // namespace masters_test
