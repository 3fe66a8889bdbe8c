// drx play: plays a song through the library's public interface on the sound device,
// showing the elapsed time, until the time is up or Ctrl-C.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "include/npdrx.h"
#include "platform/audio/backend.h"
#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/drb_image.h"
#include "tools/drx/command.h"

namespace drx {
namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted.store(true); }

// The library reports nothing about its device, so ask the device layer directly: can the
// default output open a streaming buffer in the library's format?
bool DeviceAvailable() {
  auto device = audio::CurrentBackend().CreateStreamingDevice();
  return device && device->CreateStreamingBuffer(audio::PcmFormat{}, 24576, audio::kCapsCtrlPositionNotify);
}

// The library plays what it cannot use as silence and says nothing, so the song is tried
// here first the way the library tries it: as a binary image, else as source text.  False,
// with the compiler's diagnostic (or the loader's reason) on stderr, when it would not play.
bool Playable(const char* file, const std::vector<uint8_t>& song) {
  // An empty file is still bytes (no text), as the library reads it, never a null image.
  static const uint8_t kNothing = 0;
  const uint8_t* bytes = song.empty() ? &kNothing : song.data();
  npdrx::DrbHeader header;
  const int32_t rejected = npdrx::ParseDrbHeader(bytes, song.size(), header);
  if (rejected == 0) return true;
  if (song.size() > INT32_MAX) {
    std::fprintf(stderr, "drx play: \"%s\" is larger than 2 GB\n", file);
    return false;
  }
  const npdrx::SourceCompiler compiler(bytes, static_cast<int32_t>(song.size()));
  if (compiler.CompileStatus() == 0) return true;
  // A binary image that is only too new is no source text: its version is the reason.
  if (rejected == npdrx::kStatusTooNew)
    std::fprintf(stderr, "drx play: %s: DRB version newer than 0.85\n", file);
  else
    std::fputs(npdrx::FormatCompileError(file, bytes, song.size(), compiler).c_str(), stderr);
  return false;
}

int Play(int argc, char** argv) {
  const char* file = nullptr;
  double seconds = -1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end || seconds < 0) {
        std::fprintf(stderr, "drx play: --seconds needs a number of seconds, not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (!std::strcmp(argv[i], "--device") && i + 1 < argc) {
      const char* name = argv[++i];
      if (!std::strcmp(name, "virtual")) {
        setenv("NPDRX_AUDIO", "virtual", 1);  // read by the device layer on first use
      } else if (std::strcmp(name, "sdl")) {
        std::fprintf(stderr, "drx play: unknown device \"%s\" (sdl or virtual)\n", name);
        return 2;
      }
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      std::fprintf(stderr, "usage: drx play SONG [--seconds N] [--device sdl|virtual]\n");
      return 2;
    }
  }
  if (!file) {
    std::fprintf(stderr, "usage: drx play SONG [--seconds N] [--device sdl|virtual]\n");
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> song{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "drx play: cannot open \"%s\"\n", file);
    return 1;
  }
  if (!Playable(file, song)) return 1;
  if (!DeviceAvailable()) {
    std::fprintf(stderr, "drx play: no sound device can be opened\n");
    return 1;
  }

  std::signal(SIGINT, OnInterrupt);
  DRGL_Init(nullptr);
  DRGL_PlayMusic(file);
  const bool showTime = isatty(STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (showTime) {
      const int whole = static_cast<int>(elapsed);
      std::fprintf(stderr, "\r%s  %d:%02d", file, whole / 60, whole % 60);
      std::fflush(stderr);
    }
    if (interrupted.load() || (seconds >= 0 && elapsed >= seconds)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (showTime) std::fprintf(stderr, "\n");
  DRGL_StopMusic();
  DRGL_Trash();
  std::signal(SIGINT, SIG_DFL);
  return 0;
}

}  // namespace
}  // namespace drx

DRX_REGISTER_COMMAND(play, "play", "SONG [--seconds N] [--device sdl|virtual]  play a DRB or DRX song on the sound device", drx::Play);
