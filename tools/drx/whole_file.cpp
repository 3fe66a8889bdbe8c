/*
 * Derives an output name from an input path, and writes a finished result in one go, turning the
 * outcome into an exit status.
 */
#include "tools/drx/whole_file.h"

#include <cstdio>

#include "soundlib/compiler/diagnostic.h"
#include "tools/drx/command.h"
#include "tools/drx/output_file.h"
#include "tools/drx/stop_signals.h"

namespace drx {

std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: "a.b/song" becomes "a.b/song.mid".
  const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < path.size();
  return (has ? path.substr(0, dot) : path) + extension;
}

int WriteWholeFile(const char* command, const std::string& out, const std::string& in, const std::vector<uint8_t>& bytes) {
  OutputFile file;
  // The first step to fail skips the rest, so Commit runs only after a full write.
  if (file.Open(out, {in}) && file.Write(bytes.data(), bytes.size()) && file.Commit()) return kExitOk;
  file.Discard();
  // A stop signal gets its own status and no error message.
  if (file.Stopped()) return StopSignalExitStatus(file.Stopped());
  std::fprintf(stderr, "drx %s: %s: %s\n", command, npdrx::EscapeForTerminal(out).c_str(), file.Reason().c_str());
  return kExitFailure;
}

}  // namespace drx
