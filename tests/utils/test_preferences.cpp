// settings.json: defaults, setter rules, legacy copy, file format, bad files, the lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_env.h"
#include "utils/paths.h"
#include "utils/preferences.h"

namespace fs = std::filesystem;
using utils::Json;

namespace {

// Binary mode keeps the bytes exactly as stored, which the comparisons of set-aside copies depend
// on. A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folder first, because the application-data folder does not exist until
// something writes there. The temporary stream closes at the end of the statement, so the text is
// on disk before the caller's next read. Earlier content is replaced.
void spit(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Fresh application-data folder and a fresh working folder for each test.
class Preferences : public ::testing::Test {
protected:
    // The working folder belongs to the whole process, so the old one is remembered before moving
    // into the temporary one.
    void SetUp() override {
        old_cwd_ = fs::current_path();
        fs::current_path(cwd_.path());
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time that folder's owner goes away.
    void TearDown() override { fs::current_path(old_cwd_); }
    void write_current(const std::string& text) { spit(utils::settings_path(), text); }

    test_support::TempAppData app_data_;
    test_support::TempDir cwd_;
    fs::path old_cwd_;
};

}  // namespace

// Calls getters alone. get_whatsapp_settings is absent on purpose of the check at the end: it
// stores the defaults it hands out and would create the file.
TEST_F(Preferences, NoFileGivesDefaultsAndWritesNothing) {
    EXPECT_EQ(utils::get_currency_symbol(), "Rs.");
    EXPECT_EQ(utils::get_theme(), "veltara");
    auto b = utils::get_backup_settings();
    EXPECT_FALSE(b.backup_dir.has_value());
    EXPECT_EQ(b.backup_schedule, "Manual");
    EXPECT_TRUE(utils::get_branding_enabled());
    EXPECT_EQ(utils::get_app_version(), "1.0.0");
    EXPECT_FALSE(utils::get_bw_mode());
    EXPECT_FALSE(utils::get_half_page_print());
    EXPECT_FALSE(utils::get_default_business_name().has_value());
    EXPECT_FALSE(utils::get_last_backup_date().has_value());
    EXPECT_TRUE(utils::get_pdf_engine_status().empty());
    auto p = utils::get_print_settings();
    EXPECT_FALSE(p.pdf_print_exe.has_value());
    EXPECT_FALSE(p.pdf_print_printer.has_value());
    // Checked after the getters above have run, so a getter that created the file or even its
    // folder as a side effect would be caught here.
    EXPECT_FALSE(fs::exists(utils::settings_path()));
    EXPECT_FALSE(fs::exists(utils::APP_DATA_DIR()));
}

TEST_F(Preferences, SettersRoundTripThroughTheFile) {
    utils::set_default_business_name("Sharma Traders");
    utils::set_currency_symbol("INR");
    utils::set_theme("minty");
    utils::set_bw_mode(true);
    utils::set_half_page_print(true);
    utils::set_backup_settings("/backups", "Daily");
    utils::set_last_backup_date("2026-05-15");
    utils::set_branding_enabled(false);
    Json status = {{"engine", "chromium"}, {"ok", true}};
    utils::set_pdf_engine_status(status);

    // Several getters return an optional. Comparing one with plain text is true only when it holds
    // a value, so a missing key fails here too.
    EXPECT_EQ(utils::get_default_business_name(), "Sharma Traders");
    EXPECT_EQ(utils::get_currency_symbol(), "INR");
    EXPECT_EQ(utils::get_theme(), "minty");
    EXPECT_TRUE(utils::get_bw_mode());
    EXPECT_TRUE(utils::get_half_page_print());
    EXPECT_EQ(utils::get_backup_settings().backup_dir, "/backups");
    EXPECT_EQ(utils::get_backup_settings().backup_schedule, "Daily");
    EXPECT_EQ(utils::get_last_backup_date(), "2026-05-15");
    EXPECT_FALSE(utils::get_branding_enabled());
    EXPECT_EQ(utils::get_pdf_engine_status(), status);
    // Booleans are stored as JSON booleans.
    Json file = Json::parse(slurp(utils::settings_path()));
    // The getters also accept numbers and texts as truth values, so a stored 1 would pass the
    // checks above. Looking into the file itself is what proves the type.
    EXPECT_TRUE(file["bw_mode"].is_boolean());
    EXPECT_TRUE(file["branding_enabled"].is_boolean());
}

// Starts from values that differ from the defaults, so that an empty argument which wrongly reset
// a key would show up as a changed reading.
TEST_F(Preferences, EmptyValuesChangeNothingExceptTheBackupFolder) {
    utils::set_currency_symbol("$");
    utils::set_theme("cosmo");
    utils::set_default_business_name("A");
    utils::set_last_backup_date("2026-01-01");
    utils::set_backup_settings("/b", "Weekly");

    utils::set_currency_symbol("");
    utils::set_theme("");
    utils::set_default_business_name("");
    utils::set_default_business_name(std::nullopt);
    utils::set_last_backup_date("");
    EXPECT_EQ(utils::get_currency_symbol(), "$");
    EXPECT_EQ(utils::get_theme(), "cosmo");
    EXPECT_EQ(utils::get_default_business_name(), "A");
    EXPECT_EQ(utils::get_last_backup_date(), "2026-01-01");

    // Each given backup value is stored, even empty; an absent one is left alone.
    utils::set_backup_settings("", std::nullopt);
    // An empty folder text comes back as a present, empty value, which differs from the absent
    // value read when the key was never stored.
    EXPECT_EQ(utils::get_backup_settings().backup_dir, "");
    EXPECT_EQ(utils::get_backup_settings().backup_schedule, "Weekly");
    utils::set_backup_settings(std::nullopt, "Daily");
    EXPECT_EQ(utils::get_backup_settings().backup_dir, "");
    EXPECT_EQ(utils::get_backup_settings().backup_schedule, "Daily");
    // An empty stored schedule reads as "Manual".
    utils::set_backup_settings(std::nullopt, "");
    EXPECT_EQ(utils::get_backup_settings().backup_schedule, "Manual");
}

TEST_F(Preferences, EmptyStoredTextsReadAsDefaults) {
    // Written straight to the file because the currency and theme setters ignore empty text and so
    // could not produce this state.
    write_current(R"({"currency_symbol": "", "theme": "", "app_version": ""})");
    EXPECT_EQ(utils::get_currency_symbol(), "Rs.");
    EXPECT_EQ(utils::get_theme(), "veltara");
    EXPECT_EQ(utils::get_app_version(), "1.0.0");
    // The caller's fallback replaces the built-in "Rs." when the stored text is empty.
    EXPECT_EQ(utils::get_currency_symbol("Rupees"), "Rupees");
}

TEST_F(Preferences, LegacyFileIsCopiedOnceAndThenLeftAlone) {
    const std::string legacy_text = R"({"currency_symbol": "Rs", "theme": "yeti"})";
    spit(utils::legacy_settings_path(), legacy_text);
    ASSERT_FALSE(fs::exists(utils::settings_path()));

    // This first read is what triggers the copy; no setter has run yet. The copy is then compared
    // as parsed JSON, so its layout may differ from the legacy text.
    EXPECT_EQ(utils::get_theme(), "yeti");
    ASSERT_TRUE(fs::exists(utils::settings_path()));
    EXPECT_EQ(Json::parse(slurp(utils::settings_path())), Json::parse(legacy_text));

    utils::set_theme("litera");
    EXPECT_EQ(utils::get_theme(), "litera");
    // Compared as raw text: the setter must write to the new file and leave the legacy one
    // untouched to the byte.
    EXPECT_EQ(slurp(utils::legacy_settings_path()), legacy_text);
    // Once the copy exists the legacy file is not read again.
    spit(utils::legacy_settings_path(), R"({"theme": "journal"})");
    EXPECT_EQ(utils::get_theme(), "litera");
}

TEST_F(Preferences, MalformedLegacyFileIsNotCopied) {
    spit(utils::legacy_settings_path(), "{not json");
    EXPECT_EQ(utils::get_theme(), "veltara");
    EXPECT_FALSE(fs::exists(utils::settings_path()));
}

TEST_F(Preferences, FileKeepsKeyOrderUnknownKeysIndentAndEscapes) {
    // The keys are deliberately out of alphabetical order and two of them are unknown to the
    // getters, so sorting or dropping keys on a write would show.
    write_current(R"({"zeta": 1, "currency_symbol": "Rs.", "extra": {"list": [1, 2]}})");
    utils::set_currency_symbol("\u20b9");  // the rupee sign
    utils::set_theme("minty");
    // An updated key keeps its place and a new one goes to the end: currency_symbol stays second,
    // while theme comes last. The doubled backslash stands for one in the file, so the rupee sign
    // is stored as a six-character ASCII escape. There is no newline after the closing brace.
    const std::string expected =
        "{\n"
        "  \"zeta\": 1,\n"
        "  \"currency_symbol\": \"\\u20b9\",\n"
        "  \"extra\": {\n"
        "    \"list\": [\n"
        "      1,\n"
        "      2\n"
        "    ]\n"
        "  },\n"
        "  \"theme\": \"minty\"\n"
        "}";
    EXPECT_EQ(slurp(utils::settings_path()), expected);
    EXPECT_EQ(utils::get_currency_symbol(), "\u20b9");
}

TEST_F(Preferences, BadFilesReadAsDefaultsAndTheNextWriteReplacesThem) {
    // Covers text that is not JSON, an empty file, an array and a string that parse but are not
    // objects, and an object cut off in the middle.
    for (const char* text : {"garbage", "", "[1, 2, 3]", "\"text\"", "{\"theme\": "}) {
        SCOPED_TRACE(text);
        write_current(text);
        EXPECT_EQ(utils::get_theme(), "veltara");
        EXPECT_EQ(utils::get_currency_symbol(), "Rs.");
        EXPECT_TRUE(utils::get_branding_enabled());
        utils::set_bw_mode(true);
        // The whole file is compared, so nothing of the bad content may be carried into the new
        // one.
        EXPECT_EQ(Json::parse(slurp(utils::settings_path())), Json({{"bw_mode", true}}));
    }
}

TEST_F(Preferences, WrongTypesReadAsDefaults) {
    // The file as a whole is a valid object, so each getter has to fall back for its own key; one
    // wrong type must not spoil the rest or throw.
    write_current(R"({"currency_symbol": 5, "theme": null, "default_business_name": ["x"],
                      "backup_dir": 3, "backup_schedule": false, "last_backup_date": {},
                      "app_version": 2, "pdf_engine_status": [1], "pdf_print_exe": true,
                      "branding_enabled": null})");
    EXPECT_EQ(utils::get_currency_symbol(), "Rs.");
    EXPECT_EQ(utils::get_theme(), "veltara");
    EXPECT_FALSE(utils::get_default_business_name().has_value());
    EXPECT_FALSE(utils::get_backup_settings().backup_dir.has_value());
    EXPECT_EQ(utils::get_backup_settings().backup_schedule, "Manual");
    EXPECT_FALSE(utils::get_last_backup_date().has_value());
    EXPECT_EQ(utils::get_app_version(), "1.0.0");
    EXPECT_TRUE(utils::get_pdf_engine_status().empty());
    EXPECT_FALSE(utils::get_print_settings().pdf_print_exe.has_value());
    EXPECT_TRUE(utils::get_branding_enabled());  // null reads as the default
}

TEST_F(Preferences, BooleanKeysTakeTheTruthValue) {
    // The json text is pasted unquoted into the file, so a string case carries its own quotes.
    // Zero, null and the empty string count as false. The text "no" is true because it is not
    // empty, and an empty array or object is true as well.
    struct Case {
        const char* json;
        bool expected;
    } cases[] = {{"true", true},  {"false", false}, {"0", false},      {"1", true},  {"0.0", false},
                 {"2.5", true},   {"\"\"", false},  {"\"no\"", true},  {"null", false}, {"[]", true},
                 {"{}", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The same value goes into all three keys, so each case checks three getters against one
        // file.
        write_current(std::string("{\"bw_mode\": ") + c.json + ", \"half_page_print\": " + c.json +
                      ", \"branding_enabled\": " + c.json + "}");
        EXPECT_EQ(utils::get_bw_mode(), c.expected);
        EXPECT_EQ(utils::get_half_page_print(), c.expected);
        // branding_enabled alone treats null as missing.
        EXPECT_EQ(utils::get_branding_enabled(), std::string(c.json) == "null" ? true : c.expected);
    }
}

TEST_F(Preferences, PdfEngineStatusStoresOnlyObjects) {
    // A proper object is stored first, so the checks after the array call show that the old status
    // was replaced, not that the call was ignored.
    utils::set_pdf_engine_status(Json{{"ok", false}, {"error", "no browser"}});
    EXPECT_EQ(utils::get_pdf_engine_status()["error"], "no browser");
    utils::set_pdf_engine_status(Json::array({1, 2}));
    EXPECT_TRUE(utils::get_pdf_engine_status().is_object());
    EXPECT_TRUE(utils::get_pdf_engine_status().empty());
    // The getter turns a stored array into an empty object anyway, so only the file can show that
    // the setter did not write the array.
    EXPECT_TRUE(Json::parse(slurp(utils::settings_path()))["pdf_engine_status"].is_object());
}

TEST_F(Preferences, PrintSettingsAreReadFromHandEditedKeys) {
    // In a raw string the double backslashes reach the file as they are, and the JSON parser
    // reduces each pair to one. The ordinary literal compared below gives the same single
    // backslashes.
    write_current(R"({"pdf_print_exe": "C:\\Tools\\SumatraPDF.exe", "pdf_print_printer": "Office"})");
    auto p = utils::get_print_settings();
    EXPECT_EQ(p.pdf_print_exe, "C:\\Tools\\SumatraPDF.exe");
    EXPECT_EQ(p.pdf_print_printer, "Office");
}

TEST_F(Preferences, WhatsappDefaultIsStoredOnceAndThenKept) {
    // The arguments are fallbacks, used while nothing is stored. This call also writes them to the
    // file, which is why the different arguments of the second call have no effect.
    auto w = utils::get_whatsapp_settings("http://gw.local/upload", "44");
    EXPECT_EQ(w.server_url, "http://gw.local/upload");
    EXPECT_EQ(w.default_country_code, "44");
    Json file = Json::parse(slurp(utils::settings_path()));
    EXPECT_EQ(file["whatsapp_server_url"], "http://gw.local/upload");
    EXPECT_EQ(file["whatsapp_default_country_code"], "44");

    w = utils::get_whatsapp_settings("http://other/upload", "91");
    EXPECT_EQ(w.server_url, "http://gw.local/upload");
    EXPECT_EQ(w.default_country_code, "44");
    EXPECT_EQ(Json::parse(slurp(utils::settings_path()))["whatsapp_server_url"], "http://gw.local/upload");
}

TEST_F(Preferences, WhatsappFallsBackToThePackagedDefaults) {
    const Json packaged = utils::read_packaged_defaults();
    // The packaged object is const, and indexing a const JSON object with a missing key is
    // undefined, so the keys must be confirmed before the lookups below.
    ASSERT_TRUE(packaged.contains("whatsapp_server_url"));
    ASSERT_TRUE(packaged.contains("whatsapp_default_country_code"));
    // An absent address and an empty country code both count as not given, so each falls through
    // to the packaged value.
    auto w = utils::get_whatsapp_settings(std::nullopt, "");
    EXPECT_EQ(w.server_url, packaged["whatsapp_server_url"].get<std::string>());
    EXPECT_EQ(w.default_country_code, packaged["whatsapp_default_country_code"].get<std::string>());
    EXPECT_EQ(utils::read_settings()["whatsapp_server_url"], packaged["whatsapp_server_url"]);
    // An empty stored address counts as none; the stored country code still wins.
    write_current(R"({"whatsapp_server_url": "", "whatsapp_default_country_code": "1"})");
    w = utils::get_whatsapp_settings("http://x/y");
    EXPECT_EQ(w.server_url, "http://x/y");
    EXPECT_EQ(w.default_country_code, "1");
}

TEST_F(Preferences, UnusableLocationsNeverThrow) {
    // settings.json is a folder: reads as empty, writes are lost.
    fs::create_directories(utils::settings_path());
    // With nothing readable at the path the default comes back. The same reading after the setter
    // shows that "minty" was dropped without an exception.
    EXPECT_EQ(utils::get_theme(), "veltara");
    EXPECT_NO_THROW(utils::set_theme("minty"));
    EXPECT_EQ(utils::get_theme(), "veltara");

    // The application-data folder cannot be created (its parent is a file).
    test_support::TempDir d;
    spit(d.path() / "blocker", "x");
    // LOCALAPPDATA now names a regular file, so no folder can be made below it. The "$" is lost
    // and the default is read back.
    setenv("LOCALAPPDATA", (d.path() / "blocker").c_str(), 1);
    EXPECT_NO_THROW(utils::set_currency_symbol("$"));
    EXPECT_EQ(utils::get_currency_symbol(), "Rs.");
    EXPECT_NO_THROW(utils::get_whatsapp_settings("http://x/y"));
}

TEST_F(Preferences, ConcurrentSettersLoseNoChange) {
    // Each thread increments its own counter through read-modify-write; without the lock,
    // one thread's write would undo the other's.
    constexpr int N = 150;
    // A missing key counts as 0, so after 150 passes the counter must be exactly 150. A single
    // lost update would leave it lower.
    auto worker = [](const char* key) {
        for (int i = 0; i < N; ++i)
            utils::update_settings([&](Json& s) { s[key] = s.value(key, 0) + 1; });
    };
    std::thread a(worker, "a"), b(worker, "b");
    // Writes another key through an ordinary setter, so the test also shows that setters and
    // update_settings exclude each other: an unguarded setter could write back old counters.
    std::thread c([] {
        for (int i = 0; i < N; ++i) utils::set_bw_mode(i % 2 == 0);
    });
    a.join();
    b.join();
    c.join();
    Json s = utils::read_settings();
    EXPECT_EQ(s["a"], N);
    EXPECT_EQ(s["b"], N);
    // The last pass has i = 149, which is odd, so the final value stored is false.
    EXPECT_FALSE(utils::get_bw_mode());
}

TEST(ResourcePath, BuildTreeFindsTheSourceResources) {
    // Test executables run from the build tree, so the source tree's resources are used.
    const fs::path source = fs::weakly_canonical(test_support::test_data("") / ".." / ".." / "resources");
    const fs::path dir = utils::resource_dir();
    // Both sides are made canonical because the expected path contains ".." steps; compared as
    // plain paths they could differ while naming the same folder.
    EXPECT_EQ(fs::weakly_canonical(dir), source);
    EXPECT_TRUE(fs::exists(utils::packaged_settings_path()));
    EXPECT_EQ(utils::packaged_settings_path(), dir / "settings.json");
    EXPECT_EQ(utils::resource_path({"assets", "app.ico"}), dir / "assets" / "app.ico");
    EXPECT_EQ(utils::resource_path({"templates"}), dir / "templates");
    // Without parts the result is the resource folder itself.
    EXPECT_EQ(utils::resource_path(), dir);
}

namespace {

// The user's eight stored preferences, as a page would have written them.
const Json kStored = {{"default_business_name", "Asha Traders"},
                      {"currency_symbol", "\u20b9"},
                      {"theme", "minty"},
                      {"bw_mode", true},
                      {"half_page_print", true},
                      {"backup_dir", "/home/asha/backups"},
                      {"backup_schedule", "Daily"},
                      {"last_backup_date", "2026-05-14"}};

// Files named settings.json.unreadable-* beside settings.json.
std::vector<fs::path> kept_copies() {
    std::vector<fs::path> out;
    // Iterating over a missing folder would throw, so it counts as holding no copies.
    if (!fs::exists(utils::settings_path().parent_path())) return out;
    // Searching backwards from position 0 can match only at the start of the name, which makes
    // this a prefix test. The order of the result is unspecified, so callers check that there is
    // exactly one copy before using the first.
    for (const auto& e : fs::directory_iterator(utils::settings_path().parent_path()))
        if (e.path().filename().string().rfind("settings.json.unreadable-", 0) == 0) out.push_back(e.path());
    return out;
}

// ASCII text as UTF-16 with its byte-order mark.
std::string utf16(const std::string& ascii, bool little_endian) {
    std::string out = little_endian ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (const char ch : ascii) {
        // Each character becomes two bytes: "A" (0x41) is written as 41 00 in little-endian order
        // and 00 41 in big-endian order. This holds for ASCII only, since the high byte is fixed
        // at zero.
        if (little_endian) {
            out += ch;
            out += '\0';
        } else {
            out += '\0';
            out += ch;
        }
    }
    return out;
}

}  // namespace

TEST_F(Preferences, ByteOrderMarksAreReadAsWhatTheyAre) {
    const std::string text = kStored.dump(-1, ' ', true);  // ASCII, so utf16() can widen it
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text},
        {"UTF-16 little-endian", utf16(text, true)},
        {"UTF-16 big-endian", utf16(text, false)},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        write_current(bytes);
        EXPECT_EQ(utils::get_theme(), "minty");
        EXPECT_EQ(utils::get_currency_symbol(), "\u20b9");
        EXPECT_EQ(utils::get_backup_settings().backup_schedule, "Daily");
        // Changes one key, so the other seven must survive the rewrite. Had the marked file been
        // taken for unreadable, they would be lost.
        utils::set_half_page_print(false);
        Json after = kStored;
        after["half_page_print"] = false;
        EXPECT_EQ(Json::parse(slurp(utils::settings_path())), after);
    }
    // A file with a byte-order mark is readable, so none of the writes may have set one aside.
    EXPECT_TRUE(kept_copies().empty());
}

TEST_F(Preferences, UnreadableFileIsKeptBesideItselfBeforeTheFirstWrite) {
    const std::string stored = kStored.dump(2, ' ', true);
    // The first case puts a comma before the final brace, and the second cuts off the two mark
    // bytes. The last two are well-formed JSON but still count as unreadable: one has an array at
    // the top, the other nests 5000 arrays.
    const std::pair<const char*, std::string> cases[] = {
        {"trailing comma", stored.substr(0, stored.rfind('}')) + ",\n}"},
        {"UTF-16 without a byte-order mark", utf16(stored, true).substr(2)},
        {"not an object", "[" + stored + "]"},
        {"deep nesting", "{\"theme\": " + std::string(5000, '[') + std::string(5000, ']') + "}"},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        // Clears the copy left by the previous case, so that the count of one below belongs to
        // this case alone.
        for (const auto& p : kept_copies()) fs::remove(p);
        test_support::RecordedFailures failures;
        write_current(bytes);
        // Reads as the defaults...
        EXPECT_EQ(utils::get_theme(), "veltara");
        EXPECT_TRUE(kept_copies().empty());  // reading alone changes nothing
        // ...and the first write keeps the file as it was before replacing it.
        utils::set_bw_mode(false);
        EXPECT_EQ(Json::parse(slurp(utils::settings_path())), Json({{"bw_mode", false}}));
        const auto copies = kept_copies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(slurp(copies[0]), bytes);
        const auto logged = failures.records();
        ASSERT_EQ(logged.size(), 1u);
        // Only the start of the message is fixed, because the reason in the brackets differs from
        // case to case. The next check ties the rest of the message to the actual name of the
        // copy.
        EXPECT_EQ(logged[0].rfind("settings | settings.json could not be read (", 0), 0u) << logged[0];
        EXPECT_NE(logged[0].find("; it was kept as " + copies[0].filename().string() + " and a new file was written."),
                  std::string::npos)
            << logged[0];
        // Later writes go over the new, readable file and keep nothing more.
        utils::set_theme("minty");
        EXPECT_EQ(kept_copies().size(), 1u);
        EXPECT_EQ(utils::get_theme(), "minty");
    }
}

TEST_F(Preferences, DeeplyNestedFileReadsAsDefaultsAndTheProbeThreadWritesSafely) {
    // A hundred thousand levels: the probe thread's write must neither walk them nor crash.
    const int levels = 100000;
    const std::string bytes = "{\"notes\": " + std::string(levels, '[') + std::string(levels, ']') + "}";
    write_current(bytes);
    EXPECT_EQ(utils::get_theme(), "veltara");
    EXPECT_TRUE(utils::get_pdf_engine_status().empty());
    // Runs the setter on a thread of its own, whose stack may be smaller than the main thread's;
    // code that recursed once per level could exhaust it. The join makes sure the write is
    // finished before the file is read.
    std::thread probe([] { utils::set_pdf_engine_status(Json{{"ok", true}, {"engine", "chromium"}}); });
    probe.join();
    EXPECT_EQ(utils::get_pdf_engine_status()["engine"], "chromium");
    const auto copies = kept_copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(slurp(copies[0]), bytes);
}

TEST_F(Preferences, FileThatCannotBeSetAsideIsNotWrittenOver) {
    // The folder refuses new entries: the unreadable file can be neither renamed nor replaced.
    write_current("{\"theme\": \"minty\",}");
    const fs::path dir = utils::settings_path().parent_path();
    // Without write permission on the folder, entries can be neither added, renamed nor removed,
    // while the file inside can still be read.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not bind a superuser, so the test tries to create a file to find out
    // whether the restriction holds.
    const bool still_writable = static_cast<bool>(std::ofstream(dir / "probe"));
    std::error_code ec;
    // The error code form is used because the probe file normally does not exist or cannot be
    // removed, and neither should throw.
    fs::remove(dir / "probe", ec);
    if (still_writable) {
        // GTEST_SKIP leaves the test at once, so the permissions must be restored first for the
        // temporary folder to be removable.
        fs::permissions(dir, fs::perms::owner_all);
        GTEST_SKIP() << "the folder stays writable (running as a superuser)";
    }
    test_support::RecordedFailures failures;
    utils::set_bw_mode(true);
    // Restored before the checks, so that cleaning up works whether they pass or fail.
    fs::permissions(dir, fs::perms::owner_all);
    // The new setting is given up in favour of the user's file, which must still hold its original
    // text, trailing comma included.
    EXPECT_EQ(slurp(utils::settings_path()), "{\"theme\": \"minty\",}");
    EXPECT_TRUE(kept_copies().empty());
    EXPECT_NE(failures.text().find("could not be set aside"), std::string::npos) << failures.text();
}
