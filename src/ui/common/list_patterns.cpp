// Period presets, date-range test, empty-state notice, action icons, plus icon and payment pickers.
#include "ui/common/list_patterns.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "db/money.h"
#include "ui/common/theme.h"
#include "utils/paths.h"

namespace ui {

namespace {

// Supplies the pieces that list pages share: a period filter, an empty-list notice, a clickable
// icon column, fitted column widths and payment pickers. The helpers that follow a view install
// event filters on its viewport and are children of the view, so they live as long as it does and
// callers need not keep them. Painting and press detection in the icon column work from the same
// icon size and gap, and must agree on where the strip starts. The payment pickers keep their
// accounts beside each drop-down and match the two by position.
constexpr int ACTION_STEP = ACTION_ICON_SIZE + ACTION_ICON_GAP;

QString asset_file(const QString& name) {
    return QString::fromStdString(utils::resource_path({"assets", name.toStdString()}).string());
}

// Reads an asset as RGBA scaled to a square of size pixels; a null image when missing or unreadable.
QImage load_asset_icon(const QString& name, int size) {
    const QString path = asset_file(name);
    if (!std::filesystem::exists(path.toStdString())) return {};
    QImage img(path);
    if (img.isNull()) return {};
    return img.convertToFormat(QImage::Format_RGBA8888)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Where a strip w pixels wide starts in a cell c pixels wide.
int strip_left(int strip_width, int cell_width, bool left_aligned) {
    // The centred start must equal the offset that action_icon_hit works out, or presses would
    // land on the wrong icon. In both, a strip wider than its cell starts at 0.
    if (left_aligned) return ACTION_STRIP_INSET;
    return std::max(0, (cell_width - strip_width) / 2);
}

// Draws one ready-made strip in each cell of its column in place of the cell's own text and icon.
// A null strip leaves just the style's drawing of the item.
class ActionStripDelegate : public QStyledItemDelegate {
public:
    ActionStripDelegate(QPixmap strip, bool left_aligned, QObject* parent)
        : QStyledItemDelegate(parent), strip_(std::move(strip)), left_aligned_(left_aligned) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Cleared after initStyleOption has filled them from the model, so the style still draws
        // the selection and background but not the cell's own content.
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        if (strip_.isNull()) return;
        const int s = strip_left(strip_.width(), opt.rect.width(), left_aligned_);
        const int y = opt.rect.top() + (opt.rect.height() - strip_.height()) / 2;
        painter->drawPixmap(opt.rect.left() + s, y, strip_);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Grows the hint to the strip's size, so sizing rows or columns to their contents does not
        // cut the icons off.
        return {std::max(s.width(), strip_.width()), std::max(s.height(), strip_.height())};
    }

private:
    QPixmap strip_;
    bool left_aligned_;
};

// Turns a mouse press in column 0 into on_action(row, index). The filter returns false on each
// path, so the view still receives the press and does its own selecting.
class ActionClickFilter : public QObject {
public:
    ActionClickFilter(QAbstractItemView* view, ActionIcons icons, std::function<void(int, int)> on_action,
                      ActionColumnMode mode)
        : QObject(view), view_(view), icons_(std::move(icons)), on_action_(std::move(on_action)), mode_(mode) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !on_action_) return false;
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = view_->indexAt(pos);
        if (!index.isValid() || index.column() != 0) return false;
        const QRect cell = view_->visualRect(index);
        // The position is taken relative to the cell's left edge, so horizontal scrolling does not
        // shift the hit.
        const int hit = action_column_press(icons_, mode_, cell.width(), pos.x() - cell.left());
        if (hit >= 0) {
            const int row = index.row();
            // The timer's function holds its own copy of the callback, the row and the hit. With
            // the view as context, the call is dropped if the view is destroyed first.
            auto cb = on_action_;
            // After the press has selected the row and any dialog the action opens comes later.
            QTimer::singleShot(0, view_, [cb, row, hit] { cb(row, hit); });
        }
        return false;
    }

private:
    QAbstractItemView* view_;
    ActionIcons icons_;
    std::function<void(int, int)> on_action_;
    ActionColumnMode mode_;
};

}  // namespace

// ---- Period presets ----

std::optional<DateRange> period_dates(const QString& preset, const QDate& today) {
    const QDate first(today.year(), today.month(), 1);
    if (preset == "This Month") return DateRange{first, today};
    // The day before the first of this month is the last day of the previous one, whatever its
    // length; in January both ends fall in the previous year.
    if (preset == "Last Month") return DateRange{first.addMonths(-1), first.addDays(-1)};
    if (preset == "This Year") return DateRange{QDate(today.year(), 1, 1), today};
    // Integer division finds the quarter's first month: for August, (8 - 1) / 3 * 3 + 1 = 7, so
    // the range starts in July.
    if (preset == "This Quarter") return DateRange{QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1), today};
    // "Custom" and unknown presets have no range of their own; PeriodFilter::apply then leaves the
    // date fields as they are.
    return std::nullopt;
}

QDateEdit* make_date_edit(QWidget* parent, const QDate& date) {
    auto* e = new QDateEdit(date, parent);
    e->setCalendarPopup(true);
    // The zero-padded, year-first format matters beyond display: PeriodFilter hands this text to
    // in_date_range, which compares it as strings.
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12 + 36);
    return e;
}

// An empty resolver is replaced by period_dates, so apply can call resolver_ without testing it.
PeriodFilter::PeriodFilter(QWidget* parent, Resolver resolver)
    : QWidget(parent), resolver_(resolver ? std::move(resolver) : Resolver(period_dates)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    preset_ = new QComboBox(this);
    preset_->addItems(PERIOD_PRESETS);
    from_ = make_date_edit(this);
    to_ = make_date_edit(this);
    row->addWidget(preset_);
    row->addSpacing(4);
    row->addWidget(new QLabel(QStringLiteral("From"), this));
    row->addWidget(from_);
    row->addWidget(new QLabel(QStringLiteral("To"), this));
    row->addWidget(to_);
    row->addStretch(1);
    preset_->setCurrentText(QStringLiteral("This Month"));
    // Sets the dates before the signal is connected, so building the filter emits no changed().
    apply(false);
    connect(preset_, &QComboBox::currentTextChanged, this, [this] { apply(true); });
}

QString PeriodFilter::preset() const { return preset_->currentText(); }
QString PeriodFilter::from_text() const { return from_->text(); }
QString PeriodFilter::to_text() const { return to_->text(); }

void PeriodFilter::set_preset(const QString& preset) {
    // Setting the text already shown emits no currentTextChanged, so apply is called directly;
    // otherwise the signal calls it. For a listed preset, changed() goes out once on either path.
    if (preset_->currentText() == preset)
        apply(true);
    else
        preset_->setCurrentText(preset);
}

// Works the dates out again from the current day, for instance after midnight, without emitting
// changed(). Custom dates stay as typed.
void PeriodFilter::refresh() { apply(false); }

void PeriodFilter::apply(bool notify) {
    // Custom never reaches the resolver. When there is no range, both fields keep their dates, so
    // switching to Custom starts from the period shown before.
    const auto range = preset() == "Custom" ? std::nullopt : resolver_(preset(), today());
    if (range) {
        from_->setDate(range->first);
        to_->setDate(range->second);
    }
    const bool custom = preset() == "Custom";
    from_->setEnabled(custom);
    to_->setEnabled(custom);
    if (notify) emit changed();
}

bool PeriodFilter::shows(const std::optional<QString>& row_date) const {
    return in_date_range(from_text(), to_text(), row_date);
}

// Compares as text, which gives date order because yyyy-MM-dd is zero-padded with the year first.
// Both ends are included. A row without a date passes; with show_invalid, so does text that is not
// a valid date, and without it such text is merely compared as a string.
bool in_date_range(const QString& from, const QString& to, const std::optional<QString>& d, bool show_invalid) {
    if (!d) return true;
    if (show_invalid && !QDate::fromString(*d, QStringLiteral("yyyy-MM-dd")).isValid()) return true;
    return from <= *d && *d <= to;
}

// ---- Empty-state notice ----

EmptyStateNotice::EmptyStateNotice(QAbstractItemView* view, const QString& text)
    : QObject(view), view_(view), label_(new QLabel(text, view->viewport())) {
    set_style_class(label_, QStringLiteral("secondary"));
    label_->setAlignment(Qt::AlignCenter);
    // The label lies over the viewport, so presses must pass through it to the view.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->viewport()->installEventFilter(this);
    place();
    // Visible from the start, as for an empty list; update_for hides it once there are rows.
    label_->show();
}

void EmptyStateNotice::update_for(int rows) {
    label_->setVisible(rows == 0);
    if (rows == 0) place();
}

bool EmptyStateNotice::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) place();
    return false;
}

void EmptyStateNotice::place() {
    // The size is settled first because the centring below uses it. When the viewport is smaller
    // than the label, the offsets stop at 0 so that the start of the text stays in view.
    label_->adjustSize();
    const QWidget* vp = view_->viewport();
    label_->move(std::max(0, (vp->width() - label_->width()) / 2), std::max(0, (vp->height() - label_->height()) / 2));
}

// ---- Row action icons ----

int action_strip_width(int icon_count) {
    // There is one gap fewer than there are icons: if the size were 20 and the gap 8, three icons
    // would take 60 + 16 = 76 pixels.
    return icon_count <= 0 ? 0 : ACTION_ICON_SIZE * icon_count + ACTION_ICON_GAP * (icon_count - 1);
}

// Gives the index of the icon at x, measured from the cell's left edge, or -1 outside the centred
// strip. Say the size is 20 and the gap 8, with two icons: 23 pixels into the strip is 3 into the
// gap and gives icon 0, while 25 is 5 into it, past the half of 4, and gives icon 1.
int action_icon_hit(int icon_count, int cell_width, int x) {
    if (icon_count <= 0) return -1;
    const int w = action_strip_width(icon_count);
    const int s = cell_width > w ? (cell_width - w) / 2 : 0;
    const int l = x - s;
    if (l < 0 || l >= w) return -1;
    int index = std::min(l / ACTION_STEP, icon_count - 1);
    const int into_step = l - index * ACTION_STEP;
    // A press in the second half of the gap belongs to the next icon.
    if (into_step > ACTION_ICON_SIZE && into_step - ACTION_ICON_SIZE > ACTION_ICON_GAP / 2 && index + 1 < icon_count)
        ++index;
    return index;
}

ActionIcons::ActionIcons(const QStringList& files) : count_(static_cast<int>(files.size())) {
    std::vector<QImage> icons;
    for (const QString& f : files) {
        QImage img = load_asset_icon(f, ACTION_ICON_SIZE);
        // One unreadable file gives up the whole strip, since leaving out a single icon would
        // shift the indexes of those after it. count_ still holds the number of files asked for.
        if (img.isNull()) return;
        icons.push_back(std::move(img));
    }
    if (icons.empty()) return;
    QImage strip(action_strip_width(count_), ACTION_ICON_SIZE, QImage::Format_RGBA8888);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int i = 0; i < count_; ++i) p.drawImage(i * ACTION_STEP, 0, icons[static_cast<size_t>(i)]);
    // Painting must end before the image is turned into a pixmap.
    p.end();
    strip_ = QPixmap::fromImage(strip);
}

int ActionIcons::hit(int cell_width, int x) const { return ok() ? action_icon_hit(count_, cell_width, x) : -1; }

// Maps a press to an action index, or -1 for none. EditLeftElseDelete looks at x alone: left of
// ACTION_EDIT_REGION is 0 and the rest of the cell is 1, even when no icons loaded. IconsOnly
// needs a press on the strip. In the remaining case the whole cell means 0, except the last of
// several icons, which gives its own index.
int action_column_press(const ActionIcons& icons, ActionColumnMode mode, int cell_width, int x) {
    if (mode == ActionColumnMode::EditLeftElseDelete) return x < 0 ? -1 : x < ACTION_EDIT_REGION ? 0 : 1;
    const int hit = icons.hit(cell_width, x);
    if (mode == ActionColumnMode::IconsOnly) return hit;
    return icons.ok() && icons.count() > 1 && hit == icons.count() - 1 ? hit : 0;
}

// Call once for a view: each call adds another press filter, and a single press would then run the
// action of each.
void install_action_column(QAbstractItemView* view, const ActionIcons& icons,
                           std::function<void(int row, int index)> on_action, ActionColumnMode mode) {
    if (!view) return;
    // A view does not take ownership of its delegate, so the delegate is made a child of the view.
    view->setItemDelegateForColumn(
        0, new ActionStripDelegate(icons.strip(), mode == ActionColumnMode::EditLeftElseDelete, view));
    if (auto* table = qobject_cast<QTableView*>(view)) {
        table->setColumnWidth(0, ACTIONS_COLUMN_WIDTH);
        if (auto* h = table->horizontalHeader()) h->setSectionResizeMode(0, QHeaderView::Fixed);
    }
    // The alignment is stored in the model, so the model must be set on the view before this call
    // for the heading to be centred.
    if (auto* m = view->model()) m->setHeaderData(0, Qt::Horizontal, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    // Mouse events arrive at the viewport and not at the view itself, so the filter goes there.
    view->viewport()->installEventFilter(new ActionClickFilter(view, icons, std::move(on_action), mode));
}

// ---- List tables ----

void setup_list_table(QTableWidget* table, const std::vector<TableColumn>& columns, int visible_rows,
                      std::vector<int> shrinkable) {
    // The columns must exist before their heading items can be set.
    table->setColumnCount(static_cast<int>(columns.size()));
    std::vector<int> widths;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const TableColumn& col = columns[static_cast<size_t>(c)];
        auto* h = new QTableWidgetItem(QString::fromUtf8(col.heading));
        h->setTextAlignment(col.align);
        table->setHorizontalHeaderItem(c, h);
        widths.push_back(col.width);
    }
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // Makes room for the header, the wanted rows and the frame on both sides: a header of 25, ten
    // rows of 30 and a frame of 1 give 25 + 300 + 2 = 327 pixels.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            visible_rows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
    keep_columns_fitted(table, std::move(widths), std::move(shrinkable));
}

// Stops at the shorter of columns and texts, leaving the remaining cells untouched. The row must
// already exist. The table owns the new items and deletes those they replace.
void set_row_texts(QTableWidget* table, int row, const std::vector<TableColumn>& columns, const QStringList& texts) {
    for (int c = 0; c < static_cast<int>(columns.size()) && c < texts.size(); ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        item->setTextAlignment(columns[static_cast<size_t>(c)].align);
        table->setItem(row, c, item);
    }
}

// ---- Column widths ----

namespace {

// Refits the columns whenever the viewport is resized. It starts from the design widths in widths_
// each time, not from the current ones, so repeated resizing does not add up. Widths dragged by
// the user are lost at the next resize.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QTableView* table, std::vector<int> widths, std::vector<int> shrinkable, int floor, bool grow)
        : QObject(table), table_(table), widths_(std::move(widths)), shrinkable_(std::move(shrinkable)), floor_(floor),
          grow_(grow) {
        table->viewport()->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    void fit() {
        const std::vector<int> w = fitted_column_widths(widths_, shrinkable_, table_->viewport()->width(), floor_, grow_);
        for (size_t c = 0; c < w.size(); ++c) table_->setColumnWidth(static_cast<int>(c), w[c]);
    }

    QTableView* table_;
    std::vector<int> widths_;
    std::vector<int> shrinkable_;
    int floor_;
    bool grow_;
};

}  // namespace

// Fits the design widths to the available width by changing the shrinkable columns alone, each in
// proportion to its width. It returns the widths unchanged when they already fit and grow is off,
// or when nothing may shrink.
std::vector<int> fitted_column_widths(const std::vector<int>& widths, const std::vector<int>& shrinkable,
                                      int available, int floor, bool grow) {
    std::vector<int> out = widths;
    int total = 0, shrinkable_total = 0;
    for (int w : widths) total += w;
    // at() throws on an index outside widths, so the unchecked accesses further down only meet
    // valid ones.
    for (int c : shrinkable) shrinkable_total += widths.at(static_cast<size_t>(c));
    if (grow && available > total && shrinkable_total > 0) {
        // The spare width in proportion, the rounding's remainder to the last column grown.
        const int spare = available - total;
        // Take widths 100, 200, 100 with columns 0 and 1 shrinkable and 500 available: the spare
        // 100 gives 33 and 66, the missing 1 goes to column 1, and the result is 133, 267, 100.
        int given = 0;
        for (int c : shrinkable) {
            const int add = spare * widths[static_cast<size_t>(c)] / shrinkable_total;
            out[static_cast<size_t>(c)] += add;
            given += add;
        }
        out[static_cast<size_t>(shrinkable.back())] += spare - given;
        return out;
    }
    // A width of zero or less, as before the first layout, counts as no shortfall, so the columns
    // are not squeezed to the floor.
    const int shortfall = available > 0 ? std::max(0, total - available) : 0;
    if (shortfall == 0 || shrinkable_total == 0) return out;
    for (int c : shrinkable) {
        const int w = widths[static_cast<size_t>(c)];
        // With the same widths and 350 available, the shortfall of 50 cuts 17 and 34, leaving 83,
        // 166, 100, or 349 in all. Rounding down could leave the total a pixel or more too wide.
        const int cut = (shortfall * w + shrinkable_total - 1) / shrinkable_total;  // rounded up
        // What the floor saves in one column is not taken from the others, so the total can still
        // exceed the available width.
        out[static_cast<size_t>(c)] = std::max(floor, w - cut);
    }
    return out;
}

void keep_columns_fitted(QTableView* table, std::vector<int> widths, std::vector<int> shrinkable, int floor,
                         bool grow) {
    if (table) new ColumnFitter(table, std::move(widths), std::move(shrinkable), floor, grow);
}

// ---- Plus icon ----

void add_plus_icon(QAbstractButton* button) {
    if (!button) return;
    const QImage img = load_asset_icon(QStringLiteral("plus.png"), 16);
    // Without the image the button keeps the look it had.
    if (img.isNull()) return;
    button->setIcon(QIcon(QPixmap::fromImage(img)));
    button->setIconSize(QSize(16, 16));
}

// ---- Payment mode and account pickers ----

QString bank_account_label(const QString& bank_name, const QString& holder_name, const QString& account_no) {
    // Only the end of the account number is shown, so different accounts can share a label; a
    // number of four characters or fewer appears whole.
    return bank_name + " | " + holder_name + " | " + account_no.right(4);
}

QString loan_account_label(const QString& name, const QString& lender) {
    return lender.isEmpty() ? name : name + " | " + lender;
}

std::vector<AccountChoice> bank_account_choices(const db::Rows& rows) {
    std::vector<AccountChoice> out;
    namespace col = db::bank_account_col;
    for (const db::Row& r : rows) {
        // A row too short to hold BANK_NAME is skipped. The test covers the reads below as long as
        // the other columns used come before BANK_NAME.
        if (r.size() <= col::BANK_NAME) continue;
        out.push_back({r[col::ID].to_int(), bank_account_label(QString::fromStdString(r[col::BANK_NAME].to_text()),
                                                               QString::fromStdString(r[col::HOLDER_NAME].to_text()),
                                                               QString::fromStdString(r[col::ACCOUNT_NO].to_text()))});
    }
    return out;
}

std::vector<AccountChoice> loan_account_choices(const db::Rows& rows) {
    std::vector<AccountChoice> out;
    namespace col = db::loan_account_col;
    for (const db::Row& r : rows) {
        // The same kind of test: LENDER must stay the highest column read here.
        if (r.size() <= col::LENDER) continue;
        out.push_back({r[col::ID].to_int(), loan_account_label(QString::fromStdString(r[col::NAME].to_text()),
                                                               QString::fromStdString(r[col::LENDER].to_text()))});
    }
    return out;
}

PaymentPickers::PaymentPickers(QWidget* parent, const QStringList& modes, bool with_loan)
    : QObject(parent), mode_(new QComboBox(parent)), bank_(new QComboBox(parent)) {
    mode_->addItems(modes);
    // Has no effect when modes lacks "Cash"; the first mode then stays chosen.
    mode_->setCurrentText(QStringLiteral("Cash"));
    bank_->addItem(QString());
    if (with_loan) {
        loan_ = new QComboBox(parent);
        loan_->addItem(QString());
    }
    // Called before the signal is connected, so the account boxes start out matching the mode
    // without a mode_changed being emitted.
    on_mode();
    connect(mode_, &QComboBox::currentTextChanged, this, [this] {
        // The account boxes are updated before mode_changed goes out, so listeners already see
        // them in their new state.
        on_mode();
        emit mode_changed(mode());
    });
}

// Replaces the items of a box and the matching account list together. Account i sits at item i +
// 1, after the empty item, and lookup relies on that shift.
void PaymentPickers::fill(QComboBox* box, const std::vector<AccountChoice>& accounts, std::optional<std::int64_t> id,
                          std::vector<AccountChoice>& store) {
    store = accounts;
    // Holds back the box's signals until the function returns, so neither the clearing nor the new
    // selection looks like a user's choice.
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QString());
    int selected = 0;
    for (size_t i = 0; i < accounts.size(); ++i) {
        box->addItem(accounts[i].label);
        // The first account with the id wins if it occurs twice; an absent or unknown id leaves
        // the empty item selected.
        if (id && accounts[i].id == *id && selected == 0) selected = static_cast<int>(i) + 1;
    }
    box->setCurrentIndex(selected);
}

void PaymentPickers::set_bank_accounts(const std::vector<AccountChoice>& accounts,
                                       std::optional<std::int64_t> select_id) {
    fill(bank_, accounts, select_id, banks_);
}

void PaymentPickers::set_loan_accounts(const std::vector<AccountChoice>& accounts,
                                       std::optional<std::int64_t> select_id) {
    if (loan_) fill(loan_, accounts, select_id, loans_);
}

void PaymentPickers::load_bank_accounts(std::optional<std::int64_t> business_id,
                                        std::optional<std::int64_t> select_id) {
    set_bank_accounts(bank_account_choices(db::fetch_bank_accounts(business_id)), select_id);
}

void PaymentPickers::load_loan_accounts(std::optional<std::int64_t> business_id,
                                        std::optional<std::int64_t> select_id) {
    set_loan_accounts(loan_account_choices(db::fetch_loan_accounts(business_id)), select_id);
}

QString PaymentPickers::mode() const { return mode_->currentText(); }

void PaymentPickers::set_mode(const QString& mode) {
    // A mode that is not in the list is ignored, and the current one stays.
    if (mode_->findText(mode) < 0) return;
    mode_->setCurrentText(mode);
}

// Allows an account box only in its own mode and puts the other back to the empty item. A choice
// is therefore forgotten on leaving the mode: going from Online to Cash and back starts with no
// bank account.
void PaymentPickers::on_mode() {
    const QString m = mode();
    const bool online = m == "Online";
    const bool loan = m == "Loan" && loan_;
    if (!online) bank_->setCurrentIndex(0);
    bank_->setEnabled(online);
    if (loan_) {
        if (!loan) loan_->setCurrentIndex(0);
        loan_->setEnabled(loan);
    }
}

std::optional<std::int64_t> PaymentPickers::lookup(const QComboBox* box, const std::vector<AccountChoice>& store) {
    if (!box) return std::nullopt;
    // By position, so two accounts with the same label still map to the one chosen.
    const int i = box->currentIndex();
    // Index 0 is the empty item and -1 means no selection. With three accounts stored, indexes 1
    // to 3 are accepted and map to entries 0 to 2.
    if (i <= 0 || static_cast<size_t>(i) > store.size()) return std::nullopt;
    const AccountChoice& a = store[static_cast<size_t>(i) - 1];
    // If the box's text no longer matches the stored label, the two have drifted apart, and no
    // account is better than a wrong one.
    if (a.label != box->currentText()) return std::nullopt;
    return a.id;
}

std::optional<std::int64_t> PaymentPickers::selected_bank_account() const { return lookup(bank_, banks_); }
std::optional<std::int64_t> PaymentPickers::selected_loan_account() const { return lookup(loan_, loans_); }

// Checks the mode as well, because set_bank_accounts can select an account while another mode is
// active; selected_bank_account would report it, this does not.
std::optional<std::int64_t> PaymentPickers::bank_account_id() const {
    return mode() == "Online" ? selected_bank_account() : std::nullopt;
}

std::optional<std::int64_t> PaymentPickers::loan_account_id() const {
    return mode() == "Loan" ? selected_loan_account() : std::nullopt;
}

}  // namespace ui
