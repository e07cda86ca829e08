// A message box that works before (or without) the program's widgets, used for the
// "already running" notice of a second copy.
#pragma once

#include <functional>
#include <string>

namespace platform {

using SystemMessageHandler = std::function<void(const std::string& text, const std::string& caption)>;

// Shows an information box with an OK button and no owner window. Never throws; a box
// that cannot be shown is skipped. On Windows the default is MessageBoxW; elsewhere the
// text goes to standard error unless the program installs a handler with a real box.
void show_system_message(const std::string& text, const std::string& caption);

// Replaces the handler (an empty function restores the default); returns the previous one.
SystemMessageHandler set_system_message_handler(SystemMessageHandler handler);

}  // namespace platform
