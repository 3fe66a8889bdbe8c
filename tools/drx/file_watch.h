// Notices that a file was saved again, by polling what stat reports (modification time,
// size, inode): that works for editors that write in place and for those that write a new
// file and rename it over the old one, on every file system, with no extra thread.
#pragma once

#include <sys/stat.h>

#include <string>

namespace drx {

class FileWatch {
 public:
  explicit FileWatch(std::string path);
  // True once for each change since the last call (or since construction).  A file that
  // is missing for a moment (between an editor's delete and write) is no change yet.
  bool Changed();

 private:
  struct Stamp {
    bool present = false;
    timespec modified{};
    off_t size = 0;
    ino_t inode = 0;
    dev_t device = 0;
    bool operator==(const Stamp& o) const;
  };
  Stamp Now() const;

  std::string path_;
  Stamp seen_;
};

}  // namespace drx
