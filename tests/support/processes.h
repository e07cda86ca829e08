// Looking for processes and browser profiles a test's program may have left behind.
#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <filesystem>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace test_support {

// Ids of running processes (other than this one) whose command line contains text. A
// browser's helpers carry its profile folder in theirs, so a private temporary folder names
// every browser process started under it.
inline std::vector<int> processes_mentioning(const std::string& text) {
    std::vector<int> out;
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        if (pid == ::getpid()) continue;
        // Plain reads: a process may end while it is read (ESRCH), which only ends its text.
        // A zombie (killed, not yet reaped) has an empty command line and runs nothing.
        std::string cmdline;
        const int fd = ::open((it->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) cmdline.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        if (cmdline.find(text) != std::string::npos) out.push_back(pid);
    }
    return out;
}

// Browser folders directly under dir: our work folders ("quillmar-chromium-*") and the
// browser's own ("org.chromium.*", "com.google.Chrome.*", ...).
inline std::vector<std::filesystem::path> browser_folders(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        for (const char* prefix : {"quillmar-chromium-", "org.chromium.", "com.google.", "com.microsoft."})
            if (name.rfind(prefix, 0) == 0) out.push_back(entry.path());
    }
    return out;
}

// Processes ended by a signal go away asynchronously: waits (bounded) until none mentions text.
inline bool no_process_mentions(const std::string& text, int wait_ms = 10000) {
    return QTest::qWaitFor([&] { return processes_mentioning(text).empty(); }, wait_ms);
}

}  // namespace test_support
