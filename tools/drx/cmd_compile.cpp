// drx compile / drx check: compile DRX source text, report errors the way compilers do.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/byte_codes.h"
#include "tools/drx/command.h"

namespace drx {
namespace {

bool ReadFile(const std::string& path, std::vector<char>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Compiles one file; prints its error and returns false on failure.
bool CompileFile(const std::string& path, std::vector<uint8_t>* image) {
  std::vector<char> text;
  if (!ReadFile(path, &text)) {
    std::fprintf(stderr, "%s: error: cannot read the file: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (text.size() > 0x7FFFFFFF) {
    std::fprintf(stderr, "%s: error: file is larger than 2 GB\n", path.c_str());
    return false;
  }
  // A compiled image would only fail as header text on line 1; say what it is instead.
  if (text.size() >= npdrx::drb::kMagicBytes &&
      std::memcmp(text.data(), npdrx::drb::kMagic, npdrx::drb::kMagicBytes) == 0) {
    std::fprintf(stderr, "%s: error: this is a compiled DRB image, not DRX source text\n", path.c_str());
    return false;
  }
  npdrx::SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  if (compiler.CompileStatus() != 0) {
    std::fputs(npdrx::FormatCompileError(path, text.data(), text.size(), compiler).c_str(), stderr);
    return false;
  }
  if (image != nullptr) {
    image->resize(static_cast<size_t>(compiler.OutputSize()));
    compiler.CopyOutput(image->data());
  }
  return true;
}

std::string DefaultOutput(const std::string& in) {
  size_t dot = in.find_last_of('.');
  size_t slash = in.find_last_of('/');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? in.substr(0, dot) : in;
  return stem + ".drb";
}

int RunCompile(int argc, char** argv) {
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      out = argv[++i];
    } else if (in.empty() && argv[i][0] != '-') {
      in = argv[i];
    } else {
      in.clear();
      break;
    }
  }
  if (in.empty()) {
    std::fprintf(stderr, "usage: drx compile SONG.drx [-o SONG.drb]\n");
    return 2;
  }
  if (out.empty()) out = DefaultOutput(in);
  std::vector<uint8_t> image;
  if (!CompileFile(in, &image)) return 1;
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "%s: error: cannot write the file\n", out.c_str());
    return 1;
  }
  return 0;
}

int RunCheck(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: drx check SONG.drx...\n");
    return 2;
  }
  bool all_compiled = true;
  for (int i = 1; i < argc; ++i) all_compiled = CompileFile(argv[i], nullptr) && all_compiled;
  return all_compiled ? 0 : 1;
}

}  // namespace

DRX_REGISTER_COMMAND(compile, "compile", "SONG.drx [-o SONG.drb]  compile DRX source to a DRB image",
                     RunCompile);
DRX_REGISTER_COMMAND(check, "check", "SONG.drx...  compile only, report errors", RunCheck);

}  // namespace drx
