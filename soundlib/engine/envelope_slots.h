// Volume-envelope tables of the current song: 256 slots, each empty or a block
// of a count n followed by n signed values (numbered 1..n).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace npdrx {

class EnvelopeSlots {
 public:
  static constexpr int kSlotCount = 256;

  // Replaces (and frees) the table in slot `number`. False when out of memory.
  bool Set(int number, uint8_t count, const int8_t* values);
  // The block (count, values...) or null when the slot is empty.
  const uint8_t* Get(int number) const {
    if (number < 0 || number >= kSlotCount) return nullptr;
    return slots_[number].get();
  }
  void Clear();

 private:
  std::array<std::unique_ptr<uint8_t[]>, kSlotCount> slots_;
};

// The slots the library's one song uses. Players made for offline rendering
// bring their own, so a render never disturbs the song that is playing.
EnvelopeSlots& LibraryEnvelopeSlots();

}  // namespace npdrx
