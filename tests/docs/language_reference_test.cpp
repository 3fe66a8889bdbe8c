// The language reference's examples do what their comments say: each ```drx example
// compiles (or fails with the message its check line names), and the claims written
// above it hold for what the engine renders of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "tests/compiler/compile_helpers.h"
#include "tests/docs/reference_examples.h"
#include "tests/docs/sound_checks.h"

namespace npdrx::test {
namespace {

constexpr char kErrorClaim[] = "error ";

std::string ReadReference() {
  std::ifstream file(std::string(NPDRX_SOURCE_DIR) + "/docs/drx-language.md");
  std::stringstream markdown;
  markdown << file.rdbuf();
  return markdown.str();
}

Rendered RenderText(const std::string& song, double seconds) {
  Compiled c = CompileText(song);
  EXPECT_EQ(c.status, 0) << song;
  return RenderImage(c.image, seconds);
}

// An example whose check is "error <message>" must fail with that message.
void ExpectError(const ReferenceExample& e, const std::string& song, const std::string& message) {
  SourceCompiler compiler(song.data(), static_cast<int32_t>(song.size()));
  ASSERT_NE(compiler.CompileStatus(), 0) << "the example at line " << e.line << " compiles";
  const std::string report = FormatCompileError("example", song.data(), song.size(), compiler);
  EXPECT_NE(report.find(message), std::string::npos) << "the example at line " << e.line << " reports\n" << report;
}

void ExpectAsClaimed(const ReferenceExample& e) {
  const std::string song = SongOfExample(e.text);
  if (e.checks.size() == 1 && e.checks[0].rfind(kErrorClaim, 0) == 0)
    return ExpectError(e, song, e.checks[0].substr(sizeof kErrorClaim - 1));
  SourceCompiler compiler(song.data(), static_cast<int32_t>(song.size()));
  ASSERT_EQ(compiler.CompileStatus(), 0) << "the example at line " << e.line << ":\n"
                                         << FormatCompileError("example", song.data(), song.size(), compiler);
  // Nor a trap the compiler warns about (a channel left at volume 0, ...).
  EXPECT_EQ(FormatCompileReport("example", song.data(), song.size(), compiler), "")
      << "the example at line " << e.line << " warns";
  // No example teaches a mix that wraps around: the channels' sum stays within 16 bits.
  Compiled compiled = CompileText(song);
  EXPECT_EQ(WrappedFrames(compiled.image, std::max(SecondsNeeded(e.checks), 2.0)), 0)
      << "the mix of the example at line " << e.line << " wraps around";
  if (e.checks.empty()) return;
  const Rendered sound = RenderText(song, SecondsNeeded(e.checks));
  for (const std::string& claim : e.checks)
    EXPECT_EQ(CheckClaim(claim, sound), "") << "the example at line " << e.line << " claims \"" << claim << "\"";
}

TEST(LanguageReference, EveryExampleDoesWhatItsCommentSays) {
  const std::string markdown = ReadReference();
  ASSERT_FALSE(markdown.empty()) << "docs/drx-language.md not found";
  const ReferenceExamples found = ExtractExamples(markdown);
  EXPECT_EQ(found.problem, "");
  ASSERT_GE(found.examples.size(), 10u) << "the reference lost its examples";
  for (const ReferenceExample& e : found.examples) ExpectAsClaimed(e);
}

TEST(ReferenceExamples, ChecksBelongToTheExampleBelowThem) {
  const ReferenceExamples found = ExtractExamples(
      "text\n```drx\nc\n```\n<!-- check: pitch 440 at 0.2; ends 1 -->\n<!-- check: sounds 0 1 -->\n"
      "```drx\nv12 a\n```\n```sh\nnot drx\n```\n");
  ASSERT_EQ(found.problem, "");
  ASSERT_EQ(found.examples.size(), 2u);
  EXPECT_TRUE(found.examples[0].checks.empty());
  EXPECT_EQ(found.examples[1].line, 7);
  EXPECT_EQ(found.examples[1].text, "v12 a\n");
  EXPECT_EQ(found.examples[1].checks, (std::vector<std::string>{"pitch 440 at 0.2", "ends 1", "sounds 0 1"}));
}

TEST(ReferenceExamples, MisplacedChecksAndOpenExamplesAreReported) {
  for (const char* markdown : {"<!-- check: ends 1 -->\ntext\n```drx\nc\n```\n", "```drx\nc\n",
                               "<!-- check: ends 1\n```drx\nc\n```\n", "```drx\nc\n```\n<!-- check: ends 1 -->\n"})
    EXPECT_NE(ExtractExamples(markdown).problem, "") << markdown;
}

// The checks can fail: each claim below is false of its song.
TEST(SoundChecks, FalseClaimsFail) {
  struct Case {
    const char* song;
    const char* claim;
  } cases[] = {
      // An envelope of positive values adds to the note's volume: nothing decays.
      {"#TABLE 3,<15,13,11,9,7,5,3,1,0>\n#A v15 na3,4 c1", "decays 0 1"},
      {"#A v12 o4 a1", "pitch 440 at 0.2"},
      {"#A v12 s0,-5 o5 a4 r2", "below 300 at 1.5"},  // no release: the sweep is not heard
      {"#A mp 0,6,2,2 v12 o5 a1", "vibrato 440 6 at 0.3"},  // delay 0: no vibrato
      {"#A v12,3 o5 a1", "louder left at 0.2"},
      {"#A v12 o5 a1", "grows 0 1"},
      {"#A o5 a1", "sounds 0 1"},  // no volume
      {"#TABLE 5,<0,-16,-32>\n#A v8 na5,4 c4 r1", "silent 1.5 2.5"},
      {"#A v12 c4", "ends 1.5"},
      {"#A v12 c4", "wobbles 1"},
  };
  for (const Case& c : cases) {
    const std::string song = std::string("#TITLE <x>\n#CHANNEL 1\n") + c.song + "\n";
    EXPECT_NE(CheckClaim(c.claim, RenderText(song, 3)), "") << c.song << " / " << c.claim;
  }
}

}  // namespace
}  // namespace npdrx::test
