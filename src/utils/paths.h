// Locations of the program's files: the application-data folder, the preferences files and
// the packaged resources (templates, artwork, default settings).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace utils {

// The application-data folder (the same one the store uses).
std::filesystem::path APP_DATA_DIR();
// settings.json in the application-data folder.
std::filesystem::path settings_path();
// settings.json in the current working directory, where earlier versions kept it.
std::filesystem::path legacy_settings_path();
// app.log in the application-data folder.
std::filesystem::path log_path();

// The resource folder: the installed share folder (<prefix>/share/quillmar beside the
// executable's bin folder) when it exists; otherwise, for a run from the build tree, the
// source tree's resources folder; otherwise the executable's own folder.
std::filesystem::path resource_dir();
// The resource folder joined with the given parts, such as {"assets", "app.ico"}.
std::filesystem::path resource_path(std::initializer_list<std::string_view> parts = {});
// The packaged defaults file, settings.json in the resource folder (or the file a test named).
std::filesystem::path packaged_settings_path();
// Tests read the packaged defaults from another file (none: the resource folder's again), for
// instance to run without a packaged gateway address.
void set_packaged_settings_path_for_tests(const std::optional<std::filesystem::path>& path);

}  // namespace utils
