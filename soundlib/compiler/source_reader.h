// Character reader over one section of the index: line ends, zero bytes, text repeats,
// one character of push-back, and the number and keyword syntax every pass shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "soundlib/compiler/section_index.h"

namespace npdrx::compiler {

struct ReadNumberResult {
  bool has_digits;
  int32_t value;  // signed; 0 without digits
};

// Where the reader stands, for error reports.
struct ReaderPosition {
  int32_t line = 0;    // line number from the index, 0 when none
  int32_t column = 0;  // bytes from the line start, counting the byte just read
  const uint8_t* line_start = nullptr;
};

class SourceReader {
 public:
  enum class Mode { kRaw, kProcessed };

  explicit SourceReader(const SectionIndex& index) : index_(index) {}

  // Starts reading section s from its first line; ignored when s is above the highest section.
  void SelectSection(int s);
  // A byte 0..255 or a ReaderResult.
  int32_t NextChar(Mode mode);
  int32_t NextNonBlank();
  void PushBack(int32_t c);
  // The next non-blank character, left to be read.
  int32_t Peek();

  // Optional '-', then decimal digits read with NextNonBlank; the first non-digit is pushed
  // back. Values beyond any range stop growing at kNumberLimit, so huge numbers fail their
  // range check instead of overflowing.
  ReadNumberResult ReadNumber();
  // Matches `letters` one by one with NextNonBlank; false at the first differing one.
  bool MatchLetters(const char* letters);

  // The position the status codes are reported at: where the reader stands now.
  ReaderPosition Position() const;
  // The last non-blank character taken from the text and not pushed back: what a song
  // writer should be pointed at (the reader may already stand on the next line).
  ReaderPosition LastTaken() const { return last_taken_; }

  static constexpr int32_t kNumberLimit = 1000000000;

 private:
  struct Spot {
    std::size_t line;
    int32_t column;
  };

  uint8_t ByteAt(Spot spot) const { return index_.Lines(section_)[spot.line].start[spot.column]; }
  uint8_t TakeByte() { return ByteAt({line_, column_++}); }
  // Processed handling of one byte already taken; returns true when `*result` is final.
  bool Process(uint8_t b, int32_t* result);
  bool OpenRepeat(int32_t* result);
  void JumpTo(Spot spot) {
    line_ = spot.line;
    column_ = spot.column;
  }

  const SectionIndex& index_;
  int section_ = -1;
  std::size_t line_ = 0;
  int32_t column_ = 0;
  int32_t pushed_back_ = -1;
  int32_t repeat_passes_left_ = 0;
  Spot repeat_start_{0, 0};
  Spot repeat_end_{0, 0};
  ReaderPosition last_taken_;
  ReaderPosition taken_before_;
};

}  // namespace npdrx::compiler
