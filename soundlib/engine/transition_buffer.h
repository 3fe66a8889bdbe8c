// The mix of the voices that hold one value for runs of frames, kept as its changes.
// Such a voice adds (new level - old level) where its level changes, and one running
// sum per fill turns the changes back into samples: 16-bit wrap-around addition is
// associative, so this equals adding every voice's level into every value, while the
// voice costs only its transitions. Even- and odd-indexed values are two lanes with a
// running sum each (a segment may start on either, so a voice's first value of a frame
// lies on the lane its segment starts on).
#pragma once

#include <cstdint>
#include <memory>

namespace npdrx {

// What one voice currently adds to each lane.
struct VoiceLevels {
  int16_t lane[2] = {0, 0};
};

// Changes are few (a few per hundred values), so each block of kTransitionBlock values
// carries a mark byte that says whether any change lies in it: the running sum then only
// adds itself to the blocks without one, and the changes there need no reading. Bytes,
// not bits: marking is one plain store, with nothing to wait for.
inline constexpr int32_t kTransitionBlock = 8;

// Marks the block that holds change `index` (from the buffer's start).
inline void MarkTransition(uint8_t* marks, int32_t index) {
  marks[static_cast<uint32_t>(index) / kTransitionBlock] = 1;
}

class TransitionBuffer {
 public:
  // Room for `values` changes, all 0. False (and no buffer) when the memory cannot be had.
  bool Resize(int32_t values);
  void Free();
  int32_t Size() const { return size_; }
  // For writers that do not mark: every block counts as changed until the next mix.
  int16_t* Data();
  // For writers that mark each block they change (MarkTransition on Marks()).
  int16_t* Changes() { return data_.get(); }
  uint8_t* Marks() { return marks_.get(); }

  // Adds the running sums to the first `values` values of `out` (at most Size()) and
  // clears the changes it read; the sums carry on into the next call.
  void MixInto(int16_t* out, int32_t values);
  // A voice that moves to another buffer between fills takes the levels it holds with it:
  // out of the running sums here (`sign` -1), into the other buffer's (`sign` 1).
  void Carry(const VoiceLevels& levels, int32_t sign);

 private:
  std::unique_ptr<int16_t[]> data_;
  std::unique_ptr<uint8_t[]> marks_;
  int32_t size_ = 0;
  uint16_t running_[2] = {0, 0};  // the lanes' sums: every voice's level, added up
};

}  // namespace npdrx
