// A small song the tests deliver through the plug-in: DRX source, and the DRB image the
// library's compiler makes of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soundlib/compiler/source_compiler.h"

namespace npdrx::plugin_test {

// Loud square notes from the first frame on, looping, so any stretch of playback is audible.
inline const std::string kSongDrx = "#TITLE <plug-in test>\n#CHANNEL 1\n#A t150 v15 o4 l8 /: c e g <c> :/\n";

inline std::vector<uint8_t> CompiledSong() {
  SourceCompiler compiler(kSongDrx.data(), static_cast<int32_t>(kSongDrx.size()));
  std::vector<uint8_t> image(compiler.CompileStatus() == 0 ? static_cast<size_t>(compiler.OutputSize()) : 0);
  if (!image.empty()) compiler.CopyOutput(image.data());
  return image;
}

}  // namespace npdrx::plugin_test
