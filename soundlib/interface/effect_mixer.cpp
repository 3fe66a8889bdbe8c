#include "soundlib/interface/effect_mixer.h"

#include <atomic>
#include <cstring>
#include <new>

#include "include/npdrx.h"

namespace npdrx {

namespace {

// Slot numbers wrap modulo 8, so the local slot is reachable only through the local calls.
// A negative number is refused rather than wrapped: it is a caller's mistake, and wrapping
// would silently cut off some other sound.
int32_t NumberedSlot(int32_t slot) { return slot < 0 ? EffectMixer::kNoSlot : slot % EffectMixer::kNumberedSlots; }

// Width, channels and rate divide the length and the output rate: 0 or below is refused.
bool ValidFormat(int32_t width, int32_t channels, int32_t rate) { return width > 0 && channels > 0 && rate > 0; }

// One channel's sample, scaled into the 16-bit range of the mix.  A width of 1 is an 8-bit
// signed sample times 128.  Wider samples are little-endian signed integers: the two most
// significant bytes are taken and halved, which keeps the same loudness as 8-bit data
// (a 16-bit sample plays at full precision, not as its low byte).
inline int32_t SampleValue(const uint8_t* sample, int32_t width) {
  const int32_t hi = static_cast<int8_t>(sample[width - 1]);
  const int32_t lo = width >= 2 ? sample[width - 2] : 0;
  return (hi * 256 + lo) >> 1;
}

// Plain 16-bit addition with wrap-around: loud sounds overflow instead of saturating.
inline void AddSample(uint8_t* at, int32_t value) {
  uint16_t s;
  std::memcpy(&s, at, sizeof s);
  s = static_cast<uint16_t>(s + static_cast<uint16_t>(value));
  std::memcpy(at, &s, sizeof s);
}

}  // namespace

EffectMixer::~EffectMixer() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (Slot& slot : slots_) slot = Slot{};
  }
  // Not under the lock: closing waits for the output thread to leave Fill, which takes it.
  if (stream_ != nullptr) {
    CloseStream(stream_);
    delete stream_;
    stream_ = nullptr;
  }
  delete[] local_copy_;
  local_copy_ = nullptr;
}

void EffectMixer::OpenOutput() {
  if (stream_ != nullptr) return;
  stream_ = new (std::nothrow) OutputStream;
  if (stream_ == nullptr) return;
  OpenStream(stream_, &EffectMixer::Fill, this, nullptr);
  // No slot plays yet: the device may rest until one does.
  SetStreamQuiet(stream_, true);
}

void EffectMixer::SlotStartedLocked(int32_t index) {
  if (slots_[index].data != nullptr && stream_ != nullptr) SetStreamQuiet(stream_, false);
}

int32_t EffectMixer::PlaySound(int32_t slot, const void* data, int32_t length, int32_t width, int32_t channels,
                               int32_t rate) {
  const int32_t s = NumberedSlot(slot);
  if (s == kNoSlot || !ValidFormat(width, channels, rate)) return kNoSlot;
  std::lock_guard<std::mutex> hold(lock_);
  slots_[s] = Slot{static_cast<const uint8_t*>(data), length, width, channels, rate};
  SlotStartedLocked(s);
  return s;
}

int32_t EffectMixer::PlaySoundAuto(const void* data, int32_t length, int32_t width, int32_t channels,
                                   int32_t rate) {
  if (!ValidFormat(width, channels, rate)) return kNoSlot;
  std::lock_guard<std::mutex> hold(lock_);
  int32_t chosen = kNoSlot;
  for (int32_t i = 0; i < kNumberedSlots && chosen == kNoSlot; ++i) {
    if (slots_[i].data == nullptr) chosen = i;
  }
  if (chosen == kNoSlot) {
    chosen = 0;  // all busy: the least sound left goes, the lowest slot on a tie
    for (int32_t i = 1; i < kNumberedSlots; ++i) {
      if (slots_[i].remaining < slots_[chosen].remaining) chosen = i;
    }
  }
  slots_[chosen] = Slot{static_cast<const uint8_t*>(data), length, width, channels, rate};
  SlotStartedLocked(chosen);
  return chosen;
}

int32_t EffectMixer::StopSound(int32_t slot) {
  const int32_t s = NumberedSlot(slot);
  if (s == kNoSlot) return kNoSlot;
  std::lock_guard<std::mutex> hold(lock_);
  slots_[s].data = nullptr;
  return s;
}

int32_t EffectMixer::Check(int32_t slot) {
  if (slot < 0 || slot >= kSlots) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  return slots_[slot].data != nullptr ? 1 : 0;
}

void EffectMixer::StopSoundAll() {
  std::lock_guard<std::mutex> hold(lock_);
  for (int32_t i = 0; i < kNumberedSlots; ++i) slots_[i].data = nullptr;
}

void EffectMixer::PlaySoundLocal(const void* data, int32_t length, int32_t width, int32_t channels,
                                 int32_t rate) {
  // Refused like the numbered calls: the local sound already playing goes on.
  if (!ValidFormat(width, channels, rate)) return;
  // The copy is made before taking the lock so a long copy never delays the output thread.
  // A null address or an empty length is an empty sound: the previous one stops, nothing plays.
  uint8_t* copy = nullptr;
  if (data != nullptr && length > 0) {
    copy = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
    if (copy != nullptr) std::memcpy(copy, data, static_cast<size_t>(length));
  }
  uint8_t* previous = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    previous = EndSlotLocked(kLocalSlot);
    if (copy != nullptr) {
      slots_[kLocalSlot] = Slot{copy, length, width, channels, rate};
      local_copy_ = copy;
      SlotStartedLocked(kLocalSlot);
    }
  }
  delete[] previous;
}

void EffectMixer::StopSoundLocal() {
  uint8_t* previous = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    previous = EndSlotLocked(kLocalSlot);
  }
  delete[] previous;
}

uint8_t* EffectMixer::EndSlotLocked(int32_t index) {
  slots_[index].data = nullptr;
  if (index != kLocalSlot) return nullptr;
  uint8_t* copy = local_copy_;
  local_copy_ = nullptr;
  return copy;
}

void EffectMixer::Fill(const StreamFormat* /*format*/, void* context, uint8_t* buffer, int32_t length) {
  auto* self = static_cast<EffectMixer*>(context);
  if (self == nullptr || buffer == nullptr || length < 0) return;
  const int32_t frames = length / 4;
  uint8_t* finished_copy = nullptr;
  {
    std::lock_guard<std::mutex> hold(self->lock_);
    for (int32_t i = 0; i < kSlots; ++i) {
      if (self->slots_[i].data != nullptr) self->MixSlot(i, buffer, frames);
    }
    if (self->slots_[kLocalSlot].data == nullptr && self->local_copy_ != nullptr) {
      finished_copy = self->EndSlotLocked(kLocalSlot);
    }
    // Under the lock, so that a sound started meanwhile is never taken for silence.
    bool busy = false;
    for (const Slot& slot : self->slots_) busy = busy || slot.data != nullptr;
    if (!busy && self->stream_ != nullptr) SetStreamQuiet(self->stream_, true);
  }
  delete[] finished_copy;
}

void EffectMixer::MixSlot(int32_t index, uint8_t* buffer, int32_t frames) {
  Slot& slot = slots_[index];
  // A rate above 44100 gives step 0: the sound ends here without output.
  const int64_t step = kOutputRate / slot.rate;
  const int64_t stride = int64_t{slot.width} * slot.channels;  // bytes per source frame
  const int64_t source_frames = slot.remaining / stride;       // leftover bytes are not played
  const int64_t available = source_frames * step;
  const bool outlasts = available > frames;
  const int64_t out = outlasts ? frames : available;
  const bool stereo = slot.channels == 2;

  const uint8_t* source = slot.data;
  uint8_t* at = buffer;
  for (int64_t f = 0; f < out; source += stride) {
    const int32_t left = SampleValue(source, slot.width);
    const int32_t right = stereo ? SampleValue(source + slot.width, slot.width) : left;
    for (int64_t r = 0; r < step && f < out; ++r, ++f, at += 4) {
      AddSample(at, left);
      AddSample(at + 2, right);
    }
  }

  if (!outlasts) {
    slot.data = nullptr;  // a finished local copy is freed by the caller, outside the lock
    return;
  }
  // Advance by whole source frames: a step that does not divide the buffer replays the
  // partly played frame at the start of the next buffer, so the position never leaves a
  // frame boundary.  It stays below `remaining` because the sound outlasts this buffer.
  const int64_t advance = stride * (frames / step);
  slot.data += advance;
  slot.remaining = static_cast<int32_t>(slot.remaining - advance);
}

namespace {
// Only the caller's thread touches it; atomic so that a stray call from another thread
// sees a whole pointer, never a torn one.
std::atomic<EffectMixer*> g_effect_mixer{nullptr};
}  // namespace

EffectMixer* CreateEffectMixer() {
  DestroyEffectMixer();
  auto* mixer = new (std::nothrow) EffectMixer;
  if (mixer == nullptr) return nullptr;
  mixer->OpenOutput();
  g_effect_mixer.store(mixer);
  return mixer;
}

void DestroyEffectMixer() { delete g_effect_mixer.exchange(nullptr); }

EffectMixer* CurrentEffectMixer() { return g_effect_mixer.load(); }

}  // namespace npdrx

// Without a mixer (before DRGL_Init, after DRGL_Trash, or when its creation failed) every
// slot counts as idle: plays report kNoSlot (nothing played), stops report the slot they
// name, DRGL_Check reports 0.  Nothing crosses an export as an exception (a mutex that
// cannot be locked is the only source): such a call does nothing.
namespace {

template <typename Call>
int32_t WithMixer(int32_t without, Call call) {
  npdrx::EffectMixer* mixer = npdrx::CurrentEffectMixer();
  if (mixer == nullptr) return without;
  try {
    return call(*mixer);
  } catch (...) {
    return without;
  }
}

using npdrx::EffectMixer;

}  // namespace

extern "C" {

NPDRX_EXPORT int32_t DRGL_PlaySound(int32_t slot, const void* data, int32_t length, int32_t width,
                                    int32_t channels, int32_t rate) {
  return WithMixer(EffectMixer::kNoSlot,
                   [&](EffectMixer& m) { return m.PlaySound(slot, data, length, width, channels, rate); });
}

NPDRX_EXPORT int32_t DRGL_PlaySoundAuto(const void* data, int32_t length, int32_t width, int32_t channels,
                                        int32_t rate) {
  return WithMixer(EffectMixer::kNoSlot,
                   [&](EffectMixer& m) { return m.PlaySoundAuto(data, length, width, channels, rate); });
}

NPDRX_EXPORT int32_t DRGL_StopSound(int32_t slot) {
  const int32_t named = slot < 0 ? EffectMixer::kNoSlot : slot % EffectMixer::kNumberedSlots;
  return WithMixer(named, [&](EffectMixer& m) { return m.StopSound(slot); });
}

NPDRX_EXPORT int32_t DRGL_Check(int32_t slot) {
  return WithMixer(0, [&](EffectMixer& m) { return m.Check(slot); });
}

NPDRX_EXPORT int32_t DRGL_StopSoundAll(void) {
  return WithMixer(0, [](EffectMixer& m) {
    m.StopSoundAll();
    return 0;
  });
}

NPDRX_EXPORT int32_t DRGL_PlaySoundLocal(const void* data, int32_t length, int32_t width, int32_t channels,
                                         int32_t rate) {
  return WithMixer(0, [&](EffectMixer& m) {
    m.PlaySoundLocal(data, length, width, channels, rate);
    return 0;
  });
}

NPDRX_EXPORT int32_t DRGL_StopSoundLocal(void) {
  return WithMixer(0, [](EffectMixer& m) {
    m.StopSoundLocal();
    return 0;
  });
}

}  // extern "C"
