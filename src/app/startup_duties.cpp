// Hooks for the delayed start-up duties.
#include "app/startup_duties.h"

#include <mutex>
#include <utility>

#include "platform/failure_log.h"
#include "utils/background_work.h"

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
StoppableDuty& probe_slot() {
    static StoppableDuty d;
    return d;
}

template <typename D>
D get(D& slot) {
    std::lock_guard lock(duty_mutex());
    return slot;
}

template <typename D>
D exchange(D& slot, D duty) {
    std::lock_guard lock(duty_mutex());
    return std::exchange(slot, std::move(duty));
}

}  // namespace

Duty set_scheduled_backup_duty(Duty duty) { return exchange(backup_slot(), std::move(duty)); }
StoppableDuty set_pdf_probe_duty(StoppableDuty duty) { return exchange(probe_slot(), std::move(duty)); }

void run_scheduled_backup_duty() noexcept {
    try {
        if (Duty d = get(backup_slot())) d();
    } catch (...) {
        // The backup records its own outcome; nothing is shown at start-up, only logged.
        platform::log_ignored_failure("startup duty: scheduled backup");
    }
}

void start_pdf_probe_duty(utils::BackgroundWork& work) noexcept {
    try {
        StoppableDuty d = get(probe_slot());
        if (!d) return;
        // A probe that cannot start, or is stopped on quit, is left for the next run.
        work.start("pdf_probe", [d = std::move(d)](std::stop_token stop) {
            try {
                d(stop);
            } catch (const utils::StopRequested&) {
                // Stopped on quit: nothing failed.
            } catch (...) {
                // The probe records its own outcome in the preferences.
                platform::log_ignored_failure("startup duty: PDF engine probe");
            }
        });
    } catch (...) {
        // A thread that cannot start leaves the probe for the next run.
        platform::log_ignored_failure("startup duty: PDF engine probe thread");
    }
}

}  // namespace app
