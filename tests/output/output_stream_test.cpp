/*
 * Checks shared sound output from open to close: streams are opened on the fixture's virtual
 * device, frames are pulled through it, and what it played is compared with what the fills wrote.
 * SelectOutput comes first and picks the path, 0 for queued wave buffers or 1 for a looping ring.
 * OpenStream then registers a user, and Consume makes the device play a given number of frames.
 * Users share one device, one format and one state object. Apart from the queued path's priming,
 * fills run on an output thread, so the tests take a fill's lock before reading what it recorded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>

#include "tests/output/output_fixture.h"

namespace npdrx::testing {
namespace {

// Consume counts frames, while buffer sizes and recordings count bytes. The divisor 4 is two
// channels of two bytes, so these two constants only fit tests that play 16-bit stereo.
constexpr int32_t kQueueFrames = kQueueBufferBytes / 4;  // at 16-bit stereo
constexpr int32_t kRingFrames = kRingBytes / 4;

TEST_F(OutputTest, QueuedPathPrimesEightBuffersInsideOpen) {
  TraceFill fill;
  OutputStream stream;
  OpenStream(&stream, &TraceFill::Fill, &fill, nullptr);

  SharedOutput& s = TheSharedOutput();
  EXPECT_EQ(s.outputRunning, 1);
  EXPECT_EQ(s.streamUsers, 1);
  auto st = device.GetStatus();
  EXPECT_TRUE(st.waveOpen);
  EXPECT_EQ(st.waveFormat, (audio::PcmFormat{2, 2, 44100}));
  EXPECT_EQ(st.waveWrites, kQueueBuffers);
  EXPECT_EQ(st.waveQueued, kQueueBuffers);
  EXPECT_EQ(st.waveRestarts, 1);
  EXPECT_FALSE(st.wavePaused);
  // All eight fills ran before OpenStream returned, on this thread.
  std::lock_guard<std::mutex> hold(fill.lock);
  // Asserted rather than expected because the loop indexes both vectors. Fill appends to lengths
  // and threads together, so one size check covers the two.
  ASSERT_EQ(fill.lengths.size(), size_t(kQueueBuffers));
  for (size_t i = 0; i < fill.lengths.size(); ++i) {
    EXPECT_EQ(fill.lengths[i], kQueueBufferBytes);
    EXPECT_EQ(fill.threads[i], std::this_thread::get_id());
  }
  EXPECT_EQ(fill.seenFormat.sampleRate, 44100);
  // Priming only queues data. Nothing counts as played until Consume is called.
  EXPECT_EQ(device.Recorded().size(), 0u);
}

TEST_F(OutputTest, QueuedPathPlaysExactlyWhatTheFillWrote) {
  TraceFill fill;
  // The running counter makes neighbouring buffers differ, so a buffer that is dropped, repeated
  // or played out of order breaks the byte comparison below.
  fill.ramp = true;
  OutputStream stream;
  OpenStream(&stream, &TraceFill::Fill, &fill, nullptr);
  // Thirteen buffers go past the eight primed ones, so refills are played too, and the extra 100
  // frames stop the device in the middle of a buffer.
  const int32_t frames = kQueueFrames * 13 + 100;
  ASSERT_EQ(device.Consume(frames), frames);
  CloseStream(&stream);

  std::vector<uint8_t> played = device.Recorded();
  ASSERT_EQ(played.size(), size_t(frames) * 4);
  std::lock_guard<std::mutex> hold(fill.lock);
  // The fills run ahead of playback, so they have written at least as much as was played. The
  // check also keeps std::equal from reading past the end of the written bytes.
  ASSERT_GE(fill.written.size(), played.size());
  EXPECT_TRUE(std::equal(played.begin(), played.end(), fill.written.begin()));
  // Starts after the primed buffers, which ran on this thread inside OpenStream. Every later
  // refill must come from another thread.
  for (size_t i = kQueueBuffers; i < fill.threads.size(); ++i) {
    EXPECT_NE(fill.threads[i], std::this_thread::get_id());
    EXPECT_EQ(fill.lengths[i], kQueueBufferBytes);
  }
}

TEST_F(OutputTest, StreamingPathPlaysItsOpeningSilenceThenQuarters) {
  int window = 0;
  // The window and the level 3 are handed on to the device, where the status checks below find
  // them again.
  SelectOutput(1, 3, &window);
  TraceFill fill;
  fill.ramp = true;
  OutputStream stream;
  OpenStream(&stream, &TraceFill::Fill, &fill, nullptr);
  ASSERT_EQ(TheSharedOutput().outputRunning, 1);
  auto st = device.GetStatus();
  EXPECT_EQ(st.cooperativeWindow, &window);
  EXPECT_EQ(st.cooperativeLevel, 3);
  EXPECT_TRUE(st.primaryPlaying);
  EXPECT_EQ(st.primaryFormat, (audio::PcmFormat{2, 2, 44100}));
  // The notify offsets expected below fit a ring of 24576 bytes. Its quarters start at 0, 6144,
  // 12288 and 18432, and 4096 bytes before each gives 20480 (wrapped round from the ring's end),
  // 2048, 8192 and 14336.
  EXPECT_EQ(st.streamingBytes, uint32_t(kRingBytes));
  EXPECT_EQ(st.streamingFormat, (audio::PcmFormat{2, 2, 44100}));
  EXPECT_EQ(st.streamingCaps, uint32_t(audio::kCapsGetCurrentPosition2 | audio::kCapsGlobalFocus |
                                       audio::kCapsCtrlPositionNotify | audio::kCapsCtrlVolume |
                                       audio::kCapsCtrlPan | audio::kCapsCtrlFrequency));
  EXPECT_TRUE(st.streamingPlaying && st.streamingLooping);
  // Quarter q is filled when the play position is 4096 bytes short of it.
  EXPECT_EQ(st.notifyOffsets, (std::vector<uint32_t>{20480, 2048, 8192, 14336}));
  EXPECT_EQ(fill.calls.load(), 0);  // nothing is filled before the ring starts

  // Three times round the ring, so every quarter is refilled and the wrap from the last quarter to
  // the first is heard more than once.
  const int32_t frames = kRingFrames * 3;
  ASSERT_EQ(device.Consume(frames), frames);
  CloseStream(&stream);

  std::vector<uint8_t> played = device.Recorded();
  ASSERT_EQ(played.size(), size_t(frames) * 4);
  // The ring starts on silence that no fill wrote, so the recording is this silence followed by
  // the fills' bytes from their very first one. The comparison below shifts by the same amount.
  EXPECT_TRUE(AllSamples(played, 0, kOpeningSilenceBytes, 0));
  EXPECT_FALSE(device.GetStatus().streamingOpen);
  std::lock_guard<std::mutex> hold(fill.lock);
  ASSERT_GE(fill.written.size(), played.size() - kOpeningSilenceBytes);
  EXPECT_TRUE(std::equal(played.begin() + kOpeningSilenceBytes, played.end(), fill.written.begin()));
  // Starts at 0, unlike the queued test, because this path primes nothing on the opening thread.
  for (size_t i = 0; i < fill.lengths.size(); ++i) {
    EXPECT_EQ(fill.lengths[i], kQuarterBytes);
    EXPECT_NE(fill.threads[i], std::this_thread::get_id());
  }
}

// Polls until `done` holds; false after a generous bound (it only ends a failing run).
template <typename Done>
bool Eventually(Done done) {
  // At least 20 seconds in all. The predicate is called once more after the loop, so it must be
  // cheap and free of side effects.
  for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// A ring whose only user is quiet stops once what it wrote has played, and plays no
// more; what wakes it is heard from the first frame it plays again, and from then on
// every fill in order: by the user speaking, or by a second user opening.
TEST_F(OutputTest, StreamingRingRestsWhileItsUsersAreQuietAndWakesAtOnce) {
  for (const bool secondWakes : {false, true}) {
    SCOPED_TRACE(secondWakes ? "second user opens" : "first user speaks");
    SelectOutput(1, 3, nullptr);
    device.ClearRecorded();
    // Declared inside the loop so that each pass starts with empty records and a counter at 0.
    TraceFill first, second;
    second.add = 7;
    OutputStream firstStream, secondStream;
    OpenStream(&firstStream, &TraceFill::Fill, &first, nullptr);
    SetStreamQuiet(&firstStream, true);
    // Quiet fills write nothing; the ring rests within a pass.
    EXPECT_LT(device.Consume(kRingFrames * 2), kRingFrames * 2);
    // Polled because the ring may come to rest a little after Consume has returned.
    ASSERT_TRUE(Eventually([&] { return !device.GetStatus().streamingPlaying; }));
    EXPECT_EQ(device.Consume(kRingFrames), 0);
    EXPECT_TRUE(AllSamples(device.Recorded(), 0, device.Recorded().size(), 0));

    size_t firstMark = 0;
    {
      // Fill reads these settings and appends to the record under the same lock, so the mark falls
      // between two fills: bytes before it came from the quiet time, bytes after it carry the new
      // values.
      std::lock_guard<std::mutex> hold(first.lock);
      // With the counter still at 0, the first sample after the mark is 0 + 100 + 0 = 100. It
      // cannot be mistaken for silence, which the check on the first frame relies on.
      first.add = 100;
      first.ramp = true;
      firstMark = first.written.size();
    }
    if (secondWakes) {
      OpenStream(&secondStream, &TraceFill::Fill, &second, nullptr);
    } else {
      SetStreamQuiet(&firstStream, false);
    }
    // A resting ring plays nothing, so Consume would come back short if it were called before the
    // ring runs again.
    ASSERT_TRUE(Eventually([&] { return device.GetStatus().streamingPlaying; }));
    device.ClearRecorded();
    const int32_t frames = kRingFrames * 2;
    ASSERT_EQ(device.Consume(frames), frames);
    if (secondWakes) CloseStream(&secondStream);
    CloseStream(&firstStream);

    const std::vector<uint8_t> played = device.Recorded();
    std::lock_guard<std::mutex> hold(first.lock);
    // The first user's fill must have run for all that was played, also when it was the second
    // user who woke the ring.
    ASSERT_GE(first.written.size() - firstMark, played.size());
    std::vector<uint8_t> expected(first.written.begin() + static_cast<std::ptrdiff_t>(firstMark),
                                  first.written.begin() + static_cast<std::ptrdiff_t>(firstMark + played.size()));
    // Fill copies the buffer after its own addition, so the copy of whoever writes last is the
    // finished mix. With both users the first sample is 100 + 7 = 107, and only the second user's
    // record matches what was played.
    if (secondWakes) {
      std::lock_guard<std::mutex> holdSecond(second.lock);
      ASSERT_GE(second.written.size(), played.size());
      expected.assign(second.written.begin(), second.written.begin() + static_cast<std::ptrdiff_t>(played.size()));
    }
    EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin()));
    // Four bytes are one stereo frame. If silence left in the ring were played first, this frame
    // would be zero.
    EXPECT_FALSE(AllSamples(played, 0, 4, 0));  // the first frame played is the user's
  }
}

// With no window given, the device's cooperative window is the foreground window if there is one,
// otherwise the desktop. The streams have no fill, since only the opening matters here.
TEST_F(OutputTest, StreamingPathWithoutWindowUsesForegroundThenDesktop) {
  int foreground = 0;
  SelectOutput(1, 3, nullptr);
  // The casts give both elements the type void*, which the braced list needs to deduce its type.
  for (void* focus : {static_cast<void*>(&foreground), static_cast<void*>(nullptr)}) {
    audio::VirtualBackend::Config config;
    config.foregroundWindow = focus;
    device.Configure(config);
    OutputStream stream;
    OpenStream(&stream, nullptr, nullptr, nullptr);
    EXPECT_EQ(device.GetStatus().cooperativeWindow, focus ? focus : audio::DesktopWindow());
    CloseStream(&stream);
  }
}

// Needs no device, as the chain is a plain function on a format. It steps like a binary counter:
// the rate changes fastest, then the sample size, then the channels. From {2, 2, 22050} the rate
// goes back up to 44100 while samples drop to one byte. After {1, 1, 22050} it returns false.
TEST(OutputFallback, ChainFromTheDefaultFormat) {
  const StreamFormat expected[] = {{2, 2, 44100}, {2, 2, 22050}, {1, 2, 44100}, {1, 2, 22050},
                                   {2, 1, 44100}, {2, 1, 22050}, {1, 1, 44100}, {1, 1, 22050}};
  StreamFormat f{2, 2, 44100};
  for (size_t i = 1; i < std::size(expected); ++i) {
    ASSERT_TRUE(NextFallbackFormat(&f));
    EXPECT_EQ(f.bytesPerSample, expected[i].bytesPerSample) << i;
    EXPECT_EQ(f.channels, expected[i].channels) << i;
    EXPECT_EQ(f.sampleRate, expected[i].sampleRate) << i;
  }
  EXPECT_FALSE(NextFallbackFormat(&f));
}

// Each device accepts a single format, so the open has to end at that entry of the fallback chain;
// kWave2M08 alone, for example, leads to the last one. The shared state, the device and the format
// passed to the fill must then all agree.
TEST_F(OutputTest, DeviceTakingOneFormatOpensInIt) {
  struct Case {
    uint32_t caps;
    StreamFormat opened;
  };
  const Case cases[] = {
      {audio::kWave4S16, {2, 2, 44100}}, {audio::kWave2S16, {2, 2, 22050}}, {audio::kWave4S08, {1, 2, 44100}},
      {audio::kWave2S08, {1, 2, 22050}}, {audio::kWave4M16, {2, 1, 44100}}, {audio::kWave2M16, {2, 1, 22050}},
      {audio::kWave4M08, {1, 1, 44100}}, {audio::kWave2M08, {1, 1, 22050}},
  };
  for (const Case& c : cases) {
    audio::VirtualBackend::Config config;
    config.waveDevices = {c.caps};
    device.Configure(config);
    TraceFill fill;
    OutputStream stream;
    OpenStream(&stream, &TraceFill::Fill, &fill, nullptr);
    const StreamFormat& f = TheSharedOutput().format;
    EXPECT_EQ(f.bytesPerSample, c.opened.bytesPerSample) << c.caps;
    EXPECT_EQ(f.channels, c.opened.channels) << c.caps;
    EXPECT_EQ(f.sampleRate, c.opened.sampleRate) << c.caps;
    EXPECT_EQ(device.GetStatus().waveFormat,
              (audio::PcmFormat{c.opened.bytesPerSample, c.opened.channels, c.opened.sampleRate}));
    // Read through SeenRate, which takes the lock, because the stream is still open and its fill
    // may be running.
    EXPECT_EQ(fill.SeenRate(), c.opened.sampleRate);
    CloseStream(&stream);
  }
}

// A format is offered to all devices before the next format is tried. Device 0 would take 22050
// Hz, but device 1 takes the preferred 44100 Hz, so it wins, and device 2 is not needed.
TEST_F(OutputTest, FirstDeviceThatTakesTheFormatIsChosen) {
  audio::VirtualBackend::Config config;
  config.waveDevices = {audio::kWave2S16, audio::kWave4S16 | audio::kWave2S16, audio::kWaveAllFormats};
  device.Configure(config);
  OutputStream stream;
  OpenStream(&stream, nullptr, nullptr, nullptr);
  EXPECT_EQ(device.GetStatus().waveDevice, 1);
  EXPECT_EQ(TheSharedOutput().format.sampleRate, 44100);
  CloseStream(&stream);
}

TEST_F(OutputTest, RequestedFormatIsTriedFirst) {
  OutputStream stream;
  // This is the last entry of the fallback chain, and the device also takes the default format, so
  // getting it shows that the request went ahead of the chain.
  const StreamFormat mono8{1, 1, 22050};
  OpenStream(&stream, nullptr, nullptr, &mono8);
  EXPECT_EQ(device.GetStatus().waveFormat, (audio::PcmFormat{1, 1, 22050}));
  CloseStream(&stream);
}

// A failed open leaves nothing open and registers nobody; the next open tries again.
TEST_F(OutputTest, FailedOpenLeavesSilenceAndTheNextOpenRetries) {
  using Fail = audio::VirtualBackend::Fail;
  struct Case {
    int32_t useDirectSound;
    Fail fail;
    std::vector<uint32_t> waveDevices;
  };
  // The first six entries break one step each of opening the streaming path. The last three are
  // for the queued path: the open itself fails, there is no device, or the only device takes none
  // of the formats tried.
  const Case cases[] = {
      {1, Fail::kCreateDevice, {audio::kWaveAllFormats}}, {1, Fail::kCooperativeLevel, {audio::kWaveAllFormats}},
      {1, Fail::kPrimaryBuffer, {audio::kWaveAllFormats}}, {1, Fail::kStreamingBuffer, {audio::kWaveAllFormats}},
      {1, Fail::kNotify, {audio::kWaveAllFormats}},        {1, Fail::kPositions, {audio::kWaveAllFormats}},
      {0, Fail::kWaveOpen, {audio::kWaveAllFormats}},      {0, Fail::kNone, {}},
      {0, Fail::kNone, {audio::kWave1S16}},  // 11.025 kHz only: never asked for
  };
  SharedOutput& s = TheSharedOutput();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fail));
    SelectOutput(c.useDirectSound, 3, nullptr);
    audio::VirtualBackend::Config config;
    config.fail = c.fail;
    config.waveDevices = c.waveDevices;
    device.Configure(config);
    TraceFill fill;
    OutputStream stream;
    OpenStream(&stream, &TraceFill::Fill, &fill, nullptr);
    EXPECT_EQ(s.outputRunning, 0);
    EXPECT_EQ(s.streamUsers, 0);
    EXPECT_EQ(stream.device, nullptr);
    auto st = device.GetStatus();
    EXPECT_FALSE(st.streamingDeviceOpen || st.primaryOpen || st.streamingOpen || st.waveOpen);
    CloseStream(&stream);  // harmless
    // With nothing open the device has nothing to play, so it takes no frames and no fill is
    // called.
    EXPECT_EQ(device.Consume(100), 0);
    EXPECT_EQ(fill.calls.load(), 0);

    // Clears the failure and brings back the default devices. The path stays the same, so the
    // retry goes through the very steps that failed before.
    device.Configure({});
    OutputStream retry;
    OpenStream(&retry, &TraceFill::Fill, &fill, nullptr);
    EXPECT_EQ(s.outputRunning, 1);
    CloseStream(&retry);
    EXPECT_EQ(s.outputRunning, 0);
  }
}

// A device layer that runs out of memory while opening: on the streaming path before the
// output thread starts, on the queued path after it started.
class OutOfMemoryBackend : public audio::VirtualBackend {
 public:
  std::unique_ptr<audio::StreamingDevice> CreateStreamingDevice() override { throw std::bad_alloc(); }
  std::unique_ptr<audio::WaveOut> OpenWaveOut(int32_t, const audio::PcmFormat&, audio::MessageQueue*) override {
    throw std::bad_alloc();
  }
};

// Nothing escapes OpenStream, nothing stays registered or running, and the next open on a
// device that works is heard.
TEST_F(OutputTest, DeviceLayerOutOfMemoryIsAFailedOpen) {
  SharedOutput& s = TheSharedOutput();
  for (int32_t useDirectSound : {1, 0}) {
    SCOPED_TRACE(useDirectSound);
    SelectOutput(useDirectSound, 3, nullptr);
    OutOfMemoryBackend failing;
    audio::SelectBackend(&failing);
    TraceFill fill;
    OutputStream stream;
    EXPECT_NO_THROW(OpenStream(&stream, &TraceFill::Fill, &fill, nullptr));
    EXPECT_EQ(s.outputRunning, 0);
    EXPECT_EQ(s.streamUsers, 0);
    EXPECT_EQ(stream.device, nullptr);
    // The failing backend lives only for this pass, so the fixture's device is selected again
    // before it is destroyed.
    audio::SelectBackend(&device);
    OutputStream retry;
    OpenStream(&retry, &TraceFill::Fill, &fill, nullptr);
    EXPECT_EQ(s.outputRunning, 1);
    EXPECT_NE(retry.device, nullptr);
    CloseStream(&retry);
  }
}

// Runs each test on both paths, with the parameter passed on as SelectOutput's first argument. The
// added values tell who was heard: 100 is the first user alone, 7 the second alone, 107 both.
// Fills and streams are members, so they are still alive when TearDown closes what a test left
// open.
class TwoUsersTest : public OutputTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    // The base must run first: it selects the device and also a default output, which the next
    // line replaces.
    OutputTest::SetUp();
    SelectOutput(GetParam(), 3, nullptr);
    first.add = 100;
    second.add = 7;
  }
  bool Streaming() const { return GetParam() == 1; }
  // Bytes the device plays before a change made right after the first open is heard:
  // the ring's opening silence, or the eight primed buffers.
  size_t Lead() const { return Streaming() ? kOpeningSilenceBytes : size_t(kQueueBuffers) * kQueueBufferBytes; }
  // Frames produced by one fill call, the step in which a change of users becomes audible.
  int32_t BufferFrames() const { return Streaming() ? kQuarterBytes / 4 : kQueueFrames; }
  // The ring opens on silence. The queued path's primed buffers were filled before a second user
  // could join, so they hold the first user's 100.
  int16_t LeadValue() const { return Streaming() ? 0 : 100; }

  TraceFill first, second;
  OutputStream firstStream, secondStream;
};

TEST_P(TwoUsersTest, SecondUserJoinsWithoutRestartAndIsHeardFromTheNextBuffer) {
  OpenStream(&firstStream, &TraceFill::Fill, &first, nullptr);
  // A snapshot of the device's counters. If they are unchanged after the second open, the device
  // was neither reopened nor restarted.
  const auto before = device.GetStatus();
  // A joining user's format is not applied: the device keeps 44100 Hz, and the second fill is told
  // that rate.
  const StreamFormat other{1, 1, 11025};
  OpenStream(&secondStream, &TraceFill::Fill, &second, &other);
  SharedOutput& s = TheSharedOutput();
  EXPECT_EQ(s.streamUsers, 2);
  EXPECT_EQ(s.format.sampleRate, 44100);
  EXPECT_EQ(secondStream.device, nullptr);
  const auto after = device.GetStatus();
  EXPECT_EQ(after.waveOpens, before.waveOpens);
  EXPECT_EQ(after.waveRestarts, before.waveRestarts);
  EXPECT_EQ(after.streamingDevicesCreated, before.streamingDevicesCreated);

  const int32_t frames = static_cast<int32_t>(Lead() / 4) + BufferFrames() * 6;
  ASSERT_EQ(device.Consume(frames), frames);
  std::vector<uint8_t> played = device.Recorded();
  EXPECT_TRUE(AllSamples(played, 0, Lead(), LeadValue()));
  // The mix starts exactly where the lead ends, with no buffer in between that carries the first
  // user alone.
  EXPECT_TRUE(AllSamples(played, Lead(), played.size(), 107));
  EXPECT_EQ(second.SeenRate(), 44100);
}

TEST_P(TwoUsersTest, SecondUserLeavingIsNeverCalledAgainAndTheDeviceRuns) {
  OpenStream(&firstStream, &TraceFill::Fill, &first, nullptr);
  OpenStream(&secondStream, &TraceFill::Fill, &second, nullptr);
  // Plays past the lead so that the second fill has certainly been called before its stream
  // closes.
  device.Consume(static_cast<int32_t>(Lead() / 4) + BufferFrames() * 3);
  CloseStream(&secondStream);
  // Taken after CloseStream has returned. Any later call of the second fill would raise the count
  // above this value.
  const int32_t callsAtClose = second.calls.load();
  EXPECT_GT(callsAtClose, 0);
  device.ClearRecorded();
  // Up to a lead's worth of mixed sound may still be queued when the user leaves, so that much is
  // played off before the four buffers that are checked.
  const int32_t frames = static_cast<int32_t>(Lead() / 4) + BufferFrames() * 4;
  ASSERT_EQ(device.Consume(frames), frames);
  EXPECT_EQ(second.calls.load(), callsAtClose);
  SharedOutput& s = TheSharedOutput();
  EXPECT_EQ(s.outputRunning, 1);
  EXPECT_EQ(s.streamUsers, 1);
  // After what was already queued, the first user alone is heard.
  std::vector<uint8_t> played = device.Recorded();
  // Only the tail is checked: 4 buffers times the frames in each times 4 bytes per frame. Earlier
  // samples may still be 107.
  EXPECT_TRUE(AllSamples(played, played.size() - 4 * BufferFrames() * 4, played.size(), 100));

  // A user can join again after leaving.
  OpenStream(&secondStream, &TraceFill::Fill, &second, nullptr);
  EXPECT_EQ(s.streamUsers, 2);
  device.Consume(static_cast<int32_t>(Lead() / 4) + BufferFrames() * 2);
  EXPECT_GT(second.calls.load(), callsAtClose);
}

TEST_P(TwoUsersTest, FirstUserClosingLastStopsTheDevice) {
  OpenStream(&firstStream, &TraceFill::Fill, &first, nullptr);
  OpenStream(&secondStream, &TraceFill::Fill, &second, nullptr);
  CloseStream(&secondStream);
  CloseStream(&firstStream);
  SharedOutput& s = TheSharedOutput();
  EXPECT_EQ(s.outputRunning, 0);
  EXPECT_EQ(s.streamUsers, 0);
  EXPECT_EQ(firstStream.device, nullptr);
  auto st = device.GetStatus();
  EXPECT_FALSE(st.waveOpen || st.streamingOpen || st.primaryOpen || st.streamingDeviceOpen);
  // Both streams are closed, so this count is final and asking the device for more frames must not
  // change it.
  const int32_t calls = first.calls.load();
  EXPECT_EQ(device.Consume(100), 0);
  EXPECT_EQ(first.calls.load(), calls);
  CloseStream(&firstStream);  // a second close does nothing
  EXPECT_EQ(s.outputRunning, 0);
}

// The order is the library's to keep; should a first user leave early anyway, the device
// stays with the remaining user and the leaver's fill is never called again.
TEST_P(TwoUsersTest, FirstUserLeavingEarlyHandsTheDeviceOver) {
  OpenStream(&firstStream, &TraceFill::Fill, &first, nullptr);
  OpenStream(&secondStream, &TraceFill::Fill, &second, nullptr);
  CloseStream(&firstStream);
  const int32_t calls = first.calls.load();
  EXPECT_EQ(firstStream.device, nullptr);
  // The device handle moves from the leaver's stream to the remaining one, which from then on is
  // the user whose close stops the device.
  EXPECT_NE(secondStream.device, nullptr);
  device.Consume(static_cast<int32_t>(Lead() / 4) + BufferFrames() * 3);
  EXPECT_EQ(first.calls.load(), calls);
  EXPECT_GT(second.calls.load(), 0);
  CloseStream(&secondStream);
  EXPECT_EQ(TheSharedOutput().outputRunning, 0);
  auto st = device.GetStatus();
  EXPECT_FALSE(st.waveOpen || st.streamingOpen);
}

TEST_P(TwoUsersTest, ThirdUserIsNotTaken) {
  TraceFill third;
  OutputStream thirdStream;
  OpenStream(&firstStream, &TraceFill::Fill, &first, nullptr);
  OpenStream(&secondStream, &TraceFill::Fill, &second, nullptr);
  OpenStream(&thirdStream, &TraceFill::Fill, &third, nullptr);
  EXPECT_EQ(TheSharedOutput().streamUsers, 2);
  // Plays long enough for any registered fill to be called, so the third user's zero is not just a
  // matter of timing.
  device.Consume(static_cast<int32_t>(Lead() / 4) + BufferFrames() * 2);
  EXPECT_EQ(third.calls.load(), 0);
  EXPECT_GT(second.calls.load(), 0);
  CloseStream(&thirdStream);  // not registered: changes nothing
  EXPECT_EQ(TheSharedOutput().streamUsers, 2);
}

// The values 0 and 1 are SelectOutput's path choice, and the lambda turns them into readable test
// name suffixes.
INSTANTIATE_TEST_SUITE_P(BothPaths, TwoUsersTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Streaming" : "Queued"; });

}  // namespace
}  // namespace npdrx::testing
