// A host for headless, deterministic tests: nothing real is touched.  The clock moves only
// when it is read (or told to), input comes from a script, and everything the game asks
// of the system (sounds, window moves, display modes, presented pictures) is recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/present_gate.h"
#include "platform/host/window_layout.h"

namespace host {

// A set of held keys.
class KeySet {
 public:
  KeySet() = default;
  KeySet(std::initializer_list<Key> keys) {
    for (Key k : keys) Set(k, true);
  }
  bool Has(Key key) const { return (bits_ >> static_cast<unsigned>(key)) & 1u; }
  void Set(Key key, bool down) {
    const uint32_t bit = 1u << static_cast<unsigned>(key);
    bits_ = down ? (bits_ | bit) : (bits_ & ~bit);
  }
  bool operator==(const KeySet&) const = default;

 private:
  uint32_t bits_ = 0;
};

class FakeHost : public Host {
 public:
  // A machine that has been up a while, so that a frame clock of 0 is long past.
  static constexpr uint32_t kDefaultStartMs = 1000000;
  static constexpr uint32_t kFullTravel = 65535;

  FakeHost();

  // --- clock: each reading returns the current time, then advances it by the step.
  void SetClock(uint32_t ms) { now_ = ms; }
  void SetClockStep(uint32_t ms) { step_ = ms; }
  void AdvanceClock(uint32_t ms) { now_ += ms; }
  uint32_t Now() const { return now_; }  // the next reading, without reading
  uint64_t ClockReads() const { return clockReads_; }
  // WaitForMessages calls and the last one's deadline.  By default a wait returns at once
  // (the caller polls on); with resting on, it moves the clock to the deadline as a real
  // wait would, or only to the first scheduled action that falls due before it.
  uint64_t Waits() const { return waits_; }
  uint32_t LastWaitDeadline() const { return lastWaitDeadline_; }
  void SetWaitsRest(bool rest) { waitsRest_ = rest; }

  // --- scripting.  An action scheduled at `atMs` runs, in scheduling order, as soon as a
  // clock reading, DispatchMessages, KeyDown or a joystick query sees the clock at or past
  // it (wrapping time, compared as a signed difference).
  void At(uint32_t atMs, std::function<void(FakeHost&)> action);
  // Runs at the start of every DispatchMessages (e.g. to press keys by game state).
  void SetDispatchHook(std::function<void(FakeHost&)> hook) { dispatchHook_ = std::move(hook); }

  // --- keys
  void SetKeys(KeySet keys) { keys_ = keys; }
  void SetKey(Key key, bool down) { keys_.Set(key, down); }
  void ScheduleKeys(uint32_t atMs, KeySet keys);
  KeySet Keys() const { return keys_; }

  // --- joystick: none until plugged.  Caps are reported (and filled) only while plugged;
  // without one GetJoystickCaps fills the full 0..65535 travel, as the SDL host does.
  void PlugJoystick(JoystickCaps caps = {0, kFullTravel, 0, kFullTravel});
  void UnplugJoystick() { joystickPlugged_ = false; }
  void SetJoystick(uint32_t x, uint32_t y, bool button1) { joystick_ = {x, y, button1}; }
  void ScheduleJoystick(uint32_t atMs, JoystickPosition position);

  // --- closing the window: the close handler runs from inside DispatchMessages.
  void RequestClose() { closeRequested_ = true; }
  void RequestCloseAt(uint32_t atMs);
  // The n-th DispatchMessages from now (1 = the next) runs the close handler.
  void RequestCloseAfterDispatches(uint64_t n) { closeAfterDispatches_ = n; }
  uint64_t CloseHandlerRuns() const { return closeRuns_; }
  uint64_t Dispatches() const { return dispatches_; }

  // --- window.  The surface is "presented" by DispatchMessages under the same rule as the
  // real window (PresentGate: changed, not within 5 ms of the last present, compared at
  // most once per millisecond, by this clock).
  const gfx::Bitmap& Presented() const { return presented_; }
  uint64_t PresentedFrames() const { return presentedFrames_; }
  uint64_t PresentedHash() const { return Hash(presented_); }
  static uint64_t Hash(const gfx::Bitmap& bitmap);  // FNV-1a over size and pixels
  struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };
  const std::vector<Point>& Moves() const { return moves_; }
  // The last icon set, as IconArgb made it (empty: none, or the mask did not fit).
  const std::vector<uint32_t>& Icon() const { return icon_; }

  // --- sounds: every PlayWave name in order ("" for a stop).
  const std::vector<std::string>& Waves() const { return waves_; }

  // --- display: the current mode, the modes offered, which of them pass the test.
  void SetCurrentMode(DisplayMode mode) { current_ = mode; }
  DisplayMode CurrentMode() const { return current_; }
  void SetDisplayModes(std::vector<DisplayMode> modes) { modes_ = std::move(modes); }
  // Default: every offered mode passes.
  void SetModeTest(std::function<bool(const DisplayMode&)> test) { modeTest_ = std::move(test); }
  const std::vector<DisplayMode>& ModesSet() const { return modesSet_; }
  uint64_t ModeTests() const { return modeTests_; }

  // --- Host
  uint32_t Milliseconds() override;
  void DispatchMessages() override;
  void WaitForMessages(uint32_t untilMs) override;
  void SetCloseHandler(std::function<void()> handler) override { closeHandler_ = std::move(handler); }
  bool KeyDown(Key key) override;
  bool GetJoystickCaps(JoystickCaps& caps) override;
  bool GetJoystickPosition(JoystickPosition& position) override;
  void PlayWave(const std::string& fileName) override { waves_.push_back(fileName); }
  gfx::Bitmap& WindowSurface() override { return surface_; }
  void MoveWindow(int x, int y) override { moves_.push_back({x, y}); }
  void* WindowHandle() override { return this; }
  void SetWindowIcon(const gfx::Bitmap& picture, const gfx::Bitmap& mask) override {
    icon_ = IconArgb(picture, mask);
  }
  void ScreenSize(int& width, int& height) override;
  int CurrentBitsPerPixel() override { return current_.bitsPerPixel; }
  bool EnumDisplayMode(int index, DisplayMode& mode) override;
  bool TestDisplayMode(const DisplayMode& mode) override;
  void SetDisplayMode(const DisplayMode& mode) override;

 private:
  void RunDue();

  uint32_t now_ = kDefaultStartMs;
  uint32_t step_ = 1;
  uint64_t clockReads_ = 0;
  uint64_t waits_ = 0;
  uint32_t lastWaitDeadline_ = 0;
  bool waitsRest_ = false;
  struct Scheduled {
    uint32_t atMs;
    std::function<void(FakeHost&)> action;
  };
  std::vector<Scheduled> schedule_;
  bool runningDue_ = false;
  std::function<void(FakeHost&)> dispatchHook_;

  KeySet keys_;
  bool joystickPlugged_ = false;
  JoystickCaps joystickCaps_;
  JoystickPosition joystick_;

  std::function<void()> closeHandler_;
  bool closeRequested_ = false;
  uint64_t closeAfterDispatches_ = 0;
  uint64_t closeRuns_ = 0;
  uint64_t dispatches_ = 0;

  gfx::Bitmap surface_;
  gfx::Bitmap presented_;
  PresentGate gate_;
  uint64_t presentedFrames_ = 0;
  std::vector<Point> moves_;
  std::vector<uint32_t> icon_;
  std::vector<std::string> waves_;

  DisplayMode current_{1024, 768, 32};
  std::vector<DisplayMode> modes_;
  std::function<bool(const DisplayMode&)> modeTest_;
  std::vector<DisplayMode> modesSet_;
  uint64_t modeTests_ = 0;
};

}  // namespace host
