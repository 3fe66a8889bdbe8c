/*
 * Checks the audio device layer without sound hardware: events and the message queue on their own,
 * then streaming and queued playback on a VirtualBackend. The tests move playback forward by
 * calling Consume, and Recorded returns the bytes played so far, so the position is exact at each
 * assertion. A streaming buffer reports progress by setting events at ring positions, while a wave
 * device posts finished headers to a MessageQueue. Order matters for both: a ring yields nothing
 * before Play, and a header must be prepared before it is written.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/audio/virtual_backend.h"

namespace audio {
namespace {

TEST(Events, AutoResetWakesOneWaitManualResetStays) {
  Event automatic;
  Event manual(true);
  Event* both[] = {&automatic, &manual};
  EXPECT_EQ(WaitForAny(both, 2, 0), kWaitTimedOut);
  automatic.Set();
  manual.Set();
  // The wait consumes only the event it returns. The automatic one is cleared, while the manual
  // one stays set and is found by the next two waits until Reset.
  EXPECT_EQ(WaitForAny(both, 2, 0), 0);  // lowest index first
  EXPECT_FALSE(automatic.IsSet());
  EXPECT_EQ(WaitForAny(both, 2, 0), 1);
  EXPECT_EQ(WaitForAny(both, 2, 0), 1);
  manual.Reset();
  EXPECT_EQ(WaitForAny(both, 2, 0), kWaitTimedOut);
}

TEST(Events, WaitWakesWhenAnotherThreadSignals) {
  Event a, b;
  Event* both[] = {&a, &b};
  std::thread signaller([&] { b.Set(); });
  // The result is the same whether Set runs before or during the wait, because an event stays set
  // until a wait takes it. The timeout turns a lost signal into a failure instead of a hang.
  EXPECT_EQ(WaitForAny(both, 2, 10000), 1);
  signaller.join();
}

TEST(ThreadMessages, InOrderUntilQuitAndBoundedWhenFull) {
  MessageQueue queue;
  WaveHeader h[2];
  ASSERT_TRUE(queue.Post({ThreadMessage::kBufferDone, &h[0]}));
  ASSERT_TRUE(queue.Post({ThreadMessage::kBufferDone, &h[1]}));
  ASSERT_TRUE(queue.Post({ThreadMessage::kQuit, nullptr}));
  ThreadMessage m;
  ASSERT_TRUE(queue.Get(&m));
  EXPECT_EQ(m.header, &h[0]);
  ASSERT_TRUE(queue.Get(&m));
  EXPECT_EQ(m.header, &h[1]);
  // Get returns false for the quit message but still fills in m. A timeout returns false too, so
  // the kind is what identifies a quit.
  EXPECT_FALSE(queue.Get(&m));
  EXPECT_EQ(m.kind, ThreadMessage::kQuit);
  EXPECT_FALSE(queue.Get(&m, 0));  // empty: times out

  // The queue is empty again here, so exactly kCapacity posts fit. The next one is refused and
  // must not push out an older message.
  for (int i = 0; i < MessageQueue::kCapacity; ++i) ASSERT_TRUE(queue.Post({ThreadMessage::kBufferDone, &h[0]}));
  EXPECT_FALSE(queue.Post({ThreadMessage::kBufferDone, &h[1]}));
  EXPECT_EQ(queue.Pending(), MessageQueue::kCapacity);
}

TEST(WaveFormats, FlagPerSizeChannelsAndRate) {
  struct Case {
    int32_t bytes, channels;
    bool at44100;
    uint32_t flag;
  };
  const Case cases[] = {{1, 1, true, kWave4M08},  {1, 2, true, kWave4S08},  {2, 1, true, kWave4M16},
                        {2, 2, true, kWave4S16},  {1, 1, false, kWave2M08}, {1, 2, false, kWave2S08},
                        {2, 1, false, kWave2M16}, {2, 2, false, kWave2S16}};
  for (const Case& c : cases) EXPECT_EQ(WaveFormatFlag(c.bytes, c.channels, c.at44100), c.flag);
}

TEST(VirtualStreaming, LockSplitsAtTheEndOfTheRing) {
  VirtualBackend backend;
  auto device = backend.CreateStreamingDevice();
  auto buffer = device->CreateStreamingBuffer(PcmFormat{}, 24576, kCapsCtrlPositionNotify);
  ASSERT_TRUE(buffer);
  uint8_t *first, *second;
  uint32_t firstBytes, secondBytes;
  // Only 24576 - 20000 = 4576 bytes remain before the end of the ring; the other 6144 - 4576 =
  // 1568 come from its start. That is why second lies 20000 bytes below first.
  ASSERT_TRUE(buffer->Lock(20000, 6144, &first, &firstBytes, &second, &secondBytes));
  EXPECT_EQ(firstBytes, 4576u);
  EXPECT_EQ(secondBytes, 1568u);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(second + 20000, first);
  buffer->Unlock(first, firstBytes, second, secondBytes);
  // This range ends at 12288, inside the ring, so there is one piece and the second pointer is
  // null.
  ASSERT_TRUE(buffer->Lock(6144, 6144, &first, &firstBytes, &second, &secondBytes));
  EXPECT_EQ(firstBytes, 6144u);
  EXPECT_EQ(second, nullptr);
  buffer->Unlock(first, firstBytes, second, secondBytes);
  // An offset equal to the ring size is refused, not wrapped to 0.
  EXPECT_FALSE(buffer->Lock(24576, 4, &first, &firstBytes, &second, &secondBytes));
}

TEST(VirtualStreaming, PlaysTheRingAndSignalsEachPositionReached) {
  VirtualBackend::Config config;
  config.answerTimeoutMs = 0;  // nobody answers here
  VirtualBackend backend(config);
  auto device = backend.CreateStreamingDevice();
  // One-byte mono samples make a frame one byte, so the Consume counts below can be read directly
  // as ring offsets.
  auto buffer = device->CreateStreamingBuffer(PcmFormat{1, 1, 22050}, 8, kCapsCtrlPositionNotify);
  uint8_t *first, *second;
  uint32_t firstBytes, secondBytes;
  ASSERT_TRUE(buffer->Lock(0, 8, &first, &firstBytes, &second, &secondBytes));
  for (uint32_t i = 0; i < firstBytes; ++i) first[i] = static_cast<uint8_t>(i + 1);
  buffer->Unlock(first, firstBytes, second, secondBytes);
  Event half, wrap;
  NotifyPosition positions[] = {{4, &half}, {0, &wrap}};
  ASSERT_TRUE(buffer->Notify()->SetNotificationPositions(positions, 2));

  EXPECT_EQ(backend.Consume(3), 0);  // not playing yet
  buffer->Play(true);
  EXPECT_EQ(backend.Consume(3), 3);
  EXPECT_FALSE(half.IsSet());
  // From offset 3, seven more bytes pass 4, wrap to 0 and stop at 2. Both events are therefore set
  // by one call, and the record ends with 1, 2 from the second round.
  EXPECT_EQ(backend.Consume(7), 7);
  EXPECT_TRUE(half.IsSet());
  EXPECT_TRUE(wrap.IsSet());
  EXPECT_EQ(backend.Recorded(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));
}

TEST(VirtualWave, QueueHandsBuffersBackInOrderAndResetReturnsTheRest) {
  VirtualBackend backend;
  MessageQueue messages;
  auto wave = backend.OpenWaveOut(0, PcmFormat{1, 1, 22050}, &messages);
  ASSERT_TRUE(wave);
  uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, c[4] = {9, 9, 9, 9};
  WaveHeader ha{a, 4}, hb{b, 4}, hc{c, 4};
  EXPECT_FALSE(wave->Write(&ha));  // not prepared
  for (WaveHeader* h : {&ha, &hb, &hc}) ASSERT_TRUE(wave->Prepare(h) && wave->Write(h));
  EXPECT_FALSE(wave->Unprepare(&ha));  // still queued
  // Six bytes finish all four of ha and two of hb, so only ha comes back as a message.
  EXPECT_EQ(backend.Consume(6), 6);
  ThreadMessage m;
  ASSERT_TRUE(messages.Get(&m, 0));
  EXPECT_EQ(m.header, &ha);
  EXPECT_TRUE(ha.flags & kHeaderDone);
  EXPECT_FALSE(messages.Get(&m, 0));
  EXPECT_EQ(backend.Recorded(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

  wave->Pause();
  EXPECT_EQ(backend.Consume(2), 0);
  // Reset hands back the half-played hb and the untouched hc in queue order, even while paused.
  // After that they are no longer queued and can be unprepared.
  ASSERT_TRUE(wave->Reset());
  ASSERT_TRUE(messages.Get(&m, 0));
  EXPECT_EQ(m.header, &hb);
  ASSERT_TRUE(messages.Get(&m, 0));
  EXPECT_EQ(m.header, &hc);
  EXPECT_TRUE(wave->Unprepare(&hb));
  EXPECT_FALSE(hb.flags & kHeaderPrepared);
}

TEST(VirtualWave, AnnouncedFormatsPerDevice) {
  VirtualBackend::Config config;
  // The list gives one device per entry, and the index passed to WaveOutCaps selects the entry: 1
  // is kWave4S16, and 2 is past the end.
  config.waveDevices = {kWave2M08, kWave4S16};
  VirtualBackend backend(config);
  ASSERT_EQ(backend.WaveOutDeviceCount(), 2);
  WaveCaps caps;
  ASSERT_TRUE(backend.WaveOutCaps(1, &caps));
  EXPECT_EQ(caps.formats, uint32_t(kWave4S16));
  EXPECT_FALSE(backend.WaveOutCaps(2, &caps));
}

TEST(BackendSelection, TheSelectedBackendMakesTheDevices) {
  VirtualBackend backend;
  SelectBackend(&backend);
  EXPECT_EQ(&CurrentBackend(), &backend);
  // Null drops the selected backend. This has to happen before the local object goes out of scope,
  // or the selection would still refer to it.
  SelectBackend(nullptr);
  EXPECT_NE(&CurrentBackend(), &backend);
}

}  // namespace
}  // namespace audio
