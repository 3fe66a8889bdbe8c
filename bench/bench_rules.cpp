// links: zentimullo_core platform_host_fake
// The rule steps of one stage frame (input, fighter, shots against the boss mask, the boss
// routine, bullet motion, the hit test; no drawing, no waiting) with all 96 bullet slots
// busy: kind 7 in round 2 with OniMode on.
#include <benchmark/benchmark.h>

#include "game/shell/music_port.h"
#include "game/shell/zenti_m.h"
#include "platform/host/fake_host.h"

namespace {

// 96 slow bullets over the upper field, far from the fighter in the bottom-left corner,
// so 256 frames pass without a hit or a bullet leaving.
void FillBullets(zenti::GameVariables& v) {
  for (int i = 0; i < zenti::GameVariables::kBulletSlots; ++i) {
    v.BulletX[i] = 40 + (i % 12) * 16;
    v.BulletY[i] = 20 + (i / 12) * 12;
    v.BulletRateX[i] = 5;
    v.BulletRateY[i] = 16;
    v.BulletSignX[i] = (i & 1) ? 1 : -1;
    v.BulletSignY[i] = 1;
    v.BulletFracX[i] = v.BulletFracY[i] = 0;
  }
  v.FighterX = 0;
  v.FighterY = 224;
}

void BM_StageRules96Bullets(benchmark::State& state) {
  host::FakeHost host;
  host.SetKeys(host::KeySet{host::Key::Z, host::Key::Left});
  zenti::SilentMusic music;
  zenti::Tform1 form(host, music);
  form.v.OniMode = 1;
  form.v.Round = 2;
  form.v.BossKind = 7;
  form.v.Lives = 3;
  form.StageStart();
  form.v.BossY = 16;
  form.v.GraceTimer = 0;
  int frame = 0;
  FillBullets(form.v);
  for (auto _ : state) {
    if (++frame == 256) {
      state.PauseTiming();
      frame = 0;
      FillBullets(form.v);
      state.ResumeTiming();
    }
    form.StageRules();
    benchmark::DoNotOptimize(form.v.BulletY[95]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageRules96Bullets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
