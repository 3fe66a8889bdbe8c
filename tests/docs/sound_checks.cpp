/*
 * Measures rendered samples to decide whether a one-line claim about a song holds. CheckClaim
 * parses the claim and passes its numbers to one check, which returns "" when the claim holds and
 * otherwise words for what was measured. The checks turn seconds into frame ranges with Frames,
 * then judge loudness by Rms or pitch by the spacing of RisingCrossings. A render must exist
 * first: SecondsNeeded gives a length for a set of claims and RenderImage produces the samples.
 * WrappedFrames stands apart from claims and renders the image again for each voice.
 */
#include "tests/docs/sound_checks.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "soundlib/engine/offline_render.h"

namespace npdrx::test {
namespace {

constexpr double kRate = 44100;
constexpr double kAudible = 100;      // RMS, of 32767: far below any note at v1
constexpr double kPitchWindow = 0.25;
constexpr double kSideWindow = 0.5;
constexpr double kVibratoWindow = 1.0;

// Half-open: `end` is one past the last frame, so first == end is an empty span.
struct Span {
  size_t first, end;  // frames
};

// Both ends are clamped to the render, so callers can index every frame of the span unchecked. In
// a render of 30000 frames, 0.5 to 1.0 s gives 22050 to 30000. A reversed range becomes empty.
Span Frames(const Rendered& s, double from, double to) {
  const size_t frames = s.samples.size() / 2;
  auto at = [&](double t) { return std::min(frames, static_cast<size_t>(std::max(0.0, t) * kRate)); };
  return {at(from), std::max(at(from), at(to))};
}

// side 0 left, 1 right, 2 both.
double Rms(const Rendered& s, Span span, int side = 2) {
  double sum = 0;
  size_t count = 0;
  for (size_t f = span.first; f < span.end; ++f)
    for (int c = 0; c < 2; ++c)
      if (side == 2 || side == c) {
        const double v = s.samples[2 * f + c];
        sum += v * v;
        ++count;
      }
  // An empty span counts as silence instead of dividing by zero.
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

// Times (in frames, between samples) where the sum of both sides rises through its mean:
// one a period for the voices here, whatever their shape or side.
std::vector<double> RisingCrossings(const Rendered& s, Span span) {
  std::vector<double> mono;
  for (size_t f = span.first; f < span.end; ++f) mono.push_back(s.samples[2 * f] + s.samples[2 * f + 1]);
  // Crossings are taken against the mean because a wave with a constant offset might never cross
  // zero.
  double mean = 0;
  for (double v : mono) mean += v;
  if (!mono.empty()) mean /= static_cast<double>(mono.size());
  std::vector<double> at;
  for (size_t i = 1; i < mono.size(); ++i) {
    const double a = mono[i - 1] - mean, b = mono[i] - mean;
    // Interpolates between the two samples: a = -30 and b = 10 put the crossing 0.75 of the way.
    // The condition keeps a - b below zero, so the division is defined. Positions count from the
    // start of the span, not of the render.
    if (a < 0 && b >= 0) at.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  return at;
}

double Pitch(const Rendered& s, Span span) {
  const std::vector<double> at = RisingCrossings(s, span);
  if (at.size() < 3) return 0;
  // n crossings enclose n - 1 periods: 111 crossings spread over 11000 frames give 44100 * 110 /
  // 11000 = 441 Hz.
  return kRate * static_cast<double>(at.size() - 1) / (at.back() - at.front());
}

// The lowest and highest pitch over runs of four periods (one period alone is too coarse
// at whole frames).
void PitchRange(const Rendered& s, Span span, double& low, double& high) {
  const std::vector<double> at = RisingCrossings(s, span);
  low = high = 0;
  // The runs overlap, each starting one crossing after the previous one. Fewer than five crossings
  // leave both results at 0; the first run sets both, so that initial 0 never remains as the
  // minimum.
  for (size_t k = 0; k + 4 < at.size(); ++k) {
    const double f = 4 * kRate / (at[k + 4] - at[k]);
    low = k ? std::min(low, f) : f;
    high = k ? std::max(high, f) : f;
  }
}

std::string Describe(double value) {
  std::ostringstream out;
  out.precision(4);
  out << value;
  return out.str();
}

std::string CheckPitch(const Rendered& s, double hz, double at, bool below) {
  const Span span = Frames(s, at, at + kPitchWindow);
  // Loudness comes first, so that silence is reported as such and not as a pitch of 0 Hz.
  const double rms = Rms(s, span);
  if (rms < kAudible) return "nothing sounds at " + Describe(at) + " s";
  const double heard = Pitch(s, span);
  if (below ? heard < hz : std::fabs(heard - hz) <= hz / 100) return "";
  return "the pitch at " + Describe(at) + " s is " + Describe(heard) + " Hz";
}

std::string CheckVibrato(const Rendered& s, double hz, double depth, double at) {
  double low, high;
  PitchRange(s, Frames(s, at, at + kVibratoWindow), low, high);
  // The tolerance grows with the depth but never drops under 1.5 Hz. For 440 Hz with depth 20 it
  // is 5, so the high must lie in 455 to 465 and the low in 415 to 425.
  const double slack = std::max(1.5, depth / 4);
  if (std::fabs(high - (hz + depth)) <= slack && std::fabs(low - (hz - depth)) <= slack) return "";
  return "from " + Describe(at) + " s the pitch swings between " + Describe(low) + " and " + Describe(high) + " Hz";
}

std::string CheckSide(const Rendered& s, const std::string& side, double at) {
  const Span span = Frames(s, at, at + kSideWindow);
  const double left = Rms(s, span, 0), right = Rms(s, span, 1);
  const double loud = side == "left" ? left : right, soft = side == "left" ? right : left;
  // Without the loudness test two silent sides would pass, as 0 >= 2 * 0.
  if (loud >= kAudible && loud >= 2 * soft) return "";
  return "at " + Describe(at) + " s the left side's RMS is " + Describe(left) + ", the right's " + Describe(right);
}

// decays: the last tenth of the span below a quarter of the first; grows: the reverse.
std::string CheckFade(const Rendered& s, double from, double to, bool decays) {
  const double tenth = (to - from) / 10;
  const double first = Rms(s, Frames(s, from, from + tenth)), last = Rms(s, Frames(s, to - tenth, to));
  // Swapping the ends lets one comparison serve both claims: with a loud end at RMS 4000, the
  // quiet end must stay below 1000.
  const double start = decays ? first : last, finish = decays ? last : first;
  if (start >= kAudible && finish < start / 4) return "";
  return "from " + Describe(from) + " to " + Describe(to) + " s the RMS goes from " + Describe(first) + " to " +
         Describe(last);
}

std::string CheckSounds(const Rendered& s, double from, double to) {
  const double rms = Rms(s, Frames(s, from, to));
  if (rms >= kAudible) return "";
  return "from " + Describe(from) + " to " + Describe(to) + " s the RMS is only " + Describe(rms);
}

std::string CheckSilent(const Rendered& s, double from, double to) {
  const Span span = Frames(s, from, to);
  for (size_t f = span.first; f < span.end; ++f)
    if (s.samples[2 * f] || s.samples[2 * f + 1]) return "it still sounds at " + Describe(f / kRate) + " s";
  return "";
}

std::string CheckEnds(const Rendered& s, double at) {
  size_t last = s.samples.size() / 2;
  while (last > 0 && !s.samples[2 * last - 2] && !s.samples[2 * last - 1]) --last;
  const double ends = static_cast<double>(last) / kRate;
  // A sound that reaches the last frame proves no ending, so at least one silent frame must follow
  // it. The tolerance of 0.02 s is 882 frames.
  if (last < s.samples.size() / 2 && std::fabs(ends - at) <= 0.02) return "";
  return last == s.samples.size() / 2 ? "it still sounds at the end of the render"
                                      : "the sound ends at " + Describe(ends) + " s";
}

struct Claim {
  std::string name, word;
  std::vector<double> numbers;
  bool well_formed = true;
};

// "<name> [left|right] <numbers> [at <number>]": the numbers in order, "at" dropped.
Claim Parse(const std::string& text) {
  Claim c;
  std::istringstream in(text);
  in >> c.name;
  std::string token;
  while (in >> token) {
    if (token == "at") continue;
    if (token == "left" || token == "right") {
      c.word = token;
      continue;
    }
    std::istringstream number(token);
    double v;
    // The whole token must be a number: "440" reaches the end of the stream, "440Hz" stops at the
    // H. A value is stored even on failure, so well_formed has to be tested before the numbers are
    // used.
    if (!(number >> v) || !number.eof()) c.well_formed = false;
    c.numbers.push_back(v);
  }
  return c;
}

}  // namespace

double SecondsNeeded(const std::vector<std::string>& claims) {
  double latest = 0;
  for (const std::string& text : claims) {
    const Claim c = Parse(text);
    for (double v : c.numbers) latest = std::max(latest, v);
    if (c.name == "vibrato") latest = std::max(latest, c.numbers.back() + kVibratoWindow);
  }
  // The extra second holds the 0.25 s and 0.5 s windows that open at a claim's time, and the
  // silence CheckEnds looks for.
  return latest + 1;
}

Rendered RenderImage(const std::vector<uint8_t>& image, double seconds) {
  Rendered out;
  OfflineRenderer renderer(image.data(), image.size());
  renderer.Render(static_cast<int64_t>(seconds * kRate), out.samples);
  return out;
}

int64_t WrappedFrames(const std::vector<uint8_t>& image, double seconds) {
  const int64_t frames = static_cast<int64_t>(seconds * kRate);
  // 32 bits hold the sum of 65535 voices at full scale, where 16 bits would wrap and hide what is
  // being counted.
  std::vector<int32_t> sums(static_cast<size_t>(frames * 2), 0);
  std::vector<int16_t> samples(sums.size());
  int32_t voices = OfflineRenderer(image.data(), image.size()).Player().Mixer()->VoiceCount();
  for (int32_t heard = 0; heard < voices; ++heard) {
    // A fresh renderer for each voice starts the song from its beginning, so the same index in
    // every pass is the same moment. Muting has to precede the render.
    OfflineRenderer renderer(image.data(), image.size());
    for (int32_t v = 0; v < voices; ++v) renderer.Player().Mixer()->SetMuted(v, v != heard);
    renderer.RenderInto(samples.data(), frames);
    for (size_t i = 0; i < samples.size(); ++i) sums[i] += samples[i];
  }
  int64_t wrapped = 0;
  for (int64_t f = 0; f < frames; ++f) {
    auto outside = [](int32_t v) { return v > 32767 || v < -32768; };
    // A frame counts once even when both sides leave the range.
    wrapped += outside(sums[static_cast<size_t>(2 * f)]) || outside(sums[static_cast<size_t>(2 * f + 1)]);
  }
  return wrapped;
}

std::string CheckClaim(const std::string& text, const Rendered& s) {
  const Claim c = Parse(text);
  const std::vector<double>& n = c.numbers;
  const size_t count = n.size();
  // This test precedes any use of the numbers, and the count in each case below guards the
  // indexing. A known name with the wrong count, such as "decays 0", falls through to the last
  // message.
  if (!c.well_formed) return "cannot read the claim \"" + text + "\"";
  if (c.name == "pitch" && count == 2) return CheckPitch(s, n[0], n[1], false);
  if (c.name == "below" && count == 2) return CheckPitch(s, n[0], n[1], true);
  if (c.name == "vibrato" && count == 3) return CheckVibrato(s, n[0], n[1], n[2]);
  if (c.name == "louder" && count == 1 && !c.word.empty()) return CheckSide(s, c.word, n[0]);
  if (c.name == "decays" && count == 2) return CheckFade(s, n[0], n[1], true);
  if (c.name == "grows" && count == 2) return CheckFade(s, n[0], n[1], false);
  if (c.name == "sounds" && count == 2) return CheckSounds(s, n[0], n[1]);
  if (c.name == "silent" && count == 2) return CheckSilent(s, n[0], n[1]);
  if (c.name == "ends" && count == 1) return CheckEnds(s, n[0]);
  return "no such claim: \"" + text + "\"";
}

}  // namespace npdrx::test
