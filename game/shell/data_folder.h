// Where the game's songs and sound effects live.  The game asks for them by name; the
// folder is found from the program's own place, never from the working directory, so the
// game plays its music wherever it is started from.
#pragma once

#include <cstdio>
#include <set>
#include <string>

namespace zenti {

class DataFolder {
 public:
  // ZENTIMULLO_DATA when set; else the program's folder when it holds `marker` (a build
  // tree); else share/zentimullo beside the program's bin folder (an installed tree).
  static DataFolder Locate(const std::string& marker);
  // The same from given values: the variable's value (null when unset) and the program's
  // path (empty when unknown).
  static DataFolder Locate(const char* dataVariable, const std::string& programPath, const std::string& marker);

  // The path of data file `name` ("" stays "": it means "stop" to the players).  The first
  // time a name is missing or unreadable it is named on `log`, with where it was looked
  // for; the path is still returned, and whoever opens it plays nothing.
  std::string PathOf(const std::string& name);

  const std::string& folder() const { return folder_; }
  // Where missing-file messages go (stderr by default).
  void SetLog(FILE* log) { log_ = log; }

 private:
  std::string folder_;
  std::string lookedIn_;  // how the message tells where it looked
  std::set<std::string> checked_;
  FILE* log_ = stderr;
};

}  // namespace zenti
