// links: platform_gfx platform_host platform_host_fake
// Block transfers of the sizes a stage frame uses, and the cost of a message dispatch
// (a stage frame dispatches about 200 times).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/gfx/bitmap.h"
#include "platform/host/fake_host.h"
#include "platform/host/host.h"

namespace {

void BM_MaskedSprite16(benchmark::State& state) {
  gfx::Bitmap back(288, 384, 0x102030), strip(32, 256, gfx::kWhite);
  int x = 0;
  for (auto _ : state) {
    gfx::BitBlt(back, x, 200, 16, 16, strip, 16, 0, gfx::Rop::SrcErase);
    gfx::BitBlt(back, x, 200, 16, 16, strip, 0, 0, gfx::Rop::SrcInvert);
    x = (x + 3) % 280;
    benchmark::DoNotOptimize(back.pixels().data());
  }
}
BENCHMARK(BM_MaskedSprite16);

void BM_MaskedBoss(benchmark::State& state) {
  gfx::Bitmap back(288, 384, 0x102030), atlas(512, 1812, gfx::kWhite);
  for (auto _ : state) {
    gfx::BitBlt(back, 74, 130, 108, 128, atlas, 128, 0, gfx::Rop::SrcErase);
    gfx::BitBlt(back, 74, 130, 108, 128, atlas, 0, 0, gfx::Rop::SrcInvert);
    benchmark::DoNotOptimize(back.pixels().data());
  }
}
BENCHMARK(BM_MaskedBoss);

void BM_CopyPlayField(benchmark::State& state) {
  gfx::Bitmap back(288, 384), window(256, 256);
  for (auto _ : state) {
    gfx::BitBlt(window, 0, 16, 256, 224, back, 0, 144, gfx::Rop::SrcCopy);
    benchmark::DoNotOptimize(window.pixels().data());
  }
}
BENCHMARK(BM_CopyPlayField);

void BM_FakeDispatch(benchmark::State& state) {
  host::FakeHost h;
  for (auto _ : state) h.DispatchMessages();
}
BENCHMARK(BM_FakeDispatch);

// The SDL host's dispatch, on the display in DISPLAY or else SDL's dummy driver.
void BM_SdlDispatch(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
  auto h = host::CreateSdlHost("bench");
  if (!h) {
    state.SkipWithError("no SDL window");
    return;
  }
  for (auto _ : state) h->DispatchMessages();
}
BENCHMARK(BM_SdlDispatch);

}  // namespace

BENCHMARK_MAIN();
