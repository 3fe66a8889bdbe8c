/*
 * Builds song images in memory, loads them into a player and checks what it accepts and which
 * state each call leaves behind. The constructor loads, Start creates the mixer and connects the
 * channels to its voices, Reset returns to the ready state and Discard drops the song. Stream
 * starts are compared as offsets into the player's image, so the tests see where the layout rules
 * placed each channel. Many tests alter or shorten a built image to show that bad offsets give
 * empty streams, while a header that does not fit rejects the song.
 */
#include "soundlib/engine/song_player.h"

#include <gtest/gtest.h>

#include "soundlib/engine/sequencer.h"
#include "tests/engine/drb_builder.h"
#include "tests/engine/tick_rig.h"

namespace npdrx {
namespace {

using test::Bytes;
using test::DrbBuilder;
using namespace drb;

// The slots are declared before the player because it receives their address: they must be
// constructed first and destroyed last. Callers often pass a temporary image, so the tests rely on
// the player not needing those bytes after construction.
struct Player {
  EnvelopeSlots envelopes;
  SongPlayer player;
  explicit Player(const Bytes& image) : player(image.data(), image.size(), test::NoOutput(), &envelopes) {}

  // Meaningful only while a song is held, because both pointers must belong to the same image; a
  // rejected or discarded song leaves Image() empty.
  int32_t StartOffset(int channel) const {
    return static_cast<int32_t>(player.Context().channels[channel].streamStart - player.Image().data());
  }
};

// The streams are 3, 5 and 1 bytes long. The lengths differ so that a wrong start offset cannot
// pass unnoticed.
DrbBuilder ThreeChannels(uint8_t major, uint8_t minor) {
  DrbBuilder b;
  b.major = major;
  b.minor = minor;
  b.streams = {{60, 1, kEnd}, {kVolume, 9, 62, 2, kEnd}, {kEnd}};
  return b;
}

TEST(SongPlayer, VersionSelectsTheLayout) {
  struct Case {
    uint8_t major, minor;
    int32_t status;
  };
  // The pairs 20/21 and 60/61 lie on either side of a layout change, and 85/86 on either side of
  // the newest accepted version. Any major version above 0 in these cases is too new, even with
  // minor 0.
  for (const Case c : {Case{0, 20, kStatusReady}, Case{0, 21, kStatusReady}, Case{0, 60, kStatusReady},
                       Case{0, 61, kStatusReady}, Case{0, 85, kStatusReady}, Case{0, 0, kStatusReady},
                       Case{0, 86, kStatusTooNew}, Case{1, 0, kStatusTooNew}, Case{2, 55, kStatusTooNew}}) {
    const DrbBuilder b = ThreeChannels(c.major, c.minor);
    Player p(b.Build());
    ASSERT_EQ(p.player.Status(), c.status) << int(c.major) << "." << int(c.minor);
    if (c.status != kStatusReady) continue;
    // Streams lie back to back, so each expected start is the previous one plus that stream's
    // length.
    size_t at = b.FirstStreamAt();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.StartOffset(i), static_cast<int32_t>(at)) << b.Layout() << " channel " << i;
      at += b.streams[i].size();
    }
  }
}

TEST(SongPlayer, LayoutAStreamsFollowOneAnotherByTheirLengthFields) {
  DrbBuilder b;
  b.minor = 20;
  b.streams = {Bytes(5, kEnd), Bytes{}, Bytes(7, kEnd)};
  Player p(b.Build());
  const int32_t t = static_cast<int32_t>(b.TableAt());
  // The table is a two-byte count and three entries of 8 bytes, 26 in all. The first stream adds
  // 5, giving 31, and the empty second one adds nothing, so channels 1 and 2 start at the same
  // place.
  EXPECT_EQ(p.StartOffset(0), t + 26);
  EXPECT_EQ(p.StartOffset(1), t + 31);
  EXPECT_EQ(p.StartOffset(2), t + 31);
}

TEST(SongPlayer, OddTitleIsPaddedToAnEvenOffset) {
  for (const char* title : {"abc", "abcd", ""}) {
    DrbBuilder b = ThreeChannels(0, 85);
    b.title = title;
    Player p(b.Build());
    ASSERT_EQ(p.player.Status(), kStatusReady) << title;
    EXPECT_EQ(p.player.Title(), title);
    // The channel count comes after the title and its padding, so reading 3 here shows that the
    // padding was skipped correctly.
    EXPECT_EQ(p.player.Context().channelCount, 3);
    EXPECT_EQ(p.StartOffset(0), static_cast<int32_t>(b.FirstStreamAt()));
  }
}

TEST(SongPlayer, MagicMustBeFollowedByAZeroByte) {
  Bytes image = ThreeChannels(0, 85).Build();
  // Byte 13 is the one right after the magic. It is put back before byte 0 is changed, so that
  // each condition fails alone.
  image[13] = '!';
  EXPECT_EQ(Player(image).player.Status(), kStatusWrongMagic);
  image[13] = 0;
  image[0] = 'm';
  EXPECT_EQ(Player(image).player.Status(), kStatusWrongMagic);
}

// Any header that does not fit in the image is no DRB image: the library then
// tries the bytes as source text.
TEST(SongPlayer, HeaderCutShortIsRejected) {
  const DrbBuilder b = ThreeChannels(0, 85);
  const Bytes whole = b.Build();
  const size_t headerEnd = b.FirstStreamAt();  // magic .. extras offset field
  EnvelopeSlots slots;
  // Length 0 with a real pointer is a wrong magic, whereas a null image counts as an empty song.
  EXPECT_EQ(SongPlayer(whole.data(), 0, test::NoOutput(), &slots).Status(), kStatusWrongMagic);
  for (size_t length = 1; length < headerEnd; ++length) {
    const Bytes cut(whole.begin(), whole.begin() + length);
    const int32_t status = Player(cut).player.Status();
    EXPECT_EQ(status, kStatusWrongMagic) << length;
  }
  // With the complete header and not one stream byte the song still loads: missing streams are no
  // reason to reject it.
  EXPECT_EQ(Player(Bytes(whole.begin(), whole.begin() + headerEnd)).player.Status(), kStatusReady);
}

// The version is judged right after the magic, before anything else of the header
// is needed: a newer song is "too new" however short it is.
TEST(SongPlayer, VersionIsJudgedBeforeTheRestOfTheHeader) {
  struct Case {
    uint8_t major, minor;
    size_t length;
    int32_t status;
  };
  // Sixteen bytes hold the magic, its zero and both version bytes. That is enough to call 0.86 too
  // new, while 0.85 goes on to need the rest of the header and fails. At 15 bytes the version
  // itself is incomplete.
  for (const Case c : {Case{0, 86, 16, kStatusTooNew}, Case{1, 0, 17, kStatusTooNew}, Case{0, 85, 16, kStatusWrongMagic},
                       Case{0, 85, 15, kStatusWrongMagic}}) {
    Bytes image = ThreeChannels(c.major, c.minor).Build();
    image.resize(c.length);
    EXPECT_EQ(Player(image).player.Status(), c.status) << int(c.major) << "." << int(c.minor) << ", " << c.length;
  }
}

// Start succeeds without any song data and moves the status from empty to playing.
TEST(SongPlayer, NullImageIsAnEmptySongThatPlaysSilence) {
  EnvelopeSlots slots;
  SongPlayer p(nullptr, 0, test::NoOutput(), &slots);
  EXPECT_EQ(p.Status(), kStatusEmpty);
  EXPECT_EQ(p.Start(), 1);
  EXPECT_EQ(p.Status(), kStatusPlaying);
}

// A song with no channels still gets a mixer on Start, one with zero voices.
TEST(SongPlayer, NoChannelsLoadsAndPlays) {
  DrbBuilder b;
  Player p(b.Build());
  EXPECT_EQ(p.player.Status(), kStatusReady);
  EXPECT_EQ(p.player.Start(), 1);
  EXPECT_EQ(p.player.Status(), kStatusPlaying);
  EXPECT_EQ(p.player.Mixer()->VoiceCount(), 0);
}

// Start and Reset return 0 and leave the status alone, so the reason for the rejection can still
// be read afterwards.
TEST(SongPlayer, RejectedSongDoesNothing) {
  Bytes image = ThreeChannels(0, 86).Build();
  Player p(image);
  EXPECT_EQ(p.player.Start(), 0);
  EXPECT_EQ(p.player.Reset(), 0);
  EXPECT_EQ(p.player.Mixer(), nullptr);
  EXPECT_TRUE(p.player.Image().empty());
  EXPECT_EQ(p.player.Status(), kStatusTooNew);
}

// The mixer exists from Start until Reset, and callers must expect null outside that span.
TEST(SongPlayer, LifecycleStatuses) {
  Player p(ThreeChannels(0, 85).Build());
  EXPECT_EQ(p.player.Status(), kStatusReady);
  EXPECT_EQ(p.player.Start(), 1);
  EXPECT_EQ(p.player.Status(), kStatusPlaying);
  EXPECT_NE(p.player.Mixer(), nullptr);
  EXPECT_EQ(p.player.Reset(), 1);
  EXPECT_EQ(p.player.Status(), kStatusReady);
  EXPECT_EQ(p.player.Mixer(), nullptr);
  p.player.Discard();
  EXPECT_EQ(p.player.Status(), kStatusEmpty);
  EXPECT_TRUE(p.player.Image().empty());
}

TEST(SongPlayer, StartConnectsChannelIToVoiceIAndTicksEveryChannel) {
  Player p(ThreeChannels(0, 85).Build());
  p.player.Start();
  const TickContext& ctx = p.player.Context();
  // The context holds the mixer's own voices, so what a tick writes is what the mixer renders.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ctx.voices[i], p.player.Mixer()->VoiceAt(i));
  EXPECT_EQ(ctx.tickPeriod, 368);
  EXPECT_EQ(p.player.Mixer()->Clock().Period(TickSlot::kModulation), 368);
  EXPECT_EQ(p.player.Mixer()->Clock().Period(TickSlot::kSequencer), 368);
  for (const ChannelState& ch : ctx.channels) {
    // A wait of 1 makes the first tick read the stream at once; sides 3 turns on both A and B.
    EXPECT_EQ(ch.wait, 1);
    EXPECT_EQ(ch.sides, 3);
  }
}

TEST(SongPlayer, StartingAgainRestartsEveryChannel) {
  Player p(ThreeChannels(0, 85).Build());
  p.player.Start();
  // Context() is read-only, but a tick changes the channels. The cast lets the test run ticks by
  // hand, without an output that asks for fills.
  TickContext& ctx = const_cast<TickContext&>(p.player.Context());
  SequencerTick(&ctx);
  SequencerTick(&ctx);
  ASSERT_GT(ctx.channels[0].position, 0);
  ASSERT_EQ(ctx.channels[2].wait, 0);  // ended
  p.player.Start();
  for (const ChannelState& ch : ctx.channels) {
    EXPECT_EQ(ch.position, 0);
    EXPECT_EQ(ch.wait, 1);
    EXPECT_EQ(ch.volumeA, 0);
  }
  // Channel 1 still starts 3 bytes after channel 0, the length of the first stream: restarting
  // rewinds positions and keeps stream starts.
  EXPECT_EQ(p.StartOffset(1), static_cast<int32_t>(ThreeChannels(0, 85).FirstStreamAt() + 3));
}

TEST(SongPlayer, ExtrasFillWavesAndEnvelopesLaterEntriesWin) {
  DrbBuilder b;
  b.streams = {{kEnd}};
  std::vector<int8_t> w1(32, 1), w2(32, 2), w3(32, 3);
  b.waves = {{4, w1, 16}, {9, w2}, {4, w3}};  // a length byte of 16 still takes 34 bytes
  // An installed envelope is a length byte followed by its values, so slot 5 ends as 1, -7. The
  // empty one in slot 6 is present with length 0, which is different from a null slot.
  b.envelopes = {{5, {1, 2, 3}}, {6, {}}, {5, {-7}}};
  Player p(b.Build());
  EXPECT_EQ(p.envelopes.Get(5), nullptr);  // installed by start, not by load
  p.player.Start();
  const WaveSlots& waves = p.player.Mixer()->Waves();
  ASSERT_NE(waves.Find(4), nullptr);
  EXPECT_EQ(waves.Find(4)[0], 3);
  EXPECT_EQ(waves.Find(9)[31], 2);
  EXPECT_EQ(waves.Find(3), nullptr);
  const uint8_t* env = p.envelopes.Get(5);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env[0], 1);
  EXPECT_EQ(static_cast<int8_t>(env[1]), -7);
  ASSERT_NE(p.envelopes.Get(6), nullptr);
  EXPECT_EQ(p.envelopes.Get(6)[0], 0);
  p.player.Discard();
  EXPECT_EQ(p.envelopes.Get(5), nullptr);
}

// The slots belong to the caller and may hold entries from earlier use; constructing a player
// clears them, so one set cannot serve two songs at once.
TEST(SongPlayer, CreatingAPlayerEmptiesTheEnvelopeSlots) {
  EnvelopeSlots slots;
  const int8_t v = 1;
  slots.Set(3, 1, &v);
  const Bytes image = ThreeChannels(0, 85).Build();
  SongPlayer p(image.data(), image.size(), test::NoOutput(), &slots);
  EXPECT_EQ(slots.Get(3), nullptr);
}

TEST(SongPlayer, LayoutBAndAHaveNoExtras) {
  DrbBuilder b = ThreeChannels(0, 60);
  Player p(b.Build());
  p.player.Start();
  for (int n = 0; n < 256; ++n) ASSERT_EQ(p.player.Mixer()->Waves().Find(n), nullptr);
}

// Offsets and lengths that point outside the image: those streams are empty and
// their channels end on the first tick; nothing outside the image is read.
TEST(SongPlayer, StreamsOutsideTheImageAreEmpty) {
  DrbBuilder b = ThreeChannels(0, 85);
  Bytes image = b.Build();
  // Skips the two-byte channel count. Each entry takes 8 bytes and begins with a four-byte offset,
  // high byte first.
  const size_t entries = b.TableAt() + 2;
  for (int i = 0; i < 4; ++i) image[entries + 8 * 0 + i] = 0xFF;  // channel 0 at 0xFFFFFFFF
  const size_t c1 = entries + 8;
  // Points channel 1 exactly one past the last byte. Only the low offset byte is set, so the image
  // has to stay below 256 bytes.
  image[c1] = 0, image[c1 + 1] = 0, image[c1 + 2] = 0, image[c1 + 3] = static_cast<uint8_t>(image.size());
  Player p(image);
  ASSERT_EQ(p.player.Status(), kStatusReady);
  p.player.Start();
  TickContext& ctx = const_cast<TickContext&>(p.player.Context());
  SequencerTick(&ctx);
  EXPECT_EQ(ctx.channels[0].wait, 0);
  EXPECT_EQ(ctx.channels[1].wait, 0);

  DrbBuilder a;
  a.minor = 10;
  a.streams = {{60, 1, kEnd}, {62, 1, kEnd}};
  Bytes longA = a.Build();
  // In this layout the entry's length field starts at its byte 4. Channel 0 still plays its note,
  // from the bytes that exist.
  longA[a.TableAt() + 2 + 4] = 0x7F;  // channel 0 claims 2 GB: channel 1 starts past the end
  Player pa(longA);
  pa.player.Start();
  TickContext& actx = const_cast<TickContext&>(pa.player.Context());
  SequencerTick(&actx);
  EXPECT_EQ(actx.voices[0]->frequency, 261);
  EXPECT_EQ(actx.channels[1].wait, 0);
}

TEST(SongPlayer, ExtrasOutsideTheImageGiveWhatFits) {
  DrbBuilder b;
  b.streams = {{kEnd}};
  b.waves = {{1, std::vector<int8_t>(32, 5)}, {2, std::vector<int8_t>(32, 6)}};
  b.envelopes = {{1, {1, 2}}};
  Bytes image = b.Build();
  // A wave is installed only if all of it is there: the first one survives and the cut one leaves
  // its slot empty.
  image.resize(image.size() - 3 - 2 - 10);  // lose the envelopes and most of the second wave
  Player p(image);
  p.player.Start();
  EXPECT_NE(p.player.Mixer()->Waves().Find(1), nullptr);
  EXPECT_EQ(p.player.Mixer()->Waves().Find(2), nullptr);
  EXPECT_EQ(p.envelopes.Get(1), nullptr);

  Bytes far = b.Build();
  // The extras offset follows the count and the single 8-byte entry. Its top byte 0x10 adds
  // 0x10000000, about 268 million. Start must still succeed, just without waves.
  const size_t field = b.TableAt() + 2 + 8;
  far[field] = 0x10;  // extras offset far past the end
  Player q(far);
  q.player.Start();
  EXPECT_EQ(q.player.Status(), kStatusPlaying);
  EXPECT_EQ(q.player.Mixer()->Waves().Find(1), nullptr);
}

// Loading while a song plays also removes the mixer, so Start has to be called again before
// anything sounds.
TEST(SongPlayer, LoadingAgainReplacesTheSong) {
  Player p(ThreeChannels(0, 85).Build());
  p.player.Start();
  DrbBuilder one;
  one.streams = {{64, 1, kEnd}};
  const Bytes image = one.Build();
  EXPECT_EQ(p.player.Load(image.data(), image.size()), kStatusReady);
  EXPECT_EQ(p.player.Context().channelCount, 1);
  EXPECT_EQ(p.player.Mixer(), nullptr);
}

}  // namespace
}  // namespace npdrx
