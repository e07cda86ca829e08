// Backups of the database: the backup folder and file names, taking a backup, the schedule's
// due test and the scheduled backup at start, the list and latest of the backup files, and
// restoring a backup over the live database.
//
// Everything here runs on the event-loop thread. Copies go through SQLite's online backup
// interface (db/backup.h), so they hold every committed transaction even while other
// connections are open and writing.
#pragma once

#include <QDateTime>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/backup.h"
#include "db/dates.h"

namespace utils {

// Messages of the Backup & Restore page. None holds a colon, so an error box shows it whole.
inline constexpr const char* CURRENT_DATABASE_TEXT =
    "Selected file is the current database. Please choose a backup file.";
inline constexpr const char* NOT_A_DATABASE_TEXT =
    "The selected file cannot be opened as a database. Nothing was restored.";
inline constexpr const char* DAMAGED_DATABASE_TEXT =
    "The selected file is damaged (it fails the database integrity check). Nothing was restored.";
inline constexpr const char* NO_BUSINESSES_TEXT =
    "The selected file is not a Quillmar database (it has no businesses table). Nothing was restored.";
inline constexpr const char* RESTORE_COMPLETE_TEXT =
    "Database restored successfully. Please restart the app to load restored data.";

// The folder of the preferences value backup_dir when it is set and not empty, otherwise
// "backups" in the current working directory.
std::filesystem::path get_backup_dir();

// The moment a backup is named after and stored as the last backup: the local clock, or the
// one given to set_backup_clock (tests fix it; an empty function returns to the clock).
QDateTime backup_now();
void set_backup_clock(std::function<QDateTime()> clock);

// "backup_" + local YYYYMMDD_HHMMSS + ".db", such as backup_20260315_184502.db.
std::string backup_file_name(const QDateTime& when);

// Takes a backup into folder (else the backup folder), creating it with its parents, under
// the name of the current local time (a backup of the same second is replaced). The copy is
// written to a temporary file in the folder, checked, then renamed to its name. Stores the
// moment as the last backup (YYYY-MM-DD HH:MM) and returns the new file's path. Throws
// std::runtime_error (the message suits an error box) when the folder cannot be created, the
// database file does not exist or the copy fails; nothing is then changed.
std::filesystem::path create_backup(const std::optional<std::filesystem::path>& folder = std::nullopt);

// Whether a backup is due for schedule (trimmed, any capitals) given the stored last backup
// text (only its first ten characters, a YYYY-MM-DD date, count; anything else counts as no
// backup) and today: "daily" when there is none or it is before today, "weekly" when there
// is none or today is at least 7 days after it, never for any other schedule.
bool is_backup_due(const std::string& schedule, const std::optional<std::string>& last_backup,
                   const std::string& today = db::today_iso());

struct ScheduledBackupResult {
    bool ran = false;
    std::optional<std::filesystem::path> path;
};
// The start-up check: takes a backup into the backup folder when the stored schedule is not
// "manual" and a backup is due. Throws when the backup fails (the start-up duty ignores it;
// the next start tries again, as the last backup moment is unchanged).
ScheduledBackupResult run_scheduled_backup(const std::string& today = db::today_iso());

// One ".db" file (any capitals) in a backup folder.
struct BackupFileInfo {
    std::filesystem::path path;
    std::string name;
    QDateTime modified;
    double size_kb = 0;     // bytes / 1024
    std::string timestamp;  // modified as local YYYY-MM-DD HH:MM
};
// The regular files named *.db in folder (else the backup folder), descending by name, so
// this program's backups come newest first; empty when the folder does not exist. Entries
// whose details cannot be read are left out.
std::vector<BackupFileInfo> list_backups(const std::optional<std::filesystem::path>& folder = std::nullopt);
// The file of list_backups with the latest modification time (the first listed among
// equals), or none.
std::optional<BackupFileInfo> get_latest_backup_info(const std::optional<std::filesystem::path>& folder = std::nullopt);
// A size in kilobytes as the list shows it: "1,234.5 KB".
std::string format_backup_size(double size_kb);

struct BackupStatus {
    std::string schedule;                    // stored schedule trimmed and lower-cased; "manual" when none
    std::optional<std::string> last_backup;  // the stored text unchanged
    bool due = false;
};
BackupStatus get_backup_status(const std::string& today = db::today_iso());

// ---- Restore ------------------------------------------------------------------

// Whether file is the live database file itself (same absolute path, links resolved).
bool is_current_database(const std::filesystem::path& file);

// Why file cannot be restored: CURRENT_DATABASE_TEXT, NOT_A_DATABASE_TEXT,
// DAMAGED_DATABASE_TEXT or NO_BUSINESSES_TEXT; none when it may be restored. Reads the file
// read-only.
std::optional<std::string> restore_refusal(const std::filesystem::path& file);

// The summary counts of both sides; a side that cannot be read is none.
struct RestoreSummary {
    std::optional<std::vector<db::TableCount>> current;
    std::optional<std::vector<db::TableCount>> backup;
};
RestoreSummary restore_summary(const std::filesystem::path& file);
// The yes/no question asked before a restore: the counts of both sides ("- Businesses: 1"
// lines under "Current database:" and "Backup file:"), or only the two-line question when
// either side has no counts.
std::string restore_question(const RestoreSummary& summary);

struct RestoreResult {
    // The copy of the database as it was before the restore, in the backup folder, named
    // like a backup; none when there was no database file.
    std::optional<std::filesystem::path> safety_copy;
};
// Restores file over the live database: refuses it (std::runtime_error with the refusal
// text, nothing changed) as restore_refusal says; otherwise keeps a safety copy of the
// current database in the backup folder (a failure stops the restore before anything is
// overwritten), writes the file's data into the live database through the online backup
// interface, clears the product and party caches and brings the restored data up to the
// current schema. Connections stay valid and see the restored data. The last backup moment
// is left alone. On success the page says RESTORE_COMPLETE_TEXT.
RestoreResult restore_backup(const std::filesystem::path& file);

}  // namespace utils
