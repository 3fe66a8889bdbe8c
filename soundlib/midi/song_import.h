// A Standard MIDI File as DRX source text a person would want to edit: one channel block
// per MIDI track and channel (chords split over as many channels as they need, up to the
// language's 26), notes and rests on a quantised grid, lengths with dots and ties,
// octave steps and default lengths where they save text, tempo, loop point, voices and
// volumes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "soundlib/midi/smf.h"

namespace npdrx::midi {

inline constexpr int kMaxDrxChannels = 26;
// More notes than a song's text could hold (a DRX file is at most 4 MiB).
inline constexpr int64_t kMaxImportNotes = 500000;

struct ImportOptions {
  // The grid as a note length (16: sixteenths); 0 chooses: the file's own times when they
  // all lie on DRX ticks already, else sixteenths.
  int grid = 0;
  std::map<int, int> voices;  // MIDI track number (from 1) -> `%` voice; key 0: every track
  std::string fallbackTitle;  // when no track is named
};

struct ImportResult {
  std::string text;                 // the DRX song
  std::vector<std::string> report;  // lines for people: what was read, placed, moved, dropped
  int channels = 0;
  int64_t notes = 0;
};

// False with `error` for a file that cannot become a song (too many notes).
bool ImportSong(const File& file, const ImportOptions& options, ImportResult* result, std::string* error);

// "16" or "1/16" (also triplet lengths such as "1/24") as a grid length; false for text
// that is no length dividing the whole note.
bool ParseGrid(const std::string& text, int* grid);

}  // namespace npdrx::midi
