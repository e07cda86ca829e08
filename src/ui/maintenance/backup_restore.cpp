// Backup and restore page.
#include "ui/maintenance/backup_restore.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "db/db.h"
#include "ui/common/kit.h"
#include "utils/background_work.h"
#include "utils/backup_utils.h"

namespace ui {

// Lays out one card with the action buttons and the database path and one with the table of
// backups, then carries out what the buttons ask for. The copying and checking is done in utils;
// the methods here ask, report and refresh. The table must exist before list_backups runs, so the
// constructor calls it last. A backup or restore that succeeds refills the table the same way,
// while one that fails leaves it as it was.
BackupRestore::BackupRestore(QWidget* parent) : QFrame(parent) {
    set_style_class(this, "Dorvex.Main");
    QFrame* body = scrolled_page(this);
    page_header(body, "Backup & Restore", "Backup or restore the application database");

    QFrame* actions = kivo_card(body);
    auto* row = new QWidget(actions);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* backup = button(row, "Backup Now", "backup_now", "success");
    auto* restore = button(row, "Restore Backup", "restore_backup", "warning");
    h->addWidget(backup);
    h->addWidget(restore);
    h->addStretch(1);
    actions->layout()->addWidget(row);
    auto* path = new QLabel("Database file: " + QString::fromStdString(db::DB_PATH()), actions);
    path->setObjectName("database_path");
    // Without this QLabel guesses the format, and a path that looks like markup would be rendered
    // instead of shown as written.
    path->setTextFormat(Qt::PlainText);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_style_class(path, "secondary");
    actions->layout()->addWidget(path);

    QFrame* list = kivo_card(body);
    auto* title = new QLabel("Backups", list);
    title->setFont(ui_font(12, true));
    set_style_class(title, "Dorvex.Card");
    list->layout()->addWidget(title);
    table_ = new QTableWidget(0, 3, list);
    table_->setObjectName("backups_table");
    kivo_table_style(table_);
    table_->setHorizontalHeaderLabels({"Name", "Date", "Size"});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setColumnWidth(0, 320);
    table_->setColumnWidth(1, 180);
    table_->setColumnWidth(2, 120);
    // Gives 420 pixels, a height the table keeps inside the scrolled page even when the list is
    // empty.
    table_->setMinimumHeight(38 * 10 + 40);
    list->layout()->addWidget(table_);
    static_cast<QVBoxLayout*>(body->layout())->addStretch(1);

    connect(backup, &QPushButton::clicked, this, &BackupRestore::backup_now);
    connect(restore, &QPushButton::clicked, this, &BackupRestore::restore_backup);
    list_backups();
}

// Safe to call again at any time after construction: setRowCount drops surplus rows or adds blank
// ones, and setItem hands each item to the table, which deletes the one it replaces. Rows keep the
// order utils::list_backups returns.
void BackupRestore::list_backups() {
    const auto backups = utils::list_backups();
    table_->setRowCount(static_cast<int>(backups.size()));
    for (int i = 0; i < static_cast<int>(backups.size()); ++i) {
        const auto& b = backups[static_cast<size_t>(i)];
        const QStringList cells = {q(b.name), q(b.timestamp), q(utils::format_backup_size(b.size_kb))};
        const Qt::Alignment align[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                                       Qt::AlignRight | Qt::AlignVCenter};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(align[c]);
            table_->setItem(i, c, item);
        }
    }
}

// The message appears before the table is refilled, so the new backup shows up in the list once
// the message is closed.
void BackupRestore::backup_now() {
    try {
        const auto path = utils::create_backup();
        show_info("Backup Created", "Backup saved:\n" + QString::fromStdString(path.string()), this);
    } catch (const std::exception& e) {
        show_error("Backup Failed", QString::fromUtf8(e.what()), this);
        return;
    }
    list_backups();
}

// Each step can end the restore before any data is touched: a cancelled file dialog, a refused
// file, running background work, or "no" to the question. Only then is utils::restore_backup
// called.
void BackupRestore::restore_backup() {
    const QString chosen = choose_open_file(this, "Select backup file", {}, "Database Files (*.db);;All Files (*.*)");
    if (chosen.isEmpty()) return;
    const std::filesystem::path file = s(chosen);
    // The refusal is its own message text. Checking it first means the summary for the question is
    // only made from a file that passed.
    if (const auto refusal = utils::restore_refusal(file)) {
        show_error("Restore Failed", q(*refusal), this);
        return;
    }
    // A WhatsApp send finishing after the restore would write its outcome by invoice id into
    // the restored data, where that id may name another invoice.
    if (Navigator* nav = find_navigator(this); nav && nav->background_work().active() > 0) {
        show_warning("Restore Not Started",
                     "A background task (such as a WhatsApp send) is still running. Please try again when it has "
                     "finished.",
                     this);
        return;
    }
    // The summary is taken before the restore, while the current data is still in place to be
    // compared with the file.
    if (!ask_yes_no("Restore Backup", q(utils::restore_question(utils::restore_summary(file))), this)) return;
    try {
        utils::restore_backup(file);
    } catch (const std::exception& e) {
        show_error("Restore Failed", QString::fromUtf8(e.what()), this);
        return;
    }
    show_info("Restore Complete", QString::fromUtf8(utils::RESTORE_COMPLETE_TEXT), this);
    list_backups();
}

}  // namespace ui
