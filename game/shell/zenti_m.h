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
  // (variables of the rules are added here)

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
};

}  // namespace zenti
