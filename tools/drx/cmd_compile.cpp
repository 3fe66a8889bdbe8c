// drx compile / drx check: compile DRX source text, report errors and warnings the way
// compilers do.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "soundlib/compiler/compile_warnings.h"
#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "tools/drx/command.h"
#include "tools/drx/output_file.h"
#include "tools/drx/song_form.h"
#include "tools/drx/song_input.h"
#include "tools/drx/stop_signals.h"

namespace drx {
namespace {

struct Arguments {
  npdrx::ReportOptions options;
  std::string output;  // -o, compile only
  std::vector<std::string> songs;
};

std::string WarningNames() {
  std::string names;
  for (int k = 0; k < npdrx::kWarningKindCount; ++k) {
    if (k) names += ", ";
    names += npdrx::WarningName(static_cast<npdrx::WarningKind>(k));
  }
  return names;
}

// False (after saying why) for an option the command does not know.
bool ParseArguments(const char* command, int argc, char** argv, bool takes_output, Arguments* args) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      args->songs.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-o" && takes_output && i + 1 < argc) {
      args->output = argv[++i];
    } else if (arg == "-w") {
      args->options.warnings = false;
    } else if (arg == "-Werror") {
      args->options.warnings_as_errors = true;
    } else if (arg.rfind("-Wno-", 0) == 0) {
      npdrx::WarningKind kind;
      if (!npdrx::WarningByName(arg.substr(5), &kind)) {
        std::fprintf(stderr, "drx %s: unknown warning \"%s\" (the warnings are: %s)\n", command,
                     npdrx::EscapeForTerminal(arg).c_str(), WarningNames().c_str());
        return false;
      }
      args->options.silenced |= 1u << static_cast<int>(kind);
    } else {
      std::fprintf(stderr, "drx %s: unknown option \"%s\"\n", command, npdrx::EscapeForTerminal(arg).c_str());
      return false;
    }
  }
  return true;
}

// Compiles one file; prints its diagnostics and returns false when it failed (or warned
// under -Werror).
bool CompileFile(const std::string& path, const npdrx::ReportOptions& options, std::vector<uint8_t>* image) {
  std::vector<uint8_t> text;
  std::string reason;
  if (!ReadSongBytes(path, &text, &reason)) {
    std::fprintf(stderr, "%s: error: %s\n", npdrx::EscapeForTerminal(path).c_str(), reason.c_str());
    return false;
  }
  // A compiled image would only fail as header text on line 1; say what it is instead.
  const SongBytes form = ClassifySong(text.data(), text.size());
  if (form.form != SongForm::kSource) {
    std::fprintf(stderr, "%s: error: %s\n", npdrx::EscapeForTerminal(path).c_str(), form.what.c_str());
    return false;
  }
  // An empty file is still text (of no bytes), as the library reads it, never a null one.
  const void* source = text.empty() ? "" : static_cast<const void*>(text.data());
  npdrx::SourceCompiler compiler(source, static_cast<int32_t>(text.size()));
  std::fputs(npdrx::FormatCompileReport(path, source, text.size(), compiler, options).c_str(), stderr);
  bool warned = npdrx::ReportedWarnings(compiler, options) != 0;
  if (compiler.CompileStatus() != 0 || (warned && options.warnings_as_errors)) return false;
  if (image != nullptr) {
    image->resize(static_cast<size_t>(compiler.OutputSize()));
    compiler.CopyOutput(image->data());
  }
  return true;
}

std::string DefaultOutput(const std::string& in) {
  size_t dot = in.find_last_of('.');
  size_t slash = in.find_last_of('/');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? in.substr(0, dot) : in;
  return stem + ".drb";
}

int RunCompile(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments("compile", argc, argv, true, &args) || args.songs.size() != 1) {
    std::fprintf(stderr, "usage: drx compile SONG.drx [-o SONG.drb] [-w] [-Werror] [-Wno-NAME]\n");
    return kExitUsage;
  }
  const std::string& in = args.songs[0];
  std::string out = args.output.empty() ? DefaultOutput(in) : args.output;
  std::vector<uint8_t> image;
  if (!CompileFile(in, args.options, &image)) return kExitFailure;
  OutputFile file;
  if (file.Open(out, {in}) && file.Write(image.data(), image.size()) && file.Commit()) return kExitOk;
  file.Discard();
  if (file.Stopped()) return StopSignalExitStatus(file.Stopped());
  std::fprintf(stderr, "%s: error: %s\n", npdrx::EscapeForTerminal(out).c_str(),
               file.Reason().c_str());
  return kExitFailure;
}

int RunCheck(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments("check", argc, argv, false, &args) || args.songs.empty()) {
    std::fprintf(stderr, "usage: drx check SONG.drx... [-w] [-Werror] [-Wno-NAME]\n");
    return kExitUsage;
  }
  bool all_compiled = true;
  for (const std::string& song : args.songs) all_compiled = CompileFile(song, args.options, nullptr) && all_compiled;
  return all_compiled ? kExitOk : kExitFailure;
}

#define DRX_DIAGNOSTICS_HELP                                                                        \
  "Errors and warnings are reported as FILE:LINE:COLUMN: error: MESSAGE [CODE] and\n"              \
  "FILE:LINE:COLUMN: warning: MESSAGE [-WNAME], each with its source line and a caret\n"           \
  "under the place.  Columns count characters (a tab, a CJK character: one each); the\n"          \
  "caret line repeats tabs and gives wide characters two cells.  In the shown line,\n"            \
  "control bytes (ESC included), bytes that are not UTF-8 and invisible marks such as a\n"         \
  "byte-order mark are written as \\xNN, one per byte.\n"                                          \
  "\n"                                                                                             \
  "Warnings point at text that compiles but most likely does not do what was meant; they\n"       \
  "never change the image or the exit status:\n"                                                   \
  "  unclosed-repeat    a text repeat \"[3 c d\" without \"]\": the text is read once\n"           \
  "  undefined-wave     a wave voice plays a wave that no #WAV defines\n"                          \
  "  undefined-table    an envelope \"na9,2\" on a #TABLE that is missing or empty\n"              \
  "  double-accidental  \"e--\": a note takes one sign, the second '-' is dropped\n"               \
  "  sine-routing       \"@1\" on a sine voice sends it to a modulation buffer no later\n"         \
  "                     channel reads: the channel is silent\n"                                    \
  "  famicom-wave       a #WAV that a #PRAGMA FAMICOM song never plays\n"                          \
  "  utf8-pairing       a '}', '>' or '\\' lost to a UTF-8 character: bytes of 0x80 or above\n" \
  "                     are read two at a time, as in Shift-JIS\n"                                \
  "\n"                                                                                             \
  "options:\n"                                                                                     \
  "  -w           print no warnings\n"                                                             \
  "  -Werror      treat warnings as errors (exit status 1)\n"                                      \
  "  -Wno-NAME    print no warnings of that name, e.g. -Wno-unclosed-repeat\n"

}  // namespace

DRX_REGISTER_COMMAND(compile, "compile", "SONG.drx [-o SONG.drb]  compile DRX source to a DRB image",
                     "usage: drx compile SONG.drx [-o SONG.drb] [-w] [-Werror] [-Wno-NAME]\n"
                     "\n"
                     "Compiles DRX source text into a DRB image, written to SONG.drb (the source's name\n"
                     "with the extension .drb) or to the file given with -o.  No image is written when\n"
                     "the song has an error (or, under -Werror, a warning).\n"
                     "\n" DRX_DIAGNOSTICS_HELP
                     "  -o FILE      write the image to FILE\n"
                     "\n"
                     "exit status: 0 compiled, 1 the song did not compile or a file failed, 2 usage\n",
                     RunCompile);
DRX_REGISTER_COMMAND(check, "check", "SONG.drx...  compile only, report errors and warnings",
                     "usage: drx check SONG.drx... [-w] [-Werror] [-Wno-NAME]\n"
                     "\n"
                     "Compiles each song and writes nothing.\n"
                     "\n" DRX_DIAGNOSTICS_HELP
                     "\n"
                     "exit status: 0 every song compiled, 1 one of them did not, 2 usage\n",
                     RunCheck);

}  // namespace drx
