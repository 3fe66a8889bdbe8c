#include "soundlib/compiler/compile_warnings.h"

#include <algorithm>

#include "soundlib/compiler/preparation.h"
#include "soundlib/compiler/warning_log.h"

namespace npdrx {
namespace {
constexpr const char* kWarningNames[kWarningKindCount] = {
    "unclosed-repeat", "undefined-wave", "undefined-table", "double-accidental", "sine-routing",
    "famicom-wave", "utf8-pairing", "no-volume", "length-dot", "bare-sides", "gameboy-volume",
    "loop-point", "chip-mode", "zero-byte", "mix-wrap", "loop-length"};
}  // namespace

const char* WarningName(WarningKind kind) {
  int index = static_cast<int>(kind);
  return index >= 0 && index < kWarningKindCount ? kWarningNames[index] : "unknown";
}

bool WarningByName(const std::string& name, WarningKind* kind) {
  for (int k = 0; k < kWarningKindCount; ++k) {
    if (name == kWarningNames[k]) {
      *kind = static_cast<WarningKind>(k);
      return true;
    }
  }
  return false;
}

namespace compiler {

void WarningLog::Add(WarningKind kind, const ReaderPosition& where, std::string message) {
  int32_t column = where.line_start ? EditorColumn(copy_, text_, size_, where.line_start, where.column) : 0;
  Add(kind, where.line, column, std::move(message));
}

void WarningLog::Add(WarningKind kind, int32_t line, int32_t column, std::string message) {
  // One key per kind and place: a text repeat finds the same warning again on every pass.
  uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(line)) << 32 ^ static_cast<uint32_t>(column) << 5 ^
                 static_cast<uint64_t>(kind);
  // Past the set's bound a flood is only counted: its exact number matters less than memory.
  if (seen_.size() < kMaxKeys ? !seen_.insert(key).second : seen_.count(key) != 0) return;
  if (warnings_.size() == kMaxWarnings) {
    ++dropped_;
    return;
  }
  warnings_.push_back({kind, line, column, std::move(message)});
}

std::vector<CompileWarning> WarningLog::Sorted() const {
  std::vector<CompileWarning> sorted = warnings_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const CompileWarning& a, const CompileWarning& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return sorted;
}

}  // namespace compiler
}  // namespace npdrx
