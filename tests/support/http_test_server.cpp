// The scripted HTTP test server: a QTcpServer on its own thread, one small parser per
// connection, the scripted replies written as the socket drains.
#include "support/http_test_server.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <map>

namespace test_support {

namespace {

// Serves scripted replies from sockets that live on a private thread, while the test calls in from
// its own. Bytes arriving on a connection gather in a buffer, are cut into complete requests,
// recorded, then answered with the next scripted reply. The script, its position and the recorded
// requests are shared between the threads under one mutex. The constructor waits for the listening
// attempt, so the port is settled before a test can ask for a URL.
constexpr qint64 CHUNK = 64 * 1024;

QByteArray reason(int status) {
    static const std::map<int, QByteArray> names = {
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {301, "Moved Permanently"}, {302, "Found"},
        {400, "Bad Request"}, {404, "Not Found"}, {408, "Request Timeout"}, {429, "Too Many Requests"},
        {500, "Internal Server Error"}, {502, "Bad Gateway"}, {503, "Service Unavailable"}};
    const auto it = names.find(status);
    // A status outside the table still gets a well-formed status line, with "Status" as its
    // reason.
    return it == names.end() ? QByteArray("Status") : it->second;
}

QByteArray quoted_param(const QByteArray& header, const char* name) {
    // The parameter must start the value or follow a semicolon, so asking for name in form-data;
    // filename="b.pdf"; name="a" gives a and does not match inside filename. A missing parameter
    // gives an empty result.
    const QRegularExpression re(QString(R"re((?:^|;)\s*%1="([^"]*)")re").arg(name));
    return re.match(QString::fromUtf8(header)).captured(1).toUtf8();
}

}  // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const {
    // Stored names are already lower-case, so only the argument needs lowering. The first of
    // repeated headers wins, and an absent header looks the same as an empty one.
    for (const auto& [n, v] : headers)
        if (n == name.toLower()) return v;
    return {};
}

// The pointer leads into this request's own parts, so it must not outlive the request. The first
// of several parts with the same name is returned.
const FormPart* RecordedRequest::part(const QByteArray& name) const {
    for (const auto& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

std::vector<FormPart> HttpTestServer::parse_multipart(const QByteArray& content_type, const QByteArray& body) {
    std::vector<FormPart> parts;
    QByteArray boundary = QRegularExpression(R"re(boundary="?([^";]+)"?)re")
                              .match(QString::fromLatin1(content_type))
                              .captured(1)
                              .toLatin1();
    if (boundary.isEmpty()) return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // With boundary B the delimiter is --B, and --B-- ends the body.
        if (body.mid(pos, 2) == "--") break;  // the closing delimiter
        if (body.mid(pos, 2) == "\r\n") pos += 2;
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's data. A part with no delimiter after it is dropped.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0) break;
        const QByteArray segment = body.mid(pos, next - pos);
        const qsizetype split = segment.indexOf("\r\n\r\n");
        if (split >= 0) {
            FormPart part;
            // Splitting at the line feed leaves a carriage return on the lines, which the trimming
            // below removes.
            for (const QByteArray& line : segment.left(split).split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon < 0) continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-disposition") {
                    part.name = quoted_param(value, "name");
                    part.file_name = quoted_param(value, "filename");
                } else if (name == "content-type") {
                    part.content_type = value;
                }
            }
            // The four bytes skipped are the blank line after the part's headers; the rest is kept
            // byte for byte, so binary files survive.
            part.data = segment.mid(split + 4);
            parts.push_back(std::move(part));
        }
        // Steps over the line break only, leaving pos on the delimiter that the top of the loop
        // skips.
        pos = next + 2;
    }
    return parts;
}

struct HttpTestServer::Impl {
    QThread thread;
    QObject* home = nullptr;  // lives in thread; owns the server and the sockets
    QTcpServer* server = nullptr;

    // Guards the three members below, which both the test's thread and the server's thread use.
    mutable std::mutex mutex;
    std::vector<ScriptedReply> replies;
    std::size_t next_reply = 0;
    std::vector<RecordedRequest> requests;

    ScriptedReply take_reply() {
        std::lock_guard lock(mutex);
        // This check must come first: size() - 1 below would wrap around for an empty script.
        if (replies.empty()) return ScriptedReply::json(200, "{}");
        // The position keeps counting past the end and is clamped here: with two replies, three
        // requests get entries 0, 1 and 1.
        const ScriptedReply r = replies[std::min(next_reply, replies.size() - 1)];
        ++next_reply;
        return r;
    }

    // Reads requests off one connection; answers each complete one.
    void serve(QTcpSocket* socket) {
        // Shared with the handler so that a request split over several reads is kept between
        // signals.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // One read may hold several requests, so the loop runs until the buffer has no
            // complete one. Returning early consumes nothing: the next read parses the request
            // again from its start.
            for (;;) {
                const qsizetype head_end = buffer->indexOf("\r\n\r\n");
                if (head_end < 0) return;
                RecordedRequest req;
                const QList<QByteArray> lines = buffer->left(head_end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                req.method = first.value(0);
                req.path = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        req.headers.emplace_back(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                }
                qsizetype used = head_end + 4;
                if (req.header("transfer-encoding").toLower().contains("chunked")) {
                    QByteArray body;
                    for (;;) {
                        const qsizetype line_end = buffer->indexOf("\r\n", used);
                        if (line_end < 0) return;  // wait for more
                        bool ok = false;
                        const qsizetype size = buffer->mid(used, line_end - used).split(';').value(0).trimmed().toLongLong(&ok, 16);
                        if (!ok) {
                            socket->abort();
                            return;
                        }
                        // A chunk needs its size line, its data and a closing line break. For 5,
                        // hello, 0 the first chunk takes bytes 0 to 9 and the last one 10 to 14,
                        // so used grows by 15.
                        if (buffer->size() < line_end + 2 + size + 2) return;
                        body += buffer->mid(line_end + 2, size);
                        used = line_end + 2 + size + 2;
                        if (size == 0) break;
                    }
                    req.body = body;
                } else {
                    // A missing or unreadable length converts to 0, which gives an empty body.
                    const qsizetype length = req.header("content-length").toLongLong();
                    if (buffer->size() < used + length) return;
                    req.body = buffer->mid(used, length);
                    used += length;
                }
                buffer->remove(0, used);
                req.parts = parse_multipart(req.header("content-type"), req.body);
                {
                    // Recorded before the answer goes out, so a client that has its reply finds
                    // the request listed. The lock ends with this block because take_reply() locks
                    // the same non-recursive mutex.
                    std::lock_guard lock(mutex);
                    requests.push_back(req);
                }
                answer(socket, take_reply());
            }
        });
    }

    void answer(QTcpSocket* socket, const ScriptedReply& r) {
        if (r.close_without_reply) {
            socket->disconnectFromHost();
            return;
        }
        // The socket may be deleted during a delay; the guarded pointer then turns null and
        // nothing is sent.
        QPointer<QTcpSocket> guarded(socket);
        auto send = [guarded, r] {
            if (!guarded) return;
            QTcpSocket* s = guarded;
            if (!r.raw.isEmpty()) {
                s->write(r.raw);
                // Qt closes only after the pending bytes are written, so the raw reply is not cut
                // short.
                s->disconnectFromHost();
                return;
            }
            // Without a length, the client can find the end of the body only by the connection
            // closing.
            const bool unbounded = r.endless || r.drip_ms > 0;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " " + reason(r.status) + "\r\n";
            if (!r.content_type.isEmpty()) head += "Content-Type: " + r.content_type + "\r\n";
            if (!unbounded) head += "Content-Length: " + QByteArray::number(r.body.size() + r.filler_bytes) + "\r\n";
            head += "Connection: close\r\n\r\n";
            s->write(head + r.body);
            if (r.drip_ms > 0) {
                // The timer is a child of the socket and stops when the socket is deleted.
                // Dripping takes precedence over endless and counted filler.
                auto* timer = new QTimer(s);
                QObject::connect(timer, &QTimer::timeout, s, [s] { s->write("x"); });
                timer->start(r.drip_ms);
                return;
            }
            // A negative count means endless. It is shared because the connected copy of pump and
            // the direct call must count down together.
            auto left = std::make_shared<qint64>(r.endless ? -1 : r.filler_bytes);
            auto pump = [s, left] {
                // Queues more only while under 256 KiB is waiting, so endless filler does not fill
                // memory when the client reads slowly. A filler of 150000 bytes goes out as 65536,
                // 65536 and 18928.
                while (*left != 0 && s->bytesToWrite() < 4 * CHUNK) {
                    const qint64 n = *left < 0 ? CHUNK : std::min(CHUNK, *left);
                    s->write(QByteArray(n, 'x'));
                    if (*left > 0) *left -= n;
                }
                // Closes once the filler is used up and the socket has drained; bytesWritten
                // brings control back here until then.
                if (*left == 0 && s->bytesToWrite() == 0) s->disconnectFromHost();
            };
            QObject::connect(s, &QTcpSocket::bytesWritten, s, pump);
            pump();
        };
        // A timer leaves the server's thread free for other connections during the delay.
        if (r.delay_ms > 0) QTimer::singleShot(r.delay_ms, socket, send);
        else send();
    }
};

HttpTestServer::HttpTestServer() : d_(std::make_unique<Impl>()) {
    d_->home = new QObject;
    d_->home->moveToThread(&d_->thread);
    d_->thread.start();
    // The server must be created on the thread that runs it. The blocking call also makes port_
    // visible to the caller before construction ends.
    QMetaObject::invokeMethod(
        d_->home,
        [this] {
            d_->server = new QTcpServer(d_->home);
            QObject::connect(d_->server, &QTcpServer::newConnection, d_->server, [this] {
                while (QTcpSocket* s = d_->server->nextPendingConnection()) {
                    // Gives the socket the same owner as the server, so deleting home removes
                    // both.
                    s->setParent(d_->home);
                    d_->serve(s);
                }
            });
            // Port 0 lets the system choose a free port; port_ stays 0 if listening fails.
            if (d_->server->listen(QHostAddress::LocalHost, 0)) port_ = d_->server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

HttpTestServer::~HttpTestServer() {
    // Deleted on its own thread: the thread runs deferred deletes as it finishes.
    d_->home->deleteLater();
    d_->thread.quit();
    // The handlers use Impl, so it must not be destroyed before the thread has ended.
    d_->thread.wait();
}

QString HttpTestServer::url(const QString& path) const { return QString("http://127.0.0.1:%1%2").arg(port_).arg(path); }

void HttpTestServer::script(std::vector<ScriptedReply> replies) {
    std::lock_guard lock(d_->mutex);
    d_->replies = std::move(replies);
    // A new script starts at its first reply; requests recorded earlier stay.
    d_->next_reply = 0;
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
    std::lock_guard lock(d_->mutex);
    // Copies under the lock, so the caller's list does not change as further requests arrive.
    return d_->requests;
}

std::size_t HttpTestServer::request_count() const {
    std::lock_guard lock(d_->mutex);
    return d_->requests.size();
}

}  // namespace test_support
