// One loaded song: the player's own copy of a DRB image, its channels, and while
// it plays the synthesizer that renders it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "soundlib/engine/drb_image.h"
#include "soundlib/engine/envelope_slots.h"
#include "soundlib/engine/sequencer.h"
#include "soundlib/engine/stream_opener.h"
#include "soundlib/engine/tick_clock.h"
#include "soundlib/engine/tick_context.h"

namespace npdrx {

inline constexpr int32_t kStartTickPeriod = 368;

class SongPlayer {
 public:
  // Empties the envelope slots, then loads `image` (null: an empty song).
  // `opener` is how a started song reaches the output; `envelopes` the slots its
  // envelope tables go into (the library's by default).
  SongPlayer(const uint8_t* image, size_t length, const StreamOpener& opener = DeviceStreamOpener(),
             EnvelopeSlots* envelopes = &LibraryEnvelopeSlots());
  ~SongPlayer();
  SongPlayer(const SongPlayer&) = delete;
  SongPlayer& operator=(const SongPlayer&) = delete;

  // Copies and indexes the image; returns the new status (2 ready, or 0, -1, -2, -3).
  int32_t Load(const uint8_t* image, size_t length);
  int32_t Status() const { return status_; }
  // Back to the start, synthesizer destroyed. 0 on a rejected song, else 1.
  int Reset();
  // Resets, creates the synthesizer, installs waves and envelope tables, then
  // registers the ticks. 0 on a rejected song, else 1 (even when no device opened).
  // `sequencerTick` reads the byte codes: SequencerTick, or AnalysisSequencerTick.
  int Start(TickOperation sequencerTick = &SequencerTick);
  // Stops playback and frees the song and the envelope tables.
  void Discard();

  const std::string& Title() const { return title_; }
  // The player's own copy of the image (empty when none is held).
  const std::vector<uint8_t>& Image() const { return image_; }
  const TickContext& Context() const { return context_; }
  SynthMixer* Mixer() { return context_.mixer.get(); }

 private:
  void Unload();
  void InstallExtras();

  std::vector<uint8_t> image_;
  bool hasExtras_ = false;
  uint32_t extrasOffset_ = 0;
  int32_t status_ = kStatusEmpty;
  // The channels are as a reset leaves them (nothing has played since): a reset then need
  // not write them again, which for tens of thousands of channels is most of a load.
  bool channelsFresh_ = false;
  std::string title_;
  TickContext context_;
  StreamOpener opener_;
  EnvelopeSlots* envelopes_;
};

}  // namespace npdrx
