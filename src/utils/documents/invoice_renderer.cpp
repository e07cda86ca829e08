// Invoice templates and their filling: records, item rows, images, QR code and substitution.
#include "utils/documents/invoice_renderer.h"

#include <qrencode.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "db/invoices.h"
#include "utils/format.h"
#include "utils/paths.h"

namespace utils {

namespace {

// The order matters: get_invoice_template_names returns the names in this order, and the first
// entry is the fallback for an unknown name. The array size is written out, so it has to grow with
// the list; a size larger than the list would leave null pointers that the std::string conversions
// cannot take.
const std::array<std::pair<const char*, const char*>, 5> TEMPLATES = {{
    {"Classic", "invoice_template.html"},
    {"Modern", "invoice_template_modern.html"},
    {"Compact", "invoice_template_compact.html"},
    {"Green Grid", "invoice_template_green.html"},
    {"Thermal", "invoice_template_thermal.html"},
}};

// Used in step 4 of render_invoice_file when the record's green_grid_color is missing or is not a
// #rrggbb value.
constexpr const char* DEFAULT_GREEN = "#1f8b2e";

// Keys whose values are HTML fragments we build ourselves; every other value is plain text.
const std::set<std::string, std::less<>> FRAGMENT_KEYS = {
    "items_rows",    "items_rows_green", "items_rows_thermal", "tax_rows_block", "bank_details_block",
    "discount_row",  "logo_block",       "signature_image",    "upi_qr_block",       "tax_head_cells",
    "tax_summary_rows", "tax_summary_rows_thermal",
};

// to_chars without a precision gives the fewest digits that read back as the same double. Sizes
// from 1e-4 up to just below 1e16 are written in fixed form, others with an exponent: 0.1 gives
// "0.1", 2 gives "2.0", 1e16 gives "1e+16".
std::string shortest_number(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    const double a = std::fabs(v);
    // Zero is below 1e-4 but has to stay in fixed form, hence the separate test; it comes out as
    // "0.0".
    const bool sci = a != 0.0 && (a >= 1e16 || a < 1e-4);
    auto res = std::to_chars(buf, buf + sizeof buf, v, sci ? std::chars_format::scientific : std::chars_format::fixed);
    std::string s(buf, res.ptr);
    if (!sci && s.find('.') == std::string::npos) s += ".0";
    return s;
}

// A number read from a value: numbers as they are, text parsed; none otherwise.
std::optional<double> number_of(const DocValue* v) {
    // A null pointer is what InvoiceRecord::find returns for a missing key, so callers can pass
    // its result straight in.
    if (!v) return std::nullopt;
    if (auto d = std::get_if<double>(v)) return *d;
    if (auto i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
    if (auto b = std::get_if<bool>(v)) return *b ? 1.0 : 0.0;
    if (auto s = std::get_if<std::string>(v)) {
        std::string t = *s;
        // On text of blanks alone the search gives npos and this erases everything; the next line
        // then computes npos + 1, which wraps to 0, and erases from 0 of an empty string.
        t.erase(0, t.find_first_not_of(" \t\r\n"));
        t.erase(t.find_last_not_of(" \t\r\n") + 1);
        if (t.empty()) return std::nullopt;
        try {
            // stod stops at the first character it cannot use, so "12abc" would give 12 with used
            // at 2. Comparing used with the full length rejects such text, and what stod throws
            // for non-numbers or out-of-range values ends as no number. It also accepts "inf" and
            // "nan", so callers that need a finite value test for it.
            size_t used = 0;
            double d = std::stod(t, &used);
            if (used == t.size()) return d;
        } catch (...) {
        }
    }
    return std::nullopt;
}

// Decides the on/off settings print_upi_qr and force_bw. A missing key or an empty value is off,
// numbers are on unless zero, and text is on whenever it is non-empty, whatever it says.
bool truthy(const DocValue* v) {
    if (!v) return false;
    if (auto b = std::get_if<bool>(v)) return *b;
    if (auto i = std::get_if<std::int64_t>(v)) return *i != 0;
    if (auto d = std::get_if<double>(v)) return *d != 0.0;
    if (auto s = std::get_if<std::string>(v)) return !s->empty();
    return false;
}

// A positive whole box size, or none (missing, empty, not a number, not above 0).
std::optional<int> box_side(const DocValue* v) {
    // The isfinite test comes before lround, whose result is unspecified for infinity and NaN. A
    // stored "120.6" becomes a side of 121.
    auto n = number_of(v);
    if (!n || !std::isfinite(*n) || *n <= 0) return std::nullopt;
    return static_cast<int>(std::lround(*n));
}

std::string trim(std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r\n"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

// The colour as "#rrggbb" (blanks around it dropped), or none when it is anything else.
std::optional<std::string> css_hex_colour(const std::string& value) {
    const std::string v = trim(value);
    // The length test runs first, so v[0] exists when it is read. Short forms such as "#abc" and
    // colour names are refused; letter case is kept as given.
    if (v.size() != 7 || v[0] != '#') return std::nullopt;
    // The cast to unsigned char is needed because isxdigit is undefined for negative values, which
    // bytes of non-ASCII text can be where char is signed.
    for (std::size_t i = 1; i < v.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(v[i]))) return std::nullopt;
    return v;
}

// Reads the whole template as bytes with no newline conversion. Failures are thrown as
// runtime_error with the path in the text, and render_invoice_file lets them through to its
// caller.
std::string read_file_utf8(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw std::runtime_error("Invoice template not found: " + path.string());
    // A folder opens as a stream on some systems and then reads as nothing.
    std::ifstream in(path, std::ios::binary);
    // The error_code overload returns false instead of throwing, so a failed status query ends in
    // the same message as a folder or an unopenable file.
    if (!std::filesystem::is_regular_file(path, ec) || !in)
        throw std::runtime_error("Invoice template could not be read: " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Invoice template could not be read: " + path.string());
    std::string text = s.str();
    // Drops a UTF-8 byte order mark, which would otherwise stay in front of the document's first
    // tag. rfind with position 0 tests only the start of the text.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

// Goes through the text once, from left to right, and copies into a new string. Inserted text is
// not searched again within the same call, so a replacement that contains its own placeholder
// cannot loop.
void replace_all(std::string& text, const std::string& what, const std::string& with) {
    // An empty search text would match at every position without moving pos forward, and the loop
    // would not end.
    if (what.empty()) return;
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t hit = text.find(what, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += with;
        pos = hit + what.size();
    }
    // Each hit moves pos past at least one character, so 0 here means nothing was found and the
    // text can stay as it is.
    if (pos == 0) return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// Position of the first closing head tag, ignoring letter case.
size_t find_head_close(const std::string& html) {
    // Must stay in lower case, since the comparison lowers only the characters of the document.
    static const std::string tag = "</head>";
    auto it = std::search(html.begin(), html.end(), tag.begin(), tag.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return it == html.end() ? std::string::npos : static_cast<size_t>(it - html.begin());
}

// Fallback for pictures that could not be embedded: the page then links to the file. A relative
// path is first made absolute against the current directory, and characters such as spaces are
// percent-encoded.
std::string file_uri(const std::string& path) {
    const QString abs = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    return QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded).toStdString();
}

// Returns an empty string when PNG encoding fails; both callers turn that into no value, so an
// empty src is not written.
std::string png_data_uri(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

// Lanczos-3 resampling of a premultiplied RGBA image along one axis.
struct FloatImage {
    // px must hold w * h * 4 floats before at() is used, which does no range check. at() returns a
    // pointer to the four channels of one pixel, valid until px is resized or replaced.
    int w = 0, h = 0;
    std::vector<float> px;  // premultiplied RGBA, row-major
    float* at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

// The weight is 1 at the centre, 0 at every other whole distance and 0 from 3 outwards. In between
// it can be negative: at 1.5 it is about -0.135, which is why results can overshoot and
// lanczos_scale clamps them.
double lanczos3(double x) {
    x = std::fabs(x);
    // At 0 the formula below would be 0 divided by 0; its limit there is 1.
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double pi_x = std::numbers::pi * x;
    return 3.0 * std::sin(pi_x) * std::sin(pi_x / 3.0) / (pi_x * pi_x);
}

// Resamples src to out_len along x (horizontal) or y (vertical).
FloatImage resample_axis(FloatImage& src, int out_len, bool horizontal) {
    // Each output pixel is a weighted mean of the source pixels around its centre. Shrinking 400
    // to 100 gives scale 4 and support 12; output pixel 0 has its centre at 2.0 and reads source
    // pixels 0 to 14, the range being cut off at the image edge.
    const int in_len = horizontal ? src.w : src.h;
    FloatImage dst;
    dst.w = horizontal ? out_len : src.w;
    dst.h = horizontal ? src.h : out_len;
    dst.px.assign(static_cast<size_t>(dst.w) * dst.h * 4, 0.0f);
    const double scale = static_cast<double>(in_len) / out_len;
    // When shrinking, the filter is widened by the same factor so that no source pixel is skipped,
    // which would cause jagged edges. When enlarging it keeps its natural width of 3 pixels to
    // each side.
    const double filter_scale = std::max(1.0, scale);
    const double support = 3.0 * filter_scale;
    const int lines = horizontal ? src.h : src.w;
    std::vector<double> weights;
    for (int o = 0; o < out_len; ++o) {
        // The halves here and in the weight below refer to pixel centres; without them the picture
        // would shift.
        const double center = (o + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(std::floor(center - support)));
        const int last = std::min(in_len - 1, static_cast<int>(std::ceil(center + support)));
        // The weights depend only on the output position, so they are worked out once and reused
        // for every line across the axis.
        weights.assign(static_cast<size_t>(last - first + 1), 0.0);
        double total = 0.0;
        for (int i = first; i <= last; ++i) {
            const double w = lanczos3((i + 0.5 - center) / filter_scale);
            weights[static_cast<size_t>(i - first)] = w;
            total += w;
        }
        if (total == 0.0) total = 1.0;
        for (int l = 0; l < lines; ++l) {
            double acc[4] = {0, 0, 0, 0};
            for (int i = first; i <= last; ++i) {
                const float* p = horizontal ? src.at(i, l) : src.at(l, i);
                const double w = weights[static_cast<size_t>(i - first)];
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * w;
            }
            float* q = horizontal ? dst.at(o, l) : dst.at(l, o);
            // Dividing by the sum of the weights keeps an even area at its own value, also at the
            // edges, where part of the filter falls outside the image and the sum is smaller.
            for (int c = 0; c < 4; ++c) q[c] = static_cast<float>(acc[c] / total);
        }
    }
    return dst;
}

// The input must be in Format_RGBA8888, since its bytes are read as R, G, B, A. The two axes are
// resampled one after the other, and an axis that keeps its length is skipped.
QImage lanczos_scale(const QImage& rgba, int out_w, int out_h) {
    FloatImage img;
    img.w = rgba.width();
    img.h = rgba.height();
    img.px.resize(static_cast<size_t>(img.w) * img.h * 4);
    for (int y = 0; y < img.h; ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < img.w; ++x) {
            const float a = line[x * 4 + 3] / 255.0f;
            float* p = img.at(x, y);
            // Colours are multiplied by alpha before filtering, so the hidden colour of
            // transparent pixels does not bleed into visible edges, as around the strokes of a
            // signature.
            for (int c = 0; c < 3; ++c) p[c] = line[x * 4 + c] / 255.0f * a;
            p[3] = a;
        }
    }
    if (out_w != img.w) img = resample_axis(img, out_w, true);
    if (out_h != img.h) img = resample_axis(img, out_h, false);
    QImage out(out_w, out_h, QImage::Format_RGBA8888);
    for (int y = 0; y < out_h; ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < out_w; ++x) {
            const float* p = img.at(x, y);
            // The negative filter weights can push alpha slightly below 0 or above 1, so it is
            // clamped before it is used as a divisor.
            const float a = std::clamp(p[3], 0.0f, 1.0f);
            for (int c = 0; c < 3; ++c) {
                // Turns the premultiplied colour back into a plain one. Fully transparent pixels
                // get 0 instead of a division by zero.
                const float v = a > 0.0f ? p[c] / a : 0.0f;
                line[x * 4 + c] = static_cast<uchar>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            }
            line[x * 4 + 3] = static_cast<uchar>(std::lround(a * 255.0f));
        }
    }
    return out;
}

// Width and height of an image fitted inside the box, never enlarged.
std::pair<int, int> fit_inside(int w, int h, std::optional<int> max_w, std::optional<int> max_h) {
    // A missing limit is replaced by the image's own side, giving a ratio of 1 that restricts
    // nothing. An 800 x 300 picture in a 200 x 100 box has ratios 0.25 and 0.33; the smaller wins
    // and gives 200 x 75. w and h must be above 0.
    const int bw = max_w.value_or(w);
    const int bh = max_h.value_or(h);
    const double scale = std::min({1.0, static_cast<double>(bw) / w, static_cast<double>(bh) / h});
    if (scale >= 1.0) return {w, h};
    // The lower bound of 1 keeps very flat pictures alive: 1000 x 2 in a box 100 wide would
    // otherwise round to a height of 0.
    return {std::max(1, static_cast<int>(std::lround(w * scale))), std::max(1, static_cast<int>(std::lround(h * scale)))};
}

// The content goes in as it stands, because it may be markup; callers escape any text first.
std::string cell(const std::string& content, const char* cls = nullptr, const char* style = nullptr) {
    std::string s = "<td";
    if (cls) s += std::string(" class=\"") + cls + "\"";
    if (style) s += std::string(" style=\"") + style + "\"";
    return s + ">" + content + "</td>";
}

void require_fields(const db::Row& line, size_t n, const char* layout) {
    // The row builders call this before they index a row directly. A short row stops the whole
    // table with invalid_argument rather than being left out.
    if (line.size() < n)
        throw std::invalid_argument(std::string(layout) + " item rows need at least " + std::to_string(n) +
                                    " fields per line");
}

// A row that ends before column i counts as 0 there, so columns past the required ones may be
// absent.
double field(const db::Row& line, size_t i) { return i < line.size() ? line[i].to_double() : 0.0; }

// The currency must already be escaped; the row builders do that once, ahead of their loop.
std::string money(const std::string& currency_html, double v) { return currency_html + " " + format_amount(v); }

std::string text_field(const db::Row& line, size_t i) { return i < line.size() ? trim(line[i].to_text()) : std::string(); }

// The quantity as stored, followed by its unit when the line has one.
std::string quantity_with_unit(const db::Row& line) {
    namespace col = db::print_line_col;
    // Reads the column without a range check, so require_fields has to come first.
    std::string qty = html_escape(line[col::QUANTITY].to_text());
    const std::string unit = text_field(line, col::UNIT);
    if (!unit.empty()) qty += " " + html_escape(unit);
    return qty;
}

// A tax amount with its rate in parentheses: 16.20 (18.00%).
std::string tax_with_rate(double amount, double rate) {
    return format_amount(amount) + " (" + format_amount(rate) + "%)";
}

}  // namespace

// ---- values and records ----

std::string doc_value_text(const DocValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return {};
    if (auto b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    if (auto i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&value)) return shortest_number(*d);
    // Whatever is left must be text. A new alternative in DocValue needs its own branch above, or
    // std::get throws here.
    return std::get<std::string>(value);
}

// An existing key keeps its place and only its value changes; a new key goes to the end.
// render_invoice_file substitutes in this order, so the place of a key decides which placeholders
// inside fragments still get filled.
void InvoiceRecord::assign(const std::string& key, DocValue value) {
    for (auto& [k, v] : entries_) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

// The pointer refers to the stored value, so do not hold it across a later assign, which may
// overwrite that value.
const DocValue* InvoiceRecord::find(std::string_view key) const {
    for (const auto& [k, v] : entries_)
        if (k == key) return &v;
    return nullptr;
}

// A missing key and an empty value both give "", which callers test with empty(); use find or
// contains where the difference matters.
std::string InvoiceRecord::text(std::string_view key) const {
    const DocValue* v = find(key);
    return v ? doc_value_text(*v) : std::string();
}

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            // Braces are escaped for the substitution, not for HTML: a customer name typed as
            // "{{upi_id}}" must print as typed and not be filled in when that key's turn comes.
            case '{': out += "&#123;"; break;
            case '}': out += "&#125;"; break;
            default: out += c;
        }
    }
    return out;
}

// ---- templates ----

std::vector<std::string> get_invoice_template_names() {
    std::vector<std::string> names;
    for (const auto& [name, file] : TEMPLATES) names.emplace_back(name);
    return names;
}

std::string invoice_template_file_name(const std::string& template_name) {
    for (const auto& [name, file] : TEMPLATES)
        if (template_name == name) return file;
    // An unknown or empty name gets the first template instead of an error.
    return TEMPLATES[0].second;
}

// ---- item rows ----

std::string gst_rate_text(double rate) {
    if (!std::isfinite(rate)) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", rate);
    std::string s(buf);
    // The "%.3f" format always leaves a decimal point, so only decimals are stripped: "18.000"
    // becomes "18." and then "18", "2.500" becomes "2.5", and "100.000" keeps its own zeros.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    // A tiny negative rate such as -0.0001 is rounded to "-0.000" and would otherwise print as
    // "-0".
    return s == "-0" ? "0" : s;
}

// Builds one table row per line with seven cells, whose order must match the header cells of the
// template that uses items_rows. Product, HSN/SAC, unit and currency are escaped here because the
// result is inserted as markup.
std::string build_items_rows(const db::Rows& lines, const std::string& currency_symbol) {
    namespace col = db::print_line_col;
    static const char* B = "border-bottom: 1px solid #cbd5e1;";
    const std::string cur = html_escape(currency_symbol);
    std::string out;
    for (const auto& line : lines) {
        require_fields(line, col::AMOUNT + 1, "Standard");
        const double rate = field(line, col::RATE), amount = field(line, col::AMOUNT);
        const double gst = field(line, col::GST_RATE), disc = field(line, col::DISCOUNT_PERCENT);
        out += "<tr>";
        out += cell(html_escape(line[col::PRODUCT_NAME].to_text()), nullptr, B);
        out += cell(html_escape(text_field(line, col::HSN_SAC)), nullptr, B);
        out += cell(quantity_with_unit(line), "right", B);
        out += cell(money(cur, rate), "right nowrap", B);
        out += cell(format_amount(disc) + "%", "right", B);
        // The tax is worked out from the line amount: an amount of 90 at 18 percent gives "16.20
        // (18.00%)".
        out += cell(tax_with_rate(amount * gst / 100.0, gst), "right", B);
        out += cell(money(cur, amount), "right nowrap", B);
        out += "</tr>\n";
    }
    return out;
}

std::string build_items_rows_green(const db::Rows& lines, const std::string& currency_symbol, bool inter_state) {
    namespace col = db::print_line_col;
    const std::string cur = html_escape(currency_symbol);
    std::string out;
    for (const auto& line : lines) {
        require_fields(line, col::GST_RATE + 1, "Green Grid");
        const double rate = field(line, col::RATE), amount = field(line, col::AMOUNT);
        const double gst = field(line, col::GST_RATE), disc = field(line, col::DISCOUNT_PERCENT);
        const double tax = amount * gst / 100.0;
        out += "<tr>";
        out += cell(html_escape(line[col::PRODUCT_NAME].to_text()));
        out += cell(html_escape(text_field(line, col::HSN_SAC)));
        out += cell(quantity_with_unit(line), "right");
        out += cell(money(cur, rate), "right");
        out += cell(format_amount(disc) + "%", "right");
        // One tax cell or two: the same flag must be given to build_tax_head_cells, or headings
        // and columns no longer line up.
        if (inter_state) {
            out += cell(tax_with_rate(tax, gst), "right");
        } else {
            // Within a state the tax is split evenly: 16.20 at 18 percent prints as "8.10 (9.00%)"
            // in both the CGST and the SGST cell.
            const std::string half = tax_with_rate(tax / 2.0, gst / 2.0);
            out += cell(half, "right");
            out += cell(half, "right");
        }
        out += cell(money(cur, amount), "right");
        out += "</tr>\n";
    }
    return out;
}

std::string build_items_rows_thermal(const db::Rows& lines, const std::string& currency_symbol) {
    namespace col = db::print_line_col;
    const std::string cur = html_escape(currency_symbol);
    std::string out;
    for (const auto& line : lines) {
        require_fields(line, col::AMOUNT + 1, "Thermal");
        const std::string hsn = text_field(line, col::HSN_SAC);
        const std::string gst = "GST " + gst_rate_text(field(line, col::GST_RATE)) + "%";
        out += "<tr>";
        out += cell(html_escape(line[col::PRODUCT_NAME].to_text()));
        // The receipt has no separate tax columns; the code and rate share one cell, as in "HSN
        // 1234 | GST 18%", and without a code only the rate is shown.
        out += cell(hsn.empty() ? gst : "HSN " + html_escape(hsn) + " | " + gst, "tax-line");
        out += cell(quantity_with_unit(line));
        out += cell(money(cur, field(line, col::RATE)), "right");
        out += cell(money(cur, field(line, col::AMOUNT)), "right");
        out += "</tr>\n";
    }
    return out;
}

std::string build_tax_head_cells(bool inter_state) {
    return inter_state ? "<th class=\"right\">IGST</th>" : "<th class=\"right\">CGST</th><th class=\"right\">SGST</th>";
}

// ---- images ----

std::optional<std::string> image_data_uri(const std::string& path, std::optional<int> max_width,
                                          std::optional<int> max_height, std::pair<int, int>* size_out) {
    // Any failure, exceptions included, ends as no value, so a bad picture does not stop the
    // invoice; render_invoice_file then links to the file instead.
    try {
        if (path.empty()) return std::nullopt;
        const QString qpath = QString::fromStdString(path);
        const QFileInfo info(qpath);
        if (!info.isFile()) return std::nullopt;
        // Without a box the file's own bytes are embedded, neither decoded nor re-encoded, so the
        // picture keeps its full quality and format.
        if (!max_width && !max_height) {
            QFile f(qpath);
            if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
            const QByteArray bytes = f.readAll();
            const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
            // The type comes from the file extension alone; an extension the database does not
            // know is labelled as PNG.
            const std::string type = mime.isDefault() ? "image/png" : mime.name().toStdString();
            if (size_out) {
                const QSize s = QImageReader(qpath).size();
                if (s.isValid()) *size_out = {s.width(), s.height()};
            }
            return "data:" + type + ";base64," + bytes.toBase64().toStdString();
        }
        QImageReader reader(qpath);
        // Applies the orientation stored in the file while reading, so the box is fitted to the
        // picture as it is seen, with width and height already swapped for a turned photo.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull() || image.width() < 1 || image.height() < 1) return std::nullopt;
        // lanczos_scale reads four bytes per pixel in this order, whatever format the file had.
        image = image.convertToFormat(QImage::Format_RGBA8888);
        const auto [w, h] = fit_inside(image.width(), image.height(), max_width, max_height);
        if (w != image.width() || h != image.height()) image = lanczos_scale(image, w, h);
        std::string uri = png_data_uri(image);
        if (uri.empty()) return std::nullopt;
        if (size_out) *size_out = {image.width(), image.height()};
        return uri;
    } catch (...) {
        return std::nullopt;
    }
}

std::string upi_payment_uri(const UpiPayment& p) {
    auto enc = [](const std::string& v) {
        return QUrl::toPercentEncoding(QString::fromStdString(v), "@").toStdString();
    };
    std::string uri = "upi://pay?pa=" + enc(p.payee_address);
    if (!trim(p.payee_name).empty()) uri += "&pn=" + enc(trim(p.payee_name));
    // Without a finite amount above 0 the parameter is dropped, so the link does not ask for a
    // zero or negative sum.
    if (p.amount && std::isfinite(*p.amount) && *p.amount > 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", *p.amount);
        uri += std::string("&am=") + buf;
    }
    uri += "&cu=INR";
    if (!trim(p.note).empty()) uri += "&tn=" + enc(trim(p.note));
    return uri;
}

std::optional<std::string> upi_qr_data_uri(const std::string& payload) {
    // Version 0 lets the library pick the smallest code that holds the payload at error correction
    // level M, and the final 1 keeps letter case. It returns null when the payload does not fit;
    // the unique_ptr frees the code on every way out.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(payload.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code || code->width <= 0) return std::nullopt;
    constexpr int MODULE = 4, BORDER = 2;
    const int n = code->width;
    // The border is counted in modules on both sides: the smallest code, 21 modules wide, gives
    // (21 + 4) * 4 = 100 pixels.
    const int side = (n + 2 * BORDER) * MODULE;
    QImage img(side, side, QImage::Format_Grayscale8);
    img.fill(255);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Only the lowest bit says whether a module is dark; the other bits of the byte
            // describe its role in the code.
            if (!(code->data[y * n + x] & 1)) continue;
            for (int dy = 0; dy < MODULE; ++dy) {
                uchar* line = img.scanLine((y + BORDER) * MODULE + dy);
                std::fill_n(line + (x + BORDER) * MODULE, MODULE, uchar{0});
            }
        }
    }
    std::string uri = png_data_uri(img);
    if (uri.empty()) return std::nullopt;
    return uri;
}

std::string black_and_white_css() {
    // The !important marks let these rules win over inline styles too, such as the grey borders
    // that build_items_rows writes on its cells.
    return "html, body, .invoice-page { background: #ffffff !important; }\n"
           "* { color: #000000 !important; background: #ffffff !important; border-color: #000000 !important;"
           " box-shadow: none !important; text-shadow: none !important; }\n"
           "table, th, td { border-color: #000000 !important; }\n"
           "th, .status, .section-title, .grid-title { background: #ffffff !important; color: #000000 !important;"
           " border: 1px solid #000000 !important; }\n"
           "img, svg { filter: grayscale(100%) !important; -webkit-filter: grayscale(100%) !important; }\n";
}

// ---- rendering ----

std::string render_invoice(InvoiceRecord& record, const std::string& template_name) {
    return render_invoice_file(record, resource_path({"templates", invoice_template_file_name(template_name)}));
}

std::string render_invoice_file(InvoiceRecord& record, const std::filesystem::path& template_file) {
    // 1. the template
    std::string html = read_file_utf8(template_file);

    // 2. logo, full size
    const std::string logo_path = record.text("logo_path");
    // Sets logo_block in the caller's record, replacing any value it had. The picture is embedded
    // to make the page self-contained; if it cannot be read, the src links to the file.
    if (!logo_path.empty()) {
        const auto uri = image_data_uri(logo_path);
        record.set("logo_block", "<img src=\"" + html_escape(uri ? *uri : file_uri(logo_path)) + "\" alt=\"Logo\">");
    } else {
        record.set("logo_block", "");
    }

    // 3. signature, scaled into its box; the size attributes are the fitted picture's size
    const std::string sig_path = record.text("signature_path");
    if (!sig_path.empty()) {
        const auto box_w = box_side(record.find("signature_max_width"));
        const auto box_h = box_side(record.find("signature_max_height"));
        std::pair<int, int> size{0, 0};
        // One side is enough to scale the picture, the other then being unlimited. With neither,
        // the original bytes are embedded and size stays 0 x 0, which is not used because the
        // attributes need both sides.
        const auto uri = (box_w || box_h) ? image_data_uri(sig_path, box_w, box_h, &size) : image_data_uri(sig_path);
        std::string img = "<img src=\"" + html_escape(uri ? *uri : file_uri(sig_path)) +
                          "\" alt=\"Signature\" class=\"signature-img\"";
        if (box_w && box_h) {
            // The picture is only linked in this case, so its size was not reported. It is taken
            // from the file if that can still be read, otherwise the whole box is used.
            if (!uri) {
                const QSize s = QImageReader(QString::fromStdString(sig_path)).size();
                size = s.isValid() ? fit_inside(s.width(), s.height(), box_w, box_h) : std::pair{*box_w, *box_h};
            }
            img += " width=\"" + std::to_string(size.first) + "\" height=\"" + std::to_string(size.second) + "\"";
        }
        record.set("signature_image", img + ">");
    } else {
        record.set("signature_image", "");
    }

    // 4. defaults
    for (const char* key : {"bank_details_block", "upi_qr_block", "items_rows_green", "items_rows_thermal",
                            "tax_rows_block", "shipping_address", "invoice_time", "due_date", "branding_footer",
                            "business_locality", "business_state_label", "customer_gstin_block",
                            "customer_state_block", "place_of_supply", "amount_in_words", "tax_summary_rows", "tax_summary_rows_thermal"})
        if (!record.contains(key)) record.set(key, "");
    // Defaults matter because step 7 walks the record's keys: a placeholder whose key is absent
    // would stay visible in the page. This one gives the CGST and SGST headings, so an inter-state
    // invoice has to bring its own.
    if (!record.contains("tax_head_cells")) record.set("tax_head_cells", build_tax_head_cells(false));
    if (!record.contains("thermal_width")) record.set("thermal_width", "80mm");
    if (!record.contains("thermal_margin")) record.set("thermal_margin", "4mm");
    if (!record.contains("thermal_height")) record.set("thermal_height", "200mm");
    // Has to be set before step 5, which reads the symbol for the discount row.
    if (!record.contains("currency_symbol")) record.set("currency_symbol", "Rs.");
    // The colour is written into the template's CSS: only a #rrggbb value may get there (the
    // business page stores nothing else, but a restored or hand-edited file may hold anything).
    record.set("green_grid_color", css_hex_colour(record.text("green_grid_color")).value_or(DEFAULT_GREEN));

    // 5. GSTIN line and discount row
    if (!record.contains("gstin_block")) {
        // Not escaped here, since gstin_block is not among FRAGMENT_KEYS and is escaped during
        // substitution; doing it twice would show the entities in print.
        const std::string gstin = trim(record.text("gstin"));
        record.set("gstin_block", gstin.empty() ? std::string() : "GSTIN: " + gstin);
    }
    if (!record.contains("discount_row")) {
        const double discount = number_of(record.find("discount_total")).value_or(0.0);
        // This key is a fragment, so the currency has to be escaped here. Without a discount above
        // 0 the row is empty and disappears from the totals.
        record.set("discount_row", discount > 0 ? "<tr><td>Discount</td><td class=\"right\">" +
                                                      html_escape(record.text("currency_symbol")) + " " +
                                                      format_amount(discount) + "</td></tr>"
                                                : std::string());
    }

    // 6. UPI QR code asking for the amount due, or the UPI id as text when no code can be made;
    //    nothing is asked of a settled or void invoice
    const std::string upi_id = record.text("upi_id");
    const std::string status = trim(record.text("status"));
    const bool settled = status == "PAID" || status == "CANCELLED";
    // When no code is wanted, upi_qr_block keeps what it already holds: the caller's value or the
    // empty default from step 4.
    if (truthy(record.find("print_upi_qr")) && !upi_id.empty() && !settled) {
        std::string payee = record.text("upi_payee_name");
        if (trim(payee).empty()) payee = record.text("business_name");
        // The invoice number becomes the payment note. An amount_due that is missing or not a
        // number leaves the amount out of the link.
        const auto qr = upi_qr_data_uri(upi_payment_uri(
            {upi_id, payee, number_of(record.find("amount_due")), record.text("invoice_number")}));
        record.set("upi_qr_block", qr ? "<img src=\"" + *qr + "\" alt=\"UPI QR\" class=\"upi-qr\">"
                                      : "<div class=\"upi-text\">UPI: " + html_escape(upi_id) + "</div>");
    }

    // 7. substitution in record order; a fragment may hold a later key's placeholder
    for (const auto& [key, value] : record.entries()) {
        const std::string text = doc_value_text(value);
        // Plain values are escaped, braces included, so only fragments can bring in further
        // placeholders. These are filled only if their key comes later in the record; one for an
        // earlier key stays as text. The match is exact, with no blanks inside the braces.
        replace_all(html, "{{" + key + "}}", FRAGMENT_KEYS.count(key) ? text : html_escape(text));
    }

    // 8. black-and-white style
    if (truthy(record.find("force_bw"))) {
        // Inserted at the end of the head, so these rules follow the template's own styles there
        // and win where both are equally strong. A template without a closing head tag is returned
        // without them.
        const size_t head = find_head_close(html);
        if (head != std::string::npos) html.insert(head, "<style>\n" + black_and_white_css() + "</style>\n");
    }
    return html;
}

}  // namespace utils
