// One growable byte buffer per channel, growing in whole kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
  // A stream's length must fit the image's signed 32-bit size.
  static constexpr size_t kMaxLength = 0x7FFFFFFF - kGrowthStep;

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
  bool failed_ = false;
};

}  // namespace npdrx::compiler
