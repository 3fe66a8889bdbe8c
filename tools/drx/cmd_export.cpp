// drx export: a song's notes as a Standard MIDI File, read from the sequencer's own
// stepping (nothing is rendered), so every note lies on the tick where the engine plays it.
#include <cstdio>
#include <string>
#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/midi/counted.h"
#include "soundlib/midi/song_export.h"
#include "tools/drx/command.h"
#include "tools/drx/options.h"
#include "tools/drx/song_input.h"
#include "tools/drx/whole_file.h"

namespace drx {
namespace {

// Converts one song, given as source or as an image, to a MIDI file. The arguments are checked in
// full before the song is loaded; the exporter then builds the MIDI data in memory together with a
// report, and only a successful export is written out. The remarks are printed before the writing
// and the summary after it, all on standard error.
constexpr const char* kHelp =
    "usage: drx export SONG.drx|SONG.drb [-o OUT.mid] [--loops N]\n"
    "\n"
    "Writes the song's notes as a Standard MIDI File of type 1 at 48 ticks per\n"
    "quarter note, the song's own tick: a first track with the title and the tempo\n"
    "map (from every t), then one track per channel, named by its letter (A, B, ...),\n"
    "each on a MIDI channel of its own (channel 10, the drums, is left out).  Notes\n"
    "are read from the song's sequencer as it plays them: gate (q), loops, repeats\n"
    "and tempo changes are played out; each note's velocity is its volume (v15 is\n"
    "120, @v255 is 127); a note at volume 0 is not heard and not written.  Each\n"
    "channel's voice becomes a program: square 81 (Lead 1), pulse 89 (Pad 1), sine\n"
    "74 (Flute), noise 123 (Seashore: its pitches are kept), wave 20 (Church Organ).\n"
    "Envelopes, release, sweep, vibrato, detune, sides and modulation are not\n"
    "written.\n"
    "\n"
    "A song that loops is written to the end of its intro and N passes of its loop;\n"
    "the loop start is a marker \"loopStart\" in the first track and controller 111 in\n"
    "each channel's track, at that channel's first note or rest from there.  A note\n"
    "that sounds across the end is written whole.\n"
    "\n"
    "options:\n"
    "  -o OUT.mid   output file (default: SONG with the extension .mid)\n"
    "  --loops N    passes of the loop (1 to 100, default 1)\n"
    "\n"
    "exit status: 0 written, 1 the song or a file failed, 2 usage\n";

// Returns the usage status so that a caller can report and leave in one statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "drx export: %s\nusage: drx export SONG.drx|SONG.drb [-o OUT.mid] [--loops N]\n",
               message.c_str());
  return kExitUsage;
}

int RunExport(int argc, char** argv) {
  std::string in, out;
  // Keeps this default unless --loops is given; ParseCount overwrites it with a value in the
  // accepted range.
  int64_t loops = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" || arg == "--loops") {
      // The option must not be the last argument. What follows it is taken as its value even if it
      // begins with a dash.
      if (i + 1 >= argc) return Usage("option " + arg + " needs a value");
      const char* value = argv[++i];
      if (arg == "-o")
        out = value;
      else if (!ParseCount(value, 1, npdrx::midi::kMaxExportLoops, &loops))
        return Usage(std::string("--loops wants a whole number from 1 to 100, not \"") + value + "\"");
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short for this branch and is taken as the song's name.
      return Usage("unknown option " + npdrx::EscapeForTerminal(arg));
    } else if (in.empty()) {
      in = arg;
    } else {
      return Usage("too many file names");
    }
  }
  if (in.empty()) return Usage("no song given");
  if (out.empty()) out = WithExtension(in, ".mid");

  SongInput song;
  if (!LoadSong("export", in, &song)) return kExitFailure;
  npdrx::midi::File file;
  npdrx::midi::ExportReport report;
  std::string error;
  // Narrowing loops to int loses nothing, since it is either 1 or has passed the range check
  // above.
  if (!npdrx::midi::ExportSong(song.image, static_cast<int>(loops), &file, &report, &error)) {
    std::fprintf(stderr, "drx export: %s: %s\n", npdrx::EscapeForTerminal(in).c_str(), error.c_str());
    return kExitFailure;
  }
  for (const std::string& r : report.remarks) std::fprintf(stderr, "drx export: %s\n", r.c_str());
  // The MIDI data becomes bytes only here, and a failed write returns its own status, so the
  // summary below appears only for a file that was written.
  if (const int status = WriteWholeFile("export", out, in, npdrx::midi::WriteFile(file)); status != kExitOk) return status;
  // For a loop point at tick 192, a loop of 768 ticks and two passes this reads "intro of 192
  // ticks and 2 passes of 768"; a song without a loop that ends at tick 960 reads "960 ticks".
  std::string shape = report.loops ? "intro of " + std::to_string(report.loopTick) + " ticks and " +
                                         std::to_string(loops) + (loops == 1 ? " pass" : " passes") + " of " +
                                         std::to_string(report.loopTicks)
                                   : std::to_string(report.endTick) + " ticks";
  std::fprintf(stderr, "drx export: wrote %s: %s, %s, %s", npdrx::EscapeForTerminal(out).c_str(),
               npdrx::midi::Counted(report.channels, "channel", "channels").c_str(),
               npdrx::midi::Counted(report.notes, "note", "notes").c_str(), shape.c_str());
  // Left out when no note was silent, which is why the line break is written separately
  // afterwards.
  if (report.silentNotes) std::fprintf(stderr, " (%lld at volume 0 left out)", static_cast<long long>(report.silentNotes));
  std::fputc('\n', stderr);
  return kExitOk;
}

}  // namespace

DRX_REGISTER_COMMAND(export, "export", "SONG [-o OUT.mid]  the song's notes as a Standard MIDI File", kHelp,
                     RunExport);

}  // namespace drx
