// Compiler errors the way song writers read them: "file:line:column: error: message [code]",
// the source line and a caret. The library itself reports only the status.
#pragma once

#include <cstddef>
#include <string>

#include "soundlib/compiler/source_compiler.h"

namespace npdrx {

// `text` is the source the compiler was given; returns "" when it compiled.
std::string FormatCompileError(const std::string& file_name, const void* text, size_t length,
                               const SourceCompiler& compiler);

}  // namespace npdrx
