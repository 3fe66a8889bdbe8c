// A whole headless game over the real music library: the fake host drives the program from
// the start-up picture through a continued round to the ending and the title, and the game's
// music calls go to the library's exports, which read, compile and play the committed songs
// on the virtual device.  Afterwards nothing is left allocated (LeakSanitizer in the
// address-sanitizer build) and the songs were heard.
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "game/shell/atlas_image.h"
#include "game/shell/music_port.h"
#include "game/shell/program.h"
#include "game/shell/zenti_m.h"
#include "platform/audio/virtual_backend.h"
#include "platform/host/fake_host.h"
#include "soundlib/output/shared_output.h"
#include "tests/hardening/leak_check.h"

namespace zenti {
namespace {

constexpr uint32_t kFrameMs = 19;
constexpr uint64_t kGiveUpFrame = 20000;  // a script gone wrong closes the window here
// About one frame's worth of sound (19 ms at 44100 Hz), so the music keeps pace with the game.
constexpr int32_t kFramesPerGameFrame = 838;

TEST(GameWithLibrary, ContinuedRoundToTheEndingLeavesNothingBehind) {
  const std::filesystem::path previous = std::filesystem::current_path();
  // The game opens its songs relative to the working directory.
  std::filesystem::current_path(std::filesystem::path(NPDRX_SOURCE_DIR) / "game/assets");
  audio::VirtualBackend device;
  audio::SelectBackend(&device);
  npdrx::SelectOutput(0, 1, nullptr);

  bool heardInStage = false, heardInEnding = false, titleAgain = false;
  {
    host::FakeHost host;
    host.SetClockStep(kFrameMs);
    std::unique_ptr<MusicPort> music = CreateLibraryMusicPort();
    Tform1 form(host, *music, LoadEmbeddedAtlas());
    form.SeedRandom(2026);
    bool continueChosen = false;
    uint64_t wonAt = 0;
    host.SetDispatchHook([&](host::FakeHost& h) {
      const uint64_t f = h.ClockReads();
      GameVariables& g = form.v;
      device.ClearRecorded();
      device.Consume(kFramesPerGameFrame);
      bool sound = false;
      for (uint8_t b : device.Recorded()) sound = sound || b != 0;
      host::KeySet keys;
      if (!continueChosen) {
        if (f >= 152) g.SavedBossKind = 6;  // the last game ended at 1-6: continue there
        if (f == 180) keys.Set(host::Key::Down, true);
        if (f >= 190) keys.Set(host::Key::Z, true);
        if (g.StartRequested == 1) continueChosen = true;
      } else if (g.GameState == 0 && g.BossY >= 16 && g.BossHP > 0 && g.Lives > 0 && wonAt == 0) {
        heardInStage = heardInStage || sound;
        if (heardInStage) g.BossHP = 0;  // destroy the boss once its music was heard
      } else if (g.GameState == 1) {
        if (wonAt == 0) wonAt = f;
        heardInEnding = heardInEnding || sound;
        keys.Set(host::Key::Z, true);
      } else if (wonAt != 0 && g.GameState == 0) {
        titleAgain = true;
        h.RequestClose();
      }
      h.SetKeys(keys);
      if (f == kGiveUpFrame) h.RequestClose();
    });
    RunMessageLoop(form);
    EXPECT_EQ(form.v.GameState, 255);
  }
  EXPECT_TRUE(titleAgain);
  EXPECT_TRUE(heardInStage);
  EXPECT_TRUE(heardInEnding);
  EXPECT_EQ(device.Consume(kFramesPerGameFrame), 0);  // the window's close released the device
  audio::SelectBackend(nullptr);
  std::filesystem::current_path(previous);
  EXPECT_TRUE(npdrx::hardening::NothingLeaked());
}

}  // namespace
}  // namespace zenti
