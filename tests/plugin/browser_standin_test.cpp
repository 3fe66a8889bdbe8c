// A browser stand-in: loads libnpdrx.so the way a browser loads a plug-in (dlopen, the
// three entry points by name), creates two instances, streams a DRX song to one of them
// in several writes at increasing offsets, completes the stream, and listens: the sound goes
// to a file through SDL's disk driver.  Destroying the other instance must stop the music.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "soundlib/interface/plugin_api.h"
#include "tests/ci_requirements.h"
#include "tests/hardening/leak_check.h"
#include "tests/plugin/plugin_song.h"

namespace {

using GetEntryPoints = NPError (*)(NPPluginFuncs*);
using Initialize = NPError (*)(NPNetscapeFuncs*);
using Shutdown = NPError (*)();
using MimeDescription = const char* (*)();

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool AnyNonZero(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    if (b != 0) return true;
  }
  return false;
}

class BrowserStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per process: ctest runs the cases of this program side by side.
    soundFile = ::testing::TempDir() + "browser_standin_" + std::to_string(getpid()) + ".raw";
    std::remove(soundFile.c_str());
    // The library's SDL backend reads these when it first opens a device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    unsetenv("NPDRX_AUDIO");
    library = dlopen(NPDRX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    getEntryPoints = reinterpret_cast<GetEntryPoints>(dlsym(library, "NP_GetEntryPoints"));
    initialize = reinterpret_cast<Initialize>(dlsym(library, "NP_Initialize"));
    shutdown = reinterpret_cast<Shutdown>(dlsym(library, "NP_Shutdown"));
    ASSERT_NE(getEntryPoints, nullptr);
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(shutdown, nullptr);
  }
  void TearDown() override {
    if (library != nullptr) dlclose(library);
    std::remove(soundFile.c_str());
  }

  std::string soundFile;
  void* library = nullptr;
  GetEntryPoints getEntryPoints = nullptr;
  Initialize initialize = nullptr;
  Shutdown shutdown = nullptr;
};

TEST_F(BrowserStandIn, ExportsTheEntryPointsAndHidesTheInternals) {
  for (const char* name : {"NP_GetMIMEDescription", "DRGL_Init", "DRGL_Trash", "DRGL_PlayMusicBuffer", "DRGL_PlaySound",
                           "DRGL_PlaySoundAuto", "DRGL_StopSound", "DRGL_Check", "DRGL_StopSoundAll",
                           "DRGL_PlaySoundLocal", "DRGL_StopSoundLocal"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  EXPECT_EQ(dlsym(library, "_ZN5npdrx17CreateEffectMixerEv"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZN5npdrx16MimeDescriptionEv"), nullptr);
  auto mime = reinterpret_cast<MimeDescription>(dlsym(library, "NP_GetMIMEDescription"));
  ASSERT_NE(mime, nullptr);
  EXPECT_STREQ(mime(), "audio/x-drx:drx:Melodraxotron Source;audio/x-drb:drb:Melodraxotron Binary");
}

TEST_F(BrowserStandIn, PlaysAStreamedSongUntilAnInstanceIsDestroyed) {
  const std::string& song = npdrx::plugin_test::kSongDrx;

  NPPluginFuncs table;
  std::memset(&table, 0, sizeof table);
  table.size = sizeof table;
  ASSERT_EQ(getEntryPoints(&table), NPERR_NO_ERROR);
  NPNetscapeFuncs browser;
  std::memset(&browser, 0, sizeof browser);
  browser.size = sizeof browser;
  browser.version = 27;  // major 0, minor 27
  ASSERT_EQ(initialize(&browser), NPERR_NO_ERROR);
  ASSERT_NE(table.urlnotify, nullptr);

  char type[] = "audio/x-drx";
  NPP_t page{}, other{};
  ASSERT_EQ(table.newp(type, &page, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
  ASSERT_EQ(table.newp(type, &other, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
  NPStream stream{};
  stream.url = "http://example.invalid/song.drx";
  stream.end = static_cast<uint32_t>(song.size());
  uint16_t stype = 0;
  ASSERT_EQ(table.newstream(&page, type, &stream, 0, &stype), NPERR_NO_ERROR);
  EXPECT_EQ(stype, NP_NORMAL);
  // Three writes of uneven size, as a network delivers them.
  const size_t cuts[] = {0, 5, song.size() / 2, song.size()};
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    ASSERT_GT(table.writeready(&page, &stream), 0);
    std::string piece = song.substr(cuts[i], cuts[i + 1] - cuts[i]);
    ASSERT_EQ(table.write(&page, &stream, static_cast<int32_t>(cuts[i]), static_cast<int32_t>(piece.size()), piece.data()),
              static_cast<int32_t>(piece.size()));
  }
  ASSERT_EQ(table.destroystream(&page, &stream, NPRES_DONE), NPERR_NO_ERROR);

  // The disk driver writes in real time; the ring's first pass is silence.
  bool heard = false;
  for (int i = 0; i < 200 && !heard; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    heard = AnyNonZero(ReadFile(soundFile));
  }
  EXPECT_TRUE(heard) << "no sound written to " << soundFile;

  ASSERT_EQ(table.destroy(&other, nullptr), NPERR_NO_ERROR);
  // The device is closed when destroy returns: nothing more is ever written.
  const long stopped_at = FileSize(soundFile);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(FileSize(soundFile), stopped_at);

  EXPECT_EQ(table.writeready(&page, &stream), 2147483647);  // the page's instance lives on
  ASSERT_EQ(table.destroy(&page, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(shutdown(), NPERR_NO_ERROR);
}

// A browser loads and unloads plug-ins as pages come and go, and SDL goes with this one:
// what SDL keeps after its audio subsystem quits must not be left behind unreachable.
TEST_F(BrowserStandIn, UnloadingAfterPlayingLeavesNothingAllocated) {
  if (!npdrx::hardening::kLeakCheckAvailable) GTEST_SKIP() << "needs LeakSanitizer";
  for (int round = 0; round < 2; ++round) {
    if (library == nullptr) library = dlopen(NPDRX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto init = reinterpret_cast<void* (*)(void*)>(dlsym(library, "DRGL_Init"));
    auto play = reinterpret_cast<int32_t (*)(const void*, int32_t)>(dlsym(library, "DRGL_PlayMusicBuffer"));
    auto trash = reinterpret_cast<void (*)()>(dlsym(library, "DRGL_Trash"));
    ASSERT_TRUE(init && play && trash);
    EXPECT_NE(init(nullptr), nullptr);
    const std::string& song = npdrx::plugin_test::kSongDrx;
    EXPECT_EQ(play(song.data(), static_cast<int32_t>(song.size())), 1);
    trash();
    ASSERT_EQ(dlclose(library), 0);
    library = nullptr;
    EXPECT_TRUE(npdrx::hardening::NothingLeaked()) << "round " << round;
  }
}

// The library quiets ALSA's error messages with a handler of its own.  Once a browser has
// unloaded it, the browser's next ALSA error must not call into the unmapped library.
TEST_F(BrowserStandIn, AlsaErrorsAfterUnloadingDoNotCallIntoTheLibrary) {
  auto init = reinterpret_cast<void* (*)(void*)>(dlsym(library, "DRGL_Init"));
  auto trash = reinterpret_cast<void (*)()>(dlsym(library, "DRGL_Trash"));
  ASSERT_TRUE(init && trash);
  init(nullptr);
  trash();
  ASSERT_EQ(dlclose(library), 0);
  library = nullptr;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) SKIP_OR_FAIL_IN_CI("no ALSA on this machine");
  using PcmOpen = int (*)(void**, const char*, int, int);
  auto open = reinterpret_cast<PcmOpen>(dlsym(alsa, "snd_pcm_open"));
  ASSERT_NE(open, nullptr);
  void* pcm = nullptr;
  EXPECT_LT(open(&pcm, "npdrx_no_such_device", 0, 0), 0);  // ALSA reports it through its handler
  // The configuration ALSA read for the open stays cached until it is freed.
  if (auto freeConfig = reinterpret_cast<int (*)()>(dlsym(alsa, "snd_config_update_free_global"))) freeConfig();
  dlclose(alsa);
}

}  // namespace
