/*
 * Opens the path once and checks type and size on the open descriptor, so the checks and the read
 * concern the same file even if the path is replaced meanwhile. Both checks come before the buffer
 * is sized, and Descriptor closes the file on every return.
 */
#include "tools/drx/song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "soundlib/engine/song_limits.h"

namespace drx {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Sole owner of a file descriptor. Copying is deleted because two owners would close the same
// number twice; a negative value is a failed open and is not closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool ReadSongFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
  // O_NONBLOCK: opening a FIFO that has no writer must not wait for one.
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  // When open fails, fstat is skipped, so errno still tells why open failed.
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
    *reason = std::string("cannot read the file: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = std::string("cannot read the file: it is ") + KindOf(st.st_mode) + ", not a song file";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > npdrx::kMaxSongFileBytes) {
    *reason = "cannot read the file: " + std::to_string(st.st_size) + " bytes is more than the " +
              std::to_string(npdrx::kMaxSongFileBytes >> 20) + " MiB a song file may hold";
    return false;
  }
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  // One read may return fewer bytes than asked for, so each goes on from `done`. An empty file
  // skips the loop and succeeds with no bytes; anything appended after fstat is not read.
  while (done < bytes->size()) {
    const ssize_t got = read(fd.get(), bytes->data() + done, bytes->size() - done);
    // A signal came before any byte was transferred: the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *reason = std::string("cannot read the file: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) break;  // the file shrank while it was read: keep what was there
    done += static_cast<size_t>(got);
  }
  // Drops the zero filler left by resize when the file shrank: 1000 bytes expected and 600 read
  // leaves 600.
  bytes->resize(done);
  return true;
}

}  // namespace drx
