// The synthesizer of one playing song: its voices, user waves, tick clock and
// scratch buffers, rendered into each buffer the output stream asks for.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "soundlib/engine/stream_opener.h"
#include "soundlib/engine/tick_clock.h"
#include "soundlib/engine/voice.h"

namespace npdrx {

// Four buffers that carry a voice's samples to another voice for modulation.
// Sized channels x byte count bytes for the last buffer size asked for; 0 when none.
struct ScratchBuffers {
  std::unique_ptr<int16_t[]> buffers[kScratchBufferCount];
  int32_t sizeBytes = 0;

  // False (and no buffers) when the memory cannot be had.
  bool Resize(int32_t bytes);
  void Free();
};

// A look at what some voices add to the mix, each on its own, as the mixer adds them: for
// a meter that needs each channel's level and their sum before it wraps, without a render
// per channel. Each watched voice renders into values of its own, which are then added
// into the fill's output (16-bit wrap-around addition is associative, so the output is
// the same as without the tap).
struct VoiceTap {
  uint64_t voices = 0;  // bit i: voice i (of the first 64)
  // After each fill: `values[k]` holds the `count` values (first, second of each frame)
  // the k-th watched voice, by index, added to it.
  void (*take)(void* user, const int16_t* const* values, int32_t count) = nullptr;
  void* user = nullptr;
};

class SynthMixer {
 public:
  // N default voices, empty waves and tick slots, then the stream is opened (its
  // fill may run at once). If the voices cannot be allocated, the voice count is 0
  // and no stream is opened.
  SynthMixer(int32_t voiceCount, const StreamOpener& opener = DeviceStreamOpener());
  // Closes the stream first, so the fill has been left before anything is freed.
  ~SynthMixer();
  // Closes the stream now; afterwards the fill is never called again. The owner calls
  // this before it lets go of the mixer, because a running tick still reads its pointer.
  void CloseOutput();
  // The stream opens quiet, so that a resting device does not wake to silence while the
  // song is still being set up; the song says when its ticks are in place.
  void StartOutput();
  SynthMixer(const SynthMixer&) = delete;
  SynthMixer& operator=(const SynthMixer&) = delete;

  int32_t VoiceCount() const { return state_.voiceCount; }
  Voice* VoiceAt(int32_t i) { return &state_.voices[i]; }
  TickClock& Clock() { return state_.clock; }
  const WaveSlots& Waves() const { return state_.waves; }
  const ScratchBuffers& Scratch() const { return state_.scratch; }

  // Replaces the wave in slot `number` (0..255).
  void SetWave(int number, const int8_t* samples);

  // A muted voice's waveform runs on as before (and still feeds the voices it
  // modulates), but its output does not join the mix. Any thread; the next rendered segment sees it.
  void SetMuted(int32_t voice, bool muted);
  bool Muted(int32_t voice) const;

  // Watches the voices `tap` names from the next fill on; null: none, and the fill costs no
  // more than without one. Between fills only (not while an output thread may be in one);
  // the mix goes on unchanged either way. The tap outlives the mixer's fills.
  void SetTap(const VoiceTap* tap);

  // The FillCallback: adds every voice into a 16-bit stereo buffer, running the
  // ticks as they fall due. Other formats are left silent.
  static void Fill(const StreamFormat* format, void* userData, uint8_t* buffer, int32_t length);

  // A watched voice's own output and transitions, sized as the fill's.
  struct TappedVoice {
    int32_t voice = 0;
    std::unique_ptr<int16_t[]> values;
    TransitionBuffer transitions;
  };

  // The user data handed to the stream: everything the fill reaches.
  struct State {
    int32_t voiceCount = 0;
    std::unique_ptr<Voice[]> voices;
    std::unique_ptr<std::atomic<bool>[]> muted;  // one per voice
    TickClock clock;
    WaveSlots waves;
    ScratchBuffers scratch;
    std::unique_ptr<VoiceLevels[]> levels;  // one per voice: what it holds in the transitions
    TransitionBuffer transitions;           // sized for the last buffer asked for
    const VoiceTap* tap = nullptr;
    std::vector<TappedVoice> tapped;        // one per voice the tap watches, by index
    std::vector<const int16_t*> tappedValues;  // their values, as the tap is handed them
  };

 private:
  std::unique_ptr<OutputStream> stream_;
  StreamOpener opener_;
  State state_;
};

}  // namespace npdrx
