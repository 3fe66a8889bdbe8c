#include "soundlib/midi/song_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unordered_map>

#include "soundlib/engine/song_timeline.h"
#include "soundlib/midi/counted.h"
#include "soundlib/midi/drx_lengths.h"
#include "soundlib/midi/gm_voices.h"

namespace npdrx::midi {
namespace {

constexpr int kQuarterTicks = kWholeTicks / 4;
constexpr uint8_t kVolumeController = 7, kExpressionController = 11, kLoopController = 111;
constexpr int kLowestNote = 11, kHighestNote = 108;  // o1 c- to o8 b+

// ---- Reading the file's notes ----

struct Note {
  int64_t on = 0, off = 0;  // file ticks, then DRX ticks once placed
  double rawOn = 0;         // DRX ticks before the grid
  int pitch = 0;
  int level = 0;  // fine volume 0-255
};

struct Part {
  int track = 0;    // from 0
  int channel = 0;  // MIDI channel from 0
  std::string name;
  int program = -1;
  int64_t loopTick = -1;  // its own loop controller
  int64_t endTick = 0;    // its track's end
  std::vector<Note> notes;
  int voice = 0;
  int need = 0, budget = 0;
  std::vector<int> outputs;  // DRX channels
  bool Percussion() const { return channel == kPercussionChannel; }
};

struct Tempo {
  int64_t tick;
  uint32_t micros;
};

struct Song {
  std::vector<Part> parts;
  std::vector<Tempo> tempo;
  int64_t loopTick = -1, loopEndTick = -1;
  int barTicks = kWholeTicks;  // DRX ticks of a bar, from the first time signature
  std::string title;
  int64_t unmatchedOffs = 0, unendedNotes = 0;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ReadNotes(const File& file, Song& song, std::string* error) {
  int64_t total = 0;
  for (size_t t = 0; t < file.tracks.size(); ++t) {
    const Track& track = file.tracks[t];
    std::string trackName;
    // Per channel: its part, its volume and expression, and the notes sounding per pitch
    // (first on, first off).
    int partOf[16];
    std::fill(std::begin(partOf), std::end(partOf), -1);
    int volume[16], expression[16];
    std::fill(std::begin(volume), std::end(volume), 127);
    std::fill(std::begin(expression), std::end(expression), 127);
    struct Sounding {  // notes struck and not yet ended, oldest at `head`
      std::vector<size_t> notes;
      size_t head = 0;
    };
    std::vector<Sounding> sounding(16 * 128);
    auto part = [&](int ch) -> Part& {
      if (partOf[ch] < 0) {
        partOf[ch] = static_cast<int>(song.parts.size());
        Part p;
        p.track = static_cast<int>(t);
        p.channel = ch;
        p.name = trackName;
        p.endTick = track.endTick;
        song.parts.push_back(p);
      }
      return song.parts[partOf[ch]];
    };
    for (const Event& e : track.events) {
      if (e.status == kMetaEvent) {
        const std::string& text = file.Text(e);
        if (e.data1 == kMetaTrackName && trackName.empty()) {
          trackName = text;
          for (int ch = 0; ch < 16; ++ch)
            if (partOf[ch] >= 0 && song.parts[partOf[ch]].name.empty()) song.parts[partOf[ch]].name = text;
          if (song.title.empty() && (file.format == 0 || t == 0 || file.tracks.size() == 1)) song.title = text;
        } else if (e.data1 == kMetaTempo && text.size() == 3) {
          const uint32_t us = uint32_t{static_cast<uint8_t>(text[0])} << 16 |
                              uint32_t{static_cast<uint8_t>(text[1])} << 8 | static_cast<uint8_t>(text[2]);
          if (us > 0) song.tempo.push_back({e.tick, us});
        } else if (e.data1 == kMetaMarker || e.data1 == kMetaText) {
          const std::string word = Lower(text);
          if ((word == "loopstart" || word == "loop") && song.loopTick < 0) song.loopTick = e.tick;
          if (word == "loopend" && song.loopEndTick < 0) song.loopEndTick = e.tick;
        } else if (e.data1 == kMetaTimeSignature && text.size() >= 2 && song.barTicks == kWholeTicks && e.tick == 0) {
          const int num = static_cast<uint8_t>(text[0]), den = 1 << std::min<int>(static_cast<uint8_t>(text[1]), 7);
          if (num > 0 && num * kWholeTicks % den == 0) song.barTicks = num * kWholeTicks / den;
        }
        continue;
      }
      const int ch = e.Channel();
      Part& p = part(ch);
      const uint8_t kind = e.Kind();
      if (kind == 0xC0) {
        if (p.program < 0 || p.notes.empty()) p.program = e.data1;
      } else if (kind == 0xB0) {
        if (e.data1 == kVolumeController) volume[ch] = e.data2;
        if (e.data1 == kExpressionController) expression[ch] = e.data2;
        if (e.data1 == kLoopController) {
          if (p.loopTick < 0) p.loopTick = e.tick;
          if (song.loopTick < 0) song.loopTick = e.tick;
        }
      } else if (kind == 0x90 && e.data2 > 0) {
        if (++total > kMaxImportNotes) {
          *error = "the file holds more than " + std::to_string(kMaxImportNotes) +
                   " notes, more than a DRX song's text can hold";
          return false;
        }
        Note n;
        n.on = e.tick;
        n.off = -1;
        n.pitch = e.data1;
        n.level = static_cast<int>(std::lround(255.0 * e.data2 * volume[ch] * expression[ch] / (127.0 * 127 * 127)));
        sounding[ch * 128 + e.data1].notes.push_back(p.notes.size());
        p.notes.push_back(n);
      } else if (kind == 0x80 || kind == 0x90) {
        Sounding& s = sounding[ch * 128 + e.data1];
        if (s.head == s.notes.size()) {
          ++song.unmatchedOffs;
          continue;
        }
        p.notes[s.notes[s.head++]].off = e.tick;
      }
    }
    for (int ch = 0; ch < 16; ++ch) {
      if (partOf[ch] < 0) continue;
      for (Note& n : song.parts[partOf[ch]].notes)
        if (n.off < 0) {
          n.off = track.endTick;
          ++song.unendedNotes;
        }
    }
  }
  std::stable_sort(song.tempo.begin(), song.tempo.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
  return true;
}

// ---- The grid ----

struct Grid {
  int straight = 1;  // DRX ticks
  int triplet = 0;   // 0: none
  int Group() const { return triplet ? std::lcm(straight, triplet) : straight; }
};

// Nearest multiple of `step`.
double Snap(double t, int step) { return std::round(t / step) * step; }

struct GridReport {
  int64_t moved = 0;
  double most = 0;  // DRX ticks
  int64_t merged = 0;
};

// Places a part's notes on the grid. Each group of the grid (a stretch that holds a whole
// number of straight and of triplet steps) takes the triplet steps when its onsets lie
// nearer to them.
void PlaceNotes(Part& p, const Grid& g, double scale, GridReport& report) {
  for (Note& n : p.notes) n.rawOn = n.on * scale;
  std::stable_sort(p.notes.begin(), p.notes.end(), [](const Note& a, const Note& b) { return a.on < b.on; });
  const int group = g.Group();
  std::unordered_map<int64_t, bool> tripletGroup;
  if (g.triplet) {
    std::unordered_map<int64_t, std::pair<double, double>> errors;  // straight, triplet
    for (const Note& n : p.notes) {
      const int64_t k = static_cast<int64_t>(std::floor(n.rawOn / group));
      auto& e = errors[k];
      e.first += std::abs(Snap(n.rawOn, g.straight) - n.rawOn);
      e.second += std::abs(Snap(n.rawOn, g.triplet) - n.rawOn);
    }
    for (const auto& [k, e] : errors) tripletGroup[k] = e.second + 1e-9 < e.first;
  }
  auto stepAt = [&](double t) {
    if (!g.triplet) return g.straight;
    const auto it = tripletGroup.find(static_cast<int64_t>(std::floor(t / group)));
    return it != tripletGroup.end() && it->second ? g.triplet : g.straight;
  };
  for (Note& n : p.notes) {
    const double rawOff = n.off * scale;
    const int onStep = stepAt(n.rawOn);
    n.on = static_cast<int64_t>(Snap(n.rawOn, onStep));
    n.off = static_cast<int64_t>(Snap(rawOff, stepAt(rawOff)));
    if (n.off <= n.on) n.off = n.on + onStep;
    const double moved = std::abs(n.on - n.rawOn);
    if (moved > 1e-9) ++report.moved;
    report.most = std::max(report.most, moved);
  }
  // Sorted by start, the highest pitch first: the top voice of a chord takes the first
  // channel. A note struck again ends the one before it.
  std::stable_sort(p.notes.begin(), p.notes.end(),
                   [](const Note& a, const Note& b) { return a.on != b.on ? a.on < b.on : a.pitch > b.pitch; });
  std::unordered_map<int, size_t> last;
  std::vector<Note> kept;
  kept.reserve(p.notes.size());
  for (const Note& n : p.notes) {
    auto it = last.find(n.pitch);
    if (it != last.end()) {
      Note& before = kept[it->second];
      if (before.off > n.on) before.off = n.on;
    }
    last[n.pitch] = kept.size();
    kept.push_back(n);
  }
  p.notes.clear();
  for (const Note& n : kept) {
    if (n.off > n.on)
      p.notes.push_back(n);
    else
      ++report.merged;
  }
}

// ---- Channels ----

struct Item {
  int64_t start = 0, length = 0;  // a note's length as written: under a gate, with what it leaves off
  int pitch = -1;                 // -1: rest
  int level = 0;
  int gate = 16;                  // the `q` a note is written under
};

struct Line {  // one DRX channel's notes in time order, not overlapping
  std::vector<Note> notes;
};

// Spreads the part's notes over at most `budget` lines; what does not fit is counted per
// bar in `drops` (bar index -> notes). Returns the lines used.
std::vector<Line> SplitPart(Part& p, int budget, int barTicks, int grid, std::map<int64_t, int64_t>* drops) {
  std::vector<Line> lines;
  for (const Note& n : p.notes) {
    int chosen = -1;
    for (size_t i = 0; i < lines.size() && chosen < 0; ++i)
      if (lines[i].notes.back().off <= n.on) chosen = static_cast<int>(i);
    if (chosen < 0 && static_cast<int>(lines.size()) < budget) {
      lines.emplace_back();
      chosen = static_cast<int>(lines.size()) - 1;
    }
    // Legato: a note held a little into the next is ended where the next begins.
    for (size_t i = 0; i < lines.size() && chosen < 0; ++i) {
      Note& before = lines[i].notes.back();
      if (before.on < n.on && before.off - n.on <= grid) {
        before.off = n.on;
        chosen = static_cast<int>(i);
      }
    }
    if (chosen < 0) {
      if (drops) ++(*drops)[n.on / barTicks];
      continue;
    }
    lines[chosen].notes.push_back(n);
  }
  return lines;
}

int NearestTempo(uint32_t micros, int* period) {
  // DRX plays `t` n with a tick of 27562 / n (whole) 1/22050 s; the tempo whose tick comes
  // nearest the file's, and of those the nearest in quarter notes a minute.
  const double want = micros * 22050.0 / (48.0 * 1e6);
  const double bpm = 60e6 / micros;
  int best = 1;
  for (int t = 1; t <= 512; ++t) {
    const double e = std::abs(27562 / t - want), b = std::abs(27562 / best - want);
    if (e < b - 1e-9 || (std::abs(e - b) <= 1e-9 && std::abs(t - bpm) < std::abs(best - bpm))) best = t;
  }
  *period = 27562 / best;
  return best;
}

std::string NoteName(int pitch) {
  static const char* const kNames[12] = {"c", "c+", "d", "e-", "e", "f", "f+", "g", "g+", "a", "b-", "b"};
  return kNames[pitch % 12];
}

// The octave a note is written in: o1 c- and o8 b+ stand for the notes just outside.
int OctaveOf(int pitch) { return pitch == kLowestNote ? 1 : pitch == kHighestNote ? 8 : pitch / 12; }
std::string LetterOf(int pitch) { return pitch == kLowestNote ? "c-" : pitch == kHighestNote ? "b+" : NoteName(pitch); }

std::string Clean(const std::string& s) {  // for a comment: printable ASCII, no braces
  std::string out;
  for (unsigned char c : s)
    if (c >= 0x20 && c < 0x7F && c != '{' && c != '}') out += static_cast<char>(c);
  return out;
}

// The `v` step at or below the level (never louder: the volumes' scaling keeps the mix in
// range); fine steps only for soft notes, where one `v` step is a quarter of the level or
// more.
int WrittenLevel(int level) { return level >= 64 || level % 16 == 0 ? std::min(level / 16, 15) * 16 : level; }

std::string VolumeText(int level) {
  const int written = WrittenLevel(level);
  return written % 16 == 0 ? "v" + std::to_string(written / 16) : "@v" + std::to_string(written);
}

struct Marks {  // what else stands at a place in a channel's text
  bool loop = false;
  int tempo = 0;  // `t` value, 0: none
};

// A note that sounds `on` ticks, under gate `q`, is written with a length T of which the
// compiler keeps T x q / 16, the rest of T taken from the `gap` of rest after it. The T
// that writes note and rest shortest, or -1 when none fits; `cost` is that text's length.
int64_t GatedLength(int64_t on, int64_t gap, int q, LengthWriter& lengths, int64_t* cost) {
  if (on > kMaxNoteTicks) {
    // Longer than one length can say: tied pieces that sound whole, so only under q16 (a
    // gate would shorten each piece), which every note can therefore always take.
    if (q != 16) return -1;
    *cost = gap > 0 ? 2 + lengths.Cost(static_cast<int>(std::min<int64_t>(gap, kMaxNoteTicks))) : 0;
    for (int64_t left = on; left > 0; left -= kMaxNoteTicks)
      *cost += 1 + lengths.Cost(static_cast<int>(std::min<int64_t>(left, kMaxNoteTicks)));
    return on;
  }
  int64_t best = -1;
  // The lengths whose gated part is exactly `on`: at most 16 / q of them.
  const int64_t first = std::max(on, (on * 16 + q - 1) / q), last = std::min({((on + 1) * 16 - 1) / q, on + gap, int64_t{kMaxNoteTicks}});
  for (int64_t t = first; t <= last; ++t) {
    const int64_t left = gap - (t - on);
    const int64_t c = lengths.Cost(static_cast<int>(t)) +
                      (left > 0 ? 2 + lengths.Cost(static_cast<int>(std::min<int64_t>(left, kMaxNoteTicks))) : 0);
    if (best < 0 || c < *cost) {
      best = t;
      *cost = c;
    }
  }
  return best;
}

// The items as written: each note under the gate `q` that makes the channel's text
// shortest, a change of gate costing its own text, with the rests after notes shortened by
// what the gate leaves off. A rest with a mark at its start is not taken from.
std::vector<Item> Gated(const std::vector<Item>& items, const std::map<int64_t, Marks>& marks) {
  LengthWriter lengths(4);
  constexpr int64_t kNever = INT64_MAX / 4;
  auto switchCost = [](int q) { return q < 10 ? 3 : 4; };
  std::vector<size_t> notes;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].pitch >= 0) notes.push_back(i);
  auto gapAfter = [&](size_t i) {
    const bool rest = i + 1 < items.size() && items[i + 1].pitch < 0 && !marks.count(items[i + 1].start);
    return rest ? items[i + 1].length : 0;
  };
  // cost[q]: the notes so far written, the last under gate q; from[k][q]: the gate before.
  std::vector<int64_t> cost(17, kNever);
  cost[16] = 0;  // a channel starts at q16
  std::vector<std::array<uint8_t, 17>> from(notes.size());
  for (size_t k = 0; k < notes.size(); ++k) {
    const Item& it = items[notes[k]];
    const int64_t gap = gapAfter(notes[k]);
    int cheapest = 16;
    for (int q = 1; q <= 16; ++q)
      if (cost[q] < cost[cheapest]) cheapest = q;
    std::vector<int64_t> next(17, kNever);
    for (int q = 1; q <= 16; ++q) {
      int64_t own = 0;
      if (GatedLength(it.length, gap, q, lengths, &own) < 0) continue;
      const bool stay = cost[q] <= cost[cheapest] + switchCost(q);
      next[q] = (stay ? cost[q] : cost[cheapest] + switchCost(q)) + own;
      from[k][q] = static_cast<uint8_t>(stay ? q : cheapest);
    }
    cost.swap(next);
  }
  std::vector<int> gateOf(notes.size(), 16);
  if (!notes.empty()) {
    int q = 16;
    for (int g = 1; g <= 16; ++g)
      if (cost[g] < cost[q]) q = g;
    for (size_t k = notes.size(); k-- > 0;) {
      gateOf[k] = q;
      q = from[k][q];
    }
  }
  std::vector<Item> out;
  out.reserve(items.size());
  for (size_t i = 0, k = 0; i < items.size(); ++i) {
    Item it = items[i];
    if (it.pitch < 0) {
      out.push_back(it);
      continue;
    }
    const int q = gateOf[k++];
    const int64_t on = it.length, gap = gapAfter(i);
    int64_t unused = 0;
    it.length = GatedLength(on, gap, q, lengths, &unused);
    it.gate = q;
    out.push_back(it);
    if (gap > 0) {
      Item rest = items[++i];
      rest.start += it.length - on;
      rest.length -= it.length - on;
      if (rest.length > 0) out.push_back(rest);
    }
  }
  return out;
}

// One channel's text: `head` (its comment), `settings` (voice), then a line per bar.
std::string ChannelText(const std::vector<Item>& played, const std::map<int64_t, Marks>& marks, int barTicks,
                        std::string head, std::string settings) {
  const std::vector<Item> items = Gated(played, marks);
  if (!settings.empty()) head += "   " + settings.substr(0, settings.size() - 1) + "\n";
  // Bars of items, and per bar the `l` that writes it shortest; `l` changes where that
  // saves more text than the change costs.
  std::vector<std::pair<size_t, size_t>> bars;  // item ranges
  for (size_t i = 0; i < items.size();) {
    const int64_t bar = items[i].start / barTicks;
    size_t j = i;
    while (j < items.size() && items[j].start / barTicks == bar) ++j;
    bars.push_back({i, j});
    i = j;
  }
  const std::vector<int>& ls = DefaultLengths();
  std::vector<LengthWriter> writers;
  for (int l : ls) writers.emplace_back(l);
  const size_t L = ls.size();
  auto itemCost = [&](const Item& it, size_t k) {
    int cost = 0;
    for (int64_t left = it.length; left > 0; left -= kMaxNoteTicks)
      cost += 1 + writers[k].Cost(static_cast<int>(std::min<int64_t>(left, kMaxNoteTicks)));
    return cost;
  };
  // cost[b][k]: bars 0..b written, bar b under length ls[k].
  const size_t B = bars.size();
  std::vector<std::vector<int64_t>> cost(B, std::vector<int64_t>(L));
  std::vector<std::vector<int>> from(B, std::vector<int>(L, -1));
  auto switchCost = [&](size_t k) { return static_cast<int64_t>(2 + std::to_string(ls[k]).size()); };
  for (size_t b = 0; b < B; ++b) {
    for (size_t k = 0; k < L; ++k) {
      int64_t own = 0;
      for (size_t i = bars[b].first; i < bars[b].second; ++i) own += itemCost(items[i], k);
      if (b == 0) {
        cost[b][k] = own + (ls[k] == 4 ? 0 : switchCost(k));
        continue;
      }
      int64_t best = -1;
      for (size_t j = 0; j < L; ++j) {
        const int64_t c = cost[b - 1][j] + (j == k ? 0 : switchCost(k));
        if (best < 0 || c < best) {
          best = c;
          from[b][k] = static_cast<int>(j);
        }
      }
      cost[b][k] = own + best;
    }
  }
  std::vector<size_t> choice(B);
  if (B > 0) {
    size_t k = 0;
    for (size_t j = 1; j < L; ++j)
      if (cost[B - 1][j] < cost[B - 1][k]) k = j;
    for (size_t b = B; b-- > 0;) {
      choice[b] = k;
      if (b > 0) k = static_cast<size_t>(from[b][k]);
    }
  }

  std::string out = head;
  int octave = 4, level = -1, gate = 16;
  size_t length = std::find(ls.begin(), ls.end(), 4) - ls.begin();
  auto mark = [&](int64_t tick, std::string& line) {
    const auto it = marks.find(tick);
    if (it == marks.end()) return;
    if (it->second.loop) line += "$ ";
    if (it->second.tempo) line += "t" + std::to_string(it->second.tempo) + " ";
  };
  for (size_t b = 0; b < B; ++b) {
    std::string line;
    if (choice[b] != length) {
      length = choice[b];
      line += "l" + std::to_string(ls[length]) + " ";
    }
    for (size_t i = bars[b].first; i < bars[b].second; ++i) {
      const Item& it = items[i];
      mark(it.start, line);
      for (int64_t left = it.length; left > 0;) {
        const int piece = static_cast<int>(std::min<int64_t>(left, kMaxNoteTicks));
        if (it.pitch < 0) {
          line += "r" + writers[length].Text(piece) + " ";
        } else {
          if (WrittenLevel(it.level) != level) {
            level = WrittenLevel(it.level);
            line += VolumeText(level) + " ";
          }
          const int o = OctaveOf(it.pitch);
          if (o == octave + 1)
            line += "<";
          else if (o == octave - 1)
            line += ">";
          else if (o != octave)
            line += "o" + std::to_string(o) + " ";
          octave = o;
          if (it.gate != gate) {
            gate = it.gate;
            line += "q" + std::to_string(gate) + " ";
          }
          line += LetterOf(it.pitch) + writers[length].Text(piece) + " ";
        }
        left -= piece;
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += "   " + line + "\n";
  }
  // A channel without notes or rests still carries what stands at its start (the tempo).
  if (items.empty() && marks.count(0)) {
    std::string line;
    mark(0, line);
    if (!line.empty()) out += "   " + line + "\n";
  }
  return out;
}

std::string Fraction(double drxTicks, int division) {
  char b[96];
  std::snprintf(b, sizeof b, "%.0f of the file's ticks (%.2g of a quarter note)", drxTicks * division / kQuarterTicks,
                drxTicks / kQuarterTicks);
  return b;
}

// Title text as `#TITLE <...>` takes it: one line; '>', '\', the braces of a comment and
// "#END" escaped (they would end the title or the file even there); and a space before
// the '>' when the last character is a two-byte one that would take it along.
// Control characters go first, so that "#END" is looked for in what is written.
std::string TitleText(const std::string& title) {
  std::string s, out;
  for (const char ch : title)
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) s += ch;
  bool pairs = false;  // the byte before takes the next one
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!pairs && (c == '>' || c == '\\' || c == '{' || c == '}' || (c == '#' && s.compare(i, 4, "#END") == 0)))
      out += '\\';
    out += static_cast<char>(c);
    pairs = !pairs && c >= 0x80;
  }
  if (pairs) out += ' ';
  return out;
}

}  // namespace

bool ParseGrid(const std::string& text, int* grid) {
  std::string s = text;
  if (s.rfind("1/", 0) == 0) s = s.substr(2);
  if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(s);
  if (n <= 0 || n > kWholeTicks || kWholeTicks % n) return false;
  *grid = n;
  return true;
}

bool ImportSong(const File& file, const ImportOptions& options, ImportResult* result, std::string* error) {
  *result = ImportResult{};
  std::vector<std::string>& report = result->report;
  Song song;
  if (!ReadNotes(file, song, error)) return false;
  // A track and channel with neither notes nor a program (a conductor track's stray
  // controller) makes no channel; one with a program keeps its place, silent, so that
  // channel letters follow the tracks of a file written by drx export.
  song.parts.erase(std::remove_if(song.parts.begin(), song.parts.end(),
                                  [](const Part& p) { return p.notes.empty() && p.program < 0; }),
                   song.parts.end());
  const double scale = double{kQuarterTicks} / file.division;
  // A song runs at most as far as its length can be found: further is no song, only a
  // text of rests megabytes long.
  // The song's end is that of its longest track, a conductor track's too.
  int64_t songEnd = 0;
  for (const Track& t : file.tracks) songEnd = std::max(songEnd, t.endTick);
  int64_t last = song.loopTick >= 0 ? songEnd : 0;
  for (const Part& p : song.parts)
    for (const Note& n : p.notes) last = std::max(last, n.off);
  if (last * scale > kTimelineMaxTicks) {
    *error = "the notes run on past " + std::to_string(kTimelineMaxTicks / kWholeTicks) +
             " whole notes, longer than a song can be";
    return false;
  }

  // The grid: the file's own times when every note already lies on a DRX tick and no grid
  // was asked for; else the grid asked for (sixteenths) with its triplets.
  bool exact = options.grid == 0;
  for (const Part& p : song.parts)
    for (const Note& n : p.notes)
      if (n.on * kQuarterTicks % file.division || n.off * kQuarterTicks % file.division) exact = false;
  Grid grid;
  std::string gridText = "the file's own ticks (every note lies on a DRX tick)";
  if (!exact) {
    const int n = options.grid ? options.grid : 16;
    grid.straight = kWholeTicks / n;
    if (n % 3 != 0 && (kWholeTicks * 2) % (n * 3) == 0 && kWholeTicks * 2 / (n * 3) >= 1)
      grid.triplet = kWholeTicks * 2 / (n * 3);
    gridText = "1/" + std::to_string(n) + (grid.triplet ? " (1/" + std::to_string(n * 3 / 2) + " where triplets fit)" : "");
  }
  GridReport moves;
  int64_t transposed = 0;
  for (Part& p : song.parts) {
    for (Note& n : p.notes) {
      if (p.Percussion()) {
        n.pitch = PitchForDrum(n.pitch).note;
        continue;
      }
      const int before = n.pitch;
      while (n.pitch < kLowestNote) n.pitch += 12;
      while (n.pitch > kHighestNote) n.pitch -= 12;
      if (n.pitch != before) ++transposed;
    }
    PlaceNotes(p, grid, scale, moves);
    const auto all = options.voices.find(0), own = options.voices.find(p.track + 1);
    p.voice = own != options.voices.end() ? own->second
              : all != options.voices.end() ? all->second
              : p.Percussion() ? 2
              : VoiceForProgram(p.program < 0 ? 0 : p.program);
  }
  auto toDrx = [&](int64_t tick) { return static_cast<int64_t>(std::llround(tick * scale)); };
  const int64_t loopEnd = song.loopEndTick >= 0 ? toDrx(song.loopEndTick) : -1;
  if (loopEnd >= 0) {
    for (Part& p : song.parts) {
      std::vector<Note> kept;
      for (Note& n : p.notes)
        if (n.on < loopEnd) {
          n.off = std::min(n.off, loopEnd);
          kept.push_back(n);
        }
      p.notes.swap(kept);
    }
  }

  // Channels: each part as many as its largest chord needs, within the 26.
  for (Part& p : song.parts) p.need = static_cast<int>(SplitPart(p, kMaxDrxChannels, song.barTicks, grid.straight, nullptr).size());
  int left = kMaxDrxChannels;
  for (Part& p : song.parts) {  // one each first, in file order
    p.budget = left > 0 ? 1 : 0;
    left -= p.budget;
  }
  for (bool more = true; more && left > 0;) {
    more = false;
    for (Part& p : song.parts)
      if (left > 0 && p.budget > 0 && p.budget < p.need) {
        ++p.budget;
        --left;
        more = true;
      }
  }
  std::map<int64_t, int64_t> drops;
  struct Output {
    int part;
    Line line;
  };
  std::vector<Output> outputs;
  for (size_t i = 0; i < song.parts.size(); ++i) {
    Part& p = song.parts[i];
    std::vector<Line> lines = SplitPart(p, p.budget, song.barTicks, grid.straight, &drops);
    if (p.budget > 0 && lines.empty()) lines.emplace_back();  // a part without notes keeps its channel
    for (Line& l : lines) {
      p.outputs.push_back(static_cast<int>(outputs.size()));
      outputs.push_back({static_cast<int>(i), std::move(l)});
    }
  }

  // Volumes: the channels' loudest moments together must stay below the point where the
  // mix wraps around (a square at v15 reaches 3840, a sine or noise 7680).
  {
    std::vector<std::pair<int64_t, int64_t>> changes;  // tick, peak change
    for (const Output& o : outputs) {
      const int voice = song.parts[o.part].voice;
      const int64_t perLevel = voice == 2 || voice == 3 ? 32 : 16;
      for (const Note& n : o.line.notes) {
        changes.push_back({n.on, perLevel * n.level});
        changes.push_back({n.off, -perLevel * n.level});
      }
    }
    std::sort(changes.begin(), changes.end());
    int64_t now = 0, peak = 0;
    for (const auto& c : changes) {
      now += c.second;
      peak = std::max(peak, now);
    }
    if (peak > 32767) {
      const double k = 32767.0 / peak;
      for (Output& o : outputs)
        for (Note& n : o.line.notes) n.level = static_cast<int>(n.level * k);
      char b[160];
      std::snprintf(b, sizeof b, "volumes scaled to %.0f%% so that the channels together stay within the mix's range",
                    k * 100);
      report.push_back(b);
    }
  }

  // Items of each channel: its notes and the rests between them, to its end.
  const bool loops = song.loopTick >= 0;
  // Where a song that ends stops, on the grid as notes are. A track's end beyond any song's
  // length is not kept: the song then ends with its notes.
  bool endTooFar = false;
  auto closingEnd = [&](int64_t tick) -> int64_t {
    if (tick * scale > kTimelineMaxTicks) {
      endTooFar = true;
      return 0;
    }
    const int64_t t = toDrx(tick);
    return exact ? t : (t + grid.straight / 2) / grid.straight * grid.straight;
  };
  std::vector<std::vector<Item>> items(outputs.size());
  for (size_t c = 0; c < outputs.size(); ++c) {
    const Part& p = song.parts[outputs[c].part];
    int64_t at = 0;
    for (const Note& n : outputs[c].line.notes) {
      if (n.on > at) items[c].push_back({at, n.on - at, -1, 0});
      items[c].push_back({n.on, n.off - n.on, n.pitch, n.level});
      at = n.off;
      ++result->notes;
    }
    // A looping song's channel runs to its track's end (or the loop's end), where it goes
    // back to its loop point. A track with a loop controller of its own loops to its own
    // end; the others to the end of the longest track, the end of the song. In a song that
    // ends, each channel rests to its track's end, so that the song keeps the file's length
    // (its closing silence included).
    const int64_t end = loopEnd >= 0 ? loopEnd
                        : loops      ? toDrx(p.loopTick >= 0 ? p.endTick : songEnd)
                                     : closingEnd(p.endTick);
    if (end > at) items[c].push_back({at, end - at, -1, 0});
  }
  // A song that ends lasts as long as its longest track, a conductor track too: the channel
  // that runs longest rests on to there.
  if (!loops && loopEnd < 0 && !items.empty()) {
    auto endOf = [&](size_t c) { return items[c].empty() ? 0 : items[c].back().start + items[c].back().length; };
    size_t longest = 0;
    for (size_t c = 1; c < items.size(); ++c)
      if (endOf(c) > endOf(longest)) longest = c;
    const int64_t from = endOf(longest), end = closingEnd(songEnd);
    if (end > from) items[longest].push_back({from, end - from, -1, 0});
  }
  // A mark goes where an item starts; a rest across its tick is split there. `exact`: only
  // where it can stand on its tick; else also at the end of the note across it.
  auto placeAt = [&](size_t c, int64_t tick, bool exact) -> int64_t {
    std::vector<Item>& v = items[c];
    for (size_t i = 0; i < v.size(); ++i) {
      Item& it = v[i];
      if (it.start == tick) return tick;
      if (it.start < tick && tick < it.start + it.length) {
        if (it.pitch < 0) {
          const Item second{tick, it.start + it.length - tick, -1, 0};
          it.length = tick - it.start;
          v.insert(v.begin() + static_cast<std::ptrdiff_t>(i) + 1, second);
          return tick;
        }
        return exact ? -1 : it.start + it.length;
      }
    }
    return -1;
  };
  std::vector<std::map<int64_t, Marks>> marks(outputs.size());
  int loopMoved = 0;
  if (loops) {
    for (size_t c = 0; c < outputs.size(); ++c) {
      const Part& p = song.parts[outputs[c].part];
      const int64_t want = toDrx(p.loopTick >= 0 ? p.loopTick : song.loopTick);
      const int64_t at = placeAt(c, want, false);
      if (at < 0) continue;  // nothing left to loop over: the channel ends
      if (at != want) ++loopMoved;
      marks[c][at].loop = true;
    }
  }
  // Tempo: the first tempo event's from the start, later changes on the tick where some
  // channel has a note or rest begin (or the nearest one after it).
  int period = 0;
  const int firstTempo = song.tempo.empty() ? NearestTempo(500000, &period) : NearestTempo(song.tempo[0].micros, &period);
  int tempoChanges = 0, tempoMoved = 0, tempoLost = 0;
  if (!outputs.empty()) marks[0][0].tempo = firstTempo;
  int current = period;
  std::vector<std::pair<int64_t, int>> placed;  // tick, t of the changes after the first
  for (size_t i = 1; i < song.tempo.size(); ++i) {
    int p = 0;
    const int t = NearestTempo(song.tempo[i].micros, &p);
    const int64_t want = toDrx(song.tempo[i].tick);
    if (p == current || (loopEnd >= 0 && want >= loopEnd)) continue;
    int64_t best = -1;
    size_t where = 0;
    for (size_t c = 0; c < outputs.size() && best != want; ++c) {
      const int64_t at = placeAt(c, want, true);
      if (at == want) {
        best = at;
        where = c;
      }
    }
    for (size_t c = 0; c < outputs.size() && best != want; ++c) {
      const int64_t at = placeAt(c, want, false);
      if (at >= 0 && (best < 0 || at < best)) {
        best = at;
        where = c;
      }
    }
    if (best < 0) {
      ++tempoLost;
      continue;
    }
    if (best != want) ++tempoMoved;
    marks[where][best].tempo = t;
    placed.push_back({best, t});
    current = p;
    ++tempoChanges;
  }
  // A loop that changes the tempo starts each pass again at the tempo of its start.
  if (loops && !placed.empty() && placed.back().first > toDrx(song.loopTick)) {
    const int64_t loopAt = toDrx(song.loopTick);
    int atStart = firstTempo;
    for (const auto& [tick, t] : placed)
      if (tick <= loopAt) atStart = t;
    for (size_t c = 0; c < outputs.size(); ++c) {
      const auto it = marks[c].find(loopAt);
      if (it == marks[c].end() || !it->second.loop) continue;
      if (!it->second.tempo) it->second.tempo = atStart;
      break;
    }
  }

  // The text.
  std::string title = song.title.empty() ? options.fallbackTitle : song.title;
  if (TitleText(title).empty()) title = "untitled";
  std::string text = "#TITLE <" + TitleText(title) + ">\n";
  const int channels = std::max<int>(1, static_cast<int>(outputs.size()));
  text += "#CHANNEL " + std::to_string(channels) + "\n";
  static const char* const kVoiceNames[] = {"square", "pulse", "noise", "sine", "wave"};
  for (size_t c = 0; c < outputs.size(); ++c) {
    const Part& p = song.parts[outputs[c].part];
    std::string head = "\n#";
    head += static_cast<char>('A' + c);
    head += " { track " + std::to_string(p.track + 1);
    if (!Clean(p.name).empty()) head += " \"" + Clean(p.name) + "\"";
    head += ", channel " + std::to_string(p.channel + 1);
    if (p.outputs.size() > 1)
      head += ", part " + std::to_string(std::find(p.outputs.begin(), p.outputs.end(), c) - p.outputs.begin() + 1) +
              " of " + std::to_string(p.outputs.size());
    if (outputs[c].line.notes.empty()) head += ", no notes";
    head += " }\n";
    std::string settings;
    if (p.voice != 0) settings += "%" + std::to_string(p.voice) + " ";
    text += ChannelText(items[c], marks[c], song.barTicks, head, settings);
  }
  if (outputs.empty()) text += "\n#A { no notes }\n";

  // The report.
  report.insert(report.begin(), "MIDI type " + std::to_string(file.format) + ", " + std::to_string(file.division) +
                                    " ticks a quarter, " + Counted(static_cast<int64_t>(file.tracks.size()), "track", "tracks"));
  for (const Part& p : song.parts) {
    std::string line = "track " + std::to_string(p.track + 1);
    if (!Clean(p.name).empty()) line += " \"" + Clean(p.name) + "\"";
    line += " channel " + std::to_string(p.channel + 1) + ": " + Counted(static_cast<int64_t>(p.notes.size()), "note", "notes") + ", ";
    if (p.Percussion())
      line += "percussion";
    else
      line += p.program < 0 ? "no program (piano)" : "program " + std::to_string(p.program + 1) + " (" + ProgramFamily(p.program) + ")";
    line += " -> %" + std::to_string(p.voice) + (p.voice >= 0 && p.voice < 5 ? std::string(" ") + kVoiceNames[p.voice] : "");
    if (p.outputs.empty()) {
      line += ": no channel left, dropped";
    } else {
      line += ": channel" + std::string(p.outputs.size() > 1 ? "s " : " ");
      for (size_t i = 0; i < p.outputs.size(); ++i) line += (i ? "," : "") + std::string(1, static_cast<char>('A' + p.outputs[i]));
      if (p.need > p.budget) line += " (its chords need " + std::to_string(p.need) + ")";
    }
    report.push_back(line);
  }
  report.push_back("grid: " + gridText + "; " + Counted(moves.moved, "note", "notes") + " moved" +
                   (moves.moved ? ", at most " + Fraction(moves.most, file.division) : ""));
  if (moves.merged) report.push_back(Counted(moves.merged, "note", "notes") + " dropped: " + (moves.merged == 1 ? "it" : "they") + " fell on a note of the same pitch (by the grid, or drums of one family)");
  if (transposed) report.push_back(Counted(transposed, "note", "notes") + " moved by octaves into o1 c- to o8 b+");
  if (song.unmatchedOffs) report.push_back(Counted(song.unmatchedOffs, "note-off", "note-offs") + " without a note sounding: ignored");
  if (endTooFar) report.push_back("the file's end lies past any song's length: the song ends with its notes");
  if (song.unendedNotes) report.push_back(Counted(song.unendedNotes, "note", "notes") + " without a note-off end with " + (song.unendedNotes == 1 ? "its" : "their") + " track");
  if (!drops.empty()) {
    int64_t all = 0;
    for (const auto& [bar, n] : drops) all += n;
    report.push_back(Counted(all, "note", "notes") + " dropped: more notes at once than " + std::to_string(kMaxDrxChannels) +
                     " channels can play");
    int shown = 0;
    for (const auto& [bar, n] : drops) {
      if (++shown > 20) {
        report.push_back("  ... and in " + std::to_string(drops.size() - 20) + " more bars");
        break;
      }
      report.push_back("  bar " + std::to_string(bar + 1) + ": " + std::to_string(n) + " dropped");
    }
  }
  report.push_back("tempo: t" + std::to_string(firstTempo) +
                   (tempoChanges ? ", " + Counted(tempoChanges, "change", "changes") : std::string()) +
                   (tempoMoved ? " (" + std::to_string(tempoMoved) + " moved to the next note in any channel)" : std::string()) +
                   (tempoLost ? ", " + std::to_string(tempoLost) + " after the last note left out" : std::string()));
  if (loops)
    report.push_back("loop point $ at tick " + std::to_string(toDrx(song.loopTick)) +
                     (loopMoved ? " (" + Counted(loopMoved, "channel takes", "channels take") + " it after the note across it)" : ""));
  result->channels = channels;
  result->text = std::move(text);
  return true;
}

}  // namespace npdrx::midi
