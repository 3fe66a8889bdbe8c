#include "soundlib/interface/song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace npdrx {
namespace {

// Closes the descriptor on every way out of ReadSongFile.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode)) return "is a character device, not a regular file";
  if (S_ISBLK(mode)) return "is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

SongFile Refusal(std::string reason) {
  SongFile file;
  file.reason = std::move(reason);
  return file;
}

SongFile Read(const char* path, std::size_t limit) {
  if (path == nullptr) return Refusal("no file name");
  // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting for one.
  const FileDescriptor fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    // A socket cannot be opened at all; saying what it is helps more than "no such device".
    struct stat info {};
    if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      return Refusal(KindOf(info.st_mode));
    }
    return Refusal(std::string("cannot be opened: ") + std::strerror(error));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return Refusal(std::string("cannot be read: ") + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) return Refusal(KindOf(info.st_mode));
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > limit) {
    return Refusal("is too large (" + std::to_string(info.st_size) + " bytes; a song file holds at most " +
                   std::to_string(limit) + " bytes)");
  }
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  SongFile file;
  file.bytes.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd.get(), file.bytes.data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Refusal(std::string("cannot be read: ") + std::strerror(errno));
    // A file cut short while it was read is not the song its size promised.
    if (got == 0) return Refusal("became shorter while it was read");
    done += static_cast<std::size_t>(got);
  }
  file.ok = true;
  return file;
}

}  // namespace

SongFile ReadSongFile(const char* path, std::size_t limit) noexcept {
  try {
    return Read(path, limit);
  } catch (...) {
    // Out of memory: still a refusal, with its reason when even that can be spelled.
    SongFile file;
    try {
      file.reason = "does not fit in memory";
    } catch (...) {
    }
    return file;
  }
}

}  // namespace npdrx
