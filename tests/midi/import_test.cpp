// What import makes of MIDI files: checked by compiling the text and reading the notes
// back through export (the sequencer's own stepping), not by reading the text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/midi/smf.h"
#include "soundlib/midi/song_export.h"
#include "soundlib/midi/song_import.h"
#include "tests/midi/midi_builder.h"

namespace npdrx::test {
namespace {

struct Heard {  // a note as the compiled song plays it
  int channel;
  int64_t start, length;
  int pitch, velocity;
};

struct Imported {
  std::string text, report;
  std::vector<Heard> notes;
  int channels = 0;
  std::vector<uint32_t> tempo;  // microseconds a quarter, as exported
  int64_t loopTick = -1;
  int64_t endTick = 0;  // where the song's last channel ends, in DRX ticks
};

Imported Import(const Bytes& bytes, const midi::ImportOptions& options = {}) {
  Imported out;
  midi::File file;
  midi::ReadError fault;
  EXPECT_TRUE(midi::ReadFile(bytes.data(), bytes.size(), &file, &fault)) << fault.message;
  midi::ImportResult r;
  std::string error;
  EXPECT_TRUE(midi::ImportSong(file, options, &r, &error)) << error;
  out.text = r.text;
  for (const std::string& line : r.report) out.report += line + "\n";
  SourceCompiler c(r.text.data(), static_cast<int32_t>(r.text.size()));
  EXPECT_EQ(c.CompileStatus(), 0) << r.text;
  EXPECT_EQ(ReportedWarnings(c, ReportOptions{}), 0u) << r.text;
  std::vector<uint8_t> image(static_cast<size_t>(c.OutputSize()));
  if (image.empty()) return out;
  c.CopyOutput(image.data());
  midi::File played;
  midi::ExportReport e;
  EXPECT_TRUE(midi::ExportSong(image, 1, &played, &e, &error));
  out.channels = e.channels;
  out.loopTick = e.loops ? e.loopTick : -1;
  out.endTick = e.endTick;
  for (size_t t = 0; t < played.tracks.size(); ++t) {
    std::vector<size_t> on(128, SIZE_MAX);
    for (const midi::Event& ev : played.tracks[t].events) {
      if (t == 0 && ev.data1 == midi::kMetaTempo) {
        const std::string& s = played.Text(ev);
        out.tempo.push_back(uint32_t{static_cast<uint8_t>(s[0])} << 16 | static_cast<uint8_t>(s[1]) << 8 |
                            static_cast<uint8_t>(s[2]));
      }
      if (ev.Kind() == 0x90) {
        on[ev.data1] = out.notes.size();
        out.notes.push_back({static_cast<int>(t) - 1, ev.tick, 0, ev.data1, ev.data2});
      }
      if (ev.Kind() == 0x80 && on[ev.data1] != SIZE_MAX) out.notes[on[ev.data1]].length = ev.tick - out.notes[on[ev.data1]].start;
    }
  }
  return out;
}

// One track of notes (tick, length, pitch, velocity) on `channel`, at `division`.
struct N {
  uint32_t tick, length;
  int pitch, velocity = 100;
};
Bytes NoteTrack(const std::vector<N>& notes, int channel = 0, Bytes before = {}) {
  struct Ev {
    uint32_t tick;
    Bytes bytes;
  };
  std::vector<Ev> evs;
  for (const N& n : notes) {
    evs.push_back({n.tick + n.length, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(n.pitch), 0}});
    evs.push_back({n.tick, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(n.pitch),
                            static_cast<uint8_t>(n.velocity)}});
  }
  std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
  Bytes body = before;
  uint32_t at = 0;
  for (const Ev& e : evs) {
    AddNumber(body, e.tick - at);
    at = e.tick;
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
  }
  return TrackChunk(body);
}

TEST(MidiImport, MovesNotesToTheGridAndTakesTripletsWhereTheyFit) {
  // 480 ticks a quarter: sixteenths played a little early and late, then a beat of
  // eighth-note triplets (160 ticks apart), then a sixteenth that is plainly straight.
  const Bytes file = SmfFile(0, 480, {NoteTrack({{0, 110, 60}, {128, 100, 62}, {232, 130, 64}, {365, 100, 65},
                                                 {480, 150, 67}, {642, 150, 69}, {798, 150, 71},
                                                 {960, 120, 72}})});
  const Imported r = Import(file);
  const std::vector<std::pair<int64_t, int64_t>> want = {{0, 12},  {12, 12}, {24, 12}, {36, 12},
                                                          {48, 16}, {64, 16}, {80, 16}, {96, 12}};
  ASSERT_EQ(r.notes.size(), want.size()) << r.text;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(r.notes[i].start, want[i].first) << i << "\n" << r.text;
    EXPECT_EQ(r.notes[i].length, want[i].second) << i << "\n" << r.text;
  }
  EXPECT_NE(r.report.find("5 notes moved, at most 8 of the file's ticks"), std::string::npos) << r.report;

  // The same notes under --grid 1/8: on eighths, or on their triplets (1/12).
  midi::ImportOptions eighths;
  eighths.grid = 8;
  for (const Heard& n : Import(file, eighths).notes) EXPECT_TRUE(n.start % 24 == 0 || n.start % 16 == 0) << n.start;
}

TEST(MidiImport, KeepsTimesThatLieOnDrxTicksAsTheyAre) {
  // 96 a quarter: every event on an even tick is on a DRX tick (48 a quarter), even 1/64 dots.
  const Bytes file = SmfFile(0, 96, {NoteTrack({{0, 6, 60}, {6, 2, 61}, {10, 92, 62}, {200, 14, 63}})});
  const Imported r = Import(file);
  ASSERT_EQ(r.notes.size(), 4u);
  EXPECT_EQ(r.notes[1].start, 3);
  EXPECT_EQ(r.notes[1].length, 1);
  EXPECT_EQ(r.notes[2].length, 46);
  EXPECT_EQ(r.notes[3].start, 100);
  EXPECT_NE(r.report.find("file's own ticks"), std::string::npos) << r.report;
}

TEST(MidiImport, SplitsChordsOverChannelsAndReportsDropsPerBar) {
  struct Case {
    int chord;       // notes struck together in bar 2
    int channels;    // DRX channels made
    int dropped;     // reported for bar 2
  };
  for (const Case c : {Case{1, 1, 0}, Case{4, 4, 0}, Case{30, 26, 4}}) {
    std::vector<N> notes = {{0, 480, 40}};
    for (int i = 0; i < c.chord; ++i) notes.push_back({1920, 960, 40 + i});
    const Imported r = Import(SmfFile(1, 480, {NoteTrack(notes)}));
    EXPECT_EQ(r.channels, c.channels) << c.chord;
    EXPECT_EQ(r.notes.size(), static_cast<size_t>(1 + c.chord - c.dropped)) << c.chord;
    // The highest note of the chord goes to channel A.
    int64_t topInA = -1;
    for (const Heard& n : r.notes)
      if (n.channel == 0 && n.start == 192) topInA = n.pitch;
    EXPECT_EQ(topInA, 40 + c.chord - 1) << r.text;
    if (c.dropped) {
      EXPECT_NE(r.report.find("bar 2: " + std::to_string(c.dropped) + " dropped"), std::string::npos) << r.report;
    }
  }
}

TEST(MidiImport, TempoLoopTitleAndVoicesFromTheFile) {
  // Track 1: name, tempo 400000 us (150 a minute), a later change at 96, a loop marker at
  // 1920 (bar 2). Track 2: a bass (program 34) that rests across the tempo change.
  // Track 3: drums on channel 10.
  const Bytes conductor = TrackChunk(Body({{0, Meta(0x03, "Night > Day")},
                                           {0, TempoMeta(400000)},
                                           {960, TempoMeta(600000)},
                                           {960, Meta(0x06, "loopStart")}}));
  const Bytes bass = NoteTrack({{0, 240, 36}, {1920, 480, 43}, {2400, 480, 36}}, 1, {0, 0xC1, 33});
  const Bytes drums = NoteTrack({{0, 120, 36}, {480, 120, 38}, {960, 60, 42}, {1920, 120, 49}}, 9);
  const Imported r = Import(SmfFile(1, 480, {conductor, bass, drums}));
  EXPECT_NE(r.text.find("#TITLE <Night \\> Day>"), std::string::npos) << r.text;
  ASSERT_EQ(r.tempo.size(), 2u);
  EXPECT_NEAR(r.tempo[0], 400000, 1000);  // t149: its tick lies nearest to 150 a minute
  EXPECT_NEAR(r.tempo[1], 600000, 1500);  // t100
  EXPECT_EQ(r.loopTick, 192);
  EXPECT_NE(r.text.find("%3"), std::string::npos) << "bass on the sine voice\n" << r.text;
  EXPECT_NE(r.text.find("%2"), std::string::npos) << "drums on the noise voice\n" << r.text;
  std::vector<int> drumPitches;
  for (const Heard& n : r.notes)
    if (n.channel == 1) drumPitches.push_back(n.pitch);
  EXPECT_EQ(drumPitches, (std::vector<int>{36, 55, 69, 66})) << r.text;

  midi::ImportOptions sine;
  sine.voices[3] = 3;
  const Imported all = Import(SmfFile(1, 480, {conductor, bass, drums}), sine);
  EXPECT_EQ(all.text.find("%2"), std::string::npos) << all.text;

  // Characters a title must escape; no name: the title comes from the caller (the file's name).
  EXPECT_NE(Import(SmfFile(0, 480, {NoteTrack({{0, 480, 60}}, 0, Body({{0, Meta(0x03, "A\\B {#END}")}}))})).text.find("#TITLE <A\\\\B \\{\\#END\\}>"),
            std::string::npos);
  // A control character inside "#END" is left out, and what is left is escaped as written.
  EXPECT_NE(Import(SmfFile(0, 480, {NoteTrack({{0, 480, 60}}, 0, Body({{0, Meta(0x03, "x#\x01" "END")}}))})).text.find("#TITLE <x\\#END>"),
            std::string::npos);
  midi::ImportOptions named;
  named.fallbackTitle = "tune";
  const Imported one = Import(SmfFile(0, 480, {NoteTrack({{0, 480, 60}})}), named);
  EXPECT_NE(one.text.find("#TITLE <tune>"), std::string::npos);
  // Counts of one read as such in the report.
  EXPECT_NE(one.report.find("1 track\n"), std::string::npos) << one.report;
  EXPECT_NE(one.report.find(": 1 note, "), std::string::npos) << one.report;
}

TEST(MidiImport, ASongThatEndsLastsToTheEndOfItsLongestTrack) {
  // The silence after the last note is part of the song: it ends where the file does.
  const Bytes resting = TrackChunk(Body({{0, {0x90, 60, 90}}, {96, {0x80, 60, 0}}, {288, {0xFF, 0x2F, 0}}}), false);
  const Bytes late = TrackChunk(Body({{0, TempoMeta(500000)}, {1930, {0xFF, 0x2F, 0}}}), false);
  const Bytes endless = TrackChunk(Body({{0, {0x90, 60, 90}}, {48, {0x80, 60, 0}}, {5000000, {0xFF, 0x2F, 0}}}), false);
  const struct {
    const char* name;
    Bytes file;
    int64_t end;       // DRX ticks, 48 a quarter
    const char* says;  // in the report, or null
  } cases[] = {
      {"a track that rests after its last note", SmfFile(0, 96, {resting}), 192, nullptr},
      {"a conductor track longer than the notes, the end put on the grid",
       SmfFile(1, 480, {late, NoteTrack({{0, 455, 60}, {480, 455, 64}})}), 192, nullptr},
      {"a note that sounds to the end", SmfFile(0, 480, {NoteTrack({{0, 1920, 60}})}), 192, nullptr},
      {"an end past any song's length", SmfFile(0, 48, {endless}), 48, "the song ends with its notes"},
  };
  for (const auto& c : cases) {
    const Imported r = Import(c.file);
    EXPECT_EQ(r.endTick, c.end) << c.name << "\n" << r.text;
    EXPECT_EQ(r.loopTick, -1) << c.name;
    if (c.says) {
      EXPECT_NE(r.report.find(c.says), std::string::npos) << c.name << "\n" << r.report;
    }
  }
}

TEST(MidiImport, LoopControllerGivesTheLoopPointOfItsTrack) {
  Bytes withLoop = TrackChunk(Body({{0, {0x90, 60, 90}}, {480, {0x80, 60, 0}}, {0, {0xB0, 111, 0}},
                                    {0, {0x90, 62, 90}}, {480, {0x80, 62, 0}}}));
  const Imported r = Import(SmfFile(1, 480, {withLoop}));
  EXPECT_EQ(r.loopTick, 48) << r.text;

  // A tempo change inside the loop: every pass starts again at the loop start's tempo, as a
  // player that goes back to the loop point finds it there.
  const Bytes conductor = TrackChunk(Body({{0, TempoMeta(500000)}, {480, {0xB0, 111, 0}}, {480, TempoMeta(1000000)}}));
  const Imported changing = Import(SmfFile(1, 480, {conductor, NoteTrack({{0, 480, 60}, {480, 480, 62}, {960, 480, 64}})}));
  SourceCompiler c(changing.text.data(), static_cast<int32_t>(changing.text.size()));
  std::vector<uint8_t> image(static_cast<size_t>(c.OutputSize()));
  ASSERT_FALSE(image.empty()) << changing.text;
  c.CopyOutput(image.data());
  midi::File twice;
  midi::ExportReport e;
  std::string error;
  ASSERT_TRUE(midi::ExportSong(image, 2, &twice, &e, &error));
  std::vector<std::pair<int64_t, int>> bpm;
  for (const midi::Event& ev : twice.tracks[0].events)
    if (ev.data1 == midi::kMetaTempo) {
      const std::string& t = twice.Text(ev);
      const uint32_t us = uint32_t{static_cast<uint8_t>(t[0])} << 16 | static_cast<uint8_t>(t[1]) << 8 | static_cast<uint8_t>(t[2]);
      bpm.push_back({ev.tick, static_cast<int>(std::lround(60e6 / us))});
    }
  EXPECT_EQ(bpm, (std::vector<std::pair<int64_t, int>>{{0, 120}, {96, 60}, {144, 120}, {192, 60}})) << changing.text;
}

TEST(MidiImport, VelocityAndChannelVolumeBecomeTheChannelsVolume) {
  struct Case {
    int velocity, volume;  // controller 7, 127 when -1
    int heard;             // velocity export gives back
  };
  // Levels of 64 and more take the v step at or below them (v15 at most), softer ones fine
  // steps.
  for (const Case c : {Case{127, -1, 120}, Case{64, -1, 64}, Case{100, -1, 96}, Case{127, 64, 64}, Case{20, -1, 20},
                       Case{1, -1, 1}}) {
    Bytes before;
    if (c.volume >= 0) Add(before, {0, 0xB0, 7, c.volume});
    const Imported r = Import(SmfFile(0, 480, {NoteTrack({{0, 480, 60, c.velocity}}, 0, before)}));
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NEAR(r.notes[0].velocity, c.heard, 1) << c.velocity << " " << c.volume << "\n" << r.text;
  }
  // Eight sines at full volume would pass the mix's range: they are scaled down.
  std::vector<N> chord;
  for (int i = 0; i < 8; ++i) chord.push_back({0, 480, 60 + i, 127});
  midi::ImportOptions sine;
  sine.voices[0] = 3;
  const Imported loud = Import(SmfFile(0, 480, {NoteTrack(chord)}), sine);
  int64_t sum = 0;
  for (const Heard& n : loud.notes) sum += n.velocity;
  EXPECT_LE(sum * 255 / 127 * 32, 32767) << loud.report;
  EXPECT_NE(loud.report.find("volumes scaled"), std::string::npos) << loud.report;
}

TEST(MidiImport, NotesOutsideTheLanguagesRangeMoveByOctaves) {
  const Imported r = Import(SmfFile(0, 480, {NoteTrack({{0, 480, 5}, {480, 480, 11}, {960, 480, 108}, {1440, 480, 120}})}));
  std::vector<int> pitches;
  for (const Heard& n : r.notes) pitches.push_back(n.pitch);
  EXPECT_EQ(pitches, (std::vector<int>{17, 11, 108, 108}));
  EXPECT_NE(r.report.find("2 notes moved by octaves"), std::string::npos) << r.report;
}

TEST(MidiImport, RefusesFilesNoSongCouldHold) {
  Bytes many;
  for (int64_t i = 0; i <= midi::kMaxImportNotes; ++i) Add(many, {0, 0x90, 60, 100});
  Bytes late;  // a note a quarter long, 2^28 - 1 ticks (2.8 million quarter notes) on
  Add(late, {0, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0, 0, 0x90, 62, 100, 96, 0x80, 62, 0});
  struct Case {
    const char* what;
    Bytes file;
    const char* says;
  };
  const Case cases[] = {
      {"more notes than a song's text can hold", SmfFile(0, 480, {TrackChunk(many)}), "more than 500000 notes"},
      {"notes beyond any song's length", SmfFile(0, 96, {TrackChunk(late)}), "longer than a song can be"},
  };
  for (const Case& c : cases) {
    midi::File file;
    midi::ReadError fault;
    ASSERT_TRUE(midi::ReadFile(c.file.data(), c.file.size(), &file, &fault)) << c.what;
    midi::ImportResult r;
    std::string error;
    EXPECT_FALSE(midi::ImportSong(file, {}, &r, &error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(r.text.empty()) << c.what;
  }
}

}  // namespace
}  // namespace npdrx::test
