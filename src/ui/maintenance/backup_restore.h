// Backup and restore page: backups by hand, the list of backups, and restoring one after
// showing what each side holds.
#pragma once

#include <QFrame>

class QTableWidget;

namespace ui {

class BackupRestore : public QFrame {
    Q_OBJECT
public:
    explicit BackupRestore(QWidget* parent = nullptr);

    void backup_now();
    void restore_backup();
    void list_backups();

private:
    QTableWidget* table_ = nullptr;
};

}  // namespace ui
