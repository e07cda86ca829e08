// settings.json: reading with the legacy copy, whole-file writes, and the typed getters.
#include "utils/preferences.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <QString>
#include <nlohmann/json.hpp>

#include "db/dates.h"
#include "platform/failure_log.h"
#include "utils/paths.h"

namespace utils {

namespace fs = std::filesystem;

namespace {

// Deeper nesting than any preferences file has is damage, refused before parsing so that no
// later write has to walk it (the writer recurses once per level).
constexpr int kMaxDepth = 64;

// Whether arrays and objects in the JSON text nest deeper than `limit` (strings skipped).
bool nests_deeper_than(const std::string& text, int limit) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (const char ch : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (ch == '\\') {
                escaped = true;
            } else if (ch == '"') {
                in_string = false;
            }
        } else if (ch == '"') {
            in_string = true;
        } else if (ch == '[' || ch == '{') {
            if (++depth > limit) return true;
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return false;
}

// The file's text as UTF-8: a UTF-8 byte-order mark is dropped, and UTF-16 text that starts
// with its mark (in either byte order) is converted.
std::string as_utf8(const std::string& bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return bytes.substr(3);
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const bool little = byte(0) == 0xFF;
        std::u16string units;
        units.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(
                static_cast<char16_t>(little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1)));
        return QString::fromStdU16String(units).toStdString();
    }
    return bytes;
}

// A preferences file as found: missing, read (its object), or there but unusable, with why.
struct Loaded {
    bool exists = false;
    std::optional<Json> data;
    std::string problem;  // why it could not be read; empty when it was, or is missing or blank
};

Loaded load_file(const fs::path& path) {
    Loaded out;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return out;
    out.exists = true;
    try {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream buf;
        if (in) buf << in.rdbuf();
        if (!in || in.bad()) {
            out.problem = "it cannot be read";
            return out;
        }
        const std::string text = as_utf8(buf.str());
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) return out;  // blank: nothing to lose
        if (nests_deeper_than(text, kMaxDepth)) {
            out.problem = "it nests deeper than " + std::to_string(kMaxDepth) + " levels";
            return out;
        }
        Json j = Json::parse(text);
        if (!j.is_object()) {
            out.problem = "it holds no JSON object";
            return out;
        }
        out.data = std::move(j);
    } catch (const std::exception& e) {
        out.problem = e.what();
    } catch (...) {
        out.problem = "it cannot be read";
    }
    return out;
}

// An object parsed from path, or nullopt when the file is missing, unreadable, malformed
// or holds something other than an object.
std::optional<Json> parse_file(const fs::path& path) {
    return load_file(path).data;
}

bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Writes to a temporary file beside the target and renames it over, so an interrupted
// write never leaves a truncated file behind.
void write_settings_file(const Json& data) {
    try {
        std::error_code ec;
        fs::create_directories(APP_DATA_DIR(), ec);
        const fs::path target = settings_path();
        const fs::path tmp = target.string() + ".tmp";
        const std::string text = data.dump(2, ' ', true, nlohmann::detail::error_handler_t::replace);
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            if (!out) return;
            out << text;
            out.flush();
            if (!out) {
                out.close();
                fs::remove(tmp, ec);
                return;
            }
        }
        fs::rename(tmp, target, ec);
        if (ec) fs::remove(tmp, ec);
    } catch (...) {
        // A change that cannot be written is lost silently.
    }
}

Json read_unlocked() {
    const fs::path current = settings_path();
    if (file_exists(current)) return parse_file(current).value_or(Json::object());
    const fs::path legacy = legacy_settings_path();
    if (file_exists(legacy)) {
        auto j = parse_file(legacy);
        if (!j) return Json::object();
        write_settings_file(*j);
        return *j;
    }
    return Json::object();
}

// A record in app.log about the preferences file, which the program carries on without.
void log_note(const std::string& text) {
    platform::log_ignored_failure("settings", std::make_exception_ptr(std::runtime_error(text)));
}

// A free name beside settings.json for keeping an unreadable copy.
fs::path unreadable_copy_name(const fs::path& target) {
    std::string stamp;  // "YYYYMMDD-HHMMSS" of the local time
    for (const char ch : db::now_timestamp())
        if (ch != '-' && ch != ':') stamp += ch == ' ' ? '-' : ch;
    const std::string base = target.string() + ".unreadable-" + stamp;
    fs::path name = base;
    for (int n = 2; file_exists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

// Before settings.json is written over while it could not be read, it is renamed aside, so a
// typo does not cost the user every stored preference. False when it could not be kept:
// then the file is not written over either.
bool keep_unreadable_file(const fs::path& target, const std::string& problem) {
    std::error_code ec;
    if (!fs::is_regular_file(target, ec)) return true;  // a folder: the write fails on its own
    const fs::path copy = unreadable_copy_name(target);
    fs::rename(target, copy, ec);
    const std::string what = target.filename().string() + " could not be read (" + problem + ")";
    if (ec) {
        log_note(what + " and could not be set aside (" + ec.message() +
                 "); it was left as it is and the change was not saved.");
        return false;
    }
    log_note(what + "; it was kept as " + copy.filename().string() + " and a new file was written.");
    return true;
}

// The stored text under key, or nullopt when missing or not text.
std::optional<std::string> text_of(const Json& s, const char* key) {
    auto it = s.find(key);
    if (it == s.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The stored text, or def when missing, not text or empty.
std::string text_or(const Json& s, const char* key, const std::string& def) {
    auto v = text_of(s, key);
    return (v && !v->empty()) ? *v : def;
}

void set_key(const char* key, Json value) {
    update_settings([&](Json& s) { s[key] = std::move(value); });
}

}  // namespace

std::recursive_mutex& settings_mutex() {
    static std::recursive_mutex m;
    return m;
}

Json read_settings() {
    std::lock_guard lock(settings_mutex());
    try {
        return read_unlocked();
    } catch (...) {
        return Json::object();
    }
}

void update_settings(const std::function<void(Json&)>& change) {
    std::lock_guard lock(settings_mutex());
    try {
        const fs::path current = settings_path();
        const Loaded found = load_file(current);
        Json s = found.exists ? found.data.value_or(Json::object()) : read_unlocked();
        change(s);
        if (!found.problem.empty() && !keep_unreadable_file(current, found.problem)) return;
        write_settings_file(s);
    } catch (...) {
        // Never raises: the change is lost.
    }
}

Json read_packaged_defaults() { return parse_file(packaged_settings_path()).value_or(Json::object()); }

bool json_truthy(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return true;
}

std::optional<std::string> get_default_business_name() { return text_of(read_settings(), "default_business_name"); }

void set_default_business_name(const std::optional<std::string>& name) {
    if (!name || name->empty()) return;
    set_key("default_business_name", *name);
}

std::string get_currency_symbol(const std::string& default_symbol) {
    return text_or(read_settings(), "currency_symbol", default_symbol);
}

void set_currency_symbol(const std::string& symbol) {
    if (symbol.empty()) return;
    set_key("currency_symbol", symbol);
}

std::string get_theme(const std::string& default_theme) { return text_or(read_settings(), "theme", default_theme); }

void set_theme(const std::string& theme) {
    if (theme.empty()) return;
    set_key("theme", theme);
}

namespace {
bool bool_or(const char* key, bool def, bool null_is_default) {
    const Json s = read_settings();
    auto it = s.find(key);
    if (it == s.end()) return def;
    if (null_is_default && it->is_null()) return def;
    return json_truthy(*it);
}
}  // namespace

bool get_bw_mode(bool default_value) { return bool_or("bw_mode", default_value, false); }
void set_bw_mode(bool enabled) { set_key("bw_mode", enabled); }
bool get_half_page_print(bool default_value) { return bool_or("half_page_print", default_value, false); }
void set_half_page_print(bool enabled) { set_key("half_page_print", enabled); }

BackupSettings get_backup_settings() {
    const Json s = read_settings();
    return {text_of(s, "backup_dir"), text_or(s, "backup_schedule", "Manual")};
}

void set_backup_settings(const std::optional<std::string>& backup_dir,
                         const std::optional<std::string>& backup_schedule) {
    if (!backup_dir && !backup_schedule) return;
    update_settings([&](Json& s) {
        if (backup_dir) s["backup_dir"] = *backup_dir;
        if (backup_schedule) s["backup_schedule"] = *backup_schedule;
    });
}

std::optional<std::string> get_last_backup_date() { return text_of(read_settings(), "last_backup_date"); }

void set_last_backup_date(const std::string& value) {
    if (value.empty()) return;
    set_key("last_backup_date", value);
}

bool get_branding_enabled(bool default_value) { return bool_or("branding_enabled", default_value, true); }
void set_branding_enabled(bool enabled) { set_key("branding_enabled", enabled); }

std::string get_app_version(const std::string& default_version) {
    return text_or(read_settings(), "app_version", default_version);
}

Json get_pdf_engine_status() {
    const Json s = read_settings();
    auto it = s.find("pdf_engine_status");
    if (it == s.end() || !it->is_object()) return Json::object();
    return *it;
}

void set_pdf_engine_status(const Json& status) {
    set_key("pdf_engine_status", status.is_object() ? status : Json::object());
}

PrintSettings get_print_settings() {
    const Json s = read_settings();
    return {text_of(s, "pdf_print_exe"), text_of(s, "pdf_print_printer")};
}

WhatsappSettings get_whatsapp_settings(const std::optional<std::string>& default_server_url,
                                       const std::string& default_country_code) {
    std::lock_guard lock(settings_mutex());
    const Json s = read_settings();
    const Json packaged = read_packaged_defaults();
    auto first_non_empty = [](std::initializer_list<std::optional<std::string>> options) {
        for (const auto& o : options)
            if (o && !o->empty()) return *o;
        return std::string();
    };
    const std::optional<std::string> stored_url = text_of(s, "whatsapp_server_url");
    WhatsappSettings out;
    out.server_url = first_non_empty({stored_url, default_server_url, text_of(packaged, "whatsapp_server_url")});
    out.default_country_code =
        first_non_empty({text_of(s, "whatsapp_default_country_code"), default_country_code,
                         text_of(packaged, "whatsapp_default_country_code"), std::string("91")});
    // Remember the address found so later runs use it even without the variable.
    if ((!stored_url || stored_url->empty()) && !out.server_url.empty()) {
        update_settings([&](Json& j) {
            j["whatsapp_server_url"] = out.server_url;
            j["whatsapp_default_country_code"] = out.default_country_code;
        });
    }
    return out;
}

}  // namespace utils
