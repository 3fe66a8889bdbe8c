#include "soundlib/compiler/channel_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace npdrx::compiler {

ChannelBuffers::~ChannelBuffers() {
  for (Buffer& b : buffers_) std::free(b.data);
}

bool ChannelBuffers::Create(int32_t count) {
  if (count < 0) return false;
  try {
    buffers_.assign(static_cast<size_t>(count), Buffer{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Whole kilobytes, by half the size each time: a long stream costs few reallocations.
bool ChannelBuffers::Grow(Buffer& buffer) {
  size_t growth = std::max(kGrowthStep, buffer.capacity / 2 / kGrowthStep * kGrowthStep);
  // Near the bound the last steps are smaller, so a song just under it still compiles.
  growth = std::min(growth, kMaxTotalLength - total_capacity_);
  if (growth == 0) return false;
  const size_t capacity = buffer.capacity + growth;
  void* grown = std::realloc(buffer.data, capacity);
  if (grown == nullptr) return false;
  buffer.data = static_cast<uint8_t*>(grown);
  buffer.capacity = capacity;
  total_capacity_ += growth;
  return true;
}

void ChannelBuffers::PutGrowing(uint8_t byte) {
  if (failed_) return;
  Buffer& buffer = *current_;
  if (!Grow(buffer)) {
    failed_ = true;
    return;
  }
  buffer.data[buffer.length++] = byte;
}

}  // namespace npdrx::compiler
