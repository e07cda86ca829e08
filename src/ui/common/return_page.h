// The page both returns pages are built on: goods returned against a document (a sales
// invoice or a purchase bill), one product per entry, and the list of entries.
//
// The top bar filters the list (search, period, business) and shows the total returned; the
// entry card runs the cascade business -> party -> document -> document line -> product and
// saves a new entry or the one being edited; the list edits (any click in the Actions cell
// but the trash) or deletes (the trash) an entry. While an entry is edited its business,
// party, document, line and product stay as stored and are shown but cannot be changed.
//
// SalesReturn and PurchaseReturn supply the texts and the store calls where they differ
// (ReturnPage::Texts and ReturnPage::Store).
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/returns.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class BusinessPicker;
class EmptyStateNotice;
class PaymentPickers;
class PeriodFilter;

class ReturnPage : public QFrame {
    Q_OBJECT
public:
    // The entry being edited; none while a new one is entered.
    std::optional<std::int64_t> editing_id() const;
    // The most that may be returned on the chosen line (the edited entry's own quantity
    // included); none until a line is chosen.
    std::optional<double> max_quantity() const { return max_; }
    // The return id shown in each row of the list, top to bottom.
    const std::vector<std::int64_t>& listed_ids() const { return listed_; }
    // Edits or deletes the entry shown in that row, as the Actions cell does.
    void edit_row(int row);
    void delete_row(int row);

    // What the two pages say differently.
    struct Texts {
        QString object_name;  // the class name
        QString title, subtitle;
        QString party_label, party_type;  // "Customer", "CUSTOMER"
        QString document_label, line_label;
        QString empty_text;
        QString missing_party_text;
        QString missing_document_title, missing_document_text;
        QString not_allowed_text;
        QString qty_too_high_text;
        QString header_error_text;
        // Empty: no check that the maximum is above 0.
        QString no_stock_text;
        // The document and its status are checked before the product (purchases), or after (sales).
        bool document_before_product = false;
        // The list keeps a horizontal scroll bar beneath it.
        bool scroll_bar_always = false;
        // The column of a product row whose price the rate field takes without a document.
        std::size_t product_price_col = 0;
    };
    // A document that may be returned against.
    struct Document {
        std::int64_t id = 0;
        QString party;
        QString date;
    };
    // One returnable line of the chosen document.
    struct Line {
        std::int64_t product_id = 0;
        QString product_name;
        double quantity = 0;
        double price = 0;
        double tax_rate = 0;
    };
    // A product of the product drop-down: from the business's list, or from the chosen
    // document's lines (with the line's price and rate).
    struct Product {
        std::int64_t id = 0;
        double price = 0;
        double tax_rate = 0;
    };
    using Refusal = std::pair<QString, QString>;  // title, text

    // The store calls and refusal texts where the two kinds differ. A document argument is
    // the chosen one (none while no document is chosen).
    struct Store {
        std::function<std::vector<Document>(std::int64_t business_id)> documents;
        std::function<std::vector<Line>(std::int64_t document_id)> lines;
        std::function<std::optional<std::string>(std::int64_t document_id)> status;
        // The most that may be returned on the line, before an edited entry's own quantity.
        std::function<double(std::int64_t document_id, const Line& line)> line_maximum;
        // The stock label's quantity for the line chosen (given its maximum) and for a product.
        std::function<double(const Line& line, double maximum)> line_stock;
        std::function<double(std::optional<std::int64_t> document_id, const Product& product)> product_stock;
        std::function<db::Rows()> entries;
        std::function<db::ReturnDetail(std::int64_t return_id)> entry;
        std::function<db::ReturnSaveResult(const db::ReturnEntry& entry)> save;
        std::function<db::ReturnSaveOutcome(std::int64_t return_id)> remove;
        // The message of a refused save (new or edited) or delete.
        std::function<Refusal(db::ReturnSaveOutcome outcome)> save_refusal;
        std::function<Refusal(db::ReturnSaveOutcome outcome)> delete_refusal;
    };

protected:
    // Builds the cards and loads everything.
    ReturnPage(QWidget* parent, Texts texts, Store store);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Editing {
        std::int64_t return_id = 0;
        std::int64_t line_id = 0;
        double former_quantity = 0;
    };

    void start();
    void build_top_bar(QWidget* body);
    void build_entry_card(QWidget* body);
    void build_list_card(QWidget* body);
    void connect_signals();

    // The cascade.
    void choose_business();
    void load_business_products();
    void load_party_names();
    void filter_documents(const QString& text);
    void choose_document();
    void choose_line(int index);
    void choose_product(const QString& name);
    void show_product(const QString& name);
    void set_cascade_locked(bool locked);

    // Entries.
    void save();
    bool validate(double& quantity, double& rate);
    void begin_edit(std::int64_t return_id);
    void end_edit();
    void delete_entry(std::int64_t return_id);
    void refresh_choice();

    // The list.
    void load_list();
    void mark_headings(bool filtered);

    Texts texts_;
    Store store_;
    std::vector<std::pair<QString, Product>> products_;  // in drop-down order
    std::vector<std::pair<QString, Document>> documents_;
    std::vector<Line> lines_;
    std::optional<std::int64_t> document_id_;
    std::optional<double> max_;
    std::optional<Editing> editing_;
    QStringList party_names_;
    bool party_names_loaded_ = false;
    std::vector<std::int64_t> listed_;
    QString initial_from_, initial_to_;

    // Top bar.
    QLineEdit* search_ = nullptr;
    PeriodFilter* period_ = nullptr;
    QLabel* total_ = nullptr;
    QComboBox* business_filter_ = nullptr;
    // Entry card.
    BusinessPicker* business_ = nullptr;
    QComboBox* party_ = nullptr;
    QDateEdit* return_date_ = nullptr;
    QComboBox* document_ = nullptr;
    QComboBox* line_ = nullptr;
    QComboBox* return_type_ = nullptr;
    PaymentPickers* payment_ = nullptr;
    QComboBox* product_ = nullptr;
    QLineEdit* qty_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QLabel* tax_ = nullptr;
    double tax_rate_ = 0;  // the rate the tax label shows, saved with the entry
    QLineEdit* reason_ = nullptr;
    QLabel* stock_ = nullptr;
    QLabel* max_label_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* cancel_edit_ = nullptr;
    // List card.
    QTableWidget* table_ = nullptr;
    EmptyStateNotice* empty_ = nullptr;
    QStringList headings_;
};

}  // namespace ui
