/*
 * Keeps each table in one block, count first, and fills a new block before swapping it in, so a
 * failed allocation leaves the old table in place.
 */
#include "soundlib/engine/envelope_slots.h"

#include <cstring>
#include <new>

namespace npdrx {

bool EnvelopeSlots::Set(int number, uint8_t count, const int8_t* values) {
  if (number < 0 || number >= kSlotCount) return false;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[count + 1]);
  if (!block) return false;
  block[0] = count;
  if (count) std::memcpy(&block[1], values, count);
  slots_[number] = std::move(block);
  return true;
}

void EnvelopeSlots::Clear() {
  for (auto& slot : slots_) slot.reset();
}

EnvelopeSlots& LibraryEnvelopeSlots() {
  static EnvelopeSlots slots;
  return slots;
}

}  // namespace npdrx
