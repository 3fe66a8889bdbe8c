// The flow of the game: the menu loop, games made of stages, and the fixed order of the
// steps inside a stage frame.
#include "game/presentation/atlas_layout.h"
#include "game/shell/zenti_m.h"

namespace zenti {

namespace {
constexpr int32_t kRunWon = 1;
constexpr int kGameOverFrames = 151;
}  // namespace

void Tform1::WaitFrames(int frames, bool endOnQuit) {
  for (int i = 0; i < frames; ++i) {
    if (endOnQuit && v.GameState == GameVariables::kQuit) return;
    Wait();
  }
}

void Tform1::GameMain() {
  music_.Init(host_.WindowHandle());
  v.SavedBossKind = 1;
  v.SavedRound = 1;
  v.OptFighters = 2;
  v.OptRound = 0;
  v.HalfRateDrawing = 0;
  v.PracticeStage = 0;
  v.OniMode = 0;
  v.TitleCursor = 0;
  v.ModeSwitched = 0;
  for (;;) {
    v.StartRequested = 0;
    v.GameState = 0;
    v.GlyphRow = kGlyphsWhite;
    for (;;) {
      Title();
      if (v.TitleCursor == 2) OPTION();
      if (v.TitleCursor == 3 || v.GameState == GameVariables::kQuit) return;
      if (v.StartRequested == 1) break;
    }
    if (!PlayGame()) return;
  }
}

bool Tform1::PlayGame() {
  GameStart();
  do {
    StageStart();
    RunStage();
  } while (StageEnd());
  return GameEnd();
}

void Tform1::GameStart() {
  Stick();
  // Holding Left and Right together while choosing Start asks for half-rate drawing;
  // a Continue keeps the previous choice.
  if (v.TitleCursor == 0) v.HalfRateDrawing = (v.StickLeft == 1 && v.StickRight == 1) ? 1 : 0;
  v.Score = 0;
  v.Lives = v.OptFighters + 1;
  v.ChainBonus = 0;
  if (v.ContinueMode == 0 && v.PracticeStage == 0) {
    v.BossKind = 1;
    v.Round = v.OptRound + 1;
    v.Misses = 0;
  }
  if (v.ContinueMode == 1) {
    v.BossKind = v.SavedBossKind;
    v.Round = v.SavedRound;
  }
  // In practice Round and BossKind were set by the options screen.
}

void Tform1::StageStart() {
  music_.PlayMusic("zentimullo.drx");
  DrawStageStatus();
  v.GameState = 0;
  v.FrameParity = 0;
  for (int i = 0; i < GameVariables::kShotSlots; ++i) v.ShotX[i] = v.ShotY[i] = GameVariables::kFree;
  // Every slot is freed, also those beyond the ones in use, so a later change of
  // OniMode never finds stale bullets.
  for (int i = 0; i < GameVariables::kBulletSlots; ++i) v.BulletY[i] = GameVariables::kFree;
  v.GraceTimer = 120;
  v.TimeLeft = 3840;
  v.FighterX = 120;
  v.FighterY = 192;
  v.BossX = 74;
  v.BossY = -128;
  v.BossHP = v.BossKind == 7 ? 420 : 300;
  v.BossClock = -1;
  v.BossVarA = v.BossVarB = v.BossVarC = v.BossVarD = 0;
  v.ScrollY = 0;
  v.FrameClock = 0;
}

void Tform1::StageFrame() {
  StageRules();
  if (!(v.HalfRateDrawing == 1 && v.FrameParity == 1)) Byouga();
  if ((v.TimeLeft & 127) == 0) EraseGaugeBar();
  if (v.BossHP <= 0) StageClear();
  Wait();
}

void Tform1::StageRules() {
  v.ScrollY = (v.ScrollY - 2) & 255;
  if (v.TimeLeft >= 0) v.TimeLeft -= 1;
  v.FrameParity = 1 - v.FrameParity;
  v.BulletsThisFrame = 0;
  Stick();
  MoveFighter();
  ShotsVersusBoss();
  FireShot();
  MoveShots();
  BossStep();
  MoveBullets();
  if (v.GraceTimer > 0) {
    v.GraceTimer -= 1;
  } else {
    ATARI();
  }
}

void Tform1::RunStage() {
  do {
    StageFrame();
  } while (v.BossHP > 0 && v.Lives > 0 && v.GameState != GameVariables::kQuit);
}

bool Tform1::StageEnd() {
  if (v.Lives == 0 || v.GameState == GameVariables::kQuit || v.PracticeStage != 0) return false;
  if (v.BossKind == 0 || v.BossKind == 7) {
    v.GameState = kRunWon;
  } else {
    v.BossKind += 1;
  }
  if (v.BossKind == 7 && v.Round == 1) {
    // A continued run meets the other last boss of round 1 instead of round 2.
    if (v.ContinueMode == 1) {
      v.BossKind = 0;
    } else {
      v.Round = 2;
      v.BossKind = 1;
    }
  }
  return v.GameState == 0;
}

bool Tform1::GameEnd() {
  if (v.GameState == GameVariables::kQuit) return false;
  if (v.PracticeStage == 0) {
    v.SavedRound = v.Round;
    v.SavedBossKind = v.BossKind;
  }
  music_.StopMusic();
  if (v.GameState == kRunWon) ENDING();
  gfx::Bitmap& window = host_.WindowSurface();
  gfx::BitBlt(window, 0, 16, 256, 240, StarField, 0, v.ScrollY, gfx::Rop::SrcCopy);
  gfx::BitBlt(window, 0, 108, kGameOver.w, kGameOver.h, SpriteAtlas, kGameOver.x, kGameOver.y,
              gfx::Rop::SrcCopy);
  WaitFrames(kGameOverFrames, true);
  v.TitleCursor = 1;
  return v.GameState != GameVariables::kQuit;
}

}  // namespace zenti
