// Invoice templates and their filling: the template names, the placeholder renderer, the
// item-row builders, the embedded images (logo, signature, UPI QR code) and the black-and-white
// style.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "db/connection.h"

namespace utils {

// One value of an invoice document record: empty, a flag, a whole number, a number or text.
using DocValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// The text a value is written as: empty for none, True/False for flags, numbers in their
// shortest decimal form (12.5, 2.0, 0), text as it is.
std::string doc_value_text(const DocValue& value);

// The invoice document record: keyed values in insertion order. Setting an existing key
// replaces its value and keeps its place; a new key goes to the end. The renderer fills the
// placeholders in this order.
class InvoiceRecord {
public:
    using Entry = std::pair<std::string, DocValue>;

    // Flags stay flags, whole numbers become int64, text becomes std::string.
    template <typename T>
    void set(const std::string& key, T&& value) {
        using V = std::decay_t<T>;
        if constexpr (std::is_same_v<V, DocValue>) assign(key, std::forward<T>(value));
        else if constexpr (std::is_same_v<V, bool>) assign(key, DocValue(value));
        else if constexpr (std::is_integral_v<V>) assign(key, DocValue(static_cast<std::int64_t>(value)));
        else if constexpr (std::is_floating_point_v<V>) assign(key, DocValue(static_cast<double>(value)));
        else if constexpr (std::is_same_v<V, std::monostate>) assign(key, DocValue());
        else assign(key, DocValue(std::string(std::forward<T>(value))));
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const DocValue* find(std::string_view key) const;
    // The key's value as text (doc_value_text); empty when the key is missing.
    std::string text(std::string_view key) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    void assign(const std::string& key, DocValue value);
    std::vector<Entry> entries_;
};

// The template names in the order the settings page offers them: Classic, Modern, Compact,
// Green Grid, Thermal.
std::vector<std::string> get_invoice_template_names();

// The file in resources/templates that holds a template; a name outside the list maps to
// Classic's file.
std::string invoice_template_file_name(const std::string& template_name);

// A GST rate as a short percentage figure: 18 -> "18", 2.5 -> "2.5", 0.125 -> "0.125" (at most
// three decimals).
std::string gst_rate_text(double rate);

// Item rows (<tr> elements) for the three table layouts. A line is the print record's line
// (db::print_line_col). The standard rows accept lines that end after the amount (GST and
// discount 0), the Green Grid rows need the GST rate too and the thermal rows the amount; a
// shorter line throws std::invalid_argument. The HSN/SAC code and the unit are empty when a line
// has none (the barcode is never printed in their place). Text is HTML-escaped.
//   Standard: name; HSN/SAC; quantity and unit; rate; discount percent; GST with its rate
//     ("16.20 (18.00%)"); taxable value (the line's amount); every cell with a bottom border.
//   Green Grid: the same, with the GST as CGST and SGST, each half at half the rate, or, for an
//     inter-state invoice, as IGST at the full rate.
//   Thermal: name; HSN/SAC and GST rate ("HSN 8544 | GST 18%"); quantity and unit; rate; amount.
std::string build_items_rows(const db::Rows& lines, const std::string& currency_symbol = "Rs.");
std::string build_items_rows_green(const db::Rows& lines, const std::string& currency_symbol = "Rs.",
                                   bool inter_state = false);
std::string build_items_rows_thermal(const db::Rows& lines, const std::string& currency_symbol = "Rs.");
// The heading cells of the Green Grid tax columns and of the tax summary: CGST and SGST, or IGST.
std::string build_tax_head_cells(bool inter_state);

// Fills the named template (Classic for an unknown name) from the record and returns the HTML.
// Adds logo_block, signature_image, the defaults, gstin_block, discount_row and upi_qr_block to
// the record. Plain-text values are HTML-escaped (braces included, so no value can smuggle in a
// placeholder); the prepared fragments (item rows, tax heads and rows, tax summary, bank block,
// discount row, image blocks) are inserted as they are. The UPI QR code carries the payment
// (upi_payment_uri of upi_id, upi_payee_name or else business_name, amount_due and
// invoice_number); an invoice whose status is PAID or CANCELLED shows none. Throws
// std::runtime_error when the template file is missing or unreadable. Any thread may call it.
std::string render_invoice(InvoiceRecord& record, const std::string& template_name);
// The same with a template file given by its path.
std::string render_invoice_file(InvoiceRecord& record, const std::filesystem::path& template_file);

// The monochrome style block's rules (without the <style> element): everything black on white,
// black borders, greyscale images. The invoice view appends the same rules to its page setup.
std::string black_and_white_css();

// A file as a data URI, or none when the file is missing or cannot be read. Without a box the
// bytes go in as they are, typed by the file name's extension (image/png when unknown). With a
// box (either side given) the image is scaled down with a Lanczos filter to fit inside it,
// keeping its aspect ratio and never enlarged, and encoded as PNG. size_out receives the
// pixel size of the image the URI holds, when known.
std::optional<std::string> image_data_uri(const std::string& path, std::optional<int> max_width = std::nullopt,
                                          std::optional<int> max_height = std::nullopt,
                                          std::pair<int, int>* size_out = nullptr);

// A UPI payment request: payee address (the UPI id), payee name, amount and note.
struct UpiPayment {
    std::string payee_address, payee_name;
    std::optional<double> amount;  // left out when none or not above 0
    std::string note;
};

// The UPI deep link "upi://pay?pa=..&pn=..&am=..&cu=INR&tn=..": every value percent-encoded
// (letters, digits, "-", ".", "_", "~" and the "@" of an address kept), the amount with two
// decimals, the currency always INR; an empty name or note and a missing amount are left out.
std::string upi_payment_uri(const UpiPayment& payment);

// The QR code of a payload (a UPI link) as a PNG data URI: 4-pixel modules, a 2-module quiet
// border, the smallest version that holds it; none when it cannot be encoded.
std::optional<std::string> upi_qr_data_uri(const std::string& payload);

// ---- HTML to PDF ----

// Longest time one conversion (or one engine probe) may take in the browser, 60 s; a browser
// that hangs is ended then and the conversion fails (or falls back to the converter). Tests
// shorten it.
constexpr int PDF_BROWSER_TIMEOUT_MS = 60000;
int pdf_browser_timeout_ms();
void set_pdf_browser_timeout_ms(int ms);

// The paper a page-setup style sheet asks for: a named format (A4, A5) with its orientation,
// or a width and a height in millimetres ("210mm"), or a till roll (a width and the height
// "auto": one page exactly as tall as the content), or nothing.
struct PageSizeChoice {
    std::string format;  // "A4" or "A5"; empty for width/height
    bool landscape = false;
    std::string width, height;  // "210mm", "297mm"; a roll: "80mm", "auto"
    bool roll() const { return format.empty() && height == "auto"; }
};

// "size: A5 landscape" anywhere (any spacing and letter case) gives A5 landscape; otherwise an
// @page rule whose size is two millimetre values gives that paper, and one whose size is a
// millimetre width followed by auto gives a roll of that width; anything else gives none.
std::optional<PageSizeChoice> page_size_from_css(const std::string& css);

// The viewport for a paper choice in CSS pixels at 96 per inch (A4 portrait when none; a roll
// is its width by an A4 height).
std::pair<int, int> viewport_pixels(const std::optional<PageSizeChoice>& page);

// The style sheet wrapped in a <style> element, inserted before the closing head tag, or in
// front of the whole text when there is none.
std::string insert_page_css(const std::string& html, const std::string& css);

// Writes the HTML as a PDF file, through a headless browser (Chromium, Edge or Chrome) or,
// when none starts, the simpler built-in converter; A5 landscape has no fallback. The page
// setup style sheet, when given, is inserted into the page and decides the paper; a roll comes
// out as one page of the roll's width, as tall as the laid-out content. Throws
// std::runtime_error with a text for the user on failure. The browser path is bounded by
// pdf_browser_timeout_ms(). The file is written as soon as the browser hands it over; the
// browser, started for this one conversion, is then ended without waiting for it to exit.
//
// Any thread may call it: the browser is driven from a local event loop on the calling thread
// (on the GUI thread painting and timers keep running, user input waits). The fallback
// converter needs a QGuiApplication in the process. A worker passes its stop token: once a
// stop is requested the browser is ended and utils::StopRequested thrown (no fallback).
void html_to_pdf(const std::string& html, const std::string& output_path,
                 const std::optional<std::string>& default_css = std::nullopt, std::stop_token stop = {});

// A run of conversions (a bulk send, printing several invoices) that keeps one browser for
// the whole run instead of starting one per file. Each conversion works like html_to_pdf, in
// a fresh isolated browser context (no cookies, storage or cache shared with the run's other
// pages) and within its own pdf_browser_timeout_ms(). The browser starts with the first
// conversion and ends with the run; after a failure in the browser the next conversion starts
// a new one, and a browser that cannot be started is not tried again within the run (its
// conversions go to the fallback converter). Used on one thread, the one that made it. A
// worker passes its stop token: once a stop is requested the conversion under way ends with
// utils::StopRequested, as html_to_pdf's does, and so does every later one.
// One file of PdfRun::convert_all: the arguments of PdfRun::convert.
struct PdfJob {
    std::string html;
    std::string output_path;
    std::optional<std::string> default_css;
};

class PdfRun {
public:
    // Conversions convert_all keeps under way at once (in the one browser).
    static constexpr int PARALLEL = 3;

    explicit PdfRun(std::stop_token stop = {});
    ~PdfRun();
    PdfRun(const PdfRun&) = delete;
    PdfRun& operator=(const PdfRun&) = delete;

    void convert(const std::string& html, const std::string& output_path,
                 const std::optional<std::string>& default_css = std::nullopt);
    // The jobs as convert would do them one after another, with up to PARALLEL of them under
    // way at once in the run's browser (each on a DevTools connection and thread of its own,
    // each file still in a fresh isolated context of its own), every file written as soon as
    // its PDF arrives. Returns one entry per job, in the jobs' order: null when the file was
    // written, else what convert would have thrown for it. A page the browser fails goes to the
    // fallback converter, as in convert, and the browser is not trusted with the jobs left,
    // which then go one by one through convert. A stop request ends the call with
    // utils::StopRequested once the conversions under way have ended.
    std::vector<std::exception_ptr> convert_all(const std::vector<PdfJob>& jobs);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Outcome of the PDF engine probe, as stored under pdf_engine_status.
struct PdfEngineStatus {
    std::string engine = "none";  // "none", "chromium" or "converter"
    bool ok = false;
    std::string checked_at;  // local time, "YYYY-MM-DD HH:MM:SS"
    std::optional<std::string> chromium_error;
    std::optional<std::string> converter_error;
};

// The stored probe outcome when it is less than 24 hours old (unless force), else a new probe:
// a test page through the browser, then through the converter; the outcome is stored in the
// preferences file. Engine failures are recorded, never thrown. Meant for a worker thread; a
// stop request ends the probe with utils::StopRequested and records nothing.
PdfEngineStatus check_pdf_engine(bool force = false, std::stop_token stop = {});

// Writes the HTML to a new temporary .html file (kept) and opens it in the default web
// browser; returns the file's path. Throws std::runtime_error when the file cannot be written.
std::string print_invoice_html(const std::string& html);

// HTML text escaping of & < > " ' and of the braces { } (as character references).
std::string html_escape(std::string_view text);

}  // namespace utils
