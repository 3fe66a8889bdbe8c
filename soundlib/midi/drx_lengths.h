// Durations in DRX ticks (192 to the whole note) as the shortest length text the language
// reads: a length number, dots, and ties with '^' (`4.`, `2^16`), or nothing (but its dots)
// for the default length `l`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace npdrx::midi {

inline constexpr int kWholeTicks = 192;
inline constexpr int kMaxNoteTicks = 65534;

class LengthWriter {
 public:
  // `defaultLength`: the channel's `l` (1 to 192, dividing 192).
  explicit LengthWriter(int defaultLength);
  // The text after a note letter or `r` for `ticks` (1 to kMaxNoteTicks).
  std::string Text(int ticks);
  int Cost(int ticks) { return static_cast<int>(Text(ticks).size()); }

 private:
  struct Best {
    int cost = -1;
    int atom = -1;  // index into atoms_
  };
  struct Atom {
    int ticks;
    std::string text;  // "4", "4."
    bool isDefault;    // of the default length: alone it is written as its dots only
  };
  const Best& Solve(int ticks);

  std::vector<Atom> atoms_;
  std::vector<Best> memo_;
};

// The default lengths `l` may take: the lengths that divide the whole note.
const std::vector<int>& DefaultLengths();

}  // namespace npdrx::midi
