// The one way song files are read, by the library and by the drx tool: whole, or not at
// all, and never anything that is not a regular file of a song's size.  A FIFO without a
// writer, a device such as /dev/zero or a disk image is refused before a byte is read or
// allocated, with a reason a person can act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "soundlib/engine/song_limits.h"

namespace npdrx {

struct SongFile {
  bool ok = false;
  std::vector<uint8_t> bytes;  // the whole file when ok
  std::string reason;          // why it was refused when not ok, e.g. "is a directory"
};

// Reads the regular file `path` whole when it holds at most `limit` bytes.  Opening never
// waits (a FIFO or a device is refused, not waited for); nothing is allocated before the
// size is known and accepted.  Never throws: running out of memory is a refusal too.
SongFile ReadSongFile(const char* path, std::size_t limit = kMaxSongFileBytes) noexcept;

}  // namespace npdrx
