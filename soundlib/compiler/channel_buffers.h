// One growable byte buffer per channel, growing in whole kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "soundlib/engine/song_limits.h"

namespace npdrx::compiler {

class ChannelBuffers {
 public:
  ChannelBuffers() = default;
  ~ChannelBuffers();
  ChannelBuffers(const ChannelBuffers&) = delete;
  ChannelBuffers& operator=(const ChannelBuffers&) = delete;

  // Returns false when the buffers cannot be created.
  bool Create(int32_t count);
  void SelectBuffer(int32_t index) { current_ = &buffers_[index]; }
  // Appends to the current buffer; once a buffer could not grow, bytes are dropped.
  void Put(uint8_t byte) {
    Buffer& buffer = *current_;
    if (buffer.length < buffer.capacity) {
      buffer.data[buffer.length++] = byte;
    } else {
      PutGrowing(byte);
    }
  }
  bool Failed() const { return failed_; }

  int32_t Count() const { return static_cast<int32_t>(buffers_.size()); }
  const uint8_t* Data(int32_t index) const { return buffers_[index].data; }
  size_t Length(int32_t index) const { return buffers_[index].length; }

  static constexpr size_t kGrowthStep = 1024;
  // All streams together must fit the largest image the player loads; a song that would be
  // larger fails as out of memory instead of costing hundreds of megabytes first.
  static constexpr size_t kMaxTotalLength = kMaxSongImageBytes;

 private:
  struct Buffer {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    size_t length = 0;
  };
  bool Grow(Buffer& buffer);
  void PutGrowing(uint8_t byte);

  std::vector<Buffer> buffers_;
  Buffer* current_ = nullptr;
  size_t total_capacity_ = 0;
  bool failed_ = false;
};

}  // namespace npdrx::compiler
