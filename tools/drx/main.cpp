// drx: compile, check, render, play and inspect DRX and DRB music files.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/drx/command.h"

namespace drx {
namespace {
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

int Usage(FILE* out) {
  std::fprintf(out, "usage: drx <command> [arguments]\n\ncommands:\n");
  for (const Command& c : Commands()) std::fprintf(out, "  %-8s %s\n", c.name, c.usage);
  return out == stdout ? 0 : 2;
}
}  // namespace

bool RegisterCommand(const Command& command) {
  Commands().push_back(command);
  return true;
}
}  // namespace drx

int main(int argc, char** argv) {
  if (argc < 2) return drx::Usage(stderr);
  if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))
    return drx::Usage(stdout);
  for (const drx::Command& c : drx::Commands())
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "drx: unknown command \"%s\"\n\n", argv[1]);
  return drx::Usage(stderr);
}
