#include "soundlib/engine/synth_mixer.h"

#include <cstring>
#include <new>

namespace npdrx {
namespace {

// Where the segment being rendered lies: output, transitions and scratch buffers 0
// and 1 move on with every segment; scratch buffers 2 and 3 are always used from
// their start.
struct SegmentCursor {
  SynthMixer::State* state;
  int32_t rate;
  MixSegment segment;
};

void RenderSegment(void* target, int32_t count) {
  SegmentCursor& c = *static_cast<SegmentCursor*>(target);
  SynthMixer::State& s = *c.state;
  MixSegment& m = c.segment;
  m.count = count;
  if (s.tapped.empty()) {
    for (int32_t i = 0; i < s.voiceCount; ++i)
      MixVoice(s.voices[i], s.levels[i], c.rate, m, s.muted[i].load(std::memory_order_relaxed));
  } else {
    // In the same order as ever (a voice may read the scratch buffer an earlier one wrote);
    // a watched voice into its own values, at the same place.
    size_t next = 0;
    for (int32_t i = 0; i < s.voiceCount; ++i) {
      const bool muted = s.muted[i].load(std::memory_order_relaxed);
      if (next < s.tapped.size() && s.tapped[next].voice == i) {
        SynthMixer::TappedVoice& t = s.tapped[next++];
        MixSegment own = m;
        own.out = t.values.get() + m.offset;
        own.changes = t.transitions.Changes() + m.offset;
        own.marks = t.transitions.Marks();
        MixVoice(s.voices[i], s.levels[i], c.rate, own, muted);
      } else {
        MixVoice(s.voices[i], s.levels[i], c.rate, m, muted);
      }
    }
  }
  m.out += count;
  m.changes += count;
  m.offset += count;
  m.parity ^= count & 1;
  m.scratch[0] += count;
  m.scratch[1] += count;
}

// Clears the watched voices' values for a fill of `count`, sized to it; false (the fill
// stays silent, as without memory for the mix) when the memory cannot be had.
bool PrepareTapped(SynthMixer::State& s, int32_t count) {
  for (SynthMixer::TappedVoice& t : s.tapped) {
    if (t.transitions.Size() != count) {
      t.values.reset(new (std::nothrow) int16_t[static_cast<size_t>(count)]);
      if (!t.values || !t.transitions.Resize(count)) return false;
    }
    std::memset(t.values.get(), 0, static_cast<size_t>(count) * sizeof(int16_t));
  }
  return true;
}

// Each watched voice's values, complete with its transitions, join the output and go to the tap.
void HandOverTapped(SynthMixer::State& s, int16_t* out, int32_t count) {
  for (size_t k = 0; k < s.tapped.size(); ++k) {
    SynthMixer::TappedVoice& t = s.tapped[k];
    int16_t* values = t.values.get();
    t.transitions.MixInto(values, count);
    for (int32_t i = 0; i < count; ++i)
      out[i] = static_cast<int16_t>(static_cast<uint16_t>(out[i]) + static_cast<uint16_t>(values[i]));
    s.tappedValues[k] = values;
  }
  s.tap->take(s.tap->user, s.tappedValues.data(), count);
}

}  // namespace

bool ScratchBuffers::Resize(int32_t bytes) {
  Free();
  if (bytes <= 0) return false;
  // Converts bytes to 16-bit values plus one spare: 8192 bytes give 4097 zeroed values.
  const size_t values = static_cast<size_t>(bytes) / 2 + 1;
  for (auto& b : buffers) {
    b.reset(new (std::nothrow) int16_t[values]());
    if (!b) {
      Free();
      return false;
    }
  }
  sizeBytes = bytes;
  return true;
}

void ScratchBuffers::Free() {
  for (auto& b : buffers) b.reset();
  sizeBytes = 0;
}

SynthMixer::SynthMixer(int32_t voiceCount, const StreamOpener& opener) : opener_(opener) {
  if (voiceCount > 0) {
    state_.voices.reset(new (std::nothrow) Voice[voiceCount]);
    state_.levels.reset(new (std::nothrow) VoiceLevels[voiceCount]);
    state_.muted.reset(new (std::nothrow) std::atomic<bool>[voiceCount]());
    if (!state_.voices || !state_.levels || !state_.muted) {  // no voices: silent, and no stream
      state_.voices.reset();
      state_.levels.reset();
      state_.muted.reset();
      return;
    }
    for (int32_t i = 0; i < voiceCount; ++i) state_.voices[i].waveSlots = &state_.waves;
  }
  stream_.reset(new (std::nothrow) OutputStream{});
  if (!stream_) {
    state_.voices.reset();
    state_.levels.reset();
    state_.muted.reset();
    return;
  }
  state_.voiceCount = voiceCount > 0 ? voiceCount : 0;
  if (opener_.quiet) opener_.quiet(stream_.get(), true);
  opener_.open(opener_.user, stream_.get(), &SynthMixer::Fill, &state_, nullptr);
}

void SynthMixer::StartOutput() {
  if (stream_ && opener_.quiet) opener_.quiet(stream_.get(), false);
}

SynthMixer::~SynthMixer() {
  CloseOutput();
  state_.scratch.Free();
  state_.transitions.Free();
}

void SynthMixer::CloseOutput() {
  // A second call finds no stream and does nothing, so the destructor can follow an owner's
  // explicit close.
  if (stream_) opener_.close(opener_.user, stream_.get());
  stream_.reset();
}

void SynthMixer::SetWave(int number, const int8_t* samples) {
  if (number < 0 || number >= kWaveSlotCount) return;
  std::memcpy(state_.waves.samples[number].data(), samples, kWaveLength);
  state_.waves.present[number] = true;
}

void SynthMixer::SetMuted(int32_t voice, bool muted) {
  if (voice >= 0 && voice < state_.voiceCount) state_.muted[voice].store(muted, std::memory_order_relaxed);
}

void SynthMixer::SetTap(const VoiceTap* tap) {
  // The held levels move with the voices, so the mix goes on unchanged whenever this is.
  for (TappedVoice& t : state_.tapped) state_.transitions.Carry(state_.levels[t.voice], 1);
  state_.tapped.clear();
  state_.tappedValues.clear();
  state_.tap = nullptr;
  if (!tap || !tap->take) return;
  for (int32_t i = 0; i < state_.voiceCount && i < 64; ++i) {
    if (!(tap->voices >> i & 1)) continue;
    TappedVoice& t = state_.tapped.emplace_back();
    t.voice = i;
    state_.transitions.Carry(state_.levels[i], -1);
    t.transitions.Carry(state_.levels[i], 1);
  }
  state_.tappedValues.resize(state_.tapped.size());
  state_.tap = tap;
}

bool SynthMixer::Muted(int32_t voice) const {
  return voice >= 0 && voice < state_.voiceCount && state_.muted[voice].load(std::memory_order_relaxed);
}

void SynthMixer::Fill(const StreamFormat* format, void* userData, uint8_t* buffer, int32_t length) {
  State& s = *static_cast<State*>(userData);
  if (s.voiceCount == 0 || !format || !buffer || length <= 0) return;
  if (format->bytesPerSample == 2) {
    const int32_t wanted = format->channels * length;
    if (s.scratch.sizeBytes != wanted) s.scratch.Resize(wanted);
  }
  if (format->bytesPerSample != 2 || format->channels != 2) return;
  if (s.scratch.sizeBytes == 0) return;  // no scratch memory: stay silent rather than write through nothing
  // Whole frames only: a trailing half frame would make a renderer write past the end.
  const int32_t count = (length / 2) & ~1;
  if (s.transitions.Size() != count && !s.transitions.Resize(count)) return;
  int16_t* out = reinterpret_cast<int16_t*>(buffer);
  SegmentCursor cursor{&s, format->sampleRate, {out, s.transitions.Changes(), 0, 0, {}, s.transitions.Marks(), 0}};
  for (int i = 0; i < kScratchBufferCount; ++i) cursor.segment.scratch[i] = s.scratch.buffers[i].get();
  if (!s.tapped.empty() && !PrepareTapped(s, count)) return;
  s.clock.Advance(count, &RenderSegment, &cursor);
  s.transitions.MixInto(out, count);
  if (!s.tapped.empty()) HandOverTapped(s, out, count);
}

}  // namespace npdrx
