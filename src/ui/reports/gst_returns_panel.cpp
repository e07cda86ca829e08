// The GST returns card (see gst_returns_panel.h).
#include "ui/reports/gst_returns_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "ui/common/kit.h"
#include "ui/reports/report_parts.h"
#include "ui/sales/invoice_view.h"
#include "utils/format.h"
#include "utils/gstr_data.h"

namespace ui {

namespace gs = utils::gstr;

namespace {

// Turns the scope given to set_scope into the GSTR-1 file and the GSTR-3B summary, reading the
// records afresh for each run. filing_period guards both: without a business, or with dates that
// do not form a filing period, the run stops with a message before a record is read. A GSTR-3B run
// keeps its report in gstr3b_, and the spreadsheet and PDF exports write that stored report
// instead of computing again. set_scope drops the report, so it also hides the summary and
// disables its two export buttons. Both returns replace the same list of findings, whose order
// matches the table rows so that a row leads back to its invoice.
const std::vector<TableColumn>& outward_columns() {
    static const std::vector<TableColumn> c = {{"Nature of supplies", 260, Qt::AlignLeft | Qt::AlignVCenter},
                                               {"Taxable value", 130, Qt::AlignRight | Qt::AlignVCenter},
                                               {"IGST", 110, Qt::AlignRight | Qt::AlignVCenter},
                                               {"CGST", 110, Qt::AlignRight | Qt::AlignVCenter},
                                               {"SGST", 110, Qt::AlignRight | Qt::AlignVCenter},
                                               {"Cess", 80, Qt::AlignRight | Qt::AlignVCenter}};
    return c;
}

// Has no taxable value column; its first column is 390 wide, which is the 260 and 130 of the first
// two outward columns together. Both sets therefore add up to 800 and the tax columns of the two
// tables line up one above the other.
const std::vector<TableColumn>& itc_columns() {
    static const std::vector<TableColumn> c = {{"Details", 390, Qt::AlignLeft | Qt::AlignVCenter},
                                               {"IGST", 110, Qt::AlignRight | Qt::AlignVCenter},
                                               {"CGST", 110, Qt::AlignRight | Qt::AlignVCenter},
                                               {"SGST", 110, Qt::AlignRight | Qt::AlignVCenter},
                                               {"Cess", 80, Qt::AlignRight | Qt::AlignVCenter}};
    return c;
}

// show_findings relies on this order: the document comes first, and the problem in column 1 also
// gets a tooltip.
const std::vector<TableColumn>& finding_columns() {
    static const std::vector<TableColumn> c = {{"Document", 260, Qt::AlignLeft | Qt::AlignVCenter}, {"Problem", 520, Qt::AlignLeft | Qt::AlignVCenter}};
    return c;
}

// Makes the row count follow t, while the height stays as fixed_rows_table set it. Rows beyond the
// number given there would fall outside the table, which has no scroll bar to reach them.
void fill(QTableWidget* table, const std::vector<TableColumn>& columns, const gs::TextTable& t) {
    table->setRowCount(static_cast<int>(t.rows.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList texts;
        for (const std::string& cell : t.rows[static_cast<std::size_t>(r)]) texts << q(cell);
        set_row_texts(table, r, columns, texts);
    }
}

// A table of a fixed number of rows: exactly as tall as they are, its first column taking
// the spare width so the amounts stay beside their labels.
void fixed_rows_table(QTableWidget* table, const std::vector<TableColumn>& columns, int rows) {
    kivo_table_style(table);
    setup_list_table(table, columns, rows);
    // A last section that still stretched would be widened along with the first, and Cess would
    // grow past its 80 pixels.
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read after setup_list_table has been given the row count, because the fixed height is taken
    // from the minimum height in force at this moment.
    table->setFixedHeight(table->minimumHeight());
}

// The parent owns the button and the row only places it. The button comes back unconnected, so the
// caller has to connect its click.
QPushButton* button(QWidget* parent, QHBoxLayout* row, const QString& text, const char* name, const char* style) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    set_style_class(b, QString::fromLatin1(style));
    row->addWidget(b);
    return b;
}

// Writes the whole file or, on failure, leaves what was there and throws.
void write_text_file(const std::string& path, const QByteArray& text) {
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit,
    // which is what keeps an earlier file whole.
    QSaveFile file(q(path));
    // The steps run left to right and stop at the first that fails. A short write counts as a
    // failure too, and leaving without a commit discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error("Could not write " + path + ". " + file.errorString().toStdString());
}

}  // namespace

// Builds the card from top to bottom: hint, return buttons, status line, GSTR-3B box and findings
// table.
GstReturnsPanel::GstReturnsPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("gst_returns"));
    set_style_class(this, QStringLiteral("Dorvex.Card"));
    // The layout has to exist before report_card_title runs, since that adds the title to the
    // card's layout.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(20, 20, 20, 20);
    box->setSpacing(8);
    report_card_title(this, QStringLiteral("GST Returns (GSTR-1 and GSTR-3B)"));
    auto* hint = card_label(this, "returns_hint", 9, false);
    hint->setText(QStringLiteral("For the business and dates of the last refresh: one month, or one quarter for "
                                 "quarterly filers. Paid and unpaid (draft) invoices count; cancelled ones only "
                                 "among the documents issued."));
    hint->setWordWrap(true);
    set_style_class(hint, QStringLiteral("secondary"));
    box->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* json = button(this, buttons, QStringLiteral("Export GSTR-1 JSON"), "export_gstr1", "primary");
    auto* summary = button(this, buttons, QStringLiteral("GSTR-3B summary"), "show_gstr3b", "info");
    // Held as members because set_scope disables these two and fill_gstr3b enables them. The other
    // two need no such state: a click without a usable scope is answered by filing_period.
    excel_button_ = button(this, buttons, QStringLiteral("GSTR-3B Excel"), "export_gstr3b_excel", "secondary");
    pdf_button_ = button(this, buttons, QStringLiteral("GSTR-3B PDF"), "export_gstr3b_pdf", "secondary");
    buttons->addStretch(1);
    box->addLayout(buttons);
    connect(json, &QPushButton::clicked, this, [this] { export_gstr1(); });
    connect(summary, &QPushButton::clicked, this, [this] { show_gstr3b(); });
    connect(excel_button_, &QPushButton::clicked, this, [this] { export_gstr3b_excel(); });
    connect(pdf_button_, &QPushButton::clicked, this, [this] { export_gstr3b_pdf(); });

    status_ = card_label(this, "returns_status", 10, false);
    status_->setWordWrap(true);
    box->addWidget(status_);

    // One frame around the captions, both tables and the reconciliation text, so that a single
    // hide or show covers the whole summary.
    gstr3b_box_ = new QFrame(this);
    gstr3b_box_->setObjectName(QStringLiteral("gstr3b_box"));
    auto* b3 = new QVBoxLayout(gstr3b_box_);
    b3->setContentsMargins(0, 4, 0, 4);
    auto* title = card_label(gstr3b_box_, "gstr3b_title", 11, true);
    title->setText(QStringLiteral("GSTR-3B Summary"));
    b3->addWidget(title);
    auto* outward_caption = card_label(gstr3b_box_, "gstr3b_outward_caption", 10, true);
    outward_caption->setText(QStringLiteral("3.1 Details of outward supplies"));
    b3->addWidget(outward_caption);
    outward_table_ = new QTableWidget(gstr3b_box_);
    outward_table_->setObjectName(QStringLiteral("gstr3b_outward"));
    fixed_rows_table(outward_table_, outward_columns(), 2);
    b3->addWidget(outward_table_);
    auto* itc_caption = card_label(gstr3b_box_, "gstr3b_itc_caption", 10, true);
    itc_caption->setText(QStringLiteral("4 Eligible ITC"));
    b3->addWidget(itc_caption);
    itc_table_ = new QTableWidget(gstr3b_box_);
    itc_table_->setObjectName(QStringLiteral("gstr3b_itc"));
    fixed_rows_table(itc_table_, itc_columns(), 3);
    b3->addWidget(itc_table_);
    reconciliation_ = card_label(gstr3b_box_, "gstr3b_reconciliation", 9, false);
    b3->addWidget(reconciliation_);
    box->addWidget(gstr3b_box_);

    auto* checks = card_label(this, "findings_title", 11, true);
    checks->setText(QStringLiteral("Checks before filing"));
    box->addWidget(checks);
    findings_table_ = new QTableWidget(this);
    findings_table_->setObjectName(QStringLiteral("return_findings"));
    kivo_table_style(findings_table_);
    setup_list_table(findings_table_, finding_columns(), 5, {0, 1});
    findings_notice_ = new EmptyStateNotice(findings_table_, QStringLiteral("Nothing checked yet."));
    // The column is ignored, so a double click anywhere in the row opens its invoice.
    connect(findings_table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { open_finding(row); });
    box->addWidget(findings_table_);

    // Puts the card in its empty state through the same path as a later change of scope. It comes
    // last because set_scope touches the status line, the box, the export buttons and the findings
    // table, which must all exist by then.
    set_scope(std::nullopt, {}, {});
}

void GstReturnsPanel::set_scope(std::optional<std::int64_t> business_id, const QString& from, const QString& to) {
    // An id of zero or less is stored as no business, so later code only has to test whether
    // business_id_ is set.
    business_id_ = business_id && *business_id > 0 ? business_id : std::nullopt;
    from_ = from;
    to_ = to;
    // The report and findings belong to the earlier scope. With the report gone, the GSTR-3B
    // exports return at once even when called directly and not through their disabled buttons.
    gstr3b_.reset();
    findings_.clear();
    gstr3b_box_->hide();
    excel_button_->setEnabled(false);
    pdf_button_->setEnabled(false);
    status_->clear();
    findings_table_->setRowCount(0);
    // show_findings changes this text to "No problems found.", which would be untrue for a scope
    // that has not been checked yet.
    findings_notice_->label()->setText(QStringLiteral("Nothing checked yet."));
    findings_notice_->update_for(0);
}

// Returns the period only when a return can be built for it. An empty result means the user has
// already been told why, so callers just return. By the rule in the message, 1 April to 30 April
// fits, while 5 April to 30 April does not.
std::optional<gs::Period> GstReturnsPanel::filing_period(const QString& title) {
    if (!business_id_) {
        show_error(title, QStringLiteral("Choose a business first."), this);
        return std::nullopt;
    }
    const gs::Period period{s(from_), s(to_)};
    if (!gs::is_filing_period(period)) {
        show_error(title,
                   QStringLiteral("A return covers one month or one quarter. Set From to its first day and To to "
                                  "its last, then press Refresh."),
                   this);
        return std::nullopt;
    }
    return period;
}

// Loads the full return data but hands on only the sales side, which is all GSTR-1 uses.
// show_gstr3b needs the purchases as well and therefore loads the data itself.
std::optional<gs::Input> GstReturnsPanel::read_sales(const QString& title) {
    const auto period = filing_period(title);
    if (!period) return std::nullopt;
    try {
        gs::ReturnData data = gs::load_return_data(*business_id_, *period);
        // data is local and about to go, so its sales are moved out and not copied.
        return std::move(data.sales);
    } catch (const std::exception& e) {
        show_error(title, QString::fromUtf8(e.what()), this);
        return std::nullopt;
    }
}

void GstReturnsPanel::show_findings(const std::vector<gs::Finding>& findings) {
    // Kept in the same order as the rows below, because open_finding uses the row number as an
    // index into this list.
    findings_ = findings;
    findings_table_->setRowCount(static_cast<int>(findings.size()));
    for (int r = 0; r < findings_table_->rowCount(); ++r) {
        const gs::Finding& f = findings[static_cast<std::size_t>(r)];
        set_row_texts(findings_table_, r, finding_columns(), {q(f.document), q(f.problem)});
        // The item exists only once set_row_texts has filled the row, so the tooltip comes second.
        // It carries the full problem text in case the column cuts it short.
        findings_table_->item(r, 1)->setToolTip(plain_tooltip(q(f.problem)));
    }
    // From here on an empty table means that a check has run and found nothing.
    findings_notice_->label()->setText(QStringLiteral("No problems found."));
    findings_notice_->update_for(findings_table_->rowCount());
}

void GstReturnsPanel::open_finding(int row) {
    // The method is public, so the row may come from a caller and not from the table; one outside
    // the list is ignored.
    if (row < 0 || row >= static_cast<int>(findings_.size())) return;
    const std::int64_t id = findings_[static_cast<std::size_t>(row)].invoice_id;
    // Findings that concern no single invoice carry an id of zero or less.
    if (id <= 0) return;
    auto* view = new InvoiceView(this, id);
    view->show();
    view->raise();
    view->activateWindow();
}

// Runs in the order read, check, ask, build, save. Each step can end the run, and the status line
// changes only after a file has been written.
void GstReturnsPanel::export_gstr1() {
    const QString title = QStringLiteral("GSTR-1");
    const auto sales = read_sales(title);
    if (!sales) return;
    const auto findings = gs::check_gstr1(*sales);
    // Filled before the question is asked, since the question points the user to this list.
    show_findings(findings);
    if (!findings.empty() &&
        !ask_yes_no(title,
                    QString::number(findings.size()) +
                        QStringLiteral(" problem(s) listed under \"Checks before filing\" would make the portal "
                                       "refuse the file. Save it anyway?"),
                    this))
        return;
    const gs::Result result = gs::build_gstr1(*sales);
    // Read back from the built JSON, so the file name and the status line carry the same period as
    // the file itself.
    const QString fp = result.json.object().value(QStringLiteral("fp")).toString();
    // Turned into bytes before the dialog opens, so the callback has nothing left to do but write
    // them.
    const QByteArray text = result.json.toJson(QJsonDocument::Compact);
    const QString path = export_report_file(this, ReportFile::Json, QStringLiteral("Save GSTR-1 JSON"),
                                            QStringLiteral("GSTR1_%1_%2").arg(q(sales->gstin), fp),
                                            [&](const std::string& file) { write_text_file(file, text); });
    // Empty both when the user cancels and when writing failed; export_report_file has already
    // reported a failure.
    if (path.isEmpty()) return;
    // Credit notes are taken off the outward figures in paise, before the change to rupees.
    // Outward supplies of 10000000 paise with credit notes of 500000 leave 9500000, shown as Rs.
    // 95000 with its decimals.
    const gs::Totals& t = result.totals;
    status_->setText(QStringLiteral("GSTR-1 %1 saved. Invoices %2, cancelled %3, credit notes %4; taxable value "
                                    "Rs. %5, tax Rs. %6.")
                         .arg(fp)
                         .arg(t.invoices)
                         .arg(t.cancelled)
                         .arg(sales->credit_notes.size())
                         .arg(q(utils::format_amount(gs::from_paise(t.outward.taxable - t.credit_notes.taxable))))
                         .arg(q(utils::format_amount(gs::from_paise(t.outward.tax() - t.credit_notes.tax())))));
}

// Uses the same sales checks as the GSTR-1 export but asks nothing: findings are listed and the
// summary is shown regardless.
void GstReturnsPanel::show_gstr3b() {
    const QString title = QStringLiteral("GSTR-3B");
    const auto period = filing_period(title);
    if (!period) return;
    gs::ReturnData data;
    try {
        data = gs::load_return_data(*business_id_, *period);
    } catch (const std::exception& e) {
        show_error(title, QString::fromUtf8(e.what()), this);
        return;
    }
    show_findings(gs::check_gstr1(data.sales));
    // Completed as a local value and then moved, so gstr3b_ never holds a report with only some of
    // its fields set.
    gs::Gstr3bReport report;
    report.business_name = data.business_name;
    report.gstin = data.sales.gstin;
    report.period = *period;
    report.figures = gs::compute_gstr3b(data.sales, data.purchases, data.purchase_returns);
    gstr3b_ = std::move(report);
    fill_gstr3b();
}

// Needs gstr3b_ to be set, as it reads the report without testing for one. The exports are enabled
// at the end, when the summary they write is on view.
void GstReturnsPanel::fill_gstr3b() {
    fill(outward_table_, outward_columns(), gs::outward_table(gstr3b_->figures));
    fill(itc_table_, itc_columns(), gs::itc_table(gstr3b_->figures));
    QStringList lines;
    for (const std::string& l : gs::outward_reconciliation(gstr3b_->figures)) lines << q(l);
    // The reconciliation is one label with a line break between its sentences.
    reconciliation_->setText(lines.join('\n'));
    status_->setText(QStringLiteral("GSTR-3B for %1 to %2.").arg(q(gstr3b_->period.start), q(gstr3b_->period.end)));
    gstr3b_box_->show();
    excel_button_->setEnabled(true);
    pdf_button_->setEnabled(true);
}

// The month and year are cut from the YYYY-MM-DD end date: 2024-06-30 gives 06 and then 2024, so
// the name ends in 062024. A quarter is thus named after its last month. Needs a shown summary.
QString GstReturnsPanel::gstr3b_file_name() const {
    const std::string& end = gstr3b_->period.end;
    return QStringLiteral("GSTR3B_%1_%2%3").arg(q(gstr3b_->gstin), q(end.substr(5, 2)), q(end.substr(0, 4)));
}

void GstReturnsPanel::export_gstr3b_excel() {
    if (!gstr3b_) return;
    // A copy, so the report being written stays the same even if the scope changes while the save
    // dialog is open. The callback refers to this local, which is fine because export_report_file
    // calls it before returning.
    const gs::Gstr3bReport report = *gstr3b_;
    export_report_file(this, ReportFile::Excel, QStringLiteral("Save GSTR-3B"), gstr3b_file_name(),
                       [&](const std::string& path) { gs::write_gstr3b_xlsx(report, path); });
}

void GstReturnsPanel::export_gstr3b_pdf() {
    if (!gstr3b_) return;
    // Copied for the same reason as in the spreadsheet export.
    const gs::Gstr3bReport report = *gstr3b_;
    export_report_file(this, ReportFile::Pdf, QStringLiteral("Save GSTR-3B PDF"), gstr3b_file_name(),
                       [&](const std::string& path) { gs::write_gstr3b_pdf(report, path); });
}

}  // namespace ui
