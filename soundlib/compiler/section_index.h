// Divides the prepared text into the header (section 0) and channels A..Z (1..26).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace npdrx::compiler {

inline constexpr int kSectionCount = 27;

struct IndexedLine {
  int32_t number;        // 1-based over the whole text
  const uint8_t* start;  // first byte of the line in the working copy
};

class SectionIndex {
 public:
  // Indexes the prepared working copy, whose terminator LF LF starts at `text_end`. Returns
  // 0 or kBadChannelLetter with the failing line in *error_line and its letter in *error_at.
  int32_t Build(uint8_t* copy, size_t text_end, int32_t* error_line, const uint8_t** error_at);

  const std::vector<IndexedLine>& Lines(int section) const { return sections_[section]; }
  // Largest section that received a line, -1 while none did.
  int Highest() const { return highest_; }

 private:
  // Returns the section of a '#' line, -1 for a directive line, or kBadChannelLetter.
  static int ChannelOfHashLine(uint8_t* hash);

  std::array<std::vector<IndexedLine>, kSectionCount> sections_;
  int highest_ = -1;
};

}  // namespace npdrx::compiler
