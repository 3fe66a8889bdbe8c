/*
 * A host with a simulated clock. now_ moves when Milliseconds adds step_ or WaitForMessages jumps
 * ahead, and actions queued through At run inside the calls that read the time or input, once now_
 * has reached them. DispatchMessages is one turn of the loop: due actions, the hook, closing, then
 * presenting surface_.
 */
#include "platform/host/fake_host.h"

#include <algorithm>

namespace host {

namespace {
constexpr int kWindowSize = 256;

// The signed difference survives the wrap of the 32-bit clock: now 5 and at 0xFFFFFFFE differ by
// 7, so the time is reached. The two must lie less than 2^31 ms apart.
bool Reached(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }
}  // namespace

FakeHost::FakeHost()
    : surface_(kWindowSize, kWindowSize, gfx::kBlack),
      presented_(kWindowSize, kWindowSize, gfx::kBlack),
      modes_{{640, 480, 16}, {640, 480, 32}, {800, 600, 32}, {1024, 768, 32}} {}

void FakeHost::At(uint32_t atMs, std::function<void(FakeHost&)> action) {
  schedule_.push_back({atMs, std::move(action)});
}

void FakeHost::ScheduleKeys(uint32_t atMs, KeySet keys) {
  At(atMs, [keys](FakeHost& h) { h.SetKeys(keys); });
}

void FakeHost::ScheduleJoystick(uint32_t atMs, JoystickPosition position) {
  At(atMs, [position](FakeHost& h) { h.joystick_ = position; });
}

void FakeHost::RequestCloseAt(uint32_t atMs) {
  At(atMs, [](FakeHost& h) { h.RequestClose(); });
}

void FakeHost::RunDue() {
  if (runningDue_) return;  // an action that reads the clock must not re-enter
  runningDue_ = true;
  // Actions may schedule more; take the due ones out first, in order.
  std::vector<Scheduled> due;
  // The stable partition keeps the order of the At calls, not of atMs. Actions added for 20 and
  // then 10 run in that order when both are due at 30.
  auto notDue = std::stable_partition(schedule_.begin(), schedule_.end(),
                                      [this](const Scheduled& s) { return !Reached(now_, s.atMs); });
  std::move(notDue, schedule_.end(), std::back_inserter(due));
  schedule_.erase(notDue, schedule_.end());
  for (auto& s : due) s.action(*this);
  runningDue_ = false;
}

uint32_t FakeHost::Milliseconds() {
  RunDue();
  // Due actions see the same time that is returned; step_ is added only afterwards.
  const uint32_t reading = now_;
  now_ += step_;
  ++clockReads_;
  return reading;
}

void FakeHost::WaitForMessages(uint32_t untilMs) {
  ++waits_;
  lastWaitDeadline_ = untilMs;
  if (!waitsRest_ || Reached(now_, untilMs)) return;
  uint32_t wake = untilMs;
  // Finds the earliest wake-up without turning the clock back. At now_ 100 with untilMs 200, an
  // action at 150 gives 150, and an overdue one at 90 gives 100.
  for (const Scheduled& s : schedule_)
    if (static_cast<int32_t>(s.atMs - wake) < 0) wake = Reached(now_, s.atMs) ? now_ : s.atMs;
  now_ = wake;
  RunDue();
}

void FakeHost::DispatchMessages() {
  ++dispatches_;
  RunDue();
  if (dispatchHook_) dispatchHook_(*this);
  // With 3 the third dispatch closes; 0 leaves the countdown off.
  if (closeAfterDispatches_ > 0 && --closeAfterDispatches_ == 0) closeRequested_ = true;
  if (closeRequested_) {
    // Cleared before the handler runs, so one request runs it once.
    closeRequested_ = false;
    ++closeRuns_;
    if (closeHandler_) closeHandler_();
  }
  if (gate_.ShouldPresent(now_, surface_)) {
    presented_ = surface_;
    ++presentedFrames_;
  }
}

bool FakeHost::KeyDown(Key key) {
  RunDue();
  return keys_.Has(key);
}

bool FakeHost::GetJoystickCaps(JoystickCaps& caps) {
  RunDue();
  // Without a joystick the caps are still filled with the full ranges, though the result is false.
  caps = joystickPlugged_ ? joystickCaps_ : JoystickCaps{0, kFullTravel, 0, kFullTravel};
  return joystickPlugged_;
}

bool FakeHost::GetJoystickPosition(JoystickPosition& position) {
  RunDue();
  if (!joystickPlugged_) return false;
  position = joystick_;
  return true;
}

void FakeHost::PlugJoystick(JoystickCaps caps) {
  joystickPlugged_ = true;
  joystickCaps_ = caps;
  // At rest: centred, button up.
  joystick_ = {caps.xMin + (caps.xMax - caps.xMin) / 2, caps.yMin + (caps.yMax - caps.yMin) / 2,
               false};
}

uint64_t FakeHost::Hash(const gfx::Bitmap& bitmap) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  // The size goes in first, so a 2 by 3 and a 3 by 2 bitmap with equal pixels feed in different
  // bytes.
  mix(static_cast<uint32_t>(bitmap.width()));
  mix(static_cast<uint32_t>(bitmap.height()));
  for (gfx::Pixel p : bitmap.pixels()) mix(p);
  return h;
}

void FakeHost::ScreenSize(int& width, int& height) {
  width = current_.width;
  height = current_.height;
}

bool FakeHost::EnumDisplayMode(int index, DisplayMode& mode) {
  if (index < 0 || static_cast<size_t>(index) >= modes_.size()) return false;
  mode = modes_[static_cast<size_t>(index)];
  return true;
}

bool FakeHost::TestDisplayMode(const DisplayMode& mode) {
  ++modeTests_;
  // A test's own check, when set, replaces the lookup in modes_.
  if (modeTest_) return modeTest_(mode);
  return std::find(modes_.begin(), modes_.end(), mode) != modes_.end();
}

void FakeHost::SetDisplayMode(const DisplayMode& mode) {
  modesSet_.push_back(mode);
  current_ = mode;
}

}  // namespace host
