/*
 * Chooses one data folder at start and turns file names into paths inside it. Locate tries its
 * candidates in order and keeps, beside the folder, a text saying where it looked. PathOf uses
 * that text when it reports a file that Readable refuses.
 */
#include "game/shell/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zenti {

namespace fs = std::filesystem;

namespace {

// A regular file that this process may open for reading (a folder of that name is not).
bool Readable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  // Opening a folder read-only succeeds, so the type test is what refuses it. Asking the
  // descriptor examines the very file that was opened.
  const bool file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return file;
}

std::string ProgramPath() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

}  // namespace

DataFolder DataFolder::Locate(const std::string& marker) {
  return Locate(std::getenv("ZENTIMULLO_DATA"), ProgramPath(), marker);
}

DataFolder DataFolder::Locate(const char* dataVariable, const std::string& programPath, const std::string& marker) {
  DataFolder data;
  // An empty variable counts as unset. A set one is taken as it is, without looking for the
  // marker.
  if (dataVariable && *dataVariable) {
    data.folder_ = dataVariable;
    data.lookedIn_ = data.folder_ + " (from ZENTIMULLO_DATA)";
    return data;
  }
  if (programPath.empty()) {
    // Without /proc the program cannot know where it lies: the working folder is all
    // that is left.
    data.folder_ = ".";
    data.lookedIn_ = "the working folder (the program's own place is unknown; set ZENTIMULLO_DATA)";
    return data;
  }
  const fs::path bin = fs::path(programPath).parent_path();
  if (Readable((bin / marker).string())) {
    data.folder_ = bin.string();
    data.lookedIn_ = data.folder_;
    return data;
  }
  // With the program at /opt/z/bin/game this gives /opt/z/share/zentimullo. The folder is not
  // tested here; PathOf reports what it lacks.
  data.folder_ = (bin.parent_path() / "share" / "zentimullo").string();
  data.lookedIn_ = data.folder_ + " and " + bin.string() + " (set ZENTIMULLO_DATA to the folder that holds it)";
  return data;
}

std::string DataFolder::PathOf(const std::string& name) {
  if (name.empty()) return name;
  const std::string path = (fs::path(folder_) / name).string();
  // The insertion comes first, so each name is tested only on its first request, even when no log
  // is set.
  if (checked_.insert(name).second && !Readable(path) && log_) {
    std::fprintf(log_, "zentimullo: cannot read the data file %s; looked in %s; going on without it\n",
                 name.c_str(), lookedIn_.c_str());
    std::fflush(log_);
  }
  return path;
}

}  // namespace zenti
