// The game's one window class and its state.  Every routine of the game is a member of
// Tform1, split across files by subsystem (shell/, rules/, presentation/); every game
// variable is a 32-bit integer (or fixed array of them) in GameVariables, 0 at start.
#pragma once

#include <cstdint>
#include <memory>

#include "game/shell/music_port.h"
#include "platform/gfx/bitmap.h"
#include "platform/host/host.h"

namespace zenti {

struct GameVariables {
  // --- run control and stage selection
  int32_t GameState = 0;
  int32_t StartRequested = 0;
  int32_t ContinueMode = 0;
  int32_t TitleCursor = 0;
  int32_t Round = 0;
  int32_t BossKind = 0;
  int32_t SavedRound = 0;
  int32_t SavedBossKind = 0;
  // --- player
  int32_t Lives = 0;
  int32_t Misses = 0;
  int32_t Score = 0;
  int32_t HiScore = 0;
  int32_t ChainBonus = 0;
  // --- stage
  int32_t TimeLeft = 0;
  int32_t GraceTimer = 0;
  int32_t FrameParity = 0;
  int32_t HalfRateDrawing = 0;
  int32_t ScrollY = 0;
  int32_t FighterX = 0, FighterY = 0;
  int32_t BossX = 0, BossY = 0;
  int32_t BossHP = 0;
  // --- options
  int32_t OptFighters = 0;
  int32_t OptRound = 0;
  int32_t OniMode = 0;
  int32_t PracticeStage = 0;

  // --- shell: frame pacing, input, display switch
  // (variables of the shell are added here)

  // --- rules: shots, bullets, bosses, loss, destruction
  static constexpr int kShotSlots = 2;
  static constexpr int kBulletSlots = 96;
  static constexpr int kParticles = 200;
  static constexpr int32_t kFree = 256;  // y of a free or hidden entry of every table
  int32_t ShotCooldown = 0;
  int32_t ShotX[kShotSlots] = {};
  int32_t ShotY[kShotSlots] = {};
  int32_t BulletX[kBulletSlots] = {};
  int32_t BulletY[kBulletSlots] = {};
  int32_t BulletLook[kBulletSlots] = {};
  int32_t BulletFracX[kBulletSlots] = {};
  int32_t BulletFracY[kBulletSlots] = {};
  int32_t BulletRateX[kBulletSlots] = {};
  int32_t BulletRateY[kBulletSlots] = {};
  int32_t BulletSignX[kBulletSlots] = {};
  int32_t BulletSignY[kBulletSlots] = {};
  int32_t LaunchX = 0, LaunchY = 0, LaunchDir = 0, LaunchSpread = 0, LaunchSpeed = 0;
  int32_t BulletsThisFrame = 0;
  int32_t BossClock = 0;
  int32_t BossVarA = 0, BossVarB = 0, BossVarC = 0, BossVarD = 0;
  int32_t BlastFrame = 0;
  int32_t BlastY = 0;
  int32_t ParticleX[kParticles] = {};
  int32_t ParticleY[kParticles] = {};
  int32_t ParticleLife[kParticles] = {};

  // --- presentation: numbers, menus, ending
  // (variables of the presentation are added here)
};

class Tform1 {
 public:
  Tform1(host::Host& host, MusicPort& music);

  GameVariables v;

  // --- shell
  void FormcCreate();
  void Timer1Timer();
  void FormClose();
  void Wait();
  void Stick();
  void StickInit();
  void RezoChange();

  // --- rules
  void GameMain();
  // One game from its start to the game-over screen (Start, Continue or practice, as
  // chosen on the title screen); false when the window was closed.
  bool PlayGame();
  void GameStart();
  void StageStart();
  void StageFrame();   // one frame of a stage, its fixed order of steps
  void RunStage();     // stage frames until the boss or the fighters are gone, or quit
  bool StageEnd();     // true when another stage follows
  bool GameEnd();      // false when the window was closed
  // Fighter and shots, steps of every stage frame in this order.
  void MoveFighter();
  void ShotsVersusBoss();
  void FireShot();
  void MoveShots();
  // Enemy bullets.
  int32_t BulletSlotsInUse() const { return v.OniMode * 64 + 32; }
  void TAMASET();
  void HOUKOU();
  void MoveBullets();
  // Bosses.
  void BossStep();  // entrance, then the routine of the current kind
  void BOSS0();
  void BOSS1();
  void BOSS2();
  void BOSS3();
  void BOSS4();
  void BOSS5();
  void BOSS6();
  void BOSS7();
  // Fighter hit and loss; boss destruction and bonuses.
  void ATARI();
  void StageClear();

  // --- presentation
  void Byouga();
  void PutNum();
  void SCORE();
  void Title();
  void OPTION();
  void PUT_OPT();
  void ENDING();

 private:
  host::Host& host_;
  MusicPort& music_;

  // --- rules helpers
  void MoveBossX(int32_t& step);
  void MoveBossY(int32_t& step);
  void Volley(int32_t x, int32_t y, int32_t dir, int32_t spread, int32_t speed);
  void WaitFrames(int frames, bool endOnQuit);
};

}  // namespace zenti
