// After DRGL_Trash nothing the library allocated is left: the game's flow (songs started,
// replaced and stopped), songs that fail, the sound effects and the plug-in's streams, on
// the virtual device with the output thread running the fills.  LeakSanitizer (address-
// sanitizer build) checks each flow at its end; every build checks the flows' results.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "include/npdrx.h"
#include "soundlib/interface/plugin_api.h"
#include "tests/hardening/leak_check.h"
#include "tests/hardening/song_files.h"
#include "tests/interface/music_fixture.h"

namespace npdrx::hardening {
namespace {

// Past the ring's first pass (6144 frames of the zeroed buffer), then four quarters of sound.
constexpr int32_t kSomeFrames = 6144 + 4 * 1536;

class LibraryLeakTest : public testing::MusicTest {
 protected:
  void TearDown() override {
    MusicTest::TearDown();  // DRGL_Trash, the default device again
    EXPECT_TRUE(NothingLeaked());
  }
  // Plays some of whatever the device has and tells whether any of it was not silence.
  bool Heard() {
    device.ClearRecorded();
    device.Consume(kSomeFrames);
    return !testing::Silent(device.Recorded());
  }

  const Bytes drx = ReadSourceFile("game/assets/zentimullo.drx");
  const Bytes drb = ReadSourceFile("fuzz/corpus/drb_play/zentimullo.drb");
};

TEST_F(LibraryLeakTest, SongsStartedReplacedFailedAndStopped) {
  ASSERT_NE(DRGL_Init(nullptr), nullptr);
  EXPECT_EQ(DRGL_PlayMusicBuffer(drx.data(), static_cast<int32_t>(drx.size())), 1);  // compiled
  Heard();
  EXPECT_EQ(DRGL_PlayMusicBuffer(drb.data(), static_cast<int32_t>(drb.size())), 1);  // replaces it
  Heard();
  const std::string garbage = "#TITLE <x>\n#CHANNEL 1\n#A c d e }\n";  // neither DRB nor valid DRX
  EXPECT_EQ(DRGL_PlayMusicBuffer(garbage.data(), static_cast<int32_t>(garbage.size())), 0);
  EXPECT_EQ(DRGL_PlayMusicBuffer(drb.data(), 40), 0);  // cut inside the channel table
  EXPECT_EQ(DRGL_PlayMusicBuffer(nullptr, 0), 1);      // the empty song
  const std::string file = std::string(NPDRX_SOURCE_DIR) + "/game/assets/zmend.drx";
  DRGL_PlayMusic(file.c_str());
  DRGL_PlayMusic((file + ".missing").c_str());  // the song goes on
  Heard();
  DRGL_StopMusic();
  DRGL_StopMusic();
  EXPECT_EQ(DRGL_PlayMusicBuffer(drb.data(), static_cast<int32_t>(drb.size())), 1);
  ASSERT_NE(DRGL_Init(nullptr), nullptr);  // again: discards the song and the mixer
  EXPECT_EQ(DRGL_PlayMusicBuffer(drx.data(), static_cast<int32_t>(drx.size())), 1);
  EXPECT_TRUE(Heard());
  DRGL_Trash();  // with a song playing
  DRGL_Trash();
  EXPECT_FALSE(Heard());
}

TEST_F(LibraryLeakTest, SoundEffectsInEverySlotAndTheLocalCopy) {
  static int8_t tone[4096];  // played in place: must outlive the slots
  for (size_t i = 0; i < sizeof tone; ++i) tone[i] = static_cast<int8_t>((i % 64) < 32 ? 60 : -60);
  ASSERT_NE(DRGL_Init(nullptr), nullptr);
  EXPECT_EQ(DRGL_PlayMusicBuffer(drb.data(), static_cast<int32_t>(drb.size())), 1);
  for (int32_t slot = 0; slot < 8; ++slot) EXPECT_EQ(DRGL_PlaySound(slot, tone, sizeof tone, 1, 2, 44100), slot);
  EXPECT_GE(DRGL_PlaySoundAuto(tone, sizeof tone, 1, 1, 22050), 0);
  std::vector<int8_t> local(tone, tone + sizeof tone);
  DRGL_PlaySoundLocal(local.data(), static_cast<int32_t>(local.size()), 1, 2, 44100);
  local.assign(local.size(), 0);  // the library plays its own copy
  EXPECT_EQ(DRGL_Check(8), 1);
  EXPECT_TRUE(Heard());
  DRGL_PlaySoundLocal(tone, sizeof tone, 1, 2, 44100);  // replaces the copy
  DRGL_StopSound(3);
  DRGL_StopSoundAll();
  EXPECT_EQ(DRGL_Check(3), 0);
  EXPECT_EQ(DRGL_Check(8), 1);
  DRGL_Trash();  // the local copy is still playing
  EXPECT_EQ(DRGL_Check(8), 0);
  ASSERT_NE(DRGL_Init(nullptr), nullptr);
  DRGL_PlaySoundLocal(tone, sizeof tone, 1, 2, 44100);
  EXPECT_EQ(DRGL_Check(8), 1);
  DRGL_StopSoundLocal();
  EXPECT_EQ(DRGL_Check(8), 0);
}

TEST_F(LibraryLeakTest, PluginStreamsCompletedBrokenAndLeftToTheInstance) {
  NPPluginFuncs table;
  std::memset(&table, 0, sizeof table);
  table.size = sizeof table;
  NPNetscapeFuncs browser;
  std::memset(&browser, 0, sizeof browser);
  browser.size = sizeof browser;
  browser.version = 11;
  ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
  ASSERT_EQ(NP_Initialize(&browser), NPERR_NO_ERROR);
  char type[] = "audio/x-drx";
  NPP_t first{}, second{};
  ASSERT_EQ(table.newp(type, &first, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
  ASSERT_EQ(table.newp(type, &second, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
  Bytes song = drx;
  auto deliver = [&](NPP_t& instance, NPStream& stream, NPReason reason) {
    ASSERT_EQ(table.newstream(&instance, type, &stream, 0, nullptr), NPERR_NO_ERROR);
    for (size_t at = 0; at < song.size(); at += 500) {
      const auto n = static_cast<int32_t>(std::min<size_t>(500, song.size() - at));
      ASSERT_EQ(table.write(&instance, &stream, static_cast<int32_t>(at), n, song.data() + at), n);
    }
    EXPECT_EQ(table.destroystream(&instance, &stream, reason), NPERR_NO_ERROR);
  };
  NPStream completed{}, broken{}, refused{};
  deliver(first, completed, NPRES_DONE);
  EXPECT_TRUE(Heard());
  deliver(second, broken, NPRES_NETWORK_ERR);
  // A write that cannot be placed releases what was collected; the stream is then ended.
  ASSERT_EQ(table.newstream(&second, type, &refused, 0, nullptr), NPERR_NO_ERROR);
  ASSERT_EQ(table.write(&second, &refused, 0, 8, song.data()), 8);
  EXPECT_EQ(table.write(&second, &refused, -4, 8, song.data()), -1);
  EXPECT_EQ(table.destroystream(&second, &refused, NPRES_DONE), NPERR_NO_ERROR);
  deliver(second, completed, NPRES_DONE);
  EXPECT_EQ(table.destroy(&first, nullptr), NPERR_NO_ERROR);  // stops the music of both
  EXPECT_FALSE(Heard());
  EXPECT_EQ(table.destroy(&second, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
}

}  // namespace
}  // namespace npdrx::hardening
