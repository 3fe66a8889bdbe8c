// The library falls back to the compiler for bytes the binary loader rejects: a DRX song
// played through the exports sounds exactly like the DRB image it compiles to.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "soundlib/compiler/source_compiler.h"
#include "tests/interface/music_fixture.h"

namespace npdrx::testing {
namespace {

// Loops, a text repeat, an envelope table, a user wave, two sides and a tempo change.
const std::string kSong =
    "#TITLE <Round trip>\n"
    "#CHANNEL 3\n"
    "#TABLE 1,<(15,4),12>\n"
    "#WAV 3,<(-100,100),16,(100,-100),16>\n"
    "#A t150 v12 l8 $ /:2 c e g < c > / b :/ [2 a g | f] e4\n"
    "#B %4 @3 v9,5 na1,2 o3 l4 c g c g\n"
    "#C %2 v4 s6 o6 l16 [8 c r ]\n";

constexpr int32_t kFrames = kQueueBufferBytes / 4 * 24;

Bytes Compile(const std::string& text) {
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(compiler.CompileStatus(), 0);
  Bytes image(static_cast<size_t>(compiler.OutputSize()));
  compiler.CopyOutput(image.data());
  return image;
}

// Plays `song` through the exports on a fresh virtual device and returns what it consumed.
std::vector<uint8_t> PlayThroughLibrary(const void* song, size_t length) {
  audio::VirtualBackend device;
  audio::SelectBackend(&device);
  EXPECT_EQ(DRGL_PlayMusicBuffer(song, static_cast<int32_t>(length)), 1);
  EXPECT_EQ(device.Consume(kFrames), kFrames);
  DRGL_StopMusic();
  audio::SelectBackend(nullptr);
  return device.Recorded();
}

class SourceFallback : public MusicTest {};

TEST_F(SourceFallback, DrxSoundsExactlyLikeItsCompiledImage) {
  const Bytes drb = Compile(kSong);
  const std::vector<uint8_t> from_source = PlayThroughLibrary(kSong.data(), kSong.size());
  const std::vector<uint8_t> from_image = PlayThroughLibrary(drb.data(), drb.size());
  ASSERT_EQ(from_source.size(), size_t(kFrames) * 4);
  EXPECT_FALSE(Silent(from_source));
  EXPECT_TRUE(from_source == from_image);
}

TEST_F(SourceFallback, DrxFileByNamePlays) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("npdrx_roundtrip_" + std::to_string(getpid()) + ".drx");
  std::ofstream(path, std::ios::binary) << kSong;
  DRGL_PlayMusic(path.c_str());
  std::filesystem::remove(path);
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->Status(), kStatusPlaying);
  ASSERT_EQ(device.Consume(kFrames), kFrames);
  EXPECT_FALSE(Silent(device.Recorded()));
}

TEST_F(SourceFallback, TextThatDoesNotCompileStopsTheSongAndPlaysNothing) {
  const Bytes drb = Compile(kSong);
  ASSERT_EQ(DRGL_PlayMusicBuffer(drb.data(), static_cast<int32_t>(drb.size())), 1);
  const std::string broken = "#TITLE <x>\n#CHANNEL 1\n#A /: c\n";  // loop never closed
  EXPECT_EQ(DRGL_PlayMusicBuffer(broken.data(), static_cast<int32_t>(broken.size())), 0);
  EXPECT_EQ(Current(), nullptr);
  // A binary image that is too new is handed to the compiler too, which refuses it.
  Bytes too_new = drb;
  too_new[15] = 86;
  EXPECT_EQ(DRGL_PlayMusicBuffer(too_new.data(), static_cast<int32_t>(too_new.size())), 0);
  EXPECT_EQ(Current(), nullptr);
}

}  // namespace
}  // namespace npdrx::testing
