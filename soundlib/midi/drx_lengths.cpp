#include "soundlib/midi/drx_lengths.h"

#include <algorithm>

namespace npdrx::midi {

const std::vector<int>& DefaultLengths() {
  static const std::vector<int> lengths = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 192};
  return lengths;
}

LengthWriter::LengthWriter(int defaultLength) {
  for (int n : DefaultLengths()) {
    // A length and its dots, as long as each dot halves a whole number of ticks.
    int part = kWholeTicks / n, total = part;
    std::string dots;
    atoms_.push_back({total, std::to_string(n), n == defaultLength});
    while (part % 2 == 0) {
      part /= 2;
      total += part;
      dots += '.';
      atoms_.push_back({total, std::to_string(n) + dots, n == defaultLength});
    }
  }
  memo_.resize(4 * kWholeTicks + 1);
  // Longest first: a sum is written from its longest part down.
  std::stable_sort(atoms_.begin(), atoms_.end(), [](const Atom& a, const Atom& b) { return a.ticks > b.ticks; });
}

// The shortest sum of lengths joined by '^', each written with its number (a tie spelt out
// reads better than `c^8`); on a tie, the one with the longest first part. Sums past a few
// whole notes are whole notes tied on (see Text).
const LengthWriter::Best& LengthWriter::Solve(int ticks) {
  const Best& b = memo_[ticks];
  if (b.cost >= 0 || ticks == 0) return b;
  for (size_t i = 0; i < atoms_.size(); ++i) {
    const Atom& a = atoms_[i];
    if (a.ticks > ticks) continue;
    const int rest = ticks - a.ticks;
    int cost = static_cast<int>(a.text.size());
    if (rest > 0) {
      const Best& r = Solve(rest);
      if (r.cost < 0) continue;
      cost += 1 + r.cost;
    }
    if (memo_[ticks].cost < 0 || cost < memo_[ticks].cost) memo_[ticks] = {cost, static_cast<int>(i)};
  }
  return memo_[ticks];
}

std::string LengthWriter::Text(int ticks) {
  // The default length (with its dots) alone is written as nothing but the dots.
  for (const Atom& a : atoms_)
    if (a.isDefault && a.ticks == ticks) {
      const size_t dots = a.text.find('.');
      return dots == std::string::npos ? "" : a.text.substr(dots);
    }
  std::string out;
  const int kSolved = static_cast<int>(memo_.size()) - 1;
  // Long notes: whole notes tied on until what is left has a shortest form of its own.
  while (ticks > kSolved) {
    out += "1^";
    ticks -= kWholeTicks;
  }
  bool first = true;
  while (ticks > 0) {
    const Best& b = Solve(ticks);
    if (!first) out += '^';
    out += atoms_[b.atom].text;
    ticks -= atoms_[b.atom].ticks;
    first = false;
  }
  return out;
}

}  // namespace npdrx::midi
