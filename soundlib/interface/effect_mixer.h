// Sound-effect slots: nine slots of 8-bit signed samples mixed over the music.
// Slots 0..7 play the caller's memory in place; slot 8 (the local slot) plays a private
// copy owned by the mixer.  The mixer is the output stream's first user: its fill runs on
// the output thread before the music's fill and adds every busy slot into the buffer.
#pragma once

#include <cstdint>
#include <mutex>

#include "soundlib/output/output_stream.h"

namespace npdrx {

class EffectMixer {
 public:
  static constexpr int32_t kSlots = 9;
  static constexpr int32_t kNumberedSlots = 8;
  static constexpr int32_t kLocalSlot = 8;
  static constexpr int32_t kOutputRate = 44100;
  static constexpr int32_t kNoSlot = -1;  // what a refused call reports

  // All slots idle, no local copy, no stream: nothing is heard until OpenOutput.
  EffectMixer() = default;
  // Every slot idle, the stream closed (the output thread has left Fill) and freed,
  // then the local copy freed.
  ~EffectMixer();
  EffectMixer(const EffectMixer&) = delete;
  EffectMixer& operator=(const EffectMixer&) = delete;

  // Allocates the stream and opens it with Fill, this mixer and the default format.
  // If the stream cannot be allocated the mixer stays silent.
  void OpenOutput();
  bool HasOutput() const { return stream_ != nullptr; }

  // The slot operations behind the DRGL_ sound exports.  Slot numbers are taken
  // modulo 8; a negative slot number, or a width, channel count or rate of 0 or
  // below, is refused: nothing changes and the result is kNoSlot.  A null address or a
  // length that holds no whole frame is a sound that ends at the next mix, unheard.
  // Samples wider than one byte are little-endian; their top 16 bits are played.
  int32_t PlaySound(int32_t slot, const void* data, int32_t length, int32_t width, int32_t channels,
                    int32_t rate);
  int32_t PlaySoundAuto(const void* data, int32_t length, int32_t width, int32_t channels, int32_t rate);
  int32_t StopSound(int32_t slot);
  int32_t Check(int32_t slot);  // 1 while slot 0..8 is busy; 0 for an idle or unknown slot
  void StopSoundAll();          // slots 0..7; the local slot keeps playing
  void PlaySoundLocal(const void* data, int32_t length, int32_t width, int32_t channels, int32_t rate);
  void StopSoundLocal();

  // The FillCallback: context is the mixer; adds every busy slot into `length` bytes of
  // 16-bit stereo at 44100 Hz.  The format is not consulted.
  static void Fill(const StreamFormat* format, void* context, uint8_t* buffer, int32_t length);

 private:
  struct Slot {
    const uint8_t* data = nullptr;  // next source frame; null = idle
    int32_t remaining = 0;          // bytes still to play
    int32_t width = 0;
    int32_t channels = 0;
    int32_t rate = 0;
  };

  void MixSlot(int32_t index, uint8_t* buffer, int32_t frames);
  // A slot given a sound wakes the output when it rests (the mixer is quiet while no
  // slot plays).
  void SlotStartedLocked(int32_t index);
  // Returns the local copy to free once the lock is released (or null).
  uint8_t* EndSlotLocked(int32_t index);

  OutputStream* stream_ = nullptr;
  // Exports and the mixer's pass never interleave: each holds this for its whole change.
  std::mutex lock_;
  Slot slots_[kSlots];
  uint8_t* local_copy_ = nullptr;
};

// The library-wide mixer the DRGL_ sound exports act on.  DRGL_Init destroys the old one,
// writes the output selection, then creates the new one; DRGL_Trash destroys it.  Called on
// the caller's thread only, like every lifecycle export.
EffectMixer* CreateEffectMixer();  // the new mixer, opened on the stream; null if it cannot be allocated
void DestroyEffectMixer();         // no-op when none exists
EffectMixer* CurrentEffectMixer();

}  // namespace npdrx
