// The About page's lines.
#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>

#include "support/page_test.h"
#include "ui/maintenance/about.h"

// Builds the About page without showing it and reads the text of its labels, once with a given
// build date and once with the default.
TEST(About, ShowsHeaderProductMakerVersionDateAndSupport) {
    QWidget host;
    ui::About page(&host, "2026-05-15");
    QStringList texts;
    for (auto* l : page.findChildren<QLabel*>()) texts << l->text();
    // findChildren() returns labels in the order they were added, so this checks the order of the
    // lines as well as their text, and an extra label fails it.
    const QStringList expected = {"About",
                                  "Application info and support",
                                  ui::ABOUT_TAGLINE,
                                  ui::ABOUT_MAKER,
                                  "Version: starder 1st build",
                                  "Build date: 2026-05-15",
                                  "Support",
                                  QString("Mobile Number: ") + ui::SUPPORT_PHONE,
                                  QString("Email: ") + ui::SUPPORT_EMAIL};
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(QString(ui::ABOUT_TAGLINE).startsWith("Quillmar"));
}

TEST(About, BuildDateIsTodayByDefault) {
    // Today is held fixed while the page is built, so the expected date does not depend on the day
    // of the run.
    const test_support::FixedToday today(QDate(2027, 1, 31));
    QWidget host;
    ui::About page(&host);
    QStringList texts;
    for (auto* l : page.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Build date: 2027-01-31"));
}
