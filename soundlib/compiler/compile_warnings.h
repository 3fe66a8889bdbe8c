// Warnings: texts that compile but most likely do not do what their writer meant (a text
// repeat never closed, a wave or envelope table that does not exist, ...). They are found
// while the passes run and change nothing the compiler writes: the image and the status
// are the same with or without them.
#pragma once

#include <cstdint>
#include <string>

namespace npdrx {

enum class WarningKind : int32_t {
  kUnclosedRepeat,    // "[3 c d" without ']': the text is read once
  kUndefinedWave,     // a wave voice plays a wave number no "#WAV" defines
  kUndefinedTable,    // an envelope names a "#TABLE" that does not exist or is empty
  kDoubleAccidental,  // "e--": one sign is taken, the second '-' is dropped
  kSineRouting,       // "@1" on a sine voice sends it to a modulation buffer nobody reads
  kFamicomWave,       // a "#WAV" that a FAMICOM song never plays
  kUtf8Pairing,       // a brace or '>' taken as the second byte of a UTF-8 character's last byte
  kNoVolume,          // a channel plays notes but sets no volume: it stays at 0, silent
  kLengthDot,         // "l4.": a default length takes no dot
  kBareSides,         // "p" without a number is "p0": the channel sounds on neither side
  kGameboyVolume,     // "v" on GAMEBOY channel D and later is as soft as "@v" of the same number
  kLoopPoint,         // a second "$" in a channel, or a "$" inside "/: :/"
  kChipMode,          // a second "#PRAGMA" that changes the chip mode the first set
  kZeroByte,          // a zero byte ends the text: everything after it is ignored
  // Found by playing the song rather than by compiling it (drx check, render, play).
  kMixWrap,           // the channels' sum passes the 16-bit range and wraps around
  kLoopLength,        // channels loop with different lengths: the song's loop is their common multiple
};
inline constexpr int kWarningKindCount = 16;

// The name after "-W" ("unclosed-repeat"); WarningByName is its inverse.
const char* WarningName(WarningKind kind);
bool WarningByName(const std::string& name, WarningKind* kind);

struct CompileWarning {
  WarningKind kind;
  int32_t line;    // 1-based line of the text; 0 when the warning has no place
  int32_t column;  // 1-based byte within that line of the text as given; 0 for none
  std::string message;
};

// A remark that explains an error: a place it refers to, or why the text is not what the
// compiler reads (its encoding).
struct CompileNote {
  int32_t line;
  int32_t column;
  std::string message;
};

}  // namespace npdrx
