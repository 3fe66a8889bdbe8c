// Files the commands write whole: to a temporary name beside the target, renamed over it
// once every byte is out, so a failed or stopped command leaves no half-written file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drx {

// On failure says "drx COMMAND: PATH: cannot write the file (reason)" and leaves nothing.
bool WriteOutputFile(const char* command, const std::string& path, const std::vector<uint8_t>& bytes);

// `path` with its extension (if any) replaced by `extension` (".mid").
std::string WithExtension(const std::string& path, const std::string& extension);

}  // namespace drx
