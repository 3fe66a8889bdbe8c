// Character reader over one section of the index: line ends, zero bytes, text repeats,
// one character of push-back, and the number and keyword syntax every pass shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/section_index.h"

namespace npdrx::compiler {

class WarningLog;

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

// Bytes that processed reading returns as they are (not blank, zero, line end or repeat).
constexpr std::array<bool, 256> PlainReaderBytes() {
  std::array<bool, 256> plain{};
  for (int b = 1; b < 256; ++b) plain[b] = true;
  plain['\r'] = plain['\n'] = plain[' '] = plain['['] = plain[']'] = plain['|'] = false;
  return plain;
}
inline constexpr std::array<bool, 256> kPlainBytes = PlainReaderBytes();

// Bytes that processed reading skips without looking further: blanks and the zero bytes
// that comments leave behind.
constexpr std::array<bool, 256> SkippedReaderBytes() {
  std::array<bool, 256> skipped{};
  skipped[0] = skipped[' '] = true;
  return skipped;
}
inline constexpr std::array<bool, 256> kSkippedBytes = SkippedReaderBytes();

class SourceReader {
 public:
  enum class Mode { kRaw, kProcessed };

  explicit SourceReader(const SectionIndex& index) : index_(index) {}

  // Where a text repeat left open at the end of a section is reported; may be null.
  void SetWarningLog(WarningLog* log) { warnings_ = log; }

  // Starts reading section s from its first line; ignored when s is above the highest section.
  void SelectSection(int s);
  // A byte 0..255 or a ReaderResult.
  int32_t NextChar(Mode mode);

  int32_t NextNonBlank() {
    // Fast path: a character pushed back, or a plain byte after blanks and zero bytes,
    // needs none of the processed-mode handling.
    if (pushed_back_ != -1) {
      int32_t c = pushed_back_;
      pushed_back_ = -1;
      if (c != kEndOfSection) Took();
      return c;
    }
    if (line_bytes_ != nullptr) {
      while (kSkippedBytes[line_bytes_[column_]]) ++column_;
      uint8_t b = line_bytes_[column_];
      if (kPlainBytes[b]) {
        ++column_;
        Took();
        return b;
      }
    }
    return NextNonBlankSlow();
  }
  void PushBack(int32_t c) {
    pushed_back_ = c;
    if (c != kEndOfSection) last_taken_ = taken_before_;
  }
  // The next non-blank character, left to be read (the reader still moves past it, as a
  // read followed by PushBack would).
  int32_t Peek() {
    if (pushed_back_ != -1) return pushed_back_;
    if (line_bytes_ != nullptr) {
      while (kSkippedBytes[line_bytes_[column_]]) ++column_;
      uint8_t b = line_bytes_[column_];
      if (kPlainBytes[b]) {
        ++column_;
        pushed_back_ = b;
        return b;
      }
    }
    int32_t c = NextNonBlank();
    PushBack(c);
    return c;
  }

  // Optional '-', then decimal digits read with NextNonBlank; the first non-digit is pushed
  // back. Values beyond any range stop growing at kNumberLimit, so huge numbers fail their
  // range check instead of overflowing.
  ReadNumberResult ReadNumber() {
    // Most commands come without a number: peeking is the same as reading and pushing back.
    int32_t c = Peek();
    if (c != '-' && (c < '0' || c > '9')) return {false, 0};
    return ReadNumberDigits();
  }
  // Matches `letters` one by one with NextNonBlank; false at the first differing one.
  bool MatchLetters(const char* letters);

  // The position the status codes are reported at: where the reader stands now.
  ReaderPosition Position() const { return PositionOf(section_, Here()); }
  // The last non-blank character taken from the text and not pushed back: what a song
  // writer should be pointed at (the reader may already stand on the next line).
  ReaderPosition LastTaken() const { return PositionOf(selected_section_, last_taken_); }

  static constexpr int32_t kNumberLimit = 1000000000;

  // Text repeats may replay at most 1 MiB plus four times the text in one compilation, so
  // a count like [999999999 ...] fails at once instead of running for hours and eating all
  // memory; real songs replay a small part of that.
  static constexpr uint64_t kReplayAllowance = 1u << 20;
  static constexpr uint64_t kReplayPerTextByte = 4;
  void SetTextLength(std::size_t length) {
    replay_budget_ = kReplayAllowance + kReplayPerTextByte * static_cast<uint64_t>(length);
  }
  // True once a repeat went past the budget; the reader then reported an unexpected
  // character, and the compilation fails as out of memory.
  bool ReplayBudgetExceeded() const { return replay_budget_exceeded_; }

 private:
  // A line index and a column packed into one word: taken at every character.
  using Spot = uint64_t;
  Spot Here() const { return static_cast<uint64_t>(line_) << 32 | static_cast<uint32_t>(column_); }
  int32_t NextNonBlankSlow();
  ReadNumberResult ReadNumberDigits();
  void Took() {
    taken_before_ = last_taken_;
    last_taken_ = Here();
  }
  ReaderPosition PositionOf(int section, Spot spot) const;
  uint8_t TakeByte() { return line_bytes_[column_++]; }
  // Processed handling of one byte already taken; returns true when `*result` is final.
  bool Process(uint8_t b, int32_t* result);
  bool OpenRepeat(int32_t* result);
  void WarnUnclosedRepeat() const;
  bool ChargeReplay();
  void MoveTo(std::size_t line, int32_t column);

  const SectionIndex& index_;
  int section_ = -1;
  std::size_t line_ = 0;
  int32_t column_ = 0;
  const uint8_t* line_bytes_ = nullptr;  // the current line; null when there is none
  int32_t pushed_back_ = -1;
  int32_t repeat_passes_left_ = 0;
  std::size_t repeat_start_line_ = 0, repeat_end_line_ = 0;
  int32_t repeat_start_column_ = 0, repeat_end_column_ = 0;
  Spot repeat_opened_ = 0;  // the '[' of the open repeat
  int32_t repeat_count_ = 0;
  bool repeat_count_written_ = false;
  WarningLog* warnings_ = nullptr;
  uint64_t replayed_ = 0;
  uint64_t replay_budget_ = kReplayAllowance;
  bool replay_budget_exceeded_ = false;
  // Characters are taken only from the selected section: after its end the pass stops.
  int selected_section_ = -1;
  Spot last_taken_ = kNothingTaken;
  Spot taken_before_ = kNothingTaken;
  static constexpr Spot kNothingTaken = ~Spot{0};
};

}  // namespace npdrx::compiler
