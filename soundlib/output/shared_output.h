// The one running sound device of the process and the selection of its path, as the
// library interface sets it and tests inspect it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio/event.h"
#include "soundlib/output/output_stream.h"

namespace audio {
class MessageQueue;
class WaveOut;
}  // namespace audio

namespace npdrx {

struct SharedOutput {
  StreamFormat format{0, 0, 0};  // in force; its address is what every fill receives
  FillCallback firstFill = nullptr;
  void* firstContext = nullptr;
  FillCallback secondFill = nullptr;
  void* secondContext = nullptr;
  audio::MessageQueue* threadQueue = nullptr;  // where the queued-buffer thread takes its messages
  audio::WaveOut* waveOut = nullptr;
  int32_t streamUsers = 0;
  int32_t useDirectSound = 0;  // 0: queued-buffer path, 1: streaming-buffer path
  void* cooperativeWindow = nullptr;
  int32_t outputRunning = 0;

  // Held by the output thread across the fills of one buffer and by whoever changes the
  // fill pairs: a pair is seen whole, and a cleared fill is never entered again.
  std::mutex fillLock;
  OutputStream* firstStream = nullptr;  // the streams registered by the two users
  OutputStream* secondStream = nullptr;
  // Signalled when a user has something to play again, or a second user opens: a
  // resting streaming device starts again.  Only while a streaming device runs (the
  // queued path never rests, and never needs the event layer).
  audio::Event wake;
  std::atomic<bool> streamingRuns{false};
  void Wake() {
    if (streamingRuns.load(std::memory_order_acquire)) wake.Set();
  }
};

SharedOutput& TheSharedOutput();

// The streaming-buffer cooperative level; 1 at load.
extern int32_t CooperativeLevel;

// Written by the library's initialisation; applies to the device opened next.
void SelectOutput(int32_t useDirectSound, int32_t cooperativeLevel, void* cooperativeWindow);

// The format tried after `format` when no queued-buffer device takes it; false when the
// chain is exhausted.  Changes the record in place.
bool NextFallbackFormat(StreamFormat* format);

}  // namespace npdrx
