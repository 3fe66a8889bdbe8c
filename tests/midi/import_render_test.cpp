// MIDI files made by other programs (abc2midi on its own examples, mido) imported, then
// rendered by drx render one channel a file on the sine voice: every note of the MIDI file
// is found in the sound, at its pitch, starting within one grid step of its time. The
// notes are measured from the samples (zero crossings of the sine), never read from the
// DRX text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/drx/drx_process.h"

namespace drx::testing {
namespace {

constexpr double kRate = 44100;
constexpr int kFirstTickFrames = 184;  // the first sequencer tick comes this late
constexpr int kGridTicks = 12;         // 1/16, import's default grid

struct Expected {
  double beat;
  int pitch;
};
struct TempoChange {
  double beat;
  int period;  // of the t import chooses
};

// The period of the `t` whose tick lies nearest the file's tempo (t n: 27562 / n whole
// 1/22050 s a tick), as the language reference and drx import --help say.
int PlayedPeriod(double micros) {
  const double want = micros * 22050.0 / 48e6;
  int best = 27562;
  for (int t = 1; t <= 512; ++t)
    if (std::abs(27562 / t - want) < std::abs(best - want)) best = 27562 / t;
  return best;
}

struct Piece {
  std::vector<Expected> notes;
  std::vector<TempoChange> tempo;
  // The frame where the song's tick at `beat` falls, and the frames one grid step lasts there.
  double Frame(double beat, double* step) const {
    double frames = kFirstTickFrames, at = 0;
    int period = tempo.empty() || tempo[0].beat > 0 ? PlayedPeriod(500000) : tempo[0].period;
    for (const TempoChange& t : tempo) {
      if (t.beat > beat) break;
      frames += (t.beat - at) * 48 * 2 * period;
      at = t.beat;
      period = t.period;
    }
    *step = kGridTicks * 2.0 * period;
    return frames + (beat - at) * 48 * 2 * period;
  }
};

Piece ReadPiece(const fs::path& path) {
  Piece p;
  std::istringstream in(ReadText(path));
  std::string kind;
  double beat = 0;
  long value = 0;
  while (in >> kind >> beat >> value) {
    if (kind == "tempo")
      p.tempo.push_back({beat, PlayedPeriod(static_cast<double>(value))});
    else
      p.notes.push_back({beat, static_cast<int>(value)});
  }
  return p;
}

std::vector<int32_t> ReadWavMono(const fs::path& path) {
  const std::string b = ReadText(path);
  size_t at = 12;
  while (at + 8 <= b.size() && b.compare(at, 4, "data") != 0) {
    const uint32_t n = static_cast<uint8_t>(b[at + 4]) | static_cast<uint8_t>(b[at + 5]) << 8 |
                       static_cast<uint8_t>(b[at + 6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 7])) << 24;
    at += 8 + n;
  }
  std::vector<int32_t> out;
  for (size_t i = at + 8; i + 4 <= b.size(); i += 4) {
    const int16_t l = static_cast<int16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
    const int16_t r = static_cast<int16_t>(static_cast<uint8_t>(b[i + 2]) | static_cast<uint8_t>(b[i + 3]) << 8);
    out.push_back(l + r);
  }
  return out;
}

// A stretch of one steady sine: where it starts, until where, at what frequency.
struct Tone {
  double onset, end, hz;
  bool used = false;
};

// Tones of a single-voice render, from its rising zero crossings: a run of crossings the
// same distance apart is one note. A note starts at phase 0 (its crossing is its onset)
// after silence or where the previous one broke off mid-cycle.
std::vector<Tone> Tones(const std::vector<int32_t>& x) {
  std::vector<double> rising;
  std::vector<size_t> soundFrom;  // first sample after at least 32 silent ones
  size_t silent = 32;
  for (size_t n = 1; n < x.size(); ++n) {
    if (x[n - 1] < 0 && x[n] >= 0) rising.push_back(n - 1 + static_cast<double>(-x[n - 1]) / (x[n] - x[n - 1]));
    if (x[n] == 0) {
      ++silent;
    } else {
      if (silent >= 32) soundFrom.push_back(n);
      silent = 0;
    }
  }
  std::vector<Tone> tones;
  size_t first = 0;
  auto close = [&](size_t last) {  // crossings first..last
    if (last < first + 2) return;
    const double period = (rising[last] - rising[first]) / static_cast<double>(last - first);
    double onset = rising[first];
    // Out of silence the sine starts at phase 0 right at its first sample.
    const auto s = std::upper_bound(soundFrom.begin(), soundFrom.end(), static_cast<size_t>(rising[first]));
    if (s != soundFrom.begin() && rising[first] - static_cast<double>(*(s - 1)) <= 1.5 * period)
      onset = static_cast<double>(*(s - 1));
    else if (first > 0)
      onset = std::max(rising[first - 1], rising[first] - period);
    tones.push_back({onset, rising[last] + period, kRate / period});
  };
  for (size_t k = 1; k < rising.size(); ++k) {
    if (k < first + 2) continue;  // one period is no measure yet
    const double ref = (rising[k - 1] - rising[first]) / static_cast<double>(k - 1 - first);
    const double d = rising[k] - rising[k - 1];
    if (std::abs(d - ref) <= std::max(0.03 * ref, 1.5)) continue;
    close(k - 1);
    first = k;
  }
  if (!rising.empty()) close(rising.size() - 1);
  return tones;
}

double Semitones(double hz, int pitch) { return 12 * std::log2(hz / (440 * std::pow(2.0, (pitch - 69) / 12.0))); }

bool Have(const std::string& command) { return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0; }

TEST(MidiImportRendered, NotesOfOtherProgramsStartOnTimeAtTheirPitch) {
  ASSERT_TRUE(Have("abc2midi") && std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") == 0)
      << "abc2midi and python3-mido are needed: bash scripts/deps.sh test";
  ScratchDir dir;
  const std::string script = std::string(NPDRX_SOURCE_DIR) + "/tests/midi/other_programs.py";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + dir.path().string() + " >/dev/null").c_str()), 0);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().extension() == ".mid") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u);

  std::string table = "file                              notes  on time  held on  worst ms  grid ms\n";
  for (const fs::path& mid : files) {
    const std::string name = mid.stem();
    const fs::path drx = dir / (name + ".drx"), wav = dir / (name + ".wav");
    std::string err;
    ASSERT_EQ(RunDrx(dir.path(), {"import", mid.string(), "--voice", "all=3", "-o", drx.string()}, nullptr, &err), 0)
        << name << "\n" << err;
    EXPECT_EQ(err.find("warning"), std::string::npos) << name << "\n" << err;
    ASSERT_EQ(RunDrx(dir.path(), {"render", drx.string(), "--split", "-o", wav.string()}, nullptr, &err), 0)
        << name << "\n" << err;
    std::vector<Tone> tones;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string f = e.path().filename();
      if (f.rfind(name + "-", 0) == 0 && e.path().extension() == ".wav") {
        for (const Tone& t : Tones(ReadWavMono(e.path()))) tones.push_back(t);
        fs::remove(e.path());
      }
    }
    Piece piece = ReadPiece(dir / (name + ".notes"));
    std::sort(piece.notes.begin(), piece.notes.end(), [](const Expected& a, const Expected& b) { return a.beat < b.beat; });
    int onTime = 0, heldOn = 0;
    double worst = 0, gridMs = 0;
    for (size_t i = 0; i < piece.notes.size(); ++i) {
      const Expected& n = piece.notes[i];
      double step = 0;
      const double at = piece.Frame(n.beat, &step);
      gridMs = std::max(gridMs, step / kRate * 1000);
      Tone* best = nullptr;
      for (Tone& t : tones)
        if (!t.used && std::abs(Semitones(t.hz, n.pitch)) < 0.5 && std::abs(t.onset - at) <= step &&
            (!best || std::abs(t.onset - at) < std::abs(best->onset - at)))
          best = &t;
      if (best) {
        best->used = true;
        ++onTime;
        worst = std::max(worst, std::abs(best->onset - at) / kRate * 1000);
        continue;
      }
      // A note struck again at once on the same pitch leaves no mark on a steady sine when
      // it restarts near phase 0: it must be heard sounding on, at its pitch, from the one
      // before it.
      bool held = false;
      for (const Tone& t : tones)
        if (std::abs(Semitones(t.hz, n.pitch)) < 0.5 && t.onset < at && t.end > at + step / 4) held = true;
      bool repeat = false;
      for (size_t j = i; j-- > 0 && piece.notes[j].beat > n.beat - 4;)
        if (piece.notes[j].pitch == n.pitch) repeat = true;
      if (held && repeat) {
        ++heldOn;
        continue;
      }
      ADD_FAILURE() << name << ": the note at beat " << n.beat << " (pitch " << n.pitch << ", expected at "
                    << at / kRate << " s) is not in the render";
    }
    char line[160];
    std::snprintf(line, sizeof line, "%-32s %6zu %8d %8d %9.1f %8.1f\n", name.c_str(), piece.notes.size(), onTime,
                  heldOn, worst, gridMs);
    table += line;
    EXPECT_GT(onTime, static_cast<int>(piece.notes.size() * 9 / 10)) << name;
  }
  std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace drx::testing
