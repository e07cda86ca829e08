// The shared ledger table and its edit/delete action cell.
#include "ui/cash_bank/ledger_table.h"

#include <QHeaderView>
#include <QLabel>
#include <cmath>

#include "db/ledger.h"
#include "ui/common/kit.h"
#include "utils/format.h"

namespace ui {

namespace {

constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;

// The order must match LedgerTable::Column and the values list in set_entries(), since cells are
// addressed by those enum numbers. Account has to stay last: columns() drops it by cutting the
// array short.
const TableColumn COLUMNS[] = {
    {"Actions", ACTIONS_COLUMN_WIDTH, Qt::AlignCenter},
    {"Source", 120, LEFT},
    {"Ref", 80, Qt::AlignCenter},
    {"Business", 180, LEFT},
    {"Date", 120, Qt::AlignCenter},
    {"Debit", 120, RIGHT},
    {"Credit", 120, RIGHT},
    {"Mode", 100, Qt::AlignCenter},
    {"Account", 220, LEFT},
};

// The sign is dropped because the Debit or Credit column already tells the direction: an amount of
// -250 is formatted as 250.
QString money(double v) { return q(utils::format_amount(std::fabs(v))); }

}  // namespace

void install_edit_delete_column(QAbstractItemView* view, std::function<void(int row, int action)> on_action) {
    install_action_column(view, ActionIcons({QStringLiteral("pencil.png"), QStringLiteral("trash.png")}),
                          std::move(on_action), ActionColumnMode::EditLeftElseDelete);
}

QLabel* ledger_balance_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("balance");
    label->setFont(ui_font(11, true));
    label->setTextFormat(Qt::PlainText);
    set_style_class(label, "Dorvex.Card");
    return label;
}

LedgerTable::LedgerTable(QWidget* parent, bool with_account, int visible_rows)
    : QTableWidget(parent), with_account_(with_account) {
    kivo_table_style(this);
    // columns() reads with_account_, which the initializer list has already set by now.
    setup_list_table(this, columns(), visible_rows,
                     with_account ? std::vector<int>{BUSINESS, ACCOUNT} : std::vector<int>{BUSINESS});
    // A long account label keeps its last four digits in view.
    setTextElideMode(Qt::ElideMiddle);
    // The handler passes on the entry's source and id instead of the row number, so receivers need
    // not know the table's layout.
    install_edit_delete_column(this, [this](int row, int action) {
        if (row < 0 || row >= rowCount()) return;
        if (action == EDIT_ACTION)
            emit edit_requested(source_at(row), ref_at(row));
        else
            emit delete_requested(source_at(row), ref_at(row));
    });
}

void LedgerTable::set_entries(const db::Rows& entries, const std::function<QString(const db::Row&)>& account_label) {
    namespace col = db::ledger_col;
    // Going through zero rows discards the old items together with their tooltips and stored ids
    // before the new rows are filled.
    setRowCount(0);
    setRowCount(static_cast<int>(entries.size()));
    int r = 0;
    for (const db::Row& e : entries) {
        const bool debit = db::ledger_is_debit(e);
        const QString amount = money(e[col::AMOUNT].to_double());
        const QStringList values = {QString(),
                            q(e[col::SOURCE]),
                            q(e[col::REF_ID]),
                            q(e[col::BUSINESS_NAME]),
                            q(e[col::TDATE]),
                            debit ? amount : QString(),
                            debit ? QString() : amount,
                            q(e[col::PAYMENT_MODE]),
                            with_account_ && account_label ? account_label(e) : QString()};
        set_row_texts(this, r, columns(), values);
        // Without the account column item(r, ACCOUNT) is null, which the test skips. The tooltip
        // gives the full text of a label that is elided in its cell.
        for (int c : {BUSINESS, ACCOUNT})
            if (auto* it = item(r, c); it && !it->text().isEmpty()) it->setToolTip(plain_tooltip(it->text()));
        // The id is kept as a number beside the shown text, so ref_at() does not depend on how the
        // cell is written. set_row_texts() must have created the item by this point.
        item(r, REF)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e[col::REF_ID].to_int()));
        ++r;
    }
}

std::vector<TableColumn> LedgerTable::columns() const {
    // ACCOUNT is 8, so the copy takes the first 8 columns without the account and 9 with it.
    return {std::begin(COLUMNS), std::begin(COLUMNS) + (with_account_ ? ACCOUNT + 1 : ACCOUNT)};
}

QString LedgerTable::source_at(int row) const {
    // The cell text doubles as the key that LedgerEntryActions compares with the db::LEDGER_*
    // names. Translating or decorating it would send entries to the "Not Supported" message.
    const auto* it = item(row, SOURCE);
    return it ? it->text() : QString();
}

std::int64_t LedgerTable::ref_at(int row) const {
    const auto* it = item(row, REF);
    return it ? it->data(Qt::UserRole).toLongLong() : 0;
}

}  // namespace ui
