// The real host over SDL2: one 256 by 256 game window (enlarged on screen by a whole
// factor), the event pump, keyboard and game pad state, sound effects, display modes.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/joystick_mapping.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/present_gate.h"
#include "platform/host/wave_player.h"
#include "platform/host/window_layout.h"

namespace host {

namespace {

SDL_Scancode ScancodeOf(Key key) {
  // Physical positions: the keypad keys keep their scancodes whatever Num Lock says.
  switch (key) {
    case Key::Left: return SDL_SCANCODE_LEFT;
    case Key::Right: return SDL_SCANCODE_RIGHT;
    case Key::Up: return SDL_SCANCODE_UP;
    case Key::Down: return SDL_SCANCODE_DOWN;
    case Key::Keypad2: return SDL_SCANCODE_KP_2;
    case Key::Keypad4: return SDL_SCANCODE_KP_4;
    case Key::Keypad6: return SDL_SCANCODE_KP_6;
    case Key::Keypad8: return SDL_SCANCODE_KP_8;
    case Key::Z: return SDL_SCANCODE_Z;
    case Key::F1: return SDL_SCANCODE_F1;
  }
  return SDL_SCANCODE_UNKNOWN;
}

// Bits per pixel as a desktop reports its depth: the storage size, so 32 for the usual
// 8-bit-per-colour modes and 16 for 15- and 16-bit ones.
int BitsOf(Uint32 format) {
  if (format == SDL_PIXELFORMAT_UNKNOWN) return 0;
  const int bytes = SDL_BYTESPERPIXEL(format);
  return bytes >= 2 ? bytes * 8 : static_cast<int>(SDL_BITSPERPIXEL(format));
}

// Classic screen sizes offered even where the display cannot switch to them: they are
// shown as a full-screen desktop with the picture enlarged as that screen would show it.
constexpr int kImitatedSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};

bool ShowsOnScreen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked && *asked) return true;
  for (const char* invisible : {"offscreen", "dummy", "evdev"})
    if (SDL_strcasecmp(driver, invisible) == 0) return false;
  return true;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The X connection and window behind an SDL window, and Xlib's functions.  Xlib is
// already loaded by SDL's X11 driver, so its functions are looked up there rather than
// linked.  `Find` gives null for everything when the window is not an X11 one.
class XlibAccess {
 public:
  explicit XlibAccess(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    isX11_ = true;
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
    lib_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  }
  ~XlibAccess() {
    if (lib_) dlclose(lib_);
  }
  XlibAccess(const XlibAccess&) = delete;
  XlibAccess& operator=(const XlibAccess&) = delete;

  bool isX11() const { return isX11_; }
  template <typename Function>
  Function Find(const char* name) const {
    return lib_ ? reinterpret_cast<Function>(dlsym(lib_, name)) : nullptr;
  }
  Display* display() const { return display_; }
  Window window() const { return window_; }

 private:
  bool isX11_ = false;
  Display* display_ = nullptr;
  Window window_ = 0;
  void* lib_ = nullptr;
};
#endif

// A dialog-like frame: title, border, system menu and close; no minimise, maximise or
// resize buttons.  Only X11 lets a program say so (through the window manager hints
// property); elsewhere the window keeps its usual frame.
void AskForDialogFrame(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  XlibAccess x(window);
  auto intern = x.Find<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
  auto change =
      x.Find<int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int)>("XChangeProperty");
  if (!intern || !change) return;
  const Atom hints = intern(x.display(), "_MOTIF_WM_HINTS", False);
  // flags (functions, decorations), functions (move, close), decorations (border,
  // title, menu), input mode, status.
  const long value[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
  change(x.display(), x.window(), hints, hints, 32, PropModeReplace,
         reinterpret_cast<const unsigned char*>(value), 5);
#else
  (void)window;
#endif
}

// Whether the system will really make the window cover the screen when SDL asks for full
// screen.  On X11 that is the window manager's job (the EWMH state
// _NET_WM_STATE_FULLSCREEN); with no window manager, or one that does not offer it, SDL
// only changes its own idea of the window's size: the X window stays 256 by 256 and the
// picture, centred on a screen it does not cover, is never seen.
bool SystemDoesFullScreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  XlibAccess x(window);
  if (!x.isX11()) return true;
  auto intern = x.Find<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
  auto root = x.Find<Window (*)(Display*)>("XDefaultRootWindow");
  auto get = x.Find<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                            unsigned long*, unsigned char**)>("XGetWindowProperty");
  auto release = x.Find<int (*)(void*)>("XFree");
  if (!intern || !root || !get || !release) return false;
  const Atom supported = intern(x.display(), "_NET_SUPPORTED", False);
  const Atom fullScreen = intern(x.display(), "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  constexpr Atom kAtomType = 4;  // XA_ATOM
  bool offered = false;
  if (get(x.display(), root(x.display()), supported, 0, 4096, False, kAtomType, &type, &format, &count,
          &after, &data) == 0 &&
      data) {
    if (type == kAtomType && format == 32) {
      const auto* atoms = reinterpret_cast<const unsigned long*>(data);  // 32-bit items come as longs
      for (unsigned long i = 0; i < count && !offered; ++i) offered = atoms[i] == fullScreen;
    }
    release(data);
  }
  return offered;
#else
  (void)window;
  return true;
#endif
}

// Whether the X window really has the size SDL gives it, after a full-screen request:
// a window manager that claims to offer full screen may still not carry it out (one that
// has quit may leave its claim behind).  Waits up to about 300 ms for the manager to act.
// Other video drivers do what SDL asks.
bool WindowReallyHasItsSize(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  XlibAccess x(window);
  auto sync = x.Find<int (*)(Display*, Bool)>("XSync");
  auto get = x.Find<int (*)(Display*, Window, XWindowAttributes*)>("XGetWindowAttributes");
  if (!sync || !get) return true;
  for (int i = 0; i < 30; ++i) {
    if (i > 0) SDL_Delay(10);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    sync(x.display(), False);
    XWindowAttributes a{};
    if (get(x.display(), x.window(), &a) != 0 && a.width == w && a.height == h) return true;
  }
  return false;
#else
  (void)window;
  return true;
#endif
}

class SdlHost final : public Host {
 public:
  explicit SdlHost(const char* caption);
  ~SdlHost() override;
  bool ok() const { return renderer_ != nullptr; }

  uint32_t Milliseconds() override { return MonotonicMilliseconds(); }
  void DispatchMessages() override;
  void WaitForMessages(uint32_t untilMs) override;
  void SetCloseHandler(std::function<void()> handler) override { close_ = std::move(handler); }
  bool KeyDown(Key key) override;
  bool GetJoystickCaps(JoystickCaps& caps) override;
  bool GetJoystickPosition(JoystickPosition& position) override;
  void PlayWave(const std::string& fileName) override { wave_.Play(waveFile_ ? waveFile_(fileName) : fileName); }
  void SetWaveFiles(std::function<std::string(const std::string&)> waveFile) { waveFile_ = std::move(waveFile); }
  gfx::Bitmap& WindowSurface() override { return surface_; }
  void MoveWindow(int x, int y) override;
  void* WindowHandle() override { return window_; }
  void SetWindowIcon(const gfx::Bitmap& picture, const gfx::Bitmap& mask) override;
  void ScreenSize(int& width, int& height) override;
  int CurrentBitsPerPixel() override { return current_.bitsPerPixel; }
  bool EnumDisplayMode(int index, DisplayMode& mode) override;
  bool TestDisplayMode(const DisplayMode& mode) override;
  void SetDisplayMode(const DisplayMode& mode) override;

 private:
  struct Offered {
    DisplayMode mode;
    SDL_DisplayMode sdl;  // format 0 when only imitated
  };
  void ListModes();
  const Offered* FindMode(const DisplayMode& mode) const;
  void Present();
  void PlaceWindow(int x, int y);
  void CoverDesktopByHand();
  void HandleEvent(const SDL_Event& e, bool& closed);
  void RunCloseHandler(bool& closed);
  void OpenFirstJoystick();
  void CloseJoystick();

  bool videoInit_ = false, padInit_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  gfx::Bitmap surface_{kGameSize, kGameSize, gfx::kBlack};
  PresentGate gate_;
  std::function<void()> close_;
  uint32_t lastPumpMs_ = 0;
  bool pumpedOnce_ = false;

  int scale_ = 1;
  int display_ = 0;
  DisplayMode desktop_, current_;
  std::vector<Offered> modes_;
  bool fullScreen_ = false;
  bool coveredByHand_ = false;  // full screen made by sizing the window over the desktop
  bool haveWindowPos_ = false;  // a position the game asked for, in desktop pixels
  int windowX_ = 0, windowY_ = 0;

  SDL_GameController* pad_ = nullptr;
  SDL_Joystick* stick_ = nullptr;
  SDL_JoystickID stickId_ = -1;

  WavePlayer wave_;
  std::function<std::string(const std::string&)> waveFile_;
};

SdlHost::SdlHost(const char* caption) {
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour: sharp pixels
  // A software renderer shows its picture through the window's own surface; left to
  // itself SDL would copy that surface through OpenGL, which without a graphics card
  // (Xvfb, many virtual machines) is emulated on the processor and costs four times the
  // game's drawing.  The X server's shared-memory images do it directly.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Fire is the bottom face button on every pad, whatever letter it carries.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // An X display named and no Wayland one: X11 it is.  Left to itself SDL would go on to
  // try Wayland when the X server does not answer, and that prints a line about
  // XDG_RUNTIME_DIR that has nothing to do with the display that failed.  (SDL_VIDEODRIVER
  // in the environment still chooses.)
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (x11 && *x11 && !(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  videoInit_ = true;
  // Without a display SDL falls back to drivers that draw nowhere; a game nobody can see
  // must not run (and hold the single-instance lock), unless such a driver was asked for.
  if (!ShowsOnScreen()) return;
  padInit_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

  SDL_DisplayMode dm{};
  if (SDL_GetDesktopDisplayMode(display_, &dm) == 0) desktop_ = {dm.w, dm.h, BitsOf(dm.format)};
  current_ = desktop_;
  ListModes();
  scale_ = WindowScale(std::getenv("ZENTIMULLO_SCALE"), desktop_.height);

  const int size = kGameSize * scale_;
  window_ = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED_DISPLAY(display_),
                             SDL_WINDOWPOS_CENTERED_DISPLAY(display_), size, size,
                             SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN);
  if (!window_) return;
  // No vsync flag: presenting never waits for the display.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) return;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               kGameSize, kGameSize);
  if (!texture_) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return;
  }
  // Window managers read the frame hints when a window first appears: set them first.
  AskForDialogFrame(window_);
  SDL_ShowWindow(window_);
  SDL_StopTextInput();  // keys are read as state; no input method should pop up
  OpenFirstJoystick();
  Present();  // black from the start
}

SdlHost::~SdlHost() {
  CloseJoystick();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);  // leaves full screen, restoring the desktop
  if (padInit_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// --- the event pump and the picture

void SdlHost::DispatchMessages() {
  const uint32_t now = MonotonicMilliseconds();
  // The game dispatches hundreds of times per frame; the system is asked for new events
  // once per millisecond, and whatever is already queued is handled at every call.
  if (!pumpedOnce_ || now != lastPumpMs_) {
    SDL_PumpEvents();
    pumpedOnce_ = true;
    lastPumpMs_ = now;
    wave_.Rest(now);
  }
  bool closed = false;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    HandleEvent(e, closed);
  if (gate_.ShouldPresent(now, surface_)) Present();
}

void SdlHost::WaitForMessages(uint32_t untilMs) {
  // Whole milliseconds are spent in the event queue, which any event ends; the last two
  // on the clock itself, so the caller's next reading is the one it waits for.  (SDL
  // counts its timeout on a clock of its own whose milliseconds start elsewhere, and may
  // end up to one of them late.)
  for (;;) {
    const int32_t left = static_cast<int32_t>(untilMs - MonotonicMilliseconds());
    if (left <= 0) return;
    if (left <= 2) {
      SleepUntilMonotonicMillisecond(untilMs);
      return;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, left - 2) == 1) {
      bool closed = false;
      HandleEvent(e, closed);
      return;
    }
  }
}

void SdlHost::HandleEvent(const SDL_Event& e, bool& closed) {
  switch (e.type) {
    case SDL_QUIT:
      RunCloseHandler(closed);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) RunCloseHandler(closed);
      // The screen lost the picture (uncovered, resized, mode changed): show it again.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED)
        gate_.Invalidate();
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_JOYDEVICEADDED:
      // A game pad is preferred over a plain joystick that happens to be open.
      if (!pad_) {
        const bool padArrived = e.type == SDL_CONTROLLERDEVICEADDED;
        if (!stick_ || padArrived) {
          CloseJoystick();
          OpenFirstJoystick();
        }
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED: {
      const SDL_JoystickID gone = e.type == SDL_JOYDEVICEREMOVED ? e.jdevice.which : e.cdevice.which;
      if (gone == stickId_) {
        CloseJoystick();
        OpenFirstJoystick();
      }
      break;
    }
    default:
      break;
  }
}

void SdlHost::RunCloseHandler(bool& closed) {
  // Closing the last window brings both a window close and a quit: one close.
  if (closed || !close_) return;
  closed = true;
  close_();
}

void SdlHost::Present() {
  SDL_UpdateTexture(texture_, nullptr, std::as_const(surface_).pixels().data(),
                    static_cast<int>(kGameSize * sizeof(gfx::Pixel)));
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const PictureRect r = fullScreen_ ? PlacePicture(outW, outH, current_.width, current_.height)
                                    : PlacePicture(outW, outH, kGameSize, kGameSize);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dst{r.x, r.y, r.size, r.size};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

// --- keyboard and joystick

bool SdlHost::KeyDown(Key key) {
  // The state of the last pump: DispatchMessages runs at least once per polling loop.
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  const SDL_Scancode code = ScancodeOf(key);
  return state && code > 0 && code < count && state[code] != 0;
}

void SdlHost::OpenFirstJoystick() {
  if (!padInit_ || pad_ || stick_) return;
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n && !pad_; ++i)
    if (SDL_IsGameController(i)) pad_ = SDL_GameControllerOpen(i);
  if (pad_) {
    stickId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_));
    return;
  }
  for (int i = 0; i < n && !stick_; ++i) stick_ = SDL_JoystickOpen(i);
  if (stick_) stickId_ = SDL_JoystickInstanceID(stick_);
}

void SdlHost::CloseJoystick() {
  if (pad_) SDL_GameControllerClose(pad_);
  if (stick_) SDL_JoystickClose(stick_);
  pad_ = nullptr;
  stick_ = nullptr;
  stickId_ = -1;
}

bool SdlHost::GetJoystickCaps(JoystickCaps& caps) {
  // Every pad is reported with the same travel, so one plugged in after the game read
  // its calibration is polled correctly.
  caps = {0, kAxisMax, 0, kAxisMax};
  return pad_ || stick_;
}

bool SdlHost::GetJoystickPosition(JoystickPosition& position) {
  if (pad_) {
    auto button = [this](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad_, b) != 0; };
    position.x = AxisToPosition(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX),
                                button(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                                button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    position.y = AxisToPosition(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY),
                                button(SDL_CONTROLLER_BUTTON_DPAD_UP),
                                button(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    position.button1 = button(SDL_CONTROLLER_BUTTON_A);
    return true;
  }
  if (stick_) {
    const int axes = SDL_JoystickNumAxes(stick_);
    const Uint8 hat = SDL_JoystickNumHats(stick_) > 0 ? SDL_JoystickGetHat(stick_, 0) : 0;
    position.x = AxisToPosition(axes > 0 ? SDL_JoystickGetAxis(stick_, 0) : 0, hat & SDL_HAT_LEFT,
                                hat & SDL_HAT_RIGHT);
    position.y = AxisToPosition(axes > 1 ? SDL_JoystickGetAxis(stick_, 1) : 0, hat & SDL_HAT_UP,
                                hat & SDL_HAT_DOWN);
    position.button1 = SDL_JoystickNumButtons(stick_) > 0 && SDL_JoystickGetButton(stick_, 0) != 0;
    return true;
  }
  return false;
}

// --- window position and display modes

void SdlHost::SetWindowIcon(const gfx::Bitmap& picture, const gfx::Bitmap& mask) {
  std::vector<uint32_t> argb = IconArgb(picture, mask);
  if (argb.empty()) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      argb.data(), picture.width(), picture.height(), 32,
      static_cast<int>(picture.width() * sizeof(uint32_t)), SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window_, icon);  // SDL keeps its own copy
  SDL_FreeSurface(icon);
}

void SdlHost::PlaceWindow(int x, int y) {
  int top = 0, left = 0;
  // The game places the outer corner; SDL places the client area.
  if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) != 0) top = left = 0;
  SDL_SetWindowPosition(window_, x + left, y + top);
}

void SdlHost::MoveWindow(int x, int y) {
  haveWindowPos_ = true;
  windowX_ = x;
  windowY_ = y;
  // In full screen the picture stays centred; the position applies on the way back.
  if (!fullScreen_) PlaceWindow(x, y);
}

void SdlHost::ScreenSize(int& width, int& height) {
  width = current_.width;
  height = current_.height;
}

void SdlHost::ListModes() {
  modes_.clear();
  const int n = SDL_GetNumDisplayModes(display_);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(display_, i, &m) != 0) continue;
    const DisplayMode mode{m.w, m.h, BitsOf(m.format)};
    if (!FindMode(mode)) modes_.push_back({mode, m});  // one entry per size and depth
  }
  // The desktop's own mode is always offered: it is the way back from full screen.
  SDL_DisplayMode desk{};
  if (desktop_.width > 0 && !FindMode(desktop_) && SDL_GetDesktopDisplayMode(display_, &desk) == 0)
    modes_.push_back({desktop_, desk});
  for (auto [w, h] : kImitatedSizes) {
    const DisplayMode mode{w, h, desktop_.bitsPerPixel};
    if (w < desktop_.width && h < desktop_.height && !FindMode(mode))
      modes_.push_back({mode, SDL_DisplayMode{}});
  }
}

const SdlHost::Offered* SdlHost::FindMode(const DisplayMode& mode) const {
  for (const Offered& o : modes_)
    if (o.mode == mode) return &o;
  return nullptr;
}

bool SdlHost::EnumDisplayMode(int index, DisplayMode& mode) {
  if (index < 0 || static_cast<size_t>(index) >= modes_.size()) return false;
  mode = modes_[static_cast<size_t>(index)].mode;
  return true;
}

bool SdlHost::TestDisplayMode(const DisplayMode& mode) { return FindMode(mode) != nullptr; }

void SdlHost::SetDisplayMode(const DisplayMode& mode) {
  const Offered* offered = FindMode(mode);
  if (!offered) return;
  if (mode == desktop_) {
    // Back to the desktop as it was: a window, where the game last placed it.
    SDL_SetWindowFullscreen(window_, 0);
    if (coveredByHand_) SDL_SetWindowBordered(window_, SDL_TRUE);
    coveredByHand_ = false;
    AskForDialogFrame(window_);
    SDL_SetWindowSize(window_, kGameSize * scale_, kGameSize * scale_);
    if (haveWindowPos_)
      PlaceWindow(windowX_, windowY_);
    else
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display_),
                            SDL_WINDOWPOS_CENTERED_DISPLAY(display_));
    fullScreen_ = false;
  } else if (!SystemDoesFullScreen(window_)) {
    CoverDesktopByHand();
  } else {
    bool switched = false;
    if (offered->sdl.format != SDL_PIXELFORMAT_UNKNOWN) {
      SDL_DisplayMode real = offered->sdl;
      switched = SDL_SetWindowDisplayMode(window_, &real) == 0 &&
                 SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
    }
    // Where the display cannot change (or only imitates the size), the desktop itself
    // is covered and the picture enlarged as that screen would show it.
    if (!switched) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullScreen_ = true;
    if (!WindowReallyHasItsSize(window_)) {
      SDL_SetWindowFullscreen(window_, 0);
      CoverDesktopByHand();
    }
  }
  current_ = mode;
  gate_.Invalidate();
}

void SdlHost::CoverDesktopByHand() {
  // Nobody makes SDL's full screen real: cover the desktop with the window itself (with
  // no window manager a borderless window goes exactly where it is put).
  SDL_Rect bounds{0, 0, desktop_.width, desktop_.height};
  SDL_GetDisplayBounds(display_, &bounds);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  coveredByHand_ = true;
  fullScreen_ = true;
}

}  // namespace

std::unique_ptr<Host> CreateSdlHost(const char* caption, std::function<std::string(const std::string&)> waveFile) {
  auto sdl = std::make_unique<SdlHost>(caption);
  if (!sdl->ok()) return nullptr;
  sdl->SetWaveFiles(std::move(waveFile));
  return sdl;
}

}  // namespace host
