#include "tools/drx/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "soundlib/compiler/diagnostic.h"

namespace drx {

bool WriteOutputFile(const char* command, const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".part" + std::to_string(getpid());
  FILE* f = std::fopen(temporary.c_str(), "wb");
  bool ok = f != nullptr;
  int error = ok ? 0 : errno;
  if (ok && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    ok = false;
    error = errno;
  }
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "drx %s: %s: cannot write the file (%s)\n", command, npdrx::EscapeForTerminal(path).c_str(),
                 std::strerror(error));
  }
  return ok;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < path.size();
  return (has ? path.substr(0, dot) : path) + extension;
}

}  // namespace drx
