// A song opened through the library's song API for a drx command, with its length and
// loop in the terms the commands use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "include/npdrx_song.h"
#include "tools/drx/song_input.h"

namespace drx {

struct SongCloser {
  void operator()(npdrx_song* song) const { npdrx_song_close(&song); }
};
using SongHandle = std::unique_ptr<npdrx_song, SongCloser>;

// Opens the prepared song (LoadSong) at `rate` with the device buffer size `bufferBytes`.
// Null, with "drx COMMAND: PATH: reason" on stderr, when the library refuses it.
SongHandle OpenSong(const char* command, const SongInput& song, int32_t rate, int32_t bufferBytes);

// The song's shape as the commands speak of it.
struct SongTimes {
  npdrx_song_info info{};
  bool ends = false;    // it ends; `end` includes the release tail
  bool loops = false;   // it repeats from `introFrames` every `loopFrames`
  int64_t end = 0;      // ends: the last frame worth hearing (length + tail)
  int64_t introFrames = 0;
  int64_t loopFrames = 0;
};
SongTimes TimesOf(npdrx_song* song);

// "1:23.4" (to the nearest tenth) for a position or length in frames; hours when there
// are any.
std::string Clock(int64_t frames, int32_t rate);
// "12.345 s" for a length in frames.
std::string Seconds(int64_t frames, int32_t rate);

// Applies --solo and --mute (channel masks, 0 when not given): solo leaves only its
// channels playing, mute silences its own, also among the solo ones.
void ChooseChannels(npdrx_song* song, uint64_t solo, uint64_t mute);

}  // namespace drx
