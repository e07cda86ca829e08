// The two delayed duties started after the home page is first shown: the scheduled-backup
// check (on the event loop) and the PDF-engine probe (on a worker thread of the main window's
// background work).
//
// Each is a hook the program's entry installs with the service that performs it; until a
// hook is installed its duty does nothing. Failures are logged (platform::log_ignored_failure)
// and otherwise ignored here: the services record their own outcomes.
#pragma once

#include <functional>
#include <stop_token>

namespace utils {
class BackgroundWork;
}

namespace app {

using Duty = std::function<void()>;
// A duty that runs off the event loop and ends early when its stop token asks it to.
using StoppableDuty = std::function<void(std::stop_token)>;

// Installs the scheduled-backup check; returns the previous hook.
Duty set_scheduled_backup_duty(Duty duty);
// Installs the PDF-engine probe (run off the event loop, so it must touch no widget).
StoppableDuty set_pdf_probe_duty(StoppableDuty duty);

// Runs the scheduled-backup check on the calling thread, ignoring any failure.
void run_scheduled_backup_duty() noexcept;
// Starts the PDF-engine probe as a task of work (which stops and joins it on quit),
// ignoring any failure.
void start_pdf_probe_duty(utils::BackgroundWork& work) noexcept;

}  // namespace app
