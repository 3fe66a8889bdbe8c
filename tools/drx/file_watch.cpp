/*
 * Stamps the file with stat at construction and on each Changed() call, which compares the new
 * stamp with the one kept in seen_.
 */
#include "tools/drx/file_watch.h"

#include <utility>

namespace drx {

bool FileWatch::Stamp::operator==(const Stamp& o) const {
  return present == o.present && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
         size == o.size && inode == o.inode && device == o.device;
}

// Now() reads path_, so path_ must stay declared before seen_.
FileWatch::FileWatch(std::string path) : path_(std::move(path)), seen_(Now()) {}

FileWatch::Stamp FileWatch::Now() const {
  Stamp stamp;
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) return stamp;
  stamp.present = true;
  stamp.modified = st.st_mtim;
  stamp.size = st.st_size;
  stamp.inode = st.st_ino;
  stamp.device = st.st_dev;
  return stamp;
}

bool FileWatch::Changed() {
  const Stamp now = Now();
  // A missing file leaves seen_ alone, so its return is compared with the last stamp.
  if (!now.present || now == seen_) return false;
  seen_ = now;
  return true;
}

}  // namespace drx
