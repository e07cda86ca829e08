// Sending invoices as PDF documents to the customer's WhatsApp through the WhatsApp gateway
// server: its configuration, the recipient's phone, the PDF, the upload with bounded retries
// and the outcome stored on the invoice.
//
// send_invoice_pdf blocks its thread for the whole send (seconds, up to minutes against a
// gateway that does not answer), so pages run it on a worker thread of the main window's
// background work: it touches no widget, uses its own database connections, network access
// and temporary file, so several sends may run at once. Its stop token ends it early.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace utils {
class PdfRun;
}

namespace utils::whatsapp {

struct Config {
    std::string server_url;            // the gateway's upload endpoint, posted to as it is
    std::string default_country_code;  // digits without "+", "91" when none is set
};

inline constexpr const char* MISSING_SERVER_URL = "Missing WhatsApp server URL. Set it in Settings.";
inline constexpr const char* MISSING_PHONE = "Missing recipient phone number.";
inline constexpr const char* SEND_FAILED = "Failed to send WhatsApp message. Please try again.";
inline constexpr const char* SEND_STOPPED = "Sending was stopped.";

// The configuration from the preferences (get_whatsapp_settings), given the environment
// variables WHATSAPP_SERVER_URL and WHATSAPP_DEFAULT_COUNTRY_CODE (else "91") as defaults and
// the packaged defaults after them. Without a server address: no configuration and the error
// MISSING_SERVER_URL.
std::pair<std::optional<Config>, std::string> get_whatsapp_config();

// The recipient number: digits only; a leading 00 dropped; then a leading 0 of an 11- or
// 12-digit number dropped; then a 10-digit number prefixed with the country code. Anything
// else is returned as it is (12345 stays 12345); empty input gives empty.
std::string normalize_phone(const std::string& raw, const std::string& default_cc = "91");

// The normalised phone of the invoice's customer: the CUSTOMER party whose name matches the
// invoice's customer name without regard to case. Empty when the invoice has no customer name,
// no such party exists or the party has no phone. Store errors propagate.
std::string get_customer_phone_for_invoice(std::int64_t invoice_id, const std::string& default_cc = "91");

// The invoice's PDF in a new temporary file, converted with its page setup (the same paper as
// export and printing); returns its path (the caller deletes it) and the template name. Store,
// template and conversion errors propagate (utils::StopRequested once stop is requested); no
// file is left behind then.
std::pair<std::string, std::string> build_invoice_pdf(std::int64_t invoice_id, std::stop_token stop = {});
// The same converted in a run of PDFs (one browser for a bulk send; the run's stop token applies).
std::pair<std::string, std::string> build_invoice_pdf(PdfRun& run, std::int64_t invoice_id);

// Form fields of the upload besides the file, in order.
using FormFields = std::vector<std::pair<std::string, std::string>>;

struct SendResult {
    bool ok = false;
    std::string message;  // empty on success
};

// Sends the invoice's PDF to to_phone (already normalised) and stores the outcome on the
// invoice (update_invoice_whatsapp):
//   - no configuration, no phone, or a PDF that cannot be made: that error, nothing stored;
//   - otherwise PENDING first, then up to three attempts (waits of 1.5 s and 3.0 s before the
//     second and third); no reply, 408, 429 and 5xx are tried again, other statuses and a
//     reply that is not a JSON object (or an array starting with one) end the send;
//   - accepted: the normalised reply status, the reply's whatsapp_id and the time; a reply
//     whose status says the message failed (FAILED, ERROR, REJECTED) is stored as FAILED with
//     its id and returned as a failure;
//   - every attempt failed: FAILED with the last short error ("Network error", "Server
//     error", "Invalid response from server.") and the time; the page gets SEND_FAILED;
//   - stopped (stop requested): SEND_STOPPED; nothing stored when the stop came before the
//     upload started (while the PDF was made), else FAILED with "Stopped".
// The temporary PDF is deleted in every case. body_params, when given, replaces the form
// fields built from the invoice (phone, invoice_id, invoice_value, business_name, invoice_no).
// Never throws.
SendResult send_invoice_pdf(std::int64_t invoice_id, const std::string& to_phone,
                            const std::optional<FormFields>& body_params = std::nullopt, std::stop_token stop = {});
// The same with the PDF made in run: a bulk send converts all its invoices in one run. Used on
// the run's thread; stop should be the run's own stop token.
SendResult send_invoice_pdf(PdfRun& run, std::int64_t invoice_id, const std::string& to_phone,
                            const std::optional<FormFields>& body_params = std::nullopt, std::stop_token stop = {});

// The stored status for a reply status: trimmed, surrounding double quotes removed,
// upper-cased; empty, SENT, DELIVERED, SUCCESS -> SENT; ACCEPTED, PENDING, QUEUED -> PENDING;
// FAILED, ERROR, REJECTED -> FAILED; anything else as upper-cased.
std::string normalize_reply_status(const std::string& status);

// Time limits of a send. Tests shorten them.
struct Timing {
    // Longest silence while connecting or waiting on the reply.
    std::chrono::milliseconds transfer_timeout{30000};
    // Longest whole attempt, however the server trickles its reply.
    std::chrono::milliseconds attempt_limit{120000};
    // Waits before the second and the third attempt.
    std::chrono::milliseconds first_retry_wait{1500};
    std::chrono::milliseconds second_retry_wait{3000};
};
Timing timing();
void set_timing(const Timing& t);

// Longest reply body read; a longer one is cut off and counts as an invalid reply.
inline constexpr std::int64_t MAX_REPLY_BYTES = 1 << 20;

}  // namespace utils::whatsapp
