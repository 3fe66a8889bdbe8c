// The per-channel playing state and the context both tick operations receive.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "soundlib/engine/envelope_slots.h"
#include "soundlib/engine/synth_mixer.h"
#include "soundlib/engine/tables.h"
#include "soundlib/engine/voice.h"

namespace npdrx {


inline constexpr int kRepeatSlots = 16;
// The most codes all channels read within one sequencer tick (see sequencer.h).
inline constexpr int32_t kMaxCodesPerSongTick = 65536;

struct ChannelState {
  const uint8_t* streamStart = nullptr;  // first byte code in the song image
  int32_t position = 0;                  // index from streamStart of the next byte
  int32_t loopPoint = 0;                 // 0: none
  int32_t repeatStart[kRepeatSlots] = {};
  int32_t repeatCount[kRepeatSlots] = {};
  int32_t repeatExit[kRepeatSlots] = {};
  int32_t wait = 0;  // ticks until the next code is read; 0: the channel has ended
  int32_t releaseRate = 0;
  int32_t sweepSpeed = 0;
  int32_t detune = 0;
  int32_t keyOn = 0;
  int32_t volumeA = 0;
  int32_t volumeB = 0;
  int32_t sides = 0;  // bit 0: side A sounds; bit 1: side B sounds
  int32_t pitchMode = 0;
  int32_t pitchIndex = 0;
  int32_t volumeMode = 0;
  int32_t lfoOn = 0;
  int32_t lfoBase = 0;
  int32_t lfoDelayCount = 0;
  int32_t lfoTickCount = 0;
  int32_t lfoPeriodCount = 0;
  int32_t lfoDepthNow = 0;
  int32_t lfoStepNow = 0;
  int32_t lfoOffset = 0;
  int32_t lfoDelay = 0;
  int32_t lfoDepth = 0;
  int32_t lfoSpeed = 0;
  int32_t lfoStep = 0;
  int32_t lfoGrowth = 0;
  int32_t envOn = 0;
  int32_t envTable = 0;
  int32_t envSpeed = 0;
  int32_t envPosition = 0;
  int32_t envTickCount = 0;
  int32_t noteVolumeB = 0;
  int32_t noteVolumeA = 0;
  // Bytes readable from streamStart before the image ends: reading stops there.
  int32_t streamLength = 0;
  // Bit k: a RepeatBegin wrote slot k. Playback never reads it; the song timeline clears it
  // as it steps, to know which repeat counts only ran down since a state it saved.
  uint32_t repeatsBegun = 0;
};

struct TickContext {
  const HzByNoteTable* hzByNote = nullptr;
  const HzByPeriodTable* hzByPeriod = nullptr;
  const PeriodByNoteTable* periodByNote = nullptr;
  const HzByFineNoteTable* hzByFineNote = nullptr;
  const VolumeCurveTable* volumeCurve = nullptr;
  const RegisterByNoteTable* registerByNote = nullptr;
  int32_t channelCount = 0;
  // Codes one channel may read in a tick: its share of the song's bound (sequencer.h),
  // set when the song loads; a lone channel's by default.
  int32_t codesPerChannelTick = kMaxCodesPerSongTick;
  // The shortest sequencer tick period a Tempo code may set (sequencer.h).
  int32_t minTickPeriod = 32;
  // Codes read since the song started: the work the sequencer did, which the analysis
  // bounds.
  int64_t codesRead = 0;
  std::vector<Voice*> voices;          // voice i serves channel i; filled at start
  std::vector<ChannelState> channels;
  int32_t tickPeriod = 0;
  std::unique_ptr<SynthMixer> mixer;   // while the song plays
  EnvelopeSlots* envelopes = nullptr;  // tables the envelope step reads

  void PointAtTables() {
    hzByNote = &HzByNote();
    hzByPeriod = &HzByPeriod();
    periodByNote = &PeriodByNote();
    hzByFineNote = &HzByFineNote();
    volumeCurve = &VolumeCurve();
    registerByNote = &RegisterByNote();
  }
};

// Runs tick(channel, voice) for channels 0 to N - 1 that have a voice.
template <typename Tick>
void ForEachChannel(TickContext& ctx, Tick tick) {
  const size_t n = std::min(std::min(static_cast<size_t>(ctx.channelCount > 0 ? ctx.channelCount : 0),
                                     ctx.channels.size()),
                            ctx.voices.size());
  for (size_t i = 0; i < n; ++i)
    if (Voice* v = ctx.voices[i]) tick(ctx.channels[i], *v);
}

}  // namespace npdrx
