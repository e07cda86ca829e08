// Headless Chromium over the DevTools protocol, driven from a local event loop.
#include "utils/documents/headless_browser.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <deque>
#include <utility>
#include <map>
#include <set>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/executable.h"

namespace utils {

namespace {

// Longest wait for one browser to come up (DevTools port written and connected).
constexpr int LAUNCH_WAIT_MS = 30000;

QString env_text(const char* name) { return qEnvironmentVariable(name).trimmed(); }

bool is_executable_file(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

void add_if_exists(std::vector<std::string>& out, const QString& path) {
    if (!path.isEmpty() && is_executable_file(path)) out.push_back(QDir::toNativeSeparators(path).toStdString());
}

void add_from_path(std::vector<std::string>& out, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) out.push_back(found.toStdString());
    }
}

// No network lookups: background services off and every host name resolving nowhere.
QStringList browser_arguments(const QString& profile_dir) {
    QStringList args = {
        "--headless",
        "--disable-gpu",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-default-apps",
        "--disable-extensions",
        "--disable-domain-reliability",
        "--disable-client-side-phishing-detection",
        "--disable-breakpad",
        "--metrics-recording-only",
        "--safebrowsing-disable-auto-update",
        "--password-store=basic",
        "--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,"
        "AutofillServerCommunication,CertificateTransparencyComponentUpdater,NetworkTimeServiceQuerying",
        "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost",
        "--hide-scrollbars",
        "--mute-audio",
        "--remote-debugging-port=0",
        "--user-data-dir=" + QDir::toNativeSeparators(profile_dir),
    };
#ifndef _WIN32
    // Chromium refuses to run as root with its sandbox on.
    if (::geteuid() == 0) args << "--no-sandbox";
#endif
    args << "about:blank";
    return args;
}

}  // namespace

std::vector<BrowserCandidate> browser_candidates() {
    std::vector<BrowserCandidate> out(3);
    out[0].label = "Chromium";
    out[1].label = "Microsoft Edge";
    out[2].label = "Google Chrome";

    // 1. Our own Chromium: named by QUILLMAR_CHROMIUM, shipped beside the program, or installed.
    // Chromium's headless shell comes first where there is one: the same engine without the
    // desktop browser's layer, it starts in a fraction of the time and opens pages and
    // private contexts several times faster.
    const QString named = env_text("QUILLMAR_CHROMIUM");
    if (!named.isEmpty()) {
        if (QFileInfo(named).isFile()) out[0].programs.push_back(named.toStdString());
        else out[0].not_found = "QUILLMAR_CHROMIUM names a missing file: " + named.toStdString();
    } else {
        const QString exe_dir = QString::fromStdString(platform::executable_dir().string());
        if (!exe_dir.isEmpty()) {
#ifdef _WIN32
            add_if_exists(out[0].programs, exe_dir + "/chrome-headless-shell/chrome-headless-shell.exe");
            add_if_exists(out[0].programs, exe_dir + "/chromium/chrome.exe");
            add_if_exists(out[0].programs, exe_dir + "/chrome-win/chrome.exe");
#else
            add_if_exists(out[0].programs, exe_dir + "/chrome-headless-shell/chrome-headless-shell");
            add_if_exists(out[0].programs, exe_dir + "/chromium/chrome");
            add_if_exists(out[0].programs, exe_dir + "/chromium/chromium");
            add_if_exists(out[0].programs, exe_dir + "/chrome-linux/chrome");
#endif
        }
        if (out[0].programs.empty()) {
#ifndef _WIN32
            // Debian's headless shell, started directly: its command on PATH is a shell script
            // that does not exec it, so the shell's death would not take the browser along.
            add_if_exists(out[0].programs, QStringLiteral("/usr/lib/chromium/chromium-headless-shell"));
            if (out[0].programs.empty()) add_from_path(out[0].programs, {"chromium-headless-shell"});
#endif
            add_from_path(out[0].programs, {"chromium", "chromium-browser"});
        }
        out[0].not_found = "not found (QUILLMAR_CHROMIUM unset, none beside the program, none on PATH)";
    }

#ifdef _WIN32
    const QString pf = env_text("ProgramFiles"), pf86 = env_text("ProgramFiles(x86)"), local = env_text("LOCALAPPDATA");
    for (const QString& base : {pf86, pf})
        if (!base.isEmpty()) add_if_exists(out[1].programs, base + "/Microsoft/Edge/Application/msedge.exe");
    for (const QString& base : {pf, pf86, local})
        if (!base.isEmpty()) add_if_exists(out[2].programs, base + "/Google/Chrome/Application/chrome.exe");
    out[1].not_found = "not installed";
    out[2].not_found = "not installed";
#else
    add_from_path(out[1].programs, {"microsoft-edge", "microsoft-edge-stable"});
    add_from_path(out[2].programs, {"google-chrome", "google-chrome-stable"});
    out[1].not_found = "not found on PATH";
    out[2].not_found = "not found on PATH";
#endif
    return out;
}

namespace {

#ifndef _WIN32
// Runs in the browser's process between fork and exec (async-signal-safe calls only). The
// browser leads its own process group, so ending it ends its helper processes with it; on
// Linux it is killed when the thread that started it ends, which happens at the latest when
// this program ends, however it ends.
void in_browser_process([[maybe_unused]] pid_t starter) {
    ::setpgid(0, 0);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != starter) ::_exit(1);  // the starter was already gone
#endif
}
#endif

}  // namespace

struct HeadlessBrowser::Impl {
    QDeadlineTimer deadline;
    std::stop_token stop;
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<QProcess> proc;
    std::unique_ptr<QWebSocket> ws;
    QEventLoop* active_loop = nullptr;
    std::map<int, QJsonObject> responses;
    std::deque<QJsonObject> events;
    int next_id = 1;
    QString session_id;
    QString target_id;
    QString context_id;
    // A page being opened ahead in a context of its own. Each step is sent as soon as the
    // answer to the one before it arrives (advance_ahead, from the message handler), so the
    // page's renderer starts while the current page loads and prints.
    struct AheadPage {
        enum class Step { None, Context, Target, Attach, Ready, Failed } step = Step::None;
        int awaited = 0;  // the command of the step under way
        QString context_id, target_id, session_id, error;
        std::vector<std::pair<int, QString>> setup;  // its page set-up commands, sent
    } ahead;
    // The page the browser opened at its start, not used yet (a launched browser only).
    bool start_page_unused = false;
    bool on_start_page = false;
    // Commands sent without waiting whose answers are checked later (check_sent).
    std::vector<std::pair<int, QString>> unchecked;
    // Commands whose answers nobody waits for; dropped when they come.
    std::set<int> ignored;
    bool socket_closed = false;
    bool socket_connected = false;
    QString socket_error;
    // The browser's DevTools address, and for a second connection the work folder of the
    // browser it joined (it owns no process and no folder of its own).
    QString ws_url;
    QString joined_work_dir;

    // Runs the local event loop for up to ms, returning early when a message arrives.
    // Throws StopRequested once a stop is requested (seen within one pump, at most 200 ms).
    void pump(int ms) {
        throw_if_stopped(stop);
        QEventLoop loop;
        active_loop = &loop;
        QTimer::singleShot(std::max(1, ms), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        active_loop = nullptr;
        throw_if_stopped(stop);
    }
    void wake() {
        if (active_loop) active_loop->quit();
    }
    static qint64 left(QDeadlineTimer t) {
        return t.isForever() ? qint64{1} << 30 : std::max<qint64>(0, t.remainingTime());
    }
    // Milliseconds until the earlier of limit and the whole job's deadline.
    int remaining_ms(QDeadlineTimer limit) const { return static_cast<int>(std::min(left(limit), left(deadline))); }

    QString log_tail() const {
        if (!tmp) return {};
        QFile f(tmp->filePath("browser.log"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray all = f.readAll();
        QString text = QString::fromUtf8(all.right(600)).trimmed();
        text.replace('\n', ' ');
        return text;
    }

    // Starts program and connects to it; an empty result means success, else the failure text.
    QString start(const QString& program) {
        socket_closed = false;
        socket_error.clear();
        tmp = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/quillmar-chromium-XXXXXX");
        if (!tmp->isValid()) return "could not create a browser profile folder: " + tmp->errorString();
        const QString profile = tmp->filePath("profile");
        QDir().mkpath(profile);
        proc = std::make_unique<QProcess>();
        proc->setProgram(program);
        proc->setArguments(browser_arguments(profile));
        proc->setStandardOutputFile(QProcess::nullDevice());
        proc->setStandardErrorFile(tmp->filePath("browser.log"));
#ifndef _WIN32
        proc->setChildProcessModifier([starter = ::getpid()] { in_browser_process(starter); });
#endif
        proc->start();
        if (!proc->waitForStarted(std::min(10000, std::max(1, remaining_ms(QDeadlineTimer::Forever))))) {
            const QString err = proc->errorString();
            stop_process();
            return "could not be started: " + err;
        }
        const QDeadlineTimer launch_limit(LAUNCH_WAIT_MS);
        const QString port_file = profile + "/DevToolsActivePort";
        QString url;
        for (;;) {
            QFile f(port_file);
            if (f.open(QIODevice::ReadOnly)) {
                const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
                if (lines.size() >= 2 && lines[0].trimmed().toInt() > 0) {
                    url = "ws://127.0.0.1:" + lines[0].trimmed() + lines[1].trimmed();
                    break;
                }
            }
            if (proc->state() == QProcess::NotRunning || proc->waitForFinished(0)) {
                const QString tail = log_tail();
                const QString text = QString("exited with code %1 before DevTools was ready").arg(proc->exitCode());
                stop_process();
                return tail.isEmpty() ? text : text + ": " + tail;
            }
            if (remaining_ms(launch_limit) <= 0) {
                stop_process();
                return "did not open its DevTools port in time";
            }
            // The port file comes within a few tens of milliseconds; looking often costs nothing.
            pump(std::min(5, remaining_ms(launch_limit)));
        }
        const QString error = connect_socket(url, launch_limit);
        if (!error.isEmpty()) stop_process();
        else {
            ws_url = url;
            start_page_unused = true;
        }
        return error;
    }

    QString connect_socket(const QString& url, QDeadlineTimer limit) {
        // A thread Qt did not start gets its event dispatcher with its first event loop; the
        // socket's notifiers need it before the socket is made.
        { QEventLoop first_loop; }
        ws = std::make_unique<QWebSocket>();
        ws->setMaxAllowedIncomingMessageSize(512 * 1024 * 1024);
        ws->setMaxAllowedIncomingFrameSize(512 * 1024 * 1024);
        QObject::connect(ws.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
            if (msg.contains("id")) {
                const int id = msg.value("id").toInt();
                if (!ignored.erase(id)) responses[id] = msg;
                if (id == ahead.awaited) advance_ahead();
            }
            else if (msg.contains("method")) events.push_back(msg);
            wake();
        });
        QObject::connect(ws.get(), &QWebSocket::disconnected, [this] {
            socket_closed = true;
            wake();
        });
        QObject::connect(ws.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [this](QAbstractSocket::SocketError) {
            socket_error = ws->errorString();
            wake();
        });
        socket_connected = false;
        QObject::connect(ws.get(), &QWebSocket::connected, [this] {
            socket_connected = true;
            wake();
        });
        ws->open(QUrl(url));
        while (!socket_connected) {
            if (!socket_error.isEmpty() || socket_closed)
                return "DevTools connection failed: " + (socket_error.isEmpty() ? QString("closed") : socket_error);
            if (remaining_ms(limit) <= 0) return "DevTools connection timed out";
            pump(std::min(50, remaining_ms(limit)));
        }
        return {};
    }

    void stop_process() {
        if (ws) {
            ws->disconnect();
            ws->abort();
            ws.reset();
        }
        if (proc) {
            if (proc->state() != QProcess::NotRunning) {
#ifndef _WIN32
                // The whole group: the browser and every helper it started. The browser is
                // not reaped yet, so its group id cannot have been reused.
                if (const qint64 pid = proc->processId(); pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
                proc->kill();
                proc->waitForFinished(3000);
            }
            proc.reset();
        }
        if (tmp) {
            remove_socket_folder();
            // A helper that has not gone yet may still hold a file; a few tries.
            for (int i = 0; i < 10 && !tmp->remove(); ++i) QThread::msleep(50);
            tmp.reset();
        }
    }

    // The browser keeps its singleton socket in a folder of its own in the temporary folder
    // (the profile links to it) and removes it only when it closes normally; a killed
    // browser leaves it. (Moving the browser's TMPDIR into the work folder instead makes the
    // socket path too long for a Unix socket.)
    void remove_socket_folder() {
        const QFileInfo link(tmp->filePath("profile/SingletonSocket"));
        if (!link.isSymLink()) return;
        const QFileInfo folder(QFileInfo(link.symLinkTarget()).absolutePath());
        const QString name = folder.fileName();
        const bool ours_kind = name.startsWith("org.chromium.") || name.startsWith("com.google.") ||
                               name.startsWith("com.microsoft.");
        if (ours_kind && folder.isDir() && !folder.isSymLink()) QDir(folder.absoluteFilePath()).removeRecursively();
    }

    // Sends a command and returns its id; its result is collected with result().
    int send(const QString& method, const QJsonObject& params, bool to_browser) {
        return send_to(to_browser ? QString() : session_id, method, params);
    }
    // Sends a command to a page session (or to the browser when session is empty).
    int send_to(const QString& session, const QString& method, const QJsonObject& params) {
        if (!ws) throw BrowserError("The browser connection is closed");
        const int id = next_id++;
        QJsonObject msg{{"id", id}, {"method", method}, {"params", params}};
        if (!session.isEmpty()) msg.insert("sessionId", session);
        ws->sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
        return id;
    }

    // A new page's own set-up: page events and lifecycle events, sent without waiting.
    std::vector<std::pair<int, QString>> send_page_setup(const QString& session) {
        return {{send_to(session, "Page.enable", {}), "Page.enable"},
                {send_to(session, "Page.setLifecycleEventsEnabled", {{"enabled", true}}), "Page.setLifecycleEventsEnabled"}};
    }

    // The next step of the page opened ahead, once the answer to its current one is in.
    void advance_ahead() {
        using Step = AheadPage::Step;
        const auto it = responses.find(ahead.awaited);
        if (it == responses.end()) return;
        const QJsonObject reply = it->second;
        responses.erase(it);
        ahead.awaited = 0;
        const QJsonObject r = reply.value("result").toObject();
        try {
            if (reply.contains("error"))
                throw BrowserError(("Opening a page failed: " + reply.value("error").toObject().value("message").toString())
                                       .toStdString());
            switch (ahead.step) {
                case Step::Context:
                    ahead.context_id = r.value("browserContextId").toString();
                    if (ahead.context_id.isEmpty()) throw BrowserError("The browser did not open a private context");
                    ahead.step = Step::Target;
                    ahead.awaited = send_to({}, "Target.createTarget",
                                            {{"url", "about:blank"}, {"browserContextId", ahead.context_id}});
                    break;
                case Step::Target:
                    ahead.target_id = r.value("targetId").toString();
                    ahead.step = Step::Attach;
                    ahead.awaited = send_to({}, "Target.attachToTarget", {{"targetId", ahead.target_id}, {"flatten", true}});
                    break;
                case Step::Attach:
                    ahead.session_id = r.value("sessionId").toString();
                    if (ahead.session_id.isEmpty()) throw BrowserError("The browser did not open a page");
                    ahead.setup = send_page_setup(ahead.session_id);
                    ahead.step = Step::Ready;
                    break;
                default: break;
            }
        } catch (const std::exception& e) {
            ahead.error = QString::fromUtf8(e.what());
            ahead.step = Step::Failed;
        }
    }

    // Waits for the answers to the commands sent without waiting; throws on the first failure.
    void check_sent() {
        while (!unchecked.empty()) {
            const auto [id, method] = unchecked.front();
            unchecked.erase(unchecked.begin());
            result(id, method);
        }
    }

    QJsonObject call(const QString& method, const QJsonObject& params, bool to_browser) {
        return result(send(method, params, to_browser), method);
    }

    // Waits for the answer to command id (sent as method).
    QJsonObject result(int id, const QString& method) {
        for (;;) {
            if (auto it = responses.find(id); it != responses.end()) {
                const QJsonObject reply = it->second;
                responses.erase(it);
                if (reply.contains("error")) {
                    const QJsonObject err = reply.value("error").toObject();
                    throw BrowserError((method + " failed: " + err.value("message").toString()).toStdString());
                }
                return reply.value("result").toObject();
            }
            if (socket_closed || !socket_error.isEmpty())
                throw BrowserError(("The browser connection was lost during " + method).toStdString());
            if (deadline.hasExpired())
                throw BrowserError(("The browser did not answer " + method + " in time").toStdString());
            pump(std::min(200, remaining_ms(QDeadlineTimer::Forever)));
        }
    }
};

HeadlessBrowser::HeadlessBrowser(QDeadlineTimer deadline, std::stop_token stop) : d_(std::make_unique<Impl>()) {
    d_->deadline = deadline;
    d_->stop = std::move(stop);
}

HeadlessBrowser::~HeadlessBrowser() {
    try {
        close();
    } catch (...) {
    }
}

std::unique_ptr<HeadlessBrowser> HeadlessBrowser::launch(QDeadlineTimer deadline, std::stop_token stop) {
    std::unique_ptr<HeadlessBrowser> b(new HeadlessBrowser(deadline, std::move(stop)));
    std::vector<std::string> failures;
    for (const auto& candidate : browser_candidates()) {
        if (candidate.programs.empty()) {
            failures.push_back(candidate.label + ": " + candidate.not_found);
            continue;
        }
        std::string tried;
        for (const auto& program : candidate.programs) {
            throw_if_stopped(b->d_->stop);
            if (deadline.hasExpired()) {
                tried += (tried.empty() ? "" : "; ") + program + " not tried (time limit reached)";
                continue;
            }
            const QString error = b->d_->start(QString::fromStdString(program));
            if (error.isEmpty()) {
                b->program_ = program;
                b->label_ = candidate.label;
                return b;
            }
            tried += (tried.empty() ? "" : "; ") + program + " " + error.toStdString();
        }
        failures.push_back(candidate.label + ": " + tried);
    }
    std::string joined;
    for (const auto& f : failures) joined += (joined.empty() ? "" : " | ") + f;
    throw BrowserError("No browser could be launched for PDF rendering (tried the bundled Chromium, Microsoft Edge "
                       "and Google Chrome): " + joined);
}

void HeadlessBrowser::set_deadline(QDeadlineTimer deadline) { d_->deadline = deadline; }

void HeadlessBrowser::prepare_isolated_page() {
    if (d_->ahead.step != Impl::AheadPage::Step::None) return;
    d_->ahead.step = Impl::AheadPage::Step::Context;
    d_->ahead.awaited = d_->send_to({}, "Target.createBrowserContext", {{"disposeOnDetach", true}});
}

void HeadlessBrowser::open_page(bool isolated) {
    using Step = Impl::AheadPage::Step;
    Impl& d = *d_;
    d.on_start_page = false;
    d.target_id.clear();
    d.context_id.clear();
    if (isolated && d.ahead.step != Step::None) {
        // The page opened ahead: its renderer has been starting meanwhile.
        while (d.ahead.step != Step::Ready && d.ahead.step != Step::Failed) {
            if (d.socket_closed || !d.socket_error.isEmpty())
                throw BrowserError("The browser connection was lost while opening a page");
            if (d.deadline.hasExpired()) throw BrowserError("The browser did not open a page in time");
            d.pump(std::min(200, d.remaining_ms(QDeadlineTimer::Forever)));
        }
        Impl::AheadPage page = std::exchange(d.ahead, {});
        d.context_id = page.context_id;
        d.target_id = page.target_id;
        if (page.step == Step::Failed) throw BrowserError(page.error.toStdString());
        d.session_id = page.session_id;
        d.unchecked = std::move(page.setup);
        return;
    }
    if (std::exchange(d.start_page_unused, false)) {
        // A freshly launched browser's own start page: its renderer is already up, and in a
        // new profile that nothing else has used it is as isolated as a private context.
        const QJsonArray targets = d.call("Target.getTargets", {}, true).value("targetInfos").toArray();
        for (const auto& t : targets) {
            const QJsonObject info = t.toObject();
            if (info.value("type").toString() != "page" || info.value("attached").toBool()) continue;
            d.target_id = info.value("targetId").toString();
            break;
        }
        d.on_start_page = !d.target_id.isEmpty();
    }
    if (d.target_id.isEmpty()) {
        QJsonObject create{{"url", "about:blank"}};
        if (isolated) {
            d.context_id = d.call("Target.createBrowserContext", {{"disposeOnDetach", true}}, true)
                               .value("browserContextId")
                               .toString();
            if (d.context_id.isEmpty()) throw BrowserError("The browser did not open a private context");
            create.insert("browserContextId", d.context_id);
        }
        d.target_id = d.call("Target.createTarget", create, true).value("targetId").toString();
    }
    d.session_id = d.call("Target.attachToTarget", {{"targetId", d.target_id}, {"flatten", true}}, true)
                       .value("sessionId")
                       .toString();
    if (d.session_id.isEmpty()) throw BrowserError("The browser did not open a page");
    d.unchecked = d.send_page_setup(d.session_id);
}

void HeadlessBrowser::close_page() {
    // Nothing waits for the answer: the next command goes out at once, and the browser handles
    // its commands in order.
    if (d_->on_start_page) {
        // The start page stays open (a browser may end with its last page): it only leaves the
        // document, so that nothing of it keeps running.
        d_->ignored.insert(d_->send("Page.navigate", {{"url", "about:blank"}}, false));
    } else if (!d_->context_id.isEmpty()) {
        // Disposing of the context closes its page with it.
        d_->ignored.insert(d_->send("Target.disposeBrowserContext", {{"browserContextId", d_->context_id}}, true));
    } else if (!d_->target_id.isEmpty()) {
        d_->ignored.insert(d_->send("Target.closeTarget", {{"targetId", d_->target_id}}, true));
    }
    for (const auto& [id, method] : d_->unchecked) {
        if (!d_->responses.erase(id)) d_->ignored.insert(id);
    }
    d_->unchecked.clear();
    d_->on_start_page = false;
    d_->context_id.clear();
    d_->session_id.clear();
    d_->target_id.clear();
    d_->events.clear();
}

QJsonObject HeadlessBrowser::call(const QString& method, const QJsonObject& params, bool to_browser) {
    return d_->call(method, params, to_browser);
}

void HeadlessBrowser::send(const QString& method, const QJsonObject& params) {
    d_->unchecked.emplace_back(d_->send(method, params, false), method);
}

void HeadlessBrowser::navigate(const QString& url, bool wait_for_load) {
    d_->events.clear();
    const QJsonObject nav = d_->call("Page.navigate", {{"url", url}}, false);
    const QString error = nav.value("errorText").toString();
    if (!error.isEmpty()) throw BrowserError(("The page could not be loaded: " + error).toStdString());
    if (!wait_for_load) return;
    const QString loader = nav.value("loaderId").toString();
    for (;;) {
        while (!d_->events.empty()) {
            const QJsonObject ev = d_->events.front();
            d_->events.pop_front();
            if (ev.value("method").toString() != "Page.lifecycleEvent") continue;
            const QJsonObject p = ev.value("params").toObject();
            if (p.value("name").toString() == "load" && (loader.isEmpty() || p.value("loaderId").toString() == loader)) {
                d_->check_sent();
                return;
            }
        }
        if (d_->socket_closed) throw BrowserError("The browser connection was lost while loading the page");
        if (d_->deadline.hasExpired()) throw BrowserError("The page did not finish loading in time");
        d_->pump(std::min(200, d_->remaining_ms(QDeadlineTimer::Forever)));
    }
}

QByteArray HeadlessBrowser::print_to_pdf(const QJsonObject& params) {
    d_->check_sent();
    const QJsonObject result = d_->call("Page.printToPDF", params, false);
    const QByteArray pdf = QByteArray::fromBase64(result.value("data").toString().toLatin1());
    if (!pdf.startsWith("%PDF-")) throw BrowserError("The browser returned no PDF");
    return pdf;
}

QString HeadlessBrowser::work_dir() const { return d_->tmp ? d_->tmp->path() : d_->joined_work_dir; }

std::unique_ptr<HeadlessBrowser> HeadlessBrowser::connect_again(QDeadlineTimer deadline, std::stop_token stop) const {
    if (d_->ws_url.isEmpty()) throw BrowserError("The browser is not running");
    std::unique_ptr<HeadlessBrowser> b(new HeadlessBrowser(deadline, std::move(stop)));
    b->program_ = program_;
    b->label_ = label_;
    b->d_->joined_work_dir = work_dir();
    const QString error = b->d_->connect_socket(d_->ws_url, QDeadlineTimer(LAUNCH_WAIT_MS));
    if (!error.isEmpty()) {
        b->d_->stop_process();
        throw BrowserError(error.toStdString());
    }
    return b;
}

void HeadlessBrowser::close() {
    if (!d_->proc) {
        // A second connection: only its socket to end.
        if (d_->ws) d_->stop_process();
        return;
    }
    // The browser's helper processes follow it within a few tens of milliseconds.
    d_->stop_process();
}

}  // namespace utils
