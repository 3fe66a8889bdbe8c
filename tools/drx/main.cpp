// drx: compile, check, render, play and inspect DRX and DRB music files.
#include <cstdio>
#include <cstring>
#include <vector>

#include "include/npdrx_song.h"
#include "soundlib/engine/byte_codes.h"
#include "tools/drx/command.h"
#include "tools/drx/output_file.h"

namespace drx {
namespace {
// The list lives inside the function so that the first call builds it. Commands register from
// static objects in other files, whose initialisation order against this file is not fixed, so a
// vector at namespace scope could be pushed to before its constructor ran.
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

// The result points into the vector, so it holds only while no further command registers; the
// static objects have done that before main looks a name up.
const Command* Find(const char* name) {
  for (const Command& c : Commands())
    if (!std::strcmp(name, c.name)) return &c;
  return nullptr;
}

bool IsHelp(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

int Usage(FILE* out) {
  std::fprintf(out, "usage: drx <command> [arguments]\n       drx <command> --help\n       drx --version\n\ncommands:\n");
  for (const Command& c : Commands()) std::fprintf(out, "  %-8s %s\n", c.name, c.usage);
  std::fprintf(out,
               "\nexit status: 0 done, 1 the song or a file failed (read, compile, write, no sound\n"
               "device), 2 the command line is wrong; stopped by Ctrl-C 130, by SIGTERM 143,\n"
               "by SIGHUP 129, by a reader that went away (SIGPIPE) 141; a full or closed\n"
               "standard output gives \"write error\" and 1.\n");
  // The stream decides the status: help that was asked for goes to stdout and succeeds, while the
  // same text on stderr follows a mistake and gives 2.
  return out == stdout ? kExitOk : kExitUsage;
}

// kNewestVersion packs major * 100 + minor, so a value of 205 would print as 2.05.
int Version() {
  // The tool's own version, and the library's as the loaded library reports it.
  std::printf("drx %s, libnpdrx %s\nDRB format: writes %d.%02d, reads versions up to %d.%02d\n", NPDRX_VERSION_STRING,
              npdrx_version(nullptr), npdrx::drb::kVersionMajor, npdrx::drb::kVersionMinor,
              npdrx::drb::kNewestVersion / 100, npdrx::drb::kNewestVersion % 100);
  return kExitOk;
}

int Dispatch(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (!std::strcmp(argv[1], "--version")) return Version();
  if (!std::strcmp(argv[1], "help") || IsHelp(argv[1])) {
    if (argc < 3) return Usage(stdout);
    const Command* c = Find(argv[2]);
    if (!c) {
      std::fprintf(stderr, "drx: unknown command \"%s\"\n\n", argv[2]);
      return Usage(stderr);
    }
    std::fputs(c->help, stdout);
    return kExitOk;
  }
  const Command* c = Find(argv[1]);
  if (!c) {
    std::fprintf(stderr, "drx: unknown command \"%s\"\n\n", argv[1]);
    return Usage(stderr);
  }
  // --help anywhere before "--" asks for the command's help rather than naming a file.
  for (int i = 2; i < argc && std::strcmp(argv[i], "--"); ++i)
    if (IsHelp(argv[i])) {
      std::fputs(c->help, stdout);
      return kExitOk;
    }
  // Shifted by one, so the command finds its own name in argv[0].
  return c->run(argc - 1, argv + 1);
}

}  // namespace

bool RegisterCommand(const Command& command) {
  Commands().push_back(command);
  // The value only gives the macro's static bool an initialiser, which is what makes the call
  // happen.
  return true;
}
}  // namespace drx

int main(int argc, char** argv) {
  // This comes first because a file opened while descriptor 0, 1 or 2 is closed would take that
  // number and receive standard output or error text.
  drx::OccupyStandardDescriptors();
  return drx::FinishStandardOutput(drx::Dispatch(argc, argv));
}
