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

// "file:line:column: kind: message", the source line, and a caret under the column.
std::string Place(const std::string& file_name, const uint8_t* text, size_t length, int32_t line,
                  int32_t column, const std::string& kind_and_message) {
  std::string out = file_name;
  if (line > 0) out += ":" + std::to_string(line) + ":" + std::to_string(column);
  out += ": " + kind_and_message + "\n";
  if (line <= 0) return out;
  std::string source = SourceLine(text, length, line);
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

}  // namespace

std::string FormatCompileError(const std::string& file_name, const void* text, size_t length,
                               const SourceCompiler& compiler) {
  int32_t status = compiler.CompileStatus();
  if (status == kCompiled) return "";
  const uint8_t* bytes = static_cast<const uint8_t*>(text);
  std::string message =
      std::string("error: ") + CompileStatusMessage(status) + " [" + std::to_string(status) + "]";
  std::string out = Place(file_name, bytes, length, compiler.DiagnosticLine(),
                          compiler.DiagnosticColumn(), message);
  if (compiler.NoteLine() > 0)
    out += Place(file_name, bytes, length, compiler.NoteLine(), compiler.NoteColumn(),
                 "note: the loop opened here");
  return out;
}

}  // namespace npdrx
