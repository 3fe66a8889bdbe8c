// Length and loop analysis: songs that end, loop, loop per channel with other lengths,
// and hostile songs that must not hang it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/song_api/song_api_helpers.h"

namespace npdrx::test {
namespace {

using namespace drb;

// At the default tempo a sequencer tick is 736 frames and the first comes after 184.
constexpr int64_t kTick = 736;
constexpr int64_t kFirstTick = 184;

npdrx_song_info InfoOf(const Bytes& image) {
  npdrx_song* song = OpenOrDie(image);
  npdrx_song_info info{};
  EXPECT_EQ(npdrx_song_get_info(song, &info), 1);
  npdrx_song_close(&song);
  return info;
}

TEST(SongTimeline, DemoSongLoopsOverTheCommonPeriodOfItsChannels) {
  const npdrx_song_info info = InfoOf(DemoSong());
  EXPECT_EQ(info.ending, NPDRX_SONG_LOOPS);
  EXPECT_EQ(info.flags, 0);
  EXPECT_EQ(info.intro_frames, kFirstTick);
  EXPECT_EQ(info.loop_frames, 576 * kTick);  // lcm of 144, 192, 96, 48 and 36 ticks
  EXPECT_EQ(info.length_frames, info.intro_frames + info.loop_frames);
}

Bytes Song(std::vector<Bytes> streams, std::vector<DrbBuilder::Envelope> envelopes = {}) {
  DrbBuilder b;
  b.streams = std::move(streams);
  b.envelopes = std::move(envelopes);
  return b.Build();
}

npdrx_song_channel_info ChannelInfoOf(const Bytes& image, int32_t channel) {
  npdrx_song* song = OpenOrDie(image);
  npdrx_song_channel_info info{};
  EXPECT_EQ(npdrx_song_get_channel_info(song, channel, &info), 1);
  npdrx_song_close(&song);
  return info;
}

// A note of `ticks` ticks (two-byte lengths above 254).
Bytes Note(uint8_t pitch, int ticks) {
  if (ticks < 255) return {pitch, static_cast<uint8_t>(ticks)};
  return {pitch, kLongLength, static_cast<uint8_t>(ticks >> 8), static_cast<uint8_t>(ticks)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct EndingCase {
  const char* name;
  Bytes song;
  int32_t ending, flags;
  int64_t intro, loop, tail;  // frames
};

class SongEndingCases : public ::testing::TestWithParam<EndingCase> {};

TEST_P(SongEndingCases, LengthLoopAndTail) {
  const EndingCase& c = GetParam();
  const npdrx_song_info info = InfoOf(c.song);
  EXPECT_EQ(info.ending, c.ending);
  EXPECT_EQ(info.flags, c.flags);
  EXPECT_EQ(info.intro_frames, c.intro);
  EXPECT_EQ(info.loop_frames, c.loop);
  EXPECT_EQ(info.length_frames, c.intro + c.loop);
  EXPECT_EQ(info.tail_frames, c.tail);
}

const Bytes kLoud = {kVolume, 100};

// A channel the analysis cannot settle within its bound (a repeat of four billion passes)
// and which writes no tempo: the song is told up to the bound's last tick.
const Bytes kNeverSettles = Join({kLoud, {kRepeatBegin, 0, 0}, Note(60, 1), {kRepeatEnd, 0, kEnd}});
constexpr int64_t kLastTick = int64_t{1} << 22;
// A tick at period p lasts 2p frames (736 at the default 368).
constexpr int64_t TickFrames(int64_t period) { return 2 * period; }
// A loop of `notes` notes of 24 ticks and a rest, a tempo of 184 before each note.
Bytes TempoEveryNote(int notes, uint8_t rest) {
  Bytes s = Join({kLoud, {kLoopPoint}});
  for (int i = 0; i < notes; ++i) s = Join({s, {kTempo, 0, 184}, Note(60, 24)});
  return Join({s, {kRest, rest, kEnd}});
}
// Loops of 2 and 3 ticks writing 184 and 112: per 6 ticks, the second channel (last on a
// tie) holds ticks 0, 1 and 3, the first 2, 4 and 5; the bound falls 4 ticks into a period.
constexpr int64_t kSixTicks = 3 * TickFrames(184) + 3 * TickFrames(112);
constexpr int64_t kTwoAndThreeToTheBound =
    kFirstTick + kLastTick / 6 * kSixTicks + 3 * TickFrames(112) + TickFrames(184);

INSTANTIATE_TEST_SUITE_P(
    Songs, SongEndingCases,
    ::testing::Values(
        // The End after a 24-tick note is read on tick 24.
        EndingCase{"ends", Song({Join({kLoud, Note(60, 24), {kEnd}})}), NPDRX_SONG_ENDS, 0, kFirstTick + 24 * kTick, 0,
                   0},
        // Release 10 from volume 100: ten modulation ticks of fading after the end.
        EndingCase{"release tail", Song({Join({kLoud, {kRelease, 10}, Note(60, 24), {kEnd}})}), NPDRX_SONG_ENDS, 0,
                   kFirstTick + 24 * kTick, 0, 10 * kTick},
        // A fade of 10 from 100 under an envelope held at its last value, -30, with a step
        // every 4 ticks: one on the 9th tick after the end silences the fade's last 10.
        // When it comes depends on the ticks counted since the note began (1003, 1000), or
        // with a channel that slows the ticks to 4 modulation ticks each from its tick 99
        // on (99 + 4 x 901 = 3703).
        EndingCase{"a fade silenced by its envelope's step",
                   Song({Join({kLoud, {kRelease, 10, kEnvelope, 1, 4}, Note(60, 1003), {kEnd}})}, {{1, {10, -30}}}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + 1003 * kTick, 0, 9 * kTick},
        EndingCase{"a fade outlasting its envelope's step",
                   Song({Join({kLoud, {kRelease, 10, kEnvelope, 1, 4}, Note(60, 1000), {kEnd}})}, {{1, {10, -30}}}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + 1000 * kTick, 0, 10 * kTick},
        EndingCase{"a fade silenced by its envelope's step at another channel's tempo",
                   Song({Join({kLoud, {kRelease, 10, kEnvelope, 1, 4}, Note(60, 1000), {kEnd}}),
                         Join({Note(62, 99), {kTempo, 0x05, 0xC0}, Note(62, 1), {kEnd}})},
                        {{1, {10, -30}}}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + 99 * kTick + 901 * 4 * kTick, 0, 9 * kTick},
        // A rest 5 ticks before the end starts the fade: the modulation on the rest's own
        // tick comes before it is read, so 5 of the 10 fading ticks are left after the end.
        EndingCase{"a fade begun before the end",
                   Song({Join({kLoud, {kRelease, 10}, Note(60, 24), {kRest, 5, kEnd}})}), NPDRX_SONG_ENDS, 0,
                   kFirstTick + 29 * kTick, 0, 5 * kTick},
        // At half the tick period a modulation tick comes with every other tick, the rest's
        // (24) among them and before it; then two fading ticks before the end on tick 29,
        // which is half a modulation period before the next, and 8 after it.
        EndingCase{"a fade begun before the end at half the tick period",
                   Song({Join({kLoud, {kRelease, 10, kTempo, 0, 184}, Note(60, 24), {kRest, 5, kEnd}})}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + 29 * kTick / 2, 0, kTick / 2 + 7 * kTick},
        // A fade of 100 ticks from an end on tick 24 has one tick left on tick 123.
        EndingCase{"an earlier channel's fade outlasting the end",
                   Song({Join({kLoud, {kRelease, 1}, Note(60, 24), {kEnd}}), Join({Note(64, 123), {kEnd}})}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + 123 * kTick, 0, kTick},
        // The last channel to end decides; an earlier one's release is long over.
        EndingCase{"two endings", Song({Join({kLoud, Note(60, 24), {kEnd}}), Join({kLoud, Note(64, 96), {kEnd}})}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + 96 * kTick, 0, 0},
        EndingCase{"no channels", Song({}), NPDRX_SONG_ENDS, 0, 0, 0, 0},
        EndingCase{"loops after an intro", Song({Join({kLoud, Note(60, 24), {kLoopPoint}, Note(62, 48), {kEnd}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick + 24 * kTick, 48 * kTick, 0},
        // Loops of 48 and 72 ticks are back in step every 144; the second starts at 24.
        EndingCase{"channels loop with other lengths",
                   Song({Join({kLoud, {kLoopPoint}, Note(60, 48), {kEnd}}),
                         Join({kLoud, Note(62, 24), {kLoopPoint}, Note(64, 72), {kEnd}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick + 24 * kTick, 144 * kTick, 0},
        // A channel that ends while another loops: the loop counts from its end.
        EndingCase{"one ends, one loops",
                   Song({Join({kLoud, Note(60, 100), {kEnd}}), Join({kLoud, {kLoopPoint}, Note(64, 48), {kEnd}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick + 100 * kTick, 48 * kTick, 0},
        // Half the tick period: every tick lasts 368 frames.
        EndingCase{"tempo", Song({Join({kLoud, {kTempo, 0, 184, kLoopPoint}, Note(60, 48), {kEnd}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick, 48 * 368, 0},
        // A tempo change inside the loop: half of each pass at either speed.
        EndingCase{"tempo inside the loop",
                   Song({Join({kLoud, {kLoopPoint, kTempo, 0, 184}, Note(60, 24), {kTempo, 1, 112}, Note(62, 24),
                               {kEnd}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick, 24 * 368 + 24 * kTick, 0},
        // A repeat inside the loop leaves its exit position behind after the first pass; the
        // loop still starts at its loop point.
        EndingCase{"repeat inside the loop",
                   Song({Join({kLoud, Note(60, 12), {kLoopPoint, kRepeatBegin, 0, 3}, Note(62, 6), {kRest, 6},
                               {kRepeatEnd, 0}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick + 12 * kTick, 36 * kTick, 0},
        // Loops of 4099 and 4111 ticks line up only after 16.9 million: the longer one is told.
        EndingCase{"loops that never line up",
                   Song({Join({kLoud, {kLoopPoint}, Note(60, 4099), {kEnd}}),
                         Join({kLoud, {kLoopPoint}, Note(64, 4111), {kEnd}})}),
                   NPDRX_SONG_LOOPS, NPDRX_SONG_FLAG_LOOPS_UNALIGNED, kFirstTick, 4111 * kTick, 0},
        // Many passes of repeats, which the analysis goes over at once: each the same, but for
        // where the count makes them differ (the last pass, a break on it, a loop around them).
        EndingCase{"a repeat of 250 passes",
                   Song({Join({kLoud, {kRepeatBegin, 0, 250}, Note(60, 3), {kRepeatEnd, 0}, Note(62, 5), {kEnd}})}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + (250 * 3 + 5) * kTick, 0, 0},
        EndingCase{"tempo changes in each pass",
                   Song({Join({kLoud, {kRepeatBegin, 3, 200, kTempo, 0, 184}, Note(60, 2), {kTempo, 1, 112},
                               Note(62, 1), {kRepeatEnd, 3, kEnd}})}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + 200 * (2 * 368 + kTick), 0, 0},
        EndingCase{"repeats in repeats",
                   Song({Join({kLoud, {kRepeatBegin, 0, 40, kRepeatBegin, 1, 50}, Note(60, 1), {kRepeatEnd, 1},
                               Note(62, 2), {kRepeatEnd, 0, kEnd}})}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + 40 * (50 + 2) * kTick, 0, 0},
        // The break leaves the last of 100 passes after its first note.
        EndingCase{"a break on the last pass",
                   Song({Join({kLoud, {kRepeatBegin, 2, 100}, Note(60, 2), {kRepeatBreak, 2}, Note(62, 3),
                               {kRepeatEnd, 2, kEnd}})}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + (99 * 5 + 2) * kTick, 0, 0},
        EndingCase{"a loop around a long repeat",
                   Song({Join({kLoud, Note(60, 7), {kLoopPoint, kRepeatBegin, 0, 255}, Note(62, 1), {kRepeatEnd, 0},
                               Note(64, 3), {kEnd}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick + 7 * kTick, (255 + 3) * kTick, 0},
        EndingCase{"a loop around a repeat from the start",
                   Song({Join({kLoud, {kLoopPoint, kRepeatBegin, 0, 100}, Note(62, 1), {kRepeatEnd, 0}, Note(64, 2),
                               {kEnd}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick, (100 + 2) * kTick, 0},
        EndingCase{"a loop around repeats in repeats",
                   Song({Join({kLoud, {kLoopPoint, kRepeatBegin, 0, 30, kRepeatBegin, 1, 20}, Note(60, 1),
                               {kRepeatEnd, 1}, Note(62, 1), {kRepeatEnd, 0, kEnd}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick, 30 * (20 + 1) * kTick, 0},
        // Tempo writes in short loops, told out to the bound's last tick: the same writes
        // every pass, however many passes.
        EndingCase{"a one tick tempo loop to the bound",
                   Song({Join({kLoud, {kLoopPoint, kTempo, 0, 184}, Note(60, 1), {kEnd}}), kNeverSettles}),
                   NPDRX_SONG_UNDETERMINED, NPDRX_SONG_FLAG_BOUND_REACHED,
                   kFirstTick + kLastTick * TickFrames(184), 0, 0},
        EndingCase{"tempo loops of 2 and 3 ticks to the bound",
                   Song({Join({kLoud, {kLoopPoint, kTempo, 0, 184}, Note(60, 2), {kEnd}}),
                         Join({kLoud, {kLoopPoint, kTempo, 0, 112}, Note(62, 3), {kEnd}}), kNeverSettles}),
                   NPDRX_SONG_UNDETERMINED, NPDRX_SONG_FLAG_BOUND_REACHED, kTwoAndThreeToTheBound, 0, 0},
        // Loops of 4096 and 1023 ticks, each with a tempo before every note, line up after
        // 4,190,208 ticks, within the bound: a third of a million writes to go through.
        EndingCase{"tempo loops that line up after four million ticks",
                   Song({TempoEveryNote(170, 16), TempoEveryNote(42, 15)}), NPDRX_SONG_LOOPS, 0, kFirstTick,
                   4096 * 1023 * TickFrames(184), 0},
        // Another channel's one write, far into the fast loop's passes, holds one tick.
        EndingCase{"a fast tempo loop and a later tempo",
                   Song({Join({kLoud, {kLoopPoint, kTempo, 0, 184}, Note(60, 1), {kEnd}}),
                         Join({kLoud, Note(60, 5000), {kTempo, 0, 112}, Note(62, 1), {kEnd}}), kNeverSettles}),
                   NPDRX_SONG_UNDETERMINED, NPDRX_SONG_FLAG_BOUND_REACHED,
                   kFirstTick + (kLastTick - 1) * TickFrames(184) + TickFrames(112), 0, 0},
        // Of channels writing at the same ticks the last has the last word, a tempo of 0 too:
        // the tick reads every channel, and the period it leaves is the last one written.
        EndingCase{"the last of channels writing at the same ticks",
                   Song({Join({kLoud, {kLoopPoint, kTempo, 0, 184}, Note(60, 1), {kEnd}}),
                         Join({kLoud, {kLoopPoint, kTempo, 0, 112}, Note(62, 1), {kEnd}}), kNeverSettles}),
                   NPDRX_SONG_UNDETERMINED, NPDRX_SONG_FLAG_BOUND_REACHED,
                   kFirstTick + kLastTick * TickFrames(112), 0, 0},
        EndingCase{"a tempo of 0 written over in its tick",
                   Song({Join({kLoud, Note(60, 24), {kTempo, 0, 0}, Note(62, 24), {kEnd}}),
                         Join({kLoud, Note(64, 24), {kTempo, 0, 184}, Note(65, 24), {kEnd}})}),
                   NPDRX_SONG_ENDS, 0, kFirstTick + 24 * kTick + 24 * TickFrames(184), 0, 0},
        EndingCase{"a tempo of 0 as the last write of its tick",
                   Song({Join({kLoud, Note(60, 24), {kTempo, 0, 184}, Note(62, 24), {kEnd}}),
                         Join({kLoud, Note(64, 24), {kTempo, 0, 0}, Note(65, 24), {kEnd}})}),
                   NPDRX_SONG_ENDS, NPDRX_SONG_FLAG_TEMPO_STOPPED | NPDRX_SONG_FLAG_SOUNDS_ON, kFirstTick + 24 * kTick,
                   0, 0},
        EndingCase{"a tempo of 0 written over where loops start",
                   Song({Join({kLoud, Note(60, 300), {kLoopPoint, kTempo, 0, 0}, Note(62, 1), {kEnd}}),
                         Join({kLoud, Note(60, 300), {kLoopPoint, kTempo, 0, 112}, Note(62, 1), {kEnd}})}),
                   NPDRX_SONG_LOOPS, 0, kFirstTick + 300 * kTick, TickFrames(112), 0},
        // A tempo of 0 at the start of a loop reached only at tick 300, after 150 passes of
        // another channel's: the passes must not be gone over past it.
        EndingCase{"a stop where a late loop starts",
                   Song({Join({kLoud, {kLoopPoint, kTempo, 0, 184}, Note(60, 2), {kEnd}}),
                         Join({kLoud, Note(60, 300), {kLoopPoint, kTempo, 0, 0}, Note(62, 7), {kEnd}})}),
                   NPDRX_SONG_ENDS, NPDRX_SONG_FLAG_TEMPO_STOPPED | NPDRX_SONG_FLAG_SOUNDS_ON,
                   kFirstTick + 300 * TickFrames(184), 0, 0}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(SongTimeline, ChannelLoopPointsInTicksAndFrames) {
  const Bytes song = Song({Join({kLoud, Note(60, 100), {kEnd}}), Join({kLoud, Note(62, 24), {kLoopPoint}, Note(64, 72), {kEnd}})});
  const npdrx_song_channel_info ends = ChannelInfoOf(song, 0), loops = ChannelInfoOf(song, 1);
  EXPECT_EQ(ends.ending, NPDRX_SONG_ENDS);
  EXPECT_EQ(ends.end_tick, 100);
  EXPECT_EQ(ends.end_frame, kFirstTick + 100 * kTick);
  EXPECT_EQ(ends.loop_start_frame, -1);
  EXPECT_EQ(loops.ending, NPDRX_SONG_LOOPS);
  EXPECT_EQ(loops.loop_start_tick, 24);
  EXPECT_EQ(loops.loop_ticks, 72);
  EXPECT_EQ(loops.loop_start_frame, kFirstTick + 24 * kTick);
  EXPECT_EQ(loops.loop_frames, 72 * kTick);
  EXPECT_EQ(loops.end_frame, -1);
}

TEST(SongTimeline, AnEnvelopeHoldingALevelSoundsOnAfterTheEnd) {
  // Without a release the envelope keeps writing its last value over the ended note.
  const Bytes song = Song({Join({kLoud, {kEnvelope, 1, 1}, Note(60, 24), {kEnd}})}, {{1, {-10, -20}}});
  npdrx_song* s = OpenOrDie(song);
  npdrx_song_info info;
  ASSERT_EQ(npdrx_song_get_info(s, &info), 1);
  EXPECT_EQ(info.ending, NPDRX_SONG_ENDS);
  EXPECT_EQ(info.flags, NPDRX_SONG_FLAG_SOUNDS_ON);
  EXPECT_EQ(info.length_frames, kFirstTick + 24 * kTick);
  ASSERT_EQ(npdrx_song_seek(s, info.length_frames + info.tail_frames + 44100), 1);
  EXPECT_EQ(npdrx_song_ended(s), 0);
  const std::vector<int16_t> later = RenderAll(s, 4096);
  EXPECT_NE(std::count(later.begin(), later.end(), 0), static_cast<long>(later.size()));
  npdrx_song_close(&s);
}

TEST(SongTimeline, ATempoOfZeroStopsTheSequence) {
  const npdrx_song_info info = InfoOf(Song({Join({kLoud, Note(60, 24), {kTempo, 0, 0}, Note(62, 24), {kEnd}})}));
  EXPECT_EQ(info.ending, NPDRX_SONG_ENDS);
  EXPECT_EQ(info.flags, NPDRX_SONG_FLAG_TEMPO_STOPPED | NPDRX_SONG_FLAG_SOUNDS_ON);
  EXPECT_EQ(info.length_frames, kFirstTick + 24 * kTick);
}

TEST(SongTimeline, AFourBillionPassRepeatHitsTheBoundInsteadOfHanging) {
  // A repeat count of 0 runs down through the whole 32-bit range: one tick a pass.
  const Bytes body = Join({kLoud, {kRepeatBegin, 0, 0}, Note(60, 1), {kRepeatEnd, 0, kEnd}});
  const npdrx_song_info one = InfoOf(Song({body}));
  EXPECT_EQ(one.ending, NPDRX_SONG_UNDETERMINED);
  EXPECT_EQ(one.flags, NPDRX_SONG_FLAG_BOUND_REACHED);
  EXPECT_GT(one.length_frames, 0);
  // Thousands of such channels share one bound of work.
  const npdrx_song_info many = InfoOf(Song(std::vector<Bytes>(3000, body)));
  EXPECT_EQ(many.ending, NPDRX_SONG_UNDETERMINED);
  EXPECT_EQ(many.channel_count, 3000);
}

TEST(SongTimeline, TheMostChannelsASongCanHave) {
  const npdrx_song_info info = InfoOf(Song(std::vector<Bytes>(65535, Join({kLoud, Note(60, 24), {kEnd}}))));
  EXPECT_EQ(info.channel_count, 65535);
  EXPECT_EQ(info.ending, NPDRX_SONG_ENDS);
  EXPECT_EQ(info.flags, 0);
  EXPECT_EQ(info.length_frames, kFirstTick + 24 * kTick);
}

// What the analysis says is what is heard: the loop repeats sample for sample, and after
// the end plus tail there is only silence.
TEST(SongTimeline, TheRenderedLoopRepeatsExactly) {
  const Bytes song = Song({Join({kLoud, {kRelease, 12}, Note(55, 30), {kLoopPoint}, Note(60, 18), {kRest, 6},
                                 Note(67, 24), {kEnd}}),
                           Join({kLoud, {kVoiceType, 0x01, kLoopPoint, kRepeatBegin, 0, 4}, Note(43, 12),
                                 {kRepeatEnd, 0, kEnd}})});
  npdrx_song* s = OpenOrDie(song);
  npdrx_song_info info;
  ASSERT_EQ(npdrx_song_get_info(s, &info), 1);
  ASSERT_EQ(info.ending, NPDRX_SONG_LOOPS);
  EXPECT_EQ(info.loop_frames, 48 * kTick);
  const std::vector<int16_t> all = RenderAll(s, info.intro_frames + 2 * info.loop_frames);
  const size_t intro = static_cast<size_t>(info.intro_frames) * 2, loop = static_cast<size_t>(info.loop_frames) * 2;
  EXPECT_TRUE(std::equal(all.begin() + intro, all.begin() + intro + loop, all.begin() + intro + loop));
  // One tick earlier the song is still in its intro: that stretch does not repeat.
  const size_t early = intro - 2 * kTick;
  EXPECT_FALSE(std::equal(all.begin() + early, all.begin() + early + loop, all.begin() + early + loop));
  npdrx_song_close(&s);
}

TEST(SongTimeline, AfterTheEndAndTailOnlySilence) {
  const Bytes song = Song({Join({kLoud, {kRelease, 10}, Note(60, 24), {kEnd}})});
  npdrx_song* s = OpenOrDie(song);
  npdrx_song_info info;
  ASSERT_EQ(npdrx_song_get_info(s, &info), 1);
  const int64_t silentFrom = info.length_frames + info.tail_frames;
  const std::vector<int16_t> all = RenderAll(s, silentFrom + 10000);
  const auto at = [&](int64_t frame) { return all.begin() + 2 * frame; };
  EXPECT_NE(std::count(at(silentFrom - kTick), at(silentFrom), 0), 2 * kTick);  // the tail is heard
  EXPECT_EQ(std::count(at(silentFrom), all.end(), 0), 2 * 10000);
  EXPECT_EQ(npdrx_song_ended(s), 1);
  npdrx_song_close(&s);
}

TEST(SongTimeline, TheGameSongsLoop) {
  const npdrx_song_info info = InfoOf(GameSong());
  EXPECT_EQ(info.ending, NPDRX_SONG_LOOPS);
  EXPECT_EQ(info.flags, 0);
  EXPECT_GT(info.loop_frames, 44100 * 5);
}

}  // namespace
}  // namespace npdrx::test
