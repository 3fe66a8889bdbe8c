// Songs built to cost the engine as much work as the format lets a small file ask for:
// many channels sharing one stream of codes that take no time, the fastest tempo, a loop
// of many hours.  Built here rather than kept as files, so each shows what it is made of:
// the hardening tests play them, the fuzz targets replay them, and fuzz_hostile_seeds
// writes them as seeds for the fuzzer.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/engine/drb_builder.h"

namespace npdrx::hardening {

using Bytes = std::vector<uint8_t>;

// A DRB image (layout C) whose `channels` table entries all point at the one `stream`.
inline Bytes SharedStreamSong(int32_t channels, const Bytes& stream) {
  test::DrbBuilder b;
  b.streams.assign(1, stream);
  const Bytes one = b.Build();
  Bytes out(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(b.TableAt()));
  test::DrbBuilder::Put16(out, static_cast<size_t>(channels));
  const size_t at = b.TableAt() + 2 + 8 * static_cast<size_t>(channels) + 4;
  for (int32_t c = 0; c < channels; ++c) {
    test::DrbBuilder::Put32(out, at);
    test::DrbBuilder::Put32(out, stream.size());
  }
  test::DrbBuilder::Put32(out, at + stream.size());
  out.insert(out.end(), stream.begin(), stream.end());
  b.AppendExtras(out);
  return out;
}

// A loop of `nops` codes that do nothing and a note of one tick, at the start tempo or
// (`fastest`) at a tick period of 1.
inline Bytes NopLoop(int32_t nops, bool fastest = false) {
  Bytes s;
  if (fastest) s = {drb::kTempo, 0, 1};
  s.insert(s.end(), {drb::kVolume, 15, drb::kLoopPoint});
  s.insert(s.end(), static_cast<size_t>(nops), drb::kNop);
  s.insert(s.end(), {60, 1, drb::kEnd});
  return s;
}

// 589 KB: the most channels a song can have, each reading 65,000 codes every tick.
inline Bytes CrowdedNopSong() { return SharedStreamSong(65535, NopLoop(65000)); }
// 62.8 KB, within the fuzzers' input limit: 4,000 channels of 30,800 codes each.
inline Bytes SmallCrowdedNopSong() { return SharedStreamSong(4000, NopLoop(30800)); }
// One channel, or 16, of 65,000 codes a tick at the fastest tempo.
inline Bytes FastNopSong(int32_t channels) { return SharedStreamSong(channels, NopLoop(65000, true)); }

// 26 channels that loop every `passes` x 65535 ticks of 1200 frames: 20 passes make a loop
// of ten hours (the longest the analysis still finds is about 2^21 ticks).
inline Bytes LongLoopSong(int32_t passes = 20) {
  const Bytes stream = {drb::kTempo, 600 >> 8, 600 & 255, drb::kVolume, 15, drb::kLoopPoint, drb::kRepeatBegin, 0,
                        static_cast<uint8_t>(passes), 60, 0xFF, 0xFF, 0xFF, drb::kRepeatEnd, 0, drb::kEnd};
  return SharedStreamSong(26, stream);
}

// One channel whose state never comes back within the analysis: a repeat of count 0 (it
// counts down through 2^32) around 65,000 codes and a note of one tick.
inline Bytes NeverRepeatingSong() {
  Bytes s = {drb::kVolume, 15, drb::kRepeatBegin, 0, 0};
  s.insert(s.end(), 65000, drb::kNop);
  s.insert(s.end(), {60, 1, drb::kRepeatEnd, 0, drb::kEnd});
  return SharedStreamSong(1, s);
}

// 1 MB: 65,535 channels, each a loop of one note of its own length (65,535 ticks down to
// 1), so the analysis has 131,070 loop ends to put in order, given in the worst order.
inline Bytes StaggeredLoopsSong() {
  test::DrbBuilder b;
  for (int32_t c = 0; c < 65535; ++c) {
    const int32_t ticks = 65535 - c;
    b.streams.push_back({drb::kVolume, 15, drb::kLoopPoint, 60, 0xFF, static_cast<uint8_t>(ticks >> 8),
                         static_cast<uint8_t>(ticks & 255), drb::kEnd});
  }
  return b.Build();
}

// 36 KB: 2,000 channels, each a loop of 1 to 50 ticks that writes a tempo of its own every
// pass, beside one whose repeat of count 0 the analysis cannot settle: so the song's
// length is counted out to the analysis's last tick, through tempo changes whose loops
// line up only far beyond it.
inline Bytes TempoLoopsSong() {
  test::DrbBuilder b;
  for (int32_t c = 0; c < 2000; ++c) {
    const int32_t period = 100 + c % 300;
    b.streams.push_back({drb::kVolume, 15, drb::kLoopPoint, drb::kTempo, static_cast<uint8_t>(period >> 8),
                         static_cast<uint8_t>(period & 255), 60, static_cast<uint8_t>(1 + c % 50), drb::kEnd});
  }
  b.streams.push_back({drb::kVolume, 15, drb::kRepeatBegin, 0, 0, 60, 1, drb::kRepeatEnd, 0, drb::kEnd});
  return b.Build();
}

// Every hostile song above, named, for tables of cases.
struct NamedSong {
  const char* name;
  Bytes (*make)();
};
// Source text: 9,999 whole notes in 37 bytes, nearly nine hours of song.
inline constexpr char kTinyLongSource[] = "#TITLE <t>\n#CHANNEL 1\n#A l1 [9999 c ]\n";
inline const NamedSong kHostileSongs[] = {
    {"crowded_589k", CrowdedNopSong},
    {"crowded_63k", SmallCrowdedNopSong},
    {"fastest_one_channel", [] { return FastNopSong(1); }},
    {"fastest_16_channels", [] { return FastNopSong(16); }},
    {"ten_hour_loop", [] { return LongLoopSong(); }},
    {"never_repeating", NeverRepeatingSong},
    {"staggered_loops", StaggeredLoopsSong},
    {"tempo_loops", TempoLoopsSong},
};

}  // namespace npdrx::hardening
