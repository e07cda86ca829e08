// A headless Chromium-family browser driven over the DevTools protocol: launch (bundled/PATH
// Chromium, then Microsoft Edge, then Google Chrome), pages (each optionally in a fresh
// isolated browser context), load, print to PDF, close. One browser may serve several jobs
// in a row, each with its own deadline.
//
// Everything runs on the calling thread: the process, the WebSocket and a local event loop
// are created there and waited on there, so any thread may use it (the GUI thread for export
// and printing, worker threads for WhatsApp and the engine probe). On the GUI thread the local
// loop keeps painting and timers going but holds back user input. Every wait is bounded by the
// deadline given at launch; the browser process is always ended and its profile removed.
// A stop token given at launch ends the job early: the next wait throws StopRequested, and the
// browser is killed and its profile removed. The browser process and its helpers die with
// the thread that launched them (Linux), so none outlives the program.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QString>

#include "utils/background_work.h"

#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace utils {

// A browser failure; what() carries the text shown to the user.
class BrowserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One of the three kinds of browser tried, with the program paths to try for it.
struct BrowserCandidate {
    std::string label;                  // "Chromium", "Microsoft Edge", "Google Chrome"
    std::vector<std::string> programs;  // existing executables, in order; empty: none found
    std::string not_found;              // failure text when programs is empty
};

// The candidates in launch order. Chromium: QUILLMAR_CHROMIUM when set, else a Chromium
// shipped beside the program (its headless shell first), else the installed headless shell
// (Debian's chromium-headless-shell), then chromium (or chromium-browser) on PATH. Edge and
// Chrome: their PATH names on Linux, their usual install folders on Windows.
// The headless shell is Chromium's engine without the desktop browser around it: it starts and
// opens pages several times faster; like any embedder without Chrome's print compositor it
// leaves frames of another site (out-of-process frames) blank in a PDF, which the program's
// self-contained documents never have.
std::vector<BrowserCandidate> browser_candidates();

class HeadlessBrowser {
public:
    // Starts the first candidate that comes up and opens its DevTools connection. Throws
    // BrowserError with the three failure texts joined by " | " when none starts; every later
    // wait throws StopRequested once stop is requested.
    static std::unique_ptr<HeadlessBrowser> launch(QDeadlineTimer deadline, std::stop_token stop = {});
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // The program that was started and the label of its kind.
    const std::string& program() const { return program_; }
    const std::string& label() const { return label_; }

    // The deadline for the next job's waits (launch sets the first).
    void set_deadline(QDeadlineTimer deadline);

    // A new page target; later page calls go to it. With isolated, the page gets a browser
    // context of its own (like a fresh private window: no cookies, storage or cache shared
    // with any other page), which close_page disposes of. The first page of a launched
    // browser is the page it opened at its start, in its own new profile that no other page
    // has used (just as isolated, and its renderer is already running).
    void open_page(bool isolated = false);
    // Closes the current page and disposes of its isolated context, if any (the start page
    // is only emptied).
    void close_page();
    // Starts opening the next isolated page now, without waiting for it: each of its steps
    // goes out as the answer to the one before it arrives, so its renderer starts while the
    // current page loads and prints; the next open_page(true) takes it.
    void prepare_isolated_page();
    // Sends a command to the page (or to the browser when to_browser) and waits for its
    // result. Throws BrowserError on a protocol error or when the deadline passes.
    QJsonObject call(const QString& method, const QJsonObject& params = {}, bool to_browser = false);
    // Sends a command to the page without waiting; its answer is checked, and a failure
    // thrown as BrowserError, by the next navigate (once loaded) or print_to_pdf.
    void send(const QString& method, const QJsonObject& params = {});
    // Navigates the page to url; when wait_for_load, waits for the page's load event.
    void navigate(const QString& url, bool wait_for_load);
    // Page.printToPDF with the given parameters; returns the PDF bytes.
    QByteArray print_to_pdf(const QJsonObject& params);
    // A folder owned by this browser run, removed with it (for the page file).
    QString work_dir() const;
    // A second DevTools connection to this browser, for another thread to convert pages on at
    // the same time: its own socket, pages and contexts (disposed of when it closes), the same
    // browser process and work folder. Call it on the thread that will use it; it must be
    // closed before this browser is. Closing it ends only the connection.
    std::unique_ptr<HeadlessBrowser> connect_again(QDeadlineTimer deadline, std::stop_token stop = {}) const;
    // Ends the browser process at once and removes its profile. Its profile is thrown away, so
    // an orderly shutdown would save nothing and only keep the caller waiting (about 0.2 s).
    void close();

private:
    HeadlessBrowser(QDeadlineTimer deadline, std::stop_token stop);
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string program_;
    std::string label_;
};

}  // namespace utils
