// Hooks for the delayed start-up duties.
#include "app/startup_duties.h"

#include <mutex>
#include <thread>
#include <utility>

#include "platform/failure_log.h"

namespace app {

namespace {

std::mutex& duty_mutex() {
    static std::mutex m;
    return m;
}
Duty& backup_slot() {
    static Duty d;
    return d;
}
Duty& probe_slot() {
    static Duty d;
    return d;
}

Duty get(Duty& slot) {
    std::lock_guard lock(duty_mutex());
    return slot;
}

Duty exchange(Duty& slot, Duty duty) {
    std::lock_guard lock(duty_mutex());
    return std::exchange(slot, std::move(duty));
}

}  // namespace

Duty set_scheduled_backup_duty(Duty duty) { return exchange(backup_slot(), std::move(duty)); }
Duty set_pdf_probe_duty(Duty duty) { return exchange(probe_slot(), std::move(duty)); }

void run_scheduled_backup_duty() noexcept {
    try {
        if (Duty d = get(backup_slot())) d();
    } catch (...) {
        // The backup records its own outcome; nothing is shown at start-up, only logged.
        platform::log_ignored_failure("startup duty: scheduled backup");
    }
}

void start_pdf_probe_duty() noexcept {
    try {
        Duty d = get(probe_slot());
        if (!d) return;
        // Detached: the probe never keeps the process alive.
        std::thread([d = std::move(d)] {
            try {
                d();
            } catch (...) {
                // The probe records its own outcome in the preferences.
                platform::log_ignored_failure("startup duty: PDF engine probe");
            }
        }).detach();
    } catch (...) {
        // A thread that cannot start leaves the probe for the next run.
        platform::log_ignored_failure("startup duty: PDF engine probe thread");
    }
}

}  // namespace app
