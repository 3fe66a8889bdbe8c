#include "tools/wavegen/effects.h"

#include <algorithm>
#include <cmath>

namespace wavegen {
namespace {

constexpr double kTwoPi = 6.283185307179586;

class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// One-pole low-pass whose cutoff can move from sample to sample.
class LowPass {
 public:
  double Run(double in, double cutoff_hz) {
    const double a = 1.0 - std::exp(-kTwoPi * cutoff_hz / kSampleRate);
    y_ += a * (in - y_);
    return y_;
  }

 private:
  double y_ = 0;
};

// Scales to the given peak and ends with a short fade so that a cut-off never clicks.
std::vector<int16_t> Finish(const std::vector<double>& x, double peak) {
  double max = 1e-9;
  for (double v : x) max = std::max(max, std::fabs(v));
  const size_t fade = std::min<size_t>(x.size(), kSampleRate / 200);  // 5 ms
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    double v = x[i] / max * peak;
    if (i + fade >= x.size()) v *= static_cast<double>(x.size() - i) / fade;
    out[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  }
  return out;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<int16_t> LaunchBlip() {
  // 70 ms: a square wave chirping up an octave and a half, softened by a low-pass.
  const int n = kSampleRate * 70 / 1000;
  std::vector<double> x(n);
  double phase = 0;
  LowPass lp;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double freq = 520.0 * std::pow(2.0, 1.6 * t);
    phase += freq / kSampleRate;
    const double square = std::fmod(phase, 1.0) < 0.5 ? 1.0 : -1.0;
    const double env = std::min(1.0, i / (kSampleRate * 0.003)) * std::pow(1.0 - t, 1.5);
    x[i] = lp.Run(square, 3500.0) * env;
  }
  return Finish(x, 0.55);
}

std::vector<int16_t> FighterBlast() {
  // 1.05 s: a noise roar whose low-pass closes as it fades, a sinking sub thump and crackles.
  const int n = kSampleRate * 105 / 100;
  std::vector<double> x(n);
  Noise noise(0x6d79626fu);
  LowPass roar, crackle_lp;
  double thump_phase = 0;
  for (int i = 0; i < n; ++i) {
    const double sec = static_cast<double>(i) / kSampleRate;
    const double t = static_cast<double>(i) / n;
    const double attack = std::min(1.0, sec / 0.004);
    const double body = roar.Run(noise.Next(), 4200.0 * std::exp(-3.2 * t) + 150.0) * std::exp(-3.4 * t);
    const double thump_freq = 95.0 * std::exp(-2.5 * t) + 28.0;
    thump_phase += thump_freq / kSampleRate;
    const double thump = std::sin(kTwoPi * thump_phase) * std::exp(-5.0 * sec);
    double crackle = 0;
    if (noise.Next() > 0.994 - 0.01 * t) crackle = noise.Next() * std::exp(-2.0 * t);
    crackle = crackle_lp.Run(crackle * 6.0, 2500.0);
    x[i] = attack * (1.6 * body + 0.9 * thump + crackle);
  }
  return Finish(x, 0.85);
}

std::vector<int16_t> BossBoom() {
  // 75 ms, shorter than the 4 frames (about 76 ms) after which the next one cuts it off:
  // a noise crack on top of a fast-falling low punch.
  const int n = kSampleRate * 75 / 1000;
  std::vector<double> x(n);
  Noise noise(0x626f6f6du);
  LowPass lp;
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double sec = static_cast<double>(i) / kSampleRate;
    const double t = static_cast<double>(i) / n;
    const double attack = std::min(1.0, sec / 0.0015);
    const double freq = 160.0 * std::exp(-18.0 * sec) + 45.0;
    phase += freq / kSampleRate;
    const double punch = std::sin(kTwoPi * phase) * std::pow(1.0 - t, 1.2);
    const double crack = lp.Run(noise.Next(), 6000.0 * std::exp(-30.0 * sec) + 300.0) * std::exp(-28.0 * sec);
    x[i] = attack * (punch + 1.4 * crack);
  }
  return Finish(x, 0.9);
}

std::vector<Effect> AllEffects() {
  return {{"mullo.wav", LaunchBlip()}, {"mybom.wav", FighterBlast()}, {"bossbom.wav", BossBoom()}};
}

std::vector<uint8_t> WavBytes(const std::vector<int16_t>& samples, int sample_rate) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + data_bytes);
  PutTag(b, "RIFF");
  Put32(b, 36 + data_bytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, static_cast<uint32_t>(sample_rate));
  Put32(b, static_cast<uint32_t>(sample_rate) * 2);
  Put16(b, 2);
  Put16(b, 16);
  PutTag(b, "data");
  Put32(b, data_bytes);
  for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
  return b;
}

}  // namespace wavegen
