// What the GStreamer tests share: GStreamer pointed at this build's plug-in and at a
// registry file of its own (never the user's ~/.cache), Debian's gst-* tools and drx run
// as a user runs them, small songs to play, WAV files read back.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/shell_run.h"

namespace gsttest {

namespace fs = std::filesystem;
using namespace shellrun;

// Songs small enough to show each case: one that ends (with a release tail), one that
// loops after an intro, one whose title is written in Shift_JIS ("日本").
inline constexpr char kEndingSong[] =
    "#TITLE <Short and done>\n#CHANNEL 2\n#A t150 o5 l8 v12 s8 c d e f g4\n#B o3 l4 v10 c g c\n";
inline constexpr char kLoopingSong[] =
    "#TITLE <Loop after a bar>\n#CHANNEL 2\n#A t180 o5 l8 v12 c e g > c < $ c d e f g a b > c <\n"
    "#B o3 l4 v10 c g $ c f g g\n";
inline constexpr char kShiftJisSong[] = "#TITLE <\x93\xfa\x96\x7b>\n#CHANNEL 1\n#A t150 o5 l8 v12 $ c d e f\n";

// The environment GStreamer gets in every test: this build's plug-in first, a registry of
// the build's own, scanned in the process that reads it (a sanitized plug-in loads only
// where the sanitizer's runtime is).
inline std::string GstEnvironment(const fs::path& pluginDir = PLUGIN_DIR,
                                  const fs::path& registry = GST_REGISTRY_FILE) {
  return "GST_PLUGIN_PATH=" + Quoted(pluginDir) + " GST_REGISTRY=" + Quoted(registry) + " GST_REGISTRY_FORK=no";
}

// The prefix for a GStreamer tool of the system: its environment, and in a sanitized build
// the sanitizer's runtime loaded first; the tool's own allocations left at exit are not
// this project's leaks.
inline std::string GstTool(const std::string& environment = GstEnvironment()) {
  std::string prefix = "env -u LD_LIBRARY_PATH " + environment;
  if (std::strlen(TOOL_PRELOAD) > 0)
    prefix += " LD_PRELOAD=" + Quoted(TOOL_PRELOAD) + " ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";
  return prefix + " ";
}

inline Ran Drx(const std::string& arguments) { return Shell(Quoted(DRX_PATH) + " " + arguments); }

// A WAV file's format and sample bytes, found by walking its chunks (an encoder may add
// others, such as the title in a LIST chunk).
struct Wav {
  bool ok = false;
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::vector<uint8_t> data;
};

inline Wav ReadWav(const fs::path& path) {
  const std::vector<uint8_t> b = Bytes(path);
  Wav wav;
  auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  auto u16 = [&](size_t at) { return int(b[at]) | int(b[at + 1]) << 8; };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return wav;
  bool fmt = false, data = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    if (body + size > b.size()) break;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
      wav.format = u16(body);
      wav.channels = u16(body + 2);
      wav.rate = static_cast<int>(u32(body + 4));
      wav.bits = u16(body + 14);
      fmt = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      wav.data.assign(b.begin() + static_cast<std::ptrdiff_t>(body), b.begin() + static_cast<std::ptrdiff_t>(body + size));
      data = true;
    }
    at = body + size + (size & 1);
  }
  wav.ok = fmt && data;
  return wav;
}

}  // namespace gsttest
