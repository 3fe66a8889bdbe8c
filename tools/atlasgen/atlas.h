// The pictures of the sprite atlas and where they go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/atlasgen/paint.h"
#include "tools/atlasgen/text.h"

namespace atlasgen {

inline constexpr int kAtlasWidth = 528;
inline constexpr int kAtlasHeight = 1812;
inline constexpr int kBossWidth = 108;
inline constexpr int kBossCount = 14;

// Where boss entry e ((Round - 1) * 6 + BossKind) starts and how tall it is.
inline constexpr int kBossRow[kBossCount] = {1536, 0, 128, 256, 384, 512, 640, 768, 896, 1024, 1152, 1280, 1408, 1674};
inline constexpr int kBossHeight[kBossCount] = {138, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 138};

// A boss picture, kBossWidth by kBossHeight[entry], white outside the creature.
Layer DrawBoss(int entry);

// The 16 by 256 strip of small sprites, white outside their shapes.
Layer DrawStrip();

// The whole atlas: bosses, their masks, the screen zone and the strip.
Layer DrawAtlas(const Unifont& font);

// Black exactly where the picture is not white: the masked-drawing partner of a picture.
Layer MaskOf(const Layer& picture);

// The bytes of an uncompressed 8-bit BMP with the generator's palette (rows bottom-up).
std::vector<uint8_t> BmpBytes(const Layer& image);
// Writes BmpBytes to a file; throws on failure.
void WriteBmp(const std::string& path, const Layer& image);

}  // namespace atlasgen
