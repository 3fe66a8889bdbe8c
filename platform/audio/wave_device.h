// Device shape 2: a list of output devices with per-device format capabilities.  An open
// device plays the buffers written to it in order and hands each one back, once played,
// as a "buffer done" message to the thread named at open.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio/pcm_format.h"
#include "platform/audio/thread_messages.h"

namespace audio {

// Standard formats a device may announce: rate (11.025, 22.05 or 44.1 kHz), mono or
// stereo, 8 or 16 bits.
enum WaveFormatFlags : uint32_t {
  kWave1M08 = 1u << 0, kWave1S08 = 1u << 1, kWave1M16 = 1u << 2, kWave1S16 = 1u << 3,
  kWave2M08 = 1u << 4, kWave2S08 = 1u << 5, kWave2M16 = 1u << 6, kWave2S16 = 1u << 7,
  kWave4M08 = 1u << 8, kWave4S08 = 1u << 9, kWave4M16 = 1u << 10, kWave4S16 = 1u << 11,
  kWaveAllFormats = 0xFFFu,
};

// The flag for bytesPerSample (1, 2) and channels (1, 2) at 44.1 kHz or else 22.05 kHz.
uint32_t WaveFormatFlag(int32_t bytesPerSample, int32_t channels, bool at44100);

struct WaveCaps {
  uint32_t formats = 0;  // WaveFormatFlags
  char name[32] = {};
};

enum WaveHeaderFlags : uint32_t {
  kHeaderDone = 1u << 0,      // played and handed back
  kHeaderPrepared = 1u << 1,
  kHeaderQueued = 1u << 4,    // written and not yet handed back
};

// A buffer the client owns and lends to the device between Write and "buffer done".
struct WaveHeader {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  uintptr_t user = 0;
  uint32_t flags = 0;  // WaveHeaderFlags; written by the device while it holds the buffer
  uint32_t loops = 0;
};

class WaveOut {
 public:
  virtual ~WaveOut() = default;  // closes the device
  virtual bool Pause() = 0;
  virtual bool Restart() = 0;
  virtual bool Prepare(WaveHeader* header) = 0;
  virtual bool Write(WaveHeader* header) = 0;    // needs a prepared header
  virtual bool Reset() = 0;                      // hands every queued buffer back at once
  virtual bool Unprepare(WaveHeader* header) = 0;  // fails while the buffer is queued
};

// Fixed-capacity FIFO of written headers, so writing and playing never allocate.
class HeaderQueue {
 public:
  static constexpr int32_t kCapacity = 32;
  bool Push(WaveHeader* header) {
    if (count_ == kCapacity) return false;
    ring_[(head_ + count_++) % kCapacity] = header;
    return true;
  }
  WaveHeader* Front() const { return count_ ? ring_[head_] : nullptr; }
  WaveHeader* Pop() {
    if (!count_) return nullptr;
    WaveHeader* h = ring_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return h;
  }
  int32_t Count() const { return count_; }

 private:
  WaveHeader* ring_[kCapacity] = {};
  int32_t head_ = 0;
  int32_t count_ = 0;
};

}  // namespace audio
