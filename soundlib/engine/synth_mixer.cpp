#include "soundlib/engine/synth_mixer.h"

#include <cstring>
#include <new>

namespace npdrx {
namespace {

// Where the segment being rendered lies: output and scratch buffers 0 and 1 move
// on with every segment; scratch buffers 2 and 3 are always used from their start.
struct SegmentCursor {
  SynthMixer::State* state;
  int32_t rate;
  int16_t* out;
  int16_t* discard;
  ScratchPointers scratch;
};

void RenderSegment(void* target, int32_t count) {
  SegmentCursor& c = *static_cast<SegmentCursor*>(target);
  SynthMixer::State& s = *c.state;
  for (int32_t i = 0; i < s.voiceCount; ++i) {
    int16_t* out = s.muted[i].load(std::memory_order_relaxed) ? c.discard : c.out;
    RenderVoice(s.voices[i], c.rate, out, count, c.scratch);
  }
  c.out += count;
  c.scratch[0] += count;
  c.scratch[1] += count;
}

}  // namespace

bool ScratchBuffers::Resize(int32_t bytes) {
  Free();
  if (bytes <= 0) return false;
  const size_t values = static_cast<size_t>(bytes) / 2 + 1;
  for (auto* b : {&buffers[0], &buffers[1], &buffers[2], &buffers[3], &discard}) {
    b->reset(new (std::nothrow) int16_t[values]());
    if (!*b) {
      Free();
      return false;
    }
  }
  sizeBytes = bytes;
  return true;
}

void ScratchBuffers::Free() {
  for (auto& b : buffers) b.reset();
  discard.reset();
  sizeBytes = 0;
}

SynthMixer::SynthMixer(int32_t voiceCount, const StreamOpener& opener) : opener_(opener) {
  if (voiceCount > 0) {
    state_.voices.reset(new (std::nothrow) Voice[voiceCount]);
    state_.muted.reset(new (std::nothrow) std::atomic<bool>[voiceCount]());
    if (!state_.voices || !state_.muted) {  // no voices: silent, and no stream
      state_.voices.reset();
      state_.muted.reset();
      return;
    }
    for (int32_t i = 0; i < voiceCount; ++i) state_.voices[i].waveSlots = &state_.waves;
  }
  stream_.reset(new (std::nothrow) OutputStream{});
  if (!stream_) {
    state_.voices.reset();
    state_.muted.reset();
    return;
  }
  state_.voiceCount = voiceCount > 0 ? voiceCount : 0;
  opener_.open(opener_.user, stream_.get(), &SynthMixer::Fill, &state_, nullptr);
}

SynthMixer::~SynthMixer() {
  CloseOutput();
  state_.scratch.Free();
}

void SynthMixer::CloseOutput() {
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
  SegmentCursor cursor{&s, format->sampleRate, reinterpret_cast<int16_t*>(buffer), s.scratch.discard.get(), {}};
  for (int i = 0; i < kScratchBufferCount; ++i) cursor.scratch[i] = s.scratch.buffers[i].get();
  // Whole frames only: a trailing half frame would make a renderer write past the end.
  const int32_t count = (length / 2) & ~1;
  s.clock.Advance(count, &RenderSegment, &cursor);
}

}  // namespace npdrx
