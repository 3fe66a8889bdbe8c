// The committed music files and the library's rule for any bytes handed to it: tried as a
// DRB image first, compiled as DRX source text when the loader rejects them, and whatever
// was accepted played through the offline driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/offline_render.h"

namespace npdrx::hardening {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files with one of `extensions` in the given folders under the source tree, sorted, as
// paths relative to it (stable test names).
inline std::vector<std::string> FilesUnder(const std::vector<std::string>& folders,
                                           const std::vector<std::string>& extensions = {}) {
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    const std::filesystem::path dir = std::filesystem::path(NPDRX_SOURCE_DIR) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
      const std::string ext = entry.path().extension().string();
      if (!extensions.empty() && std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
      found.push_back(folder + "/" + entry.path().filename().string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

inline Bytes ReadSourceFile(const std::string& relative) {
  return ReadFile(std::filesystem::path(NPDRX_SOURCE_DIR) / relative);
}

// A test name from a relative path: letters and digits only.
inline std::string CaseName(const std::string& relative) {
  std::string name;
  for (char c : relative) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

struct Outcome {
  int32_t loaderStatus = 0;    // of the bytes as a DRB image, once started (3: playing)
  int32_t compileStatus = 1;   // 1 when the loader accepted them (no compilation)
  int32_t playerStatus = 0;    // of what was finally played; below 0: nothing plays
  size_t samples = 0;          // rendered 16-bit values
};

// The library's treatment of `bytes`, with `frames` stereo frames of playback.  The
// sanitizers are what finds a read or write out of bounds on the way.
inline Outcome PlayLikeTheLibrary(const uint8_t* bytes, size_t length, int64_t frames) {
  Outcome out;
  std::vector<int16_t> samples;
  {
    OfflineRenderer binary(bytes, length);
    out.loaderStatus = out.playerStatus = binary.Status();
    if (binary.Status() >= 0) {
      binary.Render(frames, samples);
      out.samples = samples.size();
      return out;
    }
  }
  SourceCompiler compiler(bytes, static_cast<int32_t>(length));
  out.compileStatus = compiler.CompileStatus();
  if (out.compileStatus != 0) return out;
  Bytes image(static_cast<size_t>(compiler.OutputSize()));
  if (!compiler.CopyOutput(image.data())) return out;
  OfflineRenderer compiled(image.data(), image.size());
  out.playerStatus = compiled.Status();
  compiled.Render(frames, samples);
  out.samples = samples.size();
  return out;
}

// What must hold for any bytes: the loader's status is one of its own, a rejection goes
// to the compiler, whose status is documented, and whatever was accepted plays in full.
inline void ExpectSoundOutcome(const Outcome& out, int64_t frames, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_TRUE(out.loaderStatus == 3 || (out.loaderStatus >= -3 && out.loaderStatus <= -1)) << out.loaderStatus;
  if (out.loaderStatus == 3) {
    EXPECT_EQ(out.compileStatus, 1);
  } else {
    EXPECT_TRUE(fuzzing::IsCompilerStatus(out.compileStatus)) << out.compileStatus;
  }
  if (out.loaderStatus == 3 || out.compileStatus == 0) {
    EXPECT_EQ(out.playerStatus, 3);  // a compiled image always loads
    EXPECT_EQ(out.samples, static_cast<size_t>(frames) * 2);
  }
}

}  // namespace npdrx::hardening
