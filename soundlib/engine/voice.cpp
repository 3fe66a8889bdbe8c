#include "soundlib/engine/voice.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>  // byte shuffles, for processors that have them (asked at run time)
#endif
#endif

namespace npdrx {
namespace {

inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
inline void Add16(int16_t& dst, int32_t v) { dst = Wrap16(static_cast<int32_t>(dst) + v); }

// The phase loops of the voices have the form
//   acc += step; while (acc > limit) { acc -= dec; ++steps; }
// Once acc lies in (limit - dec, limit] it stays there, and the loop always runs
// step / dec times or once more: one add and one compare, with the quotient taken
// once per render call. Outside that range (just after a restart) the loop runs.
class PhaseStepper {
 public:
  PhaseStepper(int32_t step, int32_t dec, int32_t limit)
      : step_(step), whole_(step / dec), rest_(step % dec), dec_(dec), limit_(limit) {}
  bool InRange(int32_t acc) const { return acc > limit_ - dec_ && acc <= limit_; }
  int32_t Fast(int32_t& acc) const {
    acc += rest_;
    if (acc > limit_) {
      acc -= dec_;
      return whole_ + 1;
    }
    return whole_;
  }
  int32_t Slow(int32_t& acc) const {
    acc += step_;
    int32_t steps = 0;
    while (acc > limit_) {
      acc -= dec_;
      ++steps;
    }
    return steps;
  }
  int32_t Next(int32_t& acc) const { return InRange(acc) ? Fast(acc) : Slow(acc); }

 private:
  int32_t step_, whole_, rest_, dec_, limit_;
};

// frame(f) renders frame f; move(steps) then moves the waveform on.
template <typename Frame, typename Move>
inline void StepFrames(int32_t frames, int32_t& phase, const PhaseStepper& s, Frame frame, Move move) {
  int32_t f = 0;
  for (; f < frames && !s.InRange(phase); ++f) {
    frame(f);
    move(s.Slow(phase));
  }
  for (; f < frames; ++f) {
    frame(f);
    move(s.Fast(phase));
  }
}

// What the phase loop above leaves after `frames` frames, all at once: the steps
// are never negative, so its count is the smallest that brings the sum to the limit
// or below. One division, for voices that advance without being heard.
uint32_t SkipPhase(int32_t& acc, int32_t step, int32_t dec, int32_t limit, int32_t frames) {
  if (frames <= 0) return 0;
  const int64_t total = int64_t{acc} + int64_t{step} * frames;
  if (total <= limit) {
    acc = static_cast<int32_t>(total);
    return 0;
  }
  const uint64_t over = static_cast<uint64_t>(total - limit) + static_cast<uint64_t>(dec) - 1;
  const uint64_t steps = over <= UINT32_MAX ? static_cast<uint32_t>(over) / static_cast<uint32_t>(dec)
                                            : over / static_cast<uint64_t>(dec);
  acc = static_cast<int32_t>(total - static_cast<int64_t>(steps) * dec);
  return static_cast<uint32_t>(steps);  // callers take it modulo a power of two
}

// Square, pulse and the register voices add the same values for whole runs of frames,
// from one step of the waveform to the next. Right after a step the run is
// dec / step frames or one more (one multiply tells which). A run cut by the end of
// a call, or the first after a restart, takes one division; a phase already past
// the limit (a period shortened between calls) makes a run of one frame.
class RunCounter {
 public:
  RunCounter(int32_t step, int32_t dec, int32_t limit)
      : step_(step), dec_(dec), limit_(limit), whole_(step > 0 && step <= dec ? dec / step : 0),
        justStepped_(whole_ > 0 ? static_cast<uint32_t>(step) : 0), longer_(dec - whole_ * step),
        wholeSteps_(whole_ * step) {}
  // Frames (1 to left) before acc passes the limit; acc advances by step for each.
  int32_t Next(int32_t& acc, int32_t left) const {
    const int32_t a = acc - (limit_ - dec_);
    if (static_cast<uint32_t>(a) - 1 < justStepped_) {  // a in (0, step]: a step was just taken
      const int32_t shorter = a > longer_;  // no branch: either is as likely
      const int32_t n = whole_ + 1 - shorter;
      if (n <= left) {
        acc += wholeSteps_ + (step_ & (shorter - 1));  // n x step without the multiply's latency
        return n;
      }
    }
    int32_t n = 1;
    if (acc <= limit_) {
      const int64_t gap = int64_t{limit_} - acc;
      int64_t until = left;
      if (step_ > 0)  // a 32-bit division when the gap allows, as it nearly always does
        until = (gap <= UINT32_MAX ? static_cast<uint32_t>(gap) / static_cast<uint32_t>(step_) : gap / step_) + 1;
      n = until < left ? static_cast<int32_t>(until) : left;
    }
    acc = static_cast<int32_t>(acc + int64_t{n} * step_);
    return n;
  }

 private:
  int32_t step_, dec_, limit_, whole_;
  uint32_t justStepped_;  // step when runs are counted by multiplication, else 0
  int32_t longer_;        // above this, the run after a step is whole_ frames, else one more
  int32_t wholeSteps_;    // whole_ x step
};

// Adds one pair of values to `frames` frames; written so the compiler vectorizes it.
void AddRun(int16_t* __restrict out, int32_t frames, int16_t first, int16_t second) {
  for (int32_t f = 0; f < frames; ++f) {
    out[2 * f] = static_cast<int16_t>(static_cast<uint16_t>(out[2 * f]) + static_cast<uint16_t>(first));
    out[2 * f + 1] = static_cast<int16_t>(static_cast<uint16_t>(out[2 * f + 1]) + static_cast<uint16_t>(second));
  }
}

// Where a renderer's runs of equal values go. Run(f, n, first, second): frames f to
// f + n - 1 hold (first, second), and the run after them starts at f + n.

// Added into the values themselves.
class DirectSink {
 public:
  explicit DirectSink(int16_t* out) : out_(out) {}
  void Run(int32_t f, int32_t n, int16_t first, int16_t second) { AddRun(out_ + 2 * f, n, first, second); }

 private:
  int16_t* out_;
};

// Written as the changes of the voice's level into the transition buffer; a run
// costs two stores (and their blocks' marks) whatever its length.
class TransitionSink {
 public:
  TransitionSink(const MixSegment& segment, VoiceLevels& levels)
      : changes_(segment.changes), marks_(segment.marks), offset_(segment.offset), levels_(levels),
        parity_(segment.parity), first_(levels.lane[segment.parity]), second_(levels.lane[segment.parity ^ 1]) {}
  void Run(int32_t f, int32_t, int16_t first, int16_t second) {
    Add16(changes_[2 * f], first - first_);
    Add16(changes_[2 * f + 1], second - second_);
    if (marks_) {
      // A frame that starts on an even value lies in one block.
      MarkTransition(marks_, offset_ + 2 * f);
      if (offset_ & 1) MarkTransition(marks_, offset_ + 2 * f + 1);
    }
    first_ = first;
    second_ = second;
  }
  // The voice adds nothing to this segment (it renders into the values directly, or not at all).
  void Silence(int32_t frames) {
    if (frames > 0 && (first_ != 0 || second_ != 0)) Run(0, frames, 0, 0);
  }
  // Every voice renders whole frames, so an odd segment's last value has none of them.
  void EndSegment(int32_t count) {
    if (count & 1) {
      if (first_ != 0) Change(count - 1, -first_);
      first_ = 0;
    }
    levels_.lane[parity_] = first_;
    levels_.lane[parity_ ^ 1] = second_;
  }

 private:
  void Change(int32_t at, int32_t delta) {
    Add16(changes_[at], delta);
    if (marks_) MarkTransition(marks_, offset_ + at);
  }

  int16_t* changes_;
  uint8_t* marks_;
  int32_t offset_;
  VoiceLevels& levels_;
  int32_t parity_;
  int16_t first_, second_;
};

// A routing field that names no scratch buffer (outside 0..3, e.g. the -1 a
// WaveParam nibble of 0 mod 5 gives) or a buffer that is missing resolves to none.
int16_t* ScratchBuffer(const ScratchPointers& scratch, int32_t index) {
  if (index < 0 || index >= kScratchBufferCount) return nullptr;
  return scratch[index];
}

struct Store {
  int16_t* target;  // output or a scratch buffer; null: the voice goes nowhere
  bool write;       // outMode 1 overwrites its scratch buffer, everything else adds
};

// Sine and user-wave voices may be routed into a scratch buffer. A voice routed
// into a buffer that does not exist is not rendered: its samples have nowhere to go.
Store RoutedStore(const Voice& v, int16_t* out, const ScratchPointers& scratch) {
  if (v.outMode == 0) return {out, false};
  return {ScratchBuffer(scratch, v.outBuffer), v.outMode == 1};
}

// A modulation source outside the four buffers leaves the voice unmodulated.
const int16_t* ModulationSource(const Voice& v, const ScratchPointers& scratch) {
  if (v.modShift == 0) return nullptr;
  return ScratchBuffer(scratch, v.modSource);
}

// Each renderer works on local copies of phase and position so that they stay in
// registers (the output stores could otherwise alias them), and writes them back.

// ---- Square and pulse ----

// Square and pulse hold one of two levels, +-16 x volume, for whole runs of frames;
// `flips(pos, steps)` moves the waveform `steps` steps on and says whether the level
// changed an odd number of times. When steps come faster than frames, each frame is a run.
template <typename Sink, typename Flips>
void RenderTwoLevels(Voice& v, int32_t rate, Sink& sink, int32_t frames, int32_t step, int32_t pos, bool low,
                     Flips flips) {
  int16_t first = Wrap16(v.volumeB * 16), second = Wrap16(v.volumeA * 16);
  if (low) {
    first = Wrap16(-first);
    second = Wrap16(-second);
  }
  int32_t phase = v.phase;
  if (step > rate) {
    const PhaseStepper stepper(step, rate, rate);
    for (int32_t f = 0; f < frames; ++f) {
      sink.Run(f, 1, first, second);
      if (flips(pos, stepper.Next(phase))) {
        first = Wrap16(-first);
        second = Wrap16(-second);
      }
    }
  } else {
    const RunCounter runs(step, rate, rate);
    for (int32_t f = 0; f < frames;) {
      const int32_t n = runs.Next(phase, frames - f);
      sink.Run(f, n, first, second);
      f += n;
      while (phase > rate) {  // once after a run, except just after a restart
        phase -= rate;
        if (flips(pos, 1)) {
          first = Wrap16(-first);
          second = Wrap16(-second);
        }
      }
    }
  }
  v.phase = phase;
  v.position = pos;
}

// Only "position is 0" matters: any other value toggles to 0 like 1 does.
int32_t SquarePosition(const Voice& v) { return v.position == 0 ? 0 : 1; }

template <typename Sink>
void RenderSquare(Voice& v, int32_t rate, Sink& sink, int32_t frames) {
  const int32_t pos = SquarePosition(v);
  RenderTwoLevels(v, rate, sink, frames, v.frequency * 2, pos, pos == 0, [](int32_t& p, int32_t steps) {
    p ^= steps & 1;
    return (steps & 1) != 0;
  });
}

// Times the step (p + k) & 7 equals `target` for k = 1 to steps.
int32_t Hits(int32_t p, int32_t steps, int32_t target) { return ((p + steps - target) >> 3) - ((p - target) >> 3); }

template <typename Sink>
void RenderPulse(Voice& v, int32_t rate, Sink& sink, int32_t frames) {
  // Steps 0 to duty - 1 are low: the level changes on reaching step 0 and step `duty`.
  const int32_t duty = v.waveParam;
  RenderTwoLevels(v, rate, sink, frames, v.frequency * 8, v.position, v.position < duty,
                  [duty](int32_t& p, int32_t steps) {
                    if (steps == 1) {
                      p = (p + 1) & 7;
                      return p == 0 || p == duty;
                    }
                    const int32_t from = p & 7;
                    int32_t changes = Hits(from, steps, 0);
                    if (duty > 0 && duty < 8) changes += Hits(from, steps, duty);
                    if (steps > 0) p = (from + steps) & 7;
                    return (changes & 1) != 0;
                  });
}

bool TwoLevelSilent(const Voice& v) { return Wrap16(v.volumeA * 16) == 0 && Wrap16(v.volumeB * 16) == 0; }

void SkipSquare(Voice& v, int32_t rate, int32_t frames) {
  const int32_t pos = SquarePosition(v);
  v.position = pos ^ static_cast<int32_t>(SkipPhase(v.phase, v.frequency * 2, rate, rate, frames) & 1);
}

void SkipPulse(Voice& v, int32_t rate, int32_t frames) {
  const uint32_t steps = SkipPhase(v.phase, v.frequency * 8, rate, rate, frames);
  if (steps > 0) v.position = (v.position + static_cast<int32_t>(steps & 7)) & 7;
}

// ---- Table voices: noise, sine, user wave ----

// One table voice as its renderer sees it. Sine advances while the phase is above
// the rate, noise and user wave while it is above 0.
struct TableVoice {
  const int8_t* table;
  int32_t mask;     // steps - 1
  int32_t step, dec, limit;
  int32_t first, second;  // amplitudes
  bool Silent() const { return Wrap16(first) == 0 && Wrap16(second) == 0; }
  // Values hold for runs long enough that writing one change per run beats one per frame.
  bool Runs() const { return int64_t{step} * 3 <= int64_t{dec} * 2; }
};

TableVoice NoiseVoice(const Voice& v, int32_t rate) {
  // 64-bit product: frequencies above 48694 Hz would overflow 32 bits at 44100 Hz
  // and freeze the noise into a constant.
  return {v.noiseTable->data(), kNoiseLength - 1, static_cast<int32_t>(int64_t{v.frequency} * rate / 22050), 880, 0,
          v.volumeB >> 2, v.volumeA >> 2};
}

TableVoice SineVoice(const Voice& v, int32_t rate) {
  return {Sine().data(), kSineLength - 1, v.frequency * 256, rate, rate, v.volumeB >> 1, v.volumeA >> 1};
}

TableVoice UserWaveVoice(const Voice& v, int32_t rate, const int8_t* wave) {
  return {wave, kWaveLength - 1, v.frequency * 32, rate, 0, v.volumeB >> 2, v.volumeA >> 2};
}

const int8_t* UserWave(const Voice& v) { return v.waveSlots ? v.waveSlots->Find(v.waveParam) : nullptr; }

// Table voices whose value holds for several frames, unmodulated, into the output.
template <typename Sink>
void RenderTableRuns(Voice& v, const TableVoice& t, Sink& sink, int32_t frames) {
  int32_t phase = v.phase, pos = v.position & t.mask;
  const RunCounter runs(t.step, t.dec, t.limit);
  for (int32_t f = 0; f < frames;) {
    const int32_t sample = t.table[pos];
    const int32_t n = runs.Next(phase, frames - f);
    sink.Run(f, n, Wrap16(sample * t.first), Wrap16(sample * t.second));
    f += n;
    while (phase > t.limit) {
      phase -= t.dec;
      pos = (pos + 1) & t.mask;
    }
  }
  v.phase = phase;
  v.position = pos;
}

// Table voices frame by frame, into the output or a scratch buffer; the store and
// the modulation are chosen once per call, not per sample. A modulated voice may
// store into its own source buffer: each frame reads its values before storing.
template <bool kWrite, bool kModulated>
struct TableFrames {
  const int8_t* table;
  int16_t* target;
  const int16_t* mod;
  int32_t shift, mask, first, second;

  void Frame(int32_t f, int32_t pos) const {
    int32_t i1 = pos, i2 = pos;
    if constexpr (kModulated) {
      i1 = ((mod[2 * f] >> shift) + pos) & mask;
      i2 = ((mod[2 * f + 1] >> shift) + pos) & mask;
    }
    Store(2 * f, table[i1], table[i2]);
  }

  void Store(int32_t at, int32_t sampleFirst, int32_t sampleSecond) const {
    if constexpr (kWrite) {
      target[at] = Wrap16(sampleFirst * first);
      target[at + 1] = Wrap16(sampleSecond * second);
    } else {
      Add16(target[at], sampleFirst * first);
      Add16(target[at + 1], sampleSecond * second);
    }
  }

#if defined(__SSE2__)
  // Frames f to f + 3, whose positions are the lanes of `positions` (masked). The
  // indices come out of the vector through memory: moving values between vector
  // lanes and scalars one by one would crowd the one port that does it.
  void FourFrames(int32_t f, __m128i positions) const {
    if constexpr (kModulated) {
      // ((m >> shift) + position) & mask in 16 bits: the low bits are those of the
      // 32-bit sum, and a shift of 16 or more leaves the sign as a 32-bit one does.
      const __m128i m = _mm_sra_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mod + 2 * f)),
                                      _mm_cvtsi32_si128(shift));
      const __m128i pos16 = _mm_packs_epi32(positions, positions);
      alignas(16) uint16_t index[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(index),
                      _mm_and_si128(_mm_add_epi16(m, _mm_unpacklo_epi16(pos16, pos16)),
                                    _mm_set1_epi16(static_cast<int16_t>(mask))));
      for (int32_t k = 0; k < 8; k += 2) Store(2 * f + k, table[index[k]], table[index[k + 1]]);
    } else {
      alignas(16) int32_t p[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(p), positions);
      for (int32_t j = 0; j < 4; ++j) Store(2 * (f + j), table[p[j]], table[p[j]]);
    }
  }

  // Frames f to f + 3 from their eight samples: the products are taken and stored
  // together (the low 16 bits of a product are the wrapped value).
  void StoreScaled(int32_t f, __m128i samples) const {
    const __m128i scaled = _mm_mullo_epi16(
        samples, _mm_set1_epi32(static_cast<int32_t>(uint32_t{static_cast<uint16_t>(second)} << 16 |
                                                     static_cast<uint16_t>(first))));
    __m128i* at = reinterpret_cast<__m128i*>(target + 2 * f);
    if constexpr (kWrite)
      _mm_storeu_si128(at, scaled);
    else
      _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), scaled));
  }
#endif
};

#if defined(__SSE2__)
// Four frames a lane: lane j holds frame f + j's phase, kept as a = phase - (limit
// - dec) in (0, dec], and its position. Eight frames on, a gains 8 x step; with
// 8 x step = q x dec + r, that is q steps, and one more when a + r passes dec.
class FourLanes {
 public:
  // From the state of frame f (its phase in range); phase and pos move on four frames.
  FourLanes(int32_t& phase, int32_t& pos, const PhaseStepper& stepper, const TableVoice& t) {
    alignas(16) int32_t a[4], p[4];
    for (int32_t j = 0; j < 4; ++j) {
      a[j] = phase - (t.limit - t.dec);
      p[j] = pos;
      pos = (pos + stepper.Fast(phase)) & t.mask;
    }
    const int64_t eight = int64_t{t.step} * 8;
    const int64_t q = eight / t.dec;
    dec_ = _mm_set1_epi32(t.dec);
    rest_ = _mm_set1_epi32(static_cast<int32_t>(eight % t.dec));
    mask_ = _mm_set1_epi32(t.mask);
    steps_ = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint64_t>(q) & static_cast<uint32_t>(t.mask)));
    a_ = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    p_ = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  }
  __m128i Positions() const { return p_; }
  void Advance() {
    a_ = _mm_add_epi32(a_, rest_);
    const __m128i carry = _mm_cmpgt_epi32(a_, dec_);  // all ones where a passed dec
    a_ = _mm_sub_epi32(a_, _mm_and_si128(carry, dec_));
    p_ = _mm_and_si128(_mm_sub_epi32(_mm_add_epi32(p_, steps_), carry), mask_);
  }
  // Lane 0 is the state of the next frame.
  void Leave(const TableVoice& t, int32_t& phase, int32_t& pos) const {
    phase = _mm_cvtsi128_si32(a_) + (t.limit - t.dec);
    pos = _mm_cvtsi128_si32(p_);
  }

 private:
  __m128i a_, p_, dec_, rest_, mask_, steps_;
};

// Frames f on, eight a step in two sets of lanes (frames f to f + 3 and f + 4 to f + 7),
// which advance independently of each other: the stepping of one set is a chain of
// four dependent operations, and two of them overlap. four(f, positions) renders
// frames f to f + 3; at least eight frames are left, and fewer than four remain after.
template <typename Four>
[[gnu::always_inline]] inline void EightFrameSteps(int32_t& f, int32_t frames, int32_t& phase, int32_t& pos, const PhaseStepper& stepper,
                            const TableVoice& t, Four four) {
  FourLanes low(phase, pos, stepper, t), high(phase, pos, stepper, t);
  for (; f + 8 <= frames; f += 8) {
    four(f, low.Positions());
    four(f + 4, high.Positions());
    low.Advance();
    high.Advance();
  }
  if (f + 4 <= frames) {
    four(f, low.Positions());
    f += 4;
    high.Leave(t, phase, pos);
  } else {
    low.Leave(t, phase, pos);
  }
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define NPDRX_NEARBY_TABLE_FRAMES 1
// An unmodulated table voice that takes at most four steps a frame reads four frames
// from sixteen neighbouring entries: one load of them and one byte shuffle give the
// eight samples, where frame by frame each is looked up alone. The shuffle needs SSSE3,
// which the processor is asked about once.
bool HasByteShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

bool NearbyFits(const TableVoice& t) { return int64_t{t.step} < int64_t{t.dec} * 5; }

template <bool kWrite>
__attribute__((target("ssse3"))) void NearbyFrames(const TableFrames<kWrite, false>& r, int32_t& f, int32_t frames,
                                                   int32_t& phase, int32_t& pos, const PhaseStepper& stepper,
                                                   const TableVoice& t) {
  // Each lane's lowest byte, twice: the frame's sample goes to both of its values.
  const __m128i pairs = _mm_setr_epi8(0, 0, 4, 4, 8, 8, 12, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  const int8_t* table = r.table;
  const int32_t mask = r.mask;
  EightFrameSteps(f, frames, phase, pos, stepper, t, [&](int32_t at, __m128i positions) __attribute__((target("ssse3"))) {
    const int32_t first = _mm_cvtsi128_si32(positions);
    if (first + 15 <= mask) {  // the four frames' entries lie in sixteen, with no wrap between them
      const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + first));
      const __m128i offsets = _mm_sub_epi32(positions, _mm_shuffle_epi32(positions, 0));
      const __m128i bytes = _mm_shuffle_epi8(window, _mm_shuffle_epi8(offsets, pairs));
      r.StoreScaled(at, _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8));
    } else {
      r.FourFrames(at, positions);
    }
  });
}
#endif

template <bool kWrite, bool kModulated>
void RenderTableFrames(Voice& v, const TableVoice& t, int16_t* target, const int16_t* mod, int32_t shift,
                       int32_t frames) {
  const TableFrames<kWrite, kModulated> r{t.table, target, mod, shift, t.mask, t.first, t.second};
  const PhaseStepper stepper(t.step, t.dec, t.limit);
  int32_t phase = v.phase, pos = v.position & t.mask, f = 0;
  for (; f < frames && !stepper.InRange(phase); ++f) {
    r.Frame(f, pos);
    pos = (pos + stepper.Slow(phase)) & t.mask;
  }
#if defined(__SSE2__)
  if (frames - f >= 8) {
    bool nearby = false;
#if defined(NPDRX_NEARBY_TABLE_FRAMES)
    if constexpr (!kModulated) {
      nearby = NearbyFits(t) && HasByteShuffle();
      if (nearby) NearbyFrames<kWrite>(r, f, frames, phase, pos, stepper, t);
    }
#endif
    if (!nearby)
      EightFrameSteps(f, frames, phase, pos, stepper, t,
                      [&](int32_t at, __m128i positions) { r.FourFrames(at, positions); });
  }
#endif
  for (; f < frames; ++f) {
    r.Frame(f, pos);
    pos = (pos + stepper.Fast(phase)) & t.mask;
  }
  v.phase = phase;
  v.position = pos;
}

void RenderTableStore(Voice& v, const TableVoice& t, const Store& store, const int16_t* mod, int32_t shift,
                      int32_t frames) {
  if (store.write) {
    if (mod)
      RenderTableFrames<true, true>(v, t, store.target, mod, shift, frames);
    else
      RenderTableFrames<true, false>(v, t, store.target, mod, shift, frames);
  } else {
    if (mod)
      RenderTableFrames<false, true>(v, t, store.target, mod, shift, frames);
    else
      RenderTableFrames<false, false>(v, t, store.target, mod, shift, frames);
  }
}

void SkipTable(Voice& v, const TableVoice& t, int32_t frames) {
  const uint32_t steps = SkipPhase(v.phase, t.step, t.dec, t.limit, frames);
  v.position = (v.position + static_cast<int32_t>(steps & static_cast<uint32_t>(t.mask))) & t.mask;
}

int32_t SineShift(const Voice& v) { return v.modShift & 31; }
int32_t UserWaveShift(const Voice& v) { return (v.modShift * 8) & 31; }

// How a table voice reaches the mix, decided once per call. Routed into a scratch
// buffer or modulated it goes frame by frame; into the output it goes as runs when
// its values hold, else frame by frame straight into the values; when silent it only
// advances. Noise is never routed or modulated.
enum class TablePath { kNowhere, kSkip, kRuns, kFrames };

struct TablePlan {
  TablePath path;
  Store store;
  const int16_t* mod;
};

TablePlan PlanTable(const Voice& v, const TableVoice& t, int16_t* out, const ScratchPointers& scratch, bool routable,
                    bool muted) {
  const Store store = routable ? RoutedStore(v, out, scratch) : Store{out, false};
  const int16_t* mod = routable ? ModulationSource(v, scratch) : nullptr;
  if (!store.target) return {TablePath::kNowhere, store, mod};
  const bool intoOutput = !routable || v.outMode == 0;
  if (intoOutput && (muted || t.Silent())) return {TablePath::kSkip, store, mod};
  if (intoOutput && !mod && t.Runs()) return {TablePath::kRuns, store, mod};
  return {TablePath::kFrames, store, mod};
}

template <typename Sink>
void RenderTable(Voice& v, const TableVoice& t, const TablePlan& plan, Sink& sink, int32_t shift, int32_t frames) {
  switch (plan.path) {
    case TablePath::kNowhere: break;
    case TablePath::kSkip: SkipTable(v, t, frames); break;
    case TablePath::kRuns: RenderTableRuns(v, t, sink, frames); break;
    case TablePath::kFrames: RenderTableStore(v, t, plan.store, plan.mod, shift, frames); break;
  }
}

// A table voice as the voice's fields describe it; false when it renders nothing
// (no noise table, or an empty wave slot).
bool TableOf(const Voice& v, int32_t rate, TableVoice& t, int32_t& shift) {
  switch (v.type) {
    case kNoise:
      if (!v.noiseTable) return false;
      t = NoiseVoice(v, rate);
      shift = 0;
      return true;
    case kSine:
      t = SineVoice(v, rate);
      shift = SineShift(v);
      return true;
    case kUserWave:
      if (const int8_t* wave = UserWave(v)) {
        t = UserWaveVoice(v, rate, wave);
        shift = UserWaveShift(v);
        return true;
      }
      return false;
    default: return false;
  }
}

// ---- Register voices ----

struct FramePair {
  int16_t first, second;
};

// Register voices step through kSteps positions, one step each time the phase
// reaches the period (2048 - register); a step's values last for whole runs.
// The increment doubles at other rates, so the pitch stays the same.
int32_t RegisterPeriod(const Voice& v) {
  const uint16_t wrapped = static_cast<uint16_t>(2048 - v.frequency);
  return wrapped == 0 ? 1 : wrapped;
}

// Phase increments of the register pulse and wave at 44100 Hz.
inline constexpr int32_t kRegisterPulseIncrement = 24, kRegisterWaveIncrement = 96;

int32_t RegisterIncrement(int32_t rate, int32_t at44100) { return rate == 44100 ? at44100 : 2 * at44100; }

template <int32_t kSteps, typename Sink, typename Values>
void RenderRegisterSteps(Voice& v, int32_t rate, Sink& sink, int32_t frames, int32_t incrementAt44100,
                         Values values) {
  const int32_t period = RegisterPeriod(v);
  const int32_t increment = RegisterIncrement(rate, incrementAt44100);
  int32_t phase = v.phase, pos = v.position & (kSteps - 1);
  if (increment > period) {  // several steps a frame: each frame is a run
    const PhaseStepper stepper(increment, period, period - 1);  // "while phase >= period"
    for (int32_t f = 0; f < frames; ++f) {
      const FramePair pair = values(pos);
      sink.Run(f, 1, pair.first, pair.second);
      pos = (pos + stepper.Next(phase)) & (kSteps - 1);
    }
  } else {
    const RunCounter runs(increment, period, period - 1);
    for (int32_t f = 0; f < frames;) {
      const FramePair pair = values(pos);
      const int32_t n = runs.Next(phase, frames - f);
      sink.Run(f, n, pair.first, pair.second);
      f += n;
      while (phase >= period) {
        phase -= period;
        pos += 1;
      }
      pos &= kSteps - 1;
    }
  }
  v.phase = phase;
  v.position = pos;
}

template <typename Sink>
void RenderRegisterPulse(Voice& v, int32_t rate, Sink& sink, int32_t frames) {
  // A silent voice leaves its phase alone. Only volumes of 0 count as silent: a volume
  // of 128 wraps to nothing in 16 bits, yet its waveform keeps running.
  if (v.volumeA == 0 && v.volumeB == 0) return;
  const FramePair on{Wrap16(v.volumeA * 512), Wrap16(v.volumeB * 512)};  // side A first
  // The duty table has four rows; a larger duty step uses its low two bits.
  const auto& duty = Duty()[v.waveParam & 3];
  RenderRegisterSteps<8>(v, rate, sink, frames, kRegisterPulseIncrement, [&](int32_t pos) { return duty[pos] ? on : FramePair{0, 0}; });
}

template <typename Sink>
void RenderRegisterWave(Voice& v, int32_t rate, Sink& sink, int32_t frames) {
  const int8_t* wave = v.waveSlots ? v.waveSlots->Find(v.waveParam) : nullptr;
  if (!wave) return;
  if (v.volumeA == 0 && v.volumeB == 0) return;
  const bool sideA = v.volumeA != 0, sideB = v.volumeB != 0;
  const uint32_t shiftA = static_cast<uint32_t>(v.volumeA + 7) & 31;
  const uint32_t shiftB = static_cast<uint32_t>(v.volumeB + 7) & 31;
  RenderRegisterSteps<32>(v, rate, sink, frames, kRegisterWaveIncrement, [&](int32_t pos) {
    const uint32_t sample = static_cast<uint32_t>(static_cast<int32_t>(wave[pos]));
    // A side at volume 0 adds nothing.
    return FramePair{sideA ? Wrap16(static_cast<int32_t>(sample << shiftA)) : int16_t{0},
                     sideB ? Wrap16(static_cast<int32_t>(sample << shiftB)) : int16_t{0}};
  });
}

// A register voice that sounds but is not heard: its waveform moves on all the same.
void SkipRegister(Voice& v, int32_t rate, int32_t frames) {
  const bool pulse = v.type == kRegisterPulse;
  const int32_t mask = pulse ? 7 : kWaveLength - 1;
  const int32_t period = RegisterPeriod(v);
  const uint32_t steps = SkipPhase(v.phase, RegisterIncrement(rate, pulse ? kRegisterPulseIncrement : kRegisterWaveIncrement),
                                   period, period - 1, frames);
  v.position = ((v.position & mask) + static_cast<int32_t>(steps & static_cast<uint32_t>(mask))) & mask;
}

}  // namespace

int SetVoiceType(Voice& voice, uint32_t type) {
  RestartVoice(voice);
  switch (type) {
    case kPulse:
      voice.type = type;
      voice.waveParam = 3;
      return 1;
    case kSine:
    case kUserWave:
    case kRegisterPulse:
    case kRegisterWave:
      voice.type = type;
      voice.waveParam = 0;
      return 1;
    case kSquare:
    case kNoise:
      voice.type = type;
      return 1;
    default:
      return 0;
  }
}

void RestartVoice(Voice& voice) {
  voice.phase = 0;
  voice.position = 0;
}

void RenderVoice(Voice& voice, int32_t rate, int16_t* out, int32_t count, const ScratchPointers& scratch) {
  if (rate <= 0) return;  // no phase loop ends at a rate of 0
  const int32_t frames = count / 2;
  DirectSink sink(out);
  switch (voice.type) {
    case kSquare: RenderSquare(voice, rate, sink, frames); break;
    case kPulse: RenderPulse(voice, rate, sink, frames); break;
    case kNoise:
    case kSine:
    case kUserWave: {
      TableVoice t;
      int32_t shift;
      if (TableOf(voice, rate, t, shift))
        RenderTable(voice, t, PlanTable(voice, t, out, scratch, voice.type != kNoise, false), sink, shift, frames);
      break;
    }
    case kRegisterPulse: RenderRegisterPulse(voice, rate, sink, frames); break;
    case kRegisterWave: RenderRegisterWave(voice, rate, sink, frames); break;
    default: break;  // unknown types render nothing
  }
}

void MixVoice(Voice& voice, VoiceLevels& levels, int32_t rate, const MixSegment& segment, bool muted) {
  if (rate <= 0 || segment.count <= 0) return;
  const int32_t frames = segment.count / 2;
  TransitionSink sink(segment, levels);
  // A voice that renders frame by frame, or not at all, first takes its level out of
  // the transitions; renderers that use runs write their level at the first frame.
  auto direct = [&] { sink.Silence(frames); };
  switch (voice.type) {
    case kSquare:
    case kPulse:
      if (muted || TwoLevelSilent(voice)) {
        direct();
        voice.type == kSquare ? SkipSquare(voice, rate, frames) : SkipPulse(voice, rate, frames);
      } else if (voice.type == kSquare) {
        RenderSquare(voice, rate, sink, frames);
      } else {
        RenderPulse(voice, rate, sink, frames);
      }
      break;
    case kNoise:
    case kSine:
    case kUserWave: {
      TableVoice t;
      int32_t shift;
      if (!TableOf(voice, rate, t, shift)) {
        direct();
        break;
      }
      const TablePlan plan = PlanTable(voice, t, segment.out, segment.scratch, voice.type != kNoise, muted);
      if (plan.path != TablePath::kRuns) direct();
      RenderTable(voice, t, plan, sink, shift, frames);
      break;
    }
    case kRegisterPulse:
    case kRegisterWave:
      if ((voice.volumeA == 0 && voice.volumeB == 0) || (voice.type == kRegisterWave && !UserWave(voice))) {
        direct();  // renders nothing, and the phase stays where it is
      } else if (muted) {
        direct();
        SkipRegister(voice, rate, frames);
      } else if (voice.type == kRegisterPulse) {
        RenderRegisterPulse(voice, rate, sink, frames);
      } else {
        RenderRegisterWave(voice, rate, sink, frames);
      }
      break;
    default: direct(); break;  // unknown types render nothing
  }
  sink.EndSegment(segment.count);
}

}  // namespace npdrx
