#include "soundlib/midi/song_export.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "soundlib/engine/channel_stepper.h"
#include "soundlib/engine/song_player.h"
#include "soundlib/engine/song_timeline.h"
#include "soundlib/midi/gm_voices.h"

namespace npdrx::midi {
namespace {

// Reads and codes a song may take in all: far above any song, a bound on a hostile one.
constexpr int64_t kMaxWork = int64_t{1} << 25;
constexpr uint8_t kLoopController = 111;
constexpr uint32_t kMaxMicrosPerQuarter = 0xFFFFFF;

struct Note {
  int64_t start, end;
  uint8_t pitch, velocity;
  int program;
};

struct ChannelNotes {
  std::vector<Note> notes;
  int firstProgram = -1;
  int64_t end = 0;        // of the last read written, or where the channel ended
  int64_t loopRead = -1;  // the first read at or after the song's loop start
};

struct TempoWrite {
  int64_t tick;
  int channel;
  int32_t period;
};

// The note code whose length operand ends where the channel now reads. The compiler
// writes lengths below 255 in one byte; the three-byte form is taken when that one fails.
int NoteCode(const ChannelState& ch) {
  const uint8_t* s = ch.streamStart;
  const int32_t p = ch.position, length = ch.wait;
  if (length < 255 && p >= 2 && s[p - 1] == length && s[p - 2] <= 0x7F) return s[p - 2];
  if (p >= 4 && s[p - 3] == 0xFF && (s[p - 2] << 8 | s[p - 1]) == length && s[p - 4] <= 0x7F) return s[p - 4];
  return -1;
}

// The period a tick lasts, in 1/22050 s, as microseconds per quarter note of 48 ticks.
uint32_t MicrosPerQuarter(int32_t period) {
  const double us = std::round(period * 48.0 * 1e6 / 22050.0);
  return static_cast<uint32_t>(std::min<double>(us, kMaxMicrosPerQuarter));
}

int64_t BoundedLcm(int64_t a, int64_t b, int64_t limit) {
  const int64_t m = a / std::gcd(a, b);
  return m > limit / b ? -1 : m * b;
}

uint8_t MidiChannel(int index) {
  const int c = index % 15;  // the percussion channel is left out: its notes are drums
  return static_cast<uint8_t>(c >= kPercussionChannel ? c + 1 : c);
}

std::string ChannelLetter(int index) {
  return index < 26 ? std::string(1, static_cast<char>('A' + index)) : "[" + std::to_string(index) + "]";
}

}  // namespace

bool ExportSong(const std::vector<uint8_t>& image, int loops, File* out, ExportReport* report, std::string* error) {
  *out = File{};
  *report = ExportReport{};
  EnvelopeSlots envelopes;
  SongPlayer player(image.data(), image.size(), SilentStreamOpener(), &envelopes);
  if (player.Status() < 0) {
    *error = "the player refuses this DRB image (status " + std::to_string(player.Status()) + ")";
    return false;
  }
  const SongTimeline timeline = AnalyseSong(player);
  const std::vector<ChannelState>& channels = player.Context().channels;

  // The span written: to the end of a song that ends; the intro and `loops` passes of one
  // that loops (every channel in its loop, a pass as long as all their passes together).
  int64_t start = 0, period = 0, longest = 0;
  bool undetermined = false, unaligned = false;
  for (const ChannelTimeline& c : timeline.channels) {
    if (c.ending == SongEnding::kEnds) start = std::max(start, c.endTick);
    if (c.ending == SongEnding::kUndetermined) undetermined = true;
    if (c.ending != SongEnding::kLoops) continue;
    start = std::max(start, c.loopStartTick);
    longest = std::max(longest, c.loopTicks);
    const int64_t p = period == 0 ? c.loopTicks : BoundedLcm(period, c.loopTicks, kTimelineMaxTicks);
    if (p < 0) unaligned = true;
    period = p < 0 ? period : p;
  }
  if (unaligned) {
    period = longest;
    report->remarks.push_back("the channels' loops line up only after more than " +
                              std::to_string(kTimelineMaxTicks) + " ticks: one pass is the longest channel loop");
  }
  const bool songLoops = !undetermined && period > 0;
  int64_t window = songLoops ? start + period * loops : start;
  if (undetermined) {
    window = kTimelineMaxTicks;
    report->remarks.push_back("the song's end or loop was not found: its first " + std::to_string(window) +
                              " ticks are written");
  }

  std::vector<ChannelNotes> notes(channels.size());
  std::vector<TempoWrite> tempo;
  int64_t work = kMaxWork;
  for (size_t i = 0; i < channels.size(); ++i) {
    ChannelStepper s(channels[i], player.Context(), work);
    ChannelNotes& cn = notes[i];
    while (true) {
      const int32_t written = s.Next();
      const int64_t tick = s.Tick();
      if (tick >= window || s.Ended() || work <= 0) {
        cn.end = tick;
        if (songLoops && cn.loopRead < 0) cn.loopRead = tick;
        break;
      }
      if (songLoops && cn.loopRead < 0 && tick >= start) cn.loopRead = tick;
      if (written != ChannelStepper::kNoTempoWrite) tempo.push_back({tick, static_cast<int>(i), written});
      const ChannelState& ch = s.Channel();
      if (!ch.keyOn) continue;
      const int code = NoteCode(ch);
      if (code < 0) continue;
      const Voice& v = s.VoiceState();
      const int32_t level = std::clamp(std::max(v.volumeA, v.volumeB), 0, 255);
      if (level == 0) {
        ++report->silentNotes;
        continue;
      }
      const int program = ProgramForVoice(v.type);
      if (cn.firstProgram < 0) cn.firstProgram = program;
      cn.notes.push_back({tick, tick + ch.wait, static_cast<uint8_t>(code),
                          static_cast<uint8_t>(std::max(1, (level * 127 + 127) / 255)), program});
    }
  }
  if (work <= 0) report->remarks.push_back("the song reads more codes than any song: the rest is left out");

  // One tempo for the whole song: of writes on one tick, the last channel's holds, as the
  // sequencer steps the channels in order.
  std::stable_sort(tempo.begin(), tempo.end(), [](const TempoWrite& a, const TempoWrite& b) { return a.tick < b.tick; });
  File& f = *out;
  f.format = 1;
  f.division = kExportDivision;
  auto text = [&f](std::string s) {
    f.texts.push_back(std::move(s));
    return static_cast<uint32_t>(f.texts.size() - 1);
  };
  auto tempoText = [](uint32_t us) {
    return std::string{static_cast<char>(us >> 16), static_cast<char>(us >> 8), static_cast<char>(us)};
  };
  Track conductor;
  conductor.events.push_back({0, kMetaEvent, kMetaTrackName, 0, text(player.Title())});
  int32_t current = -1;
  int64_t stopTick = -1;
  std::vector<TempoWrite> map = {{0, -1, kStartTickPeriod}};
  for (const TempoWrite& w : tempo) {
    if (!map.empty() && map.back().tick == w.tick) map.pop_back();
    map.push_back(w);
  }
  for (const TempoWrite& w : map) {
    if (w.period == current) continue;
    current = w.period;
    if (w.period == 0) {  // a tempo of 0 stops the sequence: nothing after it is heard
      stopTick = w.tick;
      report->remarks.push_back("a tempo of 0 stops the song at tick " + std::to_string(w.tick) + ": it ends there");
      break;
    }
    if (MicrosPerQuarter(w.period) == kMaxMicrosPerQuarter)
      report->remarks.push_back("a tempo slower than MIDI can say (period " + std::to_string(w.period) +
                                ") is written as the slowest MIDI tempo");
    conductor.events.push_back({w.tick, kMetaEvent, kMetaTempo, 0, text(tempoText(MicrosPerQuarter(w.period)))});
  }
  if (songLoops && stopTick < 0) {
    conductor.events.push_back({start, kMetaEvent, kMetaMarker, 0, text("loopStart")});
    report->loops = true;
    report->loopTick = start;
    report->loopTicks = period;
  }
  const int64_t end = stopTick >= 0 ? stopTick : INT64_MAX;
  auto byTick = [](const Event& a, const Event& b) { return a.tick < b.tick; };
  std::stable_sort(conductor.events.begin(), conductor.events.end(), byTick);
  f.tracks.push_back(std::move(conductor));

  for (size_t i = 0; i < notes.size(); ++i) {
    ChannelNotes& cn = notes[i];
    const uint8_t ch = MidiChannel(static_cast<int>(i));
    Track t;
    t.events.push_back({0, kMetaEvent, kMetaTrackName, 0, text(ChannelLetter(static_cast<int>(i)))});
    int program = cn.firstProgram >= 0 ? cn.firstProgram : ProgramForVoice(0);
    t.events.push_back({0, static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(program), 0, 0});
    if (report->loops && cn.loopRead >= 0) t.events.push_back({cn.loopRead, static_cast<uint8_t>(0xB0 | ch), kLoopController, 0, 0});
    // Note-offs go before the note-ons of their tick.
    std::vector<Event> offs;
    size_t nextOff = 0;
    auto flushOffs = [&](int64_t upTo) {
      for (; nextOff < offs.size() && offs[nextOff].tick <= upTo; ++nextOff) t.events.push_back(offs[nextOff]);
    };
    for (const Note& n : cn.notes) {
      if (n.start >= end) break;
      flushOffs(n.start);
      if (n.program != program) {
        program = n.program;
        t.events.push_back({n.start, static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(program), 0, 0});
      }
      t.events.push_back({n.start, static_cast<uint8_t>(0x90 | ch), n.pitch, n.velocity, 0});
      offs.push_back({std::min(n.end, end), static_cast<uint8_t>(0x80 | ch), n.pitch, 0, 0});
      ++report->notes;
    }
    flushOffs(INT64_MAX);
    // Events were pushed in order except the loop controller: put it in its place.
    std::stable_sort(t.events.begin(), t.events.end(), byTick);
    t.endTick = std::min(cn.end, end);
    report->endTick = std::max(report->endTick, t.endTick);
    f.tracks.push_back(std::move(t));
  }
  report->channels = static_cast<int>(channels.size());
  return true;
}

}  // namespace npdrx::midi
