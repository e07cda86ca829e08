// settings.json: reading with the legacy copy, whole-file writes, and the typed getters.
#include "utils/preferences.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "utils/paths.h"

namespace utils {

namespace fs = std::filesystem;

namespace {

// An object parsed from path, or nullopt when the file is missing, unreadable, malformed
// or holds something other than an object.
std::optional<Json> parse_file(const fs::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream buf;
        buf << in.rdbuf();
        if (in.bad()) return std::nullopt;
        Json j = Json::parse(buf.str(), nullptr, /*allow_exceptions=*/false);
        if (!j.is_object()) return std::nullopt;
        return j;
    } catch (...) {
        return std::nullopt;
    }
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
        Json s = read_unlocked();
        change(s);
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
