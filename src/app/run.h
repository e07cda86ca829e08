// The program's entry: the single-instance check, then the main window's event loop.
#pragma once

#include "platform/single_instance.h"

namespace app {

inline constexpr const char* ALREADY_RUNNING_TEXT = "Quillmar is already running.";

// (ok, handle): ok is false only when another copy runs.
platform::InstanceLock _acquire_single_instance();
// Tells the user that a copy already runs; failures are ignored.
void _show_already_running_message();

// Installs the services behind the delayed start-up duties: the scheduled backup and the
// PDF-engine probe.
void _install_startup_duties();

// Runs the program and returns its exit status (0 for a second copy).
int run_program(int argc, char** argv);

}  // namespace app
