// Opening files and web addresses with the user's default programs.
#pragma once

#include <string>

namespace platform {

// Opens an existing file with its default program. False when the file does not exist or
// the system could not open it. Never throws.
bool open_file_with_default_program(const std::string& path);

// Opens an http or https address in the default web browser; other schemes are refused.
bool open_url(const std::string& url);

}  // namespace platform
