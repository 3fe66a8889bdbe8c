// drx play: plays a song on the sound device, showing where it is, until its end, a time
// limit or Ctrl-C; with --watch it takes up every saved version of the file as it plays.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "soundlib/compiler/diagnostic.h"
#include "tools/drx/command.h"
#include "tools/drx/device_player.h"
#include "tools/drx/file_watch.h"
#include "tools/drx/options.h"
#include "tools/drx/play_display.h"
#include "tools/drx/played_warnings.h"
#include "tools/drx/song_handle.h"
#include "tools/drx/song_input.h"
#include "tools/drx/stop_signals.h"
#include "tools/drx/terminal_text.h"

namespace drx {
namespace {

constexpr const char* kHelp =
    "usage: drx play SONG [--seconds S] [--loops N] [--fade S] [--start TIME]\n"
    "                     [--solo A,C] [--mute B] [--watch] [--device sdl|virtual]\n"
    "\n"
    "Plays SONG (DRB or DRX) on the sound device.  A song that ends stops after its\n"
    "end and release tail; a looping song plays until Ctrl-C, or for --loops passes.\n"
    "  --seconds S    stop after S seconds (a number above 0)\n"
    "  --loops N      stop a looping song after its intro and N passes of the loop\n"
    "  --fade S       fade out over S seconds after those passes, or ending at the\n"
    "                 --seconds limit (default 0: no fade; a song that ends takes\n"
    "                 none: a note says so)\n"
    "  --start TIME   start at TIME: seconds (75.5) or minutes and seconds (1:15.5)\n"
    "  --solo A,C     only these channels are heard (letters as the song's #A, #B...)\n"
    "  --mute B       these channels are silent\n"
    "  --watch        play on while the file is edited: each time it is saved the new\n"
    "                 version is compiled and goes on from the same position; while\n"
    "                 the text does not compile, its error is shown and the last good\n"
    "                 version keeps playing.  A song that ends waits at its end for\n"
    "                 the next save (which starts it again from the beginning), until\n"
    "                 Ctrl-C.\n"
    "  --device D     sdl (the default: the system's sound output) or virtual (no\n"
    "                 sound card needed; plays into nothing, in real time)\n"
    "\n"
    "On a terminal one line, cut to the terminal's width, shows the title, the\n"
    "position (running on through the passes of a loop), where play stops when it\n"
    "stops on its own, and the loop pass.  When standard output is not a terminal no\n"
    "control codes are written: a line when playing starts, one at the start of each\n"
    "loop pass, one per reload and one at the end.  Errors and compiler messages go\n"
    "to standard error, and a warning before playing when the channels together pass\n"
    "the 16-bit range, so that the mix wraps around [-Wmix-wrap].\n"
    "\n"
    "exit status: 0 played to the end or the time limit, 1 the song failed or no\n"
    "sound device, 2 usage, 130 stopped by Ctrl-C (SIGINT), 143 stopped by SIGTERM,\n"
    "129 by SIGHUP\n";

// How long the device plays on after the end of a song that ends: its buffers and some.
constexpr double kDeviceDrainSeconds = 0.25;
constexpr auto kPollPeriod = std::chrono::milliseconds(50);
constexpr int32_t kRate = 44100;

struct Options {
  std::string file;
  double seconds = 0;  // 0: no limit
  int64_t loops = 0;   // 0: for ever
  uint64_t solo = 0, mute = 0;
  bool watch = false;
  double fade = 0;     // seconds of fade before the stop of --loops or --seconds
  bool fadeGiven = false;
  int64_t start = 0;   // the frame play starts from
  std::string startText;
};

int Usage(const std::string& message) {
  std::fprintf(stderr, "drx play: %s\n", message.c_str());
  return kExitUsage;
}

// kExitOk when the arguments are good, else the usage status (after the message).
int ParseArguments(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool valued = arg == "--seconds" || arg == "--loops" || arg == "--solo" || arg == "--mute" ||
                        arg == "--device" || arg == "--fade" || arg == "--start";
    if (valued && i + 1 >= argc) return Usage("option " + arg + " needs a value");
    const char* value = valued ? argv[++i] : nullptr;
    std::string error;
    if (arg == "--seconds") {
      if (!ParseSeconds(value, &o->seconds))
        return Usage(std::string("--seconds needs a number of seconds above 0, not \"") + value + "\"");
    } else if (arg == "--loops") {
      if (!ParseCount(value, 1, 1000, &o->loops))
        return Usage(std::string("--loops wants a whole number from 1 to 1000, not \"") + value + "\"");
    } else if (arg == "--solo" || arg == "--mute") {
      if (!ParseChannels(value, arg == "--solo" ? &o->solo : &o->mute, &error)) return Usage(arg + ": " + error);
    } else if (arg == "--fade") {
      o->fadeGiven = true;
      if (!ParseSecondsOrZero(value, &o->fade))
        return Usage(std::string("--fade wants a number of seconds from 0 to 21600, not \"") + value + "\"");
    } else if (arg == "--start") {
      double at = 0;
      if (!ParseClockTime(value, &at))
        return Usage(std::string("--start wants a time such as 75, 1:15 or 1:15.5, not \"") + value + "\"");
      o->start = std::llround(at * kRate);
      o->startText = value;
    } else if (arg == "--device") {
      if (!std::strcmp(value, "virtual")) setenv("NPDRX_AUDIO", "virtual", 1);  // read when a device opens
      else if (std::strcmp(value, "sdl")) return Usage(std::string("unknown device \"") + value + "\" (sdl or virtual)");
    } else if (arg == "--watch") {
      o->watch = true;
    } else if (o->file.empty() && (arg.empty() || arg[0] != '-')) {
      o->file = arg;
    } else {
      return Usage("unexpected \"" + arg + "\" (see drx play --help)");
    }
  }
  if (o->file.empty()) return Usage("no song given (see drx play --help)");
  return kExitOk;
}

// One version of the song, opened and set up as the options say.
struct Version {
  SongHandle song;
  SongTimes times;
};

// kExitOk, kExitFailure when the library refuses the song, kExitUsage when the options name
// channels it does not have.
int OpenVersion(const SongInput& input, const Options& o, Version* v) {
  v->song = OpenSong("play", input, kRate, NPDRX_SONG_BUFFER_STREAMING);
  if (!v->song) return kExitFailure;
  v->times = TimesOf(v->song.get());
  const std::string missing = ChannelsBeyond(o.solo | o.mute, v->times.info.channel_count);
  if (!missing.empty()) {
    std::fprintf(stderr, "drx play: %s: the song has no channel %s (it has %d)\n",
                 npdrx::EscapeForTerminal(input.path).c_str(),
                 missing.c_str(), v->times.info.channel_count);
    return kExitUsage;
  }
  ChooseChannels(v->song.get(), o.solo, o.mute);
  return kExitOk;
}

int64_t FadeFrames(const Options& o) { return std::llround(o.fade * kRate); }

// Where the passes of --loops end (-1: no such end).
int64_t PassesEnd(const SongTimes& t, const Options& o) {
  return t.loops && o.loops > 0 ? t.introFrames + o.loops * t.loopFrames : -1;
}

// Where playing this version stops on its own (-1: never): a fade after the passes
// plays out before the stop.
int64_t StopFrame(const SongTimes& t, const Options& o) {
  if (t.ends) return t.end;
  const int64_t passes = PassesEnd(t, o);
  return passes >= 0 ? passes + FadeFrames(o) : -1;
}

// The total shown after the position: where this play stops; none for a loop played
// until Ctrl-C (the position runs on through its passes).
int64_t TotalShown(const SongTimes& t, const Options& o) {
  const int64_t stop = StopFrame(t, o);
  if (o.seconds > 0) {
    const int64_t limit = o.start + std::llround(o.seconds * kRate);
    return stop >= 0 ? std::min(stop, limit) : limit;
  }
  return stop;
}

// The fade --fade asks for: after the passes of --loops, or ending at the --seconds limit.
void ApplyFade(npdrx_song* song, const SongTimes& t, const Options& o) {
  const int64_t fade = FadeFrames(o);
  if (fade <= 0 || t.ends) return;
  const int64_t passes = PassesEnd(t, o);
  if (passes >= 0) {
    npdrx_song_set_fade(song, passes, fade);
  } else if (o.seconds > 0) {
    const int64_t limit = o.start + std::llround(o.seconds * kRate);
    npdrx_song_set_fade(song, std::max<int64_t>(o.start, limit - fade), std::min(fade, limit - o.start));
  }
}

// A word when --fade has nothing to act on; false (after a usage message) when --start
// lies past the end of a song that ends.
bool CheckTimes(const SongInput& input, const SongTimes& t, const Options& o) {
  const std::string name = npdrx::EscapeForTerminal(input.path);
  if (t.ends && o.start >= t.end) {
    std::fprintf(stderr, "drx play: %s: --start %s is past the song's end (%s)\n", name.c_str(), o.startText.c_str(),
                 Clock(t.end, kRate).c_str());
    return false;
  }
  if (o.fadeGiven && t.ends)
    std::fprintf(stderr, "drx play: %s: note: the song ends (at %s), so --fade does not apply\n", name.c_str(),
                 Clock(t.info.length_frames, kRate).c_str());
  else if (o.fadeGiven && PassesEnd(t, o) < 0 && o.seconds <= 0)
    std::fprintf(stderr, "drx play: %s: note: --fade needs --loops N or --seconds S to know where to end\n",
                 name.c_str());
  return true;
}

// The mix wrapping around, said before it is heard.
void WarnAboutWrap(const SongInput& input, const Options& o) {
  const std::string wraps = WrapSentence(input, kRate, NPDRX_SONG_BUFFER_STREAMING, o.solo, o.mute);
  if (!wraps.empty())
    std::fprintf(stderr, "drx play: %s: warning: %s [-Wmix-wrap]\n", npdrx::EscapeForTerminal(input.path).c_str(),
                 wraps.c_str());
}

class Session {
 public:
  Session(const Options& o, PlayDisplay& display) : o_(o), display_(display), watch_(o.file) {}

  int Run(SongInput input, Version first);

 private:
  // The position shown: at most the last frame before the stop, which would be the start
  // of the next loop pass; without a stop it runs on through the passes.
  int64_t Shown(int64_t position) const {
    const int64_t stop = StopFrame(times_, o_);
    return stop >= 0 ? std::min(position, std::max<int64_t>(stop - 1, 0)) : position;
  }
  int64_t Position() const {
    const double since = std::chrono::duration<double>(Clock::now() - originTime_).count();
    return originFrame_ + static_cast<int64_t>(since * kRate);
  }
  void Reload();

  using Clock = std::chrono::steady_clock;
  const Options& o_;
  PlayDisplay& display_;
  FileWatch watch_;
  DevicePlayer player_;
  SongInput input_;
  SongTimes times_;
  Clock::time_point originTime_;  // when the current version started playing ...
  int64_t originFrame_ = 0;       // ... from this frame
  bool endNoted_ = false;         // --watch: the wait at the end was announced
};

int Session::Run(SongInput input, Version first) {
  input_ = std::move(input);
  times_ = first.times;
  const std::string title = first.times.info.title;
  if (o_.start > 0) npdrx_song_seek(first.song.get(), o_.start);
  if (!player_.Start(std::move(first.song))) {
    std::fprintf(stderr,
                 "drx play: no sound device can be opened; --device virtual plays without one (into nothing, in "
                 "real time)\n");
    return kExitFailure;
  }
  // Again after the device is up: a sound library may have put in handlers of its own.
  CatchStopSignals();
  const Clock::time_point start = Clock::now();
  originTime_ = start;
  originFrame_ = o_.start;
  display_.Begin(title, times_, TotalShown(times_, o_), o_.loops, o_.start);
  std::string how = "ended";
  for (;;) {
    if (WaitForStopSignal(kPollPeriod)) {
      how = std::string("stopped by ") + StopSignalName(StopSignal());
      break;
    }
    const int64_t position = Position();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (o_.seconds > 0 && elapsed >= o_.seconds) {
      how = "time limit reached";
      break;
    }
    const int64_t stop = StopFrame(times_, o_);
    // A song that ends gets its last buffers played out; a loop is cut where the pass ends.
    const int64_t drain = times_.ends ? static_cast<int64_t>(kDeviceDrainSeconds * kRate) : 0;
    const bool done = stop >= 0 && position >= stop + drain;
    if (done && !o_.watch) break;
    display_.Show(Shown(position));
    if (done && !endNoted_) {
      display_.Note("at the end; waiting for " + npdrx::EscapeForTerminal(input_.path) + " to be saved again (Ctrl-C quits)");
      endNoted_ = true;
    }
    if (o_.watch && watch_.Changed()) Reload();
  }
  const int64_t position = Shown(Position());
  display_.Show(position);
  display_.End(position, how.c_str());
  player_.Stop();
  ReleaseStopSignals();
  return StopSignal() ? StopSignalExitStatus(StopSignal()) : kExitOk;
}

// The file was saved: compile it, and play the new version from where the old one is; a
// version that fails leaves the old one playing.
void Session::Reload() {
  SongInput next;
  next.path = input_.path;
  std::string reason;
  display_.Interrupt();
  std::fflush(stdout);
  Version v;
  const bool read = ReadSongBytes(next.path, &next.bytes, &reason);
  if (!read) std::fprintf(stderr, "drx play: %s: %s\n", npdrx::EscapeForTerminal(next.path).c_str(), reason.c_str());
  if (!read || !PrepareSong("play", &next) || OpenVersion(next, o_, &v) != kExitOk) {
    std::fflush(stderr);
    display_.Note("still playing the last version that compiled; fix the file and save it again");
    return;
  }
  ApplyFade(v.song.get(), v.times, o_);
  WarnAboutWrap(next, o_);
  // A device that plays says where the song is; a virtual one plays nothing on its own,
  // and the clock says it.
  int64_t position = player_.Live() ? player_.Reached() : Position();
  const int64_t stop = StopFrame(v.times, o_);
  // Past the end of a song that ends: the new version starts from its beginning.
  const bool fromTheStart = stop >= 0 && position >= stop;
  // Sought to where the old version is now: the swap then steps it on to exactly the frame
  // the old one stopped at, so nothing is heard twice or skipped.
  npdrx_song_seek(v.song.get(), fromTheStart ? 0 : position);
  input_ = std::move(next);
  times_ = v.times;
  const std::string title = v.times.info.title;
  SongHandle old = player_.Swap(std::move(v.song), fromTheStart ? nullptr : &position);
  if (fromTheStart) position = 0;
  originTime_ = Clock::now();
  originFrame_ = position;
  endNoted_ = false;
  display_.Begin(title, times_, TotalShown(times_, o_), o_.loops, position, false);
  display_.Note("reloaded " + npdrx::EscapeForTerminal(input_.path) + " (\"" + TitleForTerminal(title) + "\")" +
                (fromTheStart ? ", playing from the start" : ", playing on from " + drx::Clock(position, kRate)));
}

int Play(int argc, char** argv) {
  Options o;
  if (const int status = ParseArguments(argc, argv, &o)) return status;
  SongInput input;
  if (!LoadSong("play", o.file, &input)) return kExitFailure;
  Version first;
  if (const int status = OpenVersion(input, o, &first)) return status;
  if (!CheckTimes(input, first.times, o)) return kExitUsage;
  ApplyFade(first.song.get(), first.times, o);
  WarnAboutWrap(input, o);
  // SDL turns SIGINT and SIGTERM into events nobody here reads; these handlers stop play.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  CatchStopSignals();
  PlayDisplay display(stdout, isatty(STDOUT_FILENO));
  Session session(o, display);
  return session.Run(std::move(input), std::move(first));
}

}  // namespace

DRX_REGISTER_COMMAND(play, "play", "SONG [--loops N] [--fade S] [--start T] [--watch] ...  play aloud",
                     kHelp, &Play);

}  // namespace drx
