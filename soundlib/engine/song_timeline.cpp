#include "soundlib/engine/song_timeline.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <cstdint>
#include <numeric>
#include <utility>

#include "soundlib/engine/channel_stepper.h"
#include "soundlib/engine/modulation.h"
#include "soundlib/engine/sequencer.h"
#include "soundlib/engine/synth_mixer.h"

namespace npdrx {
namespace {

constexpr int32_t kNoTempoWrite = ChannelStepper::kNoTempoWrite;

struct TempoWrite {
  int64_t tick;
  int32_t period;
};

struct ChannelResult {
  ChannelTimeline timeline;
  std::vector<TempoWrite> tempo;  // up to the end, or over the intro and one loop pass
};

// A state of the hare saved to recognise the passes of a repeat loop from: a later state
// that differs from it only in one slot's count, with no RepeatBegin of that slot between,
// read the codes of one or more passes that never saw that count at 1 (the only value its
// codes test). While the count stays above 1 every further pass reads the same codes, so it
// takes the same ticks and work and writes the same tempos: the hare may go over such passes
// at once and be exactly where reading would have brought it.
struct PassMark {
  TimingState timing;
  int64_t tick = 0, work = 0, steps = 0;
  size_t tempoWrites = 0;
  uint32_t begun = 0;         // slots a RepeatBegin wrote since
  uint32_t nearTortoise = 0;  // slot k: since then, a state was the tortoise's but for k's count
};

PassMark Mark(const ChannelStepper& s, int64_t work, int64_t steps, size_t tempoWrites) {
  return {s.Timing(), s.Tick(), work, steps, tempoWrites, 0, 0};
}

constexpr size_t kTimingWords = sizeof(TimingState::words) / sizeof(int32_t);
constexpr size_t kSame = kTimingWords, kMore = kTimingWords + 1;

// The repeat slot whose count a word is, or -1.
int32_t CountSlot(size_t word) {
  if (word < kRepeatCountWord || word >= kRepeatCountWord + kRepeatSlots) return -1;
  return static_cast<int32_t>(word - kRepeatCountWord);
}

// The one word in which two states differ; kSame, or kMore. A difference in position or
// wait alone also gives kMore: passes are only ever gone over from a count's difference.
size_t OnlyDifference(const TimingState& a, const TimingState& b) {
  // Most states differ in position or wait (the first and last word): looked at first.
  if (a.words[0] != b.words[0] || a.words[kTimingWords - 1] != b.words[kTimingWords - 1]) return kMore;
  size_t differs = kSame;
  for (size_t i = 0; i < kTimingWords; ++i) {
    if (a.words[i] == b.words[i]) continue;
    if (differs != kSame) return kMore;
    differs = i;
  }
  return differs;
}

// Passes of a repeat loop, each like the one from a mark to the hare's state, that the
// hare may go over at once. They repeat the states since the mark with the count lower, so
// none of them is the mark's own state again, nor the tortoise's (ruled out by
// `nearTortoise` when the mark is another).
struct Passes {
  int64_t count = 0;  // 0: none
  int32_t slot = 0;
  uint32_t drop = 0;  // the slot's count, lower by this after each
  int64_t steps = 0, ticks = 0, work = 0;  // each pass's
  uint32_t begun = 0;                      // slots a RepeatBegin writes in each
  size_t firstWrite = 0, lastWrite = 0;    // its tempo writes, in the channel's list
};

// As many passes from `mark` as stay exact and within the bounds.
Passes PassesFrom(const PassMark& mark, const ChannelStepper& hare, const TimingState& now, size_t differs,
                  int64_t work, int64_t steps, size_t tempoWrites) {
  Passes p;
  const int32_t slot = differs < kTimingWords ? CountSlot(differs) : -1;
  if (slot < 0 || ((mark.begun | mark.nearTortoise) >> slot & 1)) return p;
  // Counts run down through the whole 32-bit range, as the sequencer counts them.
  const auto was = static_cast<uint32_t>(mark.timing.words[differs]), is = static_cast<uint32_t>(now.words[differs]);
  const uint32_t drop = was - is;
  if (was - 1u <= drop) return p;           // the count was 1 on the way: those passes read otherwise
  if (is < 2u || is - 2u < drop) return p;  // the next pass would see it at 1
  p.slot = slot;
  p.drop = drop;
  p.steps = steps - mark.steps;
  p.ticks = hare.Tick() - mark.tick;
  p.work = mark.work - work;
  p.begun = mark.begun;
  p.firstWrite = mark.tempoWrites;
  p.lastWrite = tempoWrites;
  p.count = (is - 2u) / drop;
  p.count = std::min(p.count, (work - 1) / p.work);                           // the work left stays above 0,
  p.count = std::min(p.count, (kTimelineMaxTicks - hare.Tick()) / p.ticks);  // the ticks within the bound
  p.count = std::max<int64_t>(p.count, 0);
  return p;
}

// Goes over passes done + 1 ... done + n of `p`.
void GoOver(const Passes& p, int64_t done, int64_t n, ChannelStepper& hare, std::vector<TempoWrite>& tempo) {
  tempo.reserve(tempo.size() + static_cast<size_t>(n) * (p.lastWrite - p.firstWrite));
  for (int64_t k = done + 1; k <= done + n; ++k)
    for (size_t i = p.firstWrite; i < p.lastWrite; ++i) tempo.push_back({tempo[i].tick + k * p.ticks, tempo[i].period});
  hare.SkipPasses(p.slot, static_cast<uint32_t>(n) * p.drop, n * p.ticks, n * p.work);
}

// Cycle detection (Brent) over the channel's states after each read: the hare keeps going,
// the tortoise is one saved state. Then a second pass finds where the cycle starts.
// The hare goes over the passes of repeat loops it recognises (PassMark) from two saved
// states: the tortoise, for loops around loops, and one saved 1, 2, 4... steps after the
// last skip or tortoise move, for the innermost. Skipped steps count as read ones, the
// tortoise moving as it would have, and the result is the same as reading them.
// The three steppers the analysis of a channel uses, made once for all of a song's channels;
// `work` is the song's.
struct Steppers {
  Steppers(const TickContext& bounds, int64_t& work)
      : hare(ChannelState(), bounds, work), first(ChannelState(), bounds, work), second(ChannelState(), bounds, work) {}
  ChannelStepper hare, first, second;
};

ChannelResult AnalyseChannel(const ChannelState& song, Steppers& steppers, int64_t& work) {
  ChannelResult r;
  ChannelTimeline& t = r.timeline;
  auto spend = [&work](const ChannelStepper& s) { return work > 0 && s.Tick() <= kTimelineMaxTicks; };

  ChannelStepper& hare = steppers.hare;
  hare.Restart(song);
  if (int32_t p = hare.Next(); p != kNoTempoWrite) r.tempo.push_back({hare.Tick(), p});
  hare.TakeBegunSlots();
  int64_t steps = 0;
  PassMark tortoise = Mark(hare, work, steps, r.tempo.size()), recent = tortoise;
  int64_t power = 1, lambda = 1, recentPower = 1, recentLambda = 1;
  while (true) {
    if (hare.Ended()) {
      t.ending = SongEnding::kEnds;
      t.endTick = hare.Tick();
      return r;
    }
    if (!spend(hare)) return r;  // undetermined
    if (int32_t p = hare.Next(); p != kNoTempoWrite) r.tempo.push_back({hare.Tick(), p});
    ++steps;
    const uint32_t begun = hare.TakeBegunSlots();
    tortoise.begun |= begun;
    recent.begun |= begun;
    const TimingState now = hare.Timing();
    size_t fromTortoise = OnlyDifference(now, tortoise.timing);
    if (!hare.Ended() && fromTortoise == kSame) break;
    if (const int32_t slot = fromTortoise < kTimingWords ? CountSlot(fromTortoise) : -1; slot >= 0)
      recent.nearTortoise |= 1u << slot;
    if (power == lambda) {
      tortoise = Mark(hare, work, steps, r.tempo.size());
      fromTortoise = kSame;
      recent = tortoise;
      recentPower = recentLambda = 1;
      power *= 2;
      lambda = 0;
    } else if (recentPower == recentLambda) {
      recent = Mark(hare, work, steps, r.tempo.size());
      recentPower *= 2;
      recentLambda = 0;
    }
    ++lambda;
    ++recentLambda;
    if (hare.Ended()) continue;
    Passes passes = PassesFrom(tortoise, hare, now, fromTortoise, work, steps, r.tempo.size());
    if (passes.count == 0 && recent.steps != tortoise.steps)
      passes = PassesFrom(recent, hare, now, OnlyDifference(now, recent.timing), work, steps, r.tempo.size());
    if (passes.count == 0) continue;
    for (int64_t done = 0; done < passes.count;) {
      // The tortoise moves after the skipped step `moveAt`: there, when a pass ends there.
      const int64_t moveAt = power - lambda + 1, left = passes.count - done;
      const int64_t n = moveAt > left * passes.steps ? left : moveAt / passes.steps;
      GoOver(passes, done, n, hare, r.tempo);
      if (n > 0) tortoise.begun |= passes.begun;
      done += n;
      steps += n * passes.steps;
      if (n * passes.steps != moveAt) {
        lambda += n * passes.steps;
        break;
      }
      tortoise = Mark(hare, work, steps, r.tempo.size());
      power *= 2;
      lambda = 1;
    }
    recent = Mark(hare, work, steps, r.tempo.size());
    recentPower = recentLambda = 1;
  }
  // The cycle starts where the state first equals the state one cycle later. A loop slot's
  // exit position left over from the intro makes the first pass differ only in a value its
  // codes never read: the loop is taken to start where the channel was already in step.
  ChannelStepper &first = steppers.first, &second = steppers.second;
  first.Restart(song);
  second.Restart(song);
  first.Next();
  second.Next();
  for (int64_t i = 0; i < lambda; ++i) second.Next();
  int64_t inStepSince = first.SamePlace(second) ? first.Tick() : -1;
  while (!(first.Timing() == second.Timing())) {
    if (!spend(second)) return r;
    first.Next();
    second.Next();
    if (!first.SamePlace(second))
      inStepSince = -1;
    else if (inStepSince < 0)
      inStepSince = first.Tick();
  }
  t.ending = SongEnding::kLoops;
  t.loopStartTick = inStepSince >= 0 ? inStepSince : first.Tick();
  t.loopTicks = second.Tick() - first.Tick();  // the same, one cycle on, from either start
  // The hare went past one whole pass: what it saw beyond is the same pass again.
  const int64_t passEnd = t.loopStartTick + t.loopTicks;
  r.tempo.erase(std::remove_if(r.tempo.begin(), r.tempo.end(), [&](const TempoWrite& w) { return w.tick >= passEnd; }),
                r.tempo.end());
  return r;
}

bool SameStream(const ChannelState& a, const ChannelState& b) {
  return a.streamStart == b.streamStart && a.streamLength == b.streamLength;
}

// Every channel's timeline. A channel reading the same stream as the one before reads the
// same codes at the same ticks: when that one was told (it ends or loops) within the work
// it cost, so is this one, charged the same work, while the work left covers it. With less
// it is stepped, to find where the bound stops it.
std::vector<ChannelResult> AnalyseChannels(const TickContext& song, int64_t& work) {
  std::vector<ChannelResult> results;
  results.reserve(song.channels.size());
  int64_t toldWork = -1;  // what the channel before cost, when it was told
  Steppers steppers(song, work);
  for (size_t i = 0; i < song.channels.size(); ++i) {
    const ChannelState& ch = song.channels[i];
    if (toldWork >= 0 && SameStream(ch, song.channels[i - 1]) && work >= toldWork) {
      results.push_back(results.back());
      work -= toldWork;
      continue;
    }
    const int64_t before = work;
    results.push_back(AnalyseChannel(ch, steppers, work));
    toldWork = results.back().timeline.ending == SongEnding::kUndetermined ? -1 : before - work;
  }
  return results;
}

// Least common multiple, or -1 when it passes `limit`.
int64_t BoundedLcm(int64_t a, int64_t b, int64_t limit) {
  const int64_t g = std::gcd(a, b);
  const int64_t m = a / g;
  if (m > limit / b) return -1;
  return m * b;
}

// Sequencer ticks to sample values, through every channel's tempo changes: tick t falls
// due at Values(t); after a tick the next follows 4 x the period then in force.
// A looping channel writes the same tempos again every pass, so stepping write by write
// would cost passes x writes out to the bound. Two exact shortcuts go over passes at once:
// a channel whose next passes meet no other channel's write is gone over pass by pass
// (each adds the same values), and once every channel left writes within its loop the
// whole map repeats with the common period of their loops, so whole periods are added at
// once after one has been measured. What those leave is bounded: past kMaxWrites writes
// one by one (more for a song whose loops line up), the map stops where it got to
// (BoundReached).
class TempoMap {
 public:
  TempoMap(const std::vector<ChannelResult>& channels, int32_t startPeriod) : channels_(channels) {
    period_ = startPeriod;
    passes_.resize(channels.size());
    const std::vector<bool> heard = LastOfTheirKind(channels);
    for (size_t i = 0; i < channels.size(); ++i) {
      passes_[i] = PassOf(channels[i]);
      if (heard[i]) PushWrite(i, 0, 0);
    }
  }
  // Queries in ascending order of tick; -1 for a tick that never comes (the tempo stopped,
  // or the map stopped at its bound before it).
  int64_t Values(int64_t tick) {
    while (!heap_.empty() && heap_.front().tick <= tick && !stopped_ && !boundReached_) {
      if (--writesLeft_ < 0) {
        boundReached_ = true;
        break;
      }
      if (GoOverPeriods(tick)) continue;
      Pending w = Pop();
      if (GoOverPasses(w, tick)) {
        Push(w);
        continue;
      }
      Write(w);
    }
    if ((stopped_ && tick > stopTick_) || (boundReached_ && !heap_.empty() && heap_.front().tick <= tick)) return -1;
    AdvanceTo(tick);
    return values_;
  }
  bool Stopped() const { return stopped_; }
  int64_t StopTick() const { return stopTick_; }
  int64_t ValuesAtStop() const { return values_; }  // once stopped: nothing moves after
  bool BoundReached() const { return boundReached_; }
  int64_t ValuesReached() const { return values_; }  // once at the bound: as far as it got

 private:
  // A channel's next write: small, since the heap moves it about for every write.
  struct Pending {
    int64_t tick;      // its own tick plus the passes of its loop before it
    uint32_t channel;  // a song has at most 65,535
    uint32_t index;    // into the channel's writes
    bool operator<(const Pending& o) const {  // the heap yields the earliest; on a tie, channel order
      return tick != o.tick ? tick > o.tick : channel > o.channel;
    }
  };
  const TempoWrite& WriteOf(const Pending& w) const { return channels_[w.channel].tempo[w.index]; }
  // One pass of a channel's loop, from its first write in the loop to the same write a
  // pass later. A pass that writes a tempo of 0 is never gone over: whether it stops the
  // sequence depends on what the other channels write in that tick.
  struct Pass {
    size_t first = SIZE_MAX;  // the first write in the loop; none without a loop or writes in it
    bool whole = false;       // no tempo of 0 in it
    int64_t values = 0;       // the values one pass adds, from that write on
    int32_t lastPeriod = 0;   // the period in force at the pass's end
  };
  static Pass PassOf(const ChannelResult& c) {
    Pass p;
    const ChannelTimeline& t = c.timeline;
    if (t.ending != SongEnding::kLoops || t.loopTicks <= 0) return p;
    size_t first = 0;
    while (first < c.tempo.size() && c.tempo[first].tick < t.loopStartTick) ++first;
    if (first == c.tempo.size()) return p;
    p.first = first;
    for (size_t i = first; i < c.tempo.size(); ++i) {
      if (c.tempo[i].period == 0) return p;
      const int64_t next = i + 1 < c.tempo.size() ? c.tempo[i + 1].tick : c.tempo[first].tick + t.loopTicks;
      p.values += (next - c.tempo[i].tick) * 4 * c.tempo[i].period;
    }
    p.whole = true;
    p.lastPeriod = c.tempo.back().period;
    return p;
  }
  bool InLoop(const Pending& w) const { return w.index >= passes_[w.channel].first; }

  // The channels whose writes count. Of channels that write at the same ticks (many
  // channels may share one stream), the last has the last word at every one of them, so
  // the others change nothing and are left out.
  static std::vector<bool> LastOfTheirKind(const std::vector<ChannelResult>& channels) {
    std::vector<bool> heard(channels.size(), false);
    std::vector<std::pair<uint64_t, size_t>> kinds;  // (a hash of the ticks written, channel)
    for (size_t i = 0; i < channels.size(); ++i) {
      const ChannelResult& c = channels[i];
      if (c.tempo.empty()) continue;
      uint64_t h = 1469598103934665603u;
      const auto mix = [&h](int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 1099511628211u; };
      mix(static_cast<int64_t>(c.timeline.ending));
      mix(c.timeline.loopStartTick);
      mix(c.timeline.loopTicks);
      for (const TempoWrite& w : c.tempo) mix(w.tick);
      kinds.push_back({h, i});
    }
    // A heap sort, as for the ticks: small in the browser's module.
    std::make_heap(kinds.begin(), kinds.end());
    std::sort_heap(kinds.begin(), kinds.end());
    const auto same = [&channels](size_t a, size_t b) {
      const ChannelResult &x = channels[a], &y = channels[b];
      return x.timeline.ending == y.timeline.ending && x.timeline.loopStartTick == y.timeline.loopStartTick &&
             x.timeline.loopTicks == y.timeline.loopTicks && x.tempo.size() == y.tempo.size() &&
             std::equal(x.tempo.begin(), x.tempo.end(), y.tempo.begin(),
                        [](const TempoWrite& v, const TempoWrite& w) { return v.tick == w.tick; });
    };
    for (size_t k = 0; k < kinds.size(); ++k) {
      bool later = false;  // a later channel writes at the same ticks
      for (size_t j = k + 1; j < kinds.size() && kinds[j].first == kinds[k].first && !later; ++j)
        later = same(kinds[k].second, kinds[j].second);
      heard[kinds[k].second] = !later;
    }
    return heard;
  }

  void Push(const Pending& w) {
    heap_.push_back(w);
    std::push_heap(heap_.begin(), heap_.end());
    if (!InLoop(w)) ++outsideLoops_;
  }
  Pending Pop() {
    std::pop_heap(heap_.begin(), heap_.end());
    const Pending w = heap_.back();
    heap_.pop_back();
    if (!InLoop(w)) --outsideLoops_;
    return w;
  }
  // A period of 0 stops the sequence only as the last write of its tick: the tick reads
  // every channel, and a later one's tempo takes its place.
  void Write(const Pending& w) {
    AdvanceTo(w.tick);
    lastWrite_ = w.tick;
    period_ = WriteOf(w).period;
    Next(w);
    if (period_ == 0 && (heap_.empty() || heap_.front().tick > w.tick)) {
      stopped_ = true;
      stopTick_ = w.tick;
    }
  }
  void PushWrite(size_t channel, size_t index, int64_t offset) {
    Push({channels_[channel].tempo[index].tick + offset, static_cast<uint32_t>(channel), static_cast<uint32_t>(index)});
  }
  // The next write of the same channel: its following one, or the first of its loop again.
  void Next(const Pending& w) {
    const ChannelResult& c = channels_[w.channel];
    const int64_t offset = w.tick - WriteOf(w).tick;  // the passes before this one
    if (w.index + 1 < c.tempo.size()) return PushWrite(w.channel, w.index + 1, offset);
    if (const size_t first = passes_[w.channel].first; first != SIZE_MAX)
      PushWrite(w.channel, first, offset + c.timeline.loopTicks);
  }
  void AdvanceTo(int64_t tick) {
    if (tick > tick_) values_ += (tick - tick_) * 4 * period_;
    tick_ = std::max(tick_, tick);
  }

  // `w`, a channel's first write in its loop, is popped: the whole passes from it that end
  // by `tick` and before any other channel's next write add their values at once, and `w`
  // comes back that many passes on. True when it went over any.
  bool GoOverPasses(Pending& w, int64_t tick) {
    const Pass& p = passes_[w.channel];
    if (w.index != p.first || !p.whole) return false;
    const int64_t loopTicks = channels_[w.channel].timeline.loopTicks;
    int64_t until = heap_.empty() ? tick : std::min(tick, heap_.front().tick);
    if (markTick_ >= 0) until = std::min(until, markTick_ + repeat_);  // the periods' next mark
    const int64_t n = (until - w.tick) / loopTicks;
    if (n < 1) return false;
    AdvanceTo(w.tick);
    values_ += n * p.values;
    tick_ = w.tick + n * loopTicks;
    lastWrite_ = tick_ - 1;  // the passes' last writes lie before the next pass's first
    period_ = p.lastPeriod;
    w.tick += n * loopTicks;
    return true;
  }

  // Once every pending write lies within its channel's loop, every channel's writes repeat
  // with the common period of their loops, and so do the map's: the values one period adds,
  // measured between two period marks that find the same tempo in force, are added for
  // every whole period up to `tick`. A mark lies before every pending write and after every
  // write done. True when it went over any.
  bool GoOverPeriods(int64_t tick) {
    if (outsideLoops_ > 0 || repeat_ < 0) return false;
    if (repeat_ == 0) {
      if ((repeat_ = CommonLoop()) < 0) return false;
      // A period is walked through once or twice before periods are added up: a song whose
      // loops line up within the analysis's bound gets the writes that takes, up to a bound.
      writesLeft_ += std::min(kMaxPeriodWrites, 3 * WritesPerPeriod());
    }
    const int64_t next = heap_.front().tick;
    if (markTick_ < 0) {
      // Writes at this tick under way, or a channel that has yet to come to its loop.
      if (next <= lastWrite_ || next < loopsFrom_) return false;
      markTick_ = next;
      AdvanceTo(markTick_);
      markValues_ = values_;
      markPeriod_ = period_;
      return false;
    }
    if (next < markTick_ + repeat_ || markTick_ + repeat_ > tick) return false;
    const int64_t at = markTick_ + repeat_;
    AdvanceTo(at);
    if (period_ != markPeriod_) {  // the first period began under an earlier tempo
      markTick_ = at;
      markValues_ = values_;
      markPeriod_ = period_;
      return false;
    }
    const int64_t n = (tick - at) / repeat_, ticks = n * repeat_;
    values_ += n * (values_ - markValues_);
    tick_ = at + ticks;
    lastWrite_ += ticks;
    for (Pending& w : heap_) w.tick += ticks;  // every one moved alike: still a heap
    markTick_ = tick_;
    markValues_ = values_;
    return n > 0;
  }
  // The common period of the pending channels' loops, or -1 past the bound; and the tick
  // from which every one of them is in its loop.
  int64_t CommonLoop() {
    int64_t period = 1;
    for (const Pending& w : heap_) {
      const ChannelTimeline& t = channels_[w.channel].timeline;
      period = BoundedLcm(period, t.loopTicks, kTimelineMaxTicks);
      if (period < 0) return -1;
      loopsFrom_ = std::max(loopsFrom_, t.loopStartTick);
    }
    return period;
  }
  // The writes of one common period of the pending channels' loops.
  int64_t WritesPerPeriod() const {
    int64_t writes = 0;
    for (const Pending& w : heap_) {
      const ChannelResult& c = channels_[w.channel];
      const int64_t perPass = static_cast<int64_t>(c.tempo.size() - passes_[w.channel].first);
      writes += perPass * (repeat_ / c.timeline.loopTicks);
    }
    return writes;
  }

  const std::vector<ChannelResult>& channels_;
  std::vector<Pass> passes_;
  std::vector<Pending> heap_;
  size_t outsideLoops_ = 0;  // pending writes before or without their channel's loop
  int32_t period_;
  int64_t tick_ = 0;
  int64_t values_ = kStartTickPeriod;  // the first tick comes one period after the start
  int64_t lastWrite_ = -1;             // the tick of the last write done
  bool stopped_ = false;
  int64_t stopTick_ = -1;
  // Far more than any song written by hand needs, with the shortcuts: a quarter of a
  // million writes take some milliseconds. Songs whose loops line up get more (above).
  static constexpr int64_t kMaxWrites = int64_t{1} << 18;
  static constexpr int64_t kMaxPeriodWrites = int64_t{3} << 18;
  int64_t writesLeft_ = kMaxWrites;
  bool boundReached_ = false;
  int64_t repeat_ = 0;  // the map's period once every write is within a loop; -1: beyond the bound
  int64_t loopsFrom_ = 0;
  int64_t markTick_ = -1, markValues_ = 0;
  int32_t markPeriod_ = 0;
};

int64_t Frames(int64_t values) { return values < 0 ? -1 : values / 2; }

// Combines the channels: when every one ends, the last end; otherwise the loop that starts
// once every channel is in its loop (or over), with the common period of their passes.
void CombineChannels(const std::vector<ChannelResult>& results, SongTimeline& song, int64_t& start, int64_t& period) {
  start = 0;
  period = 0;
  int64_t longest = 0;
  bool loops = false, undetermined = false;
  for (const ChannelResult& r : results) {
    const ChannelTimeline& c = r.timeline;
    if (c.ending == SongEnding::kUndetermined) undetermined = true;
    if (c.ending == SongEnding::kEnds) start = std::max(start, c.endTick);
    if (c.ending != SongEnding::kLoops) continue;
    loops = true;
    start = std::max(start, c.loopStartTick);
    longest = std::max(longest, c.loopTicks);
    period = period == 0 ? c.loopTicks : BoundedLcm(period, c.loopTicks, kTimelineMaxTicks);
    if (period < 0) {
      song.flags |= kTimelineLoopsUnaligned;
      period = -1;
    }
  }
  if (song.flags & kTimelineLoopsUnaligned) period = longest;
  song.ending = undetermined ? SongEnding::kUndetermined : loops ? SongEnding::kLoops : SongEnding::kEnds;
  if (undetermined) song.flags |= kTimelineBoundReached;
}

constexpr int32_t kModulationValues = 4 * kStartTickPeriod;

// Modulation ticks that have run once `values` sample values are made: the first comes
// one period after the start, the following ones every 4 x 368 values.
int64_t ModulationTicksBy(int64_t values) {
  return values < kStartTickPeriod ? 0 : (values - kStartTickPeriod) / kModulationValues + 1;
}

// The sample values at which each sequencer tick falls due, as the song's clock runs them:
// after a tick the next follows 4 x the period the last write in it set (the channels write
// in their order), and none comes after a period of 0.
class TickValues {
  struct Span {
    int64_t tick, values;  // from this tick, which falls due at `values`,
    int32_t period;        // the period after it
  };

 public:
  static constexpr int64_t kNever = INT64_MAX;

  explicit TickValues(const std::vector<ChannelResult>& results) {
    struct Write {
      int64_t tick;
      size_t channel;
      int32_t period;
    };
    std::vector<Write> writes;
    for (size_t i = 0; i < results.size(); ++i)
      for (const TempoWrite& w : results[i].tempo) writes.push_back({w.tick, i, w.period});
    auto before = [](const Write& a, const Write& b) { return a.tick != b.tick ? a.tick < b.tick : a.channel < b.channel; };
    std::make_heap(writes.begin(), writes.end(), before);
    std::sort_heap(writes.begin(), writes.end(), before);
    spans_.push_back({0, kStartTickPeriod, kStartTickPeriod});
    for (const Write& w : writes) {
      const Span last = spans_.back();
      if (w.tick == last.tick) {
        spans_.back().period = w.period;
        continue;
      }
      if (last.period == 0) break;
      spans_.push_back({w.tick, last.values + (w.tick - last.tick) * 4 * last.period, w.period});
    }
  }

  // Answers ascending ticks.
  class Cursor {
   public:
    explicit Cursor(const TickValues& map) : spans_(map.spans_) {}
    int64_t At(int64_t tick) {
      while (i_ + 1 < spans_.size() && spans_[i_ + 1].tick <= tick) ++i_;
      const Span& s = spans_[i_];
      if (tick > s.tick && s.period == 0) return kNever;
      return s.values + (tick - s.tick) * 4 * s.period;
    }

   private:
    const std::vector<Span>& spans_;
    size_t i_ = 0;
  };

 private:
  std::vector<Span> spans_;
};

enum class Replay { kDone, kBoundReached, kReadsAfterEnd };

// Every channel's state at `endValues`, into `end`, replayed on its own: its reads at the
// values their ticks fall due, and between them the modulation ticks due by then (a tick
// of both runs the modulation first). A channel's codes depend on its own state only, and
// its volumes on its codes and its own modulation; its pitch never reaches them.
Replay ReplayChannels(const TickContext& song, const std::vector<ChannelResult>& results, int64_t endValues,
                      int64_t& work, TickContext& end, std::vector<Voice>& voices) {
  const TickValues ticks(results);
  const size_t n = song.channels.size();
  end.channels.reserve(n);
  voices.resize(n);
  int64_t codes = 0, channelCodes = 0, spent = 0;
  ChannelStepper s(ChannelState(), song, spent);
  for (size_t i = 0; i < n; ++i) {
    // A channel reading the stream of the one before ends as that one did.
    if (i > 0 && SameStream(song.channels[i], song.channels[i - 1])) {
      if (work - codes - channelCodes < 0) return Replay::kBoundReached;
      codes += channelCodes;
      end.channels.push_back(end.channels.back());
      voices[i] = voices[i - 1];
      continue;
    }
    spent = 0;
    int64_t reads = 0, modulated = 0;
    s.Restart(song.channels[i]);
    TickValues::Cursor clock(ticks);
    while (!s.Ended()) {
      const int64_t at = clock.At(s.NextReadTick());
      if (at > endValues) return Replay::kReadsAfterEnd;
      const int64_t due = ModulationTicksBy(at);
      s.ModulateVolumes(due - modulated);
      modulated = due;
      s.Next();
      ++reads;
      if (work - codes - (-spent - reads) < 0) return Replay::kBoundReached;
    }
    s.ModulateVolumes(ModulationTicksBy(endValues) - modulated);
    channelCodes = -spent - reads;
    codes += channelCodes;
    end.channels.push_back(s.Channel());
    voices[i].volumeA = s.VoiceState().volumeA;
    voices[i].volumeB = s.VoiceState().volumeB;
  }
  work -= codes;
  for (Voice& v : voices) end.voices.push_back(&v);
  return Replay::kDone;
}

// From the end on until every voice is silent for good: the release tail. `tick(values)`
// runs the song on by `values`, the next modulation tick with them, and gives the codes
// read meanwhile. False when the work would pass the bound.
template <typename Tick>
bool MeasureTailFrom(const TickContext& ctx, int64_t endValues, int64_t& work, SongTimeline& song, Tick tick) {
  const int64_t channels = std::max<int64_t>(1, ctx.channelCount);
  constexpr int64_t kMaxTailTicks = int64_t{1} << 16;  // the slowest envelope settles within 255 x 255 ticks
  // From the end to the next modulation tick; then one modulation tick per step, so each
  // step ends just after a tick has set the voices' volumes.
  const int64_t sinceFirst = endValues - kStartTickPeriod;
  const int64_t firstAfter = kStartTickPeriod + (sinceFirst < 0 ? 0 : (sinceFirst / kModulationValues + 1) * kModulationValues);
  auto sounding = [&ctx] {
    for (const Voice* v : ctx.voices)
      if (v && (v->volumeA != 0 || v->volumeB != 0)) return true;
    return false;
  };
  // Once settled, one more step of the slowest envelope shows the level it holds.
  int64_t graceTicks = 0;
  for (const ChannelState& ch : ctx.channels)
    if (ch.envOn) graceTicks = std::max<int64_t>(graceTicks, ch.envSpeed + 1);
  auto settled = [&ctx] {
    for (const ChannelState& ch : ctx.channels) {
      if (ch.keyOn || (ch.releaseRate != 0 && (ch.noteVolumeA != 0 || ch.noteVolumeB != 0))) return false;
      const uint8_t* table = ch.envOn ? ctx.envelopes->Get(ch.envTable) : nullptr;
      if (table && table[0] > 0 && ch.envPosition + 1 < table[0]) return false;
    }
    return true;
  };
  // Values after the end from which every voice has been silent.
  int64_t silentSince = sounding() ? -1 : 0, at = firstAfter - endValues, ticks = 0, settledAt = -1;
  if (at > 0) {
    tick(at);
    if (sounding())
      silentSince = -1;
    else if (silentSince < 0)
      silentSince = at;
  }
  for (; ticks < kMaxTailTicks; ++ticks) {
    if (settledAt < 0 && settled()) settledAt = ticks;
    if (settledAt >= 0 && ticks - settledAt >= graceTicks) break;
    if ((work -= channels + tick(kModulationValues)) < 0) return false;
    at += kModulationValues;
    if (sounding())
      silentSince = -1;
    else if (silentSince < 0)
      silentSince = at;
  }
  if (silentSince < 0) {
    song.flags |= kTimelineSoundsOn;
    song.tailFrames = at / 2;
  } else {
    song.tailFrames = silentSince / 2;
  }
  return true;
}

// The release tail of a song whose channels all end by `endValues`, at tick `endTick`.
// Each channel is replayed on its own to the end; then all run on together. Should a
// channel still read after the end, the whole song's real ticks are run instead,
// unrendered. False when the work would pass the bound.
bool MeasureTail(const SongPlayer& player, const std::vector<ChannelResult>& results, int64_t endTick,
                 int64_t endValues, int64_t& work, SongTimeline& song) {
  const int64_t channels = std::max<int64_t>(1, player.Context().channelCount);
  if (endTick + endValues / kModulationValues > work / channels) return false;

  EnvelopeSlots envelopes;
  SongPlayer sim(player.Image().data(), player.Image().size(), SilentStreamOpener(), &envelopes);
  sim.Start(&AnalysisSequencerTick);
  SynthMixer* mixer = sim.Mixer();
  if (!mixer) return true;
  const TickContext& ctx = sim.Context();
  if (mixer->VoiceCount() == ctx.channelCount) {
    TickContext end;
    end.PointAtTables();
    end.envelopes = &envelopes;
    end.channelCount = ctx.channelCount;
    std::vector<Voice> voices;
    const Replay replay = ReplayChannels(ctx, results, endValues, work, end, voices);
    if (replay == Replay::kBoundReached) return false;
    if (replay == Replay::kDone)
      return MeasureTailFrom(end, endValues, work, song, [&end](int64_t) {
        ForEachChannel(end, [&end](ChannelState& ch, Voice& v) { ModulateVolumes(end, ch, v); });
        return int64_t{0};  // every channel has ended
      });
  }
  auto nothing = [](void*, int32_t) {};
  auto run = [&](int64_t values) {
    const int64_t before = ctx.codesRead;
    mixer->Clock().Advance(static_cast<int32_t>(values), nothing, nullptr);
    return ctx.codesRead - before;
  };
  // In pieces, so that the codes the ticks read count against the bound as they go.
  constexpr int64_t kPieceValues = int64_t{1} << 20;
  for (int64_t left = endValues; left > 0;) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, kPieceValues)) & ~1;
    left -= n > 0 ? n : 2;
    if ((work -= run(n > 0 ? n : 2)) < 0) return false;
  }
  return MeasureTailFrom(ctx, endValues, work, song, run);
}

void FillChannelFrames(std::vector<ChannelResult>& results, TempoMap& map, std::vector<ChannelTimeline>& out) {
  // The map answers ascending ticks: gather every tick asked about, sorted.
  std::vector<int64_t> ticks;
  for (const ChannelResult& r : results) {
    const ChannelTimeline& c = r.timeline;
    if (c.ending == SongEnding::kEnds) ticks.push_back(c.endTick);
    if (c.ending == SongEnding::kLoops) {
      ticks.push_back(c.loopStartTick);
      ticks.push_back(c.loopStartTick + c.loopTicks);
    }
  }
  // Up to two ticks for each of 65,535 channels, so n log n: a heap sort, which is far
  // smaller in the browser's module than std::sort's prebuilt instance.
  std::make_heap(ticks.begin(), ticks.end());
  std::sort_heap(ticks.begin(), ticks.end());
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  std::vector<int64_t> values(ticks.size());
  for (size_t i = 0; i < ticks.size(); ++i) values[i] = map.Values(ticks[i]);
  auto frameAt = [&](int64_t tick) {
    return Frames(values[std::lower_bound(ticks.begin(), ticks.end(), tick) - ticks.begin()]);
  };
  out.resize(results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    ChannelTimeline c = results[i].timeline;
    if (c.ending == SongEnding::kEnds) c.endFrame = frameAt(c.endTick);
    if (c.ending == SongEnding::kLoops) {
      c.loopStartFrame = frameAt(c.loopStartTick);
      const int64_t next = frameAt(c.loopStartTick + c.loopTicks);
      c.loopFrames = c.loopStartFrame < 0 || next < 0 ? 0 : next - c.loopStartFrame;
    }
    out[i] = c;
  }
}

// The first tempo change at or after `start` and before `start + period`, or `start`: from
// there on the periods in force repeat with the channels (see the header's note).
int64_t LoopStartTick(const std::vector<ChannelResult>& results, int64_t start, int64_t period) {
  int64_t first = -1;
  for (const ChannelResult& r : results) {
    const ChannelTimeline& c = r.timeline;
    for (const TempoWrite& w : r.tempo) {
      // The write and its repeats in later passes of the channel's loop.
      int64_t tick = w.tick;
      if (c.ending == SongEnding::kLoops && tick >= c.loopStartTick && tick < start)
        tick += (start - tick + c.loopTicks - 1) / c.loopTicks * c.loopTicks;
      if (tick >= start && tick < start + period && (first < 0 || tick < first)) first = tick;
    }
  }
  return first < 0 ? start : first;
}

}  // namespace

SongTimeline AnalyseSong(const SongPlayer& player) {
  SongTimeline song;
  const std::vector<ChannelState>& channels = player.Context().channels;
  int64_t work = kTimelineMaxWork;
  std::vector<ChannelResult> results = AnalyseChannels(player.Context(), work);

  int64_t start = 0, period = 0;
  CombineChannels(results, song, start, period);
  TempoMap channelMap(results, kStartTickPeriod);
  FillChannelFrames(results, channelMap, song.channels);
  if (channelMap.BoundReached()) song.flags |= kTimelineBoundReached;
  // The song's own ticks, asked in ascending order.
  TempoMap map(results, kStartTickPeriod);
  // A map stopped at its bound gives what it saw up to there.
  auto reachedBound = [&song, &map] {
    song.ending = SongEnding::kUndetermined;
    song.flags |= kTimelineBoundReached;
    song.lengthFrames = song.introFrames = Frames(map.ValuesReached());
    song.loopFrames = 0;
    return song;
  };

  if (song.ending == SongEnding::kLoops) {
    const int64_t loopStart = LoopStartTick(results, start, period);
    const int64_t from = map.Values(loopStart), to = map.Values(loopStart + period);
    if (map.BoundReached()) return reachedBound();
    if (from >= 0 && to >= 0) {
      song.introFrames = Frames(from);
      song.loopFrames = Frames(to) - Frames(from);
      song.lengthFrames = song.introFrames + song.loopFrames;
      return song;
    }
    start = loopStart + period;  // the tempo stopped before the loop came round
  }
  if (song.ending == SongEnding::kUndetermined) start = kTimelineMaxTicks;
  const int64_t atStart = channels.empty() ? 0 : map.Values(start);
  if (map.BoundReached()) return reachedBound();
  if (map.Stopped() && map.StopTick() < start) {
    // Nothing moves after a tempo of 0: the sequence ends there, its notes held.
    song.ending = SongEnding::kEnds;
    song.flags |= kTimelineTempoStopped | kTimelineSoundsOn;
    song.lengthFrames = song.introFrames = Frames(map.ValuesAtStop());
    return song;
  }
  song.lengthFrames = song.introFrames = Frames(atStart);
  if (song.ending == SongEnding::kUndetermined || channels.empty()) return song;
  if (!MeasureTail(player, results, start, 2 * song.lengthFrames, work, song)) song.flags |= kTimelineBoundReached;
  return song;
}

}  // namespace npdrx
