// What the header directives set: the song-wide data the channel pass and the image use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace npdrx::compiler {

enum class ChipMode : int32_t { kNone = 0, kFamicom = 1, kGameboy = 2 };
enum class Direction : int32_t { kNormal = 0, kReverse = -1 };

// One definition record as the image stores it: [number][value count][values].
using DefinitionRecord = std::vector<uint8_t>;

struct SongHeader {
  ChipMode chip_mode = ChipMode::kNone;
  Direction octave_direction = Direction::kNormal;
  Direction volume_direction = Direction::kNormal;
  int32_t channel_count = -1;
  std::vector<uint8_t> title;
  std::vector<DefinitionRecord> waves;
  std::vector<DefinitionRecord> tables;
};

// The image stores each count in one byte and each title length in two.
inline constexpr std::size_t kMaxRecords = 255;
inline constexpr std::size_t kMaxRecordValues = 255;
inline constexpr std::size_t kMaxTitleBytes = 65535;
inline constexpr std::size_t kWaveValues = 32;

}  // namespace npdrx::compiler
