// The ending: the all-stages-clear panel and bonus, then the message scrolling up.
#include "game/presentation/atlas_layout.h"
#include "game/shell/zenti_m.h"

namespace zenti {

using gfx::BitBlt;
using gfx::Rop;

namespace {

// No misses pay 100000; otherwise each miss takes 10000 off 50000, so 3 misses give 20000. The cut
// at 5 keeps the result from going negative.
int32_t EndingBonus(int32_t misses) {
  if (misses <= 0) return 100000;
  return misses >= 5 ? 0 : 50000 - 10000 * misses;
}

}  // namespace

void Tform1::ENDING() {
  gfx::Bitmap& window = host_.WindowSurface();
  const bool withEquation = v.Misses >= 1 && v.Misses <= 4;

  v.GlyphRow = kGlyphsCyan;
  BitBlt(BackBuffer, 0, 144, 256, 240, StarField, 0, v.ScrollY, Rop::SrcCopy);
  // Without an equation to show, the panel stops above its "50000 - _0000 =" line.
  BitBlt(BackBuffer, 0, 176, 256, withEquation ? kAllClearPanel.h : 126, ImageBoss,
         kAllClearPanel.x, kAllClearPanel.y, Rop::SrcCopy);
  // The digits below go straight to the window, so this copy must come first or it would cover
  // them.
  BitBlt(window, 0, 16, 256, 240, BackBuffer, 0, 144, Rop::SrcCopy);

  PutNumAt(15, 8, v.Misses);
  if (withEquation) {
    v.GlyphRow = kGlyphsWhite;
    PutNumAt(14, 11, v.Misses);
  }
  const int32_t bonus = EndingBonus(v.Misses);
  v.GlyphRow = kGlyphsYellow;
  PutNumAt(26, 11, bonus);
  v.GlyphRow = kGlyphsWhite;
  v.Score += bonus;
  SCORE();

  WaitFrames(501, true);

  const AtlasRect& message = v.Round == 1 ? kMessageB : kMessageA;
  BitBlt(StarField, 0, 256, 256, 256, ImageBoss, message.x, message.y, Rop::SrcCopy);
  music_.PlayMusic("zmend.drx");
  // The message now lies below the stars, in StarField rows 256..511. The source row advances once
  // in four frames: at i = 1024 it is 256 and the message fills the window.
  for (int32_t i = 0; i <= 1024; ++i) {
    BitBlt(window, 0, 0, 256, 256, StarField, 0, i / 4, Rop::SrcCopy);
    Wait();
    if (v.GameState == 255) break;
  }
  WaitFrames(121, true);
  do {
    Stick();
    Wait();
  } while (v.StickFire != 1 && v.GameState != 255);

  // Play field copies starting at ScrollY reach into this lower half, so the stars must be back
  // before GameEnd draws again.
  BitBlt(StarField, 0, 256, 256, 256, ImageBoss, kStarfield.x, kStarfield.y, Rop::SrcCopy);
  music_.StopMusic();
  // Replaces what GameEnd saved just before, so a Continue starts at round 1, boss 1.
  v.SavedRound = 1;
  v.SavedBossKind = 1;
  v.Misses = 0;
}

}  // namespace zenti
