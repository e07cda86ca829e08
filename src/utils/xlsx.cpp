// XLSX reading (libzip + pugixml) and writing (libxlsxwriter).
#include "utils/xlsx.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <unordered_map>

namespace utils::xlsx {

namespace {

using Kind = XlsxError::Kind;

// Messages name the file without its folder: they end up in message boxes, which cut texts at
// the first colon (as in a drive letter).
std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Local name of an element or attribute, without its namespace prefix.
std::string_view local_name(const char* name) {
    std::string_view n(name);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name) return c;
    return {};
}

template <typename F>
void for_children(const pugi::xml_node& node, std::string_view name, F&& f) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name) f(c);
}

pugi::xml_attribute attr(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (local_name(a.name()) == name) return a;
    return {};
}

// Strings in the package may carry _xHHHH_ escapes for characters XML cannot hold.
std::string decode_escapes(const std::string& s) {
    if (s.find("_x") == std::string::npos) return s;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned code = 0;
            const auto res = std::from_chars(s.data() + i + 2, s.data() + i + 6, code, 16);
            if (res.ec == std::errc() && res.ptr == s.data() + i + 6) {
                // Encode the code unit as UTF-8 (surrogates are left as they are: rare and invalid alone).
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Text of a string item (<si> or <is>): its own <t>, or the runs' <t>s, skipping phonetic runs.
std::string string_item_text(const pugi::xml_node& item) {
    std::string out;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const auto n = local_name(c.name());
        if (n == "t") {
            out += c.text().get();
        } else if (n == "r") {
            if (auto t = child(c, "t")) out += t.text().get();
        }
    }
    return decode_escapes(out);
}

// The zip package, open for reading.
class Package {
public:
    explicit Package(const std::string& path) {
        {
            std::ifstream f(path, std::ios::binary);
            if (!f) throw XlsxError(Kind::NotSpreadsheet, "Cannot open the file " + file_name(path) + ".");
            char sig[4] = {};
            f.read(sig, 4);
            looks_like_zip_ = f.gcount() == 4 && std::memcmp(sig, "PK\x03\x04", 4) == 0;
        }
        int err = 0;
        zip_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
        if (!zip_) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            const std::string reason = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            if (err == ZIP_ER_NOZIP && !looks_like_zip_)
                throw XlsxError(Kind::NotSpreadsheet, "The file is not an Excel (.xlsx) spreadsheet.");
            if (err == ZIP_ER_OPEN || err == ZIP_ER_NOENT || err == ZIP_ER_READ)
                throw XlsxError(Kind::NotSpreadsheet, "Cannot open the file " + file_name(path) + " (" + reason + ").");
            throw XlsxError(Kind::Damaged, "The spreadsheet file is damaged (" + reason + ").");
        }
    }
    ~Package() {
        if (zip_) zip_discard(zip_);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

    std::string read(const std::string& name) const {
        const zip_int64_t idx = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
        if (idx < 0) throw XlsxError(Kind::Damaged, "The spreadsheet file is damaged (" + name + " is missing).");
        zip_stat_t st;
        zip_stat_init(&st);
        zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(idx), 0);
        if (!f) throw XlsxError(Kind::Damaged, "The spreadsheet file is damaged (" + name + " cannot be read).");
        std::string data;
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(idx), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            data.reserve(static_cast<size_t>(std::min<zip_uint64_t>(st.size, 64u << 20)));
        char buf[1 << 16];
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf, sizeof buf);
            if (n < 0) {
                zip_fclose(f);
                throw XlsxError(Kind::Damaged, "The spreadsheet file is damaged (" + name + " cannot be read).");
            }
            if (n == 0) break;
            data.append(buf, static_cast<size_t>(n));
        }
        if (zip_fclose(f) != 0)
            throw XlsxError(Kind::Damaged, "The spreadsheet file is damaged (" + name + " fails its checksum).");
        return data;
    }

    pugi::xml_document xml(const std::string& name) const {
        const std::string data = read(name);
        pugi::xml_document doc;
        const auto res = doc.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
        if (!res)
            throw XlsxError(Kind::Damaged,
                            "The spreadsheet file is damaged (" + name + ", " + std::string(res.description()) + ").");
        return doc;
    }

private:
    zip_t* zip_ = nullptr;
    bool looks_like_zip_ = false;
};

// Resolves a relationship target against the folder of the part that owns it.
std::string resolve_target(const std::string& base_dir, std::string target) {
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::vector<std::string> parts;
    auto push_path = [&parts](const std::string& p) {
        size_t start = 0;
        while (start <= p.size()) {
            const auto slash = p.find('/', start);
            const std::string seg = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (seg == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!seg.empty() && seg != ".") {
                parts.push_back(seg);
            }
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    };
    push_path(base_dir);
    push_path(target);
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

struct Relationship {
    std::string type;    // last segment of the Type URI, e.g. "worksheet"
    std::string target;  // resolved part name
};

std::map<std::string, Relationship> read_relationships(const Package& pkg, const std::string& rels_name,
                                                       const std::string& base_dir) {
    std::map<std::string, Relationship> out;
    if (!pkg.has(rels_name)) return out;
    const auto doc = pkg.xml(rels_name);
    for_children(child(doc, "Relationships"), "Relationship", [&](const pugi::xml_node& r) {
        std::string type = attr(r, "Type").as_string();
        const auto slash = type.rfind('/');
        if (slash != std::string::npos) type = type.substr(slash + 1);
        if (std::string(attr(r, "TargetMode").as_string()) == "External") return;
        out[attr(r, "Id").as_string()] = {type, resolve_target(base_dir, attr(r, "Target").as_string())};
    });
    return out;
}

std::string dir_of(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

enum class FormatClass { Plain, DateTime, TimeOnly, Duration };

// Classifies a number format code: only its first section counts; quoted text, escaped and
// padding characters and bracketed groups are skipped ([h], [m], [s] make it a duration).
FormatClass classify_format_code(const std::string& code) {
    if (lower(trim(code)) == "general") return FormatClass::Plain;
    bool date_part = false, time_part = false, duration = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';') break;
        if (c == '"') {
            const auto close = code.find('"', i + 1);
            if (close == std::string::npos) break;
            i = close;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {
            ++i;
            continue;
        }
        if (c == '[') {
            const auto close = code.find(']', i + 1);
            if (close == std::string::npos) break;
            const std::string inner = lower(code.substr(i + 1, close - i - 1));
            if (!inner.empty() && inner.find_first_not_of(inner[0]) == std::string::npos &&
                (inner[0] == 'h' || inner[0] == 'm' || inner[0] == 's'))
                duration = true;
            i = close;
            continue;
        }
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (l == 'd' || l == 'y' || l == 'm') date_part = true;
        if (l == 'h' || l == 's') time_part = true;
        if ((l == 'a' || l == 'p') && i + 1 < code.size()) {
            const std::string rest = lower(code.substr(i, 5));
            if (rest.rfind("am/pm", 0) == 0 || rest.rfind("a/p", 0) == 0) time_part = true;
        }
    }
    if (duration) return FormatClass::Duration;
    // "m" next to h or s means minutes; a format with h/s but no d or y is a time of day.
    if (time_part) {
        const std::string lc = lower(code.substr(0, code.find(';')));
        const bool has_d_or_y = lc.find('d') != std::string::npos || lc.find('y') != std::string::npos;
        return has_d_or_y ? FormatClass::DateTime : FormatClass::TimeOnly;
    }
    return date_part ? FormatClass::DateTime : FormatClass::Plain;
}

FormatClass classify_builtin(int id) {
    if ((id >= 14 && id <= 17) || id == 22) return FormatClass::DateTime;
    if ((id >= 18 && id <= 21) || id == 45 || id == 47) return FormatClass::TimeOnly;
    if (id == 46) return FormatClass::Duration;
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return FormatClass::DateTime;
    return FormatClass::Plain;
}

// Per cell-style index: how its number format treats numbers.
std::vector<FormatClass> read_style_classes(const Package& pkg, const std::string& styles_part) {
    std::vector<FormatClass> out;
    if (styles_part.empty() || !pkg.has(styles_part)) return out;
    const auto doc = pkg.xml(styles_part);
    const auto sheet = child(doc, "styleSheet");
    std::unordered_map<int, FormatClass> custom;
    for_children(child(sheet, "numFmts"), "numFmt", [&](const pugi::xml_node& f) {
        custom[attr(f, "numFmtId").as_int(-1)] = classify_format_code(attr(f, "formatCode").as_string());
    });
    for_children(child(sheet, "cellXfs"), "xf", [&](const pugi::xml_node& xf) {
        const int id = attr(xf, "numFmtId").as_int(0);
        const auto it = custom.find(id);
        out.push_back(it != custom.end() ? it->second : classify_builtin(id));
    });
    return out;
}

struct SheetRef {
    std::string name;
    std::string part;
};

struct Book {
    std::vector<SheetRef> sheets;
    int active = 0;
    bool date1904 = false;
    std::string shared_strings_part;
    std::string styles_part;
};

Book read_book(const Package& pkg) {
    std::string workbook_part;
    for (const auto& [id, rel] : read_relationships(pkg, "_rels/.rels", ""))
        if (rel.type == "officeDocument") workbook_part = rel.target;
    if (workbook_part.empty() || !pkg.has(workbook_part)) {
        if (pkg.has("xl/workbook.xml")) workbook_part = "xl/workbook.xml";
        else throw XlsxError(Kind::NotSpreadsheet, "The file is not an Excel (.xlsx) spreadsheet (no workbook).");
    }
    const auto doc = pkg.xml(workbook_part);
    const auto wb = child(doc, "workbook");
    if (!wb) throw XlsxError(Kind::NotSpreadsheet, "The file is not an Excel (.xlsx) spreadsheet (no workbook).");

    const std::string base = dir_of(workbook_part);
    const std::string rels_name = (base.empty() ? "" : base + "/") + "_rels/" +
                                  workbook_part.substr(workbook_part.rfind('/') + 1) + ".rels";
    const auto rels = read_relationships(pkg, rels_name, base);

    Book book;
    const std::string d1904 = lower(attr(child(wb, "workbookPr"), "date1904").as_string());
    book.date1904 = d1904 == "1" || d1904 == "true";
    book.active = attr(child(child(wb, "bookViews"), "workbookView"), "activeTab").as_int(0);
    for_children(child(wb, "sheets"), "sheet", [&](const pugi::xml_node& s) {
        const auto it = rels.find(attr(s, "id").as_string());
        if (it != rels.end()) book.sheets.push_back({s.attribute("name").as_string(), it->second.target});
    });
    for (const auto& [id, rel] : rels) {
        if (rel.type == "sharedStrings") book.shared_strings_part = rel.target;
        if (rel.type == "styles") book.styles_part = rel.target;
    }
    if (book.shared_strings_part.empty() && pkg.has(resolve_target(base, "sharedStrings.xml")))
        book.shared_strings_part = resolve_target(base, "sharedStrings.xml");
    if (book.styles_part.empty() && pkg.has(resolve_target(base, "styles.xml")))
        book.styles_part = resolve_target(base, "styles.xml");
    if (book.sheets.empty())
        throw XlsxError(Kind::Damaged, "The spreadsheet file is damaged (the workbook lists no sheets).");
    if (book.active < 0 || book.active >= static_cast<int>(book.sheets.size())) book.active = 0;
    return book;
}

std::vector<std::string> read_shared_strings(const Package& pkg, const std::string& part) {
    std::vector<std::string> out;
    if (part.empty() || !pkg.has(part)) return out;
    const auto doc = pkg.xml(part);
    for_children(child(doc, "sst"), "si", [&](const pugi::xml_node& si) { out.push_back(string_item_text(si)); });
    return out;
}

// "B12" -> column 1, row 12 (both from the reference; row 0 when absent).
bool parse_ref(const char* ref, int& col, int& row) {
    col = 0;
    row = 0;
    const char* p = ref;
    int letters = 0;
    while (std::isalpha(static_cast<unsigned char>(*p))) {
        col = col * 26 + (std::toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
        ++p;
        if (++letters > 3) return false;
    }
    if (letters == 0) return false;
    col -= 1;
    while (*p == '$') ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        row = row * 10 + (*p - '0');
        if (row > 1048576) return false;
        ++p;
    }
    return *p == '\0';
}

bool parse_double(std::string_view s, double& out) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // Decimal numbers only: no hexadecimal, infinity or not-a-number words.
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
            return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Date text of a serial number in the workbook's date system.
std::string serial_to_text(double serial, bool date1904, FormatClass cls) {
    using namespace std::chrono;
    long long secs_total = std::llround(serial * 86400.0);
    long long day_count = secs_total / 86400;
    long long secs = secs_total % 86400;
    if (secs < 0) {
        secs += 86400;
        day_count -= 1;
    }
    const int h = static_cast<int>(secs / 3600), m = static_cast<int>(secs / 60 % 60), s = static_cast<int>(secs % 60);
    const std::string time = two(h) + ":" + two(m) + ":" + two(s);
    if (cls == FormatClass::TimeOnly && serial >= 0 && serial < 1) return time;
    sys_days base;
    if (date1904) {
        base = sys_days{year{1904} / January / 1};
    } else if (day_count < 60) {
        // Serials 1..59 count from 31 December 1899 (serial 0 shows as that day too).
        base = sys_days{year{1899} / December / 31};
    } else {
        // From 61 on, one day is lost to the non-existent 29 February 1900 (serial 60 maps to 28 February).
        base = sys_days{year{1899} / December / 30};
    }
    const year_month_day ymd{base + days{day_count}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    std::string out = buf;
    if (secs != 0) out += " " + time;
    return out;
}

Sheet read_sheet_part(const Package& pkg, const Book& book, const SheetRef& ref) {
    const auto strings = read_shared_strings(pkg, book.shared_strings_part);
    const auto styles = read_style_classes(pkg, book.styles_part);
    const auto doc = pkg.xml(ref.part);
    const auto data = child(child(doc, "worksheet"), "sheetData");

    Sheet sheet;
    sheet.name = ref.name;
    std::map<int, SheetRow> rows;  // 1-based row number -> cells
    int next_row = 1;
    for_children(data, "row", [&](const pugi::xml_node& r) {
        const int row_no = attr(r, "r").as_int(next_row);
        next_row = row_no + 1;
        if (row_no < 1 || row_no > 1048576) return;
        SheetRow& cells = rows[row_no];
        int next_col = 0;
        for_children(r, "c", [&](const pugi::xml_node& c) {
            int col = next_col, rr = 0;
            if (auto ra = attr(c, "r")) {
                if (!parse_ref(ra.as_string(), col, rr))
                    throw XlsxError(Kind::Damaged, std::string("The spreadsheet file is damaged (bad cell reference ") +
                                                       ra.as_string() + ").");
            }
            next_col = col + 1;
            if (col < 0 || col >= 16384) return;

            const std::string t = attr(c, "t").as_string();
            const auto v = child(c, "v");
            const std::string vtext = v ? v.text().get() : "";
            Cell cell;
            if (t == "inlineStr") {
                if (auto is = child(c, "is")) cell = Cell::make_text(string_item_text(is));
                else if (v) cell = Cell::make_text(decode_escapes(vtext));
            } else if (!v) {
                // A styled blank cell: no value.
            } else if (t == "s") {
                int idx = -1;
                const auto res = std::from_chars(vtext.data(), vtext.data() + vtext.size(), idx);
                if (res.ec != std::errc() || idx < 0 || idx >= static_cast<int>(strings.size()))
                    throw XlsxError(Kind::Damaged, "The spreadsheet file is damaged (a cell names a missing text).");
                cell = Cell::make_text(strings[static_cast<size_t>(idx)]);
            } else if (t == "str") {
                cell = Cell::make_text(decode_escapes(vtext));
            } else if (t == "b") {
                cell.type = Cell::Type::Boolean;
                cell.number = (trim(vtext) == "1" || lower(trim(vtext)) == "true") ? 1.0 : 0.0;
            } else if (t == "e") {
                cell.type = Cell::Type::Error;
                cell.text = vtext;
            } else if (t == "d") {
                // ISO 8601 text; keep its date and time in our form.
                std::string iso = trim(vtext);
                std::replace(iso.begin(), iso.end(), 'T', ' ');
                if (iso.size() > 19) iso = iso.substr(0, 19);
                if (iso.size() == 19 && iso.substr(10) == " 00:00:00") iso = iso.substr(0, 10);
                cell.type = Cell::Type::Date;
                cell.text = iso;
                cell.number = std::nan("");  // no serial number behind an ISO text date
            } else {
                double num = 0;
                if (!parse_double(vtext, num))
                    throw XlsxError(Kind::Damaged, "The spreadsheet file is damaged (cell " + column_name(col) +
                                                       std::to_string(row_no) + " holds no readable number).");
                const int s = attr(c, "s").as_int(0);
                const FormatClass cls =
                    (s >= 0 && s < static_cast<int>(styles.size())) ? styles[static_cast<size_t>(s)] : FormatClass::Plain;
                if ((cls == FormatClass::DateTime || cls == FormatClass::TimeOnly) && num >= 0 && num < 2958466) {
                    cell.type = Cell::Type::Date;
                    cell.number = num;
                    cell.text = serial_to_text(num, book.date1904, cls);
                } else {
                    cell = Cell::make_number(num);
                }
            }
            if (cell.is_empty()) return;
            if (static_cast<int>(cells.size()) <= col) cells.resize(static_cast<size_t>(col) + 1);
            cells[static_cast<size_t>(col)] = std::move(cell);
        });
    });
    for (auto it = rows.begin(); it != rows.end();) {
        auto& cells = it->second;
        while (!cells.empty() && cells.back().is_empty()) cells.pop_back();
        it = cells.empty() ? rows.erase(it) : std::next(it);
    }
    if (rows.empty()) throw XlsxError(Kind::EmptySheet, "Excel file is empty.");
    const int first = rows.begin()->first, last = rows.rbegin()->first;
    sheet.first_row = first;
    sheet.rows.resize(static_cast<size_t>(last - first + 1));
    for (auto& [no, cells] : rows) sheet.rows[static_cast<size_t>(no - first)] = std::move(cells);
    return sheet;
}

}  // namespace

Cell Cell::make_text(std::string s) {
    Cell c;
    c.type = Type::Text;
    c.text = std::move(s);
    return c;
}

Cell Cell::make_number(double v) {
    Cell c;
    c.type = Type::Number;
    c.number = v;
    return c;
}

std::string Cell::to_text() const {
    switch (type) {
        case Type::Empty:
            return {};
        case Type::Text:
        case Type::Error:
        case Type::Date:
            return text;
        case Type::Boolean:
            return number != 0 ? "TRUE" : "FALSE";
        case Type::Number: {
            if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
                return std::to_string(static_cast<long long>(number));
            }
            char buf[64];
            const auto res = std::to_chars(buf, buf + sizeof buf, number);
            return std::string(buf, res.ptr);
        }
    }
    return {};
}

std::optional<double> Cell::to_number() const {
    switch (type) {
        case Type::Number:
        case Type::Boolean:
            return number;
        case Type::Date:
            if (std::isnan(number)) return std::nullopt;
            return number;
        case Type::Text: {
            double v = 0;
            if (parse_double(text, v)) return v;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::string> Cell::date_iso() const {
    auto valid_iso_prefix = [](const std::string& s) -> std::optional<std::string> {
        if (s.size() < 10) return std::nullopt;
        const std::string d = s.substr(0, 10);
        if (d[4] != '-' || d[7] != '-') return std::nullopt;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (!std::isdigit(static_cast<unsigned char>(d[static_cast<size_t>(i)]))) return std::nullopt;
        if (s.size() > 10 && s[10] != 'T' && s[10] != ' ') return std::nullopt;
        using namespace std::chrono;
        const year_month_day ymd{year{std::stoi(d.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(d.substr(5, 2)))},
                                 day{static_cast<unsigned>(std::stoi(d.substr(8, 2)))}};
        if (!ymd.ok()) return std::nullopt;
        return d;
    };
    if (type == Type::Date) return valid_iso_prefix(text);
    if (type == Type::Text) return valid_iso_prefix(trim(text));
    return std::nullopt;
}

Sheet read_active_sheet(const std::string& path) {
    Package pkg(path);
    const Book book = read_book(pkg);
    return read_sheet_part(pkg, book, book.sheets[static_cast<size_t>(book.active)]);
}

Sheet read_sheet(const std::string& path, const std::string& name) {
    Package pkg(path);
    const Book book = read_book(pkg);
    for (const auto& s : book.sheets)
        if (s.name == name) return read_sheet_part(pkg, book, s);
    throw XlsxError(Kind::NoSuchSheet, "The spreadsheet has no sheet named \"" + name + "\".");
}

std::vector<std::string> sheet_names(const std::string& path) {
    Package pkg(path);
    std::vector<std::string> out;
    for (const auto& s : read_book(pkg).sheets) out.push_back(s.name);
    return out;
}

std::string column_name(int index) {
    std::string out;
    for (int n = index + 1; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    return out;
}

namespace {

// Frees a workbook abandoned after an error without writing anything to disk.
struct WorkbookGuard {
    lxw_workbook* wb = nullptr;
    ~WorkbookGuard() {
        if (wb) lxw_workbook_free(wb);
    }
};

void check(lxw_error err, const std::string& what) {
    if (err != LXW_NO_ERROR)
        throw XlsxError(Kind::WriteFailed, "Could not write the spreadsheet, " + what + " (" + lxw_strerror(err) + ").");
}

}  // namespace

void write_workbook(const std::string& path, const std::vector<SheetData>& sheets, const WriteOptions& options) {
    lxw_workbook_options opts{};
    opts.constant_memory = options.inline_strings ? LXW_TRUE : LXW_FALSE;
    opts.tmpdir = nullptr;
    opts.use_zip64 = LXW_FALSE;
    WorkbookGuard closer;
    closer.wb = workbook_new_opt(path.c_str(), &opts);
    if (!closer.wb) throw XlsxError(Kind::WriteFailed, "Could not create the spreadsheet " + file_name(path) + ".");
    lxw_workbook* wb = closer.wb;

    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    std::map<std::string, lxw_format*> date_formats;
    auto date_format = [&](const std::string& code) {
        auto& f = date_formats[code];
        if (!f) {
            f = workbook_add_format(wb);
            format_set_num_format(f, code.c_str());
        }
        return f;
    };

    std::vector<lxw_worksheet*> added;
    for (const auto& sd : sheets) {
        if (!sd.name.empty()) check(workbook_validate_sheet_name(wb, sd.name.c_str()), "sheet name \"" + sd.name + "\"");
        lxw_worksheet* ws = workbook_add_worksheet(wb, sd.name.empty() ? nullptr : sd.name.c_str());
        if (!ws) throw XlsxError(Kind::WriteFailed, "Could not add the sheet \"" + sd.name + "\".");
        added.push_back(ws);
        for (size_t c = 0; c < sd.column_widths.size(); ++c)
            check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), sd.column_widths[c],
                                       nullptr),
                  "column width");
        for (size_t r = 0; r < sd.rows.size(); ++r) {
            lxw_format* fmt = (sd.bold_first_row && r == 0) ? bold : nullptr;
            for (size_t c = 0; c < sd.rows[r].size(); ++c) {
                const auto row = static_cast<lxw_row_t>(r);
                const auto col = static_cast<lxw_col_t>(c);
                const std::string where = "cell " + column_name(static_cast<int>(c)) + std::to_string(r + 1);
                const WriteValue& v = sd.rows[r][c];
                if (const auto* s = std::get_if<std::string>(&v)) {
                    // libxlsxwriter refuses empty strings; an empty text is a blank cell.
                    if (s->empty()) {
                        if (fmt) check(worksheet_write_blank(ws, row, col, fmt), where);
                    } else {
                        check(worksheet_write_string(ws, row, col, s->c_str(), fmt), where);
                    }
                } else if (const auto* d = std::get_if<double>(&v)) {
                    check(worksheet_write_number(ws, row, col, *d, fmt), where);
                } else if (const auto* b = std::get_if<bool>(&v)) {
                    check(worksheet_write_boolean(ws, row, col, *b ? 1 : 0, fmt), where);
                } else if (const auto* dc = std::get_if<DateCell>(&v)) {
                    lxw_datetime dt{dc->year, dc->month, dc->day, dc->hour, dc->minute, dc->second};
                    check(worksheet_write_datetime(ws, row, col, &dt, date_format(dc->format)), where);
                }
            }
        }
    }
    if (options.active_sheet > 0 && options.active_sheet < static_cast<int>(added.size()))
        worksheet_activate(added[static_cast<size_t>(options.active_sheet)]);
    closer.wb = nullptr;
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw XlsxError(Kind::WriteFailed, "Could not save the spreadsheet " + file_name(path) + " (" + lxw_strerror(err) + ").");
}

}  // namespace utils::xlsx
