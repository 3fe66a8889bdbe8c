// The title screen and the options menu.  On both, BackBuffer (0, 0, 256, 256) mirrors
// the window, so the display switch can repaint the screen from it.
#include "game/presentation/atlas_layout.h"
#include "game/shell/zenti_m.h"

namespace zenti {

using gfx::BitBlt;
using gfx::Rop;

namespace {

void WaitForFireRelease(Tform1& form) {
  // Deliberately blind to GameState: it ends only when the button is up.
  do {
    form.Stick();
    form.Wait();
  } while (form.v.StickFire == 1);
}

// One vertical step of a menu of `items` entries: Down one item on, Up one item back,
// both wrapping, both together staying; a held key acts once until released.
bool MoveMenuCursor(GameVariables& v, int32_t& cursor, int32_t items, int32_t& latch) {
  if (v.StickUp == 0 && v.StickDown == 0) latch = 0;
  if ((v.StickUp == 1 || v.StickDown == 1) && latch == 0) {
    cursor = (cursor + v.StickDown + (items - 1) * v.StickUp) % items;
    latch = 1;
    return true;
  }
  return false;
}

}  // namespace

void Tform1::DrawTitleCursor() {
  BitBlt(BackBuffer, 0, 0, 256, 256, SpriteAtlas, kTitleScreen.x, kTitleScreen.y, Rop::SrcCopy);
  PutSprite(v.CursorLook, 84, 144 + 16 * v.TitleCursor);
}

void Tform1::Title() {
  gfx::Bitmap& window = host_.WindowSurface();
  int32_t verticalLatch = 1;
  v.CursorLook = 0;
  BitBlt(window, 0, 0, 256, 256, SpriteAtlas, kTitleScreen.x, kTitleScreen.y, Rop::SrcCopy);
  WaitForFireRelease(*this);
  DrawTitleCursor();
  BitBlt(window, 0, 0, 256, 256, BackBuffer, 0, 0, Rop::SrcCopy);

  while (v.StickFire != 1 && v.GameState != 255) {
    RezoChange();
    Stick();
    if (MoveMenuCursor(v, v.TitleCursor, 4, verticalLatch)) {
      v.CursorLook = Random(5);
      DrawTitleCursor();
      BitBlt(window, 84, 144, 16, 64, BackBuffer, 84, 144, Rop::SrcCopy);
    }
    Wait();
  }

  if (v.TitleCursor == 0) {
    v.StartRequested = 1;
    v.ContinueMode = 0;
  }
  if (v.TitleCursor == 1 && v.PracticeStage == 0) {
    v.StartRequested = 1;
    v.ContinueMode = 1;
  }
}

void Tform1::DrawOptionCursor() {
  BitBlt(BackBuffer, 0, 0, 60, 256, SpriteAtlas, kOptionsScreen.x, kOptionsScreen.y,
         Rop::SrcCopy);
  PutSprite(v.CursorLook, 44, 64 + 32 * v.OptionCursor);
  BitBlt(host_.WindowSurface(), 44, 64, 16, 144, BackBuffer, 44, 64, Rop::SrcCopy);
}

void Tform1::OPTION() {
  gfx::Bitmap& window = host_.WindowSurface();
  int32_t verticalLatch = 1, horizontalLatch = 1;
  v.CursorLook = Random(5);
  v.OptionCursor = 0;
  BitBlt(window, 0, 0, 256, 256, SpriteAtlas, kOptionsScreen.x, kOptionsScreen.y, Rop::SrcCopy);
  DrawOptionCursor();
  WaitForFireRelease(*this);
  PUT_OPT();
  PutNumAt(25, 14, v.HiScore);
  // The hi-score is drawn after PUT_OPT recorded the screen: record it again, or the
  // display switch would repaint the screen without it.
  BitBlt(BackBuffer, 0, 0, 256, 256, window, 0, 0, Rop::SrcCopy);

  while (!(v.OptionCursor == 4 && v.StickFire == 1) && v.GameState != 255) {
    RezoChange();
    Stick();
    if (MoveMenuCursor(v, v.OptionCursor, 5, verticalLatch)) {
      v.CursorLook = Random(5);
      DrawOptionCursor();
    }
    if (v.StickLeft == 0 && v.StickRight == 0) horizontalLatch = 0;
    if ((v.StickLeft == 1 || v.StickRight == 1) && horizontalLatch == 0) {
      horizontalLatch = 1;
      switch (v.OptionCursor) {
        case 0: v.OptFighters = (v.OptFighters + v.StickRight + 4 * v.StickLeft) % 5; break;
        case 1: v.OptRound = 1 - v.OptRound; break;
        case 2: v.OniMode = 1 - v.OniMode; break;
        case 3: v.PracticeStage = (v.PracticeStage + v.StickRight + 12 * v.StickLeft) % 13; break;
        default: break;  // EXIT has no value
      }
      PUT_OPT();
    }
    Wait();
  }
  v.TitleCursor = 0;
}

void Tform1::PUT_OPT() {
  gfx::Bitmap& window = host_.WindowSurface();
  PutNumAt(23, 4, v.OptFighters + 1);
  PutNumAt(23, 6, v.OptRound + 1);
  BitBlt(window, 168, 128, 24, 16, SpriteAtlas, kGlyphOffX + 24 * v.OniMode, v.GlyphRow,
         Rop::SrcCopy);
  if (v.PracticeStage == 0) {
    BitBlt(window, 168, 160, 24, 16, SpriteAtlas, kGlyphOffX, v.GlyphRow, Rop::SrcCopy);
  } else {
    // Showing the practice stage makes it the current one: a practice game starts there.
    if (v.PracticeStage <= 6) {
      v.Round = 1;
      v.BossKind = v.PracticeStage;
    } else {
      v.Round = 2;
      v.BossKind = v.PracticeStage - 6;
    }
    PutNumAt(21, 10, v.Round);
    BitBlt(window, 176, 160, 8, 16, SpriteAtlas, kGlyphMinusX, v.GlyphRow, Rop::SrcCopy);
    PutNumAt(23, 10, v.BossKind);
  }
  BitBlt(BackBuffer, 0, 0, 256, 256, window, 0, 0, Rop::SrcCopy);
}

}  // namespace zenti
