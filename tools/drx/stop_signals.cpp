/*
 * Records the first stop signal and wakes whoever waits for it. The handler stores the number in
 * an atomic and writes a byte to a pipe, whose read end WaitForStopSignal polls and
 * StopWakeDescriptor hands out. CatchStopSignals must run first; ReleaseStopSignals restores the
 * default actions but keeps the recorded number.
 */
#include "tools/drx/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace drx {
namespace {

std::atomic<int> stopSignal{0};
int wakePipe[2] = {-1, -1};  // the handler writes a byte; the waiter polls the read end

void OnStopSignal(int signal) {
  // The write below may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  int none = 0;
  // Succeeds only while the value is 0: SIGTERM after SIGINT leaves SIGINT recorded.
  stopSignal.compare_exchange_strong(none, signal);
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    (void)!write(wakePipe[1], &byte, 1);
  }
  errno = saved;
}

void OpenWakePipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Non-blocking, so a full pipe can't hang the handler and the draining loop stops once the
    // pipe is empty.
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  });
}

void Install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
  OpenWakePipe();
  Install(OnStopSignal);
}

void ReleaseStopSignals() { Install(SIG_DFL); }

int StopSignal() { return stopSignal.load(); }

int StopWakeDescriptor() { return wakePipe[0]; }

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "Ctrl-C (SIGINT)";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "a signal";
  }
}

bool WaitForStopSignal(std::chrono::milliseconds timeout) {
  if (StopSignal() != 0) return true;
  if (wakePipe[0] < 0) {
    usleep(static_cast<useconds_t>(timeout.count() * 1000));
  } else {
    // A signal landing after the check above has left its byte in the pipe, so poll returns at
    // once.
    pollfd wait{wakePipe[0], POLLIN, 0};
    poll(&wait, 1, static_cast<int>(timeout.count()));
    char drained[16];
    while (read(wakePipe[0], drained, sizeof drained) > 0) {
    }
  }
  return StopSignal() != 0;
}

// SIGINT, number 2, gives 130, as shells report it.
int StopSignalExitStatus(int signal) { return 128 + signal; }

}  // namespace drx
