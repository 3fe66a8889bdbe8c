// drx compile / drx check: compile DRX source text, report errors and warnings the way
// compilers do.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "soundlib/compiler/compile_warnings.h"
#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/interface/song_form.h"
#include "tools/drx/command.h"
#include "tools/drx/output_file.h"
#include "tools/drx/played_warnings.h"
#include "tools/drx/song_input.h"
#include "tools/drx/stop_signals.h"
#include "tools/drx/terminal_text.h"

namespace drx {
namespace {

// Turns DRX source text into an image and an exit status, with diagnostics on standard error. Both
// commands parse their arguments into one structure and pass each song to the same routine, which
// reads it, refuses what is not source text, compiles it, reports and decides between pass and
// fail. Compiling takes exactly one song and opens the output only once the image is complete.
// Checking takes one or more songs, drops the images and also asks for the warnings that only
// playing a song brings out.
constexpr const char* kCompileUsage =
    "drx compile SONG.drx [-o SONG.drb] [-w] [-Werror] [-WNAME] [-Wno-NAME] [-Werror=NAME]";
constexpr const char* kCheckUsage = "drx check SONG.drx... [-w] [-Werror] [-WNAME] [-Wno-NAME] [-Werror=NAME]";

// What the command line asked for. Parsing fills in the warning settings, and the callers then set
// options.columns themselves before the first report is printed.
struct Arguments {
  npdrx::ReportOptions options;
  // Empty stands for "not given", so -o with an empty value falls back to the default name as
  // well.
  std::string output;  // -o, compile only
  std::vector<std::string> songs;
};

// False (after saying why) for an option the command does not know or a missing value.
bool ParseArguments(const char* command, int argc, char** argv, bool takes_output, Arguments* args) {
  // Set by "--". After it every argument is a song, so "drx check -- -w" checks a file named "-w".
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string error;
    // An empty argument and a lone "-" are taken as songs here, so neither reaches the option
    // parsers below. CompileFile later shows "-" as standard input.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      args->songs.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-o" && takes_output) {
      // Only compile gets here. For check, -o falls through to the warning options like any other
      // argument with a dash.
      if (i + 1 >= argc) {
        std::fprintf(stderr, "drx %s: -o needs a file name after it (the image's output file)\n", command);
        return false;
      }
      // The extra step skips the value, so it is not read again as a song. It is taken whatever it
      // begins with, which is how "-o -" can name standard output, and a later -o replaces an
      // earlier one.
      args->output = argv[++i];
    } else if (!npdrx::ParseWarningOption(arg, &args->options, &error)) {
      // A message left by the option parser is printed as it stands. Only when it left none is the
      // option called unknown, with the user's text escaped before it reaches the terminal.
      if (error.empty()) error = "unknown option \"" + npdrx::EscapeForTerminal(arg) + "\"";
      std::fprintf(stderr, "drx %s: %s\n", command, error.c_str());
      return false;
    }
  }
  return true;
}

// Compiles one file; prints its diagnostics and returns false when it failed (or warned
// under -Werror).
bool CompileFile(const std::string& file, const npdrx::ReportOptions& options, std::vector<uint8_t>* image,
                 bool play = false) {
  // The name for messages only; reading below still uses the argument as given.
  const std::string path = file == "-" ? "standard input" : file;
  std::vector<uint8_t> text;
  std::string reason;
  if (!ReadSongBytes(file, &text, &reason)) {
    std::fprintf(stderr, "%s: error: %s\n", npdrx::EscapeForTerminal(path).c_str(), reason.c_str());
    return false;
  }
  // A compiled image would only fail as header text on line 1; say what it is instead.
  const npdrx::SongBytes form = npdrx::ClassifySong(text.data(), text.size());
  if (form.form != npdrx::SongForm::kSource) {
    std::fprintf(stderr, "%s: error: %s\n", npdrx::EscapeForTerminal(path).c_str(), form.what.c_str());
    return false;
  }
  // An empty file is still text (of no bytes), as the library reads it, never a null one.
  const void* source = text.empty() ? "" : static_cast<const void*>(text.data());
  // The source pointer leads into text unless that is empty, so text must stay unchanged until the
  // report below has been printed.
  npdrx::SourceCompiler compiler(source, static_cast<int32_t>(text.size()));
  // Printed before the status is looked at, so a song that fails still shows its warnings next to
  // its errors.
  std::fputs(npdrx::FormatCompileReport(path, source, text.size(), compiler, options).c_str(), stderr);
  // Remembered rather than returned at once: a song that compiled but has warnings made errors
  // still goes on to the played warnings, and the user sees both kinds in one run.
  bool warned = npdrx::ReportedErrors(compiler.Warnings(), options) != 0;
  // From here on there is an image to copy out, which a failed compile does not provide.
  if (compiler.CompileStatus() != 0) return false;
  SongInput song;
  // CopyOutput is given no size, so the buffer must have its full length before the call.
  song.image.resize(static_cast<size_t>(compiler.OutputSize()));
  compiler.CopyOutput(song.image.data());
  // What only playing shows, when any of it would be reported.
  if (play && (npdrx::WarningReported(npdrx::WarningKind::kMixWrap, options) ||
               npdrx::WarningReported(npdrx::WarningKind::kLoopLength, options))) {
    // Reached only when at least one of the two kinds would be shown, because finding them means
    // rendering the song, which costs far more than compiling it. The report that follows gets a
    // null source, so these warnings come without source lines.
    const std::vector<npdrx::CompileWarning> played = PlayedWarnings(song);
    std::fputs(npdrx::FormatDiagnostics(path, nullptr, 0, npdrx::WarningDiagnostics(played, options)).c_str(), stderr);
    warned = warned || npdrx::ReportedErrors(played, options) != 0;
  }
  // The caller's image is filled in only on full success. On each failing path it keeps what it
  // held before the call.
  if (warned) return false;
  // Swapping hands the bytes over without a copy. RunCheck passes null because it has no use for
  // them.
  if (image != nullptr) image->swap(song.image);
  return true;
}

// Replaces the extension, where a dot counts only after the last slash: "dir/song.drx" gives
// "dir/song.drb", but in "a.b/song" the dot at 1 lies before the slash at 3, so the whole name is
// kept and the result is "a.b/song.drb".
std::string DefaultOutput(const std::string& in) {
  size_t dot = in.find_last_of('.');
  size_t slash = in.find_last_of('/');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? in.substr(0, dot) : in;
  return stem + ".drb";
}

// Goes from the cheapest refusal to the dearest step: arguments, then the terminal test, then
// compiling, then the output file. The first two give the usage status, the last two the failure
// status.
int RunCompile(int argc, char** argv) {
  Arguments args;
  // The result is kept instead of returning at once, so that a bad option, a missing song and too
  // many songs all end in the same usage line below.
  bool parsed = ParseArguments("compile", argc, argv, true, &args);
  // Diagnostics go to standard error, so its width counts, not that of standard output, which may
  // be a pipe carrying the image.
  args.options.columns = TerminalColumns(STDERR_FILENO);
  if (parsed && args.songs.empty()) std::fprintf(stderr, "drx compile: no song given\n");
  if (parsed && args.songs.size() > 1)
    std::fprintf(stderr, "drx compile: one song at a time, but %zu are given (drx check takes several)\n",
                 args.songs.size());
  if (!parsed || args.songs.size() != 1) {
    std::fprintf(stderr, "usage: %s\n", kCompileUsage);
    return kExitUsage;
  }
  const std::string& in = args.songs[0];
  // Text from standard input compiles to standard output unless -o says otherwise.
  std::string out = args.output.empty() ? (in == "-" ? "-" : DefaultOutput(in)) : args.output;
  // An image is binary and would garble a terminal. The test comes before compiling, so a refused
  // command has not yet waited for text on standard input.
  if (out == "-" && isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "drx compile: standard output is a terminal: give -o FILE, or send it on with '| ...' or "
                 "'> FILE'\n");
    return kExitUsage;
  }
  std::vector<uint8_t> image;
  // The output is opened only after this, so a song that fails leaves an existing output file
  // untouched.
  if (!CompileFile(in, args.options, &image)) return kExitFailure;
  OutputFile file;
  const bool opened = out == "-" ? file.OpenStandardOutput() : file.Open(out, {in});
  // The order matters: Commit is reached only when the opening and the whole write succeeded, and
  // a failure in any of the three falls through to Discard.
  if (opened && file.Write(image.data(), image.size()) && file.Commit()) return kExitOk;
  file.Discard();
  // A run ended by a stop signal returns the status for that signal and prints no error, as the
  // file itself did not fail.
  if (file.Stopped()) return StopSignalExitStatus(file.Stopped());
  std::fprintf(stderr, "%s: error: %s\n", npdrx::EscapeForTerminal(out).c_str(),
               file.Reason().c_str());
  return kExitFailure;
}

// Goes through all songs and fails if any one failed, so one bad file does not hide the
// diagnostics of those after it.
int RunCheck(int argc, char** argv) {
  Arguments args;
  bool parsed = ParseArguments("check", argc, argv, false, &args);
  args.options.columns = TerminalColumns(STDERR_FILENO);
  if (parsed && args.songs.empty()) std::fprintf(stderr, "drx check: no song given\n");
  if (!parsed || args.songs.empty()) {
    std::fprintf(stderr, "usage: %s\n", kCheckUsage);
    return kExitUsage;
  }
  bool all_compiled = true;
  // The call stands to the left of &&. The other way round, the first failure would short-circuit
  // and the remaining songs would not be compiled.
  for (const std::string& song : args.songs)
    all_compiled = CompileFile(song, args.options, nullptr, true) && all_compiled;
  return all_compiled ? kExitOk : kExitFailure;
}

// A macro rather than a constant, because adjacent string literals join only at compile time and
// both help texts embed this one. The options come last so that compile can add its own -o line
// right after them.
#define DRX_DIAGNOSTICS_HELP                                                                 \
  "Errors and warnings are reported as FILE:LINE:COLUMN: error: MESSAGE [CODE] and\n"        \
  "FILE:LINE:COLUMN: warning: MESSAGE [-WNAME], each with its source line and a\n"           \
  "caret under the place.  Columns count characters (a tab, a CJK character: one\n"          \
  "each); the caret line repeats tabs and gives wide characters two cells, and a\n"          \
  "line wider than the terminal is cut around the caret.  In the shown line,\n"              \
  "control bytes (ESC included), bytes that are not UTF-8 and invisible marks such\n"        \
  "as a byte-order mark are written as \\xNN, one per byte.  At most 100 warnings\n"         \
  "are shown per file.\n"                                                                    \
  "\n"                                                                                       \
  "Warnings point at text that compiles but most likely does not do what was\n"              \
  "meant; they never change the image, nor the exit status unless made errors:\n"            \
  "  unclosed-repeat    a text repeat \"[3 c d\" without \"]\": the text is read once\n"     \
  "  undefined-wave     a wave voice plays a wave that no #WAV defines\n"                    \
  "  undefined-table    an envelope \"na9,2\" on a #TABLE that is missing or empty\n"        \
  "  double-accidental  \"e--\": a note takes one sign, the second '-' is dropped\n"         \
  "  sine-routing       \"@1\" on a sine voice sends it to a modulation buffer no\n"         \
  "                     later channel reads: the channel is silent\n"                        \
  "  famicom-wave       a #WAV that a #PRAGMA FAMICOM song never plays\n"                    \
  "  utf8-pairing       a '}', '>' or '\\' lost to a UTF-8 character: bytes of 0x80\n"       \
  "                     or above are read two at a time, as in Shift-JIS\n"                  \
  "  no-volume          a channel plays notes but sets no volume: silent\n"                  \
  "  length-dot         \"l4.\": a default length takes no dot, it is dropped\n"             \
  "  bare-sides         \"p\" without a number is \"p0\": the channel is muted\n"            \
  "  gameboy-volume     \"v\" on GAMEBOY channel D and later: as soft as \"@v\"\n"           \
  "  loop-point         two \"$\" in a channel (the last wins), or \"$\" inside \"/: :/\"\n" \
  "  chip-mode          #PRAGMA FAMICOM and #PRAGMA GAMEBOY both: the last one wins\n"       \
  "  zero-byte          a zero byte ends the text: nothing after it is read\n"               \
  "  mix-wrap           the channels together pass the 16-bit range and wrap around\n"       \
  "                     (found by rendering the song, at most its first 10 minutes)\n"       \
  "  loop-length        channels' loops differ in length: the song's loop is longer\n"       \
  "\n"                                                                                       \
  "options:\n"                                                                               \
  "  -w               print no warnings\n"                                                   \
  "  -Werror          treat warnings as errors (exit status 1)\n"                            \
  "  -Wno-NAME        print no warnings of that name, e.g. -Wno-unclosed-repeat\n"           \
  "  -WNAME           print them (again, after -Wno-NAME)\n"                                 \
  "  -Werror=NAME     treat the warnings of that name as errors\n"                           \
  "  -Wno-error=NAME  never treat them as errors, even with -Werror\n"

}  // namespace

// The space before DRX_DIAGNOSTICS_HELP is needed: a name directly after a closing quote is read
// as a literal suffix, and the macro would not expand.
DRX_REGISTER_COMMAND(compile, "compile", "SONG.drx [-o SONG.drb]  compile DRX source to a DRB image",
                     "usage: drx compile SONG.drx [-o SONG.drb] [-w] [-Werror] [-WNAME] [-Wno-NAME]\n"
                     "                   [-Werror=NAME]\n"
                     "\n"
                     "Compiles DRX source text into a DRB image, written to SONG.drb (the source's\n"
                     "name with the extension .drb) or to the file given with -o.  No image is\n"
                     "written when the song has an error (or, under -Werror, a warning).  SONG -\n"
                     "reads standard input and writes standard output (or -o FILE); -o - is\n"
                     "standard output.\n"
                     "\n" DRX_DIAGNOSTICS_HELP
                     "  -o FILE          write the image to FILE\n"
                     "\n"
                     "exit status: 0 compiled, 1 the song did not compile or a file failed, 2 usage\n",
                     RunCompile);
// Check has no -o, so the shared option list is followed directly by the blank line before the
// exit statuses.
DRX_REGISTER_COMMAND(check, "check", "SONG.drx...  compile only, report errors and warnings",
                     "usage: drx check SONG.drx... [-w] [-Werror] [-WNAME] [-Wno-NAME] [-Werror=NAME]\n"
                     "\n"
                     "Compiles each song and writes nothing.\n"
                     "\n" DRX_DIAGNOSTICS_HELP
                     "\n"
                     "exit status: 0 every song compiled, 1 one of them did not, 2 usage\n",
                     RunCheck);

}  // namespace drx
