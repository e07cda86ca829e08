// Backup folder, backup files, the schedule and restoring a backup.
#include "utils/backup_utils.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "db/connection.h"
#include "db/schema.h"
#include "platform/failure_log.h"
#include "utils/format.h"
#include "utils/preferences.h"

namespace utils {

namespace fs = std::filesystem;

namespace {

// Takes, schedules, lists and restores database backups. Ordinary backups and the safety copy
// before a restore share one writer, which fills a part file and then renames it. Only an ordinary
// backup stores its moment as the last one, and the schedule test reads that date to decide
// whether the next is due. File names and stored moments come from a single replaceable clock
// behind a mutex.
std::mutex& clock_mutex() {
    static std::mutex m;
    return m;
}
std::function<QDateTime()>& backup_clock() {
    static std::function<QDateTime()> clock;
    return clock;
}

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

std::string local_minute(const QDateTime& t) { return t.toString("yyyy-MM-dd HH:mm").toStdString(); }

// " Daily " becomes "daily" and blank text becomes "manual". An unknown word such as "monthly"
// passes through, and is_backup_due then answers false for it.
std::string normalized_schedule(const std::string& stored) {
    const std::string s = QString::fromStdString(stored).trimmed().toLower().toStdString();
    return s.empty() ? "manual" : s;
}

fs::path make_folder(const std::optional<fs::path>& folder) {
    std::error_code ec;
    const fs::path dir = fs::absolute(folder ? *folder : get_backup_dir(), ec);  // a full path to report
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        const std::string reason = ec ? ec.message() : std::string("not a folder");
        throw std::runtime_error("The backup folder cannot be created (" + reason + ").");
    }
    return dir;
}

// Copies the live database to dir/name through a temporary file beside it, renamed into
// place only once the copy is complete and checked, so a failed backup leaves no file (and
// replaces no earlier one) under a backup name.
fs::path write_backup(const fs::path& dir, const std::string& name) {
    const fs::path target = dir / name;
    const fs::path part = dir / (name + ".part");  // not "*.db": never listed as a backup
    try {
        db::backup_database_to(part.string());
    } catch (const db::Error& e) {
        // Turned into a plain runtime_error, so callers meet the one exception type that the
        // header promises.
        throw std::runtime_error(e.what());
    }
    std::error_code ec;
    // Both names lie in the same folder, so the rename stays within one file system. An existing
    // file with the target name is replaced.
    fs::rename(part, target, ec);
    if (ec) {
        fs::remove(part, ec);
        throw std::runtime_error("The backup file cannot be written (" + ec.message() + ").");
    }
    return target;
}

// A backup name for now that no file in dir has yet (a suffix _1, _2, ... when the second's
// name is taken), for the safety copy, which must never replace an existing backup: that
// could be the very file being restored.
std::string unused_backup_name(const fs::path& dir) {
    const std::string name = backup_file_name(backup_now());
    // Cuts the three characters of ".db", so backup_20260315_184502.db can become
    // backup_20260315_184502_1.db. A change of extension in backup_file_name must be matched here.
    const std::string stem = name.substr(0, name.size() - 3);
    std::error_code ec;
    std::string candidate = name;
    for (int i = 1; fs::exists(dir / candidate, ec); ++i) candidate = stem + "_" + std::to_string(i) + ".db";
    return candidate;
}

// A file that cannot be counted gives none instead of an exception, so the restore question can
// still be asked in its short form.
std::optional<std::vector<db::TableCount>> counts_of(const fs::path& file) {
    try {
        return db::count_summary_tables(file.string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The preference is read on each call, so a changed folder applies to the next backup or listing.
// Without one, the result depends on the directory the process is running in.
fs::path get_backup_dir() {
    const auto dir = get_backup_settings().backup_dir;
    if (dir && !dir->empty()) return fs::path(*dir);
    std::error_code ec;
    return fs::current_path(ec) / "backups";
}

QDateTime backup_now() {
    std::function<QDateTime()> clock;
    {
        std::lock_guard lock(clock_mutex());
        // The clock is copied under the lock and called after it is released, so a clock function
        // that itself calls set_backup_clock does not deadlock.
        clock = backup_clock();
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

void set_backup_clock(std::function<QDateTime()> clock) {
    std::lock_guard lock(clock_mutex());
    backup_clock() = std::move(clock);
}

// The fields run from year to second at fixed width, so sorting by name also sorts by time, which
// list_backups relies on.
std::string backup_file_name(const QDateTime& when) {
    return "backup_" + when.toString("yyyyMMdd_HHmmss").toStdString() + ".db";
}

fs::path create_backup(const std::optional<fs::path>& folder) {
    const fs::path dir = make_folder(folder);
    // One reading serves both the file name and the stored moment, so the two cannot fall on
    // different minutes.
    const QDateTime now = backup_now();
    const fs::path path = write_backup(dir, backup_file_name(now));
    // Reached only once the file is in place. If write_backup throws, the earlier date stays and a
    // scheduled backup is still due at the next check.
    set_last_backup_date(local_minute(now));
    return path;
}

bool is_backup_due(const std::string& schedule, const std::optional<std::string>& last_backup,
                   const std::string& today) {
    const std::string s = normalized_schedule(schedule);
    if (s != "daily" && s != "weekly") return false;
    std::optional<db::Date> last;
    // Keeps the date part only: "2026-03-15 18:45" gives 2026-03-15. Shorter text leaves last
    // unset, which counts as never backed up.
    if (last_backup && last_backup->size() >= 10) last = db::parse_date(last_backup->substr(0, 10));
    if (!last) return true;
    const auto t = db::parse_date(today);
    if (!t) return false;
    // Compares calendar days, not hours: a backup at 23:59 is due again just after midnight. A
    // last date later than today is not due.
    if (s == "daily") return *last < *t;
    // From 2026-03-08, the 14th is 6 days on and not due, while the 15th is 7 days on and due.
    return db::days_between(*last, *t) >= 7;
}

ScheduledBackupResult run_scheduled_backup(const std::string& today) {
    const BackupStatus status = get_backup_status(today);
    if (status.schedule == "manual" || !status.due) return {};
    return {true, create_backup()};
}

std::vector<BackupFileInfo> list_backups(const std::optional<fs::path>& folder) {
    const fs::path dir = folder ? *folder : get_backup_dir();
    std::vector<BackupFileInfo> files;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    // The error-code forms do not throw; a read error ends the loop and the files gathered so far
    // are kept.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const QString lower = QString::fromStdString(name).toLower();
        // Also leaves out the ".part" files of a copy still being written.
        if (!lower.endsWith(".db")) continue;
        const QFileInfo info(qpath(it->path()));
        if (!info.isFile() || !info.isReadable()) continue;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid()) continue;
        // 1536 bytes are stored as 1.5.
        files.push_back({it->path(), name, modified, static_cast<double>(info.size()) / 1024.0, local_minute(modified)});
    }
    std::sort(files.begin(), files.end(), [](const BackupFileInfo& a, const BackupFileInfo& b) { return a.name > b.name; });
    return files;
}

// Goes by modification time instead of taking the first listed, since a renamed or foreign file
// such as old.db sorts above every backup_ name whatever its age.
std::optional<BackupFileInfo> get_latest_backup_info(const std::optional<fs::path>& folder) {
    const auto files = list_backups(folder);
    if (files.empty()) return std::nullopt;
    // max_element keeps the first of equal times.
    return *std::max_element(files.begin(), files.end(),
                             [](const BackupFileInfo& a, const BackupFileInfo& b) { return a.modified < b.modified; });
}

std::string format_backup_size(double size_kb) { return format_grouped(size_kb, 1) + " KB"; }

BackupStatus get_backup_status(const std::string& today) {
    BackupStatus status;
    status.schedule = normalized_schedule(get_backup_settings().backup_schedule);
    status.last_backup = get_last_backup_date();
    status.due = status.schedule != "manual" && is_backup_due(status.schedule, status.last_backup, today);
    return status;
}

// ---- Restore ------------------------------------------------------------------

bool is_current_database(const fs::path& file) {
    std::error_code ec;
    const fs::path live = db::DB_PATH();
    // Fails when either file is missing; the comparison of resolved paths below then decides.
    if (fs::equivalent(file, live, ec)) return true;  // the same file, whatever the path
    const fs::path a = fs::weakly_canonical(fs::absolute(file, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(live, ec), ec);
    return a == b;
}

std::optional<std::string> restore_refusal(const fs::path& file) {
    // Comes first because the live database would pass the file checks and be offered as its own
    // backup.
    if (is_current_database(file)) return std::string(CURRENT_DATABASE_TEXT);
    switch (db::check_database_file(file.string())) {
        case db::FileCheck::ok: return std::nullopt;
        case db::FileCheck::not_a_database: return std::string(NOT_A_DATABASE_TEXT);
        case db::FileCheck::damaged: return std::string(DAMAGED_DATABASE_TEXT);
        case db::FileCheck::no_businesses_table: return std::string(NO_BUSINESSES_TEXT);
    }
    // Reached only by a value outside the listed cases, which is refused and not let through.
    return std::string(NOT_A_DATABASE_TEXT);
}

RestoreSummary restore_summary(const fs::path& file) { return {counts_of(db::DB_PATH()), counts_of(file)}; }

std::string restore_question(const RestoreSummary& summary) {
    const std::string head = "Restoring will overwrite the current database.";
    const std::string ask = "Do you want to continue?";
    // Counts for one side alone would give nothing to compare, so both are left out.
    if (!summary.current || !summary.backup) return head + "\n" + ask;
    const auto lines = [](const std::vector<db::TableCount>& counts) {
        std::string s;
        for (const auto& c : counts) s += "- " + c.label + ": " + std::to_string(c.count) + "\n";
        return s;
    };
    return head + "\n\nCurrent database:\n" + lines(*summary.current) + "\nBackup file:\n" + lines(*summary.backup) +
           "\n" + ask;
}

RestoreResult restore_backup(const fs::path& file) {
    // Checked again here whatever the page asked before, and before any file is written.
    if (auto refusal = restore_refusal(file)) throw std::runtime_error(*refusal);
    RestoreResult result;
    std::error_code ec;
    // Without a live database there is nothing to preserve, so safety_copy stays empty and the
    // restore goes on.
    if (fs::exists(db::DB_PATH(), ec)) {
        try {
            const fs::path dir = make_folder(std::nullopt);
            // Calls write_backup and not create_backup, so the stored last backup moment is
            // untouched and the schedule does not count this copy.
            result.safety_copy = write_backup(dir, unused_backup_name(dir));
        } catch (const std::exception& e) {
            throw std::runtime_error("The safety copy of the current database failed, so nothing was restored. " +
                                     std::string(e.what()));
        }
    }
    try {
        db::restore_database_from(file.string());
    } catch (const db::Error& e) {
        throw std::runtime_error(e.what());
    }
    // A backup from an earlier version gets its missing tables and columns now, so the pages
    // still open keep working until the restart; a failure here is met again at start-up.
    try {
        db::init_db();
    } catch (...) {
        // The data has already been replaced by now, so the failure is logged and the restore
        // still reports success with its safety copy.
        platform::log_ignored_failure("restore: bringing the restored database to the current schema");
    }
    return result;
}

}  // namespace utils
