// Opening stock import page: the card, the import with its progress dialog and summary, and
// the sample spreadsheet.
#include "ui/purchases/opening_stock_import.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>

#include "ui/common/business_picker.h"
#include "ui/common/kit.h"
#include "utils/xlsx.h"

namespace ui {

namespace os = utils::opening_stock;

// Builds a page that turns a spreadsheet of existing stock into opening purchases for one chosen
// business, and can write a sample sheet to start from. The constructor lays out the card, loads
// the businesses and wires both buttons. An import passes through a fixed chain: business, file,
// sheet in memory, then utils::opening_stock, which reports back through callbacks that drive a
// progress dialog. The batch counter is shared by the imports of one page, so it must stay a
// member. Failures end in a message box, while a finished or stopped import also leaves its
// message on the card.
OpeningStockImport::OpeningStockImport(QWidget* parent) : QFrame(parent) {
    QFrame* body = scrolled_page(this);
    page_header(body, "Opening Stock Import", "Import existing stock from Excel and create opening purchases");

    QFrame* card = kivo_card(body);
    auto* fields = new QWidget(card);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    card->layout()->addWidget(fields);

    business_ = new BusinessPicker(fields);
    purchase_date_ = make_date_edit(fields);
    purchase_date_->setObjectName("purchase_date");
    vendor_ = line_edit(fields, "default_vendor");
    vendor_->setText(os::DEFAULT_VENDOR);
    kivo_field(fields, "Business", business_->box(), 0, 0);
    kivo_field(fields, "Purchase Date", purchase_date_, 1, 0);
    kivo_field(fields, "Default Vendor", vendor_, 2, 0);

    auto* bottom = new QWidget(card);
    auto* bh = new QHBoxLayout(bottom);
    bh->setContentsMargins(0, 8, 0, 0);
    auto* hint = new QLabel(
        "Excel columns supported: Name, Quantity, Purchase Price, Sell Price, Expiry, Batch No, Vendor, GST, Unit, "
        "Type, Barcode, Has Expiry, Date.",
        bottom);
    hint->setObjectName("columns_hint");
    hint->setFont(ui_font(9));
    hint->setWordWrap(true);
    set_style_class(hint, "secondary");
    bh->addWidget(hint, 1);
    import_button_ = button(bottom, "Import Excel", "import_excel");
    sample_button_ = button(bottom, "Download Sample", "download_sample", "secondary");
    bh->addWidget(import_button_);
    bh->addWidget(sample_button_);
    card->layout()->addWidget(bottom);

    summary_ = new QLabel(card);
    summary_->setObjectName("summary");
    summary_->setFont(ui_font(9, true));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    card->layout()->addWidget(summary_);
    static_cast<QVBoxLayout*>(body->layout())->addStretch(1);

    business_->load();
    connect(import_button_, &QPushButton::clicked, this, &OpeningStockImport::import_excel);
    connect(sample_button_, &QPushButton::clicked, this, &OpeningStockImport::download_sample);
}

void OpeningStockImport::import_excel() {
    // Checked before the file dialog opens, so nobody picks a file for an import that cannot be
    // written to a business.
    const auto business_id = business_->business_id();
    if (!business_id) {
        show_error("Validation Error", "Please select a business before importing.", this);
        return;
    }
    const QString path = choose_open_file(this, "Select Excel File", {}, "Excel Files (*.xlsx)");
    // An empty path means the dialog was cancelled, which is no error and needs no message.
    if (path.isEmpty()) return;

    utils::xlsx::Sheet sheet;
    try {
        // The whole sheet is in memory before the progress dialog appears; the "Reading rows"
        // phase later goes through these rows and not through the file.
        sheet = utils::xlsx::read_active_sheet(s(path));
    } catch (const std::exception& e) {
        show_error("Import Failed", QString::fromUtf8(e.what()), this);
        return;
    }
    if (sheet.rows.empty()) {
        show_error("Import Failed", "Excel file is empty.", this);
        return;
    }

    // A large sheet shows its progress; the window keeps repainting while rows are read and
    // purchases written, and Cancel stops between rows or purchases.
    std::atomic<bool> stop{false};
    // The range 0 to 100 is a placeholder until the first call of step sets the real total. The
    // dialog is declared after stop, so it is destroyed first and its signal cannot write to a
    // flag that is gone.
    QProgressDialog progress("Reading rows...", "Cancel", 0, 100, this);
    progress.setWindowTitle("Importing Opening Stock");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // The value reaches its maximum at the end of the row phase already. With auto close or auto
    // reset on, the dialog would vanish there, before the purchases are written.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&progress, &QProgressDialog::canceled, this, [&stop] { stop = true; });
    auto step = [&](const QString& label, int done, int total) {
        progress.setLabelText(label);
        // A maximum of 0 would turn the bar into a busy indicator. With a total of 0 the range
        // becomes 0 to 1 and the bar stands at the start.
        progress.setMaximum(std::max(total, 1));
        progress.setValue(done);
        // The import runs on this thread, so a click on Cancel is only delivered when events are
        // processed here.
        QApplication::processEvents();
    };
    os::Progress report;
    report.rows = [&](int done, int total) { step("Reading rows...", done, total); };
    report.groups = [&](int done, int total) { step("Writing opening purchases...", done, total); };
    report.stop = &stop;

    os::Result result;
    try {
        // The page's date and vendor go in as defaults, the date as year-month-day text.
        result = os::import_sheet(*business_id, sheet,
                                  os::Defaults{s(purchase_date_->date().toString("yyyy-MM-dd")), s(vendor_->text())},
                                  batches_, report);
    } catch (const std::exception& e) {
        progress.close();
        show_error("Import Failed", QString::fromUtf8(e.what()), this);
        return;
    }
    // Closing the dialog emits canceled as well and so sets stop. From here on only result.stopped
    // tells whether the user cancelled.
    progress.close();
    // The short warning is kept for an import with nothing to tell. If rows failed or the user
    // stopped it, the full message is shown even when no data came in.
    if (result.no_data && result.failed.empty() && !result.stopped) {
        show_warning("No Data", "No valid rows found to import.", this);
        return;
    }
    const QString message = q(result.message());
    summary_->setText(message);
    show_info("Import Complete", message, this);
}

void OpeningStockImport::download_sample() {
    const QString path = choose_save_file(this, "Save Sample Excel", "opening_stock_sample.xlsx", "Excel Files (*.xlsx)");
    if (path.isEmpty()) return;
    QString target = path;
    // A name such as "stock" becomes "stock.xlsx", while "STOCK.XLSX" is kept because the
    // comparison ignores case.
    if (!target.endsWith(".xlsx", Qt::CaseInsensitive)) target += ".xlsx";
    try {
        os::write_sample(s(target));
    } catch (const std::exception& e) {
        show_error("Save Failed", QString::fromUtf8(e.what()), this);
        return;
    }
    show_info("Saved", "Sample Excel downloaded successfully.", this);
}

}  // namespace ui
