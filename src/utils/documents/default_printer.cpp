// The default printer, apart from printing itself (see platform/default_printer.cpp).
#include "platform/printing.h"
#include "utils/documents/printing.h"

namespace utils {

std::optional<std::string> get_default_printer() { return platform::get_default_printer(); }

}  // namespace utils
