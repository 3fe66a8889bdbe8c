// Compiler findings the way song writers read them:
//
//   song.drx:4:7: error: tempo must be between 1 and 512 [-520]
//     t600 c
//        ^
//
// The line is shown as a terminal can show it safely: a control byte (an escape sequence's
// ESC included), a byte that is not UTF-8 and the invisible characters that reorder or hide
// text (byte-order mark, bidirectional controls) are written as \xNN, two lower-case hex
// digits per byte; tabs stay tabs. Columns count characters (a tab and a CJK character are
// one each); the caret line repeats the tabs and gives wide characters two cells, so the
// caret stands under the character in any terminal. The library itself reports only the
// status; this is for tools (drx, editors, the playground).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "soundlib/compiler/source_compiler.h"

namespace npdrx {

enum class DiagnosticKind { kError, kWarning, kNote };

struct Diagnostic {
  DiagnosticKind kind = DiagnosticKind::kError;
  int32_t line = 0;    // 1-based; 0: about the whole song, no place is shown
  int32_t column = 0;  // 1-based byte in that line of the text; 0: the line without a caret
  std::string message;
  std::string tag;  // shown in brackets after the message ("-520", "-Wunclosed-repeat"); may be empty
};

// "file:line:column: kind: message [tag]", then the source line and a caret, for each
// diagnostic in order. `text` is the source the positions refer to. With `columns` (a
// terminal's width) the shown line is cut around the caret to fit, so that it never wraps
// and the caret stays under its character; 0 leaves it whole (at most a window of 200
// bytes around the place of a longer line).
std::string FormatDiagnostics(const std::string& file_name, const void* text, size_t length,
                              const std::vector<Diagnostic>& diagnostics, int columns = 0);

// `text` with everything a terminal would act on or hide written as \xNN (see above).
std::string EscapeForTerminal(const std::string& text);

// The 1-based character column (as the reports print it) of 1-based byte `column` in line
// `line` of `text`; `column` itself when the text has no such line.
int32_t CharacterColumn(const void* text, size_t length, int32_t line, int32_t column);

struct ReportOptions {
  bool warnings = true;             // false: leave the warnings out (-w)
  bool warnings_as_errors = false;  // report warnings as errors (-Werror)
  uint32_t silenced = 0;            // bit k: leave out the warnings of WarningKind k (-Wno-NAME)
  uint32_t as_errors = 0;           // bit k: those warnings are errors (-Werror=NAME)
  uint32_t not_errors = 0;          // bit k: never errors, even under -Werror (-Wno-error=NAME)
  int columns = 0;                  // the terminal's width the shown lines must fit; 0: any
};

// Takes one command-line option of the compilers' forms: -w, -Werror, -WNAME, -Wno-NAME,
// -Werror=NAME, -Wno-error=NAME (the later of two options about one warning wins). False
// when `arg` is none of them; `error` is then set when it looked like one but names no
// warning ("unknown warning \"-Wfoo\" (the warnings are: ...)"), else left empty.
bool ParseWarningOption(const std::string& arg, ReportOptions* options, std::string* error);

// Whether the options report warnings of `kind`, and whether as errors.
bool WarningReported(WarningKind kind, const ReportOptions& options);
bool WarningIsError(WarningKind kind, const ReportOptions& options);

// How many of the compiler's warnings the options let through, and how many of those are errors.
size_t ReportedWarnings(const SourceCompiler& compiler, ReportOptions options);
size_t ReportedErrors(const std::vector<CompileWarning>& warnings, const ReportOptions& options);

// Warnings as the options report them (found by the compiler or by playing the song).
std::vector<Diagnostic> WarningDiagnostics(const std::vector<CompileWarning>& warnings, const ReportOptions& options);

// What the compiler found, in reading order: its warnings (as options say), then its
// error with the notes that explain it.
std::vector<Diagnostic> CompileDiagnostics(const SourceCompiler& compiler, ReportOptions options = {});

// The compiler's error and its notes as text; "" when it compiled.
std::string FormatCompileError(const std::string& file_name, const void* text, size_t length,
                               const SourceCompiler& compiler);

// Warnings and error together, as FormatDiagnostics writes them.
std::string FormatCompileReport(const std::string& file_name, const void* text, size_t length,
                                const SourceCompiler& compiler, ReportOptions options = {});

}  // namespace npdrx
