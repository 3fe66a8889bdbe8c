// The SDL host and wave player under SDL's dummy video and audio drivers: no display or
// sound card is needed, but the real SDL code paths run.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/wave_player.h"
#include "tests/ci_requirements.h"
#include "tests/platform/x_display.h"

namespace {

void UseDummyDrivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    had_ = before != nullptr;
    if (had_) saved_ = before;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, saved_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string saved_;
};

// Lets at least one millisecond pass, so that the next DispatchMessages pumps SDL.
void NextMillisecond() { SDL_Delay(2); }

class SdlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDummyDrivers();
    host_ = host::CreateSdlHost("ZentiMullo for Win");
    ASSERT_NE(host_, nullptr) << SDL_GetError();
  }
  std::unique_ptr<host::Host> host_;
};

TEST_F(SdlHostTest, WindowIsTheCaptionedBlackSurface) {
  auto* window = static_cast<SDL_Window*>(host_->WindowHandle());
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "ZentiMullo for Win");
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, h);
  EXPECT_EQ(w % 256, 0);
  const gfx::Bitmap& s = host_->WindowSurface();
  ASSERT_EQ(s.width(), 256);
  ASSERT_EQ(s.height(), 256);
  EXPECT_EQ(s.pixels(), std::vector<gfx::Pixel>(256 * 256, gfx::kBlack));
  host_->SetWindowIcon(gfx::Bitmap(16, 16, 0xFF0000), gfx::Bitmap(16, 16, gfx::kBlack));
  host_->SetWindowIcon(gfx::Bitmap(16, 16), gfx::Bitmap(8, 8));  // ignored: mask does not fit
}

TEST_F(SdlHostTest, CloseRunsTheHandlerOnceFromInsideTheDispatch) {
  int runs = 0;
  host_->SetCloseHandler([&runs] { ++runs; });
  auto* window = static_cast<SDL_Window*>(host_->WindowHandle());
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(window);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_EQ(runs, 0);
  host_->DispatchMessages();
  EXPECT_EQ(runs, 1) << "a window close and the quit it brings are one close";
  host_->DispatchMessages();
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  host_->DispatchMessages();
  EXPECT_EQ(runs, 2) << "a later close runs it again";
}

TEST_F(SdlHostTest, DisplayModesIncludeTheDesktopAnd640By480AtItsDepth) {
  const int bits = host_->CurrentBitsPerPixel();
  EXPECT_GT(bits, 0);
  int dw = 0, dh = 0;
  host_->ScreenSize(dw, dh);
  const host::DisplayMode desktop{dw, dh, bits};
  bool sawDesktop = false, saw640 = false;
  host::DisplayMode m;
  for (int i = 0; host_->EnumDisplayMode(i, m); ++i) {
    sawDesktop |= m == desktop;
    saw640 |= m == host::DisplayMode{640, 480, bits};
    EXPECT_TRUE(host_->TestDisplayMode(m));
  }
  EXPECT_TRUE(sawDesktop);
  if (dw > 640 && dh > 480) {
    EXPECT_TRUE(saw640) << "offered even where the display cannot switch to it";
  }
  EXPECT_FALSE(host_->TestDisplayMode({641, 480, bits}));
  EXPECT_FALSE(host_->TestDisplayMode({dw, dh, bits + 1}));
}

TEST_F(SdlHostTest, FullScreenAndBackLeavesTheWindowWhereTheGamePutIt) {
  int dw = 0, dh = 0;
  host_->ScreenSize(dw, dh);
  const host::DisplayMode desktop{dw, dh, host_->CurrentBitsPerPixel()};
  const host::DisplayMode vga{640, 480, desktop.bitsPerPixel};
  if (!host_->TestDisplayMode(vga)) GTEST_SKIP() << "desktop not larger than 640 by 480";
  auto* window = static_cast<SDL_Window*>(host_->WindowHandle());
  int w0 = 0, h0 = 0;
  SDL_GetWindowSize(window, &w0, &h0);

  host_->SetDisplayMode(vga);
  int w = 0, h = 0;
  host_->ScreenSize(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
  host_->MoveWindow(188, 98);
  host_->DispatchMessages();

  host_->SetDisplayMode(desktop);
  host_->ScreenSize(w, h);
  EXPECT_EQ(w, dw);
  EXPECT_EQ(h, dh);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, w0);
  EXPECT_EQ(h, h0);
  // The game places the outer corner (the dummy driver's windows have no frame).
  int x = 0, y = 0, top = 0, left = 0;
  SDL_GetWindowPosition(window, &x, &y);
  if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) != 0) top = left = 0;
  EXPECT_EQ(x - left, 188);
  EXPECT_EQ(y - top, 98);
}

TEST_F(SdlHostTest, GamePadPluggedInLaterIsPolledAndUnpluggingEndsIt) {
  host::JoystickCaps caps;
  host::JoystickPosition pos;
  EXPECT_FALSE(host_->GetJoystickCaps(caps));
  EXPECT_EQ(caps.xMax, 65535u);
  EXPECT_FALSE(host_->GetJoystickPosition(pos));

  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                              SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(index));
  // Drive the virtual pad through its own handle; the host opens it on the plug event.
  SDL_Joystick* driver = SDL_JoystickOpen(index);
  ASSERT_NE(driver, nullptr);
  NextMillisecond();
  host_->DispatchMessages();
  ASSERT_TRUE(host_->GetJoystickCaps(caps));

  SDL_JoystickSetVirtualAxis(driver, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(driver, SDL_CONTROLLER_AXIS_LEFTY, 32767);
  SDL_JoystickSetVirtualButton(driver, SDL_CONTROLLER_BUTTON_A, 1);
  NextMillisecond();
  host_->DispatchMessages();
  ASSERT_TRUE(host_->GetJoystickPosition(pos));
  EXPECT_EQ(pos, (host::JoystickPosition{0, 65535, true}));

  SDL_JoystickSetVirtualAxis(driver, SDL_CONTROLLER_AXIS_LEFTX, 0);
  SDL_JoystickSetVirtualAxis(driver, SDL_CONTROLLER_AXIS_LEFTY, 0);
  SDL_JoystickSetVirtualButton(driver, SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickSetVirtualButton(driver, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  SDL_JoystickSetVirtualButton(driver, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  NextMillisecond();
  host_->DispatchMessages();
  ASSERT_TRUE(host_->GetJoystickPosition(pos));
  EXPECT_EQ(pos, (host::JoystickPosition{65535, 0, false})) << "the D-pad pushes to the ends";

  SDL_JoystickClose(driver);
  SDL_JoystickDetachVirtual(index);
  NextMillisecond();
  host_->DispatchMessages();
  EXPECT_FALSE(host_->GetJoystickPosition(pos));
  EXPECT_FALSE(host_->GetJoystickCaps(caps));
}

TEST_F(SdlHostTest, PlainJoystickUsesItsFirstAxesButtonAndHatAndGivesWayToAPad) {
  const int plain = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 2, 1);
  ASSERT_GE(plain, 0) << SDL_GetError();
  ASSERT_FALSE(SDL_IsGameController(plain)) << "a stick SDL has no mapping for";
  SDL_Joystick* stick = SDL_JoystickOpen(plain);
  ASSERT_NE(stick, nullptr);
  NextMillisecond();
  host_->DispatchMessages();

  struct Step {
    int16_t axis0, axis1;
    uint8_t button0, button1, hat;
    host::JoystickPosition want;
  } steps[] = {
      {32767, -32768, 1, 0, SDL_HAT_CENTERED, {65535, 0, true}},
      {0, 0, 0, 1, SDL_HAT_CENTERED, {32768, 32768, false}},  // only the first button counts
      {0, 0, 0, 0, SDL_HAT_LEFTDOWN, {0, 65535, false}},      // the hat as a D-pad
  };
  for (const Step& st : steps) {
    SDL_JoystickSetVirtualAxis(stick, 0, st.axis0);
    SDL_JoystickSetVirtualAxis(stick, 1, st.axis1);
    SDL_JoystickSetVirtualButton(stick, 0, st.button0);
    SDL_JoystickSetVirtualButton(stick, 1, st.button1);
    SDL_JoystickSetVirtualHat(stick, 0, st.hat);
    NextMillisecond();
    host_->DispatchMessages();
    host::JoystickPosition pos;
    ASSERT_TRUE(host_->GetJoystickPosition(pos));
    EXPECT_EQ(pos, st.want) << "axes " << st.axis0 << "," << st.axis1;
  }

  // A game pad arriving later takes over from the plain stick.
  const int padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                 SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(padIndex, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(padIndex);
  ASSERT_NE(pad, nullptr);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
  NextMillisecond();
  host_->DispatchMessages();
  host::JoystickPosition pos;
  ASSERT_TRUE(host_->GetJoystickPosition(pos));
  EXPECT_EQ(pos, (host::JoystickPosition{32768, 32768, true}));

  SDL_JoystickClose(pad);
  SDL_JoystickClose(stick);
  // Detaching the pad leaves the plain stick; detaching indexes shift, so the pad first.
  SDL_JoystickDetachVirtual(padIndex);
  NextMillisecond();
  host_->DispatchMessages();
  ASSERT_TRUE(host_->GetJoystickPosition(pos)) << "falls back to the plain stick";
  EXPECT_EQ(pos, (host::JoystickPosition{0, 65535, false}));
  SDL_JoystickDetachVirtual(plain);
  NextMillisecond();
  host_->DispatchMessages();
  EXPECT_FALSE(host_->GetJoystickPosition(pos));
}

TEST(SdlHostWithoutDisplay, CreationGivesNullForAMissingDriver) {
  ScopedEnv driver("SDL_VIDEODRIVER", "no-such-video-driver");
  EXPECT_EQ(host::CreateSdlHost("x"), nullptr);
}

TEST(SdlHostWithoutDisplay, CreationGivesNullRatherThanAnInvisibleWindow) {
  // Left to itself SDL falls back to its off-screen driver when there is no display.
  ScopedEnv driver("SDL_VIDEODRIVER", "");
  ScopedEnv x11("DISPLAY", "");
  ScopedEnv wayland("WAYLAND_DISPLAY", "");
  auto h = host::CreateSdlHost("x");
  if (h && SDL_strcasecmp(SDL_GetCurrentVideoDriver(), "KMSDRM") == 0)
    GTEST_SKIP() << "this machine has a console display";
  EXPECT_EQ(h, nullptr);
}

// --- a real X server without a window manager (skipped where Xvfb or import is missing)

bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// What the window showed, seen from the X server: pixels of the picture's colour on the
// whole screen at each step, and where the window was left.
struct XvfbFindings {
  int created = 0;
  long shownInWindow = -1, shownFullScreen = -1, shownBack = -1;
  int x = 0, y = 0, w = 0, h = 0;
};

class SdlHostOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("import")) SKIP_OR_FAIL_IN_CI("Xvfb or ImageMagick's import is missing");
    ASSERT_TRUE(StartXvfb({"-noreset"}, xvfb_, display_)) << "Xvfb did not start";
  }
  void TearDown() override {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  // Runs `body` in a child process on this X server and returns what it found.  The child
  // leaves with _exit: the X and D-Bus client libraries keep allocations until exit that
  // a sanitizer build's leak check would otherwise blame on us.
  XvfbFindings InChild(void (*body)(const std::string& display, XvfbFindings& found)) {
    XvfbFindings found;
    int fds[2];
    if (pipe(fds) != 0) return found;
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      setenv("DISPLAY", display_.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("ZENTIMULLO_SCALE", "1", 1);
      XvfbFindings mine;
      body(display_, mine);
      const ssize_t written = write(fds[1], &mine, sizeof mine);
      _exit(written == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &found, sizeof found) != static_cast<ssize_t>(sizeof found)) found = XvfbFindings{};
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return found;
  }

  std::string display_;
  pid_t xvfb_ = -1;
};

// Pixels of the whole X screen that have `colour`, after letting the host show its
// picture for a while.
long ScreenPixelsOf(host::Host& h, const std::string& display, gfx::Pixel colour) {
  for (int i = 0; i < 40; ++i) {
    h.DispatchMessages();
    SDL_Delay(10);
  }
  const std::string command = "import -display " + display + " -window root -depth 8 rgb:- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  long count = 0;
  unsigned char rgb[3];
  while (std::fread(rgb, 1, 3, pipe) == 3)
    count += ((static_cast<gfx::Pixel>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2]) == colour;
  pclose(pipe);
  return count;
}

constexpr gfx::Pixel kRed = 0xFF0000;

// F1's round trip as the host sees it: the picture in the window, in full screen at 640 by
// 480, and in the window again where the game moved it.
void FullScreenAndBack(const std::string& display, XvfbFindings& out) {
  std::unique_ptr<host::Host> h = host::CreateSdlHost("ZentiMullo for Win");
  if (!h) return;
  out.created = 1;
  h->WindowSurface().pixels().assign(256 * 256, kRed);
  out.shownInWindow = ScreenPixelsOf(*h, display, kRed);
  int dw = 0, dh = 0;
  h->ScreenSize(dw, dh);
  const host::DisplayMode desktop{dw, dh, h->CurrentBitsPerPixel()};
  h->SetDisplayMode({640, 480, desktop.bitsPerPixel});
  out.shownFullScreen = ScreenPixelsOf(*h, display, kRed);
  h->MoveWindow(188, 98);
  h->SetDisplayMode(desktop);
  out.shownBack = ScreenPixelsOf(*h, display, kRed);
  auto* window = static_cast<SDL_Window*>(h->WindowHandle());
  SDL_GetWindowPosition(window, &out.x, &out.y);
  SDL_GetWindowSize(window, &out.w, &out.h);
}

TEST_F(SdlHostOnXvfb, FullScreenShowsThePictureWithNoWindowManager) {
  // Second case: a window manager's claim to offer full screen, left behind on the root
  // window with nobody to honour it.
  for (const bool staleClaim : {false, true}) {
    if (staleClaim) {
      if (!OnPath("xprop")) {
        std::printf("xprop is not installed: the left-behind claim is not tried\n");
        break;
      }
      const std::string claim = "xprop -display " + display_ +
                                " -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _NET_WM_STATE_FULLSCREEN";
      ASSERT_EQ(std::system(claim.c_str()), 0);
    }
    const XvfbFindings found = InChild(FullScreenAndBack);
    ASSERT_EQ(found.created, 1) << "no window on " << display_;
    EXPECT_EQ(found.shownInWindow, 256 * 256) << "the window shows its picture; " << staleClaim;
    // A 640 by 480 screen on this 1024 by 768 desktop shows the picture at its own size.
    EXPECT_EQ(found.shownFullScreen, 256 * 256) << "full screen must not go black; " << staleClaim;
    EXPECT_EQ(found.shownBack, 256 * 256) << "back in the window; " << staleClaim;
    EXPECT_EQ(found.x, 188) << staleClaim;
    EXPECT_EQ(found.y, 98) << staleClaim;
    EXPECT_EQ(found.w, 256) << staleClaim;
    EXPECT_EQ(found.h, 256) << staleClaim;
  }
}

// --- the wave player

// An 8-bit mono wave file of `frames` samples at 11025 Hz; each sample is `level`, or a
// ramp when level is 0.
void WriteWave(const std::string& path, uint32_t frames, uint8_t level = 0) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&f](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&f](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + frames);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);      // PCM
  u16(1);      // mono
  u32(11025);  // rate
  u32(11025);  // bytes per second
  u16(1);      // block
  u16(8);      // bits
  f.write("data", 4);
  u32(frames);
  for (uint32_t i = 0; i < frames; ++i) f.put(static_cast<char>(level ? level : i * 7));
}

class WavePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDummyDrivers();
    dir_ = "/tmp/wave-player-test-" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    WriteWave(longWave(), 11025 * 4);
    WriteWave(shortWave(), 110);
    std::ofstream(dir_ + "/broken.wav") << "RIFF not really a wave";
  }
  void TearDown() override {
    for (const char* f : {"/long.wav", "/short.wav", "/broken.wav", "/level.wav", "/out.raw"})
      std::remove((dir_ + f).c_str());
    rmdir(dir_.c_str());
  }
  std::string longWave() const { return dir_ + "/long.wav"; }
  std::string shortWave() const { return dir_ + "/short.wav"; }
  std::string dir_;
};

// An open SDL device streams silence even with nothing queued, so an idle player lets its
// device go a while after the last sound, and the next sound opens it again.
TEST_F(WavePlayerTest, AnIdleDeviceClosesAndTheNextSoundOpensIt) {
  host::WavePlayer player;
  ASSERT_TRUE(player.deviceOpen()) << SDL_GetError();
  player.Play(shortWave());
  for (int i = 0; i < 5000 && player.QueuedBytes() > 0; ++i) SDL_Delay(1);
  ASSERT_EQ(player.QueuedBytes(), 0u);
  const uint32_t t = 1000000;
  player.Rest(t);
  player.Rest(t + host::WavePlayer::kIdleCloseMs - 1);
  EXPECT_TRUE(player.deviceOpen()) << "closed before it was idle long enough";
  player.Rest(t + host::WavePlayer::kIdleCloseMs);
  EXPECT_FALSE(player.deviceOpen());

  player.Play(dir_ + "/missing.wav");  // nothing to play: the device stays closed
  EXPECT_FALSE(player.deviceOpen());
  player.Play(longWave());
  EXPECT_TRUE(player.deviceOpen());
  EXPECT_GT(player.QueuedBytes(), static_cast<size_t>(player.FrameBytes()) * 44100);
  player.Rest(t);  // a sound still queued keeps the device
  player.Rest(t + 10 * host::WavePlayer::kIdleCloseMs);
  EXPECT_TRUE(player.deviceOpen());
}

TEST_F(WavePlayerTest, ANewSoundCutsOffTheLastAndStopsAndMissingFilesAreSilent) {
  host::WavePlayer player;
  ASSERT_TRUE(player.deviceOpen()) << SDL_GetError();
  player.Play(longWave());
  const size_t full = player.QueuedBytes();
  // Four seconds at the device's rate: far more than one device buffer is still queued.
  EXPECT_GT(full, static_cast<size_t>(player.FrameBytes()) * 44100);
  EXPECT_EQ(full % static_cast<size_t>(player.FrameBytes()), 0u) << "whole frames only";

  player.Play(shortWave());
  EXPECT_LT(player.QueuedBytes(), full / 100) << "the long sound was cut off";

  player.Play(longWave());
  player.Play("");
  EXPECT_EQ(player.QueuedBytes(), 0u);

  for (const std::string& name : {dir_ + "/missing.wav", dir_ + "/broken.wav"}) {
    player.Play(longWave());
    player.Play(name);
    EXPECT_EQ(player.QueuedBytes(), 0u) << name;
  }
}

TEST_F(WavePlayerTest, TheSoundReachesTheDeviceConvertedToItsFormat) {
  // SDL's disk driver writes what the device plays into a file, as fast as it can.
  const std::string out = dir_ + "/out.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", out.c_str());
  ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
  const std::string level = dir_ + "/level.wav";
  constexpr uint32_t kFrames = 1102;  // 0.1 s at 11025 Hz
  WriteWave(level, kFrames, 200);     // unsigned 8-bit 200 is 72 above the middle
  size_t frameBytes = 0;
  {
    host::WavePlayer player;
    ASSERT_TRUE(player.deviceOpen()) << SDL_GetError();
    ASSERT_EQ(player.FrameBytes(), 4) << "asked for 16-bit stereo, which the disk driver gives";
    frameBytes = static_cast<size_t>(player.FrameBytes());
    player.Play(level);
    // Bounded wait for the device thread to take the queue (not a timing check).
    for (int i = 0; i < 5000 && player.QueuedBytes() > 0; ++i) SDL_Delay(1);
    EXPECT_EQ(player.QueuedBytes(), 0u);
  }  // closing the device finishes the file
  std::ifstream in(out, std::ios::binary);
  std::vector<int16_t> samples;
  int16_t v = 0;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
  ASSERT_GT(samples.size() * sizeof(int16_t), kFrames * 4 * frameBytes / 2);
  // 44100 Hz stereo: four device frames per source frame, both channels at 72/128 of
  // full scale (SDL's resampler ripples by a fraction of a percent).
  auto steadyLevel = [](int16_t x) { return std::abs(x - 72 * 256) <= 256; };
  size_t steady = 0, other = 0;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    if (steadyLevel(samples[i]) && steadyLevel(samples[i + 1]))
      ++steady;
    else if (samples[i] != 0 || samples[i + 1] != 0)
      ++other;
  }
  EXPECT_GE(steady, kFrames * 4 - 64);
  EXPECT_LE(steady + other, kFrames * 4 + 64);
}

TEST_F(WavePlayerTest, WithoutAnAudioDeviceNothingFails) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-audio-driver");
  host::WavePlayer player;
  EXPECT_FALSE(player.deviceOpen());
  player.Play(longWave());
  EXPECT_EQ(player.QueuedBytes(), 0u);
}

}  // namespace
