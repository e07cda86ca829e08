// Single-instance lock: CreateMutexW on Windows, flock on a file in the data folder elsewhere.
#include "platform/single_instance.h"

#include <filesystem>
#include <system_error>

#include "platform/app_data.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace platform {

InstanceHandle::~InstanceHandle() = default;

std::string single_instance_lock_path(const std::string& name) {
    return (std::filesystem::path(app_data_dir()) / (name + ".lock")).string();
}

#ifdef _WIN32

namespace {
class MutexHandle : public InstanceHandle {
public:
    explicit MutexHandle(HANDLE h) : h_(h) {}
    ~MutexHandle() override { CloseHandle(h_); }

private:
    HANDLE h_;
};
}  // namespace

InstanceLock acquire_single_instance(const std::string& name) {
    InstanceLock out;
    const std::wstring wname(name.begin(), name.end());
    SetLastError(0);
    HANDLE h = CreateMutexW(nullptr, FALSE, wname.c_str());
    const DWORD err = GetLastError();
    if (!h) return out;  // no mutex: run as the only copy
    if (err == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        out.ok = false;
        return out;
    }
    out.handle = std::make_unique<MutexHandle>(h);
    return out;
}

#else

namespace {
class FileLockHandle : public InstanceHandle {
public:
    explicit FileLockHandle(int fd) : fd_(fd) {}
    ~FileLockHandle() override { ::close(fd_); }  // closing the descriptor releases the lock

private:
    int fd_;
};
}  // namespace

InstanceLock acquire_single_instance(const std::string& name) {
    InstanceLock out;
    try {
        std::error_code ec;
        std::filesystem::create_directories(app_data_dir(), ec);
        const std::string path = single_instance_lock_path(name);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return out;  // no lock file: run as the only copy
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const bool held_elsewhere = (errno == EWOULDBLOCK);
            ::close(fd);
            out.ok = !held_elsewhere;
            return out;
        }
        out.handle = std::make_unique<FileLockHandle>(fd);
    } catch (...) {
        out.ok = true;
        out.handle.reset();
    }
    return out;
}

#endif

}  // namespace platform
