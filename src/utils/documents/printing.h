// Silent printing of PDF files: SumatraPDF when it can be found, else the system's print
// command; and the default printer's name.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace utils {

// Where SumatraPDF is looked for, in order: the pdf_print_exe preference, SUMATRAPDF_PATH, and
// on Windows SumatraPDF.exe in the resource folder's assets/tools and tools, under Program
// Files, Program Files (x86) and the user's AppData\Local\SumatraPDF. Unset entries are left out.
std::vector<std::string> sumatra_pdf_candidates();
// The first candidate that exists; a candidate whose existence cannot be tested is skipped.
std::optional<std::string> find_sumatra_pdf();

// Prints a PDF file on the named printer, or the default printer when none is given. With
// SumatraPDF it waits for SumatraPDF to end ("SumatraPDF failed with code N[: output]" on a
// non-zero exit, no fallback); without it the system print command takes the file (see
// platform::shell_print for its errors). Throws std::runtime_error. Event-loop thread.
void print_file(const std::string& path, const std::optional<std::string>& printer_name = std::nullopt);

// Whether print_file is done with the file once it returns, so that the file may be deleted:
// SumatraPDF has ended, lp has copied it; the Windows print verb's program reads it later.
bool print_file_done_with_file();

// The test page of the settings page: an A4 sheet (12mm margin, Arial 12px) with the heading
// "Quillmar Test Print" and one sentence between two ruled lines.
std::string test_print_page_html();

// How long a silent SumatraPDF print may take before it is ended and reported (120 s);
// printing runs on the window's thread, so a hung printer program must not freeze it.
int print_program_timeout_ms();
void set_print_program_timeout_ms(int ms);

// The default printer's name, or none.
std::optional<std::string> get_default_printer();

}  // namespace utils
