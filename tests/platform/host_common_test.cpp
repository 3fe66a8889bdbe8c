/*
 * Checks the parts of the host layer that need no window: scaling joystick axes, deciding when to
 * redraw, placing the picture, building icon pixels and holding a lock by name. The first four are
 * fed plain values, with the clock passed in as a number, so nothing waits. The lock tests fork
 * real child processes, which report back through an exit status or a pipe.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/host/host.h"
#include "platform/host/joystick_mapping.h"
#include "platform/host/present_gate.h"
#include "platform/host/window_layout.h"

namespace {

// An axis value is clamped to the signed 16-bit range and shifted up by 32768, so 1234 gives 34002
// and -40000 gives 0. One pressed direction overrides the axis; both together cancel out and the
// axis counts again.
TEST(JoystickMapping, AxesSpanTheFullTravelAndTheDpadPushesToTheEnds) {
  struct Case {
    int32_t axis;
    bool low, high;
    uint32_t want;
  } cases[] = {
      {-32768, false, false, 0},     {32767, false, false, 65535},
      {0, false, false, 32768},      {-1, false, false, 32767},
      {0, true, false, 0},           {0, false, true, 65535},
      {20000, true, false, 0},       {-20000, false, true, 65535},
      {1234, true, true, 34002},     {-40000, false, false, 0},
      {40000, false, false, 65535},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::AxisToPosition(c.axis, c.low, c.high), c.want)
        << c.axis << " low " << c.low << " high " << c.high;
}

// The gap is 5 ms from the last presentation: after the one at 201, a change is held back at 205
// and shown at 206.
TEST(PresentGate, OnlyChangesNotTwiceWithinTheGapAndOneComparisonPerMillisecond) {
  host::PresentGate gate;
  gfx::Bitmap s(4, 4);
  EXPECT_TRUE(gate.ShouldPresent(100, s));
  EXPECT_FALSE(gate.ShouldPresent(200, s)) << "unchanged";
  s.row(1)[1] = 7;
  EXPECT_FALSE(gate.ShouldPresent(200, s)) << "already compared in this millisecond";
  EXPECT_TRUE(gate.ShouldPresent(201, s));
  s.row(1)[1] = 8;
  EXPECT_FALSE(gate.ShouldPresent(205, s)) << "within the gap";
  EXPECT_TRUE(gate.ShouldPresent(206, s));
  gate.Invalidate();
  EXPECT_FALSE(gate.ShouldPresent(207, s)) << "the gap holds after an invalidation too";
  EXPECT_TRUE(gate.ShouldPresent(211, s)) << "unchanged, but invalidated";
  // Across the clock's wrap.
  host::PresentGate wrapping;
  // In unsigned 32-bit arithmetic 1 is 3 ms after 0xFFFFFFFE and 3 is 5 ms after it, so the gap
  // must be taken from the difference, not by comparing the times themselves.
  EXPECT_TRUE(wrapping.ShouldPresent(0xFFFFFFFEu, s));
  s.row(0)[0] = 1;
  EXPECT_FALSE(wrapping.ShouldPresent(1, s));
  EXPECT_TRUE(wrapping.ShouldPresent(3, s));
}

TEST(PresentGate, LooksOnlyAfterAWriteAndPresentsOnlyWhatChanged) {
  host::PresentGate gate;
  gfx::Bitmap s(4, 4);
  EXPECT_TRUE(gate.ShouldPresent(100, s));
  // Drawn again with the same picture: compared, nothing new to show.
  gfx::BitBlt(s, 0, 0, 4, 4, gfx::Bitmap(4, 4), 0, 0, gfx::Rop::SrcCopy);
  EXPECT_FALSE(gate.ShouldPresent(200, s));
  // A write through the whole pixel store counts as a write too.
  s.pixels()[5] = 3;
  EXPECT_TRUE(gate.ShouldPresent(201, s));
  // Reading the picture is not writing it.
  EXPECT_EQ(std::as_const(s).pixels()[5], 3u);
  const uint64_t writes = s.writes();
  (void)std::as_const(s).row(1);
  EXPECT_EQ(s.writes(), writes);
}

// With a picture 256 lines high, 1080 lines give scale 2 (512 fits in 540) and 480 still give 1. A
// requested scale may pass half the desktop but not all of it, so 8 becomes 4 on 1080 lines; 0,
// 17, "2x" and other unusable text fall back to the default.
TEST(WindowLayout, ScaleKeepsTheWindowWithinHalfTheDesktopUnlessAsked) {
  struct Case {
    const char* requested;
    int desktopHeight, want;
  } cases[] = {
      {nullptr, 1080, 2}, {nullptr, 2160, 4}, {nullptr, 768, 1}, {nullptr, 480, 1},
      {nullptr, 100, 1},  {"1", 2160, 1},     {"3", 1080, 3},    {"8", 1080, 4},
      {"0", 1080, 2},     {"17", 2160, 4},    {"2x", 1080, 2},   {"", 2160, 4},
      {"-2", 1080, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::WindowScale(c.requested, c.desktopHeight), c.want)
        << (c.requested ? c.requested : "(unset)") << " on " << c.desktopHeight << " lines";
}

// The factor is the smaller whole quotient of output by screen: 1920x1080 for 640x480 gives 2, so
// a side of 512 at (1920 - 512) / 2 = 704 and (1080 - 512) / 2 = 284.
TEST(WindowLayout, PictureIsEnlargedByAWholeFactorAndCentred) {
  struct Case {
    int outW, outH, screenW, screenH;
    host::PictureRect want;
  } cases[] = {
      {512, 512, 256, 256, {0, 0, 512}},        // the enlarged window
      {256, 256, 256, 256, {0, 0, 256}},
      {640, 480, 640, 480, {192, 112, 256}},    // a real 640 by 480 mode: 1:1 in the middle
      {1920, 1080, 640, 480, {704, 284, 512}},  // the same imitated on a 1080-line desktop
      {3840, 2160, 640, 480, {1408, 568, 1024}},
      {600, 400, 640, 480, {172, 72, 256}},     // never below 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::PlacePicture(c.outW, c.outH, c.screenW, c.screenH), c.want)
        << c.outW << "x" << c.outH << " for " << c.screenW << "x" << c.screenH;
}

TEST(WindowLayout, IconIsOpaqueWhereTheMaskIsBlack) {
  gfx::Bitmap picture(2, 1), mask(2, 1, gfx::kWhite);
  picture.row(0)[0] = 0x123456;
  picture.row(0)[1] = 0xABCDEF;
  mask.row(0)[0] = gfx::kBlack;
  // Under a white mask pixel the colour is dropped along with the alpha, hence 0 and not
  // 0x00ABCDEF.
  EXPECT_EQ(host::IconArgb(picture, mask), (std::vector<uint32_t>{0xFF123456u, 0}));
  EXPECT_TRUE(host::IconArgb(picture, gfx::Bitmap(1, 2)).empty()) << "mask of another size";
  EXPECT_TRUE(host::IconArgb(gfx::Bitmap(), gfx::Bitmap()).empty());
  EXPECT_TRUE(host::IconArgb(gfx::Bitmap(300, 1), gfx::Bitmap(300, 1)).empty()) << "too large";
}

// Each test run uses its own name, so parallel runs of the suite do not meet.
class InstanceLockTest : public ::testing::Test {
 protected:
  // Tests run in one process share the name, so a file left by one must not reach the next.
  void TearDown() override { std::remove(host::InstanceLock::PathFor(name).c_str()); }
  const std::string name = "npdrx-lock-test-" + std::to_string(getpid());
};

// Exit status 1 when the child could take the lock, 0 when it could not.
int AcquireInChild(const std::string& name) {
  const pid_t pid = fork();
  if (pid == 0) {
    host::InstanceLock lock;
    // _exit skips destructors and the exit handlers and buffered output inherited from the parent,
    // so the lock ends with the process and not through Release.
    _exit(lock.Acquire(name) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which matches neither expected answer.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstReleases) {
  host::InstanceLock lock;
  ASSERT_TRUE(lock.Acquire(name));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(AcquireInChild(name), 0);
  // A lock owned by the whole process, such as an fcntl record lock, would let this second one
  // succeed.
  host::InstanceLock again;  // in this process too
  EXPECT_FALSE(again.Acquire(name));
  EXPECT_FALSE(again.held());
  lock.Release();
  EXPECT_FALSE(std::filesystem::exists(host::InstanceLock::PathFor(name))) << "nothing left behind";
  EXPECT_EQ(AcquireInChild(name), 1);
}

TEST_F(InstanceLockTest, AKilledHolderFreesTheName) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    host::InstanceLock lock;
    const char ok = lock.Acquire(name) ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    // Keeps the lock held until SIGKILL, which leaves no chance for a destructor or Release to
    // run.
    for (;;) pause();
  }
  char ok = 0;
  // Blocks until the child has tried the lock, so the refusal below does not depend on timing.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  host::InstanceLock lock;
  EXPECT_FALSE(lock.Acquire(name));
  kill(holder, SIGKILL);
  // kill only sends the signal; waiting makes sure the holder is gone before the name is tried
  // again.
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(lock.Acquire(name));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
