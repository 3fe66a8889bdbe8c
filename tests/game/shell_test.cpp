// Window creation, the start-up picture, closing, frame pacing and polled input.
#include <limits>

#include "game/shell/program.h"
#include "tests/game/game_fixture.h"

namespace zenti::testing {
namespace {

using host::Key;
using host::KeySet;

TEST_F(GameTest, SurfacesAreCutFromTheAtlas) {
  const gfx::Bitmap& atlas = form->ImageBoss;
  ASSERT_EQ(form->SpriteAtlas.width(), 512);
  ASSERT_EQ(form->SpriteAtlas.height(), 1812);
  ASSERT_EQ(form->BackBuffer.width(), 288);
  ASSERT_EQ(form->BackBuffer.height(), 384);
  for (int y : {0, 900, 1811})
    for (int x : {0, 300, 511}) EXPECT_EQ(gfx::GetPixel(form->SpriteAtlas, x, y), gfx::GetPixel(atlas, x, y));
  for (int y : {0, 17, 255}) {
    for (int x : {0, 7, 15}) {
      EXPECT_EQ(gfx::GetPixel(form->SpriteStrip, x, y), gfx::GetPixel(atlas, 512 + x, y));
      EXPECT_EQ(gfx::GetPixel(form->SpriteStrip, 16 + x, y), gfx::GetPixel(atlas, 512 + x, 256 + y));
    }
    for (int x : {0, 128, 255}) {
      EXPECT_EQ(gfx::GetPixel(form->StarField, x, y), gfx::GetPixel(atlas, 256 + x, y));
      EXPECT_EQ(gfx::GetPixel(form->StarField, x, 256 + y), gfx::GetPixel(atlas, 256 + x, y));
    }
  }
}

TEST_F(GameTest, WindowIconIsTheFighterWithItsMask) {
  // The test atlas's fighter: a square of its colour inside a one-pixel transparent border.
  const std::vector<uint32_t>& icon = host.Icon();
  ASSERT_EQ(icon.size(), 16u * 16u);
  EXPECT_EQ(icon[0], 0u) << "transparent outside the shape";
  EXPECT_EQ(icon[8 * 16 + 8], 0xFF000000u | SpriteColour(kStripFighter));
}

TEST_F(GameTest, WaitReleasesNineteenMillisecondsAfterTheLastRelease) {
  host.SetClockStep(1);
  form->Wait();  // FrameClock is 0 at start: at once
  const uint32_t first = static_cast<uint32_t>(v().FrameClock);
  form->Wait();
  const uint32_t second = static_cast<uint32_t>(v().FrameClock);
  form->Wait();
  EXPECT_EQ(second - first, 19u);
  EXPECT_EQ(static_cast<uint32_t>(v().FrameClock) - second, 19u);
}

TEST_F(GameTest, WaitWithFrameClockZeroReturnsAtOnce) {
  // Also when the clock's signed reading is negative (a machine up for over 24 days).
  for (uint32_t now : {1000000u, 0x80000010u, 0xFFFFFFF0u}) {
    host.SetClock(now);
    v().FrameClock = 0;
    const uint64_t reads = host.ClockReads();
    form->Wait();
    EXPECT_EQ(host.ClockReads() - reads, 1u) << now;
    EXPECT_EQ(static_cast<uint32_t>(v().FrameClock), now);
  }
}

TEST_F(GameTest, WaitAcrossTheClockWrap) {
  // Releases 19 ms after the last one wherever the clock stands, also where FrameClock + 18
  // or the reading passes the signed limit (after 24.8 days up: a frame released at once,
  // or a game frozen until the clock comes round again).
  for (uint32_t last : {0xFFFFFFF8u, 0x7FFFFFEDu, 0x7FFFFFF0u, 0x7FFFFFFFu, 0x80000000u}) {
    host.SetClockStep(1);
    host.SetClock(last + 1);
    v().FrameClock = static_cast<int32_t>(last);
    const uint64_t reads = host.ClockReads();
    host.SetDispatchHook([this, reads](host::FakeHost& h) {
      if (h.ClockReads() - reads > 1000) v().FrameClock = 0;  // frozen: let the test go on
    });
    form->Wait();
    host.SetDispatchHook(nullptr);
    EXPECT_EQ(static_cast<uint32_t>(v().FrameClock), last + 19u) << std::hex << last;
  }
}

TEST_F(GameTest, WaitRestsUntilTheReleasingReadingAndNoLonger) {
  host.SetClockStep(1);
  form->Wait();
  const uint32_t release = static_cast<uint32_t>(v().FrameClock);
  // A host that cannot rest: every reading that does not release asks to rest until the
  // one that does, release + 19, and the frame is released on it.
  uint64_t before = host.Waits();
  form->Wait();
  EXPECT_EQ(host.Waits() - before, 18u);  // readings release+1 .. release+18
  EXPECT_EQ(host.LastWaitDeadline(), release + 19);
  EXPECT_EQ(static_cast<uint32_t>(v().FrameClock), release + 19);
  // A host that rests: one wait, and the next reading releases the frame on time.
  host.SetWaitsRest(true);
  before = host.Waits();
  const uint64_t dispatches = host.Dispatches();
  form->Wait();
  EXPECT_EQ(host.Waits() - before, 1u);
  EXPECT_EQ(host.Dispatches() - dispatches, 2u);
  EXPECT_EQ(static_cast<uint32_t>(v().FrameClock), release + 38);
  // A message (here: a close) ends the rest early; it is handled, the game rests again,
  // and the frame is still released on its reading.
  host.RequestCloseAt(release + 45);
  before = host.Waits();
  form->Wait();
  EXPECT_EQ(host.Waits() - before, 2u);
  EXPECT_EQ(host.CloseHandlerRuns(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(v().FrameClock), release + 57);
}

TEST_F(GameTest, WaitDispatchesMessagesWhileWaiting) {
  host.SetClockStep(1);
  form->Wait();
  const uint64_t before = host.Dispatches();
  form->Wait();
  EXPECT_EQ(host.Dispatches() - before, 19u);  // one per clock reading
}

struct AxisCase {
  uint32_t x;
  int32_t left, right;
};

TEST_F(GameTest, JoystickThresholdsOnFullTravel) {
  host.PlugJoystick();
  form->StickInit();
  EXPECT_EQ(v().JoyHalfX, 32767);
  EXPECT_EQ(v().JoyCentreX, 32767);
  for (const AxisCase& c : {AxisCase{0, 1, 0}, AxisCase{16383, 1, 0}, AxisCase{16384, 0, 0},
                            AxisCase{32767, 0, 0}, AxisCase{49150, 0, 0}, AxisCase{49151, 0, 1},
                            AxisCase{65535, 0, 1}}) {
    host.SetJoystick(c.x, c.x, false);
    form->Stick();
    EXPECT_EQ(v().StickLeft, c.left) << c.x;
    EXPECT_EQ(v().StickRight, c.right) << c.x;
    EXPECT_EQ(v().StickUp, c.left) << c.x;
    EXPECT_EQ(v().StickDown, c.right) << c.x;
    EXPECT_EQ(v().StickFire, 0);
  }
  host.SetJoystick(32767, 32767, true);
  form->Stick();
  EXPECT_EQ(v().StickFire, 1);
}

TEST_F(GameTest, JoystickThresholdsComparedInSixtyFourBits) {
  // A travel whose centre does not fit a signed 32-bit value: both thresholds are
  // negative, so Left and Up never count and Right and Down always do.
  host.PlugJoystick({0xF0000000u, 0xFFFFFFFFu, 0xF0000000u, 0xFFFFFFFFu});
  form->StickInit();
  ASSERT_LT(v().JoyCentreX, 0);
  for (uint32_t x : {0u, 0xF0000000u, 0xFFFFFFFFu}) {
    host.SetJoystick(x, x, false);
    form->Stick();
    EXPECT_EQ(v().StickLeft, 0) << x;
    EXPECT_EQ(v().StickUp, 0) << x;
    EXPECT_EQ(v().StickRight, 1) << x;
    EXPECT_EQ(v().StickDown, 1) << x;
  }
}

TEST_F(GameTest, CalibrationWithoutJoystickIsFullTravel) {
  host.UnplugJoystick();
  form->StickInit();
  EXPECT_EQ(v().JoyHalfX, 32767);
  EXPECT_EQ(v().JoyCentreY, 32767);
  form->Stick();  // no joystick answers: no flag
  EXPECT_EQ(v().StickLeft + v().StickRight + v().StickUp + v().StickDown + v().StickFire, 0);
}

struct KeyCase {
  Key key;
  int32_t GameVariables::*flag;
};

TEST_F(GameTest, KeysSetTheirFlags) {
  const KeyCase cases[] = {
      {Key::Left, &GameVariables::StickLeft},   {Key::Keypad4, &GameVariables::StickLeft},
      {Key::Right, &GameVariables::StickRight}, {Key::Keypad6, &GameVariables::StickRight},
      {Key::Up, &GameVariables::StickUp},       {Key::Keypad8, &GameVariables::StickUp},
      {Key::Down, &GameVariables::StickDown},   {Key::Keypad2, &GameVariables::StickDown},
      {Key::Z, &GameVariables::StickFire},
  };
  int32_t GameVariables::*all[] = {&GameVariables::StickLeft, &GameVariables::StickRight,
                                   &GameVariables::StickUp, &GameVariables::StickDown,
                                   &GameVariables::StickFire};
  for (const KeyCase& c : cases) {
    host.SetKeys(KeySet{c.key});
    form->Stick();
    for (auto flag : all) EXPECT_EQ(v().*flag, flag == c.flag ? 1 : 0) << static_cast<int>(c.key);
  }
  host.SetKeys(KeySet{Key::F1});  // read only by the display switch
  form->Stick();
  for (auto flag : all) EXPECT_EQ(v().*flag, 0);
}

TEST_F(GameTest, LeftKeyAndJoystickRightTogether) {
  host.PlugJoystick();
  form->StickInit();
  host.SetJoystick(65535, 32767, false);
  host.SetKeys(KeySet{Key::Left});
  form->Stick();
  EXPECT_EQ(v().StickLeft, 1);
  EXPECT_EQ(v().StickRight, 1);
}

TEST_F(GameTest, RandomStaysInRangeAndRepeatsFromASeed) {
  std::vector<int32_t> first;
  form->SeedRandom(42);
  for (int i = 0; i < 200; ++i) first.push_back(form->Random(5));
  form->SeedRandom(42);
  std::vector<int> counts(5, 0);
  for (int i = 0; i < 200; ++i) {
    const int32_t r = form->Random(5);
    ASSERT_EQ(r, first[static_cast<size_t>(i)]);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 5);
    ++counts[static_cast<size_t>(r)];
  }
  for (int c : counts) EXPECT_GT(c, 10);  // every value comes up
  EXPECT_EQ(form->Random(1), 0);
  EXPECT_EQ(form->Random(0), 0);
}

TEST_F(GameTest, FormCloseTwiceIsHarmless) {
  form->FormClose();
  form->FormClose();
  EXPECT_EQ(v().GameState, 255);
  EXPECT_EQ(music.calls, (std::vector<std::string>{"StopMusic", "Trash", "StopMusic", "Trash"}));
  EXPECT_EQ(host.Waves(), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(host.ModesSet().empty());  // nothing was switched, nothing is restored
}

TEST_F(GameTest, StartUpPictureIsTheStarfieldWithTheCreditLine) {
  host.RequestCloseAt(host.Now() + 50 * kFrameMs);  // during the start-up frames
  form->Timer1Timer();
  EXPECT_TRUE(WindowShowsAtlas(0, 0, 256, 0, 256, 113));
  EXPECT_TRUE(WindowShowsAtlas(48, 113, 256, 1796, 156, 16));
  EXPECT_TRUE(WindowShowsAtlas(0, 129, 256, 129, 256, 127));
  EXPECT_TRUE(WindowShowsAtlas(0, 113, 256, 113, 48, 16));
}

TEST_F(GameTest, ClosingDuringTheStartUpPictureEndsWithoutATitle) {
  host.RequestCloseAt(host.Now() + 200 + 20 * kFrameMs);
  RunMessageLoop(*form);
  EXPECT_EQ(host.CloseHandlerRuns(), 1u);
  // The game never began: no music library start, and the window still shows the picture.
  EXPECT_EQ(music.calls, (std::vector<std::string>{"StopMusic", "Trash", "StopMusic", "Trash"}));
  EXPECT_TRUE(WindowShowsAtlas(48, 113, 256, 1796, 156, 16));
  EXPECT_LT(host.ClockReads(), 60u);  // the 151 start-up frames ended early
}

TEST_F(GameTest, ClosingBeforeTheTimerTickRunsNothing) {
  host.RequestCloseAt(host.Now() + 2 * kFrameMs);
  RunMessageLoop(*form);
  EXPECT_EQ(music.calls, (std::vector<std::string>{"StopMusic", "Trash"}));
  EXPECT_EQ(gfx::GetPixel(window(), 100, 100), gfx::kBlack);  // the start-up picture never came
}

}  // namespace
}  // namespace zenti::testing
