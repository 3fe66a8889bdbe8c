// What the game asks of the operating system, behind one small interface.
// Backends: SDL2 (the real window, keyboard, game controller, sound) and a fake
// for headless, deterministic tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"

namespace host {

enum class Key { Left, Right, Up, Down, Keypad2, Keypad4, Keypad6, Keypad8, Z, F1 };

struct JoystickCaps {
  uint32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

struct JoystickPosition {
  uint32_t x = 0, y = 0;
  bool button1 = false;
  bool operator==(const JoystickPosition&) const = default;
};

struct DisplayMode {
  int width = 0, height = 0, bitsPerPixel = 0;
  bool operator==(const DisplayMode&) const = default;
};

class Host {
 public:
  virtual ~Host() = default;

  // Milliseconds since an arbitrary start (the SDL host: since the system started),
  // 32 bits, wrapping.
  virtual uint32_t Milliseconds() = 0;

  // Handles every pending event without waiting for new ones and presents the window
  // surface if it changed (at most once per frame: never within 5 ms of the last present,
  // see PresentGate).  Cheap enough to call hundreds of times per frame.  A request to
  // close the window runs the close handler from inside this call.
  virtual void DispatchMessages() = 0;
  virtual void SetCloseHandler(std::function<void()> handler) = 0;
  // Rests until a message arrives or the clock reads `untilMs` (wrapping time), whichever
  // comes first; what arrives is handled as DispatchMessages handles it (the close handler
  // may run here).  Returns at once when the clock is already there.  It never waits past
  // `untilMs`, so a polling loop that calls it between readings sees the same readings it
  // would have seen spinning, less the ones in between.  A host that cannot wait returns
  // at once and the caller simply polls.
  virtual void WaitForMessages(uint32_t untilMs) { (void)untilMs; }

  // Physical key state (keypad keys count with Num Lock on or off), as of the last
  // DispatchMessages: the game dispatches in every polling loop.
  virtual bool KeyDown(Key key) = 0;

  // The first joystick; false when there is none.  Axes span 0..65535.  The caps are
  // filled with that full travel even without a joystick, so that a pad plugged in after
  // the game read them is polled with the right calibration.
  virtual bool GetJoystickCaps(JoystickCaps& caps) = 0;
  virtual bool GetJoystickPosition(JoystickPosition& position) = 0;

  // Plays a wave file by name, asynchronously; a new call cuts off the previous sound,
  // an empty name stops it, a missing or unreadable file plays nothing.
  virtual void PlayWave(const std::string& fileName) = 0;

  // The window's 256 by 256 client area; what is drawn here is what the window shows.
  virtual gfx::Bitmap& WindowSurface() = 0;
  // Places the window's outer top-left corner, in desktop pixels.  In full screen the
  // picture stays centred and the position applies when the desktop comes back.
  virtual void MoveWindow(int x, int y) = 0;
  // Native handle given to the music library (may be null).
  virtual void* WindowHandle() = 0;
  // The window's icon, in the atlas's convention: `picture` where `mask` is black,
  // transparent where it is white (mask of the picture's size).  Hosts without icons
  // ignore it.
  virtual void SetWindowIcon(const gfx::Bitmap& picture, const gfx::Bitmap& mask) {
    (void)picture;
    (void)mask;
  }

  // Display modes of the primary display.  Besides the modes the display really has,
  // the SDL host offers 640x480, 800x600 and 1024x768 at the desktop's depth where they
  // are smaller than the desktop: where a mode cannot really be switched to, full screen
  // covers the desktop and the picture is enlarged as that screen would show it.
  // Setting the desktop's own mode returns to the window.
  virtual void ScreenSize(int& width, int& height) = 0;
  virtual int CurrentBitsPerPixel() = 0;  // 0 when unknown
  virtual bool EnumDisplayMode(int index, DisplayMode& mode) = 0;  // false past the last
  virtual bool TestDisplayMode(const DisplayMode& mode) = 0;
  virtual void SetDisplayMode(const DisplayMode& mode) = 0;
};

// The real host: an SDL window titled `caption`, centred, 256 by 256 game pixels (shown
// enlarged by ZENTIMULLO_SCALE or a factor that suits the desktop).  Null when no window
// can be made (no display): the program then ends quietly.  Without a sound device or a
// joystick the host works, silent or keyboard-only.  PlayWave opens the path `waveFile`
// makes of each name it is given (unset: the name itself, from the working folder).
std::unique_ptr<Host> CreateSdlHost(const char* caption,
                                    std::function<std::string(const std::string&)> waveFile = {});

// Per-user single-instance lock; released when the process ends, crash included.
class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // false when another process holds the lock under this name.  A lock file that cannot
  // be opened at all counts as free (the program runs).  Release removes the file.
  bool Acquire(const std::string& name);
  void Release();
  bool held() const { return fd_ >= 0; }
  // The per-user lock file behind a name.
  static std::string PathFor(const std::string& name);
  ~InstanceLock();

 private:
  int fd_ = -1;
  std::string path_;  // of the file held
};

}  // namespace host
