// Error reports for song writers: position, message, status code, source line and caret.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/diagnostic.h"
#include "tests/compiler/compile_helpers.h"

namespace npdrx {
namespace {

std::string Report(const std::string& text) {
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  return FormatCompileError("song.drx", text.data(), text.size(), compiler);
}

TEST(Diagnostic, PointsAtTheOffendingCharacter) {
  struct Case {
    std::string text;
    std::string report;
  } cases[] = {
      {"#TITLE <x>\n#CHANNEL 1\n#A o4\n   t600 c\n",
       "song.drx:4:7: error: tempo must be between 1 and 512 [-520]\n"
       "     t600 c\n"
       "        ^\n"},
      // The reader has already moved on to the header here; the report still shows the loop.
      {"#TITLE <x>\r\n#CHANNEL 1\r\n#A /: c d\r\n",
       "song.drx:3:9: error: loop opened with '/:' is never closed with ':/' in this channel [-772]\n"
       "  #A /: c d\n"
       "          ^\n"
       "song.drx:3:4: note: the loop opened here\n"
       "  #A /: c d\n"
       "     ^\n"},
      {"#TITLE <x>\n#CHANNEL 1\n#A /:3 c /: d :/\n  e\n",
       "song.drx:4:3: error: loop opened with '/:' is never closed with ':/' in this channel [-772]\n"
       "    e\n"
       "    ^\n"
       "song.drx:3:4: note: the loop opened here\n"
       "  #A /:3 c /: d :/\n"
       "     ^\n"},
      {"#TITLE <x>\n#CHANNEL 1\n#A\tc }\n",
       "song.drx:3:6: error: '}' without a '{' comment to close [-2]\n"
       "  #A\tc }\n"
       "    \t  ^\n"},
      {"#CHANNEL 1\n#A c\n",
       "song.drx: error: the song needs a \"#CHANNEL n\" and a non-empty \"#TITLE <...>\" [-6]\n"},
      {"#TITLE <x>\n#CHANNEL 1\n#A c\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Report(c.text), c.report) << c.text;
}

TEST(Diagnostic, EveryStatusHasItsOwnMessage) {
  const int32_t codes[] = {
      kOutOfMemory, kCloseBraceOutsideComment, kCommentNotClosed, kBadChannelLetter,
      kHeaderSyntax, kNoChannelsOrTitle, kChannelLetterMismatch, kTitleSyntax, kChannelCountValue,
      kPragmaWord, kListSyntax, kWaveLength, kOctaveWord, kVolumeWord, kOctaveValue, kGateValue,
      kLengthValue, kVolumeValue, kReleaseSweepValue, kDetuneValue, kWaveParamValue,
      kVoiceTypeValue, kTempoValue, kLoopCountValue, kLoopBreakOutside, kLoopEndOutside, kLfoValue,
      kEnvelopeValue, kSidesValue, kModulationValue, kOutputValue, kModeValue, kVolumeStepRange,
      kOctaveStepRange, kVolumeUpDownValue, kLengthNotWhole, kLengthTooLong, kNotACommand,
      kLoopTooDeep, kLoopNotClosed};
  std::set<std::string> seen;
  for (int32_t code : codes) {
    std::string message = CompileStatusMessage(code);
    EXPECT_NE(message, CompileStatusMessage(-999)) << code;
    EXPECT_TRUE(seen.insert(message).second) << "shared message for " << code;
  }
}

}  // namespace
}  // namespace npdrx
