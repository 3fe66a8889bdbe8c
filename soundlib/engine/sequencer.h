// Steps every channel's byte codes by one tick: counts down the current note and,
// when it runs out, reads codes up to the next timed Note or Rest.
#pragma once

#include "soundlib/engine/tick_context.h"

namespace npdrx {

// The sequencer's work is bounded for the whole song, so that no song, however many
// channels it has, can stall the output thread or make a fill call long:
// - within one tick each channel may read its share of kMaxCodesPerSongTick codes (at least
//   kMinCodesPerChannelTick); a channel that would read more is taken for a loop without
//   a timed note and ended;
// - a tick lasts at least 2 x MinTickPeriod(channels) frames: a Tempo period below it is
//   taken as that floor (32 for up to 4096 channels; the compiler's fastest tempo writes
//   53), so that a tick's work, a visit to each channel and the codes read, stays within
//   kSequencerWorkPerFrame per frame of sound.
// Real songs read a few codes per channel and tick: none of them comes near either bound.
// (kMaxCodesPerSongTick lives with the TickContext.)
inline constexpr int32_t kMinCodesPerChannelTick = 16;
inline constexpr int32_t kSequencerWorkPerFrame = 2048;
inline constexpr int32_t kMinTickPeriod = 32;

constexpr int32_t CodesPerChannelTick(int32_t channels) {
  const int32_t share = channels > 1 ? kMaxCodesPerSongTick / channels : kMaxCodesPerSongTick;
  return share > kMinCodesPerChannelTick ? share : kMinCodesPerChannelTick;
}

constexpr int32_t MinTickPeriod(int32_t channels) {
  const int64_t n = channels > 1 ? channels : 1;
  const int64_t work = n * (1 + int64_t{CodesPerChannelTick(static_cast<int32_t>(n))});
  const int64_t period = (work + 2 * kSequencerWorkPerFrame - 1) / (2 * kSequencerWorkPerFrame);
  return period > kMinTickPeriod ? static_cast<int32_t>(period) : kMinTickPeriod;
}
static_assert(MinTickPeriod(4096) == kMinTickPeriod);

// context: a TickContext.
void SequencerTick(void* context);
// The same, for the song timeline's stepping (analysis_sequencer.cpp says why it is apart).
void AnalysisSequencerTick(void* context);

}  // namespace npdrx
