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
  if (seen_.size() < kMaxKeys ? !seen_.Insert(key) : seen_.Contains(key)) return;
  if (warnings_.size() == kMaxWarnings) {
    ++dropped_;
    return;
  }
  // Kept in order as they come (there are at most a hundred): after the last one at or
  // before its place, so that warnings at one place stay in the order found.
  warnings_.push_back({kind, line, column, std::move(message)});
  for (size_t i = warnings_.size() - 1; i > 0; --i) {
    const CompileWarning& before = warnings_[i - 1];
    if (before.line != line ? before.line < line : before.column <= column) break;
    std::swap(warnings_[i - 1], warnings_[i]);
  }
}

size_t WarningLog::KeySet::SlotOf(uint64_t key) const {
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & mask;
  while (slots_[i] != key && slots_[i] != kEmpty) i = (i + 1) & mask;
  return i;
}

bool WarningLog::KeySet::Contains(uint64_t key) const {
  if (key == kEmpty) return has_empty_key_;
  return !slots_.empty() && slots_[SlotOf(key)] == key;
}

bool WarningLog::KeySet::Insert(uint64_t key) {
  if (key == kEmpty) {
    if (has_empty_key_) return false;
    has_empty_key_ = true;
    ++size_;
    return true;
  }
  if (2 * (size_ + 1) > slots_.size()) {
    std::vector<uint64_t> old(std::max<size_t>(64, 2 * slots_.size()), kEmpty);
    old.swap(slots_);
    for (uint64_t k : old)
      if (k != kEmpty) slots_[SlotOf(k)] = k;
  }
  uint64_t& slot = slots_[SlotOf(key)];
  if (slot == key) return false;
  slot = key;
  ++size_;
  return true;
}

}  // namespace compiler
}  // namespace npdrx
