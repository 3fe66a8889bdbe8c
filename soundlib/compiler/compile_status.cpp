/*
 * Turns a compile status into one fixed English sentence for the song writer, through a single
 * switch with a fallback behind it. The sentences are string literals, so callers may keep the
 * pointer for the life of the program and must not free it. Limits and word lists are typed into
 * the texts, so a changed check elsewhere needs its sentence changed here too.
 */
#include "soundlib/compiler/compile_status.h"

namespace npdrx {

// The switch runs on a plain int32_t, not on the enum, so compilers do not warn about a missing
// case: a new code without one silently gets the text after the switch.
const char* CompileStatusMessage(int32_t status) {
  switch (status) {
    // The one positive code, 1. CompileDiagnostics tests only against kCompiled, so this state is
    // reported as an error as well.
    case kNotCompiled: return "nothing was compiled (no text given)";
    case kCompiled: return "compiled";
    // Two causes share this code, and the text names both because the number cannot tell them
    // apart.
    case kOutOfMemory: return "out of memory, or text repeats '[n ...]' replay too much text (more than 1 MB plus four times the song)";
    case kCloseBraceOutsideComment: return "'}' without a '{' comment to close";
    case kCommentNotClosed: return "comment opened with '{' is never closed with '}'";
    case kBadChannelLetter: return "a channel line needs a letter A to Z after '#'";
    case kHeaderSyntax:
      // Adjacent literals are joined without a separator, so a piece that continues needs its own
      // trailing space.
      return "expected a directive: #CHANNEL, #TITLE, #WAV, #TABLE, #OCTAVE, #VOLUME or "
             "#PRAGMA (keywords are upper case; nothing may follow a directive's arguments)";
    case kNoChannelsOrTitle: return "the song needs a \"#CHANNEL n\" and a non-empty \"#TITLE <...>\"";
    case kChannelLetterMismatch:
      return "the last channel letter used must be the letter of the channel count (#CHANNEL 3 "
             "needs a #C block and nothing above it), and #PRAGMA FAMICOM needs exactly 3 channels";
    case kTitleSyntax:
      return "#TITLE needs its text between '<' and '>' on one line (at most 65535 bytes)";
    case kChannelCountValue: return "#CHANNEL needs a positive number";
    case kPragmaWord: return "#PRAGMA takes FAMICOM or GAMEBOY";
    case kListSyntax:
      return "malformed list: expected \"number,<value,value,...>\" with a number 0 to 255, values "
             "-128 to 127, ramps \"(a,b),k\" with k 0 or more, at most 255 values and 255 records";
    case kWaveLength: return "#WAV needs exactly 32 values";
    case kOctaveWord: return "#OCTAVE takes NORMAL or REVERSE";
    case kVolumeWord: return "#VOLUME takes NORMAL or REVERSE";
    case kOctaveValue: return "octave 'o' must be between 1 and 8";
    case kGateValue: return "gate 'q' must be between 0 and 16";
    // A range only: 5 lies inside it but does not divide 192, which is what kLengthNotWhole is
    // for.
    case kLengthValue: return "length must be between 1 and 1024";
    case kVolumeValue:
      return "'v' needs a volume 0 to 15 (GAMEBOY channel C: 0 to 3), '@v' 0 to 255; "
             "forms: v12, v12,3 or v,3";
    case kReleaseSweepValue: return "'s' needs a release 0 to 255 and optionally ',sweep' -128 to 127";
    case kDetuneValue: return "detune 'k' must be between -128 and 127";
    case kWaveParamValue:
      return "wave parameter '@n' must be 0 to 255; under FAMICOM channels A and B take only 2, 4, "
             "6 or 7 and channel C none";
    case kVoiceTypeValue: return "voice type '%' must be 0 to 255 and is not allowed under FAMICOM";
    case kTempoValue: return "tempo must be between 1 and 512";
    case kLoopCountValue: return "loop count after '/:' must be between 2 and 255";
    case kLoopBreakOutside: return "'/' (loop break) outside any '/: ... :/' loop";
    case kLoopEndOutside: return "':/' closes no loop: no '/:' is open";
    case kLfoValue:
      return "'mp' values out of range: delay 0 to 65535, depth 0 to 255, speed 0 to 255, "
             "step -128 to 127, growth 0 to 255";
    case kEnvelopeValue: return "'na' needs a table 0 to 255 and optionally ',speed' 0 to 255";
    case kSidesValue: return "sides 'p' must be between 0 and 3";
    case kModulationValue: return "'@i' needs a depth 0 to 8 and optionally ',source' 0 to 3";
    case kOutputValue: return "'@o' needs a mode 0 to 2 and optionally ',buffer' 0 to 3";
    case kModeValue: return "'x' needs a volume mode 0 or 1 and optionally ',pitch mode' 0 to 3";
    case kVolumeStepRange:
      return "volume step '(' or ')' goes past the top (255, GAMEBOY 16) or below 0";
    case kOctaveStepRange: return "octave step '<' or '>' leaves octaves 1 to 8";
    case kVolumeUpDownValue: return "'~' and '_' take an amount 0 to 255";
    // The lengths listed are exactly the divisors of 192, the ticks of a whole note: 64 gives 3
    // ticks, and a dot on it would add 1.5; 32 gives 6, and its dot adds 3.
    case kLengthNotWhole:
      return "length is not a whole number of ticks: use 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, "
             "64, 96 or 192, and dots only where the half stays whole";
    case kLengthTooLong: return "note or rest is 65535 ticks or longer";
    case kNotACommand:
      return "not a channel command here (commands are lower case; ':' must be followed by '/'; "
             "'m' by 'p'; 'n' by 'a'; text repeats '[n ... ]' need n of 2 or more, cannot nest, "
             "and ']' needs a '[')";
    case kLoopTooDeep: return "more than 16 loops '/:' open at once";
    case kLoopNotClosed: return "loop opened with '/:' is never closed with ':/' in this channel";
  }
  // Reached by numbers without a case, the ReaderResult values -1024 to -1027 among them; it keeps
  // the promise of never returning null.
  return "unknown compiler status";
}

}  // namespace npdrx
