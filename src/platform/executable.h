// Where the running program's executable lives.
#pragma once

#include <filesystem>

namespace platform {

// Folder holding the running executable; empty when the system cannot tell.
std::filesystem::path executable_dir();

}  // namespace platform
