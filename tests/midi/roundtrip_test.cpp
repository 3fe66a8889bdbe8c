// Export, import, export again: the second export plays the same notes (pitch, start,
// length, channel) as the first, and the imported song lasts as long as the original
// (its closing rest too), for the game's songs and for generated ones that use every
// timing construct of the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/channel_stepper.h"
#include "soundlib/engine/song_player.h"
#include "soundlib/engine/song_timeline.h"
#include "soundlib/midi/smf.h"
#include "soundlib/midi/song_export.h"
#include "soundlib/midi/song_import.h"
#include "tests/engine/random_song.h"

namespace npdrx::test {
namespace {

struct PlayedNote {
  size_t track;
  int64_t start, end;
  int pitch;
  // Track and start come first so that sorted notes run in playing order within a track. Key must
  // stay above the operators, since its auto return type has to be deduced before they use it.
  auto Key() const { return std::tie(track, start, pitch, end); }
  bool operator<(const PlayedNote& o) const { return Key() < o.Key(); }
  bool operator==(const PlayedNote& o) const { return Key() == o.Key(); }
};

std::ostream& operator<<(std::ostream& os, const PlayedNote& n) {
  return os << "track " << n.track << " pitch " << n.pitch << " " << n.start << "-" << n.end;
}

// Pairs note-ons with note-offs track by track. `on` holds the start tick of each sounding pitch,
// -1 when silent, and takes no account of the MIDI channel, so it relies on one channel per track.
// A note-on at 0 and a note-off at 48 for pitch 60 in track 1 give {1, 0, 48, 60}; a note that is
// not ended is left out.
std::vector<PlayedNote> NotesOf(const midi::File& f, int64_t before) {
  std::vector<PlayedNote> out;
  for (size_t t = 0; t < f.tracks.size(); ++t) {
    std::vector<int64_t> on(128, -1);
    for (const midi::Event& e : f.tracks[t].events) {
      if (e.Kind() == 0x90 && e.data2 > 0) on[e.data1] = e.tick;
      if ((e.Kind() == 0x80 || (e.Kind() == 0x90 && e.data2 == 0)) && on[e.data1] >= 0) {
        // The limit applies to the start only: a note that begins before it keeps its full length,
        // and one that begins exactly on it is dropped.
        if (on[e.data1] < before) out.push_back({t, on[e.data1], e.tick, e.data1});
        on[e.data1] = -1;
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<uint8_t> Compile(const std::string& text, std::string* problem) {
  SourceCompiler c(text.data(), static_cast<int32_t>(text.size()));
  // A reported warning counts as failure too. Failure is an empty image with *problem filled;
  // success leaves *problem alone, so callers hand in an empty string.
  if (c.CompileStatus() != 0 || ReportedWarnings(c, ReportOptions{}) != 0) {
    *problem = FormatCompileReport("song.drx", text.data(), text.size(), c);
    return {};
  }
  std::vector<uint8_t> image(static_cast<size_t>(c.OutputSize()));
  c.CopyOutput(image.data());
  return image;
}

// How a song ends or loops, in frames: what a listener hears of its length.
struct Length {
  SongEnding ending = SongEnding::kUndetermined;
  int64_t length = 0, intro = 0, loop = 0;
  auto Key() const { return std::tie(ending, length, intro, loop); }
  bool operator==(const Length& o) const { return Key() == o.Key(); }
};

std::ostream& operator<<(std::ostream& os, const Length& l) {
  return os << "ending " << static_cast<int>(l.ending) << ", " << l.length << " frames (intro " << l.intro
            << ", loop " << l.loop << ")";
}

// Measures the song through the engine's timeline instead of MIDI ticks, so silence after the last
// note shows up, which a list of notes would miss. envelopes is declared before player, so the
// address handed over stays valid for the player's whole life.
Length LengthOf(const std::vector<uint8_t>& image) {
  EnvelopeSlots envelopes;
  const SongPlayer player(image.data(), image.size(), SilentStreamOpener(), &envelopes);
  const SongTimeline t = AnalyseSong(player);
  return {t.ending, t.lengthFrames, t.introFrames, t.loopFrames};
}

// Export, write, read, import, compile, export: the notes of both exports over the span
// of the first, the lengths of the song and of the imported one, and the imported text.
struct RoundTrip {
  std::vector<PlayedNote> first, second;
  Length original, imported;
  size_t firstTracks = 0, secondTracks = 0;
  std::string text;
  // To be read first: when a step fails, the function returns early and the fields above may still
  // hold their defaults.
  std::string problem;
};

RoundTrip ExportImportExport(const std::vector<uint8_t>& image) {
  RoundTrip r;
  midi::File f1, f2;
  midi::ExportReport e1, e2;
  if (!midi::ExportSong(image, 1, &f1, &e1, &r.problem)) return r;
  const std::vector<uint8_t> bytes = midi::WriteFile(f1);
  midi::File read;
  midi::ReadError fault;
  if (!midi::ReadFile(bytes.data(), bytes.size(), &read, &fault)) {
    r.problem = "the exported file does not read back: " + fault.message;
    return r;
  }
  midi::ImportResult imported;
  if (!midi::ImportSong(read, {}, &imported, &r.problem)) return r;
  r.text = imported.text;
  const std::vector<uint8_t> again = Compile(imported.text, &r.problem);
  if (again.empty() || !midi::ExportSong(again, 1, &f2, &e2, &r.problem)) return r;
  // Both lists are cut at the end of the first export, so what the second plays beyond it is not
  // compared. For a looping song that is the end of the loop: a loopTick of 96 and loopTicks of
  // 192 keep the notes that start before 288.
  const int64_t span = e1.loops ? e1.loopTick + e1.loopTicks : e1.endTick;
  r.original = LengthOf(image);
  r.imported = LengthOf(again);
  r.first = NotesOf(f1, span);
  r.second = NotesOf(f2, span);
  r.firstTracks = f1.tracks.size();
  r.secondTracks = f2.tracks.size();
  return r;
}

std::string ReadAsset(const std::string& name) {
  std::ifstream in(std::string(NPDRX_SOURCE_DIR) + "/game/assets/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MidiRoundTrip, TheGameSongsKeepEveryNote) {
  for (const char* name : {"zentimullo.drx", "zmend.drx"}) {
    std::string problem;
    const std::vector<uint8_t> image = Compile(ReadAsset(name), &problem);
    ASSERT_FALSE(image.empty()) << name << problem;
    const RoundTrip r = ExportImportExport(image);
    ASSERT_TRUE(r.problem.empty()) << name << ": " << r.problem;
    // Two empty lists would compare equal; this floor rules that out.
    EXPECT_GT(r.first.size(), 500u) << name;
    EXPECT_EQ(r.firstTracks, r.secondTracks) << name;
    EXPECT_EQ(r.first, r.second) << name << "\n" << r.text;
    EXPECT_EQ(r.original, r.imported) << name;
  }
}

// Songs of up to six channels with every timing construct: lengths with dots, ties and
// triplets, gates, rests, octave steps, loops with breaks, loop points at different places
// per channel, tempo changes in any channel, voices and volumes (silent notes included).
class SongWriter {
 public:
  explicit SongWriter(uint64_t seed) : dice_(seed) {}

  std::string Song() {
    const int channels = dice_.In(1, 6);
    std::ostringstream s;
    s << "#TITLE <generated>\n#CHANNEL " << channels << "\n";
    for (int c = 0; c < channels; ++c) {
      s << "#" << static_cast<char>('A' + c) << " ";
      if (c == 0) s << "t" << dice_.In(40, 240) << " ";
      s << "%" << dice_.In(0, 3) << " v" << dice_.In(1, 15) << " o" << (octave_ = dice_.In(3, 6)) << " ";
      if (dice_.Chance(50)) s << "l" << dice_.Of({4, 8, 16, 12}) << " ";
      if (dice_.Chance(30)) s << "q" << dice_.Of({14, 12, 8, 4}) << " ";
      const bool loopPoint = dice_.Chance(60);
      // loopAt is at most items - 1, so a $ has at least one item after it, and it stands between
      // top-level items, never inside a repeat.
      const int items = dice_.In(4, 40), loopAt = dice_.In(0, items - 1);
      for (int i = 0; i < items; ++i) {
        if (loopPoint && i == loopAt) s << "$ ";
        s << Item(0);
      }
      s << "\n";
    }
    return s.str();
  }

 private:
  std::string Length() {
    return dice_.Of<const char*>({"", "", "4", "8", "16", "2", "1", "4.", "8.", "2^8", "12", "24", "6", "16.", "32",
                                  "64", "3", "4^16", "96", "8..", "48"});
  }
  std::string Note() {
    std::string out;
    // octave_ follows the steps as written, < up and > down, and stays within 2 to 7: at 7 a step
    // of +1 would reach 8, so the note is written without it.
    const int step = dice_.In(-1, 1);
    if (octave_ + step >= 2 && octave_ + step <= 7 && step != 0) {
      octave_ += step;
      out += step > 0 ? "<" : ">";
    }
    out += dice_.Of<const char*>({"c", "d", "e", "f", "g", "a", "b", "c+", "f+", "b-", "e-"});
    return out + Length() + " ";
  }
  std::string Item(int depth) {
    switch (dice_.In(0, 19)) {
      case 0: case 1: case 2: return "r" + Length() + " ";
      case 3: return "v" + std::to_string(dice_.Of({0, 3, 8, 12, 15})) + " ";
      case 4: return "q" + std::to_string(dice_.Of({16, 15, 10, 6})) + " ";
      case 5: return dice_.Chance(30) ? "t" + std::to_string(dice_.In(50, 220)) + " " : Note();
      case 6: {
        // Repeats nest at most two deep, which also bounds the recursion: an item at depth 2 that
        // draws a repeat becomes a note.
        if (depth >= 2) return Note();
        std::string body = "/:" + std::to_string(dice_.In(2, 3)) + " ";
        // With n = 3 and breakAt = 2 the body is two items, the break, then one item. breakAt is
        // never 0, so a break has an item before it; a breakAt equal to n is not reached by the
        // loop and writes no break.
        const int n = dice_.In(1, 5), breakAt = dice_.Chance(40) ? dice_.In(1, n) : -1;
        for (int i = 0; i < n; ++i) {
          if (i == breakAt) body += "/ ";
          body += Item(depth + 1);
        }
        return body + ":/ ";
      }
      case 7: return "@v" + std::to_string(dice_.In(20, 250)) + " ";
      default: return Note();
    }
  }

  SongDice dice_;
  int octave_ = 4;
};

TEST(MidiRoundTrip, GeneratedSongsKeepEveryNote) {
  int songs = 0, withNotes = 0, ending = 0;
  // songs goes up on every pass, so the seeds run from 1 to 200, and a failure names the seed that
  // led to its song.
  for (uint64_t seed = 1; songs < 200; ++seed) {
    const std::string text = SongWriter(seed).Song();
    std::string problem;
    const std::vector<uint8_t> image = Compile(text, &problem);
    ASSERT_FALSE(image.empty()) << "seed " << seed << ": the generator wrote a song that does not compile:\n"
                                << text << problem;
    ++songs;
    const RoundTrip r = ExportImportExport(image);
    ASSERT_TRUE(r.problem.empty()) << "seed " << seed << ": " << r.problem << "\n" << text;
    withNotes += !r.first.empty();
    EXPECT_EQ(r.firstTracks, r.secondTracks) << "seed " << seed;
    ASSERT_EQ(r.first, r.second) << "seed " << seed << "\n" << text << "\nimported:\n" << r.text;
    if (r.original.ending == SongEnding::kEnds) {
      ++ending;
      EXPECT_EQ(r.original, r.imported) << "seed " << seed << "\n" << text << "\nimported:\n" << r.text;
    }
  }
  // Both floors guard against a run that proves little. With a 60 percent chance of a loop point
  // per channel and one to six channels, about 11 percent of songs end, some 22 of 200, so 15
  // leaves some room.
  EXPECT_GT(withNotes, 190);
  EXPECT_GT(ending, 15);  // a song ends only when none of its channels has a loop point
}

}  // namespace
}  // namespace npdrx::test
