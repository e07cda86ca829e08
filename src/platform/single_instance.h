// One running copy per user: a named Windows mutex, or an advisory lock on a file in the
// application-data folder elsewhere. The lock is held for as long as the returned object
// lives (the program keeps it for its whole life).
#pragma once

#include <memory>
#include <string>

namespace platform {

// Name of the Windows mutex; also the stem of the lock file elsewhere.
inline constexpr const char* SINGLE_INSTANCE_NAME = "QuillmarDesktopSingleInstance";

class InstanceHandle {
public:
    virtual ~InstanceHandle();
};

struct InstanceLock {
    // False only when another copy holds the lock.
    bool ok = true;
    // The held lock; empty when it could not be created (the program then runs as if it
    // were the only copy) or when another copy holds it.
    std::unique_ptr<InstanceHandle> handle;
};

// Takes the single-instance lock. Never throws.
InstanceLock acquire_single_instance(const std::string& name = SINGLE_INSTANCE_NAME);

// The lock file used off Windows: <name>.lock in the application-data folder.
std::string single_instance_lock_path(const std::string& name = SINGLE_INSTANCE_NAME);

}  // namespace platform
