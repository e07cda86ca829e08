// Single-instance lock: CreateMutexW on Windows, flock on a file in the data folder elsewhere.
#include "platform/single_instance.h"

#include <filesystem>
#include <system_error>

#include "platform/app_data.h"

#ifdef _WIN32
#include "platform/win32/win32_services.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace platform {

// Takes a lock that the system drops when its handle is closed, so a copy that crashes does not
// block the next start. The result separates two outcomes without a handle: ok is false when
// another copy holds the lock, and stays true when the lock could not be set up. The caller must
// keep the returned handle, since destroying it releases the lock.
InstanceHandle::~InstanceHandle() = default;

std::string single_instance_lock_path(const std::string& name) {
    return (std::filesystem::path(app_data_dir()) / (name + ".lock")).string();
}

#ifdef _WIN32

namespace {
class MutexHandle : public InstanceHandle {
public:
    explicit MutexHandle(std::unique_ptr<win32::NamedMutex> mutex) : mutex_(std::move(mutex)) {}

private:
    std::unique_ptr<win32::NamedMutex> mutex_;
};
}  // namespace

InstanceLock acquire_single_instance(const std::string& name) {
    InstanceLock out;
    try {
        auto mutex = std::make_unique<win32::NamedMutex>(win32::wide(name));
        switch (mutex->state()) {
            case win32::NamedMutex::State::Held:
                // Moving the mutex into the handle keeps it open after this function returns; in
                // the other cases it is destroyed here.
                out.handle = std::make_unique<MutexHandle>(std::move(mutex));
                break;
            case win32::NamedMutex::State::HeldElsewhere:
                out.ok = false;
                break;
            case win32::NamedMutex::State::Unavailable:
                break;  // no mutex: run as the only copy
        }
    } catch (...) {
        // Drops any partial result, so an exception counts as "no lock available" and not as
        // "already running".
        out = InstanceLock{};
    }
    return out;
}

#else

namespace {
class FileLockHandle : public InstanceHandle {
public:
    // Takes over the descriptor, which must already carry the lock.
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
        // An error here is not checked, because the open below then fails and is handled there.
        std::filesystem::create_directories(app_data_dir(), ec);
        const std::string path = single_instance_lock_path(name);
        // O_CLOEXEC keeps the descriptor out of programs started later; an inherited one would
        // hold the lock after this process ended. The file stays on disk, as the lock and not the
        // file's existence is what counts.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return out;  // no lock file: run as the only copy
        int rc;
        // A signal can interrupt flock before it has decided, so EINTR means try again.
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            // errno is read before close, which may overwrite it.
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
