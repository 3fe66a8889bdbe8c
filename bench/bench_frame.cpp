// links: zentimullo_core
// Composition of one stage frame (Byouga): the boss, two shots and all 96 bullet slots in
// use over the scrolling starfield, copied to the window.  The host does nothing, so this
// is the drawing alone; goal: well under 200 microseconds a frame.
#include <benchmark/benchmark.h>

#include "game/shell/music_port.h"
#include "game/shell/zenti_m.h"

namespace {

class NullHost : public host::Host {
 public:
  uint32_t Milliseconds() override { return clock_ += 19; }
  void DispatchMessages() override {}
  void SetCloseHandler(std::function<void()>) override {}
  bool KeyDown(host::Key) override { return false; }
  bool GetJoystickCaps(host::JoystickCaps&) override { return false; }
  bool GetJoystickPosition(host::JoystickPosition&) override { return false; }
  void PlayWave(const std::string&) override {}
  gfx::Bitmap& WindowSurface() override { return window_; }
  void MoveWindow(int, int) override {}
  void* WindowHandle() override { return nullptr; }
  void ScreenSize(int& w, int& h) override { w = 1920, h = 1080; }
  int CurrentBitsPerPixel() override { return 32; }
  bool EnumDisplayMode(int, host::DisplayMode&) override { return false; }
  bool TestDisplayMode(const host::DisplayMode&) override { return false; }
  void SetDisplayMode(const host::DisplayMode&) override {}

 private:
  uint32_t clock_ = 1000;
  gfx::Bitmap window_{256, 256};
};

void BM_Byouga(benchmark::State& state) {
  NullHost host;
  zenti::MusicRecorder music;
  zenti::Tform1 form(host, music);
  auto& v = form.v;
  v.Round = 2;
  v.BossKind = 3;
  v.BossX = 70;
  v.BossY = 16;
  v.FighterX = 120;
  v.FighterY = 192;
  v.OniMode = 1;
  for (int i = 0; i < 2; ++i) {
    v.ShotX[i] = 100 + 20 * i;
    v.ShotY[i] = 120;
  }
  for (int i = 0; i < 96; ++i) {
    v.BulletX[i] = (i * 37) % 260 - 4;
    v.BulletY[i] = 16 + (i * 53) % 224;
    v.BulletLook[i] = i % 5;
  }
  for (auto _ : state) {
    v.ScrollY = (v.ScrollY - 2) & 255;
    form.Byouga();
    benchmark::DoNotOptimize(host.WindowSurface().pixels().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Byouga)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
