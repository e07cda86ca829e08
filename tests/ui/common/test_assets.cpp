// The packaged artwork: every file the program looks for exists, decodes and has the
// shape its users expect; the action strip built from it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "ui/common/list_patterns.h"
#include "utils/paths.h"

namespace {

// Loads artwork straight from the resource folder and checks the decoded pixels, then puts the
// same icons through the list pieces that join them into a strip. The later tests send real mouse
// presses to small tables and collect the reported row and icon index pairs, so drawing and hit
// testing are checked separately. asset() turns a bare file name into the full path; the strip
// tests pass bare names, which ui::ActionIcons resolves itself.
QString asset(const char* name) {
    return QString::fromStdString(utils::resource_path({"assets", name}).string());
}

}  // namespace

TEST(Assets, EveryIconExistsAndIsASquareWithTransparentCorners) {
    const char* icons[] = {
        "home-main.png",   "user.png",          "storage.png",   "parties.png",           "selling.png",
        "add-to-cart.png", "expenses-main.png", "bank-main.png", "report-main.png",       "data-recovery.png",
        "aboutUs.png",     "settings.png",      "pencil.png",    "print-svgrepo-com.png", "whatsapp.png",
        "trash.png",       "plus.png",          "app_icon.png"};
    for (const char* name : icons) {
        const QImage img(asset(name));
        // A null image means the file is missing or could not be decoded. The test has to stop
        // there, because the corner pixel below can only be read from a real image.
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(img.width(), img.height()) << name;
        EXPECT_TRUE(img.hasAlphaChannel()) << name;
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << name;
    }
    EXPECT_EQ(QImage(asset("app_icon.png")).width(), 64);
}

TEST(Assets, LogoIsASquareJpegAndTheWindowIconHoldsEverySize) {
    QImageReader logo(asset("quillmar.jpeg"));
    EXPECT_EQ(logo.format(), "jpeg");
    const QImage l = logo.read();
    ASSERT_FALSE(l.isNull());
    EXPECT_EQ(l.width(), l.height());
    EXPECT_GE(l.width(), 240);

    QImageReader ico(asset("app.ico"));
    // Five sizes are looked for below, so fewer images than that cannot pass. Each image is jumped
    // to before it is read, and only its width is kept.
    ASSERT_GE(ico.imageCount(), 5);
    QList<int> sizes;
    for (int i = 0; i < ico.imageCount(); ++i) {
        ico.jumpToImage(i);
        sizes << ico.read().width();
    }
    for (int s : {16, 32, 48, 64, 128}) EXPECT_TRUE(sizes.contains(s)) << s;
}

TEST(Assets, ActionStripLaysTheIconsOutWithGaps) {
    ui::ActionIcons icons({"pencil.png", "print-svgrepo-com.png", "whatsapp.png"});
    ASSERT_TRUE(icons.ok());
    // Three square icons of 18 pixels and two gaps of 8 make 54 + 16 = 70. The second icon
    // therefore covers x 26 to 43, which puts the sample at 21 in the gap and the one at 35 on the
    // icon.
    EXPECT_EQ(icons.strip().width(), 70);
    EXPECT_EQ(icons.strip().height(), 18);
    const QImage strip = icons.strip().toImage();
    EXPECT_GT(qAlpha(strip.pixel(9, 9)), 200);   // inside the first icon
    EXPECT_EQ(qAlpha(strip.pixel(21, 9)), 0);    // the gap
    EXPECT_GT(qAlpha(strip.pixel(35, 9)), 200);  // the second icon
    EXPECT_EQ(icons.hit(120, 48), 1);
}

TEST(Assets, PressOnAnIconRunsItsActionForThatRow) {
    QTableWidget table(3, 4);
    table.setHorizontalHeaderLabels({"Actions", "Invoice", "Date", "Total"});
    ui::ActionIcons icons({"pencil.png", "print-svgrepo-com.png", "whatsapp.png"});
    std::vector<std::pair<int, int>> calls;
    ui::install_action_column(&table, icons, [&calls](int row, int index) { calls.emplace_back(row, index); });
    table.resize(600, 300);
    table.show();
    EXPECT_EQ(table.columnWidth(0), 120);
    const QRect cell = table.visualRect(table.model()->index(1, 0));
    const int mid = cell.center().y();
    // visualRect gives viewport coordinates, so the press goes to the viewport and not to the
    // table widget.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 48, mid));  // second icon
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 95, mid));  // past the strip
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 30, table.visualRect(table.model()->index(2, 0)).center().y()));
    QTest::qWait(20);
    // Three presses give two calls, since the one past the strip must report nothing.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(1, 1));
    EXPECT_EQ(calls[1], std::make_pair(2, 0));
    EXPECT_EQ(table.currentRow(), 2);  // the press still selects the row
}

TEST(Assets, EditLeftElseDeleteDrawsTheStripAtTheLeftAndSplitsTheCellAt26Pixels) {
    // The second pass names an icon that does not exist: the cell must still split in the same
    // place when the strip cannot be built.
    for (const bool with_strip : {true, false}) {
        SCOPED_TRACE(with_strip ? "strip" : "missing icon");
        QTableWidget table(2, 2);
        ui::ActionIcons icons({"pencil.png", with_strip ? "trash.png" : "no-such-icon.png"});
        std::vector<std::pair<int, int>> calls;
        ui::install_action_column(
            &table, icons, [&calls](int row, int index) { calls.emplace_back(row, index); },
            ui::ActionColumnMode::EditLeftElseDelete);
        table.resize(400, 200);
        table.show();
        QApplication::processEvents();
        const QRect cell = table.visualRect(table.model()->index(1, 0));
        // 25 is the last pixel that edits and 26 the first that deletes; 0 and 110 show that both
        // regions reach well beyond the icons.
        for (int x : {0, 25, 26, 110})
            QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(x, 5));
        QTest::qWait(20);
        EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {1, 1}, {1, 1}}));
        if (!with_strip) continue;
        // The pencil is drawn from the inset on, wholly inside the edit region.
        const QImage img = table.viewport()->grab().toImage();
        // Taken near the cell's right end, away from the strip, as the colour of an empty cell.
        const QRgb background = img.pixel(cell.right() - 2, cell.center().y());
        // The scan runs four pixels past the edit region, so a pencil that is drawn too wide is
        // noticed. If nothing is drawn, first stays -1 and the inset check fails.
        int first = -1, last = -1;
        for (int x = 2; x < ui::ACTION_EDIT_REGION + 4; ++x)  // past the cell's border
            if (img.pixel(cell.left() + x, cell.center().y()) != background) {
                if (first < 0) first = x;
                last = x;
            }
        EXPECT_GE(first, ui::ACTION_STRIP_INSET);
        EXPECT_LT(last, ui::ACTION_EDIT_REGION);
    }
}

TEST(Assets, PlusIconOnAddButtons) {
    QPushButton add("Add Sale");
    ui::add_plus_icon(&add);
    EXPECT_FALSE(add.icon().isNull());
    EXPECT_EQ(add.iconSize(), QSize(16, 16));
}
