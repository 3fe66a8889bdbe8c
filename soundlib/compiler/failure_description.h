// What a pass had in front of it when it failed, and the sentence that names it: the
// character or word found, the value out of range, the count that is wrong. The status
// codes stay the library's; these words are for people.
#pragma once

#include <cstdint>
#include <string>

#include "soundlib/compiler/song_header.h"
#include "soundlib/compiler/source_reader.h"

namespace npdrx::compiler {

enum class FindingKind : int32_t {
  kNone,
  // Header.
  kNotADirective,     // something other than '#' where a directive starts
  kUnknownDirective,  // a '#' and a word that names no directive (`at` is the '#')
  kListNumber,        // the record number of "#WAV"/"#TABLE" missing or outside 0..255
  kListOpening,       // no ",<" after the number
  kListValue,         // a value missing or outside -128..127
  kListSeparator,     // neither ',' nor '>' after a value
  kRamp,              // a ramp that is not "(a,b),k"
  kListTooLong,       // more than 255 values
  kTooManyRecords,    // more than 255 records of one kind
  kWaveLength,        // a wave of other than 32 values (`value` holds the count)
  // Channel.
  kNotACommand,
};

// What the header pass had read just before a character that is no directive.
enum class HeaderBefore : int32_t {
  kNothing,        // a directive that was complete, or none yet
  kTitleCut,       // a title that ended at a comment or a zero byte
  kPragmaNoWord,   // "#PRAGMA" with no chip word
  kOctaveNoWord,   // "#OCTAVE" with no direction word
  kVolumeNoWord,   // "#VOLUME" with no direction word
};

struct Finding {
  FindingKind kind = FindingKind::kNone;
  int32_t found = 0;  // the character read, or a reader result (kEndOfSection, ...)
  int32_t after = 0;  // the letter it had to follow ('m', 'n', ':'), or the note before a sign
  int32_t value = 0;  // the value out of range, or the count; kNotACommand: the command before it
  int32_t sign = 0;   // kNotACommand after a note: that note's sign ('+', '#', '-'), or 0
  bool wave = false;  // a "#WAV" list rather than a "#TABLE"
  HeaderBefore before = HeaderBefore::kNothing;
  int32_t before_line = 0;  // the line of the directive `before` is about
  ReaderPosition at;        // the word's start, for kUnknownDirective
};

// What stands in the text at the place: the character there (UTF-8 or one byte) and, for
// a word, its letters and digits.
struct FoundText {
  std::string character;
  std::string word;
};

struct FailureContext {
  ChipMode chip_mode = ChipMode::kNone;
  int32_t channel = -1;  // 0 = A; -1 outside the channel pass
  int32_t line = 0;      // the failure's line
};

// A sentence for the failure, or "" when the status's own message says all there is.
std::string DescribeFailure(int32_t status, const Finding& finding, const FoundText& text,
                            const FailureContext& context);

// The characters or the word at byte `offset` of `text`.
FoundText TextAt(const uint8_t* text, size_t size, size_t offset);

}  // namespace npdrx::compiler
