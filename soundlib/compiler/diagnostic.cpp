#include "soundlib/compiler/diagnostic.h"

#include <algorithm>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/compile_warnings.h"
#include "soundlib/compiler/display_width.h"

namespace npdrx {
namespace {

// Characters a terminal would act on, or would show as nothing while they change how the
// text around them reads.
bool NeedsEscape(const Utf8Char& c) {
  if (!c.valid) return true;
  char32_t u = c.code;
  if (u == '\t') return false;
  if (u < 0x20 || u == 0x7F) return true;              // C0 controls and DEL: ESC starts sequences
  if (u >= 0x80 && u <= 0x9F) return true;             // C1 controls: CSI and friends
  if (u == 0xFEFF || u == 0x061C) return true;         // byte-order mark, Arabic letter mark
  if (u >= 0x200E && u <= 0x200F) return true;         // left-to-right and right-to-left marks
  if (u >= 0x2028 && u <= 0x202E) return true;         // line/paragraph separators, embeddings
  if (u >= 0x2066 && u <= 0x2069) return true;         // isolates
  return false;
}

void AppendEscapedBytes(const uint8_t* p, int bytes, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int k = 0; k < bytes; ++k) {
    *out += "\\x";
    *out += kHex[p[k] >> 4];
    *out += kHex[p[k] & 15];
  }
}

// Lines longer than this are shown as a window around the place, marked "..." at the cuts:
// a hostile one-line song must not turn each diagnostic into megabytes.
constexpr size_t kShownLineBytes = 200;

// One source line as shown, and the caret line's filler up to the character that holds
// byte `target` (the caret goes right after it; `column` is that character's 1-based
// number in the line, counting on past the end one per byte).
struct ShownLine {
  std::string text;
  std::string filler;
  int32_t column = 0;
};

// Where counting characters along a line got to: a character boundary and the number of
// characters before it. Reports on one long line come in order, so each goes on from the
// last instead of decoding the line from its start again.
struct CharCursor {
  size_t byte = 0;
  int32_t chars = 0;
};

// One character as shown, and the cells it takes (a tab: as many as it may take).
struct Piece {
  std::string text;
  int cells;
  bool tab;
};

constexpr int kTabCells = 8;

ShownLine ShowLine(const uint8_t* p, size_t length, size_t target, int columns, CharCursor* cursor) {
  size_t from = 0, to = length;
  if (length > kShownLineBytes) {
    size_t centre = std::min(target, length);
    from = centre > kShownLineBytes / 2 ? centre - kShownLineBytes / 2 : 0;
    to = std::min(length, from + kShownLineBytes);
  }
  ShownLine shown;
  CharCursor at = cursor != nullptr && cursor->byte <= from ? *cursor : CharCursor{};
  size_t i = at.byte;
  int32_t chars = at.chars;
  bool reached = false;
  // Before the window only the characters are counted; ASCII needs no decoding.
  while (i < from) {
    if (p[i] < 0x80) {
      if (i + 1 > target && !reached) reached = true, shown.column = chars + 1;
      ++i;
    } else {
      Utf8Char c = DecodeUtf8(p + i, length - i);
      if (i + static_cast<size_t>(c.bytes) > target && !reached) reached = true, shown.column = chars + 1;
      i += static_cast<size_t>(c.bytes);
    }
    ++chars;
  }
  if (cursor != nullptr) *cursor = {i, chars};
  std::vector<Piece> pieces;
  size_t caret = 0;  // the piece the caret stands under (pieces.size(): past them)
  bool caret_set = reached;
  for (; i < length && (i < to || !reached);) {
    Utf8Char c = DecodeUtf8(p + i, length - i);
    size_t next = i + static_cast<size_t>(c.bytes);
    if (!reached && next > target) {
      reached = true;
      shown.column = chars + 1;
    }
    if (i < to) {
      Piece piece{"", 0, false};
      if (NeedsEscape(c)) {
        AppendEscapedBytes(p + i, c.bytes, &piece.text);
        piece.cells = static_cast<int>(piece.text.size());
      } else {
        piece.text.assign(reinterpret_cast<const char*>(p + i), static_cast<size_t>(c.bytes));
        piece.tab = c.code == '\t';
        piece.cells = piece.tab ? kTabCells : DisplayWidth(c.code);
      }
      if (reached && !caret_set) caret = pieces.size(), caret_set = true;
      pieces.push_back(std::move(piece));
    }
    ++chars;
    i = next;
  }
  if (!caret_set) caret = pieces.size();
  size_t past = 0;
  if (!reached) {
    past = target - length;
    shown.column = chars + static_cast<int32_t>(past) + 1;
    past = std::min(past, kShownLineBytes);
  }
  // On a terminal of `columns` cells the line must not wrap, or the caret lands on the
  // wrong line: the window shrinks around the caret, marked "..." where it is cut.
  size_t lo = 0, hi = pieces.size();
  bool cut_left = from > 0, cut_right = to < length;
  if (columns > 0) {
    const int room = std::max(columns - 3, 16);  // the indent, and a cell to spare
    auto width = [&](size_t a, size_t b) {
      int cells = (a > 0 || from > 0 ? 3 : 0) + (b < pieces.size() || to < length ? 3 : 0);
      for (size_t k = a; k < b; ++k) cells += pieces[k].cells;
      return cells;
    };
    if (width(0, pieces.size()) > room) {
      lo = std::min(caret, pieces.size());
      hi = std::min(caret + 1, pieces.size());
      // Up to about a third of the room before the caret, then the rest after it, then
      // whatever is still free before it again.
      while (lo > 0 && width(lo - 1, hi) <= room / 3 + 3) --lo;
      while (hi < pieces.size() && width(lo, hi + 1) <= room) ++hi;
      while (lo > 0 && width(lo - 1, hi) <= room) --lo;
      cut_left = lo > 0 || from > 0;
      cut_right = hi < pieces.size() || to < length;
    }
  }
  if (cut_left) {
    shown.text = "...";
    shown.filler = "   ";
  }
  for (size_t k = lo; k < hi; ++k) {
    shown.text += pieces[k].text;
    // A tab under a tab lands on the same tab stop whatever the terminal's setting.
    if (k < caret) {
      if (pieces[k].tab)
        shown.filler += '\t';
      else
        shown.filler.append(static_cast<size_t>(pieces[k].cells), ' ');
    }
  }
  if (cut_right) shown.text += "...";
  shown.filler.append(past, ' ');
  return shown;
}

// Line `number` (1-based) of the text, split at LF, CR LF and CR as the compiler splits it.
// False when the text has fewer lines.
bool FindLine(const uint8_t* p, size_t length, int32_t number, size_t* start, size_t* end,
              int32_t from_line = 1, size_t from_start = 0) {
  int32_t line = from_line <= number ? from_line : 1;
  size_t i = from_line <= number ? from_start : 0;
  while (line < number && i < length) {
    if (p[i] == '\r' || p[i] == '\n') {
      if (p[i] == '\r' && i + 1 < length && p[i + 1] == '\n') ++i;
      ++line;
    }
    ++i;
  }
  if (line != number) return false;
  *start = i;
  while (i < length && p[i] != '\r' && p[i] != '\n') ++i;
  *end = i;
  return true;
}

const char* KindWord(DiagnosticKind kind) {
  switch (kind) {
    case DiagnosticKind::kError: return "error";
    case DiagnosticKind::kWarning: return "warning";
    case DiagnosticKind::kNote: return "note";
  }
  return "error";
}

// Where the last report's line was found, and how far along it the characters were counted.
struct ReportCursor {
  int32_t line = 1;
  size_t start = 0;
  size_t end = 0;  // 0 with start 0: not looked for yet
  CharCursor chars;
};

void AppendDiagnostic(const std::string& file_name, const uint8_t* text, size_t length, const Diagnostic& d,
                      int columns, ReportCursor* cursor, std::string* out) {
  size_t start = 0, end = 0;
  bool known = d.line == cursor->line && cursor->end != 0;
  if (known) start = cursor->start, end = cursor->end;
  bool has_line = d.line > 0 && text != nullptr &&
                  (known || FindLine(text, length, d.line, &start, &end, cursor->line, cursor->start));
  ShownLine shown;
  if (has_line) {
    if (!known) *cursor = {d.line, start, end, {}};
    shown = ShowLine(text + start, end - start, d.column > 0 ? static_cast<size_t>(d.column - 1) : 0, columns,
                     &cursor->chars);
  }
  *out += EscapeForTerminal(file_name);
  if (d.line > 0) {
    *out += ':';
    *out += std::to_string(d.line);
    if (d.column > 0) {
      *out += ':';
      *out += std::to_string(has_line ? shown.column : d.column);
    }
  }
  *out += ": ";
  *out += KindWord(d.kind);
  *out += ": ";
  *out += EscapeForTerminal(d.message);  // it may quote the song
  if (!d.tag.empty()) {
    *out += " [";
    *out += d.tag;
    *out += ']';
  }
  *out += '\n';
  if (!has_line) return;
  *out += "  ";
  *out += shown.text;
  *out += '\n';
  if (d.column <= 0) return;
  *out += "  ";
  *out += shown.filler;
  *out += "^\n";
}

bool Reported(const CompileWarning& w, const ReportOptions& options) { return WarningReported(w.kind, options); }

uint32_t Bit(WarningKind kind) { return 1u << static_cast<int>(kind); }

std::string WarningNames() {
  std::string names;
  for (int k = 0; k < kWarningKindCount; ++k) {
    if (k) names += ", ";
    names += WarningName(static_cast<WarningKind>(k));
  }
  return names;
}

}  // namespace

std::string EscapeForTerminal(const std::string& text) {
  std::string out;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    Utf8Char c = DecodeUtf8(p + i, text.size() - i);
    if (NeedsEscape(c) || c.code == '\t')
      AppendEscapedBytes(p + i, c.bytes, &out);
    else
      out.append(text, i, static_cast<size_t>(c.bytes));
    i += static_cast<size_t>(c.bytes);
  }
  return out;
}

int32_t CharacterColumn(const void* text, size_t length, int32_t line, int32_t column) {
  size_t start = 0, end = 0;
  const uint8_t* p = static_cast<const uint8_t*>(text);
  if (p == nullptr || line <= 0 || column <= 0 || !FindLine(p, length, line, &start, &end)) return column;
  return ShowLine(p + start, end - start, static_cast<size_t>(column - 1), 0, nullptr).column;
}

std::string FormatDiagnostics(const std::string& file_name, const void* text, size_t length,
                              const std::vector<Diagnostic>& diagnostics, int columns) {
  std::string out;
  ReportCursor cursor;
  for (const Diagnostic& d : diagnostics)
    AppendDiagnostic(file_name, static_cast<const uint8_t*>(text), length, d, columns, &cursor, &out);
  return out;
}

bool WarningReported(WarningKind kind, const ReportOptions& options) {
  return options.warnings && (options.silenced & Bit(kind)) == 0;
}

bool WarningIsError(WarningKind kind, const ReportOptions& options) {
  uint32_t bit = Bit(kind);
  return (options.as_errors & bit) != 0 || (options.warnings_as_errors && (options.not_errors & bit) == 0);
}

bool ParseWarningOption(const std::string& arg, ReportOptions* options, std::string* error) {
  error->clear();
  if (arg == "-w") {
    options->warnings = false;
    return true;
  }
  if (arg == "-Werror") {
    options->warnings_as_errors = true;
    return true;
  }
  if (arg.size() < 3 || arg.compare(0, 2, "-W") != 0) return false;
  std::string name = arg.substr(2);
  enum { kOn, kOff, kError, kNoError } what = kOn;
  for (auto [prefix, meaning] : {std::pair{"no-error=", kNoError}, std::pair{"error=", kError},
                                 std::pair{"no-", kOff}}) {
    std::string p = prefix;
    if (name.compare(0, p.size(), p) == 0) {
      name = name.substr(p.size());
      what = meaning;
      break;
    }
  }
  WarningKind kind;
  if (!WarningByName(name, &kind)) {
    *error = "unknown warning \"" + EscapeForTerminal(arg) + "\" (the warnings are: " + WarningNames() + ")";
    return false;
  }
  uint32_t bit = Bit(kind);
  switch (what) {
    case kOn: options->silenced &= ~bit; break;
    case kOff: options->silenced |= bit; break;
    case kError:
      options->silenced &= ~bit;
      options->as_errors |= bit;
      options->not_errors &= ~bit;
      break;
    case kNoError:
      options->as_errors &= ~bit;
      options->not_errors |= bit;
      break;
  }
  return true;
}

size_t ReportedErrors(const std::vector<CompileWarning>& warnings, const ReportOptions& options) {
  size_t count = 0;
  for (const CompileWarning& w : warnings) count += Reported(w, options) && WarningIsError(w.kind, options);
  return count;
}

std::vector<Diagnostic> WarningDiagnostics(const std::vector<CompileWarning>& warnings, const ReportOptions& options) {
  std::vector<Diagnostic> out;
  for (const CompileWarning& w : warnings) {
    if (!Reported(w, options)) continue;
    std::string name = WarningName(w.kind);
    if (WarningIsError(w.kind, options))
      out.push_back({DiagnosticKind::kError, w.line, w.column, w.message, "-Werror=" + name});
    else
      out.push_back({DiagnosticKind::kWarning, w.line, w.column, w.message, "-W" + name});
  }
  return out;
}

size_t ReportedWarnings(const SourceCompiler& compiler, ReportOptions options) {
  size_t count = 0;
  for (const CompileWarning& w : compiler.Warnings()) count += Reported(w, options);
  return count;
}

std::vector<Diagnostic> CompileDiagnostics(const SourceCompiler& compiler, ReportOptions options) {
  std::vector<Diagnostic> out;
  for (const CompileNote& note : compiler.TextNotes())
    out.push_back({DiagnosticKind::kNote, note.line, note.column, note.message, ""});
  if (options.warnings) {
    std::vector<Diagnostic> warnings = WarningDiagnostics(compiler.Warnings(), options);
    out.insert(out.end(), warnings.begin(), warnings.end());
    if (compiler.WarningsDropped() != 0)
      out.push_back({DiagnosticKind::kNote, 0, 0, std::to_string(compiler.WarningsDropped()) + " more warnings", ""});
  }
  int32_t status = compiler.CompileStatus();
  if (status == kCompiled) return out;
  out.push_back({DiagnosticKind::kError, compiler.DiagnosticLine(), compiler.DiagnosticColumn(),
                 compiler.ErrorMessage(), std::to_string(status)});
  for (const CompileNote& note : compiler.ErrorNotes())
    out.push_back({DiagnosticKind::kNote, note.line, note.column, note.message, ""});
  return out;
}

std::string FormatCompileReport(const std::string& file_name, const void* text, size_t length,
                                const SourceCompiler& compiler, ReportOptions options) {
  return FormatDiagnostics(file_name, text, length, CompileDiagnostics(compiler, options), options.columns);
}

std::string FormatCompileError(const std::string& file_name, const void* text, size_t length,
                               const SourceCompiler& compiler) {
  ReportOptions errors_only;
  errors_only.warnings = false;
  return FormatCompileReport(file_name, text, length, compiler, errors_only);
}

}  // namespace npdrx
