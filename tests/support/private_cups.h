// A private CUPS scheduler for printing tests: its own socket in a temporary folder, one
// default queue "Office_PDF" whose backend keeps every job as a file. Needs root and cupsd.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "support/test_env.h"

namespace test_support {

// Runs a scheduler whose configuration, spool and socket lie in a temporary folder, with a queue
// that copies its jobs into a folder the test can read. Construction order matters: folders,
// backend and configuration come before the process, and the queue is added only after the socket
// has appeared and CUPS_SERVER names it. The destructor stops the process before the folder goes.
class PrivateCups {
public:
    static bool possible() {
        // Tests should ask this before constructing one, since the constructor does not check it.
        return ::geteuid() == 0 && std::filesystem::exists("/usr/sbin/cupsd") &&
               std::filesystem::exists("/usr/sbin/lpadmin");
    }

    PrivateCups() {
        const std::filesystem::path d = dir_.path();
        for (const char* sub : {"spool", "cache", "log", "state", "out", "serverbin/backend"})
            std::filesystem::create_directories(d / sub);
        std::filesystem::permissions(d / "out", std::filesystem::perms::all);
        // ServerBin points at the private folder, so the system's own helper programs are linked
        // in beside the one private backend.
        for (const char* sub : {"daemon", "filter", "notifier"})
            std::filesystem::create_directory_symlink(std::filesystem::path("/usr/lib/cups") / sub,
                                                      d / "serverbin" / sub);
        const std::filesystem::path backend = d / "serverbin" / "backend" / "keep";
        // CUPS runs a backend without arguments to list its devices. For a job, the first argument
        // is the job id and the sixth the file, so job 7 becomes job-7.pdf in out.
        std::ofstream(backend) << "#!/bin/sh\nif [ $# -eq 0 ]; then echo 'file keep \"Unknown\" \"Keep\"'; exit 0; fi\n"
                               << "cp \"$6\" '" << (d / "out").string() << "/job-'\"$1\"'.pdf'\n";
        std::filesystem::permissions(backend,
                                     std::filesystem::perms::owner_all);  // 0700: runs as root, may write anywhere
        std::ofstream(d / "cupsd.conf")
            << "Listen " << socket().string() << "\nLogLevel warn\nWebInterface No\n"
            << "Browsing No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        std::ofstream(d / "cups-files.conf")
            << "ServerRoot " << d.string() << "\nRequestRoot " << (d / "spool").string() << "\nCacheDir "
            << (d / "cache").string() << "\nStateDir " << (d / "state").string() << "\nTempDir "
            << (d / "spool").string() << "\nServerBin " << (d / "serverbin").string()
            << "\nDataDir /usr/share/cups\nErrorLog " << (d / "log" / "error_log").string() << "\nAccessLog "
            << (d / "log" / "access_log").string() << "\nPageLog " << (d / "log" / "page_log").string()
            << "\nSandboxing Relaxed\n";
        cupsd_.setProgram("/usr/sbin/cupsd");
        // -f keeps the scheduler in the foreground, so the QProcess holds the real process and can
        // stop it later.
        cupsd_.setArguments({"-f", "-c", QString::fromStdString((d / "cupsd.conf").string()), "-s",
                             QString::fromStdString((d / "cups-files.conf").string())});
        cupsd_.setWorkingDirectory(QString::fromStdString(d.string()));
        cupsd_.start();
        cupsd_.waitForStarted(10000);
        // Waits up to 10 s (200 times 50 ms), as a started process may not be listening yet.
        for (int i = 0; i < 200 && !std::filesystem::exists(socket()); ++i) QThread::msleep(50);
        server_ = std::make_unique<EnvGuard>("CUPS_SERVER", socket().string());
        // The keep: scheme selects the backend script of that name, and raw passes jobs on
        // unfiltered. -E after -p enables the queue and lets it accept jobs.
        admin({"-p", "Office_PDF", "-E", "-v", "keep:/jobs", "-m", "raw"});
        admin({"-d", "Office_PDF"});
    }
    ~PrivateCups() {
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(5000)) {
            cupsd_.kill();
            cupsd_.waitForFinished(3000);
        }
    }
    std::filesystem::path socket() const { return dir_.path() / "cups.sock"; }
    // The jobs the queue has written out, waiting up to 30 s for count of them.
    std::vector<std::filesystem::path> jobs(size_t count) const {
        std::vector<std::filesystem::path> found;
        for (int i = 0; i < 600; ++i) {
            // Each round lists the folder afresh, so no file is counted twice. On timeout the
            // result may be shorter than count, and its order is unspecified.
            found.clear();
            for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "out")) found.push_back(e.path());
            if (found.size() >= count) break;
            QThread::msleep(50);
        }
        return found;
    }

private:
    void admin(const QStringList& args) {
        QProcess p;
        p.start("/usr/sbin/lpadmin", args);
        p.waitForFinished(30000);
        // A refused command records a test failure but does not stop construction.
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // Declared first and so destroyed last, after the process object that works inside it.
    test_support::TempDir dir_;
    QProcess cupsd_;
    std::unique_ptr<EnvGuard> server_;
};

}  // namespace test_support
