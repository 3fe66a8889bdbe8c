// The mixer's voices that hold values for runs write only their level changes into a
// transition buffer, silent ones only advance, and one running sum per fill brings
// the changes back. Here a few random voices are mixed that way, segment by segment
// as the tick clock cuts a fill (odd lengths too, so that segments start on either
// lane), over several fills with retuning and muting between segments, and
// checked value for value (output and scratch buffers) and for phase and position
// against the plain renderer that adds every voice into every value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "soundlib/engine/transition_buffer.h"
#include "soundlib/engine/voice.h"
#include "tests/engine/voice_reference.h"

namespace npdrx {
namespace {

using namespace test;

struct Scratch {
  std::vector<int16_t> buffers[kScratchBufferCount];
  // Buffers 0 and 1 move on with the segments, 2 and 3 are used from their start.
  ScratchPointers At(int32_t offset) {
    ScratchPointers p{};
    for (int b = 0; b < kScratchBufferCount; ++b) p[b] = buffers[b].data() + (b < 2 ? offset : 0);
    return p;
  }
};

// `marked`: the voices mark the blocks they change, as the mixer has them do, and the
// mix reads only those; otherwise every block is read.
void MixThroughTransitionsAgainstReference(bool marked) {
  Pick pick;
  WaveSlots waves;
  for (int slot : {0, 1, 5})
    for (int i = 0; i < kWaveLength; ++i) waves.samples[slot][i] = static_cast<int8_t>(pick.In(-128, 127));
  waves.present[0] = waves.present[1] = waves.present[5] = true;
  for (int trial = 0; trial < 300; ++trial) {
    const int32_t rate = pick.Of<int32_t>({44100, 44100, 22050, 11025});
    const int voices = pick.In(1, 4);
    std::vector<Voice> fast, slow;
    std::vector<VoiceLevels> levels(static_cast<size_t>(voices));
    for (int k = 0; k < voices; ++k) {
      const uint32_t type = pick.Of<uint32_t>({kSquare, kPulse, kNoise, kSine, kUserWave, kRegisterPulse, kRegisterWave});
      fast.push_back(pick.NewVoice(type, &waves));
    }
    slow = fast;
    TransitionBuffer transitions;
    for (int fill = 0; fill < 3; ++fill) {
      const int32_t count = 2 * pick.Of<int32_t>({1, 2, 1024, pick.In(1, 1024)});
      if (transitions.Size() != count) {
        ASSERT_TRUE(transitions.Resize(count));
      }
      std::vector<int16_t> out(static_cast<size_t>(count));
      for (int16_t& o : out) o = static_cast<int16_t>(pick.In(-32768, 32767));  // the other stream user's samples
      Scratch scratchFast, scratchSlow;
      for (auto& b : scratchFast.buffers) {
        b.resize(static_cast<size_t>(count) + 1);
        for (int16_t& m : b) m = static_cast<int16_t>(pick.In(-32768, 32767));
      }
      scratchSlow = scratchFast;
      std::vector<int16_t> outFast = out, outSlow = out, unheard(static_cast<size_t>(count));
      int32_t parity = 0;
      for (int32_t at = 0; at < count;) {
        const int32_t segment = std::min(count - at, pick.Of<int32_t>({1, 2, 3, 7, 64, 301, pick.In(1, count)}));
        for (int k = 0; k < voices; ++k) {
          if (pick.In(0, 3) != 0) continue;  // a tick changes some voices and leaves others
          if (pick.In(0, 5) == 0) RestartVoice(fast[k]), RestartVoice(slow[k]);
          fast[k].frequency = slow[k].frequency = pick.Frequency(fast[k].type);
          fast[k].volumeA = slow[k].volumeA = pick.Volume();
          fast[k].volumeB = slow[k].volumeB = pick.Volume();
        }
        int16_t* changes = marked ? transitions.Changes() : transitions.Data();
        const MixSegment m{outFast.data() + at, changes + at, parity, segment, scratchFast.At(at),
                           marked ? transitions.Marks() : nullptr, at};
        for (int k = 0; k < voices; ++k) {
          // A muted voice renders as ever, into values nobody hears.
          const bool muted = pick.In(0, 4) == 0;
          MixVoice(fast[k], levels[static_cast<size_t>(k)], rate, m, muted);
          ReferenceRender(slow[k], rate, muted ? unheard.data() : outSlow.data() + at, segment, scratchSlow.At(at));
        }
        at += segment;
        parity ^= segment & 1;
      }
      transitions.MixInto(outFast.data(), count);
      const auto where = ::testing::Message() << "trial " << trial << " fill " << fill << " rate " << rate
                                              << (marked ? " marked" : "");
      ASSERT_EQ(outFast, outSlow) << where;
      for (int b = 0; b < kScratchBufferCount; ++b)
        ASSERT_EQ(scratchFast.buffers[b], scratchSlow.buffers[b]) << where << " buffer " << b;
      for (int k = 0; k < voices; ++k) {
        ASSERT_EQ(fast[k].phase, slow[k].phase) << where << " voice " << k << " type " << fast[k].type;
        ASSERT_EQ(fast[k].position, slow[k].position) << where << " voice " << k << " type " << fast[k].type;
      }
    }
  }
}

TEST(TransitionMix, VoicesMixedThroughTransitionsSoundAsAddedFrameByFrame) {
  MixThroughTransitionsAgainstReference(false);
}

// Segments of odd lengths start frames on odd values, whose two values may lie in two blocks.
TEST(TransitionMix, MarkedTransitionsSoundAsAddedFrameByFrame) { MixThroughTransitionsAgainstReference(true); }

// What a voice leaves in the lanes is taken out again when it falls silent, so the
// running sums come back to zero instead of holding a level that nothing plays.
TEST(TransitionMix, ASilencedVoiceLeavesNothingBehind) {
  Voice v;
  v.frequency = 441;
  v.volumeA = v.volumeB = 100;
  VoiceLevels levels;
  TransitionBuffer transitions;
  ASSERT_TRUE(transitions.Resize(200));
  std::vector<int16_t> out(200, 0);
  MixVoice(v, levels, 44100, {out.data(), transitions.Data(), 0, 100, {}});
  v.volumeA = v.volumeB = 0;
  MixVoice(v, levels, 44100, {out.data() + 100, transitions.Data() + 100, 0, 100, {}});
  transitions.MixInto(out.data(), 200);
  EXPECT_EQ(out[0], -1600);
  EXPECT_EQ(out[99], -1600);
  for (int i = 100; i < 200; ++i) ASSERT_EQ(out[i], 0) << i;
  std::vector<int16_t> next(200, 7);
  transitions.MixInto(next.data(), 200);
  for (int16_t value : next) ASSERT_EQ(value, 7);
}

// The running sums, value by value as they are defined, against MixInto on random
// changes: lengths odd and even, short of a register's width and past the buffer's end
// (which clamps), lanes carried from one call to the next, only the read changes cleared.
TEST(TransitionMix, MixIntoIsTheRunningSumOfEachLane) {
  Pick pick;
  for (int trial = 0; trial < 200; ++trial) {
    const int32_t size = pick.Of<int32_t>({1, 2, 7, 8, 9, 15, 16, 17, pick.In(1, 3000)});
    TransitionBuffer transitions;
    ASSERT_TRUE(transitions.Resize(size));
    uint16_t sums[2] = {0, 0};
    for (int call = 0; call < 6; ++call) {
      for (int32_t i = 0; i < size; ++i) transitions.Data()[i] = static_cast<int16_t>(pick.In(-32768, 32767));
      const std::vector<int16_t> changes(transitions.Data(), transitions.Data() + size);
      const int32_t values = pick.Of<int32_t>({0, 1, 3, 7, 8, 9, size, size - 1, size + 5, pick.In(0, size)});
      std::vector<int16_t> out(static_cast<size_t>(size) + 8);
      for (int16_t& o : out) o = static_cast<int16_t>(pick.In(-32768, 32767));
      std::vector<int16_t> expected = out, left = changes;
      const int32_t read = std::min(std::max(values, 0), size);
      for (int32_t i = 0; i < read; ++i) {
        sums[i & 1] = static_cast<uint16_t>(sums[i & 1] + static_cast<uint16_t>(changes[i]));
        expected[i] = static_cast<int16_t>(static_cast<uint16_t>(expected[i]) + sums[i & 1]);
        left[i] = 0;
      }
      transitions.MixInto(out.data(), values);
      const auto where = ::testing::Message() << "trial " << trial << " call " << call << " size " << size
                                              << " values " << values;
      ASSERT_EQ(out, expected) << where;
      ASSERT_EQ(std::vector<int16_t>(transitions.Data(), transitions.Data() + size), left) << where;
    }
  }
}

}  // namespace
}  // namespace npdrx
