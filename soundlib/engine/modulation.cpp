#include "soundlib/engine/modulation.h"

#include <algorithm>

namespace npdrx {
namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

void WriteSideVolumes(const TickContext& ctx, const ChannelState& ch, Voice& v) {
  if (ch.volumeMode == 0) {
    v.volumeA = ch.noteVolumeA;
    v.volumeB = ch.noteVolumeB;
  } else if (ch.volumeMode == 1) {
    v.volumeA = (*ctx.volumeCurve)[Clamp(ch.noteVolumeA, 0, 255)];
    v.volumeB = (*ctx.volumeCurve)[Clamp(ch.noteVolumeB, 0, 255)];
  } else {
    return;
  }
  if (!(ch.sides & 1)) v.volumeA = 0;
  if (!(ch.sides & 2)) v.volumeB = 0;
}

// The release fades the note's volumes once the key is off.
bool Fades(const ChannelState& ch) { return !ch.keyOn && ch.releaseRate != 0; }

// Fade and Envelope run for every channel on every tick, in playback and in the song
// timeline's replay: both inlined, as when playback alone called them.
[[gnu::always_inline]] inline void Fade(const TickContext& ctx, ChannelState& ch, Voice& v) {
  if (!Fades(ch)) return;
  ch.noteVolumeA = ch.noteVolumeA > ch.releaseRate ? ch.noteVolumeA - ch.releaseRate : 0;
  ch.noteVolumeB = ch.noteVolumeB > ch.releaseRate ? ch.noteVolumeB - ch.releaseRate : 0;
  WriteSideVolumes(ctx, ch, v);
}

// After key-off the pitch sweeps.
void Sweep(const TickContext& ctx, ChannelState& ch, Voice& v) {
  if (ch.keyOn || ch.sweepSpeed == 0) return;
  switch (ch.pitchMode) {
    case 0: v.frequency = static_cast<uint16_t>(Clamp(v.frequency + ch.sweepSpeed, 1, 65535)); break;
    case 1:
      // A smaller period is a higher tone: a positive speed raises the pitch.
      ch.pitchIndex = Clamp(ch.pitchIndex - ch.sweepSpeed, 0, kPeriodCount - 1);
      v.frequency = (*ctx.hzByPeriod)[ch.pitchIndex];
      break;
    case 2:
      ch.pitchIndex = Clamp(ch.pitchIndex + ch.sweepSpeed, 0, kFineNoteCount - 1);
      v.frequency = (*ctx.hzByFineNote)[ch.pitchIndex];
      break;
    default: break;
  }
}

// The vibrato may swing past a table's end; the lookup is then held at that end.
void ApplyLfo(const TickContext& ctx, const ChannelState& ch, Voice& v) {
  const int32_t pitch = ch.lfoBase + ch.lfoOffset;
  switch (ch.pitchMode) {
    case 0: v.frequency = static_cast<uint16_t>(pitch); break;
    case 1: v.frequency = (*ctx.hzByPeriod)[Clamp(pitch, 0, kPeriodCount - 1)]; break;
    case 2: v.frequency = (*ctx.hzByFineNote)[Clamp(pitch, 0, kFineNoteCount - 1)]; break;
    default: break;
  }
}

void GrowDepthAtTurn(ChannelState& ch) {
  if (ch.lfoPeriodCount == ch.lfoGrowth) {
    ch.lfoPeriodCount = 0;
    ch.lfoDepthNow += 1;
  }
}

void Lfo(const TickContext& ctx, ChannelState& ch, Voice& v) {
  if (!ch.lfoOn) return;
  if (ch.lfoDelayCount < ch.lfoDelay) ch.lfoDelayCount += 1;
  if (ch.lfoDelayCount == ch.lfoDelay) {
    if (ch.pitchMode == 0)
      ch.lfoBase = v.frequency;
    else if (ch.pitchMode == 1 || ch.pitchMode == 2)
      ch.lfoBase = ch.pitchIndex;
    ch.lfoDepthNow = ch.lfoDepth;
    ch.lfoStepNow = ch.lfoStep;
    ch.lfoTickCount = 0;
    ch.lfoPeriodCount = 0;
    ch.lfoDelayCount += 1;  // the offset is kept from the previous note
  }
  if (ch.lfoDelayCount <= ch.lfoDelay) return;
  ch.lfoTickCount += 1;
  if (ch.lfoTickCount != ch.lfoSpeed) return;
  ch.lfoTickCount = 0;
  ch.lfoOffset += ch.lfoStepNow;
  if (ch.lfoStepNow > 0) {
    if (ch.lfoOffset >= ch.lfoDepthNow) {
      ch.lfoStepNow = -ch.lfoStepNow;
      ch.lfoPeriodCount += 1;  // whole periods are counted at the upper turn only
      GrowDepthAtTurn(ch);
    }
  } else if (ch.lfoOffset <= -ch.lfoDepthNow) {
    ch.lfoStepNow = -ch.lfoStepNow;
    GrowDepthAtTurn(ch);
  }
  ApplyLfo(ctx, ch, v);
}

int32_t LimitVolume(int32_t volume, bool sounding) {
  if (!sounding || volume < 0) return 0;
  return volume > 255 ? 255 : volume;
}

[[gnu::always_inline]] inline void Envelope(const TickContext& ctx, ChannelState& ch, Voice& v) {
  if (!ch.envOn) return;
  ch.envTickCount += 1;
  if (ch.envTickCount != ch.envSpeed) return;
  ch.envTickCount = 0;
  // An empty slot or a table of count 0 has no value to give: the volumes stay
  // as they are, as if the envelope were off.
  const uint8_t* table = ctx.envelopes ? ctx.envelopes->Get(ch.envTable) : nullptr;
  if (!table || table[0] == 0) return;
  const int32_t n = table[0];
  // A table switched mid-note may be shorter than the position reached: hold its last value.
  ch.envPosition = std::min(ch.envPosition + 1, n);
  if (ch.volumeMode == 0) {
    const int32_t value = static_cast<int8_t>(table[ch.envPosition]);
    v.volumeA = value + ch.noteVolumeA;
    v.volumeB = value + ch.noteVolumeB;
  }
  if (ch.envPosition == n) ch.envPosition -= 1;
  v.volumeA = LimitVolume(v.volumeA, ch.sides & 1);
  v.volumeB = LimitVolume(v.volumeB, ch.sides & 2);
}

}  // namespace

void ModulationTick(void* context) {
  TickContext& ctx = *static_cast<TickContext*>(context);
  // Ended channels too: their last note may still be fading.
  ForEachChannel(ctx, [&ctx](ChannelState& ch, Voice& v) {
    Fade(ctx, ch, v);
    Sweep(ctx, ch, v);
    Lfo(ctx, ch, v);
    Envelope(ctx, ch, v);
  });
}

void ModulateVolumes(const TickContext& ctx, ChannelState& ch, Voice& v) {
  Fade(ctx, ch, v);
  Envelope(ctx, ch, v);
}

void ModulateVolumes(const TickContext& ctx, ChannelState& ch, Voice& v, int64_t ticks) {
  // Ticks on which the envelope does not step change the fade's volumes and the
  // envelope's tick count only: a run of them is taken at once.
  auto quiet = [&](int64_t n) {
    if (n <= 0) return;
    if (Fades(ch)) {
      const int64_t drop = n * ch.releaseRate;
      ch.noteVolumeA = static_cast<int32_t>(std::max<int64_t>(ch.noteVolumeA - drop, 0));
      ch.noteVolumeB = static_cast<int32_t>(std::max<int64_t>(ch.noteVolumeB - drop, 0));
      WriteSideVolumes(ctx, ch, v);
    }
    if (ch.envOn) ch.envTickCount += static_cast<int32_t>(n);
  };
  while (ticks > 0) {
    // A count at or past the speed never comes round to it again: the envelope holds.
    if (!ch.envOn || ch.envTickCount >= ch.envSpeed || ticks < ch.envSpeed - ch.envTickCount) return quiet(ticks);
    const int64_t untilStep = ch.envSpeed - ch.envTickCount;
    quiet(untilStep - 1);
    // A step from the last position on gives the table's last value, and so does every
    // one after it.
    const uint8_t* table = ctx.envelopes ? ctx.envelopes->Get(ch.envTable) : nullptr;
    const bool holds = !table || table[0] == 0 || ch.envPosition + 1 >= table[0];
    ModulateVolumes(ctx, ch, v);
    ticks -= untilStep;
    // Once the fade is over too, every later step leaves the channel as this one did: only
    // the ticks after the last of them are left.
    const bool faded = !Fades(ch) || (ch.noteVolumeA == 0 && ch.noteVolumeB == 0);
    if (holds && faded) return quiet(ticks % ch.envSpeed);
  }
}

}  // namespace npdrx
