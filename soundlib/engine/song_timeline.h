// Length and loop of a song, found by stepping its sequencer without rendering.
//
// Each channel's byte codes depend only on its own state, so every channel is stepped on
// its own in sequencer ticks: it ends, or its timing state (position, wait, repeat slots)
// comes back to an earlier value, after which it repeats for ever (cycle detection, with
// two copies of one channel's state, so memory does not grow with the song's length). The
// passes of a repeat loop that read the same codes are gone over at once, with the ticks
// and work they would have taken, so a long repeat costs little and ends where stepping
// would have ended it.
// Ticks become frames through the tempo changes the channels make, whose repeats over the
// passes of the channels' loops are added up at once; the tail after the end
// of a song that ends is found by replaying each channel's reads and volumes on its own up
// to the end, then all of them together until every voice is silent for good.
// Every step is bounded, so a hostile song costs a bounded time.
#pragma once

#include <cstdint>
#include <vector>

#include "soundlib/engine/song_player.h"

namespace npdrx {

enum class SongEnding : int32_t { kEnds = 0, kLoops = 1, kUndetermined = 2 };

// SongTimeline::flags
inline constexpr int32_t kTimelineBoundReached = 1;    // stopped at the bound
inline constexpr int32_t kTimelineLoopsUnaligned = 2;  // common period beyond the bound: longest loop
inline constexpr int32_t kTimelineSoundsOn = 4;        // after the end some voice never falls silent
inline constexpr int32_t kTimelineTempoStopped = 8;    // a tempo of 0 stopped the sequence

// The bounds: song time looked at, and work done in all: a step for each read of a
// channel's codes plus the codes it read, however many channels share it.
inline constexpr int64_t kTimelineMaxFrames = int64_t{2} * 3600 * 44100;
inline constexpr int64_t kTimelineMaxTicks = int64_t{1} << 22;
inline constexpr int64_t kTimelineMaxWork = int64_t{1} << 22;

struct ChannelTimeline {
  SongEnding ending = SongEnding::kUndetermined;
  int64_t endTick = -1, loopStartTick = -1, loopTicks = 0;
  int64_t endFrame = -1, loopStartFrame = -1, loopFrames = 0;
};

struct SongTimeline {
  SongEnding ending = SongEnding::kUndetermined;
  int32_t flags = 0;
  int64_t lengthFrames = 0;  // ends: the last channel's end; loops: intro + loop
  int64_t introFrames = 0;
  int64_t loopFrames = 0;
  int64_t tailFrames = 0;
  std::vector<ChannelTimeline> channels;
};

// `player` holds a loaded song (any status; a rejected or empty one ends at frame 0).
// Frames are counted in stereo frames, the same at either sample rate.
SongTimeline AnalyseSong(const SongPlayer& player);

}  // namespace npdrx
