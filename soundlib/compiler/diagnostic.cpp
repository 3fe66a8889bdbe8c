#include "soundlib/compiler/diagnostic.h"

#include <cstdint>

#include "soundlib/compiler/compile_status.h"

namespace npdrx {
namespace {

// Line `number` (1-based) of the text, split at LF, CR LF and CR like the compiler does.
std::string SourceLine(const uint8_t* p, size_t length, int32_t number) {
  int32_t line = 1;
  size_t i = 0;
  while (line < number && i < length) {
    if (p[i] == '\r' || p[i] == '\n') {
      if (p[i] == '\r' && i + 1 < length && p[i + 1] == '\n') ++i;
      ++line;
    }
    ++i;
  }
  std::string out;
  if (line != number) return out;
  for (; i < length && p[i] != '\r' && p[i] != '\n' && p[i] != 0; ++i) out += static_cast<char>(p[i]);
  return out;
}

}  // namespace

std::string FormatCompileError(const std::string& file_name, const void* text, size_t length,
                               const SourceCompiler& compiler) {
  int32_t status = compiler.CompileStatus();
  if (status == kCompiled) return "";
  std::string out = file_name;
  int32_t line = compiler.DiagnosticLine();
  int32_t column = compiler.DiagnosticColumn();
  if (line > 0) out += ":" + std::to_string(line) + ":" + std::to_string(column);
  out += ": error: ";
  out += CompileStatusMessage(status);
  out += " [" + std::to_string(status) + "]\n";
  if (line <= 0) return out;
  std::string source = SourceLine(static_cast<const uint8_t*>(text), length, line);
  out += "  " + source + "\n";
  if (column > 0) {
    std::string caret = "  ";
    // Keep tabs so the caret lines up under the same character.
    for (int32_t k = 0; k + 1 < column && k < static_cast<int32_t>(source.size()); ++k)
      caret += source[k] == '\t' ? '\t' : ' ';
    out += caret + "^\n";
  }
  return out;
}

}  // namespace npdrx
