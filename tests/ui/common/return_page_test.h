// The fixture of the returns pages' tests: a shop with products, purchase bills and invoices
// saved through the store's own document saves, and the page driven through its widgets.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/invoice_save.h"
#include "support/page_test.h"
#include "support/seed.h"
#include "ui/common/kit.h"
#include "ui/common/return_page.h"

namespace test_support {

class ReturnPageTest : public PageTest {
protected:
    using Id = std::int64_t;

    void SetUp() override {
        PageTest::SetUp();
        biz = seed_business({.name = "Shop"});
    }
    void TearDown() override {
        db::set_return_save_hook({});
        PageTest::TearDown();
    }

    Id product(const std::string& name, double gst = 18, const std::string& type = "PRODUCT", double sell = 0,
               double cost = 0) {
        return seed_product({.business_id = biz,
                             .name = name,
                             .purchase_price = cost,
                             .sell_price = sell,
                             .gst_rate = gst,
                             .type = type,
                             .has_expiry = true});
    }

    struct BillLine {
        Id product;
        double qty;
        double cost = 10;
        std::string expiry = "";
    };
    // A purchase bill saved as the purchase form saves it; its batches in line order.
    Id bill(const std::vector<BillLine>& lines, const std::string& status = "PAID",
            const std::string& vendor = "Health Supplier", const std::string& date = "2026-02-05") {
        db::PurchaseSaveRequest rq;
        rq.business_id = biz;
        rq.vendor_name = vendor;
        rq.purchase_date = date;
        rq.status = status;
        rq.due_date = date;
        rq.payment_mode = "Cash";
        for (const auto& l : lines)
            rq.lines.push_back({l.product, l.qty, l.cost, l.cost * 1.5, 5, l.qty * l.cost, l.qty * l.cost * 0.05,
                                l.qty * l.cost * 1.05, "B" + std::to_string(rq.lines.size() + 1), l.expiry});
        return db::save_purchase(rq).purchase_id;
    }
    static std::vector<Id> batches(Id purchase) {
        auto c = db::get_connection();
        std::vector<Id> ids;
        for (const auto& r : c.query("SELECT id FROM purchase_items WHERE purchase_id = ? ORDER BY id", {purchase}))
            ids.push_back(r[0].to_int());
        return ids;
    }

    struct SaleLine {
        Id product;
        double qty;
        double rate = 100;
        std::optional<Id> batch = std::nullopt;
    };
    // An invoice saved as the invoice form saves it (a PAID one draws its stock).
    Id invoice(const std::vector<SaleLine>& lines, const std::string& status = "PAID",
               const std::string& customer = "Metro Stores", bool gst = true,
               const std::string& date = "2026-02-05") {
        db::InvoiceSaveRequest rq;
        rq.business_id = biz;
        rq.customer_name = customer;
        rq.invoice_date = date;
        rq.status = status;
        rq.payment_mode = "Cash";
        rq.gst_applicable = gst;
        for (const auto& l : lines) rq.lines.push_back({l.product, l.qty, l.rate, 0, l.batch, 18});
        const auto r = db::save_invoice(rq);
        EXPECT_EQ(r.outcome, db::InvoiceSaveOutcome::Saved);
        return r.invoice_id;
    }

    static double remaining(Id batch) {
        auto c = db::get_connection();
        return c.scalar("SELECT remaining_qty FROM purchase_items WHERE id = ?", {batch}).to_double();
    }
    static double stock_qty(Id product) {
        auto c = db::get_connection();
        return c.scalar("SELECT stock_qty FROM products_services WHERE id = ?", {product}).to_double();
    }
    // Every batch's remaining quantity, every product's total and every return row.
    static db::Rows store_state() {
        auto c = db::get_connection();
        db::Rows rows = c.query("SELECT id, remaining_qty FROM purchase_items ORDER BY id");
        for (const char* q : {"SELECT id, stock_qty FROM products_services ORDER BY id",
                              "SELECT * FROM sales_returns ORDER BY id", "SELECT * FROM sales_return_items ORDER BY id",
                              "SELECT * FROM purchase_returns ORDER BY id",
                              "SELECT * FROM purchase_return_items ORDER BY id"})
            for (auto& r : c.query(q)) rows.push_back(r);
        return rows;
    }

    // ---- Driving the page ----
    QTableWidget* table() { return w<QTableWidget>("returns"); }
    ui::ReturnPage* page() { return static_cast<ui::ReturnPage*>(page_); }
    void set_party(const QString& name) { type(box("party")->lineEdit(), name); }
    // Chooses the document whose label starts with "<id> |".
    void choose_document(Id id) {
        QComboBox* d = box("document");
        for (int i = 0; i < d->count(); ++i)
            if (d->itemText(i).startsWith(QString::number(id) + " |")) return choose(d, d->itemText(i));
        ADD_FAILURE() << "document " << id << " not listed";
    }
    void enter(Id document, const QString& qty, int line = 0) {
        choose_document(document);
        if (line > 0) choose(box("document_line"), box("document_line")->itemText(line));
        type(edit("qty"), qty);
    }
    void add() { click("add_return"); }
    // A press in the Actions cell of the row, x pixels from the cell's left edge.
    void press_actions(int row, int x) {
        const QRect cell = table()->visualRect(table()->model()->index(row, 0));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + x, cell.center().y()));
        QApplication::processEvents();
    }
    // The middle of the icon with that index in the Actions cell, where the list pieces draw it.
    static int icon_x(int index) {
        const ui::ActionIcons icons({"pencil.png", "trash.png"});
        int first = -1, last = -1;
        for (int x = 0; x < ui::ACTIONS_COLUMN_WIDTH; ++x)
            if (ui::action_icon_hit(icons.count(), ui::ACTIONS_COLUMN_WIDTH, x) == index) {
                if (first < 0) first = x;
                last = x;
            }
        return (first + last) / 2;
    }
    const int PENCIL_X = icon_x(0);
    const int TRASH_X = icon_x(1);

    Id biz = 0;
};

}  // namespace test_support
