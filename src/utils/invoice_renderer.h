// Invoice templates and their filling: the template names, the placeholder renderer, the
// item-row builders and the embedded images (logo, signature, UPI QR code).
#pragma once

#include <string>
#include <vector>

namespace utils {

// The template names in the order the settings page offers them: Classic, Modern, Compact,
// Green Grid, Thermal.
std::vector<std::string> get_invoice_template_names();

// The file in resources/templates that holds a template; a name outside the list maps to
// Classic's file.
std::string invoice_template_file_name(const std::string& template_name);

}  // namespace utils
