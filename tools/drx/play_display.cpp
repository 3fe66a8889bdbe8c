/*
 * Turns playing progress into text on one stream, in either of two ways chosen when the object is
 * built. Begin stores the song's times and limits and, on a terminal, goes straight on to Show,
 * which redraws one status line; on other streams Show writes only when a later loop pass is
 * reached. Begin has to come before Show and End, which take the sample rate for their clock times
 * from what it stored.
 */
#include "tools/drx/play_display.h"

#include <algorithm>

#include "soundlib/compiler/diagnostic.h"
#include "tools/drx/terminal_text.h"

namespace drx {
int64_t PlayDisplay::PassAt(int64_t position) const {
  // Pass 0 is the intro. With an intro of 1000 frames and a loop of 500, position 999 gives 0,
  // 1000 gives 1 and 1500 gives 2. The test of loopFrames also keeps the division below from
  // dividing by zero.
  if (!times_.loops || times_.loopFrames <= 0 || position < times_.introFrames) return 0;
  return 1 + (position - times_.introFrames) / times_.loopFrames;
}

void PlayDisplay::Begin(const std::string& title, const SongTimes& times, int64_t total, int64_t passes,
                        int64_t position, bool announce) {
  title_ = TitleForTerminal(title);
  times_ = times;
  total_ = total;
  passes_ = passes;
  // Playing that starts inside a pass does not report that pass, only the later ones.
  lastPass_ = PassAt(position);
  if (terminal_) return Show(position);
  if (!announce) return;
  const int32_t rate = times.info.sample_rate;
  std::string shape;
  if (times.ends) shape = "ends after " + Clock(times.end, rate);
  else if (times.loops)
    shape = "intro " + Clock(times.introFrames, rate) + ", loop " + Clock(times.loopFrames, rate);
  else shape = "length unknown";
  std::fprintf(out_, "playing \"%s\" (%s) from %s\n", title_.c_str(), shape.c_str(), Clock(position, rate).c_str());
  std::fflush(out_);
}

void PlayDisplay::Show(int64_t position) {
  const int32_t rate = times_.info.sample_rate;
  const int64_t pass = PassAt(position);
  if (!terminal_) {
    if (pass > lastPass_) {
      std::fprintf(out_, "loop pass %lld at %s\n", static_cast<long long>(pass), Clock(position, rate).c_str());
      std::fflush(out_);
    }
    // Stored even when the pass went down, so a jump back lets later passes be reported again.
    lastPass_ = pass;
    return;
  }
  std::string rest = "  " + Clock(total_ > 0 ? std::min(position, total_) : position, rate);
  if (total_ > 0) rest += " / " + Clock(total_, rate);
  if (times_.loops) {
    rest += pass == 0 ? "  intro" : "  loop pass " + std::to_string(pass);
    if (pass > 0 && passes_ > 0) rest += " of " + std::to_string(passes_);
  }
  // A line wider than the terminal would wrap, and every redraw would leave a line behind:
  // the title gives way, the position never.
  const int room = Columns() - 1 - static_cast<int>(rest.size());
  const std::string line = FitToCells(title_, room) + rest;
  if (lineShown_ && line == line_) return;
  // \r and "erase to the end of the line": the line is redrawn in place.
  std::fprintf(out_, "\r%s\033[K", line.c_str());
  std::fflush(out_);
  line_ = line;
  lineShown_ = true;
  lastPass_ = pass;
}

int PlayDisplay::Columns() const {
  const int columns = TerminalColumns(fileno(out_));
  return columns > 0 ? columns : 80;
}

void PlayDisplay::Interrupt() {
  if (terminal_ && lineShown_) std::fprintf(out_, "\r\033[K");
  // Forgetting the line makes the next Show draw it again even if its text is unchanged.
  lineShown_ = false;
  std::fflush(out_);
}

void PlayDisplay::Note(const std::string& text) {
  Interrupt();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void PlayDisplay::End(int64_t position, const char* how) {
  const int32_t rate = times_.info.sample_rate;
  if (terminal_) {
    // The newline keeps the last status line on screen; after Interrupt there is none to keep.
    if (lineShown_) std::fprintf(out_, "\n");
  } else {
    std::fprintf(out_, "%s at %s\n", how, Clock(position, rate).c_str());
  }
  lineShown_ = false;
  std::fflush(out_);
}

}  // namespace drx
