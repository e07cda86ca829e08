// A scripted HTTP server on 127.0.0.1 for tests: it listens on a free port on its own thread,
// records every request (with its multipart form parts) and answers each with the next
// scripted reply: a status and body, a connection closed without a reply, a late reply, a
// huge or endless body, or raw bytes. Code under test may block the test's thread while the
// server answers.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace test_support {

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray content_type = "application/json";
    // Waits this long before answering (the client may give up first).
    int delay_ms = 0;
    // Closes the connection once the request is in, without answering.
    bool close_without_reply = false;
    // Bytes of filler ('x') sent after the body, with a Content-Length covering them.
    qint64 filler_bytes = 0;
    // Sends filler without end (no Content-Length) until the client goes away.
    bool endless = false;
    // Sends one byte of filler every drip_ms without end (no Content-Length).
    int drip_ms = 0;
    // Written as they are instead of a status line, headers and body; then the connection closes.
    QByteArray raw;

    static ScriptedReply json(int status, QByteArray body) {
        ScriptedReply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }
    static ScriptedReply closed() {
        ScriptedReply r;
        r.close_without_reply = true;
        return r;
    }
};

struct FormPart {
    QByteArray name, file_name, content_type, data;
};

struct RecordedRequest {
    QByteArray method, path;
    std::vector<std::pair<QByteArray, QByteArray>> headers;  // names lower-cased
    QByteArray body;
    std::vector<FormPart> parts;  // when the body is multipart/form-data

    QByteArray header(const QByteArray& name) const;
    // The part with that name, or nullptr.
    const FormPart* part(const QByteArray& name) const;
};

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 port() const { return port_; }
    // http://127.0.0.1:<port><path>
    QString url(const QString& path = "/api/send-invoice") const;

    // Replies for the coming requests, in order; the last one repeats for any further request.
    // Without a script every request gets 200 with {}.
    void script(std::vector<ScriptedReply> replies);
    // Every request received so far, in arrival order (complete requests only).
    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;

    // Splits a multipart/form-data body by the boundary of its content type.
    static std::vector<FormPart> parse_multipart(const QByteArray& content_type, const QByteArray& body);

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
    quint16 port_ = 0;
};

}  // namespace test_support
