// Frame pacing and polled input: Wait, Stick, StickInit, and the F1 display switch.
#include "game/shell/zenti_m.h"

namespace zenti {

void Tform1::Wait() {
  for (;;) {
    const uint32_t now = host_.Milliseconds();
    host_.DispatchMessages();
    const int32_t last = v.FrameClock;
    // "FrameClock + 18 < reading" measured as the time since the last release, in
    // wrapping 32-bit arithmetic: the same test wherever the sums stay in range, and no
    // frame released early or game frozen for weeks where the clock crosses the signed
    // limit (24.8 days after start-up).  FrameClock 0 (set at every stage start) releases
    // at once whatever the reading.
    const int32_t elapsed = static_cast<int32_t>(now - static_cast<uint32_t>(last));
    if (last == 0 || elapsed > 18) {
      v.FrameClock = static_cast<int32_t>(now);
      return;
    }
    // Rest until the reading that releases the frame or a message, whichever is first:
    // the same readings decide, the ones in between are not taken.
    host_.WaitForMessages(static_cast<uint32_t>(last) + 19u);
  }
}

void Tform1::StickInit() {
  host::JoystickCaps caps;
  // A pad plugged in later reports 0..65535 on both axes, so that is the calibration to
  // keep when no joystick answers now.
  if (!host_.GetJoystickCaps(caps)) caps = host::JoystickCaps{0, 65535, 0, 65535};
  const uint32_t halfX = (caps.xMax - caps.xMin) / 2;
  const uint32_t halfY = (caps.yMax - caps.yMin) / 2;
  v.JoyHalfX = static_cast<int32_t>(halfX);
  v.JoyCentreX = static_cast<int32_t>(caps.xMin + halfX);
  v.JoyHalfY = static_cast<int32_t>(halfY);
  v.JoyCentreY = static_cast<int32_t>(caps.yMin + halfY);
}

void Tform1::Stick() {
  v.StickUp = v.StickDown = v.StickLeft = v.StickRight = v.StickFire = 0;
  host::JoystickPosition pos;
  if (host_.GetJoystickPosition(pos)) {
    // Unsigned positions against signed thresholds, compared in 64 bits.
    const int64_t tX = v.JoyHalfX / 2, tY = v.JoyHalfY / 2;
    const int64_t x = pos.x, y = pos.y;
    if (x < v.JoyCentreX - tX) v.StickLeft = 1;
    if (x > v.JoyCentreX + tX) v.StickRight = 1;
    if (y < v.JoyCentreY - tY) v.StickUp = 1;
    if (y > v.JoyCentreY + tY) v.StickDown = 1;
    if (pos.button1) v.StickFire = 1;
  }
  using host::Key;
  if (host_.KeyDown(Key::Left) || host_.KeyDown(Key::Keypad4)) v.StickLeft = 1;
  if (host_.KeyDown(Key::Right) || host_.KeyDown(Key::Keypad6)) v.StickRight = 1;
  if (host_.KeyDown(Key::Up) || host_.KeyDown(Key::Keypad8)) v.StickUp = 1;
  if (host_.KeyDown(Key::Down) || host_.KeyDown(Key::Keypad2)) v.StickDown = 1;
  if (host_.KeyDown(Key::Z)) v.StickFire = 1;
}

void Tform1::RezoChange() {
  if (!host_.KeyDown(host::Key::F1)) return;
  if (v.ModeSwitched == 0) {
    v.ModeSwitched = 1;
    ChangeDisplay1.ChangeMode(640, 480, 0);
    WaitFrames(30, false);
    host_.MoveWindow(188, 98);
  } else {
    v.ModeSwitched = 0;
    ChangeDisplay1.RestoreMode();
    WaitFrames(30, false);
  }
  // On the menus the back buffer mirrors the window.
  gfx::BitBlt(host_.WindowSurface(), 0, 0, 256, 256, BackBuffer, 0, 0, gfx::Rop::SrcCopy);
}

}  // namespace zenti
