// The song API's output side: the engine's frames as the caller asked for them (16-bit or
// float, at the engine's rate untouched or resampled), the position, seeks, fades, and
// where a repeat count ends the song.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "include/npdrx_song.h"
#include "soundlib/interface/song_api_state.h"
#include "soundlib/interface/song_fade.h"

namespace npdrx {
namespace {

constexpr int64_t kEngineBlockFrames = 2048;
// Room for what the resampler makes of one engine block at the highest rate (8917 frames)
// and what it held back from the block before.
constexpr size_t kResampledCapacityFrames = 16384;
// A resampled seek starts the resampler this many engine frames before the place, more than
// its filter reaches back, so that what follows matches an unbroken render.
constexpr int64_t kSeekLeadFrames = 4096;
// A resampled song is silent this many engine frames after the engine falls silent: the
// filter's ring has died away by then.
constexpr int64_t kResampledRingFrames = 4096;
constexpr int32_t kMaxRepeatCount = 1000000;
constexpr int64_t kMaxRepeatFade = int64_t{1} << 40;

// v * mul / div rounded down, for v >= 0 and small positive mul and div, saturating at
// INT64_MAX instead of overflowing.
int64_t MulDiv(int64_t v, int64_t mul, int64_t div) {
  const int64_t q = v / div, r = v % div;
  if (q > (INT64_MAX - mul) / mul) return INT64_MAX;
  return q * mul + r * mul / div;
}

int64_t SaturatingAdd(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// ---- The engine side, in engine frames ----------------------------------------------------

int32_t ChannelCount(const npdrx_song& song) { return static_cast<int32_t>(song.muted.size()); }

void ApplyMutes(npdrx_song& song) {
  SynthMixer* mixer = song.renderer->Player().Mixer();
  if (!mixer) return;
  for (int32_t i = 0; i < ChannelCount(song) && i < mixer->VoiceCount(); ++i) mixer->SetMuted(i, song.muted[i] != 0);
}

// The engine frame after which a song that ends is silence for good, or -1 when there is none.
int64_t SilentFrom(npdrx_song& song) {
  const SongTimeline& t = Timeline(song);
  if (t.ending != SongEnding::kEnds || (t.flags & (kTimelineSoundsOn | kTimelineBoundReached))) return -1;
  return t.lengthFrames + t.tailFrames;
}

void EngineRestart(npdrx_song& song) {
  song.renderer->Restart();
  ApplyMutes(song);
  song.enginePosition = 0;
  song.pastSilence = false;
}

void EngineRender(npdrx_song& song, int16_t* out, int64_t frames) {
  if (song.pastSilence)
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
  else
    song.renderer->RenderInto(out, frames);
  song.enginePosition += frames;
}

// Seeks are bounded in time, tens of milliseconds at most on a desktop machine, whatever
// the song: rendering into nothing costs about 8 ns a voice-frame, so a seek renders at
// most this much exactly (about 3 minutes of a one-channel song, 20 s of an eight-channel
// one) ...
constexpr int64_t kExactSeekVoiceFrames = int64_t{1} << 23;
// ... and beyond that skips whole device buffers with only the ticks running, at most this
// much work (channel visits and codes read, a few nanoseconds each: hours of an ordinary
// song), before it renders the last stretch exactly.
constexpr int64_t kSkipSeekWork = int64_t{1} << 24;

void RenderIntoNothing(npdrx_song& song, int64_t frame) {
  int16_t scratch[kEngineBlockFrames * 2];  // a fixed buffer: a seek costs no memory of its own
  while (song.enginePosition < frame) {
    const int64_t n = std::min(kEngineBlockFrames, frame - song.enginePosition);
    song.renderer->RenderInto(scratch, n);
    song.enginePosition += n;
  }
}

// Goes to `frame` from the start, skipping what the exact render cannot reach, on a fresh
// copy of the song that replaces the current one only when it got there: false, with the
// song where it was, when the skip's work bound would be passed.
bool SkipTo(npdrx_song& song, int64_t frame, int64_t voices) {
  const std::vector<uint8_t>& image = song.renderer->Player().Image();
  auto fresh = std::make_unique<OfflineRenderer>(image.data(), image.size(), song.renderer->Options());
  if (fresh->Status() < 0) return false;
  const int64_t exact = kExactSeekVoiceFrames / voices;
  const int64_t buffers = std::max<int64_t>(0, frame - exact) / fresh->BufferFrames();
  if (!fresh->SkipBuffers(buffers, kSkipSeekWork)) return false;
  song.renderer = std::move(fresh);
  ApplyMutes(song);
  song.enginePosition = buffers * song.renderer->BufferFrames();
  song.pastSilence = false;
  RenderIntoNothing(song, frame);
  return true;
}

int32_t EngineSeek(npdrx_song& song, int64_t frame) {
  const int64_t silentFrom = SilentFrom(song);
  if (silentFrom >= 0 && frame >= silentFrom) {
    if (frame < song.enginePosition) EngineRestart(song);
    song.enginePosition = frame;
    song.pastSilence = true;
    return 1;
  }
  const int64_t voices = std::max<int64_t>(1, ChannelCount(song));
  const int64_t from = frame < song.enginePosition ? 0 : song.enginePosition;
  if ((frame - from) <= kExactSeekVoiceFrames / voices) {
    if (frame < song.enginePosition) EngineRestart(song);
    RenderIntoNothing(song, frame);
    return 1;
  }
  // Too far to render: the same notes at the same times, reached by skipping (oscillator
  // phases may differ from a straight render) ...
  if (SkipTo(song, frame, voices)) return 1;
  // ... or, too far even so, in a song that loops, the same place of the loop's first pass.
  const SongTimeline& t = Timeline(song);
  if (t.ending != SongEnding::kLoops || t.loopFrames <= 0 || frame < t.introFrames) return 0;
  const int64_t same = t.introFrames + (frame - t.introFrames) % t.loopFrames;
  if (!SkipTo(song, same, voices)) return 0;
  song.enginePosition = frame;
  return 1;
}

// ---- Where the song ends, and its gain ------------------------------------------------------

// The output frame rendering stops at: the repeat count's end, or the last frame there is.
int64_t EndFrame(npdrx_song& song) {
  if (song.repeatCount < 0) return kMaxFrame;
  return std::min(TotalFrames(song), kMaxFrame);
}

int32_t SetFadeGain(const npdrx_song& song, int64_t frame) { return FadeGain(song.fadeStart, song.fadeLength, frame); }

// The gain at each frame of a render: the set fade's, times the repeat count's fade over
// the last repeatFade frames before the end, for a song the count cuts off (not one that
// ends by itself). Where that end is, is looked up once for the render, not at every frame.
class Gains {
 public:
  explicit Gains(npdrx_song& song)
      : song_(song),
        repeatFades_(song.repeatCount >= 0 && song.repeatFade > 0 && Timeline(song).ending != SongEnding::kEnds),
        end_(repeatFades_ ? EndFrame(song) : 0) {}

  int32_t At(int64_t frame) const {
    const int32_t a = SetFadeGain(song_, frame);
    if (!repeatFades_ || frame < end_ - song_.repeatFade) return a;
    const int32_t b = Ramp(end_ - frame, song_.repeatFade);
    if (b == kFullGain) return a;
    return static_cast<int32_t>(int64_t{a} * b / kFullGain);
  }

  // The first frame after `frame` whose gain may differ from its: the next frame inside a
  // fade, else where the next fade begins or ends (before each, the gain is 1; after, 0).
  int64_t SameUntil(int64_t frame) const {
    int64_t until = INT64_MAX;
    const auto edge = [&](int64_t begin, int64_t end) {
      if (frame >= end) return;
      until = std::min(until, frame >= begin ? frame + 1 : begin);
    };
    if (song_.fadeLength > 0) edge(song_.fadeStart, song_.fadeStart + song_.fadeLength);
    if (repeatFades_) edge(end_ - song_.repeatFade, end_);
    return until;
  }

  // Calls scale(first, last, gain) for the runs of frames [first, last) of `frames` from
  // `from` that share a gain below 1.
  template <typename Scale>
  void ForRuns(int64_t from, int64_t frames, Scale scale) const {
    for (int64_t f = 0; f < frames;) {
      const int64_t last = std::min(frames, SameUntil(from + f) - from);
      if (const int32_t gain = At(from + f); gain != kFullGain) scale(f, last, gain);
      f = last;
    }
  }

 private:
  const npdrx_song& song_;
  const bool repeatFades_;
  const int64_t end_;
};

// True when some frame of [from, from + frames) may have a gain below 1.
bool Fading(npdrx_song& song, int64_t from, int64_t frames) {
  if (song.fadeLength > 0 && from + frames > song.fadeStart) return true;
  return song.repeatCount >= 0 && song.repeatFade > 0 && from + frames > EndFrame(song) - song.repeatFade;
}

void ApplyGain(npdrx_song& song, int16_t* out, int64_t frames) {
  if (!Fading(song, song.position, frames)) return;
  Gains(song).ForRuns(song.position, frames, [out](int64_t first, int64_t last, int32_t gain) {
    if (gain == 0) return std::fill(out + 2 * first, out + 2 * last, int16_t{0});  // a sample faded out is 0
    for (int64_t i = 2 * first; i < 2 * last; ++i) out[i] = Faded(out[i], gain);
  });
}

void ApplyGain(npdrx_song& song, float* out, int64_t frames) {
  if (!Fading(song, song.position, frames)) return;
  Gains(song).ForRuns(song.position, frames, [out](int64_t first, int64_t last, int32_t gain) {
    const float g = static_cast<float>(gain) / kFullGain;
    for (int64_t i = 2 * first; i < 2 * last; ++i) out[i] *= g;
  });
}

// ---- The output side ------------------------------------------------------------------------

// The engine's samples as they are (44100 Hz, or the half-rate render at 22050).
void RenderUntouched(npdrx_song& song, int16_t* out, int64_t frames) {
  EngineRender(song, out, frames);
  ApplyGain(song, out, frames);
  song.position += frames;
}

// Makes more resampled frames from the next engine block.
void Refill(npdrx_song& song) {
  ResampledOutput& r = *song.resampled;
  if (r.inputUsed == r.inputCount) {
    EngineRender(song, r.engineBlock.data(), kEngineBlockFrames);
    for (size_t i = 0; i < r.engineBlock.size(); ++i) r.input[i] = static_cast<float>(r.engineBlock[i]) / 32768.0f;
    r.inputUsed = 0;
    r.inputCount = static_cast<size_t>(kEngineBlockFrames);
  }
  size_t used = 0, made = 0;
  if (!r.resampler->Process(r.input.data() + 2 * r.inputUsed, r.inputCount - r.inputUsed, &used, r.output.data(),
                            kResampledCapacityFrames, &made)) {
    // Never seen; silence keeps the stream going rather than stalling it.
    used = r.inputCount - r.inputUsed;
    made = static_cast<size_t>(ToOutputFrames(song, static_cast<int64_t>(used)));
    std::fill(r.output.begin(), r.output.begin() + static_cast<std::ptrdiff_t>(2 * made), 0.0f);
  }
  r.inputUsed += used;
  r.outputUsed = 0;
  r.outputCount = made;
}

// `frames` resampled frames, without gain; moves the position.
void PullResampled(npdrx_song& song, float* out, int64_t frames) {
  ResampledOutput& r = *song.resampled;
  for (int64_t done = 0; done < frames;) {
    if (r.outputUsed == r.outputCount) {
      Refill(song);
      continue;
    }
    const size_t n = std::min(static_cast<size_t>(frames - done), r.outputCount - r.outputUsed);
    std::memcpy(out + 2 * done, r.output.data() + 2 * r.outputUsed, n * 2 * sizeof(float));
    r.outputUsed += n;
    done += static_cast<int64_t>(n);
  }
}

void RenderResampled(npdrx_song& song, float* out, int64_t frames) {
  PullResampled(song, out, frames);
  ApplyGain(song, out, frames);
  song.position += frames;
}

int16_t ToSample(float x) {
  const float scaled = std::nearbyint(x * 32768.0f);
  return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// How many of `frames` may be rendered from the position; 0 at the end.
int64_t Renderable(npdrx_song& song, int64_t frames) {
  frames = std::min<int64_t>(frames, NPDRX_SONG_MAX_RENDER_FRAMES);
  return std::max<int64_t>(0, std::min(frames, EndFrame(song) - song.position));
}

// Renders through a block of the other sample type: `render` fills the block, `convert`
// turns one sample into the caller's.
template <typename Block, typename Out, typename RenderBlock, typename Convert>
void RenderThrough(npdrx_song& song, Out* out, int64_t frames, RenderBlock render, Convert convert) {
  Block block[kEngineBlockFrames * 2];
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(kEngineBlockFrames, frames - done);
    render(song, block, n);
    for (int64_t i = 0; i < 2 * n; ++i) out[2 * done + i] = convert(block[i]);
    done += n;
  }
}

int64_t Render(npdrx_song& song, int16_t* out, int64_t frames) {
  frames = Renderable(song, frames);
  if (song.resampled)
    RenderThrough<float>(song, out, frames, RenderResampled, ToSample);
  else
    RenderUntouched(song, out, frames);
  return frames;
}

int64_t RenderFloat(npdrx_song& song, float* out, int64_t frames) {
  frames = Renderable(song, frames);
  if (song.resampled)
    RenderResampled(song, out, frames);
  else
    RenderThrough<int16_t>(song, out, frames, RenderUntouched,
                           [](int16_t v) { return static_cast<float>(v) / 32768.0f; });
  return frames;
}

// A resampled seek: the engine goes a little before the place, to an engine frame that
// falls exactly on an output frame, and the resampler starts again there; the frames up to
// the place are rendered into nothing.
int32_t SeekResampled(npdrx_song& song, int64_t frame) {
  const int64_t g = std::gcd(song.engineRate, song.sampleRate);
  const int64_t inStep = song.engineRate / g, outStep = song.sampleRate / g;
  int64_t start = std::max<int64_t>(0, ToEngineFrames(song, frame) - kSeekLeadFrames);
  start -= start % inStep;
  if (!EngineSeek(song, start)) return 0;
  ResampledOutput& r = *song.resampled;
  r.resampler->Clear();
  r.inputUsed = r.inputCount = 0;
  r.outputUsed = r.outputCount = 0;
  song.position = start / inStep * outStep;
  float scratch[kEngineBlockFrames * 2];
  while (song.position < frame) {
    const int64_t n = std::min(kEngineBlockFrames, frame - song.position);
    PullResampled(song, scratch, n);
    song.position += n;
  }
  return 1;
}

int32_t Seek(npdrx_song& song, int64_t frame) {
  frame = std::min(frame, EndFrame(song));
  if (song.resampled) return SeekResampled(song, frame);
  if (!EngineSeek(song, frame)) return 0;
  song.position = song.enginePosition;
  return 1;
}

int32_t Ended(npdrx_song& song) {
  if (song.position >= EndFrame(song)) return 1;
  if (song.fadeLength > 0 && song.position >= song.fadeStart + song.fadeLength) return 1;
  int64_t silentFrom = SilentFrom(song);
  if (silentFrom < 0) return 0;
  if (song.resampled) silentFrom = ToOutputFrames(song, SaturatingAdd(silentFrom, kResampledRingFrames));
  return song.position >= silentFrom ? 1 : 0;
}

int32_t LoopPass(npdrx_song& song) {
  const SongTimeline& t = Timeline(song);
  const int64_t at = ToEngineFrames(song, song.position);
  if (t.ending != SongEnding::kLoops || t.loopFrames <= 0 || at < t.introFrames) return 0;
  return static_cast<int32_t>(std::min<int64_t>((at - t.introFrames) / t.loopFrames, INT32_MAX));
}

}  // namespace

const SongTimeline& Timeline(npdrx_song& song) {
  if (!song.analysed) {
    song.timeline = AnalyseSong(song.renderer->Player());
    song.analysed = true;
  }
  return song.timeline;
}

int64_t ToOutputFrames(const npdrx_song& song, int64_t engineFrames) {
  if (!song.resampled) return std::min(engineFrames, kMaxFrame);
  return std::min(MulDiv(engineFrames, song.sampleRate, song.engineRate), kMaxFrame);
}

int64_t ToEngineFrames(const npdrx_song& song, int64_t outputFrames) {
  if (!song.resampled) return outputFrames;
  return MulDiv(outputFrames, song.engineRate, song.sampleRate);
}

int64_t TotalFrames(npdrx_song& song) {
  const SongTimeline& t = Timeline(song);
  const bool endsForGood = t.ending == SongEnding::kEnds && !(t.flags & (kTimelineSoundsOn | kTimelineBoundReached));
  if (song.repeatCount < 0)
    return endsForGood ? ToOutputFrames(song, SaturatingAdd(t.lengthFrames, t.tailFrames)) : -1;
  if (t.ending == SongEnding::kEnds) return ToOutputFrames(song, SaturatingAdd(t.lengthFrames, t.tailFrames));
  int64_t engine = t.lengthFrames;
  if (t.ending == SongEnding::kLoops && t.loopFrames > 0) {
    const int64_t passes = int64_t{song.repeatCount} + 1;
    engine = t.loopFrames > (INT64_MAX - t.introFrames) / passes ? INT64_MAX : t.introFrames + passes * t.loopFrames;
  }
  return std::min(SaturatingAdd(ToOutputFrames(song, engine), song.repeatFade), kMaxFrame);
}

bool StartOutput(npdrx_song& song) {
  song.muted.assign(static_cast<size_t>(song.renderer->Player().Context().channelCount), 0);
  if (song.engineRate == song.sampleRate) return true;
  auto r = std::make_unique<ResampledOutput>();
  r->resampler = StereoResampler::Make(song.engineRate, song.sampleRate);
  if (!r->resampler) return false;
  r->engineBlock.resize(kEngineBlockFrames * 2);
  r->input.resize(kEngineBlockFrames * 2);
  r->output.resize(kResampledCapacityFrames * 2);
  song.resampled = std::move(r);
  return true;
}

}  // namespace npdrx

extern "C" {

NPDRX_SONG_EXPORT int64_t npdrx_song_render(npdrx_song* song, int16_t* out, int64_t frames) {
  if (!song || !out || frames < 1) return 0;
  return npdrx::Guarded([&] { return npdrx::Render(*song, out, frames); }, int64_t{0});
}

NPDRX_SONG_EXPORT int64_t npdrx_song_render_float(npdrx_song* song, float* out, int64_t frames) {
  if (!song || !out || frames < 1) return 0;
  return npdrx::Guarded([&] { return npdrx::RenderFloat(*song, out, frames); }, int64_t{0});
}

NPDRX_SONG_EXPORT int64_t npdrx_song_tell(const npdrx_song* song) { return song ? song->position : -1; }

NPDRX_SONG_EXPORT double npdrx_song_tell_seconds(const npdrx_song* song) {
  return song ? static_cast<double>(song->position) / song->sampleRate : -1.0;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_loop_pass(npdrx_song* song) {
  if (!song) return -1;
  return npdrx::Guarded([&] { return npdrx::LoopPass(*song); }, 0);
}

NPDRX_SONG_EXPORT int32_t npdrx_song_seek(npdrx_song* song, int64_t frame) {
  if (!song || frame < 0) return 0;
  return npdrx::Guarded([&] { return npdrx::Seek(*song, frame); }, 0);
}

NPDRX_SONG_EXPORT int32_t npdrx_song_seek_seconds(npdrx_song* song, double seconds) {
  if (!song || !(seconds >= 0)) return 0;
  const double frames = std::floor(seconds * song->sampleRate);
  return npdrx_song_seek(song, frames >= static_cast<double>(npdrx::kMaxFrame) ? npdrx::kMaxFrame
                                                                                : static_cast<int64_t>(frames));
}

NPDRX_SONG_EXPORT int32_t npdrx_song_ended(npdrx_song* song) {
  if (!song) return 0;
  return npdrx::Guarded([&] { return npdrx::Ended(*song); }, 0);
}

NPDRX_SONG_EXPORT int32_t npdrx_song_set_fade(npdrx_song* song, int64_t start_frame, int64_t length_frames) {
  if (!song || start_frame < 0) return 0;
  song->fadeStart = std::min(std::max(start_frame, song->position), npdrx::kMaxFrame);
  song->fadeLength = std::clamp<int64_t>(length_frames, 0, npdrx::kMaxFrame - song->fadeStart);
  return 1;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_set_repeat_count(npdrx_song* song, int32_t count, int64_t fade_frames) {
  if (!song || count < -1) return 0;
  song->repeatCount = std::min(count, npdrx::kMaxRepeatCount);
  song->repeatFade = std::clamp<int64_t>(fade_frames, 0, npdrx::kMaxRepeatFade);
  return 1;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_repeat_count(const npdrx_song* song) { return song ? song->repeatCount : -2; }

}  // extern "C"
