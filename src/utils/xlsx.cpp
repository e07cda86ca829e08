// XLSX reading (libzip + Qt's XML stream reader) and writing (libxlsxwriter).
#include "utils/xlsx.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <QLatin1String>
#include <QString>
#include <QXmlStreamReader>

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
#include <new>
#include <unordered_map>

namespace utils::xlsx {

namespace {

using Kind = XlsxError::Kind;

// Messages name the file without its folder: they end up in message boxes, which cut texts at
// the first colon (as in a drive letter).
std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Strips ASCII whitespace from both ends; a text of nothing but whitespace becomes empty.
std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower() is undefined for negative values,
    // which the bytes of UTF-8 text can be where char is signed. In the default C locale just A to
    // Z change.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns the error instead of throwing it, so that callers write "throw damaged(...)" and the
// compiler sees that the path ends there.
XlsxError damaged(const std::string& what) {
    return XlsxError(Kind::Damaged, "The spreadsheet file is damaged (" + what + ").");
}

// Thousands separated, for the limits named in messages.
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: 1048576 has
        // seven digits, so commas fall before indexes 1 and 4, giving 1,048,576.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Turns the _xHHHH_ escapes of spreadsheet texts into the characters they name, such as _x000D_
// into a carriage return. An escaped underscore protects a literal one: _x005F_x000D_ comes out as
// the text _x000D_, since decoding goes on after the first escape and does not look at its own
// output again.
std::string decode_escapes(const std::string& s) {
    if (s.find("_x") == std::string::npos) return s;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound on i + 6 makes the whole seven-character pattern readable before its parts are
        // tested.
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned code = 0;
            const auto res = std::from_chars(s.data() + i + 2, s.data() + i + 6, code, 16);
            // All four characters must be hexadecimal digits; from_chars stops early at something
            // like _x00G1_, and the text is then copied as it stands.
            if (res.ec == std::errc() && res.ptr == s.data() + i + 6) {
                // Encode the code unit as UTF-8 (surrogates are left as they are: rare and invalid alone).
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    // Three bytes cover the rest of the 16-bit range. 0x20AC gives 0xE0|2, 0x80|2
                    // and 0x80|0x2C, which is E2 82 AC.
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                // Six here and one from the loop step over the seven characters of the escape.
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A whole number of decimal digits (blanks around it allowed), as a wide integer; nothing for
// other text or one too long to be a count of rows or columns.
std::optional<std::int64_t> parse_whole(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // from_chars does not accept a leading plus sign, so it is taken off first. A minus sign is
    // accepted, which is why callers that need a count or an index check for negative values
    // themselves.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // Eighteen digits fit in 64 bits, so the conversion below cannot overflow.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// One part of the package read as a stream of XML tokens. The part is inflated in slices
// that are handed to the parser as it needs them, so only a slice and what the caller keeps
// are held in memory; the inflated bytes are counted against MAX_PART_BYTES. Element and
// attribute names are compared without their namespace prefix.
class XmlPart {
public:
    // The part borrows the archive handle, so the Package it came from must outlive it.
    XmlPart(zip_t* zip, zip_uint64_t index, std::string name) : name_(std::move(name)) {
        zip_stat_t st;
        zip_stat_init(&st);
        // A part that declares too large a size is refused before any of it is inflated. The
        // declared size may be absent or untrue, so feed() counts the real bytes as well.
        if (zip_stat_index(zip, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > MAX_PART_BYTES)
            throw too_large();
        file_ = zip_fopen_index(zip, index, 0);
        if (!file_) throw damaged(name_ + " cannot be read");
        // Without namespace processing a prefix such as r: stays in the qualified name, and
        // local() cuts it off for each comparison.
        xml_.setNamespaceProcessing(false);
    }
    ~XmlPart() {
        // finish() sets file_ to null after closing it, so the handle is closed once on either
        // path.
        if (file_) zip_fclose(file_);
    }
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // The next token, or EndDocument once the root element has closed. Malformed XML, a part
    // that ends before its root element closes and one beyond the size limit throw.
    QXmlStreamReader::TokenType next() {
        if (done_) return QXmlStreamReader::EndDocument;
        // An end element stays in path_ until the following call, so that is() can still name the
        // element that has just closed. Here it is finally taken off.
        if (popping_) {
            --depth_;
            popping_ = false;
        }
        for (;;) {
            const auto t = xml_.readNext();
            if (t == QXmlStreamReader::Invalid) {
                // Running out of data is the parser's normal state between slices: feed it another
                // and read again. It becomes an error only when the archive entry has no more
                // bytes to give.
                if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !eof_) {
                    feed();
                    continue;
                }
                if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    throw damaged(name_ + " ends too early");
                throw damaged(name_ + ", " + xml_.errorString().toStdString());
            }
            if (t == QXmlStreamReader::StartElement) {
                // The names are kept in reused strings: no allocation per element.
                if (depth_ == path_.size()) path_.emplace_back();
                // resize(0) empties the string but keeps its buffer for the next element at this
                // depth.
                path_[depth_].resize(0);
                path_[depth_].append(local(xml_.qualifiedName()));
                ++depth_;
            } else if (t == QXmlStreamReader::EndElement) {
                popping_ = true;
                // The root has closed. Callers see EndDocument straight away, and whatever follows
                // the root is not parsed; finish() just reads it through for the checksum.
                if (depth_ == 1) {
                    done_ = true;
                    depth_ = 0;
                    popping_ = false;
                    return QXmlStreamReader::EndDocument;
                }
            } else if (t == QXmlStreamReader::EndDocument) {
                done_ = true;
            }
            return t;
        }
    }

    // Open elements, the current start element included (its end element excluded).
    std::size_t depth() const { return depth_ - (popping_ ? 1 : 0); }
    // Whether the open elements are exactly these local names, outermost first.
    bool at(std::initializer_list<const char*> names) const {
        // On an end element depth() leaves out the closing element, so at() then describes its
        // parent, while is() names the element itself. read_sheet_part() uses the two together to
        // spot the end of a row.
        if (depth() != names.size()) return false;
        std::size_t i = 0;
        for (const char* n : names)
            if (path_[i++] != QLatin1String(n)) return false;
        return true;
    }
    // The current start element's local name.
    bool is(const char* name) const { return depth_ > 0 && path_[depth_ - 1] == QLatin1String(name); }

    // The value of the current start element's attribute with that local name; none when absent.
    std::optional<std::string> attribute(const char* name) const {
        // The parser holds attributes for the current start element alone, so callers must read
        // what they need before they call next() again.
        const QXmlStreamAttributes attributes = xml_.attributes();
        for (const auto& a : attributes)
            if (local(a.qualifiedName()) == QLatin1String(name)) return a.value().toString().toStdString();
        return std::nullopt;
    }
    std::string attribute_or(const char* name, const std::string& fallback = {}) const {
        return attribute(name).value_or(fallback);
    }
    int int_attribute(const char* name, int fallback) const {
        const auto v = attribute(name);
        const auto n = v ? parse_whole(*v) : std::nullopt;
        // An absent attribute, one that is not a whole number and one too large for an int are all
        // answered with the fallback.
        if (!n || *n > INT32_MAX) return fallback;
        return static_cast<int>(*n);
    }
    // The text of the current Characters token, as UTF-8.
    std::string text() const { return xml_.text().toString().toStdString(); }

    // Reads the rest of the part, so that a damaged archive is found by its checksum.
    void finish() {
        while (!done_) next();
        while (!eof_) feed();
        // libzip reports a checksum mismatch once the entry has been read to its end, hence the
        // two loops above. The result of zip_fclose() is checked here, unlike in the destructor,
        // which cannot throw.
        const int rc = zip_fclose(file_);
        file_ = nullptr;
        if (rc != 0) throw damaged(name_ + " fails its checksum");
    }

private:
    // "r:id" becomes "id" and "x:row" becomes "row", so files match whatever prefixes their writer
    // chose. The result is a view into the name passed in and must not outlive it.
    static QStringView local(QStringView qualified) {
        const auto colon = qualified.indexOf(u':');
        return colon < 0 ? qualified : qualified.mid(colon + 1);
    }

    XlsxError too_large() const {
        return XlsxError(Kind::TooLarge, "The spreadsheet is too large to read (" + name_ + " holds more than " +
                                             grouped(MAX_PART_BYTES >> 20) + " MB).");
    }

    void feed() {
        char buf[1 << 16];
        const zip_int64_t n = zip_fread(file_, buf, sizeof buf);
        if (n < 0) throw damaged(name_ + " cannot be read");
        if (n == 0) {
            eof_ = true;
            return;
        }
        // Counted before the bytes reach the parser, so a small entry that inflates enormously is
        // stopped within one slice of the limit.
        inflated_ += static_cast<std::uint64_t>(n);
        if (inflated_ > MAX_PART_BYTES) throw too_large();
        // After the root has closed the bytes are still read and counted, but the parser no longer
        // needs them.
        if (!done_) xml_.addData(QByteArray(buf, static_cast<qsizetype>(n)));
    }

    std::string name_;
    zip_file_t* file_ = nullptr;
    QXmlStreamReader xml_;
    std::vector<QString> path_;  // local names of the open elements: the first depth_ entries
    std::size_t depth_ = 0;
    bool popping_ = false;  // the last token was an end element, still counted in depth_
    bool eof_ = false;
    bool done_ = false;
    std::uint64_t inflated_ = 0;
};

// The zip package, open for reading.
class Package {
public:
    // Opens the file twice: first as a plain stream, to tell an unopenable file from a bad one and
    // to look at its first four bytes, then through libzip. When this throws, zip_ is null, so
    // nothing is left to close.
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
            // Copied into a string of its own before zip_error_fini(), which may free the text
            // that zip_error_strerror() returned.
            const std::string reason = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            // A file that starts like a zip but has no readable directory, such as one cut short
            // in copying, falls through to the damaged error below. One without that signature is
            // reported as not being a spreadsheet at all.
            if (err == ZIP_ER_NOZIP && !looks_like_zip_)
                throw XlsxError(Kind::NotSpreadsheet, "The file is not an Excel (.xlsx) spreadsheet.");
            if (err == ZIP_ER_OPEN || err == ZIP_ER_NOENT || err == ZIP_ER_READ)
                throw XlsxError(Kind::NotSpreadsheet, "Cannot open the file " + file_name(path) + " (" + reason + ").");
            throw damaged(reason);
        }
    }
    ~Package() {
        // Closes the archive without writing to it.
        if (zip_) zip_discard(zip_);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Names are matched without regard to case, here and in open(), so the two agree on whether a
    // part exists.
    bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

    std::unique_ptr<XmlPart> open(const std::string& name) const {
        const zip_int64_t idx = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
        if (idx < 0) throw damaged(name + " is missing");
        return std::make_unique<XmlPart>(zip_, static_cast<zip_uint64_t>(idx), name);
    }

private:
    zip_t* zip_ = nullptr;
    bool looks_like_zip_ = false;
};

// Text of a string item (<si> or <is>), the part standing on its start element: the item's
// own <t>, or the first <t> of each run, skipping phonetic runs.
std::string read_string_item(XmlPart& x) {
    // All levels are measured from the item's own depth, which lets the same code read <si> in the
    // shared strings and <is> inside a cell.
    const std::size_t item = x.depth();
    std::string out;
    bool collecting = false, in_run = false, run_has_text = false;
    for (;;) {
        const auto t = x.next();
        if (t == QXmlStreamReader::EndDocument) break;
        if (t == QXmlStreamReader::StartElement) {
            const std::size_t rel = x.depth() - item;
            if (rel == 1 && x.is("t")) {
                collecting = true;
            } else if (rel == 1 && x.is("r")) {
                in_run = true;
                // For an item with the runs "Net " and "total" the result is "Net total". A <t>
                // inside a phonetic run is at level 2 too, but in_run is false there, so its text
                // is left out.
                run_has_text = false;
            } else if (rel == 2 && in_run && x.is("t") && !run_has_text) {
                collecting = true;
                run_has_text = true;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            // At the item's own end tag the depth falls below its starting level. The tag is
            // consumed here, and the caller goes on with what follows the item.
            if (x.depth() < item) break;
            collecting = false;
            if (x.depth() == item) in_run = false;
        } else if (t == QXmlStreamReader::Characters && collecting) {
            out += x.text();
        }
    }
    return decode_escapes(out);
}

// Resolves a relationship target against the folder of the part that owns it.
std::string resolve_target(const std::string& base_dir, std::string target) {
    // A target with a leading slash counts from the package root. The slash is dropped because the
    // names of zip entries have none.
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::vector<std::string> parts;
    // Adds one path segment by segment. With base "xl", the target "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml" and "../docs/a.xml" gives "docs/a.xml". A ".." at the root is
    // ignored, so the result stays inside the package.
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

// Maps relationship ids to their targets. A missing relationships part gives an empty map and not
// an error, which lets read_book() fall back on the usual part names. If an id appears twice, the
// later entry wins.
std::map<std::string, Relationship> read_relationships(const Package& pkg, const std::string& rels_name,
                                                       const std::string& base_dir) {
    std::map<std::string, Relationship> out;
    if (!pkg.has(rels_name)) return out;
    auto x = pkg.open(rels_name);
    for (auto t = x->next(); t != QXmlStreamReader::EndDocument; t = x->next()) {
        if (t != QXmlStreamReader::StartElement || !x->at({"Relationships", "Relationship"})) continue;
        std::string type = x->attribute_or("Type");
        const auto slash = type.rfind('/');
        // Keeping just the last segment of the URI lets read_book() compare short names, whatever
        // namespace the URI belongs to.
        if (slash != std::string::npos) type = type.substr(slash + 1);
        // An external target is an address outside the package, not the name of a part, so it must
        // not be resolved as one.
        if (x->attribute_or("TargetMode") == "External") continue;
        out[x->attribute_or("Id")] = {type, resolve_target(base_dir, x->attribute_or("Target"))};
    }
    x->finish();
    return out;
}

std::string dir_of(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

// Decides how read_cell() presents a number: DateTime and TimeOnly become date cells with text,
// while Plain and Duration stay numbers.
enum class FormatClass { Plain, DateTime, TimeOnly, Duration };

// Classifies a number format code: only its first section counts; quoted text, escaped and
// padding characters and bracketed groups are skipped ([h], [m], [s] make it a duration).
FormatClass classify_format_code(const std::string& code) {
    if (lower(trim(code)) == "general") return FormatClass::Plain;
    bool date_part = false, time_part = false, duration = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        // A semicolon ends the first section; the later sections are not looked at.
        if (c == ';') break;
        if (c == '"') {
            const auto close = code.find('"', i + 1);
            if (close == std::string::npos) break;
            i = close;
            continue;
        }
        // These three act on the character after them, which is therefore no format letter and is
        // skipped too.
        if (c == '\\' || c == '_' || c == '*') {
            ++i;
            continue;
        }
        if (c == '[') {
            const auto close = code.find(']', i + 1);
            if (close == std::string::npos) break;
            const std::string inner = lower(code.substr(i + 1, close - i - 1));
            // A duration group repeats a single letter, as in [h] or [mm]. A group such as [Red]
            // mixes letters and is passed over, so its "d" does not count as a day.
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
            // The letters a and p count only as part of an am/pm or a/p marker; alone they say
            // nothing about time.
            const std::string rest = lower(code.substr(i, 5));
            if (rest.rfind("am/pm", 0) == 0 || rest.rfind("a/p", 0) == 0) time_part = true;
        }
    }
    if (duration) return FormatClass::Duration;
    // "m" next to h or s means minutes; a format with h/s but no d or y is a time of day.
    if (time_part) {
        // With h or s present, "m" is no sign of a date, so only d and y are looked for: "h:mm" is
        // TimeOnly and "d/m/yy h:mm" is DateTime.
        const std::string lc = lower(code.substr(0, code.find(';')));
        const bool has_d_or_y = lc.find('d') != std::string::npos || lc.find('y') != std::string::npos;
        return has_d_or_y ? FormatClass::DateTime : FormatClass::TimeOnly;
    }
    return date_part ? FormatClass::DateTime : FormatClass::Plain;
}

// Used for ids that the styles part does not define with a code of its own. An id that no test
// lists is treated as a plain number.
FormatClass classify_builtin(int id) {
    if ((id >= 14 && id <= 17) || id == 22) return FormatClass::DateTime;
    if ((id >= 18 && id <= 21) || id == 45 || id == 47) return FormatClass::TimeOnly;
    if (id == 46) return FormatClass::Duration;
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return FormatClass::DateTime;
    return FormatClass::Plain;
}

bool parse_double(std::string_view s, double& out) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // As in parse_whole(), from_chars would refuse a leading plus sign. "+1.5e3" is read as 1500.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // Decimal numbers only: no hexadecimal, infinity or not-a-number words.
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
            return false;
    // from_chars ignores the locale, so the decimal point is a dot on every system. The end
    // pointer must reach the end of the text, or "12-3" would pass as 12.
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
    // Rounding to whole seconds before the split carries over correctly: 45292.999999 rounds up to
    // midnight and becomes day 45293 with no time, not day 45292 at 24:00:00.
    long long secs_total = std::llround(serial * 86400.0);
    long long day_count = secs_total / 86400;
    long long secs = secs_total % 86400;
    // Integer division rounds towards zero, so a negative serial leaves a negative remainder. For
    // -0.25 that is -21600 seconds, which becomes 64800 seconds (18:00) of day -1.
    if (secs < 0) {
        secs += 86400;
        day_count -= 1;
    }
    const int h = static_cast<int>(secs / 3600), m = static_cast<int>(secs / 60 % 60), s = static_cast<int>(secs % 60);
    const std::string time = two(h) + ":" + two(m) + ":" + two(s);
    // A pure time has no date to show: 0.75 gives "18:00:00". From 1 on, even a time format gets
    // the date in front.
    if (cls == FormatClass::TimeOnly && serial >= 0 && serial < 1) return time;
    sys_days base;
    if (date1904) {
        // In this system serial 0 is 1 January 1904 itself, and the 1900 leap-day correction below
        // does not apply.
        base = sys_days{year{1904} / January / 1};
    } else if (day_count < 60) {
        // Serials 1..59 count from 31 December 1899 (serial 0 shows as that day too).
        base = sys_days{year{1899} / December / 31};
    } else {
        // From 61 on, one day is lost to the non-existent 29 February 1900 (serial 60 maps to 28 February).
        base = sys_days{year{1899} / December / 30};
    }
    // With the 1900 system, 45292.5 gives day 45292, which is 1 January 2024, and the full text
    // "2024-01-01 12:00:00".
    const year_month_day ymd{base + days{day_count}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    std::string out = buf;
    // Midnight is left out, so a plain date reads as ten characters.
    if (secs != 0) out += " " + time;
    return out;
}

// Per cell-style index: how its number format treats numbers.
std::vector<FormatClass> read_style_classes(const Package& pkg, const std::string& styles_part) {
    // Empty when the workbook has no styles part; read_cell() then treats its numbers as plain.
    std::vector<FormatClass> out;
    if (styles_part.empty() || !pkg.has(styles_part)) return out;
    std::unordered_map<int, FormatClass> custom;
    // Format ids are gathered first and resolved after the loop, so the result does not depend on
    // whether numFmts comes before cellXfs. The position in this list is the index that a cell's
    // "s" attribute refers to.
    std::vector<int> xf_formats;
    auto x = pkg.open(styles_part);
    for (auto t = x->next(); t != QXmlStreamReader::EndDocument; t = x->next()) {
        if (t != QXmlStreamReader::StartElement) continue;
        if (x->at({"styleSheet", "numFmts", "numFmt"}))
            custom[x->int_attribute("numFmtId", -1)] = classify_format_code(x->attribute_or("formatCode"));
        else if (x->at({"styleSheet", "cellXfs", "xf"}))
            xf_formats.push_back(x->int_attribute("numFmtId", 0));
    }
    x->finish();
    out.reserve(xf_formats.size());
    for (const int id : xf_formats) {
        const auto it = custom.find(id);
        // A format defined in the file takes precedence over the built-in meaning of the same id.
        out.push_back(it != custom.end() ? it->second : classify_builtin(id));
    }
    return out;
}

struct SheetRef {
    std::string name;
    std::string part;
};

// What read_book() learns about the workbook. The sheets are in workbook order, active is a valid
// index into them, and a part name is empty when the workbook has no such part.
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
        // A package whose root relationships are missing or point nowhere can still be read if the
        // workbook has its customary name.
        if (pkg.has("xl/workbook.xml")) workbook_part = "xl/workbook.xml";
        else throw XlsxError(Kind::NotSpreadsheet, "The file is not an Excel (.xlsx) spreadsheet (no workbook).");
    }
    Book book;
    std::vector<std::pair<std::string, std::string>> listed;  // sheet name, relationship id
    bool is_workbook = false, view_seen = false;
    {
        auto x = pkg.open(workbook_part);
        for (auto t = x->next(); t != QXmlStreamReader::EndDocument; t = x->next()) {
            if (t != QXmlStreamReader::StartElement) continue;
            if (x->depth() == 1) {
                // The root element decides whether this part is a workbook. On another root the
                // loop stops and finish() is skipped, as the file is refused below anyway.
                is_workbook = x->is("workbook");
                if (!is_workbook) break;
            } else if (x->at({"workbook", "workbookPr"})) {
                const std::string d1904 = lower(x->attribute_or("date1904"));
                book.date1904 = d1904 == "1" || d1904 == "true";
            } else if (x->at({"workbook", "bookViews", "workbookView"}) && !view_seen) {
                // Several windows may be stored; only the first one's active tab is used.
                view_seen = true;
                book.active = x->int_attribute("activeTab", 0);
            } else if (x->at({"workbook", "sheets", "sheet"})) {
                // attribute_or() compares local names, so "id" finds the attribute written as
                // r:id. The separate sheetId attribute does not match.
                listed.emplace_back(x->attribute_or("name"), x->attribute_or("id"));
            }
        }
        if (is_workbook) x->finish();
    }
    if (!is_workbook)
        throw XlsxError(Kind::NotSpreadsheet, "The file is not an Excel (.xlsx) spreadsheet (no workbook).");

    const std::string base = dir_of(workbook_part);
    // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels". For a workbook
    // at the root, rfind() gives npos, and adding 1 wraps it to 0, so the whole name is taken.
    const std::string rels_name = (base.empty() ? "" : base + "/") + "_rels/" +
                                  workbook_part.substr(workbook_part.rfind('/') + 1) + ".rels";
    const auto rels = read_relationships(pkg, rels_name, base);
    for (const auto& [name, id] : listed) {
        const auto it = rels.find(id);
        // A sheet whose relationship id is unknown has no part to read and is left out of the
        // list.
        if (it != rels.end()) book.sheets.push_back({name, it->second.target});
    }
    for (const auto& [id, rel] : rels) {
        if (rel.type == "sharedStrings") book.shared_strings_part = rel.target;
        if (rel.type == "styles") book.styles_part = rel.target;
    }
    // Fallbacks for a workbook that does not declare these parts but has them under their
    // customary names beside it.
    if (book.shared_strings_part.empty() && pkg.has(resolve_target(base, "sharedStrings.xml")))
        book.shared_strings_part = resolve_target(base, "sharedStrings.xml");
    if (book.styles_part.empty() && pkg.has(resolve_target(base, "styles.xml")))
        book.styles_part = resolve_target(base, "styles.xml");
    if (book.sheets.empty()) throw damaged("the workbook lists no sheets");
    // An active tab outside the list falls back to the first sheet. The check for an empty list
    // has to come first, so that index 0 exists.
    if (book.active < 0 || book.active >= static_cast<int>(book.sheets.size())) book.active = 0;
    return book;
}

// The shared strings, packed into one buffer: a table of two million short strings costs
// little more than their text.
class SharedStrings {
public:
    void add(const std::string& s) {
        // Each start is noted before the text is added. For "ab", "" and "cde" the starts are 0, 2
        // and 2, so an empty text is simply two equal starts.
        starts_.push_back(text_.size());
        text_ += s;
    }
    std::size_t size() const { return starts_.size(); }
    std::string at(std::size_t i) const {
        // A text ends where the next one starts, and the last one at the end of the buffer. The
        // index is not checked here; read_cell() compares it with size() first.
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
        return text_.substr(starts_[i], end - starts_[i]);
    }

private:
    std::string text_;
    std::vector<std::size_t> starts_;
};

// An item without text is added as well: cells refer to texts by position, so leaving one out
// would shift those after it.
SharedStrings read_shared_strings(const Package& pkg, const std::string& part) {
    SharedStrings out;
    if (part.empty() || !pkg.has(part)) return out;
    auto x = pkg.open(part);
    for (auto t = x->next(); t != QXmlStreamReader::EndDocument; t = x->next())
        if (t == QXmlStreamReader::StartElement && x->at({"sst", "si"})) out.add(read_string_item(*x));
    x->finish();
    return out;
}

// "B12" -> column 1, row 12 (row 0 when the reference has none). Throws for a reference that
// is not one, or that lies beyond the sheet's last column or row.
void parse_ref(const std::string& ref, std::int64_t& col, std::int64_t& row) {
    col = 0;
    row = 0;
    std::size_t i = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        // The last column, XFD, has three letters. Stopping at a fourth also keeps col from
        // growing without bound.
        if (i >= 3) throw damaged("bad cell reference " + ref);
        // Letters are digits from 1 to 26 in base 26: "AB" gives 1 * 26 + 2 = 28, and the
        // subtraction at the end turns that into the zero-based column 27.
        col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        ++i;
    }
    if (i == 0) throw damaged("bad cell reference " + ref);
    while (i < ref.size() && ref[i] == '$') ++i;
    const std::size_t digits = i;
    while (i < ref.size() && std::isdigit(static_cast<unsigned char>(ref[i]))) {
        // Once past the limit the number stops growing, so a long run of digits cannot overflow
        // and is still caught by the check below.
        if (row <= MAX_ROWS) row = row * 10 + (ref[i] - '0');
        ++i;
    }
    if (i != ref.size()) throw damaged("bad cell reference " + ref);
    if (col > MAX_COLUMNS) throw damaged("cell " + ref + " lies beyond the last column, XFD");
    // Row 0 is an error only if digits were written; a reference with letters alone is allowed and
    // leaves row at 0.
    if (row > MAX_ROWS || (i > digits && row == 0))
        throw damaged("cell " + ref + " lies beyond the sheet's rows 1 to " + grouped(MAX_ROWS));
    col -= 1;
}

// The value of one cell, the part standing on the cell's start element; reads to its end.
Cell read_cell(XmlPart& x, const SharedStrings& strings, const std::vector<FormatClass>& styles, bool date1904,
               std::int64_t col, std::int64_t row_no) {
    // The type and style must be taken before the first next(), which moves the parser off the
    // cell's start element.
    const std::string t = x.attribute_or("t");
    const int style = x.int_attribute("s", 0);
    const std::size_t cell_depth = x.depth();
    std::optional<std::string> inline_text;
    std::string vtext;
    bool has_v = false, in_v = false;
    for (;;) {
        const auto tok = x.next();
        if (tok == QXmlStreamReader::EndDocument) break;
        if (tok == QXmlStreamReader::StartElement) {
            if (x.depth() == cell_depth + 1 && x.is("is") && !inline_text) {
                // read_string_item() consumes the end tag of <is> too, so this loop goes on at the
                // cell's next child.
                inline_text = read_string_item(x);
            } else if (x.depth() == cell_depth + 1 && x.is("v") && !has_v) {
                has_v = in_v = true;
            }
        } else if (tok == QXmlStreamReader::EndElement) {
            if (x.depth() < cell_depth) break;
            // Text is gathered only between <v> and its end tag. The parser may deliver it in
            // several pieces, hence the appending; a formula's text is never collected.
            in_v = false;
        } else if (tok == QXmlStreamReader::Characters && in_v) {
            vtext += x.text();
        }
    }

    Cell cell;
    if (t == "inlineStr") {
        if (inline_text) {
            cell = Cell::make_text(*inline_text);
        } else if (has_v) {
            cell = Cell::make_text(decode_escapes(vtext));
        }
    } else if (!has_v) {
        // A styled blank cell: no value.
    } else if (t == "s") {
        // The value is an index into the shared strings. parse_whole() can return a negative
        // number, so both ends of the range are checked before the cast.
        const auto idx = parse_whole(vtext);
        if (!idx || *idx < 0 || static_cast<std::uint64_t>(*idx) >= strings.size())
            throw damaged("a cell names a missing text");
        cell = Cell::make_text(strings.at(static_cast<std::size_t>(*idx)));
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
        // Cuts off fractions of a second and a zone mark: "2024-03-05T14:30:00.000Z" becomes
        // "2024-03-05 14:30:00". A time of midnight is then dropped, as serial_to_text() does.
        if (iso.size() > 19) iso = iso.substr(0, 19);
        if (iso.size() == 19 && iso.substr(10) == " 00:00:00") iso = iso.substr(0, 10);
        cell.type = Cell::Type::Date;
        cell.text = iso;
        cell.number = std::nan("");  // no serial number behind an ISO text date
    } else {
        // No type, or one not handled above, means a number. Text that cannot be parsed makes the
        // file damaged and does not pass as an empty cell, so no amount goes missing unnoticed.
        double num = 0;
        if (!parse_double(vtext, num))
            throw damaged("cell " + column_name(static_cast<int>(col)) + std::to_string(row_no) +
                          " holds no readable number");
        // A style index outside the table is tolerated and counts as plain.
        const FormatClass cls = (style >= 0 && style < static_cast<int>(styles.size()))
                                    ? styles[static_cast<size_t>(style)]
                                    : FormatClass::Plain;
        // Durations and numbers outside this range stay numbers. A date cell keeps its serial next
        // to the text, so to_number() still works on it.
        if ((cls == FormatClass::DateTime || cls == FormatClass::TimeOnly) && num >= 0 && num < 2958466) {
            cell.type = Cell::Type::Date;
            cell.number = num;
            cell.text = serial_to_text(num, date1904, cls);
        } else {
            cell = Cell::make_number(num);
        }
    }
    return cell;
}

// Reads one sheet into rows that run without gaps from the first to the last row holding a value.
// Texts and styles are loaded first because cells refer to them by index.
Sheet read_sheet_part(const Package& pkg, const Book& book, const SheetRef& ref) {
    const auto strings = read_shared_strings(pkg, book.shared_strings_part);
    const auto styles = read_style_classes(pkg, book.styles_part);
    auto x = pkg.open(ref.part);

    // Rows that hold a value, by their (1-based) number. Once the heading row (the first one
    // with a value) is known, values right of its last one are dropped as they are read.
    std::map<std::int64_t, SheetRow> rows;
    std::optional<std::pair<std::int64_t, std::size_t>> heading;  // row number, width
    std::size_t kept = 0;
    std::int64_t next_row = 1, row_no = 0, next_col = 0;
    SheetRow current;
    // Stores the gathered row under row_no and starts a new one. Rows without values are not kept
    // and cannot become the heading.
    auto close_row = [&] {
        if (current.empty()) return;
        if (!heading) heading = {row_no, current.size()};
        auto [it, fresh] = rows.try_emplace(row_no);
        if (fresh) {
            it->second = std::move(current);
        } else {
            // If a row number comes up twice the two are merged, and a later value replaces an
            // earlier one in the same column.
            for (auto& [col, cell] : current.entries()) it->second.set(col, cell);
        }
        current = SheetRow();
    };

    for (auto t = x->next(); t != QXmlStreamReader::EndDocument; t = x->next()) {
        // On the end tag at() gives the parents and is() the closing element, so this matches the
        // end of a row and not that of a cell.
        if (t == QXmlStreamReader::EndElement && x->at({"worksheet", "sheetData"}) && x->is("row")) {
            close_row();
            continue;
        }
        if (t != QXmlStreamReader::StartElement) continue;
        if (x->at({"worksheet", "sheetData", "row"})) {
            if (const auto r = x->attribute("r")) {
                const auto n = parse_whole(*r);
                if (!n || *n < 1 || *n > MAX_ROWS)
                    throw damaged("row number " + trim(*r) + " is outside the sheet's rows 1 to " + grouped(MAX_ROWS));
                row_no = *n;
            } else {
                // A row without a number follows the one before it: after row 5 comes row 6. Cells
                // without a reference continue in the same way, so a cell after C5 is in column D.
                row_no = next_row;
                if (row_no > MAX_ROWS) throw damaged("more rows than the sheet's " + grouped(MAX_ROWS));
            }
            next_row = row_no + 1;
            next_col = 0;
        } else if (x->at({"worksheet", "sheetData", "row", "c"})) {
            std::int64_t col = next_col, ref_row = 0;
            // Only the column is taken from the reference; the enclosing row element decides the
            // row.
            if (const auto r = x->attribute("r")) parse_ref(*r, col, ref_row);
            if (col >= MAX_COLUMNS)
                throw damaged("a cell of row " + std::to_string(row_no) + " lies beyond the last column, XFD");
            next_col = col + 1;
            // Must run even if the cell will be dropped, because it moves the parser past the
            // cell.
            Cell cell = read_cell(*x, strings, styles, book.date1904, col, row_no);
            if (cell.is_empty()) continue;
            // With headings in A to C the width is 3, so a value in D5 (column 3) is skipped
            // before it is counted or stored. The heading row itself is exempt.
            if (heading && row_no != heading->first && static_cast<std::size_t>(col) >= heading->second) continue;
            if (++kept > MAX_CELLS)
                throw XlsxError(Kind::TooLarge, "The spreadsheet is too large to read (the sheet holds more than " +
                                                    grouped(MAX_CELLS) + " filled cells).");
            current.set(static_cast<std::size_t>(col), std::move(cell));
        }
    }
    // Done before the rows are used, so a sheet whose checksum fails is refused as a whole.
    x->finish();
    if (rows.empty()) throw XlsxError(Kind::EmptySheet, "Excel file is empty.");

    Sheet sheet;
    sheet.name = ref.name;
    const std::int64_t first = rows.begin()->first, last = rows.rbegin()->first;
    // The lowest-numbered row sets the final width, and the loop below cuts the others to it.
    const std::size_t width = rows.begin()->second.size();
    sheet.first_row = static_cast<int>(first);
    // Entry i is sheet row first_row + i. Values in rows 3 and 6 alone give four entries, the
    // middle two being empty rows.
    sheet.rows.resize(static_cast<size_t>(last - first + 1));
    for (auto& [no, cells] : rows) {
        cells.truncate(width);
        sheet.rows[static_cast<size_t>(no - first)] = std::move(cells);
    }
    return sheet;
}

// Runs one read, turning an exhausted memory into the reader's own error.
template <typename F>
auto guarded(F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw XlsxError(Kind::TooLarge, "The spreadsheet is too large to read.");
    }
}

}  // namespace

const Cell& SheetRow::operator[](std::size_t column) const {
    // Columns without a value share this one empty cell, so reading past the end of a row is
    // harmless. A reference to a stored cell, however, lasts only until the row is changed.
    static const Cell empty_cell;
    const auto it = std::lower_bound(cells_.begin(), cells_.end(), column,
                                     [](const Entry& e, std::size_t c) { return e.first < c; });
    return (it != cells_.end() && it->first == column) ? it->second : empty_cell;
}

// Keeps cells_ sorted by column, with one entry per column and none that is empty; the binary
// searches depend on that order. Setting an empty cell therefore removes the entry.
void SheetRow::set(std::size_t column, Cell cell) {
    auto it = cells_.end();
    // Cells usually arrive from left to right. A column beyond the last one is then simply
    // appended, without a search.
    if (!cells_.empty() && cells_.back().first >= column)
        it = std::lower_bound(cells_.begin(), cells_.end(), column,
                              [](const Entry& e, std::size_t c) { return e.first < c; });
    const bool present = it != cells_.end() && it->first == column;
    if (cell.is_empty()) {
        if (present) cells_.erase(it);
    } else if (present) {
        it->second = std::move(cell);
    } else {
        cells_.insert(it, Entry{column, std::move(cell)});
    }
}

// Works from the back, which is enough because the entries are sorted by column.
void SheetRow::truncate(std::size_t columns) {
    while (!cells_.empty() && cells_.back().first >= columns) cells_.pop_back();
}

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
            // Whole numbers are written without a decimal point or exponent: 1250.0 gives "1250".
            // Below 1e15 the cast to long long is exact and cannot overflow.
            if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
                return std::to_string(static_cast<long long>(number));
            }
            char buf[64];
            // Gives the shortest text that reads back as the same number, so 0.1 stays "0.1"
            // whatever the locale.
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
            // An ISO text date is stored with not-a-number in place of a serial, and that must not
            // get into a calculation.
            if (std::isnan(number)) return std::nullopt;
            return number;
        case Type::Text: {
            double v = 0;
            // Numbers typed as text count, but only when the whole text is a plain decimal number;
            // "1,250" gives nothing.
            if (parse_double(text, v)) return v;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<std::string> Cell::date_iso() const {
    auto valid_iso_prefix = [](const std::string& s) -> std::optional<std::string> {
        // This also turns away time-only cells, whose text, such as "18:00:00", has eight
        // characters.
        if (s.size() < 10) return std::nullopt;
        const std::string d = s.substr(0, 10);
        if (d[4] != '-' || d[7] != '-') return std::nullopt;
        // Each position is checked as a digit first, so the std::stoi() calls below cannot throw.
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (!std::isdigit(static_cast<unsigned char>(d[static_cast<size_t>(i)]))) return std::nullopt;
        if (s.size() > 10 && s[10] != 'T' && s[10] != ' ') return std::nullopt;
        using namespace std::chrono;
        const year_month_day ymd{year{std::stoi(d.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(d.substr(5, 2)))},
                                 day{static_cast<unsigned>(std::stoi(d.substr(8, 2)))}};
        // Refuses dates that do not exist, such as 2024-02-30.
        if (!ymd.ok()) return std::nullopt;
        return d;
    };
    if (type == Type::Date) return valid_iso_prefix(text);
    if (type == Type::Text) return valid_iso_prefix(trim(text));
    return std::nullopt;
}

Sheet read_active_sheet(const std::string& path) {
    return guarded([&] {
        Package pkg(path);
        const Book book = read_book(pkg);
        // The index needs no check: read_book() throws for an empty list and brings active into
        // range.
        return read_sheet_part(pkg, book, book.sheets[static_cast<size_t>(book.active)]);
    });
}

Sheet read_sheet(const std::string& path, const std::string& name) {
    return guarded([&] {
        Package pkg(path);
        const Book book = read_book(pkg);
        // The name must match exactly, including case; the first match is read.
        for (const auto& s : book.sheets)
            if (s.name == name) return read_sheet_part(pkg, book, s);
        throw XlsxError(Kind::NoSuchSheet, "The spreadsheet has no sheet named \"" + name + "\".");
    });
}

std::vector<std::string> sheet_names(const std::string& path) {
    return guarded([&] {
        Package pkg(path);
        std::vector<std::string> out;
        for (const auto& s : read_book(pkg).sheets) out.push_back(s.name);
        return out;
    });
}

std::string column_name(int index) {
    std::string out;
    // Builds the letters from the right with digits 1 to 26. Index 27 gives n = 28: 27 % 26 = 1 is
    // "B", then n = 27 / 26 = 1 is "A", so "AB". An index of -1 gives an empty text.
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

// Turns a libxlsxwriter error code into an exception. The workbook under way is then freed by
// WorkbookGuard as the stack unwinds.
void check(lxw_error err, const std::string& what) {
    if (err != LXW_NO_ERROR)
        throw XlsxError(Kind::WriteFailed, "Could not write the spreadsheet, " + what + " (" + lxw_strerror(err) + ").");
}

}  // namespace

void write_workbook(const std::string& path, const std::vector<SheetData>& sheets, const WriteOptions& options) {
    lxw_workbook_options opts{};
    // In this mode libxlsxwriter writes strings into the cells and keeps only the current row, so
    // rows must be written from top to bottom, as the loops below do.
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
        // Looking up a new code inserts a null pointer, which is then filled in, so cells with the
        // same code share one format. The formats belong to the workbook and are freed with it.
        auto& f = date_formats[code];
        if (!f) {
            f = workbook_add_format(wb);
            format_set_num_format(f, code.c_str());
        }
        return f;
    };

    std::vector<lxw_worksheet*> added;
    for (const auto& sd : sheets) {
        // Checked beforehand so that the message gives the reason, for instance a name that is too
        // long or already used. An empty name lets the library number the sheet itself.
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
                        // A blank cell is written only to carry the bold format; without one there
                        // is nothing to store.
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
                    // The cell takes the format of its own date code, so it does not become bold
                    // even in a bold first row.
                    check(worksheet_write_datetime(ws, row, col, &dt, date_format(dc->format)), where);
                }
            }
        }
    }
    // The first sheet is active by default, so 0 needs no call; an index outside the list is
    // ignored.
    if (options.active_sheet > 0 && options.active_sheet < static_cast<int>(added.size()))
        worksheet_activate(added[static_cast<size_t>(options.active_sheet)]);
    // workbook_close() frees the workbook even when it fails, so the guard has to let go first or
    // it would be freed twice.
    closer.wb = nullptr;
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw XlsxError(Kind::WriteFailed, "Could not save the spreadsheet " + file_name(path) + " (" + lxw_strerror(err) + ").");
}

}  // namespace utils::xlsx
