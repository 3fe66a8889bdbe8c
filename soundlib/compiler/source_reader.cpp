/*
 * Plays one section of the indexed text back as a stream of characters, dropping line ends and
 * zero bytes and repeating text by moving the read position, not by copying. SelectSection has to
 * come first, since until then a read gives the end of the section. Numbers and keywords are read
 * through NextNonBlank, which falls back to NextChar and Process for bytes its fast path cannot
 * handle. A single push-back slot serves them all.
 */
#include "soundlib/compiler/source_reader.h"

#include <algorithm>
#include <string>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/warning_log.h"

namespace npdrx::compiler {
namespace {
bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
}  // namespace

// The replay count is not reset here, so the budget covers all sections this reader plays.
void SourceReader::SelectSection(int s) {
  if (s > index_.Highest()) return;
  section_ = s;
  selected_section_ = s;
  last_taken_ = taken_before_ = kNothingTaken;
  MoveTo(0, 0);
  repeat_passes_left_ = 0;
  pushed_back_ = -1;
}

void SourceReader::MoveTo(std::size_t line, int32_t column) {
  const std::vector<IndexedLine>& lines = index_.Lines(section_);
  line_ = line;
  column_ = column;
  line_bytes_ = line < lines.size() ? lines[line].start : nullptr;
}

int32_t SourceReader::NextChar(Mode mode) {
  if (section_ < 0) return kEndOfSection;
  if (pushed_back_ != -1) {
    int32_t c = pushed_back_;
    pushed_back_ = -1;
    return c;
  }
  if (line_bytes_ == nullptr) return kEndOfSection;
  uint8_t b = TakeByte();
  // Raw reading returns line ends as bytes and does not move to the next indexed line.
  if (mode == Mode::kRaw) return b;
  int32_t result;
  while (!Process(b, &result)) b = TakeByte();
  return result;
}

bool SourceReader::Process(uint8_t b, int32_t* result) {
  switch (b) {
    case 0:
      return false;
    case '\r':
    case '\n':
      if (line_ + 1 < index_.Lines(section_).size()) {
        MoveTo(line_ + 1, 0);
        return false;
      }
      // A repeat still open here is dropped: its body has been read once.
      if (repeat_passes_left_ != 0 && warnings_ != nullptr) WarnUnclosedRepeat();
      // The reader falls back to the header's first line, so a caller must stop at the end result.
      // The warning above needs the old section_.
      section_ = 0;
      MoveTo(0, 0);
      repeat_passes_left_ = 0;
      *result = kEndOfSection;
      return true;
    case '[':
      return OpenRepeat(result);
    case ']':
      if (repeat_passes_left_ == 0) {
        *result = kUnmatchedRepeatClose;
        return true;
      }
      // With "[3ab|c]" the count goes 3, 2, 1 and the text reads abcabcab: on the last pass '|'
      // jumps just past the ']' saved here.
      if (--repeat_passes_left_ != 0) {
        repeat_end_line_ = line_;
        repeat_end_column_ = column_;
        if (!ChargeReplay()) {
          repeat_passes_left_ = 0;
          *result = kUnmatchedRepeatClose;
          return true;
        }
        MoveTo(repeat_start_line_, repeat_start_column_);
      }
      return false;
    case '|':
      if (repeat_passes_left_ == 1) {
        repeat_passes_left_ = 0;
        MoveTo(repeat_end_line_, repeat_end_column_);
      }
      return false;
    default:
      *result = b;
      return true;
  }
}

// A pass costs at least the distance from the repeat's start to here in the working copy
// (more when other sections' lines lie between), and at least one byte.
bool SourceReader::ChargeReplay() {
  // The ']' is already taken and counts too: each replay of "[9cd]" costs 3 bytes.
  const std::vector<IndexedLine>& lines = index_.Lines(section_);
  const uint8_t* start = lines[repeat_start_line_].start + repeat_start_column_;
  const uint8_t* here = line_bytes_ + column_;
  replayed_ += std::max<uint64_t>(1, static_cast<uint64_t>(here - start));
  if (replayed_ <= replay_budget_) return true;
  replay_budget_exceeded_ = true;
  return false;
}

// Repeats cannot nest because there is one set of start and end fields. "[cd]" plays twice; a
// written 0 opens nothing, so its ']' is reported as unmatched.
bool SourceReader::OpenRepeat(int32_t* result) {
  if (repeat_passes_left_ != 0) {
    *result = kNestedRepeat;
    return true;
  }
  Spot opened = Here();
  // The count follows the '[' directly; digits stop at the line's CR at the latest.
  int64_t count = 0;
  bool has_digits = false;
  while (IsDigit(line_bytes_[column_])) {
    count = std::min<int64_t>(count * 10 + (TakeByte() - '0'), kNumberLimit);
    has_digits = true;
  }
  if (!has_digits) count = 2;
  if (count == 1) {
    *result = kRepeatCountOne;
    return true;
  }
  repeat_passes_left_ = static_cast<int32_t>(count);
  repeat_opened_ = opened;
  repeat_count_ = static_cast<int32_t>(count);
  repeat_count_written_ = has_digits;
  // Saved after the count, so a replay does not read the digits again.
  repeat_start_line_ = line_;
  repeat_start_column_ = column_;
  return false;
}

void SourceReader::WarnUnclosedRepeat() const {
  std::string count = repeat_count_written_ ? std::to_string(repeat_count_) : "";
  std::string repeat = "[" + count;
  std::string part = section_ == 0 ? "the header" : std::string("channel ") + static_cast<char>('A' + section_ - 1);
  warnings_->Add(WarningKind::kUnclosedRepeat, PositionOf(section_, repeat_opened_),
                 "text repeat '" + repeat + "' is not closed with ']' before the end of " + part +
                     ": its text is read once");
}

// The end of the section leaves last_taken_ alone, so LastTaken still points at the last real
// character.
int32_t SourceReader::NextNonBlankSlow() {
  Spot before = last_taken_;
  int32_t c;
  do {
    c = NextChar(Mode::kProcessed);
  } while (c == ' ');
  if (c != kEndOfSection) {
    taken_before_ = before;
    last_taken_ = Here();
  }
  return c;
}

// Blanks and line ends may stand between digits: "-1 2" gives -12. A '-' without a digit after it
// stays consumed.
ReadNumberResult SourceReader::ReadNumberDigits() {
  int32_t c = NextNonBlank();
  bool negative = false;
  if (c == '-') {
    negative = true;
    c = NextNonBlank();
  }
  if (!IsDigit(c)) {
    PushBack(c);
    return {false, 0};
  }
  int64_t value = 0;
  while (IsDigit(c)) {
    value = std::min<int64_t>(value * 10 + (c - '0'), kNumberLimit);
    // Digits that follow each other in the line are taken in one go.
    if (pushed_back_ == -1 && line_bytes_ != nullptr && IsDigit(line_bytes_[column_])) {
      do {
        value = std::min<int64_t>(value * 10 + (line_bytes_[column_++] - '0'), kNumberLimit);
      } while (IsDigit(line_bytes_[column_]));
      // Set before the next read, which saves it as the place PushBack restores: after "123x"
      // LastTaken is the 3.
      last_taken_ = Here();
    }
    c = NextNonBlank();
  }
  PushBack(c);
  int32_t magnitude = static_cast<int32_t>(value);
  return {true, negative ? -magnitude : magnitude};
}

// On a mismatch the letters read so far, the differing one included, stay consumed.
bool SourceReader::MatchLetters(const char* letters) {
  for (; *letters; ++letters)
    if (NextNonBlank() != static_cast<uint8_t>(*letters)) return false;
  return true;
}

// The upper 32 bits of a spot are the index into the section's lines, not the reported line
// number; an empty section gives zeros.
ReaderPosition SourceReader::PositionOf(int section, Spot spot) const {
  if (section < 0 || spot == kNothingTaken) return {};
  std::size_t line = static_cast<std::size_t>(spot >> 32);
  if (line >= index_.Lines(section).size()) return {};
  const IndexedLine& indexed = index_.Lines(section)[line];
  return {indexed.number, static_cast<int32_t>(spot & 0xFFFFFFFF), indexed.start};
}

}  // namespace npdrx::compiler
