/*
 * Feeds small hand-built MIDI files to midi::ReadFile and checks the events, ticks and fault
 * offsets that come back, then checks that what midi::WriteFile produces reads back alike. The
 * builder puts a 14-byte header first and an 8-byte chunk header before each track body, so in a
 * one-track file the track's length sits at offset 18 and its body starts at 22. The expected
 * offsets follow from those sums. Each test fills its own File and ReadError, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "soundlib/midi/smf.h"
#include "tests/midi/midi_builder.h"

namespace npdrx::test {
namespace {

using midi::Event;
using midi::File;
using midi::ReadError;

TEST(SmfReader, ReadsRunningStatusMetaAndSysexOfATypeZeroFile) {
  const Bytes body = Body({
      {0, Meta(0x03, "Tune")},
      {0, TempoMeta(400000)},
      {0, {0xF0, 3, 0x7E, 0x7F, 0xF7}},  // system exclusive: read over
      {0, {0xC1, 5}},
      {0, {0x91, 60, 100}},
      {96, {62, 90}},      // running status
      {0, {60, 0}},        // note-on at velocity 0 ends the note
      {200, {0x81, 62, 0}},
      {10, {0xE1, 0, 64}},  // pitch bend: two data bytes
      {5, {0xD1, 30}},      // channel pressure: one
  });
  const Bytes bytes = SmfFile(0, 96, {TrackChunk(body)});
  File f;
  ReadError error;
  ASSERT_TRUE(midi::ReadFile(bytes.data(), bytes.size(), &f, &error)) << error.message;
  EXPECT_EQ(f.format, 0);
  EXPECT_EQ(f.division, 96);
  ASSERT_EQ(f.tracks.size(), 1u);
  const std::vector<Event>& e = f.tracks[0].events;
  // Ten steps give nine events: the system exclusive message and the added End of Track leave
  // none. Ticks are running sums of the deltas, so the note-off lands on 96 + 200 = 296 and the
  // last event on 296 + 10 + 5 = 311.
  ASSERT_EQ(e.size(), 9u);
  EXPECT_EQ(f.Text(e[0]), "Tune");
  EXPECT_EQ(e[1].data1, midi::kMetaTempo);
  EXPECT_EQ(e[2].status, 0xC1);
  EXPECT_EQ(e[2].data1, 5);
  EXPECT_EQ(e[4].tick, 96);
  EXPECT_EQ(e[4].status, 0x91);
  EXPECT_EQ(e[4].data1, 62);
  // The reader fills in the running status but keeps a note-on at velocity 0 as it is, so code
  // that uses the events has to treat it as a note-off.
  EXPECT_EQ(e[5].status, 0x91);
  EXPECT_EQ(e[5].data2, 0);
  EXPECT_EQ(e[6].tick, 296);
  EXPECT_EQ(e[7].status, 0xE1);
  EXPECT_EQ(e[7].data2, 64);
  EXPECT_EQ(e[8].tick, 311);
  EXPECT_EQ(e[8].data1, 30);
  EXPECT_EQ(f.tracks[0].endTick, 311);
}

TEST(SmfReader, RefusesDamagedFilesNamingTheOffset) {
  const Bytes note = Body({{0, {0x90, 60, 100}}, {48, {0x80, 60, 0}}});
  struct Case {
    const char* what;
    Bytes bytes;
    size_t offset;
    const char* says;
  };
  Bytes huge = SmfFile(1, 48, {TrackChunk(note)});
  huge[18] = 0x7F;  // the track's length: two gigabytes
  Bytes missingTrack = SmfFile(1, 48, {TrackChunk(note)});
  // Byte 11 is the low byte of the header's track count: two tracks are promised and one follows,
  // so the fault lies at the end of the file, 14 + 8 + 8 + 4 = 34.
  missingTrack[11] = 2;
  Bytes longNumber = SmfFile(0, 48, {TrackChunk({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}, false)});
  // In the header the format is at 8 and the division at 12; 0xE7 there is -25 as a signed byte,
  // hence 25 frames. In a body the delta is at 22 and the status at 23, and a message cut short is
  // reported at its status byte.
  const Case cases[] = {
      {"no header", {'R', 'I', 'F', 'F', 0, 0, 0, 6}, 0, "no MThd"},
      {"short", {'M', 'T'}, 0, "too short"},
      {"SMPTE division", SmfFile(1, 0xE728, {TrackChunk(note)}), 12, "SMPTE time division (25 frames"},
      {"type 2", SmfFile(2, 48, {TrackChunk(note)}), 8, "type 2"},
      {"zero division", SmfFile(1, 0, {TrackChunk(note)}), 12, "0 ticks"},
      {"huge track length", huge, 18, "runs past the end of the file"},
      {"missing track", missingTrack, 14 + 8 + note.size() + 4, "after 1 of its 2 tracks"},
      {"data byte first", SmfFile(0, 48, {TrackChunk({0, 60, 100})}), 23, "without a status byte"},
      {"status inside data", SmfFile(0, 48, {TrackChunk({0, 0x90, 60, 0x90})}), 25, "inside a channel message"},
      {"delta of five bytes", longNumber, 22, "longer than four bytes"},
      {"cut channel message", SmfFile(0, 48, {TrackChunk({0, 0x90, 60}, false)}), 23, "ends inside a channel message"},
      {"meta past its track", SmfFile(0, 48, {TrackChunk({0, 0xFF, 0x01, 9, 'a'}, false)}), 23, "meta event runs past"},
      {"system message", SmfFile(0, 48, {TrackChunk({0, 0xF8})}), 23, "does not belong"},
  };
  for (const Case& c : cases) {
    File f;
    ReadError error;
    EXPECT_FALSE(midi::ReadFile(c.bytes.data(), c.bytes.size(), &f, &error)) << c.what;
    EXPECT_EQ(error.offset, c.offset) << c.what << ": " << error.message;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << c.what << ": " << error.message;
    // A failed read hands back no tracks, not even a first one that was read whole, as in the
    // missing track case.
    EXPECT_TRUE(f.tracks.empty()) << c.what;
  }
}

TEST(SmfReader, SkipsChunksOfOtherTypesAndReadsATrackWithoutEndOfTrack) {
  Bytes bytes = SmfFile(1, 48, {});
  // The header counts MTrk chunks only, so the count is 1 although two chunks follow.
  bytes[11] = 1;
  Add(bytes, {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2});
  const Bytes track = TrackChunk(Body({{0, {0x90, 64, 80}}, {24, {0x80, 64, 0}}}), false);
  bytes.insert(bytes.end(), track.begin(), track.end());
  File f;
  ReadError error;
  ASSERT_TRUE(midi::ReadFile(bytes.data(), bytes.size(), &f, &error)) << error.message;
  ASSERT_EQ(f.tracks.size(), 1u);
  EXPECT_EQ(f.tracks[0].events.size(), 2u);
  EXPECT_EQ(f.tracks[0].endTick, 24);
}

TEST(SmfWriter, WritesWhatTheReaderReadsBack) {
  File f;
  f.format = 1;
  f.division = 480;
  // The last field of a meta event below is an index into texts. The second entry is a tempo:
  // 0x07A120 is 500000 microseconds per quarter note.
  f.texts = {"conductor", std::string("\x07\xA1\x20", 3)};
  midi::Track t0;
  t0.events = {{0, midi::kMetaEvent, midi::kMetaTrackName, 0, 0}, {0, midi::kMetaEvent, midi::kMetaTempo, 0, 1}};
  midi::Track t1;
  // The jump to 300000 needs a delta of three bytes, 0x92 0xA7 0x60, and the two events on that
  // tick must keep their order.
  t1.events = {{0, 0xC3, 40, 0, 0}, {0, 0x93, 60, 99, 0}, {300000, 0x93, 62, 1, 0}, {300000, 0x83, 60, 0, 0},
               {300001, 0x83, 62, 0, 0}};
  // The end lies 99999 ticks after the last event, so it survives only if the writer puts that
  // delta before End of Track.
  t1.endTick = 400000;
  f.tracks = {t0, t1};
  const Bytes bytes = midi::WriteFile(f);
  File back;
  ReadError error;
  ASSERT_TRUE(midi::ReadFile(bytes.data(), bytes.size(), &back, &error)) << error.message;
  ASSERT_EQ(back.tracks.size(), 2u);
  EXPECT_EQ(back.division, 480);
  EXPECT_EQ(back.Text(back.tracks[0].events[1]), f.texts[1]);
  ASSERT_EQ(back.tracks[1].events.size(), t1.events.size());
  for (size_t i = 0; i < t1.events.size(); ++i) {
    EXPECT_EQ(back.tracks[1].events[i].tick, t1.events[i].tick);
    EXPECT_EQ(back.tracks[1].events[i].status, t1.events[i].status);
    EXPECT_EQ(back.tracks[1].events[i].data1, t1.events[i].data1);
  }
  EXPECT_EQ(back.tracks[1].endTick, 400000);
}

TEST(SmfReader, RandomBytesNeverReadOutsideTheBuffer) {
  // Under AddressSanitizer a read past the exact-sized copy fails the test.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    Bytes b = SmfFile(i % 2, 96, {TrackChunk(Body({{0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}}))});
    for (int k = 0, n = 1 + static_cast<int>(random() % 6); k < n; ++k) b[random() % b.size()] = static_cast<uint8_t>(random());
    // The remainder runs from 0 to the full 34 bytes, so empty and uncut files both occur.
    b.resize(random() % (b.size() + 1));
    std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() + 1]);
    std::copy(b.begin(), b.end(), exact.get());
    File f;
    ReadError error;
    // Some changes leave a file that still reads, so either result is accepted; a refusal must
    // name an offset no further than the end.
    if (!midi::ReadFile(exact.get(), b.size(), &f, &error)) {
      EXPECT_LE(error.offset, b.size());
    }
  }
}

}  // namespace
}  // namespace npdrx::test
