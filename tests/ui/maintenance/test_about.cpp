// The About page's lines.
#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>

#include "ui/maintenance/about.h"

TEST(About, ShowsHeaderProductMakerVersionDateAndSupport) {
    QWidget host;
    ui::About page(&host, "2026-05-15");
    QStringList texts;
    for (auto* l : page.findChildren<QLabel*>()) texts << l->text();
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
    QWidget host;
    ui::About page(&host);
    QStringList texts;
    for (auto* l : page.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Build date: " + QDate::currentDate().toString("yyyy-MM-dd")));
}
