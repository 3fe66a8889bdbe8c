// Composition of the stage picture in the back buffer, the status lines and the gauge.
#include "game/presentation/atlas_layout.h"
#include "game/shell/zenti_m.h"

namespace zenti {

using gfx::BitBlt;
using gfx::Rop;

namespace {

// Everything on the play field is drawn this many rows lower in the back buffer, whose
// margins take what lies partly outside the shown rows 144..367.
constexpr int32_t kMarginTop = 128;

}  // namespace

// The order of the two copies matters. SrcErase turns the target black under black mask pixels and
// inverts it under white ones; SrcInvert then puts the picture into the black area, while white
// picture pixels invert the rest back to the old background.
void Tform1::DrawMasked(const gfx::Bitmap& src, int32_t picX, int32_t maskX, int32_t srcY,
                        int32_t w, int32_t h, int32_t x, int32_t y, bool dispatch) {
  BitBlt(BackBuffer, x, y, w, h, src, maskX, srcY, Rop::SrcErase);
  if (dispatch) host_.DispatchMessages();
  BitBlt(BackBuffer, x, y, w, h, src, picX, srcY, Rop::SrcInvert);
  if (dispatch) host_.DispatchMessages();
}

void Tform1::PutSprite(int32_t r, int32_t x, int32_t y) { PutStripSprite(r, x, y, false); }

void Tform1::PutStripSprite(int32_t r, int32_t x, int32_t y, bool dispatch) {
  if (r < 0 || r >= kStripRows) {
    // Nothing to draw; Byouga still takes its two dispatches for the sprite.
    if (dispatch) {
      host_.DispatchMessages();
      host_.DispatchMessages();
    }
    return;
  }
  DrawMasked(SpriteStrip, 0, 16, 16 * r, 16, 16, x, y, dispatch);
}

// Uses the same table entry as ShotsVersusBoss, so the drawn picture and the mask that shots are
// tested against stay in step.
void Tform1::DrawBoss() {
  const int32_t entry = BossPictureEntry(v.Round, v.BossKind);
  if (entry < 0) return;
  DrawMasked(SpriteAtlas, 0, kBossMaskX, BossPictureRow[entry], kBossWidth,
             BossPictureHeight[entry], v.BossX, v.BossY + kMarginTop, false);
}

// Repainting the stars wipes the previous frame from the shown rows, so this has to run before
// anything else is drawn. The copy can start at ScrollY 254 and then reads rows 254..477, which is
// why StarField needs stars below row 255 too.
void Tform1::DrawPlayfieldBase(bool dispatch) {
  BitBlt(BackBuffer, 0, 144, 256, 224, StarField, 0, v.ScrollY, Rop::SrcCopy);
  if (dispatch) host_.DispatchMessages();
  DrawBoss();
  if (dispatch) host_.DispatchMessages();
  for (int i = 0; i < 2; ++i)
    PutStripSprite(kStripShot, v.ShotX[i], v.ShotY[i] + kMarginTop, dispatch);
}

// Free slots are not skipped, so the number of dispatches depends on OniMode alone and not on how
// many bullets are flying.
void Tform1::DrawBullets(bool dispatch) {
  const int32_t slots = v.OniMode == 1 ? 96 : 32;
  for (int32_t i = 0; i < slots; ++i)
    PutStripSprite(v.BulletLook[i], v.BulletX[i], v.BulletY[i] + kMarginTop, dispatch);
}

// Field row 16 lies at buffer row 144 and lands on window row 16, so field and window coordinates
// agree. The status lines above and below are left alone.
void Tform1::ShowPlayfield() {
  BitBlt(host_.WindowSurface(), 0, 16, 256, 224, BackBuffer, 0, 144, Rop::SrcCopy);
}

// Messages are dispatched 73 times per picture with 32 bullet slots, 201 times with 96.
void Tform1::Byouga() {
  DrawPlayfieldBase(true);
  DrawBullets(true);
  PutStripSprite(kStripFighter, v.FighterX, v.FighterY + kMarginTop, true);
  ShowPlayfield();
  host_.DispatchMessages();
}

// The loss picture: the blast stands in for the fighter, and ATARI hides it at the end by setting
// BlastY to kFree.
void Tform1::Byouga2() {
  DrawPlayfieldBase(false);
  DrawBullets(false);
  PutStripSprite(v.BlastFrame, v.FighterX, v.BlastY + kMarginTop, false);
  ShowPlayfield();
}

// The explosion picture leaves out the enemy bullets. A spent particle keeps life 0 and still
// passes the test below; StageClear hides it by moving its y to kFree.
void Tform1::Byouga3() {
  DrawPlayfieldBase(false);
  PutStripSprite(kStripFighter, v.FighterX, v.FighterY + kMarginTop, false);
  for (int i = 0; i < 200; ++i) {
    const int32_t life = v.ParticleLife[i];
    if (life < 0 || life > 5) continue;  // only the last six frames of a particle show
    PutStripSprite(life + kStripBlastLargest, v.ParticleX[i], v.ParticleY[i] + kMarginTop, false);
  }
  ShowPlayfield();
}

// The line's background goes first, since the digits are drawn over it. The stock shown excludes
// the fighter in play: 3 lives show as 2. Repainting the bottom line also brings back the gauge
// bars erased in the last stage.
void Tform1::DrawStageStatus() {
  gfx::Bitmap& window = host_.WindowSurface();
  BitBlt(window, 0, 0, 256, 16, SpriteAtlas, kTopStatusLine.x, kTopStatusLine.y, Rop::SrcCopy);
  if (v.PracticeStage != 0)
    BitBlt(window, 160, 0, 32, 16, SpriteAtlas, kGlyphPracX, v.GlyphRow, Rop::SrcCopy);
  SCORE();
  PutNumAt(25, 0, v.Round);
  PutNumAt(27, 0, v.BossKind);
  PutNumAt(31, 0, v.Lives - 1);
  BitBlt(window, 0, 240, 256, 16, SpriteAtlas, kBottomStatusLine.x, kBottomStatusLine.y,
         Rop::SrcCopy);
}

// Bars are 3 pixels apart and vanish from the right, one per 128 frames: TimeLeft 3712 erases the
// one at x = 191, TimeLeft 0 the one at x = 104.
void Tform1::EraseGaugeBar() {
  if (v.TimeLeft < 0 || (v.TimeLeft & 127) != 0) return;
  BitBlt(host_.WindowSurface(), 104 + 3 * (v.TimeLeft / 128), 240, 2, 16, SpriteStrip, 16,
         16 * kStripGaugeBar, Rop::SrcCopy);
}

}  // namespace zenti
