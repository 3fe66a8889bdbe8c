#include "soundlib/engine/voice.h"

namespace npdrx {
namespace {

inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
inline void Add16(int16_t& dst, int32_t v) { dst = Wrap16(static_cast<int32_t>(dst) + v); }

// A routing field that names no scratch buffer (outside 0..3, e.g. the -1 a
// WaveParam nibble of 0 mod 5 gives) or a buffer that is missing resolves to none.
int16_t* ScratchBuffer(const ScratchPointers& scratch, int32_t index) {
  if (index < 0 || index >= kScratchBufferCount) return nullptr;
  return scratch[index];
}

struct Store {
  int16_t* target;  // output or a scratch buffer; null: the voice goes nowhere
  bool write;       // outMode 1 overwrites its scratch buffer, everything else adds
  void Put(int32_t i, int32_t v) const {
    if (write)
      target[i] = Wrap16(v);
    else
      Add16(target[i], v);
  }
};

// Sine and user-wave voices may be routed into a scratch buffer. A voice routed
// into a buffer that does not exist is not rendered: its samples have nowhere to go.
Store RoutedStore(const Voice& v, int16_t* out, const ScratchPointers& scratch) {
  if (v.outMode == 0) return {out, false};
  return {ScratchBuffer(scratch, v.outBuffer), v.outMode == 1};
}

// A modulation source outside the four buffers leaves the voice unmodulated.
const int16_t* ModulationSource(const Voice& v, const ScratchPointers& scratch) {
  if (v.modShift == 0) return nullptr;
  return ScratchBuffer(scratch, v.modSource);
}

void RenderSquare(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  int16_t first = Wrap16(v.volumeB * 16), second = Wrap16(v.volumeA * 16);
  if (v.position == 0) {
    first = Wrap16(-first);
    second = Wrap16(-second);
  }
  const int32_t step = v.frequency * 2;
  for (int32_t f = 0; f < frames; ++f) {
    Add16(out[2 * f], first);
    Add16(out[2 * f + 1], second);
    v.phase += step;
    while (v.phase > rate) {
      v.phase -= rate;
      v.position = v.position == 0 ? 1 : 0;
      first = Wrap16(-first);
      second = Wrap16(-second);
    }
  }
}

void RenderPulse(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  int16_t first = Wrap16(v.volumeB * 16), second = Wrap16(v.volumeA * 16);
  if (v.position < v.waveParam) {
    first = Wrap16(-first);
    second = Wrap16(-second);
  }
  const int32_t step = v.frequency * 8;
  for (int32_t f = 0; f < frames; ++f) {
    Add16(out[2 * f], first);
    Add16(out[2 * f + 1], second);
    v.phase += step;
    while (v.phase > rate) {
      v.phase -= rate;
      v.position = (v.position + 1) & 7;
      if (v.position == 0 || v.position == v.waveParam) {
        first = Wrap16(-first);
        second = Wrap16(-second);
      }
    }
  }
}

void RenderNoise(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  if (!v.noiseTable) return;
  const NoiseTable& noise = *v.noiseTable;
  // 64-bit product: frequencies above 48694 Hz would overflow 32 bits at 44100 Hz
  // and freeze the noise into a constant.
  const int32_t step = static_cast<int32_t>(int64_t{v.frequency} * rate / 22050);
  const int32_t first = v.volumeB >> 2, second = v.volumeA >> 2;
  int32_t pos = v.position & (kNoiseLength - 1);
  for (int32_t f = 0; f < frames; ++f) {
    const int32_t sample = noise[pos];
    Add16(out[2 * f], sample * first);
    Add16(out[2 * f + 1], sample * second);
    v.phase += step;
    while (v.phase > 0) {
      pos = (pos + 1) & (kNoiseLength - 1);
      v.phase -= 880;
    }
  }
  v.position = pos;
}

void RenderSine(Voice& v, int32_t rate, int16_t* out, int32_t frames, const ScratchPointers& scratch) {
  const Store store = RoutedStore(v, out, scratch);
  if (!store.target) return;
  const int16_t* mod = ModulationSource(v, scratch);
  const SineTable& sine = Sine();
  const int32_t step = v.frequency * 256;
  const int32_t first = v.volumeB >> 1, second = v.volumeA >> 1;
  const int32_t s = v.modShift & 31;
  for (int32_t f = 0; f < frames; ++f) {
    int32_t i1 = v.position & 255, i2 = i1;
    if (mod) {
      i1 = ((mod[2 * f] >> s) + v.position) & 255;
      i2 = ((mod[2 * f + 1] >> s) + v.position) & 255;
    }
    store.Put(2 * f, sine[i1] * first);
    store.Put(2 * f + 1, sine[i2] * second);
    v.phase += step;
    while (v.phase > rate) {
      v.phase -= rate;
      v.position = (v.position + 1) & 255;
    }
  }
}

void RenderUserWave(Voice& v, int32_t rate, int16_t* out, int32_t frames, const ScratchPointers& scratch) {
  const int8_t* wave = v.waveSlots ? v.waveSlots->Find(v.waveParam) : nullptr;
  if (!wave) return;
  const Store store = RoutedStore(v, out, scratch);
  if (!store.target) return;
  const int16_t* mod = ModulationSource(v, scratch);
  const int32_t step = v.frequency * 32;
  const int32_t first = v.volumeB >> 2, second = v.volumeA >> 2;
  const int32_t s = (v.modShift * 8) & 31;
  for (int32_t f = 0; f < frames; ++f) {
    int32_t i1 = v.position & 31, i2 = i1;
    if (mod) {
      i1 = ((mod[2 * f] >> s) + v.position) & 31;
      i2 = ((mod[2 * f + 1] >> s) + v.position) & 31;
    }
    store.Put(2 * f, wave[i1] * first);
    store.Put(2 * f + 1, wave[i2] * second);
    v.phase += step;
    while (v.phase > 0) {
      v.phase -= rate;
      v.position = (v.position + 1) & 31;
    }
  }
}

int32_t RegisterPeriod(const Voice& v) {
  const uint16_t period = static_cast<uint16_t>(2048 - v.frequency);
  return period == 0 ? 1 : period;
}

void RenderRegisterPulse(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  const int32_t period = RegisterPeriod(v);
  const int32_t increment = rate == 44100 ? 24 : 48;
  const int16_t first = Wrap16(v.volumeA * 512), second = Wrap16(v.volumeB * 512);
  if (first == 0 && second == 0) return;
  // The duty table has four rows; a larger duty step uses its low two bits.
  const auto& duty = Duty()[v.waveParam & 3];
  for (int32_t f = 0; f < frames; ++f) {
    if (duty[v.position & 7]) {
      Add16(out[2 * f], first);
      Add16(out[2 * f + 1], second);
    }
    v.phase += increment;
    while (v.phase >= period) {
      v.phase -= period;
      v.position += 1;
    }
    v.position &= 7;
  }
}

void RenderRegisterWave(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  const int8_t* wave = v.waveSlots ? v.waveSlots->Find(v.waveParam) : nullptr;
  if (!wave) return;
  if (v.volumeA == 0 && v.volumeB == 0) return;
  const int32_t period = RegisterPeriod(v);
  const int32_t increment = rate == 44100 ? 96 : 192;
  const uint32_t shiftA = static_cast<uint32_t>(v.volumeA + 7) & 31;
  const uint32_t shiftB = static_cast<uint32_t>(v.volumeB + 7) & 31;
  for (int32_t f = 0; f < frames; ++f) {
    const uint32_t sample = static_cast<uint32_t>(static_cast<int32_t>(wave[v.position & 31]));
    if (v.volumeA != 0) Add16(out[2 * f], static_cast<int32_t>(sample << shiftA));
    if (v.volumeB != 0) Add16(out[2 * f + 1], static_cast<int32_t>(sample << shiftB));
    v.phase += increment;
    while (v.phase >= period) {
      v.phase -= period;
      v.position += 1;
    }
    v.position &= 31;
  }
}

}  // namespace

int SetVoiceType(Voice& voice, uint32_t type) {
  RestartVoice(voice);
  switch (type) {
    case kPulse:
      voice.type = type;
      voice.waveParam = 3;
      return 1;
    case kSine:
    case kUserWave:
    case kRegisterPulse:
    case kRegisterWave:
      voice.type = type;
      voice.waveParam = 0;
      return 1;
    case kSquare:
    case kNoise:
      voice.type = type;
      return 1;
    default:
      return 0;
  }
}

void RestartVoice(Voice& voice) {
  voice.phase = 0;
  voice.position = 0;
}

void RenderVoice(Voice& voice, int32_t rate, int16_t* out, int32_t count, const ScratchPointers& scratch) {
  const int32_t frames = count / 2;
  switch (voice.type) {
    case kSquare: RenderSquare(voice, rate, out, frames); break;
    case kPulse: RenderPulse(voice, rate, out, frames); break;
    case kNoise: RenderNoise(voice, rate, out, frames); break;
    case kSine: RenderSine(voice, rate, out, frames, scratch); break;
    case kUserWave: RenderUserWave(voice, rate, out, frames, scratch); break;
    case kRegisterPulse: RenderRegisterPulse(voice, rate, out, frames); break;
    case kRegisterWave: RenderRegisterWave(voice, rate, out, frames); break;
    default: break;  // unknown types render nothing
  }
}

}  // namespace npdrx
