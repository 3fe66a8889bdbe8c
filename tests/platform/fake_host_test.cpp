/*
 * Drives a fake host through scripted time: keys, joystick positions and close requests are set
 * for a given moment and take effect once the clock gets there. Close handlers and presents also
 * wait for DispatchMessages, so the tests move the clock first and dispatch afterwards. Each test
 * builds its own FakeHost, so no script or counter carries over to the next one.
 */
#include "platform/host/fake_host.h"

#include <gtest/gtest.h>

namespace {

using host::DisplayMode;
using host::FakeHost;
using host::Key;
using host::KeySet;

TEST(FakeHostClock, AdvancesByItsStepAsItIsReadAndWraps) {
  FakeHost h;
  EXPECT_EQ(h.Milliseconds(), FakeHost::kDefaultStartMs);
  EXPECT_EQ(h.Milliseconds(), FakeHost::kDefaultStartMs + 1);
  h.SetClock(0xFFFFFFFEu);
  h.SetClockStep(3);
  EXPECT_EQ(h.Milliseconds(), 0xFFFFFFFEu);
  // A reading returns the current time and then adds the step: 0xFFFFFFFE + 3 wraps to 1 in 32
  // bits.
  EXPECT_EQ(h.Milliseconds(), 1u);
  h.AdvanceClock(10);
  // The last reading moved the clock from 1 to 4, and 10 more make 14. Now neither advances the
  // clock nor counts as a reading, which is why the total below stays at four.
  EXPECT_EQ(h.Now(), 14u);
  EXPECT_EQ(h.ClockReads(), 4u);
}

TEST(FakeHostClock, APollingLoopOnTheClockEnds) {
  // A loop that waits for 19 ms to pass needs exactly 20 readings at 1 ms a reading.
  FakeHost h;
  const uint32_t start = h.Milliseconds();
  int reads = 1;
  while (static_cast<int32_t>(h.Milliseconds() - start) < 19) ++reads;
  // The loop's readings lie 1 to 19 ms after start. Eighteen of them keep it going and bring reads
  // to 19; the one that ends it is not counted inside the loop, hence the + 1.
  EXPECT_EQ(reads + 1, 20);
}

TEST(FakeHostKeys, ScriptedKeySetsApplyWhenTheClockReachesThem) {
  FakeHost h;
  const uint32_t t0 = h.Now();
  // A scripted set replaces everything held before, so Z and Left are released when the next set
  // applies.
  h.ScheduleKeys(t0 + 5, {Key::Z, Key::Left});
  h.ScheduleKeys(t0 + 8, {Key::F1});
  h.ScheduleKeys(t0 + 8, {Key::Keypad4});  // same moment: scheduling order
  EXPECT_FALSE(h.KeyDown(Key::Z));
  // The moment itself is included: at t0 + 5 exactly the set is already in force.
  h.AdvanceClock(5);
  EXPECT_TRUE(h.KeyDown(Key::Z));
  EXPECT_TRUE(h.KeyDown(Key::Left));
  EXPECT_FALSE(h.KeyDown(Key::Right));
  h.AdvanceClock(3);
  EXPECT_FALSE(h.KeyDown(Key::Z));
  // Both sets due at t0 + 8 were applied in turn, and the later one replaced F1.
  EXPECT_FALSE(h.KeyDown(Key::F1));
  EXPECT_TRUE(h.KeyDown(Key::Keypad4));
  // Unlike a scripted set, SetKey changes one key and leaves the others held.
  h.SetKey(Key::Down, true);
  EXPECT_EQ(h.Keys(), (KeySet{Key::Keypad4, Key::Down}));
}

TEST(FakeHostKeys, DispatchHookSeesEveryDispatch) {
  FakeHost h;
  int seen = 0;
  // The hook gets the host itself, so a script can change keys in the middle of a dispatch. Here
  // Up goes down on the second call only.
  h.SetDispatchHook([&seen](FakeHost& fake) { fake.SetKey(Key::Up, ++seen == 2); });
  h.DispatchMessages();
  EXPECT_FALSE(h.KeyDown(Key::Up));
  h.DispatchMessages();
  EXPECT_TRUE(h.KeyDown(Key::Up));
  EXPECT_EQ(h.Dispatches(), 2u);
}

TEST(FakeHostClose, HandlerRunsOnlyFromInsideDispatchMessages) {
  FakeHost h;
  int runs = 0;
  bool insideDispatch = false;
  h.SetCloseHandler([&] {
    ++runs;
    EXPECT_TRUE(insideDispatch);
  });
  // The flag is still false, so a handler run directly from the request would fail its own check
  // as well as the count.
  h.RequestClose();
  EXPECT_EQ(runs, 0);
  insideDispatch = true;
  h.DispatchMessages();
  h.DispatchMessages();
  EXPECT_EQ(runs, 1);  // one request, one run

  const uint32_t t = h.Now() + 50;
  h.RequestCloseAt(t);
  // At 49 ms the request is not yet due and the dispatch must leave it pending; at 50 ms the next
  // dispatch runs it.
  h.AdvanceClock(49);
  h.DispatchMessages();
  EXPECT_EQ(runs, 1);
  h.AdvanceClock(1);
  h.DispatchMessages();
  EXPECT_EQ(runs, 2);

  // Counting starts with the next dispatch, so two pass quietly and the third runs the handler.
  h.RequestCloseAfterDispatches(3);
  h.DispatchMessages();
  h.DispatchMessages();
  EXPECT_EQ(runs, 2);
  h.DispatchMessages();
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(h.CloseHandlerRuns(), 3u);
}

TEST(FakeHostWindow, PresentsChangesNotWithinFiveMillisecondsOfTheLast) {
  FakeHost h;
  gfx::Bitmap& s = h.WindowSurface();
  ASSERT_EQ(s.width(), 256);
  ASSERT_EQ(s.height(), 256);
  h.DispatchMessages();
  EXPECT_EQ(h.PresentedFrames(), 1u);  // the black window

  s.row(10)[20] = 0xFF0000;
  h.DispatchMessages();
  EXPECT_EQ(h.PresentedFrames(), 1u) << "too soon after the last present";
  h.AdvanceClock(5);
  // Exactly 5 ms is enough for a new present. The clock stands still during these 200 dispatches,
  // so they add a single frame between them.
  for (int i = 0; i < 200; ++i) h.DispatchMessages();
  EXPECT_EQ(h.PresentedFrames(), 2u);
  EXPECT_EQ(gfx::GetPixel(h.Presented(), 20, 10), 0xFF0000u);
  EXPECT_EQ(h.PresentedHash(), FakeHost::Hash(s));

  h.AdvanceClock(100);
  h.DispatchMessages();
  EXPECT_EQ(h.PresentedFrames(), 2u) << "nothing changed";
  const uint64_t before = h.PresentedHash();
  s.row(0)[0] = 1;
  h.DispatchMessages();
  EXPECT_EQ(h.PresentedFrames(), 2u) << "compared once already in this millisecond";
  // The change was not lost by the refused dispatch; it is picked up as soon as the clock moves.
  h.AdvanceClock(1);
  h.DispatchMessages();
  EXPECT_EQ(h.PresentedFrames(), 3u);
  EXPECT_NE(h.PresentedHash(), before);
}

TEST(FakeHostJoystick, AbsentUntilPluggedThenScripted) {
  FakeHost h;
  host::JoystickCaps caps;
  host::JoystickPosition pos;
  EXPECT_FALSE(h.GetJoystickCaps(caps));
  EXPECT_EQ(caps.xMax, 65535u);  // the fixed travel, so a pad plugged in later works
  EXPECT_FALSE(h.GetJoystickPosition(pos));

  h.PlugJoystick({0, 1000, 0, 2000});
  EXPECT_TRUE(h.GetJoystickCaps(caps));
  EXPECT_EQ(caps.yMax, 2000u);
  ASSERT_TRUE(h.GetJoystickPosition(pos));
  // Without a script the stick rests in the middle of its travel: 1000 / 2 and 2000 / 2, button
  // up.
  EXPECT_EQ(pos, (host::JoystickPosition{500, 1000, false}));

  h.ScheduleJoystick(h.Now() + 2, {0, 2000, true});
  h.AdvanceClock(2);
  ASSERT_TRUE(h.GetJoystickPosition(pos));
  EXPECT_EQ(pos, (host::JoystickPosition{0, 2000, true}));
  h.UnplugJoystick();
  EXPECT_FALSE(h.GetJoystickPosition(pos));
}

TEST(FakeHostDisplay, EnumeratesTestsAndRecordsModeChanges) {
  FakeHost h;
  h.SetCurrentMode({1280, 1024, 24});
  h.SetDisplayModes({{640, 480, 24}, {1280, 1024, 24}});
  DisplayMode m;
  ASSERT_TRUE(h.EnumDisplayMode(1, m));
  EXPECT_EQ(m, (DisplayMode{1280, 1024, 24}));
  EXPECT_FALSE(h.EnumDisplayMode(2, m));
  EXPECT_FALSE(h.EnumDisplayMode(-1, m));
  EXPECT_TRUE(h.TestDisplayMode({640, 480, 24}));
  EXPECT_FALSE(h.TestDisplayMode({640, 480, 32}));
  // The installed test overrules the list, so a listed mode is now refused.
  h.SetModeTest([](const DisplayMode&) { return false; });
  EXPECT_FALSE(h.TestDisplayMode({640, 480, 24}));
  // Refused tests count too, while enumerating modes does not.
  EXPECT_EQ(h.ModeTests(), 3u);

  // Setting a mode goes through although the installed test refuses it. Only this call is recorded
  // in ModesSet; the earlier SetCurrentMode is not.
  h.SetDisplayMode({640, 480, 24});
  int w = 0, hgt = 0;
  h.ScreenSize(w, hgt);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(hgt, 480);
  EXPECT_EQ(h.CurrentBitsPerPixel(), 24);
  EXPECT_EQ(h.ModesSet(), (std::vector<DisplayMode>{{640, 480, 24}}));
}

TEST(FakeHostRecords, WavesWindowMovesAndTheIcon) {
  FakeHost h;
  h.PlayWave("mullo.wav");
  h.PlayWave("");
  h.MoveWindow(188, 98);
  EXPECT_EQ(h.Waves(), (std::vector<std::string>{"mullo.wav", ""}));
  EXPECT_EQ(h.Moves(), (std::vector<FakeHost::Point>{{188, 98}}));
  EXPECT_NE(h.WindowHandle(), nullptr);
  EXPECT_TRUE(h.Icon().empty());
  h.SetWindowIcon(gfx::Bitmap(16, 16, 0x00FF00), gfx::Bitmap(16, 16, gfx::kBlack));
  // 16 by 16 gives 256 entries, each the green picture pixel with full alpha because the mask is
  // black throughout.
  EXPECT_EQ(h.Icon(), std::vector<uint32_t>(256, 0xFF00FF00u));
}

}  // namespace
