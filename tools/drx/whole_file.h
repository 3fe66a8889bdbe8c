// What drx import and drx export share: the default output name beside the input, and
// writing the whole result through OutputFile (nothing is left behind when that fails).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drx {

// `path` with its extension (if any) replaced by `extension` (".mid").
std::string WithExtension(const std::string& path, const std::string& extension);

// Writes `bytes` to `out` (never over `in`); returns the exit status, having said why on
// stderr as "drx COMMAND: OUT: reason" when it failed.
int WriteWholeFile(const char* command, const std::string& out, const std::string& in, const std::vector<uint8_t>& bytes);

}  // namespace drx
