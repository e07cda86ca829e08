// Helpers of the invoice list and purchase list tests: rows written straight into the tables,
// the cells and cards shown, heading clicks, presses in the Actions cell and typing a search.
#pragma once

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <string>

#include "db/connection.h"
#include "support/page_test.h"
#include "ui/common/document_list.h"
#include "ui/common/list_patterns.h"

namespace test_support {

class DocumentListTest : public PageTest {
protected:
    using Id = std::int64_t;

    // A second business beside the first (the masters store keeps one).
    static Id add_business(const std::string& name) {
        auto c = db::get_connection();
        c.exec("INSERT INTO businesses (name) VALUES (?)", {name});
        return c.scalar("SELECT MAX(id) FROM businesses").to_int();
    }
    // An invoice header as stored, without lines.
    static Id add_invoice(Id business, const std::string& customer, double amount, const std::string& date,
                          const std::string& status = "PAID", const db::Value& whatsapp = {}) {
        auto c = db::get_connection();
        c.exec("INSERT INTO invoices (business_id, customer_name, invoice_date, total_amount, status, whatsapp_status) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               {business, customer, date, amount, status, whatsapp});
        return c.scalar("SELECT MAX(id) FROM invoices").to_int();
    }
    // A purchase header as stored, without lines.
    static Id add_purchase(Id business, const std::string& vendor, double amount, const std::string& date,
                           const std::string& status = "PAID", const std::string& due = "") {
        auto c = db::get_connection();
        c.exec("INSERT INTO purchases (business_id, vendor_name, purchase_date, total_amount, status, due_date) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               {business, vendor, date, amount, status, due});
        return c.scalar("SELECT MAX(id) FROM purchases").to_int();
    }
    // Moves the next ids on, so the following rows get ids from first on.
    static void next_ids_from(const std::string& table, Id first) {
        auto c = db::get_connection();
        c.exec("INSERT INTO sqlite_sequence (name, seq) SELECT ?, 0 WHERE NOT EXISTS "
               "(SELECT 1 FROM sqlite_sequence WHERE name = ?)",
               {table, table});
        c.exec("UPDATE sqlite_sequence SET seq = ? WHERE name = ?", {first - 1, table});
    }

    ui::DocumentList* list() { return static_cast<ui::DocumentList*>(page_); }
    QTableView* table() { return w<QTableView>("transactions"); }
    int rows() { return list()->shown_count(); }
    QString cell(int row, int column) { return table()->model()->index(row, column).data().toString(); }
    // The texts of one column, top to bottom.
    QStringList column(int c) {
        QStringList out;
        for (int r = 0; r < rows(); ++r) out << cell(r, c);
        return out;
    }
    // "Paid | Unpaid | Total" as the cards show the amounts.
    QString cards() {
        auto amount = [&](const char* name) { return label(name).section('\n', 1); };
        return amount("paid") + " | " + amount("unpaid") + " | " + amount("total");
    }
    // Types into the search field and waits out the debounce.
    void search(const QString& text) {
        type(edit("search"), text);
        test_support::wait_for_debounce(page_);
    }
    // A click on the column's heading, as a person makes it.
    void click_heading(int c) {
        QHeaderView* h = table()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + 12, h->height() / 2));
        QApplication::processEvents();
    }
    // Opens the column's pop-up, types the filter and presses Return.
    void heading_filter(int c, const QString& text) {
        click_heading(c);
        ui::HeadingFilterPopup* popup = list()->heading_popup();
        ASSERT_NE(popup, nullptr);
        type(popup->field(), text);
        QTest::keyClick(popup->field(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // A press in the Actions cell of the row, x pixels from the cell's left edge.
    void press_actions(int row, int x) {
        const QRect r = table()->visualRect(table()->model()->index(row, 0));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, QPoint(r.left() + x, r.center().y()));
        QApplication::processEvents();
    }
    // The middle of the icon with that index of a three-icon strip in the Actions cell.
    static int icon_x(int index) {
        int first = -1, last = -1;
        for (int x = 0; x < ui::ACTIONS_COLUMN_WIDTH; ++x)
            if (ui::action_icon_hit(3, ui::ACTIONS_COLUMN_WIDTH, x) == index) {
                if (first < 0) first = x;
                last = x;
            }
        return (first + last) / 2;
    }
    void choose_period(const QString& preset) { choose(box("period"), preset); }
    void choose_firm(const QString& firm) { choose(box("business_filter"), firm); }
};

}  // namespace test_support
