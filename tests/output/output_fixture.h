// A virtual device selected for the process, and fills that leave a trace of what they wrote.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/virtual_backend.h"
#include "soundlib/output/shared_output.h"

namespace npdrx::testing {

// Adds a constant to every 16-bit sample and keeps a copy of each buffer it was handed
// (after its own addition), with the length and the thread it ran on.
struct TraceFill {
  int16_t add = 0;
  bool ramp = false;  // also add a running sample counter, so that every buffer differs
  // Off: only the calls and the format are kept, so a fill called without end (a stress
  // test's device playing for as long as it runs) costs no memory.
  bool record = true;
  uint16_t counter = 0;
  std::mutex lock;
  std::vector<uint8_t> written;
  std::vector<int32_t> lengths;
  std::vector<std::thread::id> threads;
  std::atomic<int32_t> calls{0};
  StreamFormat seenFormat{0, 0, 0};

  int32_t SeenRate() {
    std::lock_guard<std::mutex> hold(lock);
    return seenFormat.sampleRate;
  }

  static void Fill(const StreamFormat* format, void* context, uint8_t* buffer, int32_t length) {
    auto* self = static_cast<TraceFill*>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    for (int32_t i = 0; i + 1 < length; i += 2) {
      int16_t v;
      std::memcpy(&v, buffer + i, 2);
      v = static_cast<int16_t>(v + self->add + (self->ramp ? self->counter++ : 0));
      std::memcpy(buffer + i, &v, 2);
    }
    if (self->record) {
      self->written.insert(self->written.end(), buffer, buffer + length);
      self->lengths.push_back(length);
      self->threads.push_back(std::this_thread::get_id());
    }
    self->seenFormat = *format;
    self->calls.fetch_add(1);
  }
};

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::SelectBackend(&device);
    SelectOutput(0, 1, nullptr);
  }
  void TearDown() override {
    // Whatever a failing test left open is closed before the device goes away.
    SharedOutput& s = TheSharedOutput();
    if (s.secondStream) CloseStream(s.secondStream);
    if (s.firstStream) CloseStream(s.firstStream);
    audio::SelectBackend(nullptr);
    SelectOutput(0, 1, nullptr);
  }
  // Every sample of [begin, end) in `pcm` (16-bit) equals `value`.
  static bool AllSamples(const std::vector<uint8_t>& pcm, size_t begin, size_t end, int16_t value) {
    for (size_t i = begin; i + 1 < end; i += 2) {
      int16_t v;
      std::memcpy(&v, pcm.data() + i, 2);
      if (v != value) return false;
    }
    return true;
  }

  audio::VirtualBackend device;
};

}  // namespace npdrx::testing
