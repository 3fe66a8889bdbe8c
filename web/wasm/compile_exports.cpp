// Compiling in the page's worker: DRX text to a DRB image, or the compiler's diagnostic.
// The worker reads the image and the numbers out of linear memory itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/source_compiler.h"
#include "web/wasm/export.h"

namespace {

// The last compile's outcome, read field by field.
struct CompileResult {
  int32_t status = 1;
  int32_t line = 0;
  int32_t column = 0;
  int32_t chip = 0;
  std::vector<uint8_t> image;
  std::string message;
  std::string remarks;
};

// One remark a line: "kind<TAB>line<TAB>column<TAB>name<TAB>message", kind "note" or
// "warning"; line and column as the compiler counts (1-based, bytes), 0 for no place.
void AddRemark(std::string& out, const char* kind, int32_t line, int32_t column, const char* name,
               const std::string& message) {
  out += kind;
  out += '\t' + std::to_string(line) + '\t' + std::to_string(column) + '\t' + name + '\t';
  for (char c : message) out += c == '\n' || c == '\t' ? ' ' : c;
  out += '\n';
}
CompileResult g_compile;

}  // namespace

WEB_EXPORT(web_alloc) void* web_alloc(uint32_t bytes) { return std::malloc(bytes ? bytes : 1); }
WEB_EXPORT(web_free) void web_free(void* p) { std::free(p); }

WEB_EXPORT(web_compile) int32_t web_compile(const uint8_t* text, uint32_t length) {
  g_compile = CompileResult{};
  npdrx::SourceCompiler compiler(text, static_cast<int32_t>(length));
  g_compile.status = compiler.CompileStatus();
  g_compile.line = compiler.DiagnosticLine();
  g_compile.column = compiler.DiagnosticColumn();
  g_compile.chip = compiler.ChipMode();
  if (g_compile.status == npdrx::kCompiled) {
    g_compile.image.resize(static_cast<size_t>(compiler.OutputSize()));
    compiler.CopyOutput(g_compile.image.data());
  }
  g_compile.message = compiler.ErrorMessage();
  for (const npdrx::CompileNote& n : compiler.TextNotes())
    AddRemark(g_compile.remarks, "note", n.line, n.column, "", n.message);
  for (const npdrx::CompileNote& n : compiler.ErrorNotes())
    AddRemark(g_compile.remarks, "note", n.line, n.column, "", n.message);
  for (const npdrx::CompileWarning& w : compiler.Warnings())
    AddRemark(g_compile.remarks, "warning", w.line, w.column, npdrx::WarningName(w.kind), w.message);
  if (compiler.WarningsTruncated()) AddRemark(g_compile.remarks, "warning", 0, 0, "", "more warnings follow");
  return g_compile.status;
}
// The compiler's sentence about the failure ("" on success).
WEB_EXPORT(web_compile_message) const char* web_compile_message() { return g_compile.message.c_str(); }
// Its notes and warnings, one a line (see AddRemark).
WEB_EXPORT(web_compile_remarks) const char* web_compile_remarks() { return g_compile.remarks.c_str(); }
WEB_EXPORT(web_compile_line) int32_t web_compile_line() { return g_compile.line; }
WEB_EXPORT(web_compile_column) int32_t web_compile_column() { return g_compile.column; }
WEB_EXPORT(web_compile_chip) int32_t web_compile_chip() { return g_compile.chip; }
WEB_EXPORT(web_compile_image) const uint8_t* web_compile_image() { return g_compile.image.data(); }
WEB_EXPORT(web_compile_image_size) uint32_t web_compile_image_size() {
  return static_cast<uint32_t>(g_compile.image.size());
}
