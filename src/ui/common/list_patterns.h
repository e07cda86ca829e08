// Patterns the list pages and document forms share: period presets with From/To pickers,
// the date-range test, the empty-state notice, the row action icon strip, the plus icon on
// "Add" buttons, and the payment-mode and account pickers.
#pragma once

#include <QDate>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "ui/common/today.h"

class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class QDateEdit;
class QLabel;
class QTableView;
class QTableWidget;

namespace ui {

// ---- Period presets ----

inline const QStringList PERIOD_PRESETS = {"This Month", "This Year", "This Quarter", "Last Month", "Custom"};

using DateRange = std::pair<QDate, QDate>;
// The From and To dates of a preset for today; nullopt for "Custom" or an unknown preset.
std::optional<DateRange> period_dates(const QString& preset, const QDate& today);

// A preset drop-down followed by "From" <date> "To" <date>. Opens on "This Month" with both
// pickers disabled; "Custom" enables them and keeps their dates; any other preset sets both
// dates, for ui::today() at that moment, and disables them. Every choice then emits changed().
class PeriodFilter : public QWidget {
    Q_OBJECT
public:
    // Resolves a preset to dates; the default is period_dates. The dashboard passes one
    // that follows the business's financial year.
    using Resolver = std::function<std::optional<DateRange>(const QString& preset, const QDate& today)>;

    explicit PeriodFilter(QWidget* parent = nullptr, Resolver resolver = {});

    QComboBox* preset_box() const { return preset_; }
    QDateEdit* from_edit() const { return from_; }
    QDateEdit* to_edit() const { return to_; }
    QString preset() const;
    // The pickers' texts, YYYY-MM-DD.
    QString from_text() const;
    QString to_text() const;
    // Chooses a preset as the user would (dates, enabling, then changed()).
    void set_preset(const QString& preset);
    // Re-applies the current preset, for a page whose resolver's inputs changed.
    void refresh();
    // The date-range test against the pickers' texts.
    bool shows(const std::optional<QString>& row_date) const;

signals:
    void changed();

private:
    void apply(bool notify);

    Resolver resolver_;
    QComboBox* preset_;
    QDateEdit* from_;
    QDateEdit* to_;
};

// A date picker showing YYYY-MM-DD with a calendar pop-up, 12 characters wide.
QDateEdit* make_date_edit(QWidget* parent, const QDate& date = today());

// A row dated d is shown when from <= d <= to as text; a row without a date is always shown.
// With show_invalid, a date text that is not a valid YYYY-MM-DD date is shown too.
bool in_date_range(const QString& from, const QString& to, const std::optional<QString>& d,
                   bool show_invalid = false);

// ---- Empty-state notice ----

// A label in the secondary colour centred over a table's visible area, shown while the
// table is empty.
class EmptyStateNotice : public QObject {
    Q_OBJECT
public:
    EmptyStateNotice(QAbstractItemView* view, const QString& text);
    // Shown when rows is 0, hidden otherwise.
    void update_for(int rows);
    QLabel* label() const { return label_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QAbstractItemView* view_;
    QLabel* label_;
};

// ---- Row action icons ----

inline constexpr int ACTION_ICON_SIZE = 18;
inline constexpr int ACTION_ICON_GAP = 8;
inline constexpr int ACTIONS_COLUMN_WIDTH = 120;

// Width of a strip of n icons: 18 per icon and 8 between two.
int action_strip_width(int icon_count);
// Which icon a press x pixels from the cell's left edge hits in a cell cell_width wide,
// or -1 for none (see the list pages' action column).
int action_icon_hit(int icon_count, int cell_width, int x);

// The icons of a page's action column, read from the assets folder. When any file is
// missing the strip is empty and the column does nothing.
class ActionIcons {
public:
    explicit ActionIcons(const QStringList& files);
    bool ok() const { return !strip_.isNull(); }
    int count() const { return count_; }
    int strip_width() const { return ok() ? action_strip_width(count_) : 0; }
    const QPixmap& strip() const { return strip_; }
    // -1 when the strip is missing or nothing is hit.
    int hit(int cell_width, int x) const;

private:
    int count_;
    QPixmap strip_;
};

// Which presses in the action column act.
enum class ActionColumnMode {
    // Only a press on an icon acts, with that icon's index; without the strip nothing acts.
    IconsOnly,
    // The icons are edit (index 0) and delete (the last): a press on the delete icon deletes,
    // every other press in the cell edits (index 0), also while the strip is missing.
    DeleteElseEdit,
    // The ledgers' rule: the strip is drawn at the cell's left (ACTION_STRIP_INSET pixels in),
    // a press less than ACTION_EDIT_REGION pixels from the cell's left edge edits (index 0) and
    // any other press in the cell deletes (index 1), also while the strip is missing.
    EditLeftElseDelete,
};
inline constexpr int ACTION_STRIP_INSET = 4;
inline constexpr int ACTION_EDIT_REGION = 26;

// The icon index a press x pixels from the left of a cell cell_width wide acts on in that
// mode, or -1 for none.
int action_column_press(const ActionIcons& icons, ActionColumnMode mode, int cell_width, int x);

// Makes column 0 of view the action column: 120 pixels wide, the strip drawn in every row
// (centred, or at the left for EditLeftElseDelete), and a press in the column calling on_action(row, icon index) as the mode says,
// once the press has been handled (selection still happens as usual).
void install_action_column(QAbstractItemView* view, const ActionIcons& icons,
                           std::function<void(int row, int index)> on_action,
                           ActionColumnMode mode = ActionColumnMode::IconsOnly);

// ---- List tables ----

struct TableColumn {
    const char* heading;
    int width;
    Qt::Alignment align;
};

// Sets a list page's table up: the headings aligned as their columns, the widths (free-text
// columns listed in shrinkable give way in a narrow table, see keep_columns_fitted), whole-row
// single selection, no editing, one line per row, the last column stretched, and visible_rows
// rows high.
void setup_list_table(QTableWidget* table, const std::vector<TableColumn>& columns, int visible_rows,
                      std::vector<int> shrinkable = {});
// Puts the texts into a row that exists, each aligned as its column.
void set_row_texts(QTableWidget* table, int row, const std::vector<TableColumn>& columns, const QStringList& texts);

// ---- Column widths ----

// Keeps the table's columns at their widths (one per column) while its viewport is wide
// enough for them all; a narrower viewport takes the shortfall from the shrinkable columns
// in proportion to their widths, each down to floor, so the other columns (codes, amounts)
// stay whole and in view. With grow, a wider viewport's spare width goes to the shrinkable
// columns the same way. Applied now and on every resize of the viewport.
void keep_columns_fitted(QTableView* table, std::vector<int> widths, std::vector<int> shrinkable, int floor = 80,
                         bool grow = false);
// The widths keep_columns_fitted gives for a viewport available pixels wide (0: as given).
std::vector<int> fitted_column_widths(const std::vector<int>& widths, const std::vector<int>& shrinkable,
                                      int available, int floor = 80, bool grow = false);

// ---- Plus icon ----

// Puts plus.png (16 x 16) left of the button's text; without the file the text stays alone.
void add_plus_icon(QAbstractButton* button);

// ---- Payment mode and account pickers ----

inline const QStringList DOCUMENT_PAYMENT_MODES = {"Cash", "Online"};
inline const QStringList EXPENSE_PAYMENT_MODES = {"Cash", "Online", "Loan"};

struct AccountChoice {
    std::int64_t id;
    QString label;
};

// "bank | holder | last four of the number" (nothing after the last bar without a number).
QString bank_account_label(const QString& bank_name, const QString& holder_name, const QString& account_no);
// "name", or "name | lender" when there is a lender.
QString loan_account_label(const QString& name, const QString& lender);
// Choices from fetch_bank_accounts rows (id, business_id, holder_name, account_no, ifsc,
// upi_id, bank_name, ...) and fetch_loan_accounts rows (id, business_id, name, lender, ...).
std::vector<AccountChoice> bank_account_choices(const db::Rows& rows);
std::vector<AccountChoice> loan_account_choices(const db::Rows& rows);

// The payment-mode drop-down with its bank (and optionally loan) account drop-down. The
// page lays the three drop-downs out itself (for example with kivo_field).
class PaymentPickers : public QObject {
    Q_OBJECT
public:
    PaymentPickers(QWidget* parent, const QStringList& modes = DOCUMENT_PAYMENT_MODES, bool with_loan = false);

    QComboBox* mode_box() const { return mode_; }
    QComboBox* bank_box() const { return bank_; }
    QComboBox* loan_box() const { return loan_; }  // nullptr without loans

    // Fills the choices: an empty entry, then one per account in the given order; selects
    // the account with select_id when given and listed, else the empty entry.
    void set_bank_accounts(const std::vector<AccountChoice>& accounts, std::optional<std::int64_t> select_id = {});
    void set_loan_accounts(const std::vector<AccountChoice>& accounts, std::optional<std::int64_t> select_id = {});
    // The same from the store: the accounts of one business (all when none). Store failures
    // propagate to the page.
    void load_bank_accounts(std::optional<std::int64_t> business_id, std::optional<std::int64_t> select_id = {});
    void load_loan_accounts(std::optional<std::int64_t> business_id, std::optional<std::int64_t> select_id = {});

    QString mode() const;
    // Chooses a mode as the user would (enabling and clearing the account drop-downs).
    void set_mode(const QString& mode);
    // The selected account, whatever the mode; nullopt for the empty entry or an unknown label.
    std::optional<std::int64_t> selected_bank_account() const;
    std::optional<std::int64_t> selected_loan_account() const;
    // What is stored with the document: the bank account only for "Online", the loan account
    // only for "Loan".
    std::optional<std::int64_t> bank_account_id() const;
    std::optional<std::int64_t> loan_account_id() const;

signals:
    void mode_changed(const QString& mode);

private:
    void on_mode();
    static void fill(QComboBox* box, const std::vector<AccountChoice>& accounts, std::optional<std::int64_t> id,
                     std::vector<AccountChoice>& store);
    static std::optional<std::int64_t> lookup(const QComboBox* box, const std::vector<AccountChoice>& store);

    QComboBox* mode_;
    QComboBox* bank_;
    QComboBox* loan_ = nullptr;
    std::vector<AccountChoice> banks_;
    std::vector<AccountChoice> loans_;
};

}  // namespace ui
