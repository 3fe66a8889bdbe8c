// What drx play shows while it plays.  On a terminal: one line, redrawn in place, with the
// title, the position, the total and the loop pass.  Anywhere else (a pipe, a file, a log)
// no control codes at all: a line when playing starts, one at the start of each pass of
// the loop, one for each reload, and one at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/drx/song_handle.h"

namespace drx {

class PlayDisplay {
 public:
  PlayDisplay(FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  // A new song (or a new version of it) from `position` on.  `total` is the length shown
  // after the position (0: none); `passes` the loop passes it plays (0: for ever).
  // `announce`: the line that says playing starts (off for a reload, whose note says it).
  void Begin(const std::string& title, const SongTimes& times, int64_t total, int64_t passes, int64_t position,
             bool announce = true);
  // Redraws the line on a terminal; elsewhere writes a line when a pass begins.
  void Show(int64_t position);
  // A line of its own (a reload, a diagnostic follows...), without breaking the status line.
  void Note(const std::string& text);
  // Clears the way for text on another stream (the diagnostics on stderr).
  void Interrupt();
  // The last line; leaves the terminal at the start of a fresh line.
  void End(int64_t position, const char* how);

 private:
  int64_t PassAt(int64_t position) const;
  // The terminal's width in cells (80 when it does not say).
  int Columns() const;

  FILE* out_;
  bool terminal_;
  bool lineShown_ = false;
  std::string line_;  // as last drawn
  std::string title_;
  SongTimes times_;
  int64_t total_ = 0, passes_ = 0;
  int64_t lastPass_ = -1;
};

}  // namespace drx
