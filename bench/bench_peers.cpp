// links: npdrx_engine PkgConfig::GME
// Side by side with a peer: the same song of three square voices and one noise voice,
// rendered by our engine the way `drx render` does it (fills of 8192 bytes, each second
// of samples written out as it lies in memory) and by libgme's SN76489 emulation from a VGM stream of
// register writes that plays the same notes for the same lengths. The chip's noise
// shifts at clock / 512, about 6990 times a second; our noise voice at note 37 (69 Hz)
// steps its table 6916 times a second, so that is the same noise. The engine is also
// measured with its noise at note 86, where the table steps on every frame, and with
// the eight-voice demo song. Rounds alternate so that a busy machine slows all alike;
// the medians are printed as real-time factors (seconds of audio per second of this
// thread's CPU) and ratios, the two that speed is held to first.
#include <gme/gme.h>
#include <time.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "soundlib/engine/offline_render.h"
#include "tests/engine/demo_song.h"
#include "tests/engine/drb_builder.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kSeconds = 60;
constexpr int32_t kFramesPerTick = 736;  // the engine's tick at its start period, 368
constexpr int kRounds = 7;
constexpr int kRest = -1;

struct Event {
  int note;  // kRest: silence
  int ticks;
};

struct Channel {
  bool noise;
  uint8_t volume;  // 0..255 for the engine
  std::vector<Event> pattern;  // repeats for ever
};

constexpr int kNoiseAsThePeers = 37, kNoiseEveryFrame = 86;

std::vector<Channel> Song(int noiseNote) {
  auto notes = [](std::initializer_list<int> pitches, int ticks) {
    std::vector<Event> out;
    for (int p : pitches) out.push_back({p, ticks});
    return out;
  };
  std::vector<Event> hats;
  for (int i = 0; i < 8; ++i) hats.insert(hats.end(), {{noiseNote, 6}, {kRest, 6}});
  return {
      {false, 120, notes({72, 74, 76, 77, 79, 81, 83, 84, 83, 81, 79, 77, 76, 74, 72, 67}, 12)},
      {false, 100, notes({64, 67, 64, 67, 65, 69, 65, 69}, 24)},
      {false, 100, notes({48, 55, 53, 55}, 48)},
      {true, 90, hats},
  };
}

npdrx::test::Bytes EngineSong(const std::vector<Channel>& song) {
  namespace drb = npdrx::drb;
  npdrx::test::DrbBuilder b;
  b.title = "Three squares and noise";
  for (const Channel& c : song) {
    npdrx::test::Bytes s;
    if (c.noise) s.insert(s.end(), {drb::kVoiceType, 0x02});
    s.insert(s.end(), {drb::kVolume, c.volume, drb::kLoopPoint});
    for (const Event& e : c.pattern)
      s.insert(s.end(), {static_cast<uint8_t>(e.note == kRest ? drb::kRest : e.note), static_cast<uint8_t>(e.ticks)});
    s.push_back(drb::kEnd);
    b.streams.push_back(s);
  }
  return b.Build();
}

// A VGM 1.50 file for an SN76489 at 3579545 Hz: tone channels 0 to 2 and the noise channel.
std::vector<uint8_t> PeerSong(const std::vector<Channel>& song, int64_t frames) {
  constexpr double kClock = 3579545;
  std::vector<uint8_t> v(0x40, 0);
  auto put32 = [&v](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
  };
  auto write = [&v](uint8_t b) { v.insert(v.end(), {0x50, b}); };
  auto wait = [&v](int64_t samples) {
    for (; samples > 0; samples -= 65535) {
      const int64_t n = std::min<int64_t>(samples, 65535);
      v.insert(v.end(), {0x61, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
    }
  };
  v[0] = 'V', v[1] = 'g', v[2] = 'm', v[3] = ' ';
  put32(0x08, 0x150);
  put32(0x0C, static_cast<uint32_t>(kClock));
  put32(0x18, static_cast<uint32_t>(frames));
  v[0x28] = 0x09;  // the Sega PSG's noise feedback and 16-bit shift register
  v[0x2A] = 16;
  put32(0x34, 0x40 - 0x34);
  std::vector<size_t> next(song.size(), 0);
  std::vector<int64_t> due(song.size(), 0);
  for (int64_t tick = 0; tick * kFramesPerTick < frames;) {
    for (size_t c = 0; c < song.size(); ++c) {
      if (due[c] != tick) continue;
      const Event& e = song[c].pattern[next[c]];
      const uint8_t channel = static_cast<uint8_t>((song[c].noise ? 3 : c) << 5);
      if (e.note == kRest) {
        write(0x90 | channel | 15);
      } else {
        if (song[c].noise) {
          write(0xE4);  // white noise at clock / 512
        } else {
          const double hz = 440.0 * std::pow(2.0, (e.note - 69) / 12.0);
          const int period = std::clamp(static_cast<int>(std::lround(kClock / (32 * hz))), 1, 1023);
          write(static_cast<uint8_t>(0x80 | channel | (period & 15)));
          write(static_cast<uint8_t>(period >> 4));
        }
        write(0x90 | channel | 2);
      }
      due[c] += e.ticks;
      next[c] = (next[c] + 1) % song[c].pattern.size();
    }
    const int64_t following = *std::min_element(due.begin(), due.end());
    wait((following - tick) * kFramesPerTick);
    tick = following;
  }
  v.push_back(0x66);
  put32(0x04, static_cast<uint32_t>(v.size() - 4));
  return v;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds of CPU for the engine to render `frames`, one second at a time. As `drx
// render` does, the file's round renders into one reused second of samples and writes
// it out (to `sink`), storing it as little-endian bytes first only on a big-endian machine.
double EngineRound(const npdrx::test::Bytes& image, int64_t frames, FILE* sink, uint64_t* check) {
  const double start = ThreadSeconds();
  npdrx::OfflineRenderer renderer(image.data(), image.size(), {kRate, 8192});
  std::vector<int16_t> samples;
  std::vector<uint8_t> bytes;
  for (int64_t done = 0; done < frames; done += kRate) {
    const int64_t n = std::min<int64_t>(kRate, frames - done);
    if (!sink) {
      samples.clear();
      renderer.Render(n, samples);
      *check += static_cast<uint16_t>(samples[samples.size() / 2]);
      continue;
    }
    samples.resize(static_cast<size_t>(n * 2));
    renderer.RenderInto(samples.data(), n);
    const void* data = samples.data();
    if constexpr (std::endian::native != std::endian::little) {
      bytes.clear();
      npdrx::AppendLittleEndian(samples, bytes);
      data = bytes.data();
    }
    std::fwrite(data, 1, samples.size() * 2, sink);
    *check += static_cast<uint16_t>(samples[samples.size() / 2]);
  }
  return ThreadSeconds() - start;
}

double PeerRound(const std::vector<uint8_t>& vgm, int64_t frames, uint64_t* check) {
  const double start = ThreadSeconds();
  Music_Emu* emu = nullptr;
  if (gme_open_data(vgm.data(), static_cast<long>(vgm.size()), &emu, kRate) != nullptr) return -1;
  gme_set_autoload_playback_limit(emu, 0);
  gme_ignore_silence(emu, 1);
  if (gme_start_track(emu, 0) != nullptr) return -1;
  std::vector<short> samples(static_cast<size_t>(kRate) * 2);
  for (int64_t done = 0; done < frames; done += kRate) {
    const int64_t n = std::min<int64_t>(kRate, frames - done);
    if (gme_play(emu, static_cast<int>(n * 2), samples.data()) != nullptr) return -1;
    *check += static_cast<uint16_t>(samples[static_cast<size_t>(n)]);
  }
  gme_delete(emu);
  return ThreadSeconds() - start;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const int64_t frames = int64_t{kSeconds} * kRate;
  const npdrx::test::Bytes image = EngineSong(Song(kNoiseAsThePeers));
  const npdrx::test::Bytes everyFrame = EngineSong(Song(kNoiseEveryFrame));
  const npdrx::test::Bytes demo = npdrx::test::DemoSong();
  const std::vector<uint8_t> vgm = PeerSong(Song(kNoiseAsThePeers), frames);
  std::vector<double> engine, engineSamples, engineEveryFrame, engineDemo, peer;
  FILE* sink = std::fopen("/dev/null", "wb");
  if (!sink) {
    std::fprintf(stderr, "bench_peers: cannot open /dev/null\n");
    return 1;
  }
  uint64_t check = 0;
  for (int round = 0; round < kRounds; ++round) {
    engine.push_back(EngineRound(image, frames, sink, &check));
    engineSamples.push_back(EngineRound(image, frames, nullptr, &check));
    engineEveryFrame.push_back(EngineRound(everyFrame, frames, sink, &check));
    engineDemo.push_back(EngineRound(demo, frames, sink, &check));
    peer.push_back(PeerRound(vgm, frames, &check));
    if (peer.back() < 0) {
      std::fprintf(stderr, "bench_peers: libgme refused the VGM stream\n");
      return 1;
    }
  }
  const double ours = kSeconds / Median(engine), oursSamples = kSeconds / Median(engineSamples),
               oursEveryFrame = kSeconds / Median(engineEveryFrame), oursDemo = kSeconds / Median(engineDemo),
               theirs = kSeconds / Median(peer);
  std::printf("three squares + noise, %d s at %d Hz, median of %d rounds (check %llu)\n", kSeconds, kRate, kRounds,
              static_cast<unsigned long long>(check));
  std::printf("  HEADLINE noise on every frame (note %d), as drx render: %9.0fx real time, %.2f x libgme (goal 2)\n",
              kNoiseEveryFrame, oursEveryFrame, oursEveryFrame / theirs);
  std::printf("  HEADLINE eight-voice demo song, as drx render:         %9.0fx real time (goal 4000)\n", oursDemo);
  std::printf("  npdrx as drx render, noise as the chip's (note %d):  %9.0fx real time, %.2f x libgme\n",
              kNoiseAsThePeers, ours, ours / theirs);
  std::printf("  npdrx samples only (as libgme gives them), same song:  %9.0fx real time, %.2f x libgme\n",
              oursSamples, oursSamples / theirs);
  std::printf("  libgme SN76489 (VGM), samples:                        %9.0fx real time\n", theirs);
  std::fclose(sink);
  return 0;
}
