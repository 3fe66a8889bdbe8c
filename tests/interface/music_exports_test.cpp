/*
 * Drives the exported music calls against a virtual device and compares what it recorded, byte for
 * byte, with an offline render of the same song. Without DRGL_Init a song goes out through the
 * queued wave device; after it, through the streaming device, which the music and the sound
 * effects share. The tests also watch the current player and the shared output's running flag and
 * user count, which show who still holds the device. Sound reaches the recording only when a test
 * consumes frames, so each one sets up its calls, consumes, then compares.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/interface/music_fixture.h"

// Sound-effect exports, declared here for the tests that mix an effect over the music.
extern "C" int32_t DRGL_PlaySound(int32_t slot, const void* data, int32_t length, int32_t width, int32_t channels,
                                  int32_t rate);

namespace npdrx::testing {
namespace {

// A frame is four bytes, one 16-bit sample for each of two channels; a 6144-byte quarter of the
// ring is thus 1536 frames.
constexpr int32_t kQueuedFrames = kQueueBufferBytes / 4;
constexpr int32_t kRingFrames = kRingBytes / 4;

// A song that opens the queued device itself: its eight buffers are primed inside the
// stream's open, before the song's ticks are registered, so they hold silence; the song
// proper follows from its first sample.
std::vector<uint8_t> QueuedPcm(const Bytes& song, int32_t frames) {
  // `frames` must be at least this many, since the rest is rendered from the difference. For 20
  // buffers, 8 are silence and 12 hold the song.
  const int32_t primed = kQueueBuffers * kQueuedFrames;
  std::vector<uint8_t> pcm(size_t(primed) * 4, 0);
  const std::vector<uint8_t> rest = OfflinePcm(song, frames - primed, kQueueBufferBytes);
  pcm.insert(pcm.end(), rest.begin(), rest.end());
  return pcm;
}

// A song written to the temporary folder for as long as the object lives. The process id keeps
// parallel test runs apart and the counter keeps files within one run apart.
class SongFile {
 public:
  explicit SongFile(const Bytes& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("npdrx_song_" + std::to_string(getpid()) + "_" + std::to_string(counter_++) + ".drb")) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a test can pass its path to the player.
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ~SongFile() { std::filesystem::remove(path_); }
  // The pointer belongs to path_ and is valid only while this object exists.
  const char* c_str() const { return path_.c_str(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

TEST_F(MusicTest, WithoutInitASongPlaysExactlyItsRenderThroughTheQueuedDevice) {
  const Bytes song = TwoChannelSong();
  ASSERT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
  EXPECT_TRUE(device.GetStatus().waveOpen);
  EXPECT_FALSE(device.GetStatus().streamingDeviceOpen);
  const int32_t frames = kQueuedFrames * 20;
  ASSERT_EQ(device.Consume(frames), frames);

  const std::vector<uint8_t> expected = QueuedPcm(song, frames);
  // Without this check, two silent recordings would also compare equal and prove nothing.
  ASSERT_FALSE(Silent(expected));
  EXPECT_TRUE(device.Recorded() == expected);
}

TEST_F(MusicTest, AfterInitASongPlaysThroughTheStreamingDeviceAtTheExclusiveLevel) {
  // Only the address matters: it stands for a window handle and is compared below with the one the
  // device was given.
  int window = 0;
  ASSERT_NE(DRGL_Init(&window), nullptr);
  auto st = device.GetStatus();
  EXPECT_TRUE(st.streamingOpen);
  EXPECT_EQ(st.cooperativeWindow, &window);
  EXPECT_EQ(st.cooperativeLevel, 3);

  const Bytes song = TwoChannelSong();
  ASSERT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
  EXPECT_EQ(device.GetStatus().streamingDevicesCreated, st.streamingDevicesCreated);  // joined, not reopened
  EXPECT_FALSE(device.GetStatus().waveOpen);
  const int32_t frames = kRingFrames * 5;
  ASSERT_EQ(device.Consume(frames), frames);

  // The ring's opening silence, then the song from its start in 6144-byte quarters.
  const std::vector<uint8_t> played = device.Recorded();
  // The opening silence takes up part of the consumed frames, so the render is shorter by that
  // many bytes divided by four.
  const std::vector<uint8_t> expected = OfflinePcm(song, frames - kOpeningSilenceBytes / 4, kQuarterBytes);
  // The sizes must agree before std::equal runs, because it is given no end for `played` and would
  // read past it.
  ASSERT_EQ(played.size(), size_t(kOpeningSilenceBytes) + expected.size());
  EXPECT_TRUE(Silent(played, 0, kOpeningSilenceBytes));
  ASSERT_FALSE(Silent(expected));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin() + kOpeningSilenceBytes));
}

TEST_F(MusicTest, StoppingTheSongLeavesTheEffectsPlayingAndTrashStopsTheDevice) {
  ASSERT_NE(DRGL_Init(nullptr), nullptr);
  const Bytes song = TwoChannelSong();
  ASSERT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
  // One user is DRGL_Init's own hold on the stream and the other is the song; stopping the song
  // below must drop the count to 1, not close the device.
  EXPECT_EQ(TheSharedOutput().streamUsers, 2);
  device.Consume(kRingFrames * 2);
  DRGL_StopMusic();
  EXPECT_EQ(Current(), nullptr);
  SharedOutput& s = TheSharedOutput();
  EXPECT_EQ(s.outputRunning, 1);
  EXPECT_EQ(s.streamUsers, 1);

  std::vector<int8_t> tone(40000);
  // A square wave: 20 samples at -60, then 20 at 60, about 1100 Hz at this rate. The 40000 samples
  // last about 0.9 s, longer than the two rings consumed below.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 20) % 2 ? 60 : -60;
  DRGL_PlaySound(0, tone.data(), static_cast<int32_t>(tone.size()), 1, 1, 44100);
  device.ClearRecorded();
  device.Consume(kRingFrames * 2);
  // One ring of what was filled before the sound started, then the sound alone.
  const std::vector<uint8_t> played = device.Recorded();
  EXPECT_FALSE(Silent(played, kRingBytes));

  DRGL_Trash();
  EXPECT_EQ(s.outputRunning, 0);
  EXPECT_FALSE(device.GetStatus().streamingOpen);
}

TEST_F(MusicTest, MissingFileLeavesTheCurrentSongPlaying) {
  const Bytes song = TwoChannelSong();
  SongFile file(song);
  DRGL_PlayMusic(file.c_str());
  SongPlayer* playing = Current();
  ASSERT_NE(playing, nullptr);
  EXPECT_EQ(playing->Status(), kStatusPlaying);
  device.Consume(kQueuedFrames * 3);

  // A missing file, an empty path and a directory: each must be refused before the running song is
  // touched.
  for (const char* name : {"/nonexistent/dir/song.drx", "", "/"}) DRGL_PlayMusic(name);
  DRGL_PlayMusic(nullptr);
  EXPECT_EQ(Current(), playing);
  EXPECT_EQ(playing->Status(), kStatusPlaying);
  // Uninterrupted: the device goes on with the same song where it was.
  device.Consume(kQueuedFrames * 9);
  // The 3 buffers before the refused calls and the 9 after form one stream of 12: 8 of silence,
  // then 4 of song. A restart would put fresh silence in the middle.
  const std::vector<uint8_t> expected = QueuedPcm(song, kQueuedFrames * 12);
  EXPECT_TRUE(device.Recorded() == expected);
}

TEST_F(MusicTest, SameFileTwiceRestartsTheSong) {
  const Bytes song = TwoChannelSong();
  SongFile file(song);
  DRGL_PlayMusic(file.c_str());
  // The extra 77 frames stop in the middle of a buffer, so the restart is tested from an uneven
  // position.
  device.Consume(kQueuedFrames * 5 + 77);
  device.ClearRecorded();
  DRGL_PlayMusic(file.c_str());
  ASSERT_NE(Current(), nullptr);
  device.Consume(kQueuedFrames * 10);
  // A restart opens the device anew, so the expected bytes begin again with the primed silence,
  // followed by two buffers from the song's first sample.
  EXPECT_TRUE(device.Recorded() == QueuedPcm(song, kQueuedFrames * 10));
}

TEST_F(MusicTest, StopAndTrashWithNothingPlayingAndTwiceAreHarmless) {
  DRGL_StopMusic();
  DRGL_StopMusic();
  DRGL_Trash();
  DRGL_Trash();
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(TheSharedOutput().outputRunning, 0);

  ASSERT_NE(DRGL_Init(nullptr), nullptr);
  const Bytes song = TwoChannelSong();
  DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size()));
  DRGL_StopMusic();
  DRGL_StopMusic();
  DRGL_Trash();
  DRGL_Trash();
  EXPECT_EQ(TheSharedOutput().outputRunning, 0);
  // The second DRGL_Trash must not release a user again, which would take the count below zero.
  EXPECT_EQ(TheSharedOutput().streamUsers, 0);
}

TEST_F(MusicTest, NullImageStartsAnEmptySongThatPlaysSilence) {
  EXPECT_EQ(DRGL_PlayMusicBuffer(nullptr, 0), 1);
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->Status(), kStatusPlaying);
  EXPECT_EQ(TheSharedOutput().outputRunning, 1);
  ASSERT_EQ(device.Consume(kQueuedFrames * 10), kQueuedFrames * 10);
  EXPECT_TRUE(Silent(device.Recorded()));
  // With a null pointer the length has to be ignored, whether positive or negative; believing
  // 12345 would mean reading through null.
  EXPECT_EQ(DRGL_PlayMusicBuffer(nullptr, 12345), 1);
  EXPECT_EQ(DRGL_PlayMusicBuffer(nullptr, -5), 1);
}

TEST_F(MusicTest, NewSongReplacesTheOldOneAndTheCallerMayFreeItsImage) {
  auto first = std::make_unique<Bytes>(TwoChannelSong(60));
  ASSERT_EQ(DRGL_PlayMusicBuffer(first->data(), static_cast<int32_t>(first->size())), 1);
  SongPlayer* old = Current();
  // Freed before anything is consumed, so playback has to work from the library's own copy of the
  // image.
  first.reset();
  device.Consume(kQueuedFrames * 2);
  device.ClearRecorded();
  auto second = std::make_unique<Bytes>(TwoChannelSong(48));
  // Kept for the expected render, as the image itself is freed before the comparison.
  const Bytes copy = *second;
  ASSERT_EQ(DRGL_PlayMusicBuffer(second->data(), static_cast<int32_t>(second->size())), 1);
  second.reset();
  EXPECT_NE(Current(), nullptr);
  (void)old;
  device.Consume(kQueuedFrames * 10);
  EXPECT_TRUE(device.Recorded() == QueuedPcm(copy, kQueuedFrames * 10));
}

TEST_F(MusicTest, InitWhileASongPlaysStopsTheSong) {
  const Bytes song = TwoChannelSong();
  ASSERT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
  ASSERT_NE(DRGL_Init(nullptr), nullptr);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_FALSE(device.GetStatus().waveOpen);
  EXPECT_TRUE(device.GetStatus().streamingOpen);
  // The one user left is the mixer that DRGL_Init set up; the stopped song no longer counts.
  EXPECT_EQ(TheSharedOutput().streamUsers, 1);
  // A second Init replaces the mixer: the device is closed and opened again.
  const int32_t created = device.GetStatus().streamingDevicesCreated;
  ASSERT_NE(DRGL_Init(nullptr), nullptr);
  EXPECT_EQ(device.GetStatus().streamingDevicesCreated, created + 1);
  EXPECT_EQ(TheSharedOutput().streamUsers, 1);
}

// Whatever becomes of the new bytes, the old song has stopped: its device session ended.
TEST_F(MusicTest, RejectedBinaryImageStopsTheCurrentSongFirst) {
  const Bytes song = TwoChannelSong();
  Bytes tooNew = song;
  // Byte 15 is the low byte of the version, 85 in a valid image, so 86 is one version too new.
  tooNew[15] = 86;
  Bytes badMagic = song;
  // Byte 13 is the zero that ends the 13-letter magic.
  badMagic[13] = 'x';
  const Bytes truncated(song.begin(), song.begin() + 10);
  const Bytes* images[] = {&tooNew, &badMagic, &truncated};
  for (const Bytes* image : images) {
    ASSERT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
    const int32_t opens = device.GetStatus().waveOpens;
    const int32_t result = DRGL_PlayMusicBuffer(image->data(), static_cast<int32_t>(image->size()));
    // The old session has ended if the device is closed now, or if it was opened again since the
    // count was taken. Checking only for a closed device would fail when the new bytes start a
    // session of their own.
    const bool oldSessionEnded = !device.GetStatus().waveOpen || device.GetStatus().waveOpens > opens;
    EXPECT_TRUE(oldSessionEnded);
    if (result == 0) {
      EXPECT_EQ(TheSharedOutput().outputRunning, 0);
      EXPECT_TRUE(Current() == nullptr || Current()->Status() != kStatusPlaying);
    }
  }
}

// DRGL_Trash closes the device but does not undo the choice of path made by DRGL_Init, so a later
// song reopens the streaming device at the same level.
TEST_F(MusicTest, TrashKeepsTheStreamingPathForLaterSongs) {
  ASSERT_NE(DRGL_Init(nullptr), nullptr);
  DRGL_Trash();
  const Bytes song = TwoChannelSong();
  ASSERT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
  EXPECT_TRUE(device.GetStatus().streamingOpen);
  EXPECT_FALSE(device.GetStatus().waveOpen);
  EXPECT_EQ(device.GetStatus().cooperativeLevel, 3);
}

// A device that cannot open leaves everything silent but working, and the next song
// tries the device again.
TEST_F(MusicTest, NoDeviceMeansSilenceAndALaterSongRetries) {
  audio::VirtualBackend::Config none;
  none.waveDevices = {};
  device.Configure(none);
  const Bytes song = TwoChannelSong();
  // The result is 1 even with no device to open: it says that the song was accepted, not that it
  // can be heard. outputRunning tells the two apart.
  EXPECT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
  EXPECT_EQ(TheSharedOutput().outputRunning, 0);
  DRGL_StopMusic();
  device.Configure({});
  EXPECT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
  EXPECT_EQ(TheSharedOutput().outputRunning, 1);
}

}  // namespace
}  // namespace npdrx::testing
