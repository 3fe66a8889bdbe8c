// Subcommands of the drx tool register themselves; each lives in its own file.
#pragma once

namespace drx {

struct Command {
  const char* name;
  const char* usage;    // one line: arguments and what the command does
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

// Called from a static object in each command's file.
bool RegisterCommand(const Command& command);

}  // namespace drx

#define DRX_REGISTER_COMMAND(ident, ...) \
  static const bool ident##_registered = ::drx::RegisterCommand(::drx::Command{__VA_ARGS__})
