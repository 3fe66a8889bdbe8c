// The SDL2 backend on SDL's own headless drivers: "disk" writes what the device plays to a
// file, so the bytes the callback consumed can be compared with what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/audio/backend.h"

namespace audio {
namespace {

// Selects an SDL audio driver through the environment for the lifetime of the object, then
// restores the earlier setting. An earlier value that was set but empty is treated as unset.
class Driver {
 public:
  explicit Driver(const char* name) {
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
    setenv("SDL_AUDIODRIVER", name, 1);
  }
  ~Driver() {
    if (old_.empty())
      unsetenv("SDL_AUDIODRIVER");
    else
      setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

// Names the file SDL's disk driver writes to. It must exist before the device is opened, because
// the driver takes the path from the environment at that time. The process id in the name keeps
// test processes running side by side apart.
class DiskFile {
 public:
  DiskFile()
      : path_(std::filesystem::temp_directory_path() / ("npdrx_disk_" + std::to_string(getpid()) + ".raw")) {
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  ~DiskFile() {
    std::filesystem::remove(path_);
    unsetenv("SDL_DISKAUDIOFILE");
  }
  // Returns the whole file. The tests call it after the block that owns the device has ended, so
  // that the output is complete.
  std::vector<uint8_t> Read() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

// i * 7 alone would repeat every 256 bytes; the i / 251 term shifts later rounds. Pattern(0) is 0
// but Pattern(256) is 1792 + 1, which is 1 as a byte, so a repeated or swapped block shows up.
uint8_t Pattern(size_t i) { return static_cast<uint8_t>(i * 7 + i / 251); }

TEST(SdlBackend, NoUsableDeviceFailsWithoutAWord) {
  for (const char* name : {"nosuchdriver", "alsa"}) {
    SCOPED_TRACE(name);
    Driver driver(name);
    ::testing::internal::CaptureStderr();
    auto device = SdlBackend().CreateStreamingDevice();
    const bool streaming = device && device->CreateStreamingBuffer(PcmFormat{}, 24576, kCapsCtrlPositionNotify);
    // Closed while stderr is still captured, so that anything printed on shutdown counts as well.
    device.reset();
    MessageQueue messages;
    const bool queued = SdlBackend().WaveOutDeviceCount() > 0 && SdlBackend().OpenWaveOut(0, PcmFormat{}, &messages);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    // Whether "alsa" opens depends on the machine, so for that name only the silence on stderr is
    // checked.
    if (std::string(name) == "nosuchdriver") {
      EXPECT_FALSE(streaming);
      EXPECT_FALSE(queued);
      EXPECT_EQ(SdlBackend().WaveOutDeviceCount(), 0);
    }
  }
}

// A 24576-byte ring of Pattern bytes that signals `quarter` at 6144; null if it cannot be made.
std::unique_ptr<SoundBuffer> PatternRing(StreamingDevice& device, Event& quarter) {
  auto buffer = device.CreateStreamingBuffer(PcmFormat{}, 24576, kCapsCtrlPositionNotify);
  if (!buffer) return nullptr;
  uint8_t *first, *second;
  uint32_t firstBytes, secondBytes;
  if (!buffer->Lock(0, 24576, &first, &firstBytes, &second, &secondBytes)) return nullptr;
  for (uint32_t i = 0; i < firstBytes; ++i) first[i] = Pattern(i);
  buffer->Unlock(first, firstBytes, second, secondBytes);
  NotifyPosition at{6144, &quarter};
  if (!buffer->Notify()->SetNotificationPositions(&at, 1)) return nullptr;
  return buffer;
}

// Plays the ring from its start until the position passes 6144; false if it never does.
bool PlayToTheQuarter(SoundBuffer& buffer, Event& quarter) {
  Event* wait[] = {&quarter};
  buffer.SetCurrentPosition(0);
  return buffer.Play(true) && WaitForAny(wait, 1, 20000) == 0;
}

// The ring's first quarter, in order, somewhere in what the device played.
void ExpectTheRingFromItsStart(const std::vector<uint8_t>& played) {
  std::vector<uint8_t> ring(6144);
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = Pattern(i);
  auto start = std::search(played.begin(), played.end(), ring.begin(), ring.begin() + 64);
  ASSERT_NE(start, played.end());
  ASSERT_GE(played.end() - start, 6144);
  EXPECT_TRUE(std::equal(ring.begin(), ring.end(), start));
}

TEST(SdlBackend, StreamingBufferPlaysTheRingInOrderAndSignalsThePosition) {
  Driver driver("disk");
  DiskFile file;
  {
    auto device = SdlBackend().CreateStreamingDevice();
    ASSERT_TRUE(device);
    Event quarter;
    auto buffer = PatternRing(*device, quarter);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(PlayToTheQuarter(*buffer, quarter));
  }
  // Until Play the device plays silence; then the ring from its start, in order.
  ExpectTheRingFromItsStart(file.Read());
}

// A stopped ring lets its SDL device go, since a paused SDL device still streams
// silence (through a sound server, a share of a core): nothing more is written while it
// is stopped. Playing opens a device again, which plays the ring from its position.
TEST(SdlBackend, StoppedStreamingBufferClosesItsDeviceAndPlayOpensOneAgain) {
  Driver driver("disk");
  DiskFile file;
  auto device = SdlBackend().CreateStreamingDevice();
  ASSERT_TRUE(device);
  Event quarter;
  auto buffer = PatternRing(*device, quarter);
  ASSERT_TRUE(buffer);
  ASSERT_TRUE(PlayToTheQuarter(*buffer, quarter));

  ASSERT_TRUE(buffer->Stop());
  // The device is closed in the background (paused, it writes silence until then).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const size_t stoppedAt = file.Read().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the disk driver writes in real time
  EXPECT_EQ(file.Read().size(), stoppedAt);

  ASSERT_TRUE(PlayToTheQuarter(*buffer, quarter));
  buffer.reset();
  // The device opened again starts a new file.
  ExpectTheRingFromItsStart(file.Read());
}

TEST(SdlBackend, QueuedBuffersPlayInOrderAndComeBackAsMessages) {
  Driver driver("disk");
  DiskFile file;
  std::vector<uint8_t> a(8192), b(8192);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = Pattern(i);
    // b carries on the pattern where a stops: a[0] is 0 and b[0] is Pattern(8192), 32 as a byte.
    // Buffers played in the wrong order cannot match.
    b[i] = Pattern(i + 8192);
  }
  {
    ASSERT_EQ(SdlBackend().WaveOutDeviceCount(), 1);
    WaveCaps caps;
    ASSERT_TRUE(SdlBackend().WaveOutCaps(0, &caps));
    EXPECT_EQ(caps.formats, uint32_t(kWaveAllFormats));
    MessageQueue messages;
    auto wave = SdlBackend().OpenWaveOut(0, PcmFormat{}, &messages);
    ASSERT_TRUE(wave);
    WaveHeader ha{a.data(), 8192}, hb{b.data(), 8192};
    // Paused until both buffers are queued, so the device cannot run dry between them. A gap of
    // silence would move b away from start + 8192.
    wave->Pause();
    for (WaveHeader* h : {&ha, &hb}) ASSERT_TRUE(wave->Prepare(h) && wave->Write(h));
    wave->Restart();
    ThreadMessage m;
    ASSERT_TRUE(messages.Get(&m, 20000));
    EXPECT_EQ(m.header, &ha);
    ASSERT_TRUE(messages.Get(&m, 20000));
    EXPECT_EQ(m.header, &hb);
    // Both headers have come back by now, so nothing is left in the queue and both can be
    // unprepared.
    EXPECT_TRUE(wave->Reset());
    EXPECT_TRUE(wave->Unprepare(&ha) && wave->Unprepare(&hb));
  }
  const std::vector<uint8_t> played = file.Read();
  ASSERT_GE(played.size(), 16384u);
  // Paused, the device plays silence first; then the two buffers, in order.
  auto start = std::search(played.begin(), played.end(), a.begin(), a.begin() + 64);
  ASSERT_NE(start, played.end());
  ASSERT_GE(played.end() - start, 16384);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), start));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), start + 8192));
}

}  // namespace
}  // namespace audio
