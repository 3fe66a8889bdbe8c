/*
 * Hands out the selected audio backend, or a default settled once, plus two small device helpers.
 */
#include "platform/audio/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/audio/virtual_backend.h"

namespace audio {
namespace {
std::atomic<Backend*> selected{nullptr};

// Chosen on first use, then fixed: later changes to NPDRX_AUDIO have no effect.
Backend& DefaultBackend() {
  static Backend* chosen = [] {
    const char* name = std::getenv("NPDRX_AUDIO");
    if (name && !std::strcmp(name, "virtual")) {
      static VirtualBackend idle;
      return static_cast<Backend*>(&idle);
    }
    return &SdlBackend();
  }();
  return *chosen;
}
}  // namespace

// Pairs with the acquire load in CurrentBackend, so a thread that sees the pointer also sees the
// backend's construction.
void SelectBackend(Backend* backend) { selected.store(backend, std::memory_order_release); }

Backend& CurrentBackend() {
  Backend* b = selected.load(std::memory_order_acquire);
  return b ? *b : DefaultBackend();
}

void* DesktopWindow() {
  // Only its unique, non-null address is used.
  static int desktop;
  return &desktop;
}

uint32_t WaveFormatFlag(int32_t bytesPerSample, int32_t channels, bool at44100) {
  uint32_t flag = at44100 ? kWave4M08 : kWave2M08;
  // Starting from the rate's 8-bit mono flag, 16-bit stereo shifts by 1 + 2 = 3 bits.
  if (channels == 2) flag <<= 1;
  if (bytesPerSample == 2) flag <<= 2;
  return flag;
}

}  // namespace audio
