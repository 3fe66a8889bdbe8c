// drx render: plays a song offline through the song API, which renders exactly what the
// sound device would play, and writes it as 16-bit stereo PCM WAV files: the whole mix,
// or one file per channel.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "soundlib/engine/offline_render.h"
#include "soundlib/compiler/diagnostic.h"
#include "tools/drx/command.h"
#include "tools/drx/mix_meter.h"
#include "tools/drx/options.h"
#include "tools/drx/output_file.h"
#include "tools/drx/played_warnings.h"
#include "tools/drx/song_handle.h"
#include "tools/drx/song_input.h"
#include "tools/drx/stop_signals.h"

namespace drx {
namespace {

// Turns a command line into one or more finished WAV files. Run() loads and opens the song, checks
// the channels asked for and has SpanOf() settle the frame count before anything is written,
// because the WAV header in front of the samples carries the size. RenderToFile() then pulls the
// samples from the song chunk by chunk, and commits the file once all the writes have succeeded.
// With --split that step is repeated on a freshly opened song for each stem, while one MixMeter
// follows the first of these passes. Errors are printed by Fail(), and the exit status tells usage
// errors, failures and stop signals apart.
constexpr const char* kHelp =
    "usage: drx render SONG.drb|SONG.drx [OUT.wav | -o OUT.wav] [options]\n"
    "\n"
    "Renders SONG offline (no sound card needed) and writes a 16-bit stereo PCM WAV\n"
    "file.  How much is rendered:\n"
    "  a song that ends     to its end and the release tail of its last notes\n"
    "  a song that loops    the intro and 2 passes of the loop (--loops N), then the\n"
    "                       fade\n"
    "  --seconds S          exactly S seconds instead (fractions allowed, at least\n"
    "                       one frame, at most 21600); a --fade then ends at S\n"
    "                       seconds\n"
    "  --max-seconds S      the longest the song's own length may be (default 3600:\n"
    "                       a song longer than an hour is refused, so that a tiny\n"
    "                       song cannot fill a disk by accident; at most 21600)\n"
    "Options:\n"
    "  OUT.wav, -o OUT.wav  output file (default: SONG with the extension .wav); -\n"
    "                       is standard output (the default when SONG is -, standard\n"
    "                       input)\n"
    "  --loops N            passes of the loop for a looping song (1 to 1000,\n"
    "                       default 2)\n"
    "  --fade S             fade a looping song out over S seconds after its last\n"
    "                       pass, or over the last S seconds of --seconds (default 0:\n"
    "                       it stops at the end of the pass); a song that ends takes\n"
    "                       neither --fade nor --loops, and a note says so\n"
    "  --solo A,C           only these channels are heard (letters as the song's #A,\n"
    "                       #B...)\n"
    "  --mute B             these channels are silent\n"
    "  --split              one file per channel instead of the mix: OUT-A.wav,\n"
    "                       OUT-B.wav, ... (with --solo/--mute only the channels\n"
    "                       heard); the files add up, sample by sample, to the mix\n"
    "  --rate R             sample rate: 44100 (default) or 22050, as a device that\n"
    "                       falls back\n"
    "  --buffer B           bytes per fill call: 8192 (queued-buffer device, default)\n"
    "                       or 6144 (streaming device); songs that route one voice\n"
    "                       into another sound slightly different between the two\n"
    "\n"
    "When the channels together pass the 16-bit range, the mix wraps around (a\n"
    "crackle): a warning after the render says where first and how often in its\n"
    "first 10 minutes [-Wmix-wrap].  The measure plays the song once more, watching\n"
    "each channel; -Wno-mix-wrap (or -w) leaves it out, for a render that only writes\n"
    "the mix.\n"
    "\n"
    "The file is written beside OUT and renamed to it when complete: Ctrl-C, SIGTERM,\n"
    "SIGHUP or a failed write stop rendering and leave OUT as it was.\n"
    "\n"
    "exit status: 0 written, 1 the song or a file failed, 2 usage, 130 stopped by\n"
    "Ctrl-C, 143 stopped by SIGTERM, 129 by SIGHUP, 141 by a reader that went away\n"
    "(SIGPIPE)\n";

constexpr int64_t kDefaultLoops = 2;
// The longest render of a song's own length unless --max-seconds allows more.
constexpr double kDefaultMaxSeconds = 3600;
// A song whose end or loop the analysis could not find within its bound.
constexpr double kUndeterminedSeconds = 60;

struct Options {
  std::string in, out;
  double seconds = 0;  // 0: the song's own length
  // Kept because the check for less than one frame runs after all the arguments are read, when its
  // message still has to quote what was typed.
  std::string secondsText;  // as given
  double maxSeconds = kDefaultMaxSeconds;
  int64_t loops = kDefaultLoops;
  double fade = 0;
  // One bit per channel, bit 0 for channel A; a solo of 0 means that no --solo was given, not that
  // nothing is heard.
  uint64_t solo = 0, mute = 0;
  bool split = false;
  bool measureMix = true;  // -Wno-mix-wrap or -w: no meter, the render alone
  // The values alone cannot tell: --loops 2 equals the default and --fade 0 is allowed, yet both
  // must bring up the note when they do not apply.
  bool loopsGiven = false, fadeGiven = false;
  int32_t rate = 44100;
  // Bytes per fill call. It goes into each OpenSong() and into the meter alike, so that what is
  // measured is what is rendered.
  int32_t buffer = 8192;
};

// Returns false so that a bool function can report and give up in one statement; functions with an
// int status write "return Fail(...), status", where the comma operator drops the false.
bool Fail(const std::string& message) {
  std::fprintf(stderr, "drx render: %s\n", message.c_str());
  return false;
}

// Also reads --buffer, as both options take one of a few fixed numbers. The range given to
// ParseCount() keeps the value within int32_t, and *out keeps its old value when the text is
// refused.
bool ParseRate(const char* text, std::initializer_list<int32_t> allowed, int32_t* out) {
  int64_t v = 0;
  if (!ParseCount(text, 0, INT32_MAX, &v)) return false;
  for (int32_t a : allowed)
    if (v == a) {
      *out = a;
      return true;
    }
  return false;
}

// Expects an option listed in kValued, with its value. The last branch takes whatever the others
// did not match to be --buffer, so a new valued option needs a branch of its own here as well as
// its name in that list.
bool ParseOption(const std::string& arg, const char* value, Options* o) {
  std::string error;
  if (arg == "-o") {
    o->out = value;
  } else if (arg == "--seconds") {
    o->secondsText = value;
    if (!ParseSeconds(value, &o->seconds))
      return Fail(std::string("--seconds wants a number above 0 and at most 21600, not \"") + value + "\"");
  } else if (arg == "--max-seconds") {
    if (!ParseSeconds(value, &o->maxSeconds))
      return Fail(std::string("--max-seconds wants a number above 0 and at most 21600, not \"") + value + "\"");
  } else if (arg == "--loops") {
    o->loopsGiven = true;
    if (!ParseCount(value, 1, 1000, &o->loops))
      return Fail(std::string("--loops wants a whole number from 1 to 1000, not \"") + value + "\"");
  } else if (arg == "--fade") {
    o->fadeGiven = true;
    if (!ParseSecondsOrZero(value, &o->fade))
      return Fail(std::string("--fade wants a number of seconds from 0 to 21600, not \"") + value + "\"");
  } else if (arg == "--solo" || arg == "--mute") {
    if (!ParseChannels(value, arg == "--solo" ? &o->solo : &o->mute, &error)) return Fail(arg + ": " + error);
  } else if (arg == "--rate") {
    if (!ParseRate(value, {44100, 22050}, &o->rate))
      return Fail(std::string("--rate wants 44100 or 22050, not \"") + value + "\"");
  } else if (!ParseRate(value, {8192, 6144}, &o->buffer)) {
    return Fail(std::string("--buffer wants 8192 or 6144, not \"") + value + "\"");
  }
  return true;
}

bool ParseArguments(int argc, char** argv, Options* o) {
  static const char* const kValued[] = {"-o", "--seconds", "--max-seconds", "--loops", "--fade", "--solo", "--mute", "--rate", "--buffer"};
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (std::find(std::begin(kValued), std::end(kValued), arg) != std::end(kValued)) {
      if (i + 1 >= argc) return Fail("option " + arg + " needs a value");
      // The index moves on past the value here, so a value that starts with a dash, as in "-o -",
      // is not taken for an option.
      if (!ParseOption(arg, argv[++i], o)) return false;
    } else if (arg == "--split") {
      o->split = true;
    } else if (arg == "-Wno-mix-wrap" || arg == "-w") {
      o->measureMix = false;
    } else if (arg == "-Wmix-wrap") {
      // Undoes an earlier -Wno-mix-wrap or -w: the last of these on the command line wins.
      o->measureMix = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is one character long and so passes on to the file names, where it stands for
      // standard input or output.
      return Fail("unknown option " + arg + " (see drx render --help)");
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) return Fail("no song given (see drx render --help)");
  if (positional.size() > 2 || (positional.size() == 2 && !o->out.empty()))
    return Fail("too many file names (see drx render --help)");
  // Checked after the loop because --rate may come after --seconds. At 44100, --seconds 0.00001 is
  // 0.441 frames, which rounds to 0 and is refused.
  if (o->seconds > 0 && std::llround(o->seconds * o->rate) < 1)
    return Fail("--seconds " + o->secondsText + " is shorter than one frame (1/" + std::to_string(o->rate) +
                " s): the file would hold no sound");
  o->in = positional[0];
  if (positional.size() == 2) o->out = positional[1];
  // A song read from standard input goes to standard output unless told otherwise.
  if (o->out.empty() && o->in == "-") o->out = "-";
  // Has to follow the line above, which can itself choose standard output: a song read from "-"
  // with --split and no output name is refused here too.
  if (o->split && o->out == "-") return Fail("--split writes one file per channel, not standard output");
  if (o->out.empty()) {
    // A dot counts as the start of an extension only when it comes after the last slash. For
    // "songs.v2/tune" the dot is at 5 and the slash at 8, so the name becomes "songs.v2/tune.wav"
    // and the directory is left alone.
    const size_t dot = o->in.find_last_of('.'), slash = o->in.find_last_of('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    o->out = (hasExtension ? o->in.substr(0, dot) : o->in) + ".wav";
  }
  return true;
}

// Frames to render and, for a faded loop, where the fade starts (else -1).
struct Span {
  // A frame is one sample for each of the two sides, at the chosen rate: 4 bytes in the file.
  int64_t frames = 0;
  // Callers test for >= 0, since 0 is a real start: a fade as long as the whole file begins at its
  // first frame.
  int64_t fadeStart = -1;
  int64_t fadeFrames = 0;
};

// False, after saying so, when the song's own length is more than --max-seconds.
bool SpanOf(npdrx_song* song, const Options& o, Span* out) {
  Span span;
  const std::string name = npdrx::EscapeForTerminal(o.in == "-" ? "standard input" : o.in);
  // A given length needs no analysis of the song's own: nothing beyond it is looked at.
  if (o.seconds > 0) {
    span.frames = std::llround(o.seconds * o.rate);
    // A fade longer than the file is cut to the file's length. With --seconds 10 --fade 3 at 44100
    // the file has 441000 frames, the fade 132300, and it starts at frame 308700.
    span.fadeFrames = std::min<int64_t>(std::llround(o.fade * o.rate), span.frames);
    if (span.fadeFrames > 0) span.fadeStart = span.frames - span.fadeFrames;
    if (o.loopsGiven)
      std::fprintf(stderr, "drx render: %s: note: --loops does not apply with --seconds: the file is %s long\n",
                   name.c_str(), Seconds(span.frames, o.rate).c_str());
    *out = span;
    return true;
  }
  const SongTimes t = TimesOf(song);
  // Both sides of the comparison are in frames at the output rate. The limit of 21600 seconds is
  // 952560000 frames at 44100, or 3810240000 bytes of samples, which still fits the 32-bit size
  // given to WavHeader().
  const int64_t most = std::llround(o.maxSeconds * o.rate);
  auto tooLong = [&](int64_t frames, const char* what) {
    return Fail(o.in + ": " + what + " last " + Clock(frames, o.rate) + ", more than the " +
                Clock(most, o.rate) + " a render of the song's own length may be; give --seconds S to render " +
                "S seconds, or --max-seconds S to allow a longer file");
  };
  // Nothing is put in the fade fields here, so a --fade given for a song that ends leaves
  // fadeStart at -1 and no fade is set later.
  if (t.ends) {
    if (t.end > most) return tooLong(t.end, "the song and its release tail");
    span.frames = t.end;
    if (o.loopsGiven || o.fadeGiven)
      std::fprintf(stderr,
                   "drx render: %s: note: the song ends (at %s), so %s: it is rendered to its end; give --seconds S "
                   "for a fixed length\n",
                   name.c_str(), Clock(t.info.length_frames, o.rate).c_str(),
                   o.loopsGiven && o.fadeGiven ? "--loops and --fade do not apply"
                   : o.loopsGiven             ? "--loops does not apply"
                                              : "--fade does not apply");
    if (t.info.flags & NPDRX_SONG_FLAG_SOUNDS_ON)
      std::fprintf(stderr,
                   "drx render: %s: note: a note keeps sounding after the end (an envelope holds it and no "
                   "release fades it); the file stops %s after the end (choose with --seconds)\n",
                   name.c_str(), Seconds(t.info.tail_frames, o.rate).c_str());
  } else if (t.loops) {
    // The fade is added after the last full pass, not taken out of it. At 44100, an intro of 1 s,
    // a loop of 10 s, 2 passes and a fade of 5 s give 44100 + 882000 = 926100 as the start of the
    // fade and 1146600 frames in all; the length limit is held against that total.
    const int64_t looped = t.introFrames + o.loops * t.loopFrames;
    span.fadeFrames = std::llround(o.fade * o.rate);
    if (span.fadeFrames > 0) span.fadeStart = looped;
    if (looped + span.fadeFrames > most)
      return tooLong(looped + span.fadeFrames, o.loops == 1 ? "the intro and a pass of the loop"
                                                            : "the intro and the passes of the loop");
    span.frames = looped + span.fadeFrames;
  } else {
    std::fprintf(stderr,
                 "drx render: %s: found neither an end nor a loop within %s of song; rendering %g s "
                 "(choose with --seconds)%s\n",
                 name.c_str(), Seconds(t.info.length_frames, o.rate).c_str(), kUndeterminedSeconds,
                 o.loopsGiven || o.fadeGiven ? "; --loops and --fade do not apply" : "");
    // Neither fade nor loops are taken into account, which is what the note has just said; at
    // 44100 this makes 2646000 frames.
    span.frames = std::llround(kUndeterminedSeconds * o.rate);
  }
  *out = span;
  return true;
}

// Renders one second at a time straight into the file, so that long renders need no
// memory for the whole song; progress goes to a terminal after the first second.  The
// output file puts the WAV in place only once it is complete.  Returns the exit status:
// 0, 1, or 128 + the signal that stopped it.
int RenderToFile(npdrx_song* song, int64_t frames, int32_t rate, const std::string& in, const std::string& path,
                 MixMeter* meter) {
  OutputFile file;
  // Standard output is written as it is; a terminal would only show the bytes as garbage.
  if (path == "-" && isatty(STDOUT_FILENO))
    return Fail("standard output is a terminal: give an output file, or send it on with '| ...' or '> FILE'"),
           kExitUsage;
  // Opening can fail because of a stop signal as well as an ordinary error, so Stopped() is asked
  // first: it decides both the message and the exit status.
  if (path == "-" ? !file.OpenStandardOutput() : !file.Open(path, {in})) {
    if (file.Stopped())
      return Fail(npdrx::EscapeForTerminal(path) + ": stopped"), StopSignalExitStatus(file.Stopped());
    return Fail(npdrx::EscapeForTerminal(file.Error())), kExitFailure;
  }
  // The size is promised before the first sample is rendered, so the loop below has to deliver
  // exactly this many frames. The same buffer is used again for swapped samples on a big-endian
  // machine.
  std::vector<uint8_t> bytes = npdrx::WavHeader(static_cast<uint32_t>(frames * 4), rate);
  std::vector<int16_t> samples;
  const auto start = std::chrono::steady_clock::now();
  const bool terminal = isatty(STDERR_FILENO);
  // From here on ok carries the result of the last write; a failed header already keeps the loop
  // from running.
  bool ok = file.Write(bytes.data(), bytes.size()), shown = false;
  for (int64_t done = 0; ok && done < frames;) {
    // The last chunk is whatever is left: 110250 frames at 44100 go out as 44100, 44100 and 22050.
    const int64_t chunk = std::min<int64_t>(rate, frames - done);
    samples.resize(static_cast<size_t>(chunk * 2));
    npdrx_song_render(song, samples.data(), chunk);
    // Moves the meter on by the same frames as the song, so that it covers the same stretch of
    // time. It is null for the stems after the first one written.
    if (meter != nullptr) meter->Advance(chunk);
    // On a little-endian machine the samples' own bytes are the file's: no copy.
    const void* data = samples.data();
    if constexpr (std::endian::native != std::endian::little) {
      bytes.clear();
      npdrx::AppendLittleEndian(samples, bytes);
      data = bytes.data();
    }
    ok = file.Write(data, samples.size() * 2);
    done += chunk;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The carriage return writes each percentage over the one before; shown remembers that the
    // line still needs its newline when the loop is done.
    if (terminal && elapsed > 1.0) {
      std::fprintf(stderr, "\rrendering %s: %3d%%", npdrx::EscapeForTerminal(file.Path()).c_str(),
                   static_cast<int>(100 * done / frames));
      shown = true;
    }
  }
  if (shown) std::fprintf(stderr, "\n");
  // Commit() is reached only when every write succeeded, and a Commit() that fails takes the same
  // way out as a failed write.
  if (ok && file.Commit()) return kExitOk;
  // Asked before Discard() ends the work on the file; it chooses the wording of the message and
  // nothing else.
  const bool removed = file.Replaces();
  file.Discard();
  if (file.Stopped())
    return Fail(npdrx::EscapeForTerminal(path) +
                (removed ? ": stopped; the unfinished file is removed" : ": stopped")),
           StopSignalExitStatus(file.Stopped());
  return Fail(npdrx::EscapeForTerminal(file.Error())), kExitFailure;
}

// The channels the mix holds: all of them, or as --solo and --mute choose.
uint64_t HeardChannels(int32_t count, uint64_t solo, uint64_t mute) {
  // Shifting a 64-bit value by 64 is undefined in C++, so 64 channels or more get the full mask
  // directly. A count of 3 gives binary 111; with solo A and C (101) and mute C (100), only A
  // (001) is left, as mute wins over solo.
  const uint64_t all = count >= 64 ? ~uint64_t{0} : count <= 0 ? 0 : (uint64_t{1} << count) - 1;
  return (solo != 0 ? solo & all : all) & ~mute;
}

void ReportWrap(const std::string& name, const MixReport& report, int32_t rate) {
  // An empty sentence means there is nothing to warn about, and nothing is printed.
  const std::string wraps = MixWrapSentence(report, rate);
  if (!wraps.empty()) std::fprintf(stderr, "drx render: %s: warning: %s [-Wmix-wrap]\n", name.c_str(), wraps.c_str());
}

// OUT.wav -> OUT-A.wav
std::string StemName(const std::string& out, int32_t channel) {
  const size_t dot = out.find_last_of('.'), slash = out.find_last_of('/');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string name = ChannelName(channel);
  // An extension of the user's own is kept, so "out/tune.wave" gives "out/tune-C.wave" for channel
  // 2, while a name without one has ".wav" added.
  return hasExtension ? out.substr(0, dot) + "-" + name + out.substr(dot) : out + "-" + name + ".wav";
}

int Run(int argc, char** argv) {
  Options o;
  if (!ParseArguments(argc, argv, &o)) return kExitUsage;
  SongInput input;
  if (!LoadSong("render", o.in, &input)) return kExitFailure;
  SongHandle song = OpenSong("render", input, o.rate, o.buffer);
  if (!song) return kExitFailure;
  // The count from the image: the song's length analysis runs only when its length is needed.
  const int32_t channelCount = ImageChannelCount(input);
  const std::string name = npdrx::EscapeForTerminal(input.path);
  // Both masks are checked together, before any file is opened, so a mistyped channel letter costs
  // no output.
  const std::string missing = ChannelsBeyond(o.solo | o.mute, channelCount);
  if (!missing.empty())
    return Fail(name + ": the song has no channel " + missing + " (it has " + std::to_string(channelCount) + ")"),
           kExitUsage;
  Span span;
  if (!SpanOf(song.get(), o, &span)) return kExitFailure;
  // Done before the first output file is opened, so that a stop during rendering comes back
  // through RenderToFile(), which discards the unfinished file and returns the signal's status.
  CatchStopSignals();
  // Opened only when the mix is to be measured, but handed to RenderToFile() and asked for its
  // report either way, so a meter that was never opened has to accept both.
  MixMeter meter;
  // A loop's later passes play its first pass again: the first minutes tell.
  if (o.measureMix)
    meter.Open(input, o.rate, o.buffer, HeardChannels(channelCount, o.solo, o.mute),
               std::min<int64_t>(span.frames, std::llround(kPlayedSeconds * o.rate)), span.fadeStart, span.fadeFrames);
  if (!o.split) {
    // The channels and the fade are set on the song before its first frame is rendered, so they
    // hold for the whole file.
    ChooseChannels(song.get(), o.solo, o.mute);
    if (span.fadeStart >= 0) npdrx_song_set_fade(song.get(), span.fadeStart, span.fadeFrames);
    const int status = RenderToFile(song.get(), span.frames, o.rate, o.in, o.out, &meter);
    if (status == kExitOk) ReportWrap(name, meter.Report(), o.rate);
    return status;
  }
  // One pass per channel: each stem is the song with every other channel muted.
  const int32_t stems = std::min<int32_t>(channelCount, 26);
  if (channelCount > stems)
    std::fprintf(stderr, "drx render: %s: stems are written for channels A to Z only, not for the other %d\n",
                 name.c_str(), channelCount - stems);
  MixMeter* measuring = &meter;  // the mix is measured once, along with the first stem
  for (int32_t c = 0; c < stems; ++c) {
    const uint64_t bit = uint64_t{1} << c;
    // The same choice as in HeardChannels(), one channel at a time: with solo A and C and mute C,
    // only the file for A is written.
    if ((o.solo && !(o.solo & bit)) || (o.mute & bit)) continue;
    // Rendering moves a song forward, so each stem needs a new one that starts at the beginning.
    // The song opened earlier served to find the span, and the same span for every stem keeps the
    // files equally long.
    SongHandle stem = OpenSong("render", input, o.rate, o.buffer);
    if (!stem) return kExitFailure;
    npdrx_song_set_solo_mask(stem.get(), bit);
    if (span.fadeStart >= 0) npdrx_song_set_fade(stem.get(), span.fadeStart, span.fadeFrames);
    const std::string path = StemName(o.out, c);
    // The first failure or stop ends the whole run; stems finished before it have been committed
    // and stay on disk.
    if (const int status = RenderToFile(stem.get(), span.frames, o.rate, o.in, path, measuring)) return status;
    measuring = nullptr;
    // Printed after the commit, so a script reading these names finds a complete file behind each.
    std::printf("%s\n", npdrx::EscapeForTerminal(path).c_str());
  }
  // The warning is about the full mix of the heard channels, not about a single stem, and so comes
  // once after all of them.
  ReportWrap(name, meter.Report(), o.rate);
  return kExitOk;
}

}  // namespace

DRX_REGISTER_COMMAND(render, "render",
                     "SONG [OUT.wav] [--loops N] [--fade S] [--seconds S] ...  write a WAV",
                     kHelp, &Run);

}  // namespace drx
