// The ```drx examples of a Markdown text, each with the checks written above it as
// "<!-- check: pitch 440 at 0.2; decays 0 1 -->" (several lines may stand there).
#pragma once

#include <string>
#include <vector>

namespace npdrx::test {

struct ReferenceExample {
  int line = 0;                     // of the opening fence, for failure messages
  std::string text;                 // the example as written
  std::vector<std::string> checks;  // one claim each, in the order written
};

struct ReferenceExamples {
  std::vector<ReferenceExample> examples;
  std::string problem;  // "" or what is wrong with the Markdown itself
};

ReferenceExamples ExtractExamples(const std::string& markdown);

// The song an example stands for: itself when it has a header, else its text as
// channel A of a one-channel song.
std::string SongOfExample(const std::string& text);

}  // namespace npdrx::test
