// Where each picture lies in the sprite atlas (528 by 1812).  Columns 0..255 hold the
// bosses beside their masks, 256..511 the opaque screens and glyphs, 512..527 the 16 by 16
// small sprites (rows 0..255) above their masks (rows 256..511).
#pragma once

#include <cstdint>

namespace zenti {

struct AtlasRect {
  int32_t x, y, w, h;
};

// Screen zone: opaque pictures, drawn by plain copy.
inline constexpr AtlasRect kStarfield{256, 0, 256, 256};
inline constexpr AtlasRect kTitleScreen{256, 256, 256, 256};
inline constexpr AtlasRect kTopStatusLine{256, 512, 256, 16};
inline constexpr AtlasRect kBottomStatusLine{256, 528, 256, 16};
inline constexpr AtlasRect kStageClearPanel{256, 544, 256, 224};
inline constexpr AtlasRect kOptionsScreen{256, 768, 256, 256};
inline constexpr AtlasRect kMessageA{256, 1024, 256, 256};  // after round 2
inline constexpr AtlasRect kMessageB{256, 1280, 256, 256};  // after round 1
inline constexpr AtlasRect kAllClearPanel{256, 1536, 256, 150};
inline constexpr AtlasRect kGameOver{256, 1686, 256, 40};
inline constexpr AtlasRect kCreditLine{256, 1796, 156, 16};

// Glyph rows: the same cells in three colours, picked by GlyphRow.
inline constexpr int32_t kGlyphsYellow = 1748;
inline constexpr int32_t kGlyphsCyan = 1764;
inline constexpr int32_t kGlyphsWhite = 1780;
inline constexpr int32_t kGlyphDigitX = 256;  // digit d at 256 + 8 d, 8 wide
inline constexpr int32_t kGlyphMinusX = 336;  // 8 wide
inline constexpr int32_t kGlyphOffX = 344;    // 24 wide
inline constexpr int32_t kGlyphOnX = 368;     // 24 wide, "On" after a blank character
inline constexpr int32_t kGlyphPracX = 392;   // 32 wide
inline constexpr int32_t kGlyphHeight = 16;

// Small-sprite rows of SpriteStrip (atlas row / 16).
inline constexpr int32_t kStripBulletRows = 5;  // rows 0..4: the ball-shaped bullets and cursors
inline constexpr int32_t kStripShot = 5;
inline constexpr int32_t kStripFighter = 6;
inline constexpr int32_t kStripGaugeBar = 7;  // its mask is the black bar that erases a gauge bar
inline constexpr int32_t kStripBlastLargest = 10;
inline constexpr int32_t kStripRows = 16;

// Boss pictures: columns 0..107 from BossPictureRow, masks at columns 128..235.
inline constexpr int32_t kBossWidth = 108;
inline constexpr int32_t kBossMaskX = 128;
inline constexpr int32_t kBossEntries = 14;
inline constexpr int32_t BossPictureRow[kBossEntries] = {1536, 0,    128,  256,  384,  512,  640,
                                                         768,  896,  1024, 1152, 1280, 1408, 1674};
inline constexpr int32_t BossPictureHeight[kBossEntries] = {138, 128, 128, 128, 128, 128, 128,
                                                            128, 128, 128, 128, 128, 128, 138};

// The table entry of a round (1, 2) and boss kind (0..7), or -1 when the pair lies outside
// the table (play never asks for one; drawing and the hit test then see no boss).
constexpr int32_t BossPictureEntry(int32_t round, int32_t kind) {
  const int32_t entry = (round - 1) * 6 + kind;
  return (entry >= 0 && entry < kBossEntries) ? entry : -1;
}

}  // namespace zenti
