// Reading a song file for any drx command.  Only a regular file of at most the largest
// song size is read; a directory, FIFO, device or huge file is refused at once, so that no
// command blocks on a FIFO or fills the memory from /dev/zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drx {

// Reads all of `path` into `bytes`.  On failure returns false and sets `reason` to one
// phrase that starts with "cannot read the file", such as "cannot read the file: it is a
// directory, not a song file".
bool ReadSongFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason);

}  // namespace drx
