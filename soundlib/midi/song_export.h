// A compiled song's notes as a Standard MIDI File: type 1, 48 ticks per quarter note (the
// sequencer's own tick, so every note lies on the tick where the engine plays it), a
// conductor track with the title and the tempo map, then one track per channel named by
// its letter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soundlib/midi/smf.h"

namespace npdrx::midi {

inline constexpr int kExportDivision = 48;
inline constexpr int kMaxExportLoops = 100;

struct ExportReport {
  int channels = 0;
  int64_t notes = 0;
  int64_t silentNotes = 0;  // at volume 0: not heard, not written
  bool loops = false;
  int64_t loopTick = -1;    // where the loop starts
  int64_t loopTicks = 0;    // one pass
  int64_t endTick = 0;      // of the part written
  std::vector<std::string> remarks;  // what could not be written as it plays
};

// `loops`: passes of a looping song's loop after its intro (1 to kMaxExportLoops).
// False with `error` for an image the player refuses.
bool ExportSong(const std::vector<uint8_t>& image, int loops, File* out, ExportReport* report, std::string* error);

}  // namespace npdrx::midi
