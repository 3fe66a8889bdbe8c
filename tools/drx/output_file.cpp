#include "tools/drx/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/drx/command.h"
#include "tools/drx/stop_signals.h"

namespace drx {
namespace {

// A regular file is written in pieces this large, so a stop signal is seen between them.
constexpr size_t kRegularPiece = size_t{1} << 20;
// How often a blocked output, or an open waiting for a FIFO's reader, looks for a stop.
constexpr int kPollMilliseconds = 100;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Device and process paths (/dev/stdout, /proc/self/fd/1) name descriptors or devices
// already in use: they are written as they are, never replaced by a renamed file.
bool NamesADescriptor(const std::string& path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

std::string Directory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void OccupyStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is taken, and the ones below `fd` are open by now.  It is
    // opened the wrong way round, so that using it fails as the closed one would have: a
    // closed standard output gives "write error", not a song written nowhere and exit 0.
    const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

int FinishStandardOutput(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno != 0 ? errno : EIO;
  if (flushed && !std::ferror(stdout)) return status;
  // A reader that went away (SIGPIPE) stopped the command already; say nothing more.
  if (StopSignal() != 0) return status;
  std::fprintf(stderr, "drx: write error: %s\n", std::strerror(error));
  return status == kExitOk ? kExitFailure : status;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail(int error) {
  reason_ = std::string("cannot write: ") + std::strerror(error);
  failed_ = true;
  return false;
}

bool OutputFile::Open(const std::string& path, const std::vector<std::string>& inputs) {
  Discard();
  path_ = path;
  reason_.clear();
  failed_ = replaces_ = false;
  CatchStopSignals();
  struct stat out {};
  const bool exists = stat(path.c_str(), &out) == 0;
  if (exists) {
    for (const std::string& input : inputs) {
      struct stat in {};
      if (stat(input.c_str(), &in) == 0 && SameFile(in, out)) {
        reason_ = "is the song itself; give another output file";
        failed_ = true;
        return false;
      }
    }
  }
  if ((exists && !S_ISREG(out.st_mode)) || NamesADescriptor(path)) {
    // O_NONBLOCK: the open of a FIFO with no reader yet returns at once (and is retried
    // here until a reader comes or a stop signal does), and no write blocks.
    for (;;) {
      fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd_ >= 0) break;
      if (errno == EINTR) continue;
      if (errno != ENXIO) return Fail(errno);
      if (WaitForStopSignal(std::chrono::milliseconds(kPollMilliseconds))) return false;
    }
    ownsFd_ = nonBlocking_ = true;
    return true;
  }
  // Beside the file itself (a symlink is followed, and stays a symlink), so that the
  // rename stays within one file system.
  target_ = path;
  if (exists) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  std::string name = Directory(target_) + "/." + BaseName(target_) + ".XXXXXX";
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail(errno);
  temporary_ = name;
  ownsFd_ = replaces_ = true;
  // The file gets the mode the old one had, or a new file's mode under the umask.
  if (fchmod(fd_, exists ? (out.st_mode & 07777) : NewFileMode()) != 0) return Fail(errno);
  return true;
}

bool OutputFile::OpenStandardOutput() {
  Discard();
  path_ = "standard output";
  reason_.clear();
  failed_ = replaces_ = false;
  CatchStopSignals();
  std::fflush(stdout);
  fd_ = STDOUT_FILENO;
  ownsFd_ = nonBlocking_ = false;
  return true;
}

int OutputFile::Stopped() const { return StopSignal(); }

bool OutputFile::Write(const void* data, size_t size) {
  if (failed_ || fd_ < 0 || Stopped()) return false;
  const char* bytes = static_cast<const char*>(data);
  return temporary_.empty() ? WriteStream(bytes, size) : WriteRegular(bytes, size);
}

bool OutputFile::WriteRegular(const char* data, size_t size) {
  while (size > 0) {
    if (Stopped()) return false;
    const ssize_t n = write(fd_, data, std::min(size, kRegularPiece));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A pipe, a terminal or a device: the write waits in poll(), where a stop signal wakes
// it, and writes only what fits (at most PIPE_BUF bytes on a blocking descriptor, which
// a descriptor that polls writable takes without blocking).
bool OutputFile::WriteStream(const char* data, size_t size) {
  const int wake = StopWakeDescriptor();
  const size_t most = nonBlocking_ ? size : PIPE_BUF;
  while (size > 0) {
    if (Stopped()) return false;
    pollfd ready[2] = {{fd_, POLLOUT, 0}, {wake, POLLIN, 0}};
    const int polled = poll(ready, wake >= 0 ? 2 : 1, kPollMilliseconds);
    if (polled < 0 && errno != EINTR) return Fail(errno);
    if (Stopped()) return false;
    if (polled <= 0 || !(ready[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL))) continue;
    const ssize_t n = write(fd_, data, std::min(size, most));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (Stopped()) return false;  // SIGPIPE came with the EPIPE
      return Fail(errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Commit() {
  if (failed_ || fd_ < 0 || Stopped()) return false;
  const int fd = fd_;
  fd_ = -1;
  if (ownsFd_ && close(fd) != 0) {
    Fail(errno);
    Discard();
    return false;
  }
  if (!temporary_.empty()) {
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
      Fail(errno);
      Discard();
      return false;
    }
    temporary_.clear();
  }
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0 && ownsFd_) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace drx
