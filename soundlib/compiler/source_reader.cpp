#include "soundlib/compiler/source_reader.h"

#include <algorithm>

#include "soundlib/compiler/compile_status.h"

namespace npdrx::compiler {
namespace {
bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
}  // namespace

void SourceReader::SelectSection(int s) {
  if (s > index_.Highest()) return;
  section_ = s;
  line_ = 0;
  column_ = 0;
  repeat_passes_left_ = 0;
  pushed_back_ = -1;
}

int32_t SourceReader::NextChar(Mode mode) {
  if (section_ < 0) return kEndOfSection;
  if (pushed_back_ != -1) {
    int32_t c = pushed_back_;
    pushed_back_ = -1;
    return c;
  }
  if (index_.Lines(section_).empty()) return kEndOfSection;
  uint8_t b = TakeByte();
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
      column_ = 0;
      if (++line_ < index_.Lines(section_).size()) return false;
      // A repeat still open here is dropped: its body has been read once.
      section_ = 0;
      line_ = 0;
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
      if (--repeat_passes_left_ != 0) {
        repeat_end_ = {line_, column_};
        JumpTo(repeat_start_);
      }
      return false;
    case '|':
      if (repeat_passes_left_ == 1) {
        repeat_passes_left_ = 0;
        JumpTo(repeat_end_);
      }
      return false;
    default:
      *result = b;
      return true;
  }
}

bool SourceReader::OpenRepeat(int32_t* result) {
  if (repeat_passes_left_ != 0) {
    *result = kNestedRepeat;
    return true;
  }
  // The count follows the '[' directly; digits stop at the line's CR at the latest.
  int64_t count = 0;
  bool has_digits = false;
  while (IsDigit(ByteAt({line_, column_}))) {
    count = std::min<int64_t>(count * 10 + (TakeByte() - '0'), kNumberLimit);
    has_digits = true;
  }
  if (!has_digits) count = 2;
  if (count == 1) {
    *result = kRepeatCountOne;
    return true;
  }
  repeat_passes_left_ = static_cast<int32_t>(count);
  repeat_start_ = {line_, column_};
  return false;
}

int32_t SourceReader::NextNonBlank() {
  ReaderPosition before = last_taken_;
  int32_t c;
  do {
    c = NextChar(Mode::kProcessed);
  } while (c == ' ');
  if (c != kEndOfSection) {
    taken_before_ = before;
    last_taken_ = Position();
  }
  return c;
}

void SourceReader::PushBack(int32_t c) {
  pushed_back_ = c;
  if (c != kEndOfSection) last_taken_ = taken_before_;
}

int32_t SourceReader::Peek() {
  int32_t c = NextNonBlank();
  PushBack(c);
  return c;
}

ReadNumberResult SourceReader::ReadNumber() {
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
    c = NextNonBlank();
  }
  PushBack(c);
  int32_t magnitude = static_cast<int32_t>(value);
  return {true, negative ? -magnitude : magnitude};
}

bool SourceReader::MatchLetters(const char* letters) {
  for (; *letters; ++letters)
    if (NextNonBlank() != static_cast<uint8_t>(*letters)) return false;
  return true;
}

ReaderPosition SourceReader::Position() const {
  if (section_ < 0 || index_.Lines(section_).empty()) return {};
  const IndexedLine& line = index_.Lines(section_)[line_];
  return {line.number, column_, line.start};
}

}  // namespace npdrx::compiler
