// Device shape 1: a looping streaming buffer behind a primary buffer.  The device plays
// the buffer round and round and signals an event whenever its play position reaches
// one of the registered offsets; the client refills the part just played.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio/event.h"
#include "platform/audio/pcm_format.h"

namespace audio {

// Buffer capabilities asked for at creation.
enum BufferCaps : uint32_t {
  kCapsPrimaryBuffer = 1u << 0,
  kCapsCtrlVolume = 1u << 1,
  kCapsCtrlPan = 1u << 2,
  kCapsCtrlFrequency = 1u << 3,
  kCapsCtrlPositionNotify = 1u << 4,
  kCapsGetCurrentPosition2 = 1u << 5,
  kCapsGlobalFocus = 1u << 6,
};

// Cooperative levels; only recorded here, no other program competes for the device.
inline constexpr int32_t kLevelNormal = 1;
inline constexpr int32_t kLevelPriority = 2;
inline constexpr int32_t kLevelExclusive = 3;

struct NotifyPosition {
  uint32_t offset;  // the event is signalled when the play position reaches this byte
  Event* event;
};

class PositionNotify {
 public:
  virtual ~PositionNotify() = default;
  // Replaces the registered positions; the events must outlive the buffer.
  virtual bool SetNotificationPositions(const NotifyPosition* positions, int32_t count) = 0;
};

class SoundBuffer {
 public:
  virtual ~SoundBuffer() = default;  // releases the buffer (and stops it)
  virtual bool Stop() = 0;
  virtual bool SetFormat(const PcmFormat& format) = 0;  // primary buffer only
  virtual bool Play(bool looping) = 0;
  virtual bool SetCurrentPosition(uint32_t offset) = 0;
  // Gives write access to bytes [offset, offset + bytes) of the buffer, as two regions when
  // the span wraps past the end (the second is null otherwise).  Every Lock needs an Unlock.
  virtual bool Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstBytes, uint8_t** second,
                    uint32_t* secondBytes) = 0;
  virtual bool Unlock(uint8_t* first, uint32_t firstBytes, uint8_t* second, uint32_t secondBytes) = 0;
  // The position-notification interface; null unless created with kCapsCtrlPositionNotify.
  virtual PositionNotify* Notify() = 0;
};

class StreamingDevice {
 public:
  virtual ~StreamingDevice() = default;  // releases the device; its buffers go first
  virtual bool SetCooperativeLevel(void* window, int32_t level) = 0;
  virtual std::unique_ptr<SoundBuffer> CreatePrimaryBuffer(uint32_t caps) = 0;
  // A streaming buffer of `bytes` bytes in `format`, zero-filled.
  virtual std::unique_ptr<SoundBuffer> CreateStreamingBuffer(const PcmFormat& format, uint32_t bytes,
                                                             uint32_t caps) = 0;
};

}  // namespace audio
