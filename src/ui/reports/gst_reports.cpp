// GST reports page: business, From, To and Scope filters, the summary lines, the
// purchase-wise table, and the exports of the last refresh.
#include "ui/reports/gst_reports.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <vector>

#include "ui/common/kit.h"
#include "ui/reports/gst_returns_panel.h"
#include "ui/reports/report_parts.h"

namespace ui {

namespace {

// Lays out the GST page and keeps its figures and exports in agreement. refresh() turns the
// filters into one query, and show_report() fills the summary lines, the table and the returns
// panel from the single result, then keeps a copy. Both exports write that copy, so a file matches
// the figures on screen even if the filters were changed since. Choosing a business refreshes at
// once; new dates or another scope wait for the refresh button.
constexpr int VISIBLE_ROWS = 10;

// The order must match the cells from utils::gst_purchase_cells, since each row's texts are placed
// by position.
const std::vector<TableColumn> COLUMNS = {
    {"ID", 80, Qt::AlignCenter},       {"Vendor", 220, Qt::AlignLeft | Qt::AlignVCenter},
    {"Date", 120, Qt::AlignCenter},    {"Amount", 120, Qt::AlignRight | Qt::AlignVCenter},
    {"CGST", 100, Qt::AlignRight | Qt::AlignVCenter}, {"SGST", 100, Qt::AlignRight | Qt::AlignVCenter},
    {"IGST", 100, Qt::AlignRight | Qt::AlignVCenter}, {"GST Total", 120, Qt::AlignRight | Qt::AlignVCenter},
};
// Indexes both COLUMNS and the texts of a row, so it has to move along with the Vendor entry.
constexpr int VENDOR_COLUMN = 1;

}  // namespace

GstReports::GstReports(QWidget* parent) : QFrame(parent) {
    setObjectName("GstReports");
    const ReportFrame frame = report_page(this, "GST Reports", "Summary and purchase-wise GST (Intra/Inter toggle)");
    QFrame* body = frame.body;
    QWidget* fields = frame.fields;
    QGridLayout* grid = frame.grid;
    business_ = new BusinessPicker(fields);
    // Read once for both fields, so From and To cannot fall on different sides of midnight. On the
    // 17th the page opens with the 1st to the 17th of the month.
    const QDate now = today();
    from_ = new DateField(fields, QDate(now.year(), now.month(), 1));
    from_->setObjectName("from");
    to_ = new DateField(fields, now);
    to_->setObjectName("to");
    scope_ = combo(fields, "scope", false);
    // Items are added in the order of gst_scopes(), because refresh() uses the chosen index to
    // look up the scope in that same list.
    for (const auto& scope : utils::gst_scopes()) scope_->addItem(QString::fromUtf8(scope.label));
    kivo_field(fields, "Business", business_->box(), 0, 0);
    kivo_field(fields, "From", from_, 0, 2);
    kivo_field(fields, "To", to_, 1, 0);
    kivo_field(fields, "Scope", scope_, 1, 2);
    const ReportButtons buttons = report_buttons(fields);
    grid->addLayout(buttons.row, 1, 4);

    QFrame* summary = kivo_card(body);
    report_card_title(summary, "GST Summary");
    output_ = card_label(summary, "output_gst", 11, false);
    input_ = card_label(summary, "input_gst", 11, false);
    net_ = card_label(summary, "net_gst", 11, true);
    for (QLabel* line : {output_, input_, net_}) {
        line->setContentsMargins(0, 6, 0, 0);
        summary->layout()->addWidget(line);
    }

    QFrame* list = kivo_card(body);
    report_card_title(list, "Purchase-wise GST");
    table_ = new QTableWidget(0, static_cast<int>(COLUMNS.size()), list);
    table_->setObjectName("purchase_gst");
    kivo_table_style(table_);
    setup_list_table(table_, COLUMNS, VISIBLE_ROWS, {VENDOR_COLUMN});
    table_->setTextElideMode(Qt::ElideRight);
    static_cast<QVBoxLayout*>(list->layout())->addSpacing(8);
    list->layout()->addWidget(table_);
    empty_ = new EmptyStateNotice(table_, "No GST rows found.");
    returns_ = new GstReturnsPanel(body);
    pack(body, returns_, QMargins(20, 0, 20, 16));
    if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) box->addStretch(1);

    // activated fires only when the user picks an entry, so filling the box from code does not
    // start a refresh.
    connect(business_->box(), &QComboBox::activated, this, [this] { refresh(); });
    connect(buttons.refresh, &QPushButton::clicked, this, &GstReports::refresh);
    connect(buttons.excel, &QPushButton::clicked, this, &GstReports::export_excel);
    connect(buttons.pdf, &QPushButton::clicked, this, &GstReports::export_pdf);

    // The picker is loaded first because refresh() reads the chosen business from it.
    business_->load();
    refresh();
}

void GstReports::refresh() {
    const QString from = from_->text().trimmed();
    const QString to = to_->text().trimmed();
    // Leaves before anything is changed: the previous figures stay on screen, and the exports
    // still write that earlier report.
    if (!db::is_valid_date(s(from)) || !db::is_valid_date(s(to))) {
        show_warning("Invalid Date", "Enter the From and To dates as YYYY-MM-DD.", this);
        return;
    }
    const auto& scopes = utils::gst_scopes();
    const int i = scope_->currentIndex();
    // currentIndex() is -1 when nothing is selected; the first scope is used then, which needs
    // gst_scopes() to hold at least one entry.
    const utils::GstScope scope =
        (i >= 0 && i < static_cast<int>(scopes.size()) ? scopes[static_cast<std::size_t>(i)] : scopes.front()).scope;
    show_report(utils::compute_gst_report({business_->business_id(), s(business_->business_name()), s(from), s(to), scope}));
}

void GstReports::show_report(const utils::GstReport& r) {
    output_->setText(q(utils::gst_output_line(r)));
    input_->setText(q(utils::gst_input_line(r)));
    net_->setText(q(utils::gst_net_line(r)));
    // Rows left over from a longer earlier report are removed here, and the loop below overwrites
    // the others.
    table_->setRowCount(static_cast<int>(r.purchases.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        QStringList texts;
        for (const auto& c : utils::gst_purchase_cells(r.purchases[static_cast<std::size_t>(row)])) texts << q(c);
        set_row_texts(table_, row, COLUMNS, texts);
        // Long names are cut with an ellipsis in the cell, so the tooltip carries the text. item()
        // returns null for a cell without an item, hence the check.
        if (auto* vendor = table_->item(row, VENDOR_COLUMN)) vendor->setToolTip(plain_tooltip(texts[VENDOR_COLUMN]));
    }
    empty_->update_for(table_->rowCount());
    // Business and dates come from the report's own query, not from the fields, so the panel
    // covers the same period as the figures above it.
    returns_->set_scope(r.query.business_id, q(r.query.from), q(r.query.to));
    shown_ = r;
}

void GstReports::export_excel() {
    // shown_ is empty until a first refresh has succeeded; before that there is nothing to export.
    if (!shown_) return;
    // With a copy, file name and contents come from one report even if shown_ is replaced during
    // the export. The lambda refers to this local, so it must run before the method returns.
    const utils::GstReport r = *shown_;
    export_report_file(this, ReportFile::Excel, QString::fromUtf8("Save GST रिपोर्ट"),
                       "GST_Report_" + q(r.query.from) + "_" + q(r.query.to),
                       [&](const std::string& path) { utils::write_gst_report_xlsx(r, path); });
}

void GstReports::export_pdf() {
    if (!shown_) return;
    const utils::GstReport r = *shown_;
    // Uses the same file name stem as the Excel export, built from the report's dates rather than
    // those now in the fields.
    export_report_file(this, ReportFile::Pdf, "Save GST PDF", "GST_Report_" + q(r.query.from) + "_" + q(r.query.to),
                       [&](const std::string& path) { utils::write_gst_report_pdf(r, path); });
}

}  // namespace ui
