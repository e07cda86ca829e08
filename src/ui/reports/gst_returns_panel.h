// The GST returns card of the GST reports page: the GSTR-1 file for the GST portal's offline
// tool, the GSTR-3B summary (shown, and exported as a spreadsheet and an A4 PDF), and the
// checks that list, per invoice, what the portal would refuse, each row opening its invoice.
//
// It covers the business and dates of the page's last refresh, never the pickers' current
// texts, so a return is always labelled with what it was built from. The page packs it as
// one of its cards.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "utils/gstr1.h"
#include "utils/gstr3b_report.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {

class EmptyStateNotice;

class GstReturnsPanel : public QFrame {
    Q_OBJECT
public:
    explicit GstReturnsPanel(QWidget* parent);

    // The business (none: nothing to file) and dates (YYYY-MM-DD) the returns are built for.
    // Clears what was shown for an earlier choice.
    void set_scope(std::optional<std::int64_t> business_id, const QString& from, const QString& to);

    // "Export GSTR-1 JSON": checks the records, lists what the portal would refuse (asking
    // whether to save anyway), then asks for a file and writes the JSON.
    void export_gstr1();
    // "GSTR-3B summary": computes and shows tables 3.1 and 4, with the checks.
    void show_gstr3b();
    // The shown summary as a spreadsheet or an A4 PDF; they write what is shown.
    void export_gstr3b_excel();
    void export_gstr3b_pdf();

    const std::optional<utils::gstr::Gstr3bReport>& gstr3b() const { return gstr3b_; }
    const std::vector<utils::gstr::Finding>& findings() const { return findings_; }
    QTableWidget* findings_table() const { return findings_table_; }
    // Opens the invoice view of a finding's invoice (a double click on its row does the same);
    // rows without an invoice open nothing.
    void open_finding(int row);

private:
    // The records of the scope, or none after telling the user why not.
    std::optional<utils::gstr::Input> read_sales(const QString& title);
    std::optional<utils::gstr::Period> filing_period(const QString& title);
    void show_findings(const std::vector<utils::gstr::Finding>& findings);
    void fill_gstr3b();
    // "GSTR3B_<GSTIN>_<MMYYYY>" of the shown summary.
    QString gstr3b_file_name() const;

    std::optional<std::int64_t> business_id_;
    QString from_, to_;
    std::optional<utils::gstr::Gstr3bReport> gstr3b_;
    std::vector<utils::gstr::Finding> findings_;

    QLabel* status_ = nullptr;
    QFrame* gstr3b_box_ = nullptr;
    QTableWidget* outward_table_ = nullptr;
    QTableWidget* itc_table_ = nullptr;
    QLabel* reconciliation_ = nullptr;
    QPushButton* excel_button_ = nullptr;
    QPushButton* pdf_button_ = nullptr;
    QTableWidget* findings_table_ = nullptr;
    EmptyStateNotice* findings_notice_ = nullptr;
};

}  // namespace ui
