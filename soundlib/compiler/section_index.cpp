/*
 * Assigns the lines of the prepared text to the header or to a channel, storing pointers into the
 * working copy instead of copying text. A line that begins with '#' switches the section, and
 * lines without one stay in the section in force. The copy must therefore have been prepared first
 * and must outlive the index.
 */
#include "soundlib/compiler/section_index.h"

#include <cstring>

#include "soundlib/compiler/compile_status.h"

namespace npdrx::compiler {
namespace {
constexpr int kDirectiveLine = -1;
}

int SectionIndex::ChannelOfHashLine(uint8_t* hash) {
  // Reading two bytes ahead stays inside the copy because the text ends in two LFs.
  uint8_t after_letter = hash[2];
  if (!(after_letter == 0 || after_letter == '\n' || after_letter == '\r' || after_letter == ' '))
    return kDirectiveLine;
  uint8_t letter = hash[1];
  int section;
  if (letter >= 'A' && letter <= 'Z') {
    section = letter - 'A' + 1;
  } else if (letter >= 'a' && letter <= 'z') {
    section = letter - 'a' + 1;
  } else {
    return kBadChannelLetter;
  }
  // Blanked in the copy, so later reading of the line meets spaces here.
  hash[0] = ' ';
  hash[1] = ' ';
  return section;
}

int32_t SectionIndex::Build(uint8_t* copy, size_t text_end, int32_t* error_line,
                            const uint8_t** error_at) {
  int section = 0;
  int32_t line_number = 0;
  uint8_t* p = copy;
  const uint8_t* end = copy + text_end;
  // Every LF left by the preparation pass is the terminator.
  while (*p != '\n') {
    ++line_number;
    uint8_t* line = p;
    uint8_t* first = line;
    while (*first == ' ' || *first == 0) ++first;
    if (*first == '#') {
      int channel = ChannelOfHashLine(first);
      if (channel == kBadChannelLetter) {
        *error_line = line_number;
        *error_at = first + 1;
        return kBadChannelLetter;
      }
      // A directive after a channel block leads back to the header, so '#A', '#TITLE' gives 1,
      // then 0.
      section = channel == kDirectiveLine ? 0 : channel;
    }
    sections_[section].push_back({line_number, line});
    if (section > highest_) highest_ = section;
    // Lines end in CR; the only LF left is the terminator, which `end` points at.
    const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p));
    if (cr == nullptr) break;
    p = static_cast<uint8_t*>(const_cast<void*>(cr)) + 1;
  }
  return 0;
}

}  // namespace npdrx::compiler
