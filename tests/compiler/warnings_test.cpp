// Warnings for texts that compile but most likely do not do what was meant, each at the
// place a song writer must look; and the proof that they change nothing compiled.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "soundlib/compiler/compile_warnings.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/compiler/warning_log.h"
#include "tests/compiler/compile_helpers.h"

namespace npdrx {
namespace {

using test::Bytes;

// 32 values for a "#WAV" list.
std::string Wave(int number) {
  std::string text = "#WAV " + std::to_string(number) + ",<";
  for (int k = 0; k < 32; ++k) text += k ? ",1" : "1";
  return text + ">\n";
}

struct Found {
  std::vector<CompileWarning> warnings;
  int32_t status;
  Bytes image;
};

// The fixtures are small songs that mostly set no volume; that warning is tested on its own
// (kept only where `keep_no_volume`).
Found Compile(const std::string& text, bool keep_no_volume = false) {
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  Found found{{}, compiler.CompileStatus(), {}};
  for (const CompileWarning& w : compiler.Warnings())
    if (keep_no_volume || w.kind != WarningKind::kNoVolume) found.warnings.push_back(w);
  found.image.resize(static_cast<size_t>(compiler.OutputSize()));
  if (!found.image.empty()) compiler.CopyOutput(found.image.data());
  return found;
}

struct WarningCase {
  std::string text;
  const char* name;  // nullptr: no warning
  int32_t line, column;
};

std::ostream& operator<<(std::ostream& os, const WarningCase& c) { return os << "text \"" << c.text << "\""; }

const std::string kOneChannel = "#TITLE <x>\n#CHANNEL 1\n";

TEST(Warnings, EachAtItsPlaceAndNoneForTheCorrectForm) {
  const std::string gameboy = "#TITLE <x>\n#CHANNEL 3\n#PRAGMA GAMEBOY\n";
  const std::string famicom = "#TITLE <x>\n#CHANNEL 3\n#PRAGMA FAMICOM\n";
  const WarningCase cases[] = {
      // A text repeat never closed is read once: the '[' is the place.
      {kOneChannel + "#A [3 c d e f\n", "unclosed-repeat", 3, 4},
      {kOneChannel + "#A o4 [3 c d\n e f\n#A g\n", "unclosed-repeat", 3, 7},
      {kOneChannel + "#A [ c\n", "unclosed-repeat", 3, 4},
      {kOneChannel + "#A [3 c d e f]\n", nullptr, 0, 0},
      {kOneChannel + "#A [3 c d\n e f]\n", nullptr, 0, 0},
      // A wave voice on a wave no "#WAV" defines: the '@' (or the '%' that chose wave 0).
      {kOneChannel + "#A %4 @7 c\n", "undefined-wave", 3, 7},
      {kOneChannel + "#A %4 c\n", "undefined-wave", 3, 4},
      {kOneChannel + "#A %132 @7 c\n", "undefined-wave", 3, 9},  // bit 7 is the pitch mode
      {kOneChannel + Wave(7) + "#A %4 @7 c\n", nullptr, 0, 0},
      {kOneChannel + "#A %4 @7 r\n", nullptr, 0, 0},      // no note plays on it
      {kOneChannel + "#A %4 @7 %1 c\n", nullptr, 0, 0},   // a pulse by the time it plays
      {kOneChannel + "#A %1 @7 c\n", nullptr, 0, 0},      // a duty, not a wave
      {kOneChannel + "#A c %4 @7\n", nullptr, 0, 0},
      // A loop's next pass, and the jump back to "$", play on the voice the end left.
      {kOneChannel + "#A /: c %4 @7 :/\n", "undefined-wave", 3, 12},
      {kOneChannel + "#A /: %1 c %4 @7 :/\n", nullptr, 0, 0},
      {kOneChannel + "#A /: c /: %4 @7 d :/ :/\n", "undefined-wave", 3, 15},
      {kOneChannel + "#A c $ d %4 @7\n", "undefined-wave", 3, 13},
      {kOneChannel + "#A c $ %1 d %4 @7\n", nullptr, 0, 0},
      {kOneChannel + "#A c %4 @7 $\n", nullptr, 0, 0},
      // GAMEBOY channel C is a wave voice on wave 0 from the start; FAMICOM brings its own.
      {gameboy + "#C o4 c\n", "undefined-wave", 4, 7},
      {gameboy + Wave(0) + "#C o4 c\n", nullptr, 0, 0},
      {gameboy + Wave(0) + "#C @3 c\n", "undefined-wave", 5, 4},
      {famicom + "#C c\n", nullptr, 0, 0},
      // An envelope on a table that does not exist or is empty; speed 0 turns it off.
      {kOneChannel + "#A na9,2 c\n", "undefined-table", 3, 4},
      {kOneChannel + "#TABLE 9,<>\n#A na9,2 c\n", "undefined-table", 4, 4},
      {kOneChannel + "#TABLE 9,<1,2>\n#A na9,2 c\n", nullptr, 0, 0},
      {kOneChannel + "#TABLE 9,<1,2>\n#TABLE 9,<>\n#A na9,2 c\n", "undefined-table", 5, 4},  // the last one counts
      {kOneChannel + "#A na9 c\n", nullptr, 0, 0},
      // "e--" is "e-" and a dropped '-': the second '-'.
      {kOneChannel + "#A e--\n", "double-accidental", 3, 6},
      {kOneChannel + "#A e+- c\n", "double-accidental", 3, 6},
      {kOneChannel + "#A e - - .\n", "double-accidental", 3, 8},
      {kOneChannel + "#A e- d\n", nullptr, 0, 0},
      {kOneChannel + "#A r--\n", nullptr, 0, 0},  // a rest ignores its sign anyway
      // "@1" on a sine voice sends it into modulation buffer 0: silent unless a later
      // channel is modulated from there.
      {kOneChannel + "#A %3 @1 c\n", "sine-routing", 3, 7},
      {kOneChannel + "#A %3 @5 c\n", "sine-routing", 3, 7},  // into no buffer at all
      {"#TITLE <x>\n#CHANNEL 2\n#A %3 @1 c\n#B %3 @16 c\n", nullptr, 0, 0},
      {"#TITLE <x>\n#CHANNEL 2\n#A %3 @1 c\n#B %3 @i4,0 c\n", nullptr, 0, 0},
      {"#TITLE <x>\n#CHANNEL 2\n#A %3 @2 c\n#B %3 @16 c\n", "sine-routing", 3, 7},  // B reads buffer 0, A writes 1
      {"#TITLE <x>\n#CHANNEL 2\n#A %3 @16 c\n#B %3 @1 c\n", "sine-routing", 4, 7},  // A comes before B
      {kOneChannel + "#A %3 @16 c\n", nullptr, 0, 0},
      {kOneChannel + "#A %3 @1 @o0 c\n", nullptr, 0, 0},
      {kOneChannel + "#A %3 @1\n", nullptr, 0, 0},
      // Under FAMICOM only wave 0 plays, and its triangle replaces an earlier "#WAV 0".
      {famicom + Wave(1) + "#C c\n", "famicom-wave", 4, 1},
      {"#TITLE <x>\n#CHANNEL 3\n" + Wave(0) + "#PRAGMA FAMICOM\n#C c\n", "famicom-wave", 3, 1},
      {famicom + Wave(0) + "#C c\n", nullptr, 0, 0},
      // The last pragma decides: no famicom-wave, but a word about the replaced pragma.
      {"#TITLE <x>\n#CHANNEL 3\n" + Wave(1) + "#PRAGMA FAMICOM\n#PRAGMA GAMEBOY\n" + Wave(0) + "#C c\n",
       "chip-mode", 5, 1},
      // Bytes of 0x80 or above are read in pairs: three-byte UTF-8 characters in a row of
      // odd length take the next byte with them, here the comment's '}'.
      {kOneChannel + "#A {ドレミ} c } d\n", "utf8-pairing", 3, 14},
      {kOneChannel + "#A {ドレミ } d\n", nullptr, 0, 0},
      {kOneChannel + "#A {ドレ} d\n", nullptr, 0, 0},
      {kOneChannel + "#A {é} d\n", nullptr, 0, 0},
      {kOneChannel + "#A {ドレミa} d\n", nullptr, 0, 0},     // a letter paired away means nothing
      {kOneChannel + "#A {\xb1} c } d\n", nullptr, 0, 0},  // not UTF-8: two-byte text as meant
      // A channel that plays notes at the volume it starts with, 0: silent.
      {kOneChannel + "#A o5 c d\n", "no-volume", 3, 7},
      {kOneChannel + "#A r4 $ /: e :/\n", "no-volume", 3, 12},
      {kOneChannel + "#A v9 c\n", nullptr, 0, 0},
      {kOneChannel + "#A @v90 c\n", nullptr, 0, 0},
      {kOneChannel + "#A ~8 c\n", nullptr, 0, 0},
      {kOneChannel + "#A r2\n", nullptr, 0, 0},  // rests only
      // "l4." drops the dot: the dot is the place.
      {kOneChannel + "#A v9 l4. c\n", "length-dot", 3, 9},
      {kOneChannel + "#A v9 l4 c4.\n", nullptr, 0, 0},
      // A bare "p" is "p0": no side plays.
      {kOneChannel + "#A v9 p c\n", "bare-sides", 3, 7},
      {kOneChannel + "#A v9 p0 c\n", nullptr, 0, 0},  // written out: meant
      {kOneChannel + "#A v9 p3 c\n", nullptr, 0, 0},
      // GAMEBOY channel D and later: "v" is as soft as "@v".
      {"#TITLE <x>\n#CHANNEL 4\n#PRAGMA GAMEBOY\n#D v15 c v12 d\n", "gameboy-volume", 4, 4},
      {"#TITLE <x>\n#CHANNEL 5\n#PRAGMA GAMEBOY\n#E v,9 c\n", "gameboy-volume", 4, 4},
      {"#TITLE <x>\n#CHANNEL 4\n#PRAGMA GAMEBOY\n#D @v240 c\n", nullptr, 0, 0},
      {"#TITLE <x>\n#CHANNEL 4\n#PRAGMA GAMEBOY\n#A v15 c\n#D @v9 v0 c\n", nullptr, 0, 0},
      {"#TITLE <x>\n#CHANNEL 4\n#D v15 c\n", nullptr, 0, 0},  // no chip mode: an ordinary v15
      // Loop points: the last "$" wins, and one inside "/: :/" keeps the song in the loop.
      {kOneChannel + "#A v9 c $ d $ e\n", "loop-point", 3, 13},
      {kOneChannel + "#A v9 /: c $ d :/ e\n", "loop-point", 3, 12},
      {kOneChannel + "#A v9 [2 $ c]\n", "loop-point", 3, 10},
      {kOneChannel + "#A v9 c $ /: d :/ e\n", nullptr, 0, 0},
      {"#TITLE <x>\n#CHANNEL 2\n#A v9 $ c\n#B v9 $ c\n", nullptr, 0, 0},  // one per channel
      // Two pragmas that disagree: the place of the later one.
      {"#TITLE <x>\n#CHANNEL 3\n#PRAGMA FAMICOM\n#PRAGMA GAMEBOY\n#C v1 r\n", "chip-mode", 4, 1},
      {"#TITLE <x>\n#CHANNEL 3\n#PRAGMA GAMEBOY\n#PRAGMA GAMEBOY\n#C v1 r\n", nullptr, 0, 0},
      // A zero byte ends the text: what follows is never read, errors in it included.
      {kOneChannel + "#A v9 c\n" + std::string(1, '\0') + "#A t900\n", "zero-byte", 4, 1},
      {kOneChannel + "#A v9 c" + std::string(1, '\0') + "  \n", nullptr, 0, 0},  // only blanks after it
  };
  for (const WarningCase& c : cases) {
    Found found = Compile(c.text, c.name != nullptr && std::string(c.name) == "no-volume");
    ASSERT_EQ(found.status, 0) << c;
    if (c.name == nullptr) {
      EXPECT_TRUE(found.warnings.empty()) << c << ": " << found.warnings.front().message;
      continue;
    }
    ASSERT_EQ(found.warnings.size(), 1u) << c;
    EXPECT_STREQ(WarningName(found.warnings[0].kind), c.name) << c;
    EXPECT_EQ(found.warnings[0].line, c.line) << c;
    EXPECT_EQ(found.warnings[0].column, c.column) << c;
  }
}

// The image of a text with warnings is the image of the text the compiler really read.
TEST(Warnings, ChangeNothingCompiled) {
  const std::pair<std::string, std::string> same[] = {
      {"#A [3 c d e f\n", "#A c d e f\n"},
      {"#A e--\n", "#A e-\n"},
      {"#A e+- c\n", "#A e+ c\n"},
      {"#A %4 @7 c na9,2 d\n", "#A %4 @7 c na9,2 d\n"},
  };
  for (const auto& [warned, read] : same) {
    Found a = Compile(kOneChannel + warned), b = Compile(kOneChannel + read);
    ASSERT_EQ(a.status, 0) << warned;
    EXPECT_FALSE(a.warnings.empty()) << warned;
    EXPECT_EQ(test::Hex(a.image), test::Hex(b.image)) << warned;
  }
  // The bytes themselves, for one of them: %4 @7 c na9,2 d and End.
  Found f = Compile(kOneChannel + "#A %4 @7 c na9,2 d\n");
  EXPECT_EQ(test::Hex(test::Stream(f.image, 0)),
            test::Hex({0xFE, 0x04, 0xFD, 0x07, 0x30, 0x30, 0xB8, 0x09, 0x02, 0x32, 0x30, 0xFF}));
}

TEST(Warnings, ARepeatedTextWarnsOnceAndAFloodIsCut) {
  Found once = Compile(kOneChannel + "#A [8 e-- ]\n");
  ASSERT_EQ(once.status, 0);
  EXPECT_EQ(once.warnings.size(), 1u);

  std::string many = kOneChannel + "#A v9";
  for (int k = 0; k < 500; ++k) many += " e--";
  SourceCompiler compiler(many.data(), static_cast<int32_t>(many.size()));
  ASSERT_EQ(compiler.CompileStatus(), 0);
  EXPECT_EQ(compiler.Warnings().size(), 100u);
  EXPECT_TRUE(compiler.WarningsTruncated());
  EXPECT_EQ(compiler.WarningsDropped(), 400u);
  // A repeat of warned text counts each place once, also beyond the hundred kept.
  std::string repeated = kOneChannel + "#A v9 [5";
  for (int k = 0; k < 150; ++k) repeated += " e--";
  repeated += "]\n";
  SourceCompiler again(repeated.data(), static_cast<int32_t>(repeated.size()));
  EXPECT_EQ(again.Warnings().size(), 100u);
  EXPECT_EQ(again.WarningsDropped(), 50u);
}

TEST(Warnings, AreKeptWhenALaterErrorStopsTheCompilation) {
  Found found = Compile(kOneChannel + "#A e-- c64.\n");
  EXPECT_EQ(found.status, -768);
  ASSERT_EQ(found.warnings.size(), 1u);
  EXPECT_EQ(found.warnings[0].kind, WarningKind::kDoubleAccidental);

  // The pairing explains errors it causes: a title's '>' or a comment's '}' gone.
  for (const std::string& text : {std::string("#TITLE <ドレミ>\n#CHANNEL 1\n#A c\n"), kOneChannel + "#A {ドレミ} c\n"}) {
    Found paired = Compile(text);
    EXPECT_NE(paired.status, 0) << text;
    ASSERT_EQ(paired.warnings.size(), 1u) << text;
    EXPECT_EQ(paired.warnings[0].kind, WarningKind::kUtf8Pairing) << text;
  }
}

// The log against a plain model: the first hundred new places kept, in the order of their
// places and, at one place, as found; each place counted once, also past the hundred.
TEST(Warnings, TheLogKeepsPlacesOnceAndInOrder) {
  using Key = std::tuple<int, int32_t, int32_t>;
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    compiler::WarningLog log(nullptr, nullptr, 0);
    std::set<Key> seen;
    std::vector<CompileWarning> kept;
    size_t dropped = 0;
    for (int k = 0; k < 400; ++k) {
      // Few lines and columns, so that places and whole keys repeat often.
      const auto kind = static_cast<WarningKind>(random() % 3);
      const auto line = static_cast<int32_t>(random() % 12), column = static_cast<int32_t>(random() % 6);
      const std::string message = std::to_string(k);
      log.Add(kind, line, column, message);
      if (!seen.insert({static_cast<int>(kind), line, column}).second) continue;
      if (kept.size() == compiler::WarningLog::kMaxWarnings)
        ++dropped;
      else
        kept.push_back({kind, line, column, message});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const CompileWarning& a, const CompileWarning& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    const std::vector<CompileWarning> sorted = log.Sorted();
    ASSERT_EQ(sorted.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(sorted[i].message, kept[i].message) << round << " " << i;
    EXPECT_EQ(log.Dropped(), dropped) << round;
  }

  // Past the bound on remembered places: a place seen before is still not counted, a new one is.
  // Line -1 with these bits makes the key whose every bit is set, which the set keeps aside.
  compiler::WarningLog flood(nullptr, nullptr, 0);
  const auto allOnes = static_cast<WarningKind>(31);
  flood.Add(allOnes, -1, 0x7FFFFFF, "first");
  flood.Add(allOnes, -1, 0x7FFFFFF, "again");
  for (int32_t line = 1; line < (1 << 16); ++line) flood.Add(WarningKind::kLengthDot, line, 1, "");
  const size_t full = flood.Dropped();
  EXPECT_EQ(full, (size_t{1} << 16) - compiler::WarningLog::kMaxWarnings);
  flood.Add(allOnes, -1, 0x7FFFFFF, "again");
  for (int32_t line = 1; line < 50; ++line) flood.Add(WarningKind::kLengthDot, line, 1, "");
  EXPECT_EQ(flood.Dropped(), full);
  flood.Add(WarningKind::kLengthDot, 1, 2, "");
  EXPECT_EQ(flood.Dropped(), full + 1);
  EXPECT_EQ(flood.Sorted().front().message, "first");
}

TEST(Warnings, NamesRoundTrip) {
  for (int k = 0; k < kWarningKindCount; ++k) {
    WarningKind kind;
    ASSERT_TRUE(WarningByName(WarningName(static_cast<WarningKind>(k)), &kind)) << k;
    EXPECT_EQ(static_cast<int>(kind), k);
  }
  WarningKind kind;
  EXPECT_FALSE(WarningByName("no-such-warning", &kind));
}

// The game's own songs are written as meant.
TEST(Warnings, NoneForTheGameSongs) {
  for (const char* name : {"zentimullo.drx", "zmend.drx"}) {
    std::ifstream in(std::string(NPDRX_SOURCE_DIR) + "/game/assets/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << name;
    Found found = Compile(text);
    ASSERT_EQ(found.status, 0) << name;
    EXPECT_TRUE(found.warnings.empty()) << name << ": " << found.warnings.front().message;
  }
}

}  // namespace
}  // namespace npdrx
