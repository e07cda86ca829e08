// The preferences file settings.json: every key with its default, read afresh on each call.
//
// All reads and writes in the process go through one lock; a setter holds it from its read
// to its write, so concurrent changes (the PDF-engine probe thread and a page) never undo
// each other. Reading never throws: a missing, unreadable or malformed file reads as an
// empty object. Writing never throws: a change that cannot be written is lost silently.
//
// The file is UTF-8; a UTF-8 byte-order mark is skipped and UTF-16 with its mark is read as
// such. Nesting deeper than 64 levels makes a file unreadable. A file that is there but could
// not be read is not simply written over: the first write renames it aside to
// "settings.json.unreadable-<YYYYMMDD-HHMMSS>" and notes that in app.log (when it cannot be
// renamed, the change is not written and the file stays as it is).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace utils {

using Json = nlohmann::ordered_json;

// The process-wide lock over settings.json. Recursive, so a caller holding it may still
// use the getters and setters below.
std::recursive_mutex& settings_mutex();

// The file's object (after the one-time legacy copy); an empty object on any failure.
Json read_settings();
// Under the lock: reads the file, lets change() modify the object, writes it back whole.
void update_settings(const std::function<void(Json&)>& change);

// The packaged defaults (settings.json in the resource folder), or an empty object.
Json read_packaged_defaults();

std::optional<std::string> get_default_business_name();
void set_default_business_name(const std::optional<std::string>& name);  // empty: no change

std::string get_currency_symbol(const std::string& default_symbol = "Rs.");
void set_currency_symbol(const std::string& symbol);  // empty: no change

std::string get_theme(const std::string& default_theme = "veltara");
void set_theme(const std::string& theme);  // empty: no change

bool get_bw_mode(bool default_value = false);
void set_bw_mode(bool enabled);
bool get_half_page_print(bool default_value = false);
void set_half_page_print(bool enabled);

struct BackupSettings {
    std::optional<std::string> backup_dir;
    std::string backup_schedule;  // "Manual" when missing or empty
};
BackupSettings get_backup_settings();
// Stores each value that is given (including empty text) and leaves the other key alone.
void set_backup_settings(const std::optional<std::string>& backup_dir,
                         const std::optional<std::string>& backup_schedule);

std::optional<std::string> get_last_backup_date();
void set_last_backup_date(const std::string& value);  // empty: no change

bool get_branding_enabled(bool default_value = true);
void set_branding_enabled(bool enabled);

std::string get_app_version(const std::string& default_version = "1.0.0");

// The stored probe outcome object, or an empty object.
Json get_pdf_engine_status();
// Stores the object; anything that is not a non-empty object is stored as {}.
void set_pdf_engine_status(const Json& status);

struct PrintSettings {
    std::optional<std::string> pdf_print_exe;
    std::optional<std::string> pdf_print_printer;
};
PrintSettings get_print_settings();

struct WhatsappSettings {
    std::string server_url;  // may be empty
    std::string default_country_code;
};
// The server address is the first non-empty of the stored one, default_server_url and the
// packaged default; the country code likewise, then "91". When no address is stored but
// one was found, it is stored together with the country code.
WhatsappSettings get_whatsapp_settings(const std::optional<std::string>& default_server_url = std::nullopt,
                                       const std::string& default_country_code = "91");

// JSON truth value: false, 0, an empty text and null are false; anything else is true.
bool json_truthy(const Json& v);

}  // namespace utils
