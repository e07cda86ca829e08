// The shared fixture and helpers of the GUI page tests: a main-window stand-in that hosts the
// page, recorded message boxes, a fixed "today", widget lookup by object name, and typing,
// picking and clicking as a person would.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/connection.h"
#include "support/test_env.h"
#include "ui/common/date_field.h"
#include "ui/common/message_box.h"
#include "ui/common/navigator.h"
#include "utils/background_work.h"
#include "ui/common/today.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace test_support {

// The date page tests run on: every page reads it through ui::today().
inline QDate test_today() { return QDate(2026, 5, 15); }
inline QString test_today_text() { return test_today().toString("yyyy-MM-dd"); }

// Fixes ui::today() for the guard's life, then returns it to the real clock.
class FixedToday {
public:
    explicit FixedToday(const QDate& date) { ui::set_today(date); }
    ~FixedToday() { ui::set_today({}); }
    FixedToday(const FixedToday&) = delete;
    FixedToday& operator=(const FixedToday&) = delete;
};

// Stands in for the main window: records registrations and the pages asked for, and lays the
// page out across itself as the content area would.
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
    utils::BackgroundWork& background_work() override { return work; }
    int registered = 0;
    QStringList shown;
    utils::BackgroundWork work;
};

// Builds the page inside the navigator, shown and active.
template <typename Page, typename... Args>
Page* open_page(FakeNavigator& nav, Args&&... args) {
    auto* page = new Page(&nav, std::forward<Args>(args)...);
    nav.layout()->addWidget(page);
    nav.show();
    QApplication::setActiveWindow(&nav);
    QApplication::processEvents();
    return page;
}

template <typename T>
T* find(QWidget* page, const char* name) {
    T* w = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << "no widget " << name;
    return w;
}

// Waits, up to 10 s, until no debounced call under root is pending: its single-shot timer
// (named by debounce_call) has fired and the call has run, however loaded the machine is.
inline void wait_for_debounce(QObject* root) {
    const auto pending = [root] {
        for (const QTimer* t : root->findChildren<QTimer*>())
            if (t->isActive() && t->objectName().startsWith(QLatin1String("kivo_debounce:"))) return true;
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    while (pending() && clock.elapsed() < 10000) QTest::qWait(10);
    EXPECT_FALSE(pending()) << "a debounced call did not run";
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

// Sets a drop-down's current entry (what a page sees through currentTextChanged).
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

inline std::int64_t count_rows(const std::string& table) {
    auto c = db::get_connection();
    return c.scalar("SELECT COUNT(*) FROM " + table).to_int();
}

// Fixture: a fresh database, message boxes recorded instead of shown, today fixed at
// test_today(), and a FakeNavigator (nav_) to host pages: open_page<Page>(*nav_) adds one
// beside those already open, show_page<Page>(args...) replaces the navigator and its pages
// with a new one 1280 x 1000 showing only that page, which the lookups below then search.
class PageTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ui::set_today(test_today());
        nav_ = std::make_unique<FakeNavigator>();
    }
    void TearDown() override {
        nav_.reset();
        ui::set_today({});
    }

    template <typename Page, typename... Args>
    Page* show_page(Args&&... args) {
        nav_ = std::make_unique<FakeNavigator>();
        nav_->resize(1280, 1000);
        auto* page = open_page<Page>(*nav_, std::forward<Args>(args)...);
        page_ = page;
        return page;
    }

    template <typename W>
    W* w(const char* name) {
        return find<W>(page_, name);
    }
    QLineEdit* edit(const char* name) { return w<QLineEdit>(name); }
    QComboBox* box(const char* name) { return w<QComboBox>(name); }
    ui::DateField* date(const char* name) { return w<ui::DateField>(name); }
    QString label(const char* name) { return w<QLabel>(name)->text(); }
    // Whether a visible label shows exactly text.
    bool shows_label(const QString& text) {
        for (auto* l : page_->findChildren<QLabel*>())
            if (l->text() == text && l->isVisible()) return true;
        return false;
    }

    static void type(QLineEdit* e, const QString& text) { type_text(e, text); }
    static void choose(QComboBox* c, const QString& text) { pick(c, text); }
    // The free helpers of the same names, for pages opened with open_page.
    static void choose(QWidget* page, const char* name, const QString& text) {
        test_support::choose(page, name, text);
    }
    static void click(QWidget* page, const char* name) { test_support::click(page, name); }
    // Clicks a button of the page shown with show_page.
    void click(const char* name) {
        auto* b = w<QPushButton>(name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    std::vector<ui::RecordingPresenter::Box>& boxes() { return rec_->boxes; }
    // "title / message" of the last box shown; empty when none was.
    QString last_box() { return boxes().empty() ? QString() : boxes().back().title + " / " + boxes().back().message; }
    static std::int64_t count(const char* table) { return count_rows(table); }

    ui::RecordMessages rec_;
    std::unique_ptr<FakeNavigator> nav_;
    QWidget* page_ = nullptr;
};

}  // namespace test_support
