// Subcommands of the drx tool register themselves; each lives in its own file.
#pragma once

namespace drx {

// Exit statuses every command uses; a stop by signal is 128 + the signal's number.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the song or a file could not be read, compiled or written
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

struct Command {
  const char* name;
  const char* usage;  // one line: arguments and what the command does
  const char* help;   // the full text `drx NAME --help` prints, ending in a newline
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

// Called from a static object in each command's file.
bool RegisterCommand(const Command& command);

}  // namespace drx

#define DRX_REGISTER_COMMAND(ident, ...) \
  static const bool ident##_registered = ::drx::RegisterCommand(::drx::Command{__VA_ARGS__})
