// The GST reports page: for one business and a date range, output GST on paid sales, input
// GST on paid purchases and the net payable, each split by the chosen scope, and the
// purchase-wise GST table, with their spreadsheet and PDF exports, and under them the GST
// returns card (GSTR-1 and GSTR-3B). The exports and the returns take the business, dates,
// scope and figures of the last refresh.
#pragma once

#include <QFrame>
#include <optional>

#include "utils/gst_report.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace ui {

class BusinessPicker;
class DateField;
class EmptyStateNotice;
class GstReturnsPanel;

class GstReports : public QFrame {
    Q_OBJECT
public:
    explicit GstReports(QWidget* parent = nullptr);

    // Reads the figures for the chosen business, dates and scope as they stand.
    void refresh();
    void export_excel();
    void export_pdf();

    // The report on show and what it was computed for; none before the first refresh.
    const std::optional<utils::GstReport>& shown() const { return shown_; }

private:
    void show_report(const utils::GstReport& r);

    BusinessPicker* business_ = nullptr;
    DateField* from_ = nullptr;
    DateField* to_ = nullptr;
    QComboBox* scope_ = nullptr;
    QLabel* output_ = nullptr;
    QLabel* input_ = nullptr;
    QLabel* net_ = nullptr;
    QTableWidget* table_ = nullptr;
    EmptyStateNotice* empty_ = nullptr;
    GstReturnsPanel* returns_ = nullptr;
    std::optional<utils::GstReport> shown_;
};

}  // namespace ui
