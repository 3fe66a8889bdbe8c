// drx render: plays a song offline, through the same fill calls a sound device
// makes, and writes what it heard as a 16-bit stereo PCM WAV file.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "soundlib/engine/offline_render.h"
#include "tools/drx/command.h"
#include "tools/drx/song_input.h"

namespace drx {
namespace {

constexpr const char* kUsage =
    "usage: drx render SONG.drb|SONG.drx [OUT.wav | -o OUT.wav] [--seconds S] [--rate 44100|22050] [--buffer 8192|6144]\n"
    "\n"
    "Renders SONG offline and writes a 16-bit stereo PCM WAV file.\n"
    "  OUT.wav, -o OUT.wav  output file (default: SONG with the extension .wav)\n"
    "  --seconds S          length to render, in seconds (default 60; fractions allowed; at most 21600)\n"
    "  --rate R             sample rate: 44100 (default) or 22050, as a device that falls back\n"
    "  --buffer B           bytes per fill call: 8192 (queued-buffer device, default) or 6144\n"
    "                       (streaming device); the sound is the same, the calls differ\n"
    "\n"
    "exit status: 0 written, 1 the song or a file failed, 2 usage\n";

constexpr double kMaxSeconds = 6 * 3600;

struct Options {
  std::string in, out;
  double seconds = 60;
  int32_t rate = 44100;
  int32_t buffer = 8192;
};

bool Fail(const std::string& message) {
  std::fprintf(stderr, "drx render: %s\n", message.c_str());
  return false;
}

bool ParseInt(const char* text, std::initializer_list<int32_t> allowed, int32_t* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end) return false;
  for (int32_t a : allowed)
    if (v == a) {
      *out = a;
      return true;
    }
  return false;
}

bool ParseArguments(int argc, char** argv, Options* o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" || arg == "--seconds" || arg == "--rate" || arg == "--buffer") {
      if (!hasValue) return Fail("option " + arg + " needs a value");
      const char* value = argv[++i];
      if (arg == "-o") {
        o->out = value;
      } else if (arg == "--seconds") {
        char* end = nullptr;
        o->seconds = std::strtod(value, &end);
        // A WAV file holds at most 4 GB of samples: a little over six hours.
        if (!*value || *end || !(o->seconds >= 0) || o->seconds > kMaxSeconds)
          return Fail(std::string("--seconds wants a number from 0 to 21600, not \"") + value + "\"");
      } else if (arg == "--rate") {
        if (!ParseInt(value, {44100, 22050}, &o->rate))
          return Fail(std::string("--rate wants 44100 or 22050, not \"") + value + "\"");
      } else if (!ParseInt(value, {8192, 6144}, &o->buffer)) {
        return Fail(std::string("--buffer wants 8192 or 6144, not \"") + value + "\"");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option " + arg + " (see drx render --help)");
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) return Fail("no song given (see drx render --help)");
  if (positional.size() > 2 || (positional.size() == 2 && !o->out.empty()))
    return Fail("too many file names (see drx render --help)");
  o->in = positional[0];
  if (positional.size() == 2) o->out = positional[1];
  if (o->out.empty()) {
    const size_t dot = o->in.find_last_of('.'), slash = o->in.find_last_of('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    o->out = (hasExtension ? o->in.substr(0, dot) : o->in) + ".wav";
  }
  return true;
}

// Renders one second at a time straight into the file, so that long renders need
// no memory for the whole song; progress goes to a terminal after the first second.
bool RenderToFile(npdrx::OfflineRenderer& renderer, int64_t frames, int32_t rate, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Fail(path + ": cannot write: " + std::strerror(errno));
  std::vector<uint8_t> bytes = npdrx::WavHeader(static_cast<uint32_t>(frames * 4), rate);
  std::vector<int16_t> samples;
  const auto start = std::chrono::steady_clock::now();
  const bool terminal = isatty(STDERR_FILENO);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), shown = false;
  for (int64_t done = 0; ok && done < frames;) {
    const int64_t chunk = std::min<int64_t>(rate, frames - done);
    samples.clear();
    bytes.clear();
    renderer.Render(chunk, samples);
    npdrx::AppendLittleEndian(samples, bytes);
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    done += chunk;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (terminal && elapsed > 1.0) {
      std::fprintf(stderr, "\rrendering %s: %3d%%", path.c_str(), static_cast<int>(100 * done / frames));
      shown = true;
    }
  }
  if (shown) std::fprintf(stderr, "\n");
  const int err = errno;
  if (std::fclose(f) != 0 || !ok) return Fail(path + ": cannot write: " + std::strerror(ok ? errno : err));
  return true;
}

int Run(int argc, char** argv) {
  Options o;
  if (!ParseArguments(argc, argv, &o)) return kExitUsage;
  SongInput song;
  if (!LoadSong("render", o.in, &song)) return kExitFailure;
  npdrx::OfflineOptions options;
  options.sampleRate = o.rate;
  options.bufferBytes = o.buffer;
  npdrx::OfflineRenderer renderer(song.image.data(), song.image.size(), options);
  if (renderer.Status() < 0) return Fail(o.in + ": the player refuses the image"), kExitFailure;
  const int64_t frames = std::llround(o.seconds * o.rate);
  return RenderToFile(renderer, frames, o.rate, o.out) ? kExitOk : kExitFailure;
}

}  // namespace

DRX_REGISTER_COMMAND(render, "render", "SONG.drb [OUT.wav] [--seconds S] [--rate R] [--buffer B]  render a song to a WAV file",
                     kUsage, &Run);

}  // namespace drx
