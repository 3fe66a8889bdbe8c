#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/host.h"

namespace host {

// One lock file per user and name: in the user's private runtime folder when there is
// one, else in /tmp with the user id in the name.
std::string InstanceLock::PathFor(const std::string& name) {
  std::string safe = name;
  for (char& c : safe)
    if (c == '/' || c == '\0') c = '_';
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && *runtime == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == getuid())
    return std::string(runtime) + "/" + safe + ".lock";
  return "/tmp/" + safe + "-" + std::to_string(getuid()) + ".lock";
}

bool InstanceLock::Acquire(const std::string& name) {
  Release();
  const std::string path = PathFor(name);
  // The holder removes the file when it lets go, so none is left behind.  A copy that
  // opened the file just before it was removed may then lock the removed file: it checks
  // that the file it locked is still the one at the path, and tries again when not.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The kernel drops an flock when its last descriptor closes, so a crashed holder
    // frees the name.  CLOEXEC keeps programs we start from inheriting it.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A lock file we cannot open says nothing about another copy running: run rather than
    // refuse to start.
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return false;
    }
    struct stat locked, named;
    if (fstat(fd, &locked) == 0 && stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino) {
      fd_ = fd;
      path_ = path;
      return true;
    }
    close(fd);
  }
  return true;  // the file keeps changing under us: run rather than refuse
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so no other copy takes this file for a free one.
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}

InstanceLock::~InstanceLock() { Release(); }

}  // namespace host
