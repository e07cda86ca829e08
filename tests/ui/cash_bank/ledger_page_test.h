// Helpers of the cash and bank page tests: presses in an action cell, the open pop-up, and
// the ledger rows as (source, debit, credit) read from the table.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QTableWidget>
#include <QTest>
#include <utility>
#include <vector>

#include "support/page_test.h"
#include "ui/cash_bank/ledger_table.h"

namespace test_support {

// A press x pixels from the left edge of a row's action cell; the action runs once the
// press has been handled.
inline void press_action(QTableWidget* t, int row, int x) {
    const QRect cell = t->visualRect(t->model()->index(row, 0));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + x, cell.center().y()));
    QCoreApplication::processEvents();
}

// The horizontal extents (first and last pixel column, from the cell's left edge) of what is
// drawn in a row's action cell, read from the table as it is shown.
inline std::vector<std::pair<int, int>> drawn_icons(QTableWidget* t, int row) {
    const QRect cell = t->visualRect(t->model()->index(row, 0));
    const QImage img = t->viewport()->grab().toImage();
    const QRgb background = img.pixel(cell.right() - 2, cell.top() + 2);
    std::vector<std::pair<int, int>> runs;
    bool in_run = false;
    for (int x = 0; x < cell.width(); ++x) {
        bool ink = false;
        for (int y = cell.top() + 1; y < cell.bottom() && !ink; ++y) ink = img.pixel(cell.left() + x, y) != background;
        if (ink && !in_run) runs.push_back({x, x});
        if (ink) runs.back().second = x;
        in_run = ink;
    }
    return runs;
}

// The pop-up of type D the page has open, or nullptr.
template <typename D>
D* open_dialog(QWidget* page) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (D* d : page->findChildren<D*>())
        if (d->isVisible()) return d;
    return nullptr;
}

struct LedgerLine {
    QString source;
    QString debit;
    QString credit;
    bool operator==(const LedgerLine&) const = default;
};

inline void PrintTo(const LedgerLine& l, std::ostream* os) {
    *os << "{" << l.source.toStdString() << ", debit '" << l.debit.toStdString() << "', credit '"
        << l.credit.toStdString() << "'}";
}

inline std::vector<LedgerLine> ledger_lines(const QTableWidget* t) {
    using C = ui::LedgerTable::Column;
    std::vector<LedgerLine> out;
    for (int r = 0; r < t->rowCount(); ++r) out.push_back({cell(t, r, C::SOURCE), cell(t, r, C::DEBIT), cell(t, r, C::CREDIT)});
    return out;
}

}  // namespace test_support
