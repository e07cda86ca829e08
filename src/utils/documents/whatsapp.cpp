// WhatsApp delivery: configuration, phone numbers, the invoice PDF, the gateway upload with
// its retries and the stored outcome.
#include "utils/documents/whatsapp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

#include "db/dates.h"
#include "db/invoices.h"
#include "db/masters.h"
#include "utils/background_work.h"
#include "utils/documents/invoice_renderer.h"
#include "utils/documents/page_setup.h"
#include "utils/preferences.h"

namespace utils::whatsapp {

namespace {

// Sends an invoice as a PDF to an HTTP gateway and records the outcome on the invoice. send_with
// is the common path: it checks the configuration and phone, has the temporary PDF made, marks the
// invoice PENDING, posts up to three times and stores the final status. post_upload reduces each
// exchange to an Attempt, whose flags steer the retry loop. Failures reach the caller as a
// SendResult instead of an exception. The timing values are shared between threads, so they are
// reached through timing() and set_timing(), which hold this mutex.
std::mutex timing_mutex;
Timing current_timing;

// Stored status and id texts are cut to this many characters (a hostile reply cannot fill
// the invoice list with a megabyte of status).
constexpr int MAX_STORED_CHARS = 200;

std::string trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

std::string digits_of(const std::string& s) {
    std::string out;
    for (const char ch : s)
        if (ch >= '0' && ch <= '9') out += ch;
    return out;
}

// The cut counts UTF-16 units before conversion, so the stored UTF-8 text can be longer than 200
// bytes.
std::string clipped(const QString& s) { return s.left(MAX_STORED_CHARS).toStdString(); }

// A reply field as text: strings as they are, numbers in their shortest form, true as TRUE;
// false, null and a missing field as empty; objects and arrays as compact JSON.
QString field_text(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String: return v.toString();
        // 17 significant digits keep a whole-number id exact up to 2^53 and print it without an
        // exponent.
        case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 17);
        case QJsonValue::Bool: return v.toBool() ? QStringLiteral("TRUE") : QString();
        case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        default: return {};
    }
}

// Removes the file when it goes out of scope; errors are ignored.
class FileRemover {
public:
    explicit FileRemover(std::string path) : path_(std::move(path)) {}
    ~FileRemover() { QFile::remove(QString::fromStdString(path_)); }
    // Not copyable, because the first copy destroyed would delete a file the other still stands
    // for.
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;

private:
    std::string path_;
};

// The outcome of one upload.
struct Attempt {
    // The defaults describe a failure that is not retried. The retry loop ends on stopped, on ok,
    // or when retryable is false.
    bool ok = false;
    bool retryable = false;
    bool stopped = false;
    std::string error;  // short error of a failed attempt
    QString status, whatsapp_id;
};

Attempt failure(const char* error, bool retryable) {
    Attempt a;
    a.error = error;
    a.retryable = retryable;
    return a;
}

constexpr const char* NETWORK_ERROR = "Network error";
constexpr const char* SERVER_ERROR = "Server error";
constexpr const char* INVALID_REPLY = "Invalid response from server.";

// Timeout, too many requests and server-side errors can pass with time, so 503 is tried again
// while 404 or a redirect such as 302 ends the send.
bool retryable_status(int status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

// A reply body: a JSON object, or an array whose first element is one (an empty array counts
// as an empty object).
Attempt parse_reply(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Not retryable: the gateway has already answered with a status below 300, so another POST
    // could deliver the same invoice twice.
    if (error.error != QJsonParseError::NoError) return failure(INVALID_REPLY, false);
    QJsonObject reply;
    if (doc.isObject()) {
        reply = doc.object();
    } else if (doc.isArray()) {
        const QJsonArray list = doc.array();
        // An empty array leaves reply empty. The attempt is then ok with an empty status, which
        // normalize_reply_status turns into SENT.
        if (!list.isEmpty()) {
            if (!list.first().isObject()) return failure(INVALID_REPLY, false);
            reply = list.first().toObject();
        }
    } else {
        return failure(INVALID_REPLY, false);
    }
    Attempt a;
    a.ok = true;
    a.status = field_text(reply.value("status"));
    a.whatsapp_id = field_text(reply.value("whatsapp_id"));
    return a;
}

// Form-data names and file names go inside double quotes: quotes and line breaks are dropped.
QByteArray quoted_safe(const QString& s) {
    QString out = s;
    // A quote would end the parameter early and a line break would start a new header line.
    out.remove('"').remove('\r').remove('\n');
    return out.toUtf8();
}

// The multipart/form-data body: the file part, then the fields, between random boundaries.
QByteArray multipart_body(const QByteArray& boundary, const QByteArray& pdf, const QString& file_name,
                          const FormFields& fields) {
    QByteArray body;
    // The empty line made by the doubled CRLF ends the part's headers; the PDF bytes follow as
    // they are.
    body += "--" + boundary + "\r\nContent-Type: application/pdf\r\nContent-Disposition: form-data; name=\"file\"; "
            "filename=\"" + quoted_safe(file_name) + "\"\r\n\r\n";
    body += pdf;
    body += "\r\n";
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                quoted_safe(QString::fromStdString(name)) + "\"\r\n\r\n";
        body += QByteArray::fromStdString(value) + "\r\n";
    }
    // The two trailing hyphens mark the last boundary; without them the form has no end.
    body += "--" + boundary + "--\r\n";
    return body;
}

// An upload body that can be read once only. Qt's HTTP layer silently re-sends a request
// whose connection dropped before the reply (up to three times); the gateway would then get
// the same invoice again for each. A body that cannot be rewound makes such a drop an error,
// so every POST the gateway sees is one of the send's own attempts.
class OneShotBody : public QIODevice {
public:
    // Opened at once, since the network layer needs a device that is already readable.
    OneShotBody(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) { open(ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // The base class counts the bytes QIODevice holds in its own buffer, which are no longer part
    // of data_ beyond pos_.
    qint64 bytesAvailable() const override { return data_.size() - pos_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override {
        // Limited to what is left, so the copy stays inside data_. Since pos_ only moves forward,
        // each byte is handed out once.
        const qint64 n = std::min<qint64>(max, data_.size() - pos_);
        std::memcpy(out, data_.constData() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};

// One POST of the upload, on the calling thread with its own network access and event loop.
Attempt post_upload(const std::string& url, const QByteArray& pdf, const QString& file_name, const FormFields& fields,
                    const std::stop_token& stop) {
    // One copy for the whole attempt, so a set_timing call during the upload does not change its
    // limits.
    const Timing t = timing();
    QNetworkAccessManager nam;
    // A redirect is not followed. It comes back as a 3xx status and is handled as a server error
    // below, so the invoice goes only to the configured address.
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    // This ends a transfer on which no data moves for that long. The separate attempt limit below
    // also ends one that keeps trickling.
    request.setTransferTimeout(static_cast<int>(t.transfer_timeout.count()));
    const QByteArray boundary = "quillmar-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QByteArray payload = multipart_body(boundary, pdf, file_name, fields);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
    // Qt needs the length in advance to send a sequential body unbuffered. If it buffered the body
    // instead, it could rewind its own copy and OneShotBody would lose its effect.
    request.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    auto* upload = new OneShotBody(payload, nullptr);
    std::unique_ptr<QNetworkReply> reply(nam.post(request, upload));
    // The reply exists only after post(), so the body gets its owner here. It must outlive the
    // transfer and is deleted together with the reply.
    upload->setParent(reply.get());
    // Bounded buffering: the body is taken as it comes and cut off at MAX_REPLY_BYTES.
    reply->setReadBufferSize(64 * 1024);
    QByteArray body;
    bool too_large = false;
    const QDeadlineTimer limit(t.attempt_limit.count());

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (too_large || !reply->isOpen()) return;
        // Asks for at most one byte more than the limit: with exactly MAX_REPLY_BYTES held it
        // reads one byte, and that byte proves the reply too large.
        body += reply->read(MAX_REPLY_BYTES + 1 - body.size());
        if (body.size() > MAX_REPLY_BYTES) {
            too_large = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    watch.setInterval(50);
    // Neither the stop token nor the deadline can wake the event loop, so both are polled every 50
    // ms. abort() makes the reply emit finished, which quits the loop.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (stop.stop_requested() || limit.hasExpired()) reply->abort();
    });
    watch.start();
    // If the reply has already finished, quit came before exec and the loop would never end. User
    // input is held back meanwhile, so a call on the window's thread cannot be re-entered by a
    // click.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    watch.stop();
    // Collects bytes that arrived without a further readyRead, under the same limit.
    if (!too_large && reply->isOpen()) body += reply->read(MAX_REPLY_BYTES + 1 - body.size());
    if (body.size() > MAX_REPLY_BYTES) too_large = true;

    // Checked first, because an abort caused by a stop otherwise looks like a network error and
    // would be retried.
    if (stop.stop_requested()) {
        Attempt a;
        a.stopped = true;
        return a;
    }
    const QVariant status_attr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status no reply arrived, so the attempt may be repeated.
    if (!status_attr.isValid()) return failure(NETWORK_ERROR, true);
    const int status = status_attr.toInt();
    // The status is judged before reply->error(), because Qt reports statuses such as 404 as
    // errors too, and they would then count as retryable network errors. The size test also comes
    // before it, since the abort for an oversized reply sets an error as well.
    if (status >= 300) return failure(SERVER_ERROR, retryable_status(status));
    if (too_large) return failure(INVALID_REPLY, false);
    // Cut off in the middle of the body (connection lost, silence, the attempt's time limit).
    if (reply->error() != QNetworkReply::NoError) return failure(NETWORK_ERROR, true);
    return parse_reply(body);
}

// Sleeps for d unless a stop is requested first; false when stopped.
bool wait_unless_stopped(std::chrono::milliseconds d, const std::stop_token& stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate stays false, so a spurious wake-up does not end the wait; only the time or a
    // stop request does.
    cv.wait_for(lock, stop, d, [] { return false; });
    return !stop.stop_requested();
}

FormFields invoice_form_fields(std::int64_t invoice_id, const std::string& phone) {
    const db::InvoicePrintRecord print = db::fetch_invoice_for_print(invoice_id);
    const db::Record& h = print.header;
    return {
        {"phone", phone},
        {"invoice_id", std::to_string(invoice_id)},
        {"invoice_value", QString::number(h.at("total").to_double(), 'f', 2).toStdString()},
        {"business_name", h.at("business_name").to_text()},
        {"invoice_no", "Invoice-" + h.at("invoice_number").to_text()},
    };
}

}  // namespace

Timing timing() {
    // The values are copied out under the lock, so a caller gets one consistent set.
    std::lock_guard lock(timing_mutex);
    return current_timing;
}

void set_timing(const Timing& t) {
    std::lock_guard lock(timing_mutex);
    current_timing = t;
}

std::pair<std::optional<Config>, std::string> get_whatsapp_config() {
    const std::string env_url = qEnvironmentVariable("WHATSAPP_SERVER_URL").trimmed().toStdString();
    std::string env_cc = qEnvironmentVariable("WHATSAPP_DEFAULT_COUNTRY_CODE").trimmed().toStdString();
    if (env_cc.empty()) env_cc = "91";
    // The environment's values are only inputs here; get_whatsapp_settings decides the result. An
    // unset address is passed as nullopt, not as an empty string.
    const WhatsappSettings s =
        get_whatsapp_settings(env_url.empty() ? std::nullopt : std::optional<std::string>(env_url), env_cc);
    Config config{trimmed(s.server_url), digits_of(s.default_country_code)};
    // Callers test the first element: it is empty only here, and only then does the second carry a
    // message.
    if (config.server_url.empty()) return {std::nullopt, MISSING_SERVER_URL};
    // Needed after digits_of, which leaves nothing of a setting without digits.
    if (config.default_country_code.empty()) config.default_country_code = "91";
    return {std::move(config), std::string()};
}

// Works on the digits alone, and the order matters: the international prefix 00 goes first, then a
// single trunk zero. "0091 98765 43210" becomes "919876543210"; "098765 43210" has 11 digits,
// loses its zero and, being 10 long, gets default_cc in front. Other lengths are returned as they
// are, without a check that the number exists.
std::string normalize_phone(const std::string& raw, const std::string& default_cc) {
    std::string digits = digits_of(raw);
    if (digits.empty()) return {};
    if (digits.rfind("00", 0) == 0) digits.erase(0, 2);
    if (digits.rfind("0", 0) == 0 && (digits.size() == 11 || digits.size() == 12)) digits.erase(0, 1);
    if (digits.size() == 10) return digits_of(default_cc) + digits;
    return digits;
}

std::string get_customer_phone_for_invoice(std::int64_t invoice_id, const std::string& default_cc) {
    const db::InvoicePrintRecord print = db::fetch_invoice_for_print(invoice_id);
    const std::string name = trimmed(print.header.at("customer_name").to_text());
    // The customer is found by the name on the invoice. A blank name, an unknown customer or a
    // phone without digits all give an empty string, which send_with rejects as a missing phone.
    if (name.empty()) return {};
    const std::optional<db::Row> party = db::fetch_party_by_name("CUSTOMER", name);
    if (!party) return {};
    return normalize_phone((*party)[db::party_col::PHONE].to_text(), default_cc);
}

namespace {

// The invoice's document written by write(document, path) into a new temporary PDF file.
template <typename Write>
std::pair<std::string, std::string> make_invoice_pdf(std::int64_t invoice_id, Write&& write) {
    // Built before the temporary file is created, so a failure here leaves nothing on disk.
    const InvoiceDocument doc = build_invoice_document(invoice_id);
    QTemporaryFile file(QDir::tempPath() + QString("/quillmar-invoice-%1-XXXXXX.pdf").arg(invoice_id));
    // The file must outlive this object. On success the caller owns it and has to delete it, as
    // send_with does through FileRemover.
    file.setAutoRemove(false);
    if (!file.open()) throw std::runtime_error("Could not create a temporary PDF file");
    const std::string path = file.fileName().toStdString();
    // Closed before write, which fills the file by its path; only the reserved name is needed from
    // here on.
    file.close();
    try {
        write(doc, path);
    } catch (...) {
        // A failed or stopped conversion returns no path, so nobody else could remove the file.
        QFile::remove(QString::fromStdString(path));
        throw;
    }
    return {path, doc.template_name};
}

}  // namespace

std::pair<std::string, std::string> build_invoice_pdf(std::int64_t invoice_id, std::stop_token stop) {
    return make_invoice_pdf(invoice_id, [&](const InvoiceDocument& doc, const std::string& path) {
        write_invoice_pdf(doc, path, std::move(stop));
    });
}

std::pair<std::string, std::string> build_invoice_pdf(PdfRun& run, std::int64_t invoice_id) {
    return make_invoice_pdf(invoice_id, [&](const InvoiceDocument& doc, const std::string& path) {
        write_invoice_pdf(run, doc, path);
    });
}

std::string normalize_reply_status(const std::string& status) {
    QString s = QString::fromStdString(status).trimmed();
    // Strips one enclosing pair of quotes, so "\"queued\"" is read as QUEUED and becomes PENDING.
    // The size test keeps a lone quote from counting as both ends.
    if (s.size() >= 2 && s.startsWith('"') && s.endsWith('"')) s = s.mid(1, s.size() - 2);
    s = s.toUpper();
    // No status at all counts as SENT, since only accepted uploads get this far.
    if (s.isEmpty() || s == "SENT" || s == "DELIVERED" || s == "SUCCESS") return "SENT";
    if (s == "ACCEPTED" || s == "PENDING" || s == "QUEUED") return "PENDING";
    if (s == "FAILED" || s == "ERROR" || s == "REJECTED") return "FAILED";
    // An unknown status is kept in upper case instead of being forced into one of the three.
    return s.toStdString();
}

namespace {

// The send with the PDF made by make_pdf() (its path).
SendResult send_with(const std::function<std::string()>& make_pdf, std::int64_t invoice_id,
                     const std::string& to_phone, const std::optional<FormFields>& body_params,
                     const std::stop_token& stop) {
    // The outer try also covers the database calls, so their errors come back as text in the
    // result.
    try {
        const auto [config, config_error] = get_whatsapp_config();
        if (!config) return {false, config_error};
        const std::string phone = trimmed(to_phone);
        if (phone.empty()) return {false, MISSING_PHONE};
        // The checks up to here cost little and run before the PDF is made.
        if (stop.stop_requested()) return {false, SEND_STOPPED};

        std::string pdf_path;
        try {
            pdf_path = make_pdf();
        } catch (const StopRequested&) {
            // Handled apart from other exceptions, so that a stop is reported as SEND_STOPPED and
            // not by the exception's own text.
            return {false, SEND_STOPPED};
        } catch (const std::exception& e) {
            return {false, e.what()};
        }
        // Declared as soon as the path is known, so every return and exception below removes the
        // temporary file.
        const FileRemover remove_pdf(pdf_path);
        QFile pdf_file(QString::fromStdString(pdf_path));
        if (!pdf_file.open(QIODevice::ReadOnly)) return {false, "Could not read the invoice PDF"};
        // Held in memory so that each attempt posts the same bytes without reading the file again.
        const QByteArray pdf = pdf_file.readAll();
        pdf_file.close();
        // Given parameters replace the default form completely; to_phone is then only checked for
        // being present and is not added to them.
        const FormFields fields = body_params ? *body_params : invoice_form_fields(invoice_id, phone);
        if (stop.stop_requested()) return {false, SEND_STOPPED};

        // Stored just before the first POST, so the earlier returns leave the invoice's previous
        // status alone.
        db::update_invoice_whatsapp(invoice_id, std::string("PENDING"));
        const Timing t = timing();
        // One entry per attempt. The zero makes the first POST immediate, and the other two are
        // the pauses before the retries.
        const std::chrono::milliseconds waits[] = {std::chrono::milliseconds(0), t.first_retry_wait,
                                                   t.second_retry_wait};
        const QString file_name = QFileInfo(QString::fromStdString(pdf_path)).fileName();
        Attempt last;
        for (const auto wait : waits) {
            if (wait.count() > 0 && !wait_unless_stopped(wait, stop)) {
                // last still holds the failed attempt before the pause; the flag makes the code
                // below report a stop instead of that error.
                last.stopped = true;
                break;
            }
            last = post_upload(config->server_url, pdf, file_name, fields, stop);
            if (last.stopped || last.ok || !last.retryable) break;
        }

        const std::string now = db::now_timestamp();
        if (last.stopped) {
            db::update_invoice_whatsapp(invoice_id, std::string("FAILED"), std::nullopt, now, std::string("Stopped"));
            return {false, SEND_STOPPED};
        }
        if (!last.ok) {
            // The short cause is stored with the invoice, while the caller gets the general
            // SEND_FAILED text.
            db::update_invoice_whatsapp(invoice_id, std::string("FAILED"), std::nullopt, now, last.error);
            return {false, SEND_FAILED};
        }
        const std::string stored = clipped(QString::fromStdString(normalize_reply_status(last.status.toStdString())));
        // A blank id is stored as none, so it cannot pass for a message id.
        const std::optional<std::string> id =
            last.whatsapp_id.trimmed().isEmpty() ? std::nullopt : std::optional<std::string>(clipped(last.whatsapp_id));
        if (stored == "FAILED") {
            // The gateway took the upload but reports the message as failed: not a success.
            const std::string reported = clipped(last.status.trimmed().remove('"').toUpper());
            db::update_invoice_whatsapp(invoice_id, stored, id, now, "Gateway reported " + reported);
            return {false, SEND_FAILED};
        }
        db::update_invoice_whatsapp(invoice_id, stored, id, now);
        return {true, std::string()};
    } catch (const std::exception& e) {
        return {false, e.what()};
    } catch (...) {
        return {false, SEND_FAILED};
    }
}

}  // namespace

SendResult send_invoice_pdf(std::int64_t invoice_id, const std::string& to_phone,
                            const std::optional<FormFields>& body_params, std::stop_token stop) {
    // The lambda passes a copy of the token, because send_with needs the same one for its own
    // checks and waits.
    return send_with([&] { return build_invoice_pdf(invoice_id, stop).first; }, invoice_id, to_phone, body_params,
                     stop);
}

SendResult send_invoice_pdf(PdfRun& run, std::int64_t invoice_id, const std::string& to_phone,
                            const std::optional<FormFields>& body_params, std::stop_token stop) {
    // The run's conversion gets no token here; send_with checks it before the PDF is made and
    // again before the upload.
    return send_with([&] { return build_invoice_pdf(run, invoice_id).first; }, invoice_id, to_phone, body_params,
                     stop);
}

}  // namespace utils::whatsapp
