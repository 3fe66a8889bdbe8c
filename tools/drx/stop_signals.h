// Ctrl-C (SIGINT), SIGTERM, a closed terminal (SIGHUP) and a reader gone (SIGPIPE) end a
// playing or writing command at once and tidily: the handlers only note the signal and
// wake the command's wait, which then stops the sound or removes the unfinished file,
// restores the terminal and exits with 128 + the signal's number (130, 143, 129, 141).
#pragma once

#include <chrono>

namespace drx {

// Installs the handlers (again, after a library such as SDL may have put in its own).
void CatchStopSignals();
// Puts the default handlers back.
void ReleaseStopSignals();
// The signal that asked to stop, or 0.
int StopSignal();
// The descriptor a stop signal makes readable (for poll()), or -1.
int StopWakeDescriptor();
// How a stop is told: "Ctrl-C (SIGINT)", "SIGTERM", ...
const char* StopSignalName(int signal);
// Sleeps up to `timeout`; returns early, with true, when a stop signal has come.
bool WaitForStopSignal(std::chrono::milliseconds timeout);
// The exit status for a stop by `signal`: 128 + its number.
int StopSignalExitStatus(int signal);

}  // namespace drx
