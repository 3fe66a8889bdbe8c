// The game's one window class and its state.  Every routine of the game is a member of
// Tform1, split across files by subsystem (shell/, rules/, presentation/); every game
// variable is a 32-bit integer (or fixed array of them) in GameVariables, 0 at start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "game/shell/display.h"
#include "game/shell/music_port.h"
#include "platform/gfx/bitmap.h"
#include "platform/host/host.h"

namespace zenti {

struct GameVariables {
  // --- run control and stage selection
  static constexpr int32_t kQuit = 255;  // GameState once the window has been closed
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
  int32_t FrameClock = 0;
  int32_t StickUp = 0, StickDown = 0, StickLeft = 0, StickRight = 0, StickFire = 0;
  int32_t JoyHalfX = 0, JoyHalfY = 0;
  int32_t JoyCentreX = 0, JoyCentreY = 0;
  int32_t ModeSwitched = 0;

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
  int32_t NumCol = 0, NumRow = 0, NumValue = 0;
  int32_t GlyphRow = 0;
  int32_t OptionCursor = 0;
  int32_t CursorLook = 0;  // strip row 0..4 of the menu cursor
};

class Tform1 {
 public:
  // Creates the window's contents: runs FormcCreate (calibration, seed, surfaces) over the
  // atlas picture carried in the program, as creating the window does.
  Tform1(host::Host& host, MusicPort& music);
  // The same over a given atlas picture (tests use small hand-made ones).
  Tform1(host::Host& host, MusicPort& music, gfx::Bitmap atlas);
  ~Tform1();
  Tform1(const Tform1&) = delete;
  Tform1& operator=(const Tform1&) = delete;

  GameVariables v;

  // --- shell: surfaces (built by FormcCreate from ImageBoss)
  gfx::Bitmap ImageBoss;    // the atlas picture, 528 by 1812
  gfx::Bitmap StarField;    // 512 by 512: the starfield twice, one above the other
  gfx::Bitmap SpriteAtlas;  // 512 by 1812: columns 0..511 of the atlas
  gfx::Bitmap SpriteStrip;  // 32 by 256: small sprites left, their masks right
  gfx::Bitmap BackBuffer;   // 288 by 384: composition surface
  TChangeDisplay ChangeDisplay1;

  // --- shell
  void FormcCreate();
  void Timer1Timer();
  void FormClose();
  void Wait();
  void Stick();
  void StickInit();
  void RezoChange();
  // A uniform integer 0..n-1 (0 when n <= 0) from the one generator of the game.
  int32_t Random(int32_t n);
  void SeedRandom(uint32_t seed);
  host::Host& Host() { return host_; }
  MusicPort& Music() { return music_; }

  // --- rules
  void GameMain();
  // One game from its start to the game-over screen (Start, Continue or practice, as
  // chosen on the title screen); false when the window was closed.
  bool PlayGame();
  void GameStart();
  void StageStart();
  void StageFrame();   // one frame of a stage, its fixed order of steps
  void StageRules();   // the steps of a stage frame before drawing: input, moves, hits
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
  // Helpers of the rules: the common boss moves, one volley request, n frame waits.
  void MoveBossX(int32_t& step);
  void MoveBossY(int32_t& step);
  void Volley(int32_t x, int32_t y, int32_t dir, int32_t spread, int32_t speed);
  void WaitFrames(int frames, bool endOnQuit);

  // --- presentation
  void Byouga();
  void Byouga2();
  void Byouga3();
  void DrawStageStatus();  // the status lines at stage start
  void EraseGaugeBar();    // the time-gauge bar of TimeLeft, when TimeLeft AND 127 is 0
  void PutNum();
  void PutNumAt(int32_t col, int32_t row, int32_t value);  // sets NumCol/NumRow/NumValue, PutNum
  void SCORE();
  void Title();
  void OPTION();
  void PUT_OPT();
  void ENDING();
  // Masked draw of small-sprite row r (0..15; other rows draw nothing) onto BackBuffer.
  void PutSprite(int32_t r, int32_t x, int32_t y);

 private:
  void BuildSurfaces();
  void DrawMasked(const gfx::Bitmap& src, int32_t picX, int32_t maskX, int32_t srcY, int32_t w,
                  int32_t h, int32_t x, int32_t y, bool dispatch);
  void PutStripSprite(int32_t r, int32_t x, int32_t y, bool dispatch);
  void DrawBoss();
  void DrawPlayfieldBase(bool dispatch);
  void DrawBullets(bool dispatch);
  void ShowPlayfield();
  void DrawTitleCursor();
  void DrawOptionCursor();

  host::Host& host_;
  MusicPort& music_;
  uint64_t randomState_ = 0;
};

}  // namespace zenti
