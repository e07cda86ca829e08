// The program's identity towards the desktop shell (taskbar grouping, window class).
#pragma once

#include <string>

namespace platform {

inline constexpr const char* APP_USER_MODEL_ID = "Quillmar.DesktopApp";

// Windows: SetCurrentProcessExplicitAppUserModelID(id). Elsewhere: the desktop file name
// the window system groups the windows by. Returns false on failure; never throws.
bool set_app_identity(const std::string& id = APP_USER_MODEL_ID);

}  // namespace platform
