// Every ```drx example of the language reference compiles. An example that contains
// "#CHANNEL" is a whole song; any other is channel text, compiled as channel A.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "tests/compiler/compile_helpers.h"

namespace npdrx::test {
namespace {

// Collects the text between a line that is exactly "```drx" and the next line that is exactly
// "```", then compiles each piece and expects status 0. An indented fence, or one with trailing
// characters, is not recognised, and fences in other languages are passed over.
std::vector<std::string> DrxExamples(const std::string& markdown) {
  std::vector<std::string> examples;
  std::istringstream lines(markdown);
  std::string line, current;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (!inside && line == "```drx") {
      inside = true;
      current.clear();
    } else if (inside && line == "```") {
      inside = false;
      examples.push_back(current);
    } else if (inside) {
      // getline drops the line end, so it is put back to keep the example's lines apart.
      current += line + "\n";
    }
  }
  EXPECT_FALSE(inside) << "an example is not closed";
  return examples;
}

TEST(LanguageReference, EveryExampleCompiles) {
  std::ifstream file(std::string(NPDRX_SOURCE_DIR) + "/docs/drx-language.md");
  ASSERT_TRUE(file) << "docs/drx-language.md not found";
  std::stringstream markdown;
  markdown << file.rdbuf();
  std::vector<std::string> examples = DrxExamples(markdown.str());
  // Without this floor, a changed fence style would yield no examples and the loop would pass
  // without compiling anything.
  ASSERT_GE(examples.size(), 10u) << "the reference lost its examples";
  for (const std::string& example : examples) {
    std::string song = example.find("#CHANNEL") != std::string::npos ? example : OneChannelSong(example);
    SourceCompiler compiler(song.data(), static_cast<int32_t>(song.size()));
    EXPECT_EQ(compiler.CompileStatus(), 0)
        << FormatCompileError("example", song.data(), song.size(), compiler);
  }
}

}  // namespace
}  // namespace npdrx::test
