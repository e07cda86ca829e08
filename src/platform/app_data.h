// Where the program keeps its data: the per-user application-data folder.
#pragma once

#include <string>

namespace platform {

// LOCALAPPDATA when set and not empty; otherwise the system's per-user data folder
// (%USERPROFILE%\AppData\Local on Windows, $XDG_DATA_HOME or ~/.local/share elsewhere);
// then "Quillmar". Read anew on every call so a changed environment takes effect.
std::string app_data_dir();

}  // namespace platform
