// The largest songs anything in the library will read or allocate for.  Songs are kilobytes
// (the game's are under 3 kB); these bounds leave room for a thousand times that and keep a
// hostile or mistaken file (a disk image, /dev/zero) from costing the machine its memory.
// Every reader of song bytes checks them before reading or allocating.
#pragma once

#include <cstddef>

namespace npdrx {

// A compiled binary song image.
inline constexpr std::size_t kMaxSongImageBytes = std::size_t{16} << 20;
// Music source text; its compiled image must still fit the bound above.
inline constexpr std::size_t kMaxSongSourceBytes = std::size_t{4} << 20;
// The larger of the two: what a reader that does not yet know the kind accepts.
inline constexpr std::size_t kMaxSongFileBytes =
    kMaxSongImageBytes > kMaxSongSourceBytes ? kMaxSongImageBytes : kMaxSongSourceBytes;

}  // namespace npdrx
