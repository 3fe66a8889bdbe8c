// The boss's destruction: the explosion, the stage-clear panel, the chained clear bonus,
// the time bonus and the pause before the next stage.
#include "game/presentation/atlas_layout.h"
#include "game/shell/zenti_m.h"

namespace zenti {

namespace {
constexpr int kExplosionFrames = 116;
constexpr int kPauseFrames = 301;
}  // namespace

void Tform1::StageClear() {
  for (int j = 0; j < GameVariables::kParticles; ++j) {
    v.ParticleX[j] = Random(128) + v.BossX - 16;
    v.ParticleY[j] = Random(128) + v.BossY - 16;
    v.ParticleLife[j] = j / 2 + 16;  // one new pair of bursts per frame
  }
  // The explosion always runs to its end; a close request is honoured afterwards.
  for (int f = 0; f < kExplosionFrames; ++f) {
    if (f % 4 == 0) host_.PlayWave("bossbom.wav");
    for (int j = 0; j < GameVariables::kParticles; ++j) {
      if (v.ParticleLife[j] == 0) {
        v.ParticleY[j] = GameVariables::kFree;
      } else {
        v.ParticleLife[j] -= 1;
      }
    }
    Byouga3();
    Wait();
  }

  gfx::BitBlt(host_.WindowSurface(), 0, 16, kStageClearPanel.w, kStageClearPanel.h, SpriteAtlas,
              kStageClearPanel.x, kStageClearPanel.y, gfx::Rop::SrcCopy);
  music_.StopMusic();

  v.ChainBonus += v.BossKind * 500;
  PutNumAt(24, 10, v.ChainBonus);

  if (v.TimeLeft < 0) v.TimeLeft = 0;
  const int32_t timeBonus = v.TimeLeft * 2 * v.Round;
  PutNumAt(24, 12, timeBonus);

  v.Score += v.ChainBonus + timeBonus;
  SCORE();

  WaitFrames(kPauseFrames, true);  // ends at once when the window is closed
}

}  // namespace zenti
