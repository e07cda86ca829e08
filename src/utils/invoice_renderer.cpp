// Invoice templates and their filling.
#include "utils/invoice_renderer.h"

#include <array>
#include <utility>

namespace utils {

namespace {
// Pairs the template names with their files; both functions walk this list, so its order is the
// order of the names offered.
const std::array<std::pair<const char*, const char*>, 5> TEMPLATES = {{
    {"Classic", "invoice_template.html"},
    {"Modern", "invoice_template_modern.html"},
    {"Compact", "invoice_template_compact.html"},
    {"Green Grid", "invoice_template_green.html"},
    {"Thermal", "invoice_template_thermal.html"},
}};
}  // namespace

std::vector<std::string> get_invoice_template_names() {
    std::vector<std::string> names;
    for (const auto& [name, file] : TEMPLATES) names.emplace_back(name);
    return names;
}

std::string invoice_template_file_name(const std::string& template_name) {
    for (const auto& [name, file] : TEMPLATES)
        if (template_name == name) return file;
    // The first entry doubles as the fallback, and the match is exact, so "classic" gets here too.
    return TEMPLATES[0].second;
}

}  // namespace utils
