// Whole runs of the program on the fake host, from the start-up picture through the title
// to stages, the ending and the game-over screen, with the atlas carried in the program.
// The script reads and sets game variables between frames (the shipped game has no seam).
#include <algorithm>
#include <set>
#include <utility>

#include "game/shell/atlas_image.h"
#include "game/shell/program.h"
#include "tests/game/game_fixture.h"

namespace zenti::testing {
namespace {

using host::Key;
using host::KeySet;

// A script that went wrong closes the window here instead of running for ever.
constexpr uint64_t kGiveUpFrame = 20000;

class WholeGameTest : public ::testing::Test {
 protected:
  void Start() {
    form.reset();  // before the host it uses
    host = std::make_unique<host::FakeHost>();
    host->SetClockStep(kFrameMs);
    form = std::make_unique<Tform1>(*host, music, LoadEmbeddedAtlas());
    form->SeedRandom(2026);
  }
  // Frames waited so far (the clock moves one frame period per reading).
  uint64_t Frame() const { return host->ClockReads(); }
  GameVariables& v() { return form->v; }
  bool WindowShows(const gfx::Bitmap& shot, int wx, int wy, int ax, int ay, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (gfx::GetPixel(shot, wx + x, wy + y) != gfx::GetPixel(form->ImageBoss, ax + x, ay + y)) return false;
    return true;
  }

  std::unique_ptr<host::FakeHost> host;
  MusicRecorder music;
  std::unique_ptr<Tform1> form;  // declared last: destroyed before the host
};

struct StartRun {
  uint64_t hash;
  GameVariables end;
};

// Start from the title, steer left and fire for a while, then close the window in the stage.
StartRun RunStartThenQuit(host::FakeHost& h, Tform1& form) {
  h.SetDispatchHook([&form](host::FakeHost& host) {
    const uint64_t f = host.ClockReads();
    KeySet keys;
    if (f >= 170 && f < 172) keys.Set(Key::Z, true);  // Start, the cursor's first item
    if (f >= 200 && f < 260) keys.Set(Key::Left, true);
    if (f >= 260 && f < 420) keys.Set(Key::Z, true);
    host.SetKeys(keys);
    if (f == 500 && form.v.GameState == 0) host.RequestClose();
  });
  RunMessageLoop(form);
  return {h.PresentedHash() ^ host::FakeHost::Hash(h.WindowSurface()), form.v};
}

TEST_F(WholeGameTest, StartPlayAndQuitInAStage) {
  Start();
  const StartRun first = RunStartThenQuit(*host, *form);
  const std::vector<std::string> calls = music.calls;
  EXPECT_EQ(calls, (std::vector<std::string>{"Init", "PlayMusic zentimullo.drx", "StopMusic", "Trash",
                                             "StopMusic", "Trash"}));
  EXPECT_EQ(first.end.GameState, 255);
  EXPECT_EQ(first.end.Round, 1);
  EXPECT_EQ(first.end.BossKind, 1);
  EXPECT_EQ(first.end.Lives, 3);  // still in grace and entrance time: nothing hit the fighter
  EXPECT_LT(first.end.FighterX, 120);  // steered left
  EXPECT_EQ(first.end.HalfRateDrawing, 0);
  EXPECT_EQ(first.end.SavedBossKind, 1);  // a close does not move the continue point
  // The window shows the stage: top line with round 1, kind 1, reserve 2; the gauge line.
  const gfx::Bitmap& w = host->WindowSurface();
  EXPECT_TRUE(WindowShows(w, 0, 0, 256, 512, 40, 16));
  EXPECT_TRUE(WindowShows(w, 8 * 25, 0, kGlyphDigitX + 8, kGlyphsWhite, 8, 16));
  EXPECT_TRUE(WindowShows(w, 8 * 27, 0, kGlyphDigitX + 8, kGlyphsWhite, 8, 16));
  EXPECT_TRUE(WindowShows(w, 8 * 31, 0, kGlyphDigitX + 16, kGlyphsWhite, 8, 16));
  EXPECT_TRUE(WindowShows(w, 0, 240, 256, 528, 104, 16));

  // The same script from the same seed gives the same pictures and the same state.
  music.calls.clear();
  Start();
  const StartRun second = RunStartThenQuit(*host, *form);
  EXPECT_EQ(second.hash, first.hash);
  EXPECT_EQ(second.end.FighterX, first.end.FighterX);
  EXPECT_EQ(second.end.ShotCooldown, first.end.ShotCooldown);
  EXPECT_EQ(music.calls, calls);
}

TEST_F(WholeGameTest, ExitOnTheFirstTitleEndsTheProgram) {
  Start();
  host->SetDispatchHook([](host::FakeHost& h) {
    const uint64_t f = h.ClockReads();
    KeySet keys;
    if (f == 180) keys.Set(Key::Up, true);  // Start -> Exit
    if (f >= 190) keys.Set(Key::Z, true);
    h.SetKeys(keys);
    if (f == kGiveUpFrame) h.RequestClose();
  });
  RunMessageLoop(*form);
  EXPECT_EQ(music.calls, (std::vector<std::string>{"Init", "StopMusic", "Trash"}));  // FormClose once
  EXPECT_EQ(v().TitleCursor, 3);
  EXPECT_EQ(host->CloseHandlerRuns(), 0u);
}

TEST_F(WholeGameTest, ContinueFromSixWinsRoundOneAndEndsWithMessageB) {
  Start();
  std::vector<std::pair<int32_t, int32_t>> stagesWon;
  bool continueChosen = false, titleAgain = false;
  uint64_t wonAt = 0;
  gfx::Bitmap message, gameOver;
  host->SetDispatchHook([&](host::FakeHost& h) {
    const uint64_t f = h.ClockReads();
    GameVariables& g = form->v;
    KeySet keys;
    if (!continueChosen) {
      // On the first title: the last game ended at 1-6; move to Continue and choose it.
      if (f >= 152) g.SavedBossKind = 6;
      if (f == 180) keys.Set(Key::Down, true);
      if (f >= 190) keys.Set(Key::Z, true);
      if (g.StartRequested == 1) continueChosen = true;
    } else if (g.GameState == 0 && g.BossY >= 16 && g.BossHP > 0 && g.Lives > 0 && wonAt == 0) {
      // The boss has entered: destroy it at once.
      stagesWon.emplace_back(g.Round, g.BossKind);
      g.BossHP = 0;
    } else if (g.GameState == 1) {
      if (wonAt == 0) wonAt = f;
      keys.Set(Key::Z, true);  // held through the ending: it ends as soon as it may
      if (f - wonAt == 1600) message = h.WindowSurface();
      if (f - wonAt == 1700) gameOver = h.WindowSurface();
    } else if (wonAt != 0 && g.GameState == 0) {
      titleAgain = true;
      h.RequestClose();
    }
    h.SetKeys(keys);
    if (f == kGiveUpFrame) h.RequestClose();
  });
  RunMessageLoop(*form);

  EXPECT_EQ(stagesWon, (std::vector<std::pair<int32_t, int32_t>>{{1, 6}, {1, 0}}));
  EXPECT_TRUE(titleAgain);
  EXPECT_EQ(v().TitleCursor, 1);  // the title opened on Continue
  EXPECT_EQ(v().SavedRound, 1);
  EXPECT_EQ(v().SavedBossKind, 1);
  EXPECT_EQ(v().Misses, 0);
  EXPECT_GE(v().Score, 100000);  // the ending bonus of a run without a loss
  EXPECT_EQ(v().HiScore, v().Score);
  ASSERT_EQ(message.width(), 256);
  EXPECT_TRUE(WindowShows(message, 0, 0, 256, 1280, 256, 256));  // message B, after round 1
  ASSERT_EQ(gameOver.width(), 256);
  EXPECT_TRUE(WindowShows(gameOver, 0, 108, 256, 1686, 256, 40));
  // Two stages, each stopped by its explosion; the game's end; the ending's song; then the
  // close on the title and the timer's own close of the window.
  EXPECT_EQ(music.calls, (std::vector<std::string>{"Init", "PlayMusic zentimullo.drx", "StopMusic",
                                                   "PlayMusic zentimullo.drx", "StopMusic", "StopMusic",
                                                   "PlayMusic zmend.drx", "StopMusic", "StopMusic", "Trash",
                                                   "StopMusic", "Trash"}));
}

// Closing the window in each phase of the program: the loops unwind, the program ends
// with the music stopped and released and the last sound cut off. Waiting loops notice
// the close at their next frame; the fixed pauses of a loss and of a boss explosion run
// to their end first, so those phases may take their length longer.
struct ClosePhase {
  const char* name;
  uint64_t allowedFrames;  // frames from the close request to the program's end
};

TEST_F(WholeGameTest, ClosingInEveryPhaseEndsTheProgramWithMusicAndSoundStopped) {
  constexpr uint64_t kSecond = 1000 / kFrameMs + 1;  // 53 frames
  const ClosePhase phases[] = {
      {"start-up picture", kSecond}, {"title", kSecond},          {"options", kSecond},
      {"stage", kSecond},            {"loss", 78 + kSecond},      {"explosion", 116 + kSecond},
      {"clear pause", kSecond},      {"ending scroll", kSecond},
  };
  for (const ClosePhase& phase : phases) {
    SCOPED_TRACE(phase.name);
    Start();
    music.calls.clear();
    const std::string which = phase.name;
    uint64_t closedAt = 0, boomsDoneAt = 0, endingAt = 0;
    auto count = [](const std::vector<std::string>& list, const std::string& item) {
      return std::count(list.begin(), list.end(), item);
    };
    host->SetDispatchHook([&](host::FakeHost& h) {
      const uint64_t f = h.ClockReads();
      KeySet keys;
      const bool toOptions = which == "options";
      if (toOptions && ((f >= 170 && f < 172) || (f >= 176 && f < 178))) keys.Set(Key::Down, true);
      if (f >= (toOptions ? 184 : 170) && f < (toOptions ? 186 : 172)) keys.Set(Key::Z, true);
      h.SetKeys(keys);
      const bool inStage = count(music.calls, "PlayMusic zentimullo.drx") > 0 && f > 400;
      if (closedAt == 0 && inStage) {
        if (which == "loss" && v().GraceTimer == 0 && count(h.Waves(), "mybom.wav") == 0) {
          v().BulletX[0] = v().FighterX;  // an enemy bullet right on the fighter
          v().BulletY[0] = v().FighterY;
        }
        if ((which == "explosion" || which == "clear pause") && v().BossHP > 0) v().BossHP = 0;
        if (which == "ending scroll" && v().BossHP > 0) {
          v().BossKind = 7;  // the last boss of a run: destroying it wins
          v().BossHP = 0;
        }
      }
      if (boomsDoneAt == 0 && count(h.Waves(), "bossbom.wav") == 29) boomsDoneAt = f;
      if (endingAt == 0 && count(music.calls, "PlayMusic zmend.drx") == 1) endingAt = f;
      bool closeNow = false;
      if (which == "start-up picture") closeNow = f == 60;
      if (which == "title") closeNow = f == 220;
      if (which == "options") closeNow = f == 230 && v().TitleCursor == 2;
      if (which == "stage") closeNow = inStage;
      if (which == "loss") closeNow = count(h.Waves(), "mybom.wav") == 1;
      if (which == "explosion") closeNow = count(h.Waves(), "bossbom.wav") == 1;
      if (which == "clear pause") closeNow = boomsDoneAt != 0 && f == boomsDoneAt + 40;
      if (which == "ending scroll") closeNow = endingAt != 0 && f == endingAt + 600;
      if (closedAt == 0 && (closeNow || f == kGiveUpFrame)) {
        closedAt = f;
        h.RequestClose();
      }
    });
    RunMessageLoop(*form);

    ASSERT_NE(closedAt, 0u);
    ASSERT_LT(closedAt, kGiveUpFrame) << "the script never reached the phase";
    EXPECT_LE(Frame() - closedAt, phase.allowedFrames);
    EXPECT_EQ(v().GameState, 255);
    ASSERT_GE(music.calls.size(), 2u);
    EXPECT_EQ(music.calls[music.calls.size() - 2], "StopMusic");
    EXPECT_EQ(music.calls.back(), "Trash");
    ASSERT_FALSE(host->Waves().empty());
    EXPECT_EQ(host->Waves().back(), "") << "the last sound effect is cut off";
    if (which == "options") {
      EXPECT_EQ(count(music.calls, "PlayMusic zentimullo.drx"), 0);
    }
    if (which == "ending scroll") {
      EXPECT_EQ(count(music.calls, "PlayMusic zmend.drx"), 1);
    }
  }
}

}  // namespace
}  // namespace zenti::testing
