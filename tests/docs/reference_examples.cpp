/*
 * Collects the examples of a Markdown text in one pass over its lines, which carries two pieces of
 * state: whether a fence is open, and which claims still wait for one. An opening fence takes over
 * the waiting claims, and the closing fence stores the example. A mistake in the Markdown does not
 * stop the pass but is kept in problem, where a later one replaces an earlier one.
 */
#include "tests/docs/reference_examples.h"

#include <sstream>

#include "tests/compiler/compile_helpers.h"

namespace npdrx::test {
namespace {

constexpr char kCheckOpen[] = "<!-- check:";
constexpr char kCheckClose[] = "-->";

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// "a; b" of a check line, or false when the line is no check line.
bool ReadCheckLine(const std::string& line, std::vector<std::string>& checks, std::string& problem) {
  if (line.rfind(kCheckOpen, 0) != 0) return false;
  const size_t close = line.rfind(kCheckClose);
  if (close == std::string::npos || close + 3 != line.size()) {
    problem = "a check line must end in -->: " + line;
    return true;
  }
  // sizeof counts the terminating zero, so one less gives the opener's 11 characters. The opener
  // contains no "-->", so close is at least 11 and the length cannot go below 0.
  std::istringstream claims(line.substr(sizeof kCheckOpen - 1, close - (sizeof kCheckOpen - 1)));
  std::string claim;
  while (std::getline(claims, claim, ';'))
    if (!Trim(claim).empty()) checks.push_back(Trim(claim));
  return true;
}

}  // namespace

ReferenceExamples ExtractExamples(const std::string& markdown) {
  ReferenceExamples out;
  std::istringstream lines(markdown);
  std::string line;
  std::vector<std::string> pending;  // checks waiting for the next fence
  ReferenceExample current;
  bool inside = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    // getline leaves the \r of a CRLF text in place, and with it no fence would match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inside) {
      if (line == "```") {
        inside = false;
        out.examples.push_back(current);
      } else {
        current.text += line + "\n";
      }
    } else if (line == "```drx") {
      inside = true;
      current = ReferenceExample{number, "", pending};
      pending.clear();
    } else if (!ReadCheckLine(line, pending, out.problem) && !pending.empty()) {
      // A blank line lands here too: nothing may stand between the checks and their fence.
      out.problem = "line " + std::to_string(number) + ": a check line must stand right above a ```drx example";
      pending.clear();
    }
  }
  if (inside) out.problem = "the example at line " + std::to_string(current.line) + " is not closed";
  if (!pending.empty()) out.problem = "check lines at the end stand above no example";
  return out;
}

std::string SongOfExample(const std::string& text) {
  if (text.find("#CHANNEL") != std::string::npos) return text;
  return OneChannelSong(text);
}

}  // namespace npdrx::test
