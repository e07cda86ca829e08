// The system's printers: the default printer and the shell's print command for a file.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The default printer's name, or none when there is no default. Windows: GetDefaultPrinterW;
// elsewhere the CUPS default destination (which honours PRINTER and lpoptions).
std::optional<std::string> get_default_printer();

// Hands a file to the system's print command without showing a window and returns once the
// job has been handed over: on Windows ShellExecuteW with the "print" verb (or "printto" with
// the quoted printer name), elsewhere the CUPS command lp (with -d printer when given).
// Throws std::runtime_error: "ShellExecuteW failed with code N[, Win32 error E][: message]" on
// Windows; "lp failed with code N[: output]" or "The print command lp could not be started: ..."
// elsewhere.
void shell_print(const std::string& path, const std::optional<std::string>& printer_name = std::nullopt);

// Whether shell_print is done with the file when it returns: lp has copied it into the spool;
// the Windows print verb has only started the program registered for PDF files, which opens
// the file in its own time, so the file must stay.
bool shell_print_done_with_file();

}  // namespace platform
