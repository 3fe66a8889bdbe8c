// drx play: plays a song through the library's public interface on the sound device,
// showing the elapsed time, until the time is up or Ctrl-C.
#include <atomic>
#include <chrono>
#include <cmath>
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
#include "tools/drx/command.h"
#include "tools/drx/song_input.h"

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

int Play(int argc, char** argv) {
  const char* file = nullptr;
  double seconds = -1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end || !(seconds > 0) || !std::isfinite(seconds)) {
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
  SongInput song;
  if (!LoadSong("play", file, &song)) return kExitFailure;
  if (!DeviceAvailable()) {
    std::fprintf(stderr, "drx play: no sound device can be opened\n");
    return 1;
  }

  std::signal(SIGINT, OnInterrupt);
  DRGL_Init(nullptr);
  DRGL_PlayMusicBuffer(song.image.data(), static_cast<int32_t>(song.image.size()));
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

DRX_REGISTER_COMMAND(play, "play", "SONG [--seconds N] [--device sdl|virtual]  play a DRB or DRX song on the sound device",
                     "usage: drx play SONG [--seconds N] [--device sdl|virtual]\n"
                     "\n"
                     "exit status: 0 played, 1 the song failed or no sound device, 2 usage\n", drx::Play);
