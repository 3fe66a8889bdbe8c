// Numbers drawn digit by digit from the atlas glyphs on the 8 by 16 character grid.
#include "game/presentation/atlas_layout.h"
#include "game/shell/zenti_m.h"

namespace zenti {

void Tform1::PutNum() {
  gfx::Bitmap& window = host_.WindowSurface();
  if (v.NumValue <= 0) {  // negative values show as 0
    gfx::BitBlt(window, 8 * v.NumCol, 16 * v.NumRow, 8, 16, SpriteAtlas, kGlyphDigitX, v.GlyphRow,
                gfx::Rop::SrcCopy);
    return;
  }
  for (;;) {
    const int32_t d = v.NumValue % 10;
    gfx::BitBlt(window, 8 * v.NumCol, 16 * v.NumRow, 8, 16, SpriteAtlas, kGlyphDigitX + 8 * d,
                v.GlyphRow, gfx::Rop::SrcCopy);
    if (v.NumValue < 10) return;
    v.NumValue /= 10;
    v.NumCol -= 1;
  }
}

void Tform1::PutNumAt(int32_t col, int32_t row, int32_t value) {
  v.NumCol = col;
  v.NumRow = row;
  v.NumValue = value;
  PutNum();
}

void Tform1::SCORE() {
  if (v.HiScore < v.Score) v.HiScore = v.Score;
  PutNumAt(8, 0, v.HiScore);
  PutNumAt(18, 0, v.Score);
}

}  // namespace zenti
