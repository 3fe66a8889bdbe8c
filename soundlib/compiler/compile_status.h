// Status codes of a DRX compilation, and the reader's own negative results.
#pragma once

#include <cstdint>

namespace npdrx {

enum CompileStatusCode : int32_t {
  kNotCompiled = 1,
  kCompiled = 0,
  kOutOfMemory = -1,
  kCloseBraceOutsideComment = -2,
  kCommentNotClosed = -3,
  kBadChannelLetter = -4,
  kHeaderSyntax = -5,
  kNoChannelsOrTitle = -6,
  kChannelLetterMismatch = -7,

  kTitleSyntax = -256,
  kChannelCountValue = -257,
  kPragmaWord = -258,
  kListSyntax = -259,
  kWaveLength = -260,
  kOctaveWord = -261,
  kVolumeWord = -262,

  kOctaveValue = -512,
  kGateValue = -513,
  kLengthValue = -514,
  kVolumeValue = -515,
  kReleaseSweepValue = -516,
  kDetuneValue = -517,
  kWaveParamValue = -518,
  kVoiceTypeValue = -519,
  kTempoValue = -520,
  kLoopCountValue = -521,
  kLoopBreakOutside = -522,
  kLoopEndOutside = -523,
  kLfoValue = -524,
  kEnvelopeValue = -525,
  kSidesValue = -526,
  kModulationValue = -527,
  kOutputValue = -528,
  kModeValue = -529,
  kVolumeStepRange = -530,
  kOctaveStepRange = -531,
  kVolumeUpDownValue = -532,

  kLengthNotWhole = -768,
  kLengthTooLong = -769,
  kNotACommand = -770,
  kLoopTooDeep = -771,
  kLoopNotClosed = -772,
};

// Results of SourceReader::NextChar besides bytes 0..255. Never stored as a status.
enum ReaderResult : int32_t {
  kEndOfSection = -1024,
  kUnmatchedRepeatClose = -1025,
  kRepeatCountOne = -1026,
  kNestedRepeat = -1027,
};

// A sentence for a song writer describing the status (never null).
const char* CompileStatusMessage(int32_t status);

}  // namespace npdrx
