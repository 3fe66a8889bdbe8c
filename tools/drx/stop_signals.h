// Ctrl-C (SIGINT) and SIGTERM end a playing command at once and tidily: the handlers only
// note the signal and wake the command's wait, which then stops the sound, restores the
// terminal and exits with 128 + the signal's number (130, 143).
#pragma once

#include <chrono>

namespace drx {

// Installs the handlers (again, after a library such as SDL may have put in its own).
void CatchStopSignals();
// Puts the default handlers back.
void ReleaseStopSignals();
// The signal that asked to stop, or 0.
int StopSignal();
// Sleeps up to `timeout`; returns early, with true, when a stop signal has come.
bool WaitForStopSignal(std::chrono::milliseconds timeout);
// The exit status for a stop by `signal`: 128 + its number.
int StopSignalExitStatus(int signal);

}  // namespace drx
