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
  // The kernel drops an flock when its last descriptor closes, so a crashed holder
  // frees the name.  CLOEXEC keeps programs we start from inheriting it.
  const int fd = open(PathFor(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A lock file we cannot open says nothing about another copy running: run rather than
  // refuse to start.
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

InstanceLock::~InstanceLock() { Release(); }

}  // namespace host
