// drx import: a Standard MIDI File as DRX source text, checked by compiling it before
// anything is written.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/song_limits.h"
#include "soundlib/midi/counted.h"
#include "soundlib/midi/smf.h"
#include "soundlib/midi/song_import.h"
#include "tools/drx/command.h"
#include "tools/drx/options.h"
#include "tools/drx/song_input.h"
#include "tools/drx/whole_file.h"

namespace drx {
namespace {

// Converts a MIDI file to DRX text and proves the text by compiling it in memory before it is
// written. Bytes are read and parsed into a MIDI structure, the importer turns that into text and
// a report, and the text then has to pass a size limit and the compiler. Each step returns on
// failure, so the output is written only when all earlier ones succeeded. Messages and the report
// go to standard error.
constexpr const char* kHelp =
    "usage: drx import SONG.mid [-o OUT.drx] [--grid 1/N] [--voice TRACK=N]...\n"
    "\n"
    "Reads a Standard MIDI File (type 0 or 1, any ticks-per-quarter division) and\n"
    "writes DRX source text: one channel block per MIDI track and channel, a chord\n"
    "split over as many channels as its notes (at most 26 channels in all; what does\n"
    "not fit is dropped, and the report says so bar by bar), one bar per line.  The\n"
    "song compiles without warnings.\n"
    "\n"
    "  grid     note starts and ends are moved to the nearest step of the grid, 1/16\n"
    "           unless --grid says otherwise, or its triplet steps (1/24 for 1/16)\n"
    "           where a stretch of the music lies nearer to them; a file whose notes\n"
    "           all lie on DRX ticks (192 to the whole note) already is taken as it\n"
    "           is when no --grid is given\n"
    "  lengths  written with dots and ties (c4. g2^16), l where it saves text, < and\n"
    "           > for octave steps\n"
    "  tempo    t from the first tempo event (t120 without one), later changes where\n"
    "           a note or rest begins; t n plays 27562.5 / (27562 / n) quarters a\n"
    "           minute, so the nearest such tempo is chosen\n"
    "  loop     $ at a marker \"loopStart\" or \"loop\" or at controller 111 (in a track\n"
    "           of its own: for that track); a marker \"loopEnd\" ends the song there\n"
    "  end      a song without a loop lasts to the end of its longest track, the\n"
    "           silence after its last note included\n"
    "  title    #TITLE from the first track's name, else the file's name\n"
    "  volume   v from velocity x channel volume (controller 7) x expression (11),\n"
    "           the step at or below it (@v for soft notes below v4); scaled down\n"
    "           when the channels together would pass the mix's range\n"
    "  voices   by the program's General MIDI family: square (%0) for piano, organ,\n"
    "           brass, reed, synth lead and percussive; pulse (%1) for guitar,\n"
    "           strings, ensemble, synth pad, synth effects and ethnic; sine (%3) for\n"
    "           chromatic percussion, bass and pipe (flutes); noise (%2) for sound\n"
    "           effects and for channel 10, whose drums play one pitch per family:\n"
    "           bass drum o3 c, toms o3 a, snare and clap o4 g, other percussion o5\n"
    "           c, cymbals o5 f+, hi-hats o5 a\n"
    "\n"
    "A report on standard error lists the tracks read, where their notes went, how\n"
    "many the grid moved (and how far at most) and what was dropped and why.  A\n"
    "damaged or truncated file is refused with the offset of the fault, and nothing\n"
    "is written.\n"
    "\n"
    "options:\n"
    "  -o OUT.drx       output file (default: SONG with the extension .drx, which\n"
    "                   must not exist yet)\n"
    "  --grid 1/N       the grid: N = 1, 2, 4, 8, 16, 32, 64 (with triplets) or a\n"
    "                   triplet or finer length 3, 6, 12, 24, 48, 96, 192 (1/192:\n"
    "                   every DRX tick)\n"
    "  --voice TRACK=N  voice N (0 square, 1 pulse, 2 noise, 3 sine) for MIDI track\n"
    "                   TRACK (counted from 1, as the report shows them) or for all\n"
    "                   tracks (all=N); may be given more than once\n"
    "\n"
    "exit status: 0 written, 1 the file is damaged or cannot become a song, 2 usage\n";

// Returns the usage status for the caller to pass on. Callers escape any user text they put into
// the message.
int Usage(const std::string& message) {
  std::fprintf(stderr, "drx import: %s\nusage: drx import SONG.mid [-o OUT.drx] [--grid 1/N] [--voice TRACK=N]\n",
               message.c_str());
  return kExitUsage;
}

// Reads TRACK=N: "2=3" sets entry 2 to voice 3, and "all=1" sets entry 0 to voice 1. Returns false
// for a missing "=" or a number out of range, and the options are then left as they were.
bool ParseVoice(const std::string& text, npdrx::midi::ImportOptions* o) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  // Track 0 stands for "all". It cannot clash with a numbered track, because those are accepted
  // from 1 upwards.
  int64_t track = 0, voice = 0;
  const std::string name = text.substr(0, eq);
  if (name != "all" && !ParseCount(name.c_str(), 1, 65535, &track)) return false;
  // With nothing after "=", this pointer is at the string's terminating zero, so ParseCount gets
  // an empty string and not memory past the end.
  if (!ParseCount(text.c_str() + eq + 1, 0, 3, &voice)) return false;
  // Stored only after both halves have parsed. Giving the same track again replaces its earlier
  // voice.
  o->voices[static_cast<int>(track)] = static_cast<int>(voice);
  return true;
}

// The file's name without directory and last extension: "dir/My.Song.mid" gives "My.Song". A name
// whose only dot comes first, such as ".mid", is kept whole, so the result is not empty there.
std::string Stem(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Settles the arguments and the output name before it reads any input, so a wrong command line or
// a name already taken is reported without doing the work first.
int RunImport(int argc, char** argv) {
  std::string in, out;
  npdrx::midi::ImportOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" || arg == "--grid" || arg == "--voice") {
      if (i + 1 >= argc) return Usage("option " + arg + " needs a value");
      // The value is consumed here for all three options, whatever it begins with, and the
      // branches below only interpret it.
      const std::string value = argv[++i];
      if (arg == "-o") {
        out = value;
      } else if (arg == "--grid") {
        if (!npdrx::midi::ParseGrid(value, &options.grid))
          return Usage("--grid wants a note length that divides the whole note, such as 1/16 or 1/12, not \"" +
                       npdrx::EscapeForTerminal(value) + "\"");
      } else if (!ParseVoice(value, &options)) {
        return Usage("--voice wants TRACK=N (TRACK from 1 or \"all\", N from 0 to 3), not \"" +
                     npdrx::EscapeForTerminal(value) + "\"");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" does not come here; it is taken as the input's name.
      return Usage("unknown option " + npdrx::EscapeForTerminal(arg));
    } else if (in.empty()) {
      in = arg;
    } else {
      return Usage("too many file names");
    }
  }
  if (in.empty()) return Usage("no MIDI file given");
  // The default name may well be the song a MIDI file was exported from: it is never
  // written over unless asked for with -o.
  const bool outGiven = !out.empty();
  // An empty -o value counts as not given, so it gets the derived name and with it the check for
  // an existing file below.
  if (!outGiven) out = WithExtension(in, ".drx");
  const std::string shownIn = npdrx::EscapeForTerminal(in);
  // Applies to the derived name alone. With "tune.mid" and an existing "tune.drx" the import stops
  // here, while "-o tune.drx" goes ahead. This gives the failure status, not the usage one, as the
  // command line itself was well formed.
  if (!outGiven && access(out.c_str(), F_OK) == 0) {
    std::fprintf(stderr, "drx import: %s already exists: give -o %s to write over it\n",
                 npdrx::EscapeForTerminal(out).c_str(), npdrx::EscapeForTerminal(out).c_str());
    return kExitFailure;
  }

  std::vector<uint8_t> bytes;
  std::string reason;
  if (!ReadSongBytes(in, &bytes, &reason)) {
    std::fprintf(stderr, "drx import: %s: %s\n", shownIn.c_str(), reason.c_str());
    return kExitFailure;
  }
  npdrx::midi::File file;
  npdrx::midi::ReadError fault;
  if (!npdrx::midi::ReadFile(bytes.data(), bytes.size(), &file, &fault)) {
    // The offset is shown in decimal and in hex, for example "at byte 26 (0x1A)", so that it can
    // be looked up in a hex viewer.
    std::fprintf(stderr, "drx import: %s: not a usable MIDI file: at byte %zu (0x%zX): %s\n", shownIn.c_str(),
                 fault.offset, fault.offset, fault.message.c_str());
    return kExitFailure;
  }
  // Taken from the input's name, not the output's, and has to be set before ImportSong receives
  // the options.
  options.fallbackTitle = Stem(in);
  npdrx::midi::ImportResult result;
  std::string error;
  if (!npdrx::midi::ImportSong(file, options, &result, &error)) {
    std::fprintf(stderr, "drx import: %s: %s\n", shownIn.c_str(), error.c_str());
    return kExitFailure;
  }
  // Tested before compiling, so text that is too long gets a message with its size instead of a
  // compiler error, and nothing is written.
  if (result.text.size() > npdrx::kMaxSongSourceBytes) {
    std::fprintf(stderr, "drx import: %s: the song would take %zu bytes of text, more than a DRX file may hold\n",
                 shownIn.c_str(), result.text.size());
    return kExitFailure;
  }
  // What is written must compile; a song that does not is a fault of this command. A
  // warning is shown (import means to write none) and the song is still written.
  const npdrx::SourceCompiler compiler(result.text.data(), static_cast<int32_t>(result.text.size()));
  // The report carries the output's name although that file is not written yet, so its line
  // numbers fit the file the user is about to get. No warning options exist for this command, so
  // the default ones apply.
  std::fputs(npdrx::FormatCompileReport(out, result.text.data(), result.text.size(), compiler).c_str(), stderr);
  // Decides on the compile status alone, which is why a text with mere warnings goes on to be
  // written.
  if (compiler.CompileStatus() != 0) {
    std::fprintf(stderr, "drx import: %s: the DRX made from it does not compile; nothing written\n", shownIn.c_str());
    return kExitFailure;
  }
  // Printed ahead of the writing, so the user learns what was moved or dropped even if the output
  // then fails.
  std::fprintf(stderr, "drx import: %s:\n", shownIn.c_str());
  for (const std::string& line : result.report) std::fprintf(stderr, "  %s\n", line.c_str());
  // The writer takes bytes, so the characters are copied into a byte vector with nothing added or
  // converted.
  const std::vector<uint8_t> text(result.text.begin(), result.text.end());
  // A failed write passes its status on and skips the summary, which therefore appears only for a
  // file that was written.
  if (const int status = WriteWholeFile("import", out, in, text); status != kExitOk) return status;
  std::fprintf(stderr, "drx import: wrote %s: %s, %s\n", npdrx::EscapeForTerminal(out).c_str(),
               npdrx::midi::Counted(result.channels, "channel", "channels").c_str(),
               npdrx::midi::Counted(result.notes, "note", "notes").c_str());
  return kExitOk;
}

}  // namespace

DRX_REGISTER_COMMAND(import, "import", "SONG.mid [-o OUT.drx]  a Standard MIDI File as DRX source text", kHelp,
                     RunImport);

}  // namespace drx
